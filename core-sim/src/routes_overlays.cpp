// What the overlay pages ask of the race: the pit dash, telemetry references, the
// track map and its stored pictures, heart rate, the blind spot and G-force peaks.

#include <algorithm>
#include <filesystem>

#include "files.h"
#include "heartrate.h"
#include "pitdash_script.h"
#include "route_table.h"
#include "shell_files.h"
#include "sim/race.h"

namespace core_sim {

namespace {

bool ref_char(char c) { return lower_digit_us(c) || c == '-'; }
bool logo_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
         c == '-' || c == '.';
}

// Reference ids: 1 to 64 of a-z, 0-9, '_' and '-', not beginning with '-'.
bool is_ref_id(const std::string& id) {
  return !id.empty() && id.size() <= 64 && id.front() != '-' && all_of_chars(id, ref_char);
}

// Stored marker pictures: 1 to 80 of letters, digits, space, '_', '-', '.', without "..".
bool is_logo_name(const std::string& name) {
  return !name.empty() && name.size() <= 80 && all_of_chars(name, logo_char) && name.find("..") == std::string::npos;
}

// Two passes: the loop over the folder only gathers paths, then each file is read for the list.
// The answer holds only the "meta" object of each file, so a page can offer the references without
// loading them; telemetry_ref hands out a whole one.
HttpResponse telemetry_refs(const AppPaths& paths) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // The overloads taking an error code keep a missing or unreadable folder from throwing: the loop
  // then ends at once and the answer is an empty list, not a failure.
  for (std::filesystem::directory_iterator it(paths.telemetry_refs_dir(), ec), end; !ec && it != end; it.increment(ec)) {
    const auto& p = it->path();
    // The stem must pass the same check telemetry_ref applies to an id, so no file is listed whose
    // name that route would refuse.
    if (p.extension() == ".json" && is_ref_id(p.stem().string()) && it->is_regular_file(ec)) files.push_back(p);
  }
  // Directory order is unspecified; sorting gives the same list on each request.
  std::sort(files.begin(), files.end());
  json refs = json::array();
  for (const auto& p : files) {
    // Measured before reading, so a huge file is never loaded: 6,000,000 bytes still pass, one
    // more does not. A file that fails here or in the checks below is left out without spoiling
    // the rest of the list.
    if (std::filesystem::file_size(p, ec) > 6'000'000 || ec) continue;
    const auto bytes = read_file(p);
    if (!bytes) continue;
    const auto doc = parse_json_text(*bytes);
    if (!doc || !doc->is_object()) continue;
    const auto meta = doc->find("meta");
    if (meta != doc->end() && meta->is_object()) refs.push_back(*meta);
  }
  return json_answer({{"refs", refs}});
}

// The id is checked before it becomes part of a path, so it can hold no separator or dot and the
// file lies directly in the reference folder. The bytes go out as stored: they are not parsed, nor
// held to the size limit of telemetry_refs.
HttpResponse telemetry_ref(const AppPaths& paths, const std::string& id) {
  if (!is_ref_id(id)) return failure(400, "not a valid reference name");
  const auto file = paths.telemetry_refs_dir() / (id + ".json");
  const auto bytes = read_file(file);
  if (!bytes) return failure(404, "no such reference");
  HttpResponse r;
  r.body = *bytes;
  return r;
}

constexpr const char* kRefsFailing = "the reference store is failing (scripted)";

// The hook is optional; without one the store counts as working.
bool refs_failing(const RouteEnv& env) { return env.hooks.refs_failing && env.hooks.refs_failing(); }

// Answers in a fixed order: a scripted answer wins, then a request for another track is turned
// down, and only then is the race asked. The want_cars hook runs before all of that, so it is
// called even when the answer is scripted or refused.
HttpResponse trackmap_state(const RouteEnv& env, const std::map<std::string, std::string>& q) {
  if (env.hooks.want_cars) env.hooks.want_cars();
  const std::string scripted = env.hooks.trackmap_answer ? env.hooks.trackmap_answer() : std::string();
  // The word "fail" is a marker and not a body. It cannot clash with a scripted state, because the
  // text of a JSON object begins with a brace.
  if (scripted == "fail") return failure(500, "the track state could not be read");
  if (!scripted.empty()) {
    HttpResponse r;
    r.body = scripted;
    return r;
  }
  const auto it = q.find("track_id");
  // A missing or empty track_id skips the check. Otherwise a mismatch answers ok: false with the
  // key the page asked for, not the key of the current race.
  if (it != q.end() && !it->second.empty() && it->second != env.race.track_key()) {
    return json_answer({{"ok", false}, {"key", it->second}});
  }
  return json_answer(env.race.trackmap_state());
}

}  // namespace

