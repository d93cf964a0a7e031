// Stream Deck buttons and scroll keys: each is handed to the shell's command folder.

#include "route_table.h"
#include "shell_files.h"

namespace core_sim {

namespace {

// Shared last step of the deck routes: the command is dropped for the shell and the outcome logged
// before the check, so a failed drop still leaves a log line with ok false and then answers 500
// with the error. The command must be a JSON object, since value() throws on other types.
HttpResponse deck(const RouteEnv& env, const json& command) {
  const Status s = drop_deck_command(env.paths, command, env.hooks.now_ms());
  env.log.info("deck_command", {{"act", command.value("act", "")}, {"ok", s.ok()}});
  if (!s.ok()) return failure(500, s.error());
  return json_answer({{"ok", true}});
}

// The Stream Deck's cycle buttons: the setting each steps through, and where a missing
// value starts.
struct DeckCycle {
  const char* overlay;
  const char* key;
  std::vector<std::string> values;
  const char* fallback;
};

// Works out the next value from the saved section but does not save it; the shell gets a deck_set
// command with the value. Until that section changes, another press computes the same value again.
HttpResponse deck_cycle(const RouteEnv& env, const std::string& overlay) {
  static const DeckCycle kCycles[] = {
      {"delta", "reference", {"best", "optimal", "session_best", "session_optimal", "last"}, "best"},
      {"telemetry", "view", {"inputs", "brake", "coach", "pulse", "ribbon"}, "brake"},
  };
  for (const DeckCycle& c : kCycles) {
    if (overlay != c.overlay) continue;
    const json sec = read_section(env.paths, c.overlay);
    const auto it = sec.find(c.key);
    // A key absent from the section is passed as null, because dereferencing the end iterator
    // would be undefined.
    const std::string next = next_in_cycle(c.values, it == sec.end() ? json(nullptr) : *it, c.fallback);
    return deck(env, {{"act", "deck_set"}, {"name", c.overlay}, {"value", next}});
  }
  return failure(404, "no such route");
}

}  // namespace

void add_deck_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env) {
  // Rows already in the table belong to other areas, so the loop at the end starts from this
  // index.
  const size_t first = table.size();
  table.push_back({{"ombrik", "overlay", "", "toggle"}, {}, [env](const RouteCall& c) {
                     const std::string& name = c.seg[2];
                     if (name.empty() || name.size() > 40 || !all_of_chars(name, lower_digit_us)) {
                       return failure(400, "not an overlay name");
                     }
                     return deck(*env, {{"act", "overlay"}, {"name", name}});
                   }});
  // No check of the name's form is needed here: only a name listed in kCycles gets past
  // deck_cycle, and another answers 404.
  table.push_back({{"ombrik", "overlay", "", "deck_cycle"}, {}, [env](const RouteCall& c) {
                     return deck_cycle(*env, c.seg[2]);
                   }});
  table.push_back({{"ombrik", "panel", "toggle"}, {}, [env](const RouteCall&) { return deck(*env, {{"act", "panel"}}); }});
  table.push_back({{"ombrik", "overlays", "hide_all", "toggle"}, {}, [env](const RouteCall&) {
                     return deck(*env, {{"act", "hide_all"}});
                   }});
  table.push_back({{"ombrik", "move", "toggle"}, {}, [env](const RouteCall&) { return deck(*env, {{"act", "move"}}); }});
  // The second segment is limited by the predicate and the direction by the handler, so both are
  // known words when joined: relative and up give the act "relative_scroll_up".
  table.push_back({{"ombrik", "", "scroll", ""},
                   [](const RouteCall& c) { return c.seg[1] == "relative" || c.seg[1] == "standings"; },
                   [env](const RouteCall& c) {
                     if (c.seg[3] != "up" && c.seg[3] != "down" && c.seg[3] != "reset") {
                       return failure(404, "scroll is up, down or reset");
                     }
                     return deck(*env, {{"act", c.seg[1] + "_scroll_" + c.seg[3]}});
                   }});
  // Every row here presses a button of the shell.
  for (size_t i = first; i < table.size(); ++i) table[i].changes_state = true;
}

}  // namespace core_sim
