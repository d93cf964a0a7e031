// Ask the Engineer: answered only while its switch is on, with no recogniser, voice
// or cloud behind it.

#include "route_table.h"
#include "shell_files.h"
#include "sim/race.h"

namespace core_sim {

namespace {

struct EngineerState {
  int64_t seq = 0;
  json result = json::object();
  std::string phase;
  json pit = nullptr;
};

HttpResponse engineer_answer(const RouteEnv& env, EngineerState& eng, const std::string& op,
                             const std::map<std::string, std::string>& q) {
  // The engine answers only while the Ask the Engineer switch is on.
  if (!engineer_enabled(env.paths)) return failure(404, "off");
  const auto param = [&](const char* key) {
    const auto it = q.find(key);
    return it == q.end() ? std::string() : it->second;
  };
  if (op == "state") {
    return json_answer({{"on", true},
                        {"seq", eng.seq},
                        {"phase", eng.phase},
                        {"result", eng.result},
                        {"speaking", false},
                        {"pit", eng.pit},
                        {"cloud", {{"wanted", false}, {"ready", false}, {"builtin_only", true}}},
                        {"cloud_ok_n", 0},
                        {"cloud_state", ""},
                        {"ai_status", "builtin"},
                        {"ai_wait", false},
                        {"ai_count", 0},
                        {"audio",
                         {{"live", {{"on", false}, {"db", nullptr}, {"peak_db", nullptr}}},
                          {"listen_engine", "none"},
                          {"mic", {{"on", false}, {"db", nullptr}, {"peak", nullptr}, {"why", "no_mic"}, {"fallback", false}}}}}});
  }
  if (op == "listen") {
    // No recogniser in this core: every listen ends at once with nothing heard.
    ++eng.seq;
    eng.phase = "heard";
    eng.result = {{"heard", false}, {"text", ""}, {"why", "no_recognizer"}, {"guess", ""}, {"guess_conf", 0},
                  {"alts", json::array()}, {"question", ""}, {"answer", ""}, {"error", ""}, {"stage", "listen"}};
    return json_answer({{"ok", true}, {"seq", eng.seq}});
  }
  if (op == "stt" || op == "free") {
    ++eng.seq;
    eng.phase = op == "free" ? "free_failed" : "stt_text";
    eng.result = {{"heard", false}, {"text", ""}, {"why", "cloud_off"}, {"error", "cloud_off"}, {"stage", op}};
    return json_answer({{"ok", false}, {"seq", eng.seq}, {"error", "cloud_off"}});
  }
  if (op == "car") return json_answer(env.race.engineer_car());
  if (op == "pit") {
    std::string why = "not_supported";
    if (param("confirm") != "yes") why = "cancelled";
    else if (!env.race.player_in_car()) why = "not_in_car";
    eng.pit = {{"id", param("id").substr(0, 64)}, {"applied", false}, {"why", why}};
    return json_answer({{"ok", true}});
  }
  if (op == "say" || op == "hold" || op == "stop" || op == "gate" || op == "hist" || op == "path" || op == "miss") {
    return json_answer({{"ok", true}});
  }
  if (op == "devices") {
    return json_answer({{"ready", true}, {"ok", true}, {"inputs", json::array()}, {"outputs", json::array()},
                        {"out_virtual", false}, {"out_auto", true}, {"in_auto", true}, {"in_skipped", json::array()}});
  }
  if (op == "voices") {
    return json_answer({{"installed", json::array()}, {"available", json::array()}, {"voices", json::array()},
                        {"runner", "none"}, {"pack", {{"busy", false}, {"pct", 0}, {"error", ""}}},
                        {"auto", {{"busy", false}, {"pct", 0}}}});
  }
  if (op == "disclaimer") {
    const std::string accept = param("accept");
    return json_answer({{"ok", true}, {"seen", accept == "1" || accept == "true"}});
  }
  if (op == "mic_test" || op == "voices_get" || op == "voices_remove" || op == "cloud_ok" || op == "pricing") {
    return json_answer({{"ok", false}, {"error", "not_available"}});
  }
  return failure(404, "unknown");
}

}  // namespace

void add_engineer_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env) {
  auto eng = std::make_shared<EngineerState>();
  table.push_back({{"ombrik", "engineer", ""}, {}, [env, eng](const RouteCall& c) {
                     return engineer_answer(*env, *eng, c.seg[2], c.q);
                   }});
}

}  // namespace core_sim
