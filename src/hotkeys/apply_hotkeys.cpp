/*
 * Lines the saved key texts up in binding-id order, shell keys first and then actions, and gives
 * each a state and, where it can be read, a parsed binding. States, bindings and shell texts are
 * stored under separate locks, held one at a time, and the hotkey thread is notified only once the
 * new bindings are in place.
 */
#include "hotkeys/apply_hotkeys.h"

#include "common/white_space.h"
#include "hotkeys/action_names.h"
#include "hotkeys/hotkey_state.h"

void apply_hotkeys(HotkeyState& st, const applog::Log& log, const HotkeyBindings& b) {
  const std::array<std::string, 6> shell{b.hide_all,    b.move_all,       b.iracing_ui,
                                         b.delta_cycle, b.telemetry_view, b.alerts_mute};
  std::vector<std::string> texts(shell.begin(), shell.end());
  for (std::string_view name : action_names()) {
    const auto it = b.action_keys.find(std::string(name));
    // While its switch is off the Ask key counts as blank, so it ends as off and not as invalid,
    // even when its text could not be parsed.
    const bool counts = it != b.action_keys.end() && (name != "ask_engineer" || b.engineer);
    texts.push_back(counts ? it->second : std::string());
  }
  std::vector<std::pair<uint32_t, BindingState>> states;
  std::vector<std::pair<uint32_t, HotkeyBinding>> bindings;
  for (size_t i = 0; i < texts.size(); ++i) {
    const uint32_t id = binding_id_at(i);
    if (trim_white_space(texts[i]).empty()) {
      states.emplace_back(id, BindingState::off);
      bindings.emplace_back(id, HotkeyBinding{});
    } else if (const std::optional<HotkeyBinding> parsed = parse_binding(texts[i])) {
      states.emplace_back(id, BindingState::pending);
      bindings.emplace_back(id, *parsed);
    } else {
      // An unreadable text gets a state but no bindings entry, so the two lists can differ in
      // length; match them by id, not by position.
      states.emplace_back(id, BindingState::invalid);
    }
  }
  {
    std::lock_guard lock(st.states_lock);
    st.states = std::move(states);
  }
  {
    std::lock_guard lock(st.bindings_lock);
    st.bindings = std::move(bindings);
  }
  post_hotkey_message(st, platform::KeyMessage::reregister);
  {
    std::lock_guard lock(st.texts_lock);
    st.shell_texts = shell;
  }
  applog::log_info(log, "hotkeys",
                   {{"hide_all", b.hide_all},
                    {"move_all", b.move_all},
                    {"iracing_ui", b.iracing_ui},
                    {"delta_cycle", b.delta_cycle},
                    {"telemetry_view", b.telemetry_view},
                    {"alerts_mute", b.alerts_mute}});
}
