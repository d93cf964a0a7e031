/*
 * Reads and writes the small JSON files shared with the shell. Readers open their file anew on
 * each call, so a change shows on the next one, and they turn a missing or damaged file into an
 * empty object or false instead of an error. Writers go through write_file_replacing and hand its
 * status back.
 */
#include "shell_files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "files.h"

namespace core_sim {

json read_settings(const AppPaths& paths) {
  const auto bytes = read_file(paths.settings_file());
  if (!bytes) return json::object();
  auto doc = parse_json_text(*bytes);
  if (!doc || !doc->is_object()) return json::object();
  return std::move(*doc);
}

json read_section(const AppPaths& paths, const std::string& name) {
  const json doc = read_settings(paths);
  const auto it = doc.find(name);
  if (it == doc.end() || !it->is_object()) return json::object();
  return *it;
}

const std::vector<std::string>& readable_sections() {
  static const std::vector<std::string> names = {
      "core", "theme", "relative", "standings", "fuel", "flag", "beta", "tiktok", "chat", "stream_overlays", "delta",
      "battle", "wind", "telemetry", "datablocks", "datablocks_legacy", "pitlimiter", "incidents", "ask_engineer",
      "trackmap", "newview", "rejoin", "blindspot", "abs", "pitdash", "trackstatus", "radio", "gforce", "heartrate"};
  return names;
}

bool is_readable_section(const std::string& name) {
  const std::vector<std::string>& names = readable_sections();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The zero-padded time and counter make the order of names the order of writing: at 1700000000000
// the first two files end in -000000.json and -000001.json. The counter separates commands of the
// same millisecond and starts again at 0 after a million.
Status drop_deck_command(const AppPaths& paths, const json& command, int64_t unix_ms) {
  static std::atomic<int> seq{0};
  char name[64];
  std::snprintf(name, sizeof name, "core-%013lld-%06d.json", static_cast<long long>(unix_ms), seq++ % 1000000);
  // Written as `<name>.json.tmp` first: the shell takes only files ending in .json.
  return write_file_replacing(paths.deck_dir() / name, dump_compact(command));
}

bool read_alerts_muted(const AppPaths& paths) {
  const auto bytes = read_file(paths.mute_file());
  if (!bytes) return false;
  const auto doc = parse_json_text(*bytes);
  if (!doc || !doc->is_object()) return false;
  const auto it = doc->find("muted");
  // Only a JSON true mutes; 1 or "true" leaves the sounds on.
  return it != doc->end() && it->is_boolean() && it->get<bool>();
}

Status write_alerts_muted(const AppPaths& paths, bool muted, int64_t unix_ms) {
  return write_file_replacing(paths.mute_file(), dump_compact(json{{"muted", muted}, {"t", unix_ms}}));
}

bool engineer_enabled(const AppPaths& paths) {
  const auto bytes = read_file(paths.engineer_flag());
  if (!bytes) return false;
  const auto doc = parse_json_text(*bytes);
  if (!doc || !doc->is_object()) return false;
  const auto it = doc->find("on");
  return it != doc->end() && it->is_boolean() && it->get<bool>();
}

// The cycle must not be empty. With {"a", "b", "c"} and fallback "a", "c" wraps to "a", null gives
// "b", and so does a number or an unknown text. A cycle of one entry always gives that entry.
std::string next_in_cycle(const std::vector<std::string>& cycle, const json& current, const std::string& fallback) {
  std::string cur = fallback;
  if (current.is_string()) cur = current.get<std::string>();
  else if (!current.is_null()) return cycle.size() > 1 ? cycle[1] : cycle.front();
  const auto it = std::find(cycle.begin(), cycle.end(), cur);
  if (it == cycle.end()) return cycle.size() > 1 ? cycle[1] : cycle.front();
  return *(it + 1 == cycle.end() ? cycle.begin() : it + 1);
}

}  // namespace core_sim
