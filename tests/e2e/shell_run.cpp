/*
 * Starts a shell process for a test and reads back what it and its overlays did from JSON-lines
 * logs under the app folder. The constructor picks a DevTools port, builds the environment and
 * spawns. Tests then follow the run by polling the log files, which are read afresh on each try,
 * or by asking a page over DevTools. The destructor terminates the process unless its exit code
 * was already collected.
 */
#include "shell_run.h"

#include <sstream>

#include "build_info.h"
#include "overlay_run.h"
#include "shell_fixture.h"
#include "test_util.h"

using nlohmann::json;

namespace e2e {

nlohmann::json shell_hotkeys(CdpPage& home) {
  const auto v = home.eval("window.OmbrikBridge.invoke('get_state', {})");
  // The reply is itself JSON text, so it is parsed a second time below; any other kind of answer
  // gives null.
  if (!v || !v->is_string()) return nlohmann::json();
  const nlohmann::json state = nlohmann::json::parse(v->get<std::string>(), nullptr, false);
  return state.is_object() ? state["hotkeys"] : nlohmann::json();
}

std::vector<json> overlay_log(const std::filesystem::path& app, const std::string& name) {
  std::vector<json> out;
  std::istringstream in(testutil::read_file(app / "logs" / ("overlay-" + name + ".log")));
  for (std::string line; std::getline(in, line);) {
    // Parsing without exceptions turns a half-written last line into a non-object, which is
    // skipped and picked up whole by a later read.
    json j = json::parse(line, nullptr, false);
    if (j.is_object()) out.push_back(std::move(j));
  }
  return out;
}

std::optional<json> wait_overlay_line(const std::filesystem::path& app, const std::string& name, const std::string& ev,
                                      const json& fields, std::chrono::milliseconds limit) {
  std::optional<json> found;
  wait_for(
      [&] {
        for (const json& j : overlay_log(app, name)) {
          if (j.value("ev", "") != ev) continue;
          bool all = true;
          for (const auto& [k, v] : fields.items()) all = all && j.contains(k) && j[k] == v;
          // No break here: a later match overwrites an earlier one, so the newest line wins. Empty
          // `fields` match every line of the event.
          if (all) found = j;
        }
        return found.has_value();
      },
      limit);
  return found;
}

std::string control_window_title() {
  return std::string("Ombrik Beta ") + build_info::version + " (" + build_info::revision + ")";
}

ShellRun::ShellRun(const XSession& x, const std::filesystem::path& app, const std::vector<std::string>& args,
                   const Env& extra_env, const std::filesystem::path& program)
    : app_(app), port_(free_tcp_port()) {
  platform::SpawnSpec spec;
  spec.program = program.empty() ? std::filesystem::path(OMBRIK_EXE) : program;
  spec.args = {"--app-dir", app.string()};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.env = x.env();
  spec.env.emplace_back("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "--remote-debugging-port=" + std::to_string(port_));
  spec.env.emplace_back("OMBRIK_LOGOS_DIR", (app / "logos").string());
  spec.env.emplace_back("OMBRIK_LOGO_PACK_URL", "");
  for (const auto& kv : extra_env) {
    // Dropping the held entry first lets `extra_env` replace both the display's variables and the
    // defaults set above, without leaving two entries of one name.
    std::erase_if(spec.env, [&](const auto& held) { return held.first == kv.first; });
    spec.env.push_back(kv);
  }
  auto r = platform::spawn_process(spec);
  if (r) proc_ = std::move(*r);
}

ShellRun::~ShellRun() {
  if (!proc_.valid() || reaped_) return;
  proc_.terminate();
  (void)proc_.wait_for(std::chrono::seconds(10));
}

std::optional<uint32_t> ShellRun::exit_code_within(std::chrono::milliseconds limit) {
  auto r = proc_.wait_for(limit);
  // Either level being empty leaves `reaped_` false, so the destructor still ends the process.
  if (!r || !*r) return std::nullopt;
  reaped_ = true;
  return **r;
}

std::vector<json> ShellRun::events(const std::string& ev) const { return testutil::log_events(app_, ev); }

std::optional<json> ShellRun::wait_event(const std::string& ev, size_t skip, std::chrono::milliseconds limit) {
  std::optional<json> found;
  wait_for(
      [&] {
        const auto all = events(ev);
        // With `skip` 2 this waits for a third event and returns index 2.
        if (all.size() > skip) found = all[skip];
        return found.has_value();
      },
      limit);
  return found;
}

std::vector<std::string> ShellRun::sequence(const std::set<std::string>& names) const {
  std::vector<std::string> out;
  std::istringstream lines(testutil::read_file(app_ / "logs/shell.log"));
  for (std::string line; std::getline(lines, line);) {
    const json j = json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    std::string ev = j.value("ev", "");
    if (!names.count(ev)) continue;
    // The suffix is added after the filter, so `names` must hold plain "spawn", while the result
    // reads like "spawn:flag".
    if (ev == "spawn") ev += ":" + j.value("name", "");
    out.push_back(ev);
  }
  return out;
}

}  // namespace e2e
