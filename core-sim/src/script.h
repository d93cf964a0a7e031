#pragma once
// Scripted mode: the feed replays messages from a JSON-lines file instead of the
// simulation, so a test can give the pages exactly the frames it needs.
//
// Each non-blank line is one JSON object with a `type` (frame, inputs, cars,
// spotter or any other lower-case kind) and optionally `delay_ms`, the wait
// before it is sent (100 ms when absent; the first line never sooner than 50 ms
// after the connection opened), and optionally `repeat`, how many times it is sent,
// each time after its wait (1 when absent; at most 36000), so a race state can be
// held for minutes by one line. Every client that connects gets the
// whole script from its first line; after the last line the feed falls silent.
// Lines are written out canonically, so the same file always gives the same bytes.
// A line of type `replay_answer` is not sent: when its turn comes it sets what the core
// answers to the next replay jumps (its `answer`: normal, in_car, refused, older,
// no_read_back or no_answer). Nor is a line of type `pitdash_state`: its `state` object
// becomes what the Pit Dash's state route answers. Nor is a line of type `telemetry_refs`:
// its `fail` (true or false) makes the telemetry reference routes fail from then on, or
// answer again, as a core in trouble would.
// A line of type `trackmap_answer` is not sent either: it sets what the core answers to
// the Track Map's state requests from then on (its `answer`: a state object, or "fail"
// for a failed request).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"

namespace core_sim {

struct ScriptLine {
  int delay_ms = 100;
  std::string text;  // the message as sent
  std::string replay_answer;  // set: a replay_answer line, never sent
  std::string pitdash_state;  // set: a pitdash_state line's state as JSON text, never sent
  std::optional<bool> refs_fail;  // set: a telemetry_refs line, never sent
  std::string trackmap_answer;  // set: a trackmap_answer line (compact JSON or "fail"), never sent
};

Result<std::vector<ScriptLine>> parse_script(std::string_view content);
Result<std::vector<ScriptLine>> load_script(const std::filesystem::path& path);

}  // namespace core_sim
