/*
 * Keeps one key state for the whole process in an atomic, which the setter writes and the command
 * reads back as JSON.
 */
#include "overlay/ask_key_state.h"

#include <atomic>

#include "webview/commands.h"

namespace {

enum class KeyState : int { none, down, up };

std::atomic<KeyState>& key_state() {
  static std::atomic<KeyState> state{KeyState::none};
  return state;
}

}  // namespace

std::optional<int> set_ask_key_state(std::string_view state) {
  KeyState next;
  if (state == "down") next = KeyState::down;
  else if (state == "up") next = KeyState::up;
  else if (state == "none") next = KeyState::none;
  else return std::nullopt;
  // Storing and comparing are one atomic step, so when two threads set the same new word at once,
  // only one of them reports the change.
  if (key_state().exchange(next) == next) return std::nullopt;
  return next == KeyState::down ? 1 : next == KeyState::up ? 0 : -1;
}

nlohmann::json ask_key_down_answer() {
  switch (key_state().load()) {
    case KeyState::down: return true;
    case KeyState::up: return false;
    case KeyState::none: break;
  }
  return nullptr;
}

void add_ask_key_down_command(webview::CommandTable& table) {
  table.add({"ask_key_down", {}, [](const nlohmann::json&) -> Result<nlohmann::json> { return ask_key_down_answer(); },
             webview::RunsOn::event_loop});
}
