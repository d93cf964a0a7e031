/*
 * Each page command is bound to a row of fixed strings; its handler ignores the JSON it receives,
 * gives the row's address to the injected opener, logs the outcome and answers with it.
 */
#include "chat/chat_pages.h"

using nlohmann::json;

bool open_chat_page(std::string_view event, const std::string& address, const applog::Log& log,
                    const ChatPageOpener& open) {
  const bool ok = open(address);
  applog::log_info(log, event, {{"ok", ok}});
  return ok;
}

void add_chat_page_commands(webview::CommandTable& table, std::function<const applog::Log&()> log,
                            ChatPageOpener open) {
  struct Row {
    const char* command;
    const char* event;
    const char* address;
  };
  const Row rows[] = {
      {"open_tikfinity_site", "tikfinity_site", kTikfinitySite},
      {"open_twitch_activate", "twitch_activate", kTwitchActivatePage},
  };
  // Each starts a program: on a worker (the default).
  for (const Row& row : rows) {
    // The handler copies `row` because `rows` ends with this call; the copied pointers still name
    // static strings.
    table.add({row.command, {}, [log, open, row](const json&) -> Result<json> {
                 return json(open_chat_page(row.event, row.address, log(), open));
               }});
  }
}
