#pragma once
// The stand-in's chat, scripted (`--chat-script=<file>`): JSON lines, each played once
// `at_s` seconds after the core started, in the file's order, holding one of
//   "message": {...}    a chat message; the core numbers it (`seq`) and fills in a
//                       missing `id` and `ts`
//   "status": {...}     per platform, keys laid over that platform's status (a state,
//                       viewers, TikTok's `app`, a plugin's sign-in)
//   "restart": true     the core restarted: its messages are gone and `seq` starts over
// Blank lines are skipped.

#include <filesystem>
#include <string_view>
#include <vector>

#include "common.h"

namespace core_sim {

struct ChatScriptLine {
  int64_t at_ms = 0;
  json message;  // null unless a message line
  json status;   // null unless a status line
  bool restart = false;
};

using ChatScript = std::vector<ChatScriptLine>;

// An error names the line; `at_s` never goes back.
Result<ChatScript> parse_chat_script(std::string_view content);
Result<ChatScript> load_chat_script(const std::filesystem::path& path);

}  // namespace core_sim
