/*
 * Joins separately dumped members by hand, since dumping one json object would sort `type` in
 * among the others.
 */
#include "message.h"

namespace core_sim {

bool is_message_kind(std::string_view kind) {
  if (kind.empty() || kind.size() > 40) return false;
  for (char c : kind) {
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  return true;
}

std::string message_text(std::string_view kind, const json& body) {
  std::string out = "{\"type\":";
  out += dump_compact(json(std::string(kind)));
  if (body.is_object()) {
    for (auto it = body.begin(); it != body.end(); ++it) {
      // Kind "lap" with the body {"a":1,"type":"x"} gives {"type":"lap","a":1}.
      if (it.key() == "type") continue;
      out += ',';
      out += dump_compact(json(it.key()));
      out += ':';
      out += dump_compact(it.value());
    }
  }
  out += '}';
  return out;
}

}  // namespace core_sim
