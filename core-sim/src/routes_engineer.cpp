// Ask the Engineer's engine routes: answered only while its switch is on. Hearing is
// scripted (engineer_engine.h), speech and the microphone are timed stand-ins, a
// confirmed pit command goes to the pit menu as the Pit Dash's command does, and there
// is no cloud. The reads the pages poll are open to any local caller; every other op
// only to our own pages, and each of those is logged by its name only, never with the
// words the driver said.

#include <set>

#include "engineer_engine.h"
#include "files.h"
#include "pitdash_script.h"
#include "route_table.h"
#include "shell_files.h"
#include "sim/race.h"

namespace core_sim {

namespace {

const std::set<std::string> kOpenOps = {"state", "car", "devices", "voices"};

// The pit menu's modes as the page numbers them, in its mode:parameter pairs.
enum PitMode { kClear, kTearoff, kFuel, kLF, kRF, kLR, kRR, kClearTyres, kFastRepair, kClearTearoff,
               kClearFastRepair, kClearFuel, kCompound };
constexpr const char* kCornerOf[] = {"LF", "RF", "LR", "RR"};

// A Pit Dash want from "mode:parameter" pairs joined with ","; the fuel in litres,
// given in gallons when the menu counts them. Tyre pressures have no place in the
// sim's pit menu, so a corner with a pressure only asks for the change.
Result<json> pit_want(const std::string& cmds, bool gallons) {
  json want = json::object();
  size_t start = 0;
  while (start <= cmds.size()) {
    size_t end = cmds.find(',', start);
    if (end == std::string::npos) end = cmds.size();
    const std::string pair = cmds.substr(start, end - start);
    start = end + 1;
    const auto colon = pair.find(':');
    const std::string m = pair.substr(0, colon), p = colon == std::string::npos ? "" : pair.substr(colon + 1);
    if (m.empty() || p.empty() || m.size() > 2 || p.size() > 6 || !all_of_chars(m + p, [](char c) { return c >= '0' && c <= '9'; })) {
      return Error{"not a mode:parameter pair"};
    }
    const int mode = std::stoi(m);
    const int param = std::stoi(p);
    switch (mode) {
      case kClear: want["clear"] = true; break;
      case kTearoff: want["tearoff"] = true; break;
      case kClearTearoff: want["tearoff"] = false; break;
      case kFastRepair: want["fast_repair"] = true; break;
      case kClearFastRepair: want["fast_repair"] = false; break;
      case kClearFuel: want["refuel"] = false; break;
      case kFuel:
        want["refuel"] = true;
        if (param > 0) want["fuel"] = gallons ? param / kLitresPerGallon : param;  // 0 keeps the amount
        break;
      case kLF: case kRF: case kLR: case kRR: want["tyres"][kCornerOf[mode - kLF]] = true; break;
      case kClearTyres:
        for (const char* c : kCornerOf) want["tyres"][c] = false;
        break;
      case kCompound: want["compound"] = param; break;
      default: return Error{"unknown pit mode"};
    }
  }
  return want;
}

// Applies a confirmed command to the pit menu (the script's while one is set); the
// state's `pit` answer.
void apply_pit(const RouteEnv& env, EngineerEngine& eng, const std::string& id, const std::string& cmds) {
  ScriptedPitDash* script = env.hooks.pitdash;
  const bool scripted = script && script->active();
  const json shown = scripted ? script->answer(env.hooks.now_ms()) : json::object();
  const bool gallons = scripted && shown.value("units", json(1)) == json(0);
  const auto want = pit_want(cmds, gallons);
  if (!want) return eng.pit_result(id, false, "bad_command");
  // The sim takes pit commands only from the driver in the car.
  const bool in_car = scripted ? shown.value("in_car", json(true)) != json(false) : env.race.player_in_car();
  const Status s = scripted ? script->command(*want, env.hooks.now_ms()) : env.race.pit_command(*want);
  if (!s.ok()) return eng.pit_result(id, false, "bad_command");
  eng.pit_result(id, in_car, in_car ? "" : "not_in_car");
}

// The cloud as the settings ask for it; this core has no provider to reach.
void add_cloud(json& state, const json& section) {
  const bool builtin_only = section.value("builtin_only", json(false)) == json(true);
  const bool wanted = !builtin_only && section.value("cloud_free", json(false)) == json(true);
  state["cloud"] = {{"wanted", wanted}, {"ready", false}, {"builtin_only", builtin_only}};
  state["cloud_ok_n"] = 0;
  state["cloud_state"] = "";
  state["ai_status"] = builtin_only ? "builtin" : wanted ? "no_key" : "off";
}

// A machine with the awkward cases: a long microphone name the system cuts to 31
// characters, a capture-card input that Automatic skips, a virtual default output.
json devices() {
  constexpr std::string_view kLongMic = "Microphone Array (Sim Rig USB Interface)";
  static_assert(kLongMic.size() == 40);
  const std::string capture = "HDMI Capture Input (Video Capture)";
  const std::string headset = "Headset Microphone (USB Audio)";
  const std::string speakers = "Speakers (USB Audio)";
  return {{"ready", true},
          {"ok", true},
          {"inputs", {capture, headset, std::string(kLongMic.substr(0, 31))}},
          {"outputs", {"Stream Mix (Virtual Audio Device)", speakers, "Headphones (Sim Rig USB Interface)"}},
          {"out_virtual", true},
          {"out_auto", speakers},
          {"in_auto", headset},
          {"in_skipped", {capture}}};
}

json disclaimer(const AppPaths& paths, bool accept) {
  const auto file = paths.root / "engineer" / "disclaimer.json";
  if (accept) {
    if (!write_file_replacing(file, R"({"seen":true})").ok()) return {{"ok", false}, {"seen", false}};
  }
  const auto text = read_file(file);
  const auto doc = text ? parse_json_text(*text) : std::nullopt;
  return {{"ok", true}, {"seen", doc && doc->is_object() && doc->value("seen", json(false)) == json(true)}};
}

HttpResponse engineer_answer(const RouteEnv& env, EngineerEngine& eng, const RouteCall& c) {
  // The engine answers only while the Ask the Engineer switch is on.
  if (!engineer_enabled(env.paths)) return failure(404, "off");
  const std::string& op = c.seg[2];
  const int64_t now = env.hooks.now_ms();
  if (op == "state") {
    json st = eng.state(now);
    add_cloud(st, read_section(env.paths, "ask_engineer"));
    return json_answer(st);
  }
  if (op == "car") return json_answer(env.race.engineer_car());
  if (op == "devices") return json_answer(devices());
  if (op == "voices") return json_answer(eng.voices(now));

  static const std::set<std::string> kOps = {"listen", "hold", "stop", "say", "stt", "free", "pit", "gate", "hist",
                                             "path", "miss", "mic_test", "voices_get", "voices_remove",
                                             "disclaimer", "cloud_ok", "pricing"};
  if (!kOps.count(op)) return failure(404, "unknown");
  env.log.info("engineer_op", {{"op", op}});
  if (op == "listen") {
    const auto secs = parse_json_text(c.query("secs"));
    return json_answer({{"ok", true}, {"seq", eng.listen(now, secs && secs->is_number() ? secs->get<double>() : 8.0)}});
  }
  if (op == "hold") eng.hold(now);
  if (op == "stop") eng.stop(now);
  if (op == "say") eng.say(c.query("text"), now);
  if (op == "stt" || op == "free") return json_answer({{"ok", false}, {"seq", eng.cloud_refused(op)}, {"error", "cloud_off"}});
  if (op == "pit" && c.query("confirm") == "yes") apply_pit(env, eng, c.query("id").substr(0, 64), c.query("cmds"));
  if (op == "mic_test") eng.mic_test(now);
  if (op == "voices_get" && !eng.voices_get(now)) return json_answer({{"ok", false}, {"error", "busy"}});
  if (op == "voices_remove" && !eng.voices_remove(now)) return json_answer({{"ok", false}, {"error", "busy"}});
  if (op == "disclaimer") {
    const std::string accept = c.query("accept");
    return json_answer(disclaimer(env.paths, accept == "1" || accept == "true"));
  }
  if (op == "cloud_ok") return json_answer({{"ok", false}, {"error", "not_available"}});
  return json_answer({{"ok", true}});
}

}  // namespace

void add_engineer_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env) {
  auto eng = std::make_shared<EngineerEngine>(env->hooks.engineer_heard);
  const auto open = [](const RouteCall& c) { return kOpenOps.count(c.seg[2]) > 0; };
  const auto answer = [env, eng](const RouteCall& c) { return engineer_answer(*env, *eng, c); };
  table.push_back({{"ombrik", "engineer", ""}, open, answer});
  table.push_back({{"ombrik", "engineer", ""}, {}, answer, /*changes_state=*/true, /*pages_only=*/true});
}

}  // namespace core_sim
