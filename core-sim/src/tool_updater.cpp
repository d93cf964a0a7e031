// The updater role: in-app updates (this core never has one waiting) and the voice
// feed, which never has new voice data.

#include "tool_table.h"

namespace core_sim {

void add_updater_ops(ToolTable& table) {
  table.push_back({"updater", "startup", false, [](const ToolCall&, const json&, const ToolIo&) {
                     return json{{"ok", true}, {"restored", false}, {"applying", false}, {"error", ""}};
                   }});
  table.push_back({"updater", "on-close", false, [](const ToolCall&, const json&, const ToolIo&) {
                     return json{{"ok", true}, {"starting", false}};
                   }});
  table.push_back({"updater", "voices-feed", false, [](const ToolCall&, const json&, const ToolIo&) {
                     return json{{"ok", true}, {"manifest", {{"version", 1}, {"voices", json::array()}}}};
                   }});
  table.push_back({"updater", "voices-auto", false, [](const ToolCall&, const json&, const ToolIo&) {
                     return json{{"ok", true}, {"skipped", "up_to_date"}};
                   }});
}

}  // namespace core_sim