// Each handler that needs the environment captures the shared pointer by value, so it lives as
// long as the handlers do.
void add_overlay_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env) {
  table.push_back({{"ombrik", "pitdash", "state"}, {}, [env](const RouteCall&) {
                     ScriptedPitDash* script = env->hooks.pitdash;
                     // The cmd route below makes the same choice between script and race, so a
                     // page's commands go to the same side that answers its state requests.
                     if (script && script->active()) return json_answer(script->answer(env->hooks.now_ms()));
                     return json_answer(env->race.pitdash_state(env->hooks.now_ms()));
                   }});
  table.push_back({{"ombrik", "pitdash", "cmd"}, {}, [env](const RouteCall& c) {
                     const auto want = parse_json_text(c.query("want"));
                     if (!want) return failure(400, "want must be JSON text");
                     ScriptedPitDash* script = env->hooks.pitdash;
                     const Status s = script && script->active() ? script->command(*want, env->hooks.now_ms())
                                                                 : env->race.pit_command(*want);
                     if (!s.ok()) return failure(400, s.error());
                     // Reached only once the command was accepted; the text is cut to 200 bytes to
                     // keep a long command from filling the log.
                     env->log.info("pitdash_cmd", {{"want", dump_compact(*want).substr(0, 200)}});
                     return json_answer({{"ok", true}});
                   },
                   /*changes_state=*/true, /*pages_only=*/true});
  table.push_back({{"ombrik", "telemetry", "refs"}, {}, [env](const RouteCall&) {
                     // Tested before the id is looked at, here and in the next route, so a
                     // scripted failure answers 503 even where a bad name would give 400.
                     if (refs_failing(*env)) return failure(503, kRefsFailing);
                     return telemetry_refs(env->paths);
                   }});
  table.push_back({{"ombrik", "telemetry", "ref", ""}, {}, [env](const RouteCall& c) {
                     if (refs_failing(*env)) return failure(503, kRefsFailing);
                     return telemetry_ref(env->paths, c.seg[3]);
                   }});
  table.push_back({{"ombrik", "trackmap", "state"}, {}, [env](const RouteCall& c) { return trackmap_state(*env, c.q); }});
  table.push_back({{"ombrik", "trackmap", "logo"}, {}, [env](const RouteCall& c) {
                     const std::string name = c.query("name");
                     // The check has to come before the path is built from the name. The suffix is
                     // added to whatever name was given: "car 7.png" is looked up as "car
                     // 7.png.dataurl".
                     if (!is_logo_name(name)) return failure(400, "not a usable picture name");
                     return stored_text(env->paths.trackmap_dir() / (name + ".dataurl"));
                   }});
  // The reading follows the section's source; a strap is read through the shell's reader role.
  auto strap = std::make_shared<StrapReader>();
  // One StrapReader serves all requests, as it is made outside the handler. The settings section
  // is read anew each time, so a changed source counts from the next request.
  table.push_back({{"ombrik", "heartrate", "state"}, {}, [env, strap](const RouteCall&) {
                     return json_answer(heartrate_reading(env->paths, read_section(env->paths, "heartrate"),
                                                          env->race.player().heart_bpm, env->hooks.now_ms(),
                                                          shell_exe_for_core(process_env), *strap));
                   }});
  // The sign-in's approval page, opened in the browser (offline stand-in of the service's
  // page). It approves a sign-in, so a page of another site must not open it.
  table.push_back({{"ombrik", "heartrate", "verify"}, {}, [env](const RouteCall& c) {
                     // Only deny=1 refuses; another value such as deny=true does not. The log
                     // entry tells whether the code was found, not the code itself.
                     const auto [found, text] =
                         heartrate_verify(env->paths, c.query("code"), c.query("deny") == "1", env->hooks.now_ms());
                     env->log.info("heartrate_verify", {{"found", found}, {"deny", c.query("deny") == "1"}});
                     HttpResponse r;
                     r.status = found ? 200 : 404;
                     r.content_type = "text/plain; charset=utf-8";
                     r.body = text + "\n";
                     return r;
                   },
                   /*changes_state=*/true});
  table.push_back({{"ombrik", "blindspot", "want"}, {}, [env](const RouteCall&) {
                     if (env->hooks.want_spotter) env->hooks.want_spotter();
                     return json_answer({{"ok", true}});
                   }});
  // The G-force overlay's peak resets, counted for as long as the core runs.
  auto gforce_resets = std::make_shared<int>(0);
  // Reading does not use up the count, so several overlays can each notice the same reset. The
  // counter is shared by pointer because a plain int captured by value would give each handler its
  // own copy.
  table.push_back({{"ombrik", "overlay", "gforce", "state"}, {}, [gforce_resets](const RouteCall&) {
                     return json_answer({{"resets", *gforce_resets}});
                   }});
  // Only the G-Force's settings page asks for a reset.
  table.push_back({{"ombrik", "overlay", "gforce", "reset_peaks"}, {}, [gforce_resets](const RouteCall&) {
                     // Raised before the answer is built, so the first reset answers 1.
                     ++*gforce_resets;
                     return json_answer({{"ok", true}, {"resets", *gforce_resets}});
                   },
                   /*changes_state=*/true, /*pages_only=*/true});
}

}  // namespace core_sim
