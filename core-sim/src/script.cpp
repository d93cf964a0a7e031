/*
 * Turns a JSON-lines script into a flat list of entries in sending order. load_script reads the
 * file and leaves the rest to parse_script, which checks each line, takes the timing members out
 * of the message and unfolds repeats into copies. Lines that steer the core fill an extra field of
 * their entry. The first bad line ends the parse with an error naming it, so a caller gets the
 * whole script or none of it.
 */
#include "script.h"

#include "files.h"
#include "message.h"
#include "replay_jump.h"

namespace core_sim {

namespace {
// A held race state is one line sent many times; these bound what a file can ask for.
constexpr int64_t kMaxRepeat = 36'000;
// Counts entries after repeats are unfolded: three lines repeated 36,000 times would make 108,000
// and are refused.
constexpr size_t kMaxLines = 100'000;
}  // namespace

Result<std::vector<ScriptLine>> parse_script(std::string_view content) {
  content = strip_bom(content);
  std::vector<ScriptLine> out;
  size_t start = 0, number = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    start = end + 1;
    // Blank lines count too, so the number in an error matches the one an editor shows.
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty()) continue;
    const std::string where = "script line " + std::to_string(number) + ": ";
    // Text that does not parse becomes null, which then fails the object test like an array or a
    // number would.
    json obj = parse_json_text(line).value_or(json());
    if (!obj.is_object()) return Error{where + "not a JSON object"};
    const auto type = obj.find("type");
    if (type == obj.end() || !type->is_string() || !is_message_kind(type->get<std::string>())) {
      return Error{where + "needs a \"type\" of lower-case letters and _"};
    }
    const std::string kind = type->get<std::string>();
    ScriptLine sl;
    if (const auto d = obj.find("delay_ms"); d != obj.end()) {
      // The type test stands first because reading a string as an integer would throw. 0 to
      // 3,600,000 is accepted, up to one hour; 5.0 is not an integer here.
      if (!d->is_number_integer() || d->get<int64_t>() < 0 || d->get<int64_t>() > 3'600'000) {
        return Error{where + "delay_ms must be a whole number of milliseconds"};
      }
      sl.delay_ms = static_cast<int>(d->get<int64_t>());
      // Taken out so that the message built below does not carry it; repeat is treated the same
      // way.
      obj.erase("delay_ms");
    }
    int64_t repeat = 1;
    if (const auto r = obj.find("repeat"); r != obj.end()) {
      if (!r->is_number_integer() || r->get<int64_t>() < 1 || r->get<int64_t>() > kMaxRepeat) {
        return Error{where + "repeat must be a whole number from 1 to " + std::to_string(kMaxRepeat)};
      }
      repeat = r->get<int64_t>();
      obj.erase("repeat");
    }
    // Checked before the copies are made, so an oversized script never takes up the memory.
    // Exactly 100,000 entries still fit.
    if (out.size() + static_cast<size_t>(repeat) > kMaxLines) {
      return Error{where + "the script sends more than " + std::to_string(kMaxLines) + " messages"};
    }
    if (kind == "replay_answer") {
      const auto answer = obj.find("answer");
      if (answer == obj.end() || !answer->is_string() || !replay_force_named(answer->get<std::string>())) {
        return Error{where + "a replay_answer needs an answer: normal, in_car, refused, older, no_read_back or no_answer"};
      }
      sl.replay_answer = answer->get<std::string>();
    }
    if (kind == "pitdash_state") {
      const auto state = obj.find("state");
      if (state == obj.end() || !state->is_object()) return Error{where + "a pitdash_state needs a state object"};
      sl.pitdash_state = dump_compact(*state);
    }
    if (kind == "telemetry_refs") {
      const auto fail = obj.find("fail");
      if (fail == obj.end() || !fail->is_boolean()) return Error{where + "a telemetry_refs line needs fail: true or false"};
      sl.refs_fail = fail->get<bool>();
    }
    if (kind == "trackmap_answer") {
      const auto answer = obj.find("answer");
      // "fail" is the only string accepted; any other answer must be an object.
      const bool fail = answer != obj.end() && answer->is_string() && answer->get<std::string>() == "fail";
      if (answer == obj.end() || (!fail && !answer->is_object())) {
        return Error{where + "a trackmap_answer needs an answer: a state object or \"fail\""};
      }
      sl.trackmap_answer = fail ? "fail" : dump_compact(*answer);
    }
    sl.text = message_text(kind, obj);
    // Each copy keeps the line's delay, so a repeat of 3 at 100 ms spans 300 ms.
    out.insert(out.end(), static_cast<size_t>(repeat), sl);
  }
  if (out.empty()) return Error{"the script has no messages"};
  return out;
}

Result<std::vector<ScriptLine>> load_script(const std::filesystem::path& path) {
  const auto content = read_file(path);
  if (!content) return Error{"cannot read the script " + path.string()};
  return parse_script(*content);
}

}  // namespace core_sim
