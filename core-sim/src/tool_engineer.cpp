// The Ask the Engineer role: the On/Off switch file the shell reads, and the cloud key
// kept on this PC. This core has no voices, recogniser or cloud, so the other
// operations give plain answers; `key-test` decides by the key's own text, so that
// every answer the pages handle can be reached.

#include <algorithm>
#include <system_error>

#include "app_dir.h"
#include "files.h"
#include "tool_table.h"

namespace fs = std::filesystem;

namespace core_sim {

namespace {

// The error text in key_set states this limit as a number, so the two have to change together.
constexpr size_t kKeyMax = 512;
constexpr size_t kKeyShownTail = 4;
constexpr size_t kKeyShortest = 12;  // a shorter key shows none of its characters

// An empty --app-dir counts as not given, leaving resolve_app_dir to work from the environment
// alone.
fs::path engineer_dir(const ToolCall& call) {
  const std::string app = tool_option(call, "app-dir");
  return resolve_app_dir(app.empty() ? std::nullopt : std::optional<std::string>(app), process_env) / "engineer";
}

fs::path key_file(const ToolCall& call) { return engineer_dir(call) / "cloud-key.json"; }

json bad_request(const std::string& detail) { return {{"ok", false}, {"error", "bad_request"}, {"detail", detail}}; }

// Only a real JSON boolean counts; the string "true" or the number 1 gives the fallback.
bool bool_member(const json& doc, const char* name, bool fallback) {
  const auto it = doc.find(name);
  return it != doc.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// A missing file, broken JSON and a document that is not an object all become an empty object, so
// the status operations report defaults rather than an error.
json read_object(const fs::path& file) {
  const auto bytes = read_file(file);
  const auto doc = bytes ? parse_json_text(*bytes) : std::nullopt;
  return doc && doc->is_object() ? *doc : json::object();
}

// The number of dots is fixed, so it does not reveal the key's length. An 11-character key shows
// dots alone, a 12-character one its last four characters.
std::string masked(const std::string& key) {
  const std::string dots = "\u2022\u2022\u2022\u2022";
  return key.size() < kKeyShortest ? dots : dots + key.substr(key.size() - kKeyShownTail);
}

// Rejects spaces, control characters and bytes outside ASCII. Taking each character as unsigned
// keeps high bytes from turning negative where char is signed.
bool printable_key(const std::string& key) {
  return !key.empty() && key.size() <= kKeyMax &&
         std::all_of(key.begin(), key.end(), [](unsigned char c) { return c > 32 && c < 127; });
}

json flag(const ToolCall& call, const json&, const ToolIo&) {
  const json doc = read_object(engineer_dir(call) / "flag.json");
  const bool on = bool_member(doc, "on", false);
  // Without its own value "wanted" follows "on", so a file holding only "on": true reports both as
  // true.
  return {{"ok", true}, {"on", on}, {"wanted", bool_member(doc, "wanted", on)}};
}

// Replaces the whole file, so members other than these three do not survive a change of the
// switch.
json flag_set(const ToolCall& call, const json& request, const ToolIo&) {
  const auto it = request.find("on");
  if (it == request.end() || !it->is_boolean()) return bad_request("\"on\" must be true or false");
  const bool on = it->get<bool>();
  // This core offers the feature everywhere: the switch in effect is the user's choice.
  const json doc = {{"on", on}, {"wanted", on}, {"t", unix_ms_now()}};
  if (!write_file_replacing(engineer_dir(call) / "flag.json", dump_compact(doc))) {
    return {{"ok", false}, {"error", "write_failed"}};
  }
  return {{"ok", true}, {"on", on}, {"wanted", on}};
}

json key_status(const ToolCall& call, const json&, const ToolIo&) {
  const json doc = read_object(key_file(call));
  const std::string key = doc.value("key", "");
  // Applies the same test as key_set, so a file edited by hand to hold a key with a space reports
  // no key at all.
  if (!printable_key(key)) return {{"ok", true}, {"has", false}, {"provider", ""}, {"masked", ""}};
  return {{"ok", true}, {"has", true}, {"provider", doc.value("provider", "")}, {"masked", masked(key)}};
}

json key_set(const ToolCall& call, const json& request, const ToolIo&) {
  const auto provider = request.find("provider");
  const auto key = request.find("key");
  // The type is tested first because get_ref throws on a value that is not a string. Both members
  // are checked before writing, so a refused request leaves the stored key as it was.
  if (provider == request.end() || !provider->is_string() || provider->get_ref<const std::string&>().empty()) {
    return bad_request("\"provider\" must be a name");
  }
  if (key == request.end() || !key->is_string() || !printable_key(key->get<std::string>())) {
    return bad_request("\"key\" must be 1 to 512 printable characters without spaces");
  }
  const json doc = {{"provider", *provider}, {"key", *key}};
  if (!write_file_replacing(key_file(call), dump_compact(doc))) return {{"ok", false}, {"error", "write_failed"}};
  return {{"ok", true}};
}

json key_clear(const ToolCall& call, const json&, const ToolIo&) {
  std::error_code ec;
  // Removing a file that does not exist sets no error, so clearing twice succeeds both times.
  fs::remove(key_file(call), ec);
  return {{"ok", !ec}, {"error", ec ? "write_failed" : ""}};
}

// No cloud here: a key holding "bad" is refused, one holding "quota" is out of quota,
// any other passes.
json key_test(const ToolCall& call, const json& request, const ToolIo&) {
  // contains has to come first: reading an absent member of a const object with [] is not allowed.
  const std::string model = request.contains("model") && request["model"].is_string() ? request["model"].get<std::string>() : "";
  // Tests the stored key, not one from the request. The checks run in order, so a key holding both
  // "bad" and "quota" gives "key".
  const std::string key = read_object(key_file(call)).value("key", "");
  std::string error;
  if (!printable_key(key)) error = "no_key";
  else if (key.find("bad") != std::string::npos) error = "key";
  else if (key.find("quota") != std::string::npos) error = "quota";
  return {{"ok", error.empty()}, {"model", model}, {"error", error}};
}

}  // namespace

// The third value of each row says whether standard input is read. Handlers with false there are
// passed an empty request.
void add_engineer_ops(ToolTable& table) {
  table.push_back({"engineer", "flag", false, flag});
  table.push_back({"engineer", "flag-set", true, flag_set});
  table.push_back({"engineer", "key-status", false, key_status});
  table.push_back({"engineer", "key-set", true, key_set});
  table.push_back({"engineer", "key-clear", false, key_clear});
  table.push_back({"engineer", "key-test", true, key_test});
  // These answers never vary. Those with "ok" false, voices-get and preview, make run_tool return
  // exit code 1.
  const std::pair<const char*, json> plain_ops[] = {
      {"speech-check", {{"ok", true}, {"listen", json::array()}}},
      {"voices-status", {{"ok", true}, {"installed", false}, {"available", false}}},
      {"voices-get", {{"ok", false}, {"error", "offline"}}},
      {"preview", {{"ok", false}, {"fallback", false}, {"engine", ""}, {"voice_error", "no_voice"}, {"error", "no_voice"}}},
  };
  for (const auto& [op, answer] : plain_ops) {
    // The answer is copied into the function because the array is gone once this function returns,
    // while the table lives on.
    table.push_back({"engineer", op, false, [answer = answer](const ToolCall&, const json&, const ToolIo&) { return answer; }});
  }
}

}  // namespace core_sim
