// The Multi Chat over the whole shell with the stand-in core playing a chat script: the
// chat window's lines and a core that starts over, the alert-sound process following the
// saved channels, and the control window's beeps and read-aloud while it sits in the
// tray, heard on a private PulseAudio null sink.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core_run.h"
#include "overlay_fixture.h"
#include "overlay_run.h"
#include "platform/process.h"
#include "pulse_sink.h"
#include "shell_fixture.h"
#include "shell_run.h"

using nlohmann::json;

namespace {

json chat_line(const std::string& platform, const std::string& user, const std::string& text) {
  return {{"platform", platform}, {"user", user}, {"kind", "chat"}, {"text", text},
          {"parts", {{{"t", "text"}, {"v", text}}}}};
}

std::string invoke(const std::string& cmd, const json& args) {
  return "window.OmbrikBridge.invoke('" + cmd + "', " + args.dump() + ").then(v => v, e => 'rejected: ' + e)";
}

class ChatShellE2E : public e2e::OverlayWindowTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true, .window_manager = true})); }

  // Only the chat's own processes among the overlays; the shell's core plays `script`
  // (none: no core).
  void write_settings(const std::vector<json>& script, json shell, const json& chat) {
    const json off = others_off();
    for (const auto& [k, v] : off.items()) shell[k] = v;
    shell["panel_at_start"] = false;
    if (!script.empty()) shell["core_args"] = e2e::chat_script_core_args(dir_.path(), script);
    settings_with_core({{"shell", shell}, {"chat", chat}, {"theme", {{"language", "en"}, {"setup_v1_done", true}}}});
  }

  // The control window's Home page, loaded; `win` gets the window.
  std::unique_ptr<e2e::CdpPage> home(e2e::ShellRun& shell, uint64_t& win) {
    std::optional<uint64_t> found;
    if (!e2e::wait_for([&] { return (found = probe_->find_window(e2e::control_window_title())) && probe_->viewable(*found); })) {
      return nullptr;
    }
    win = *found;
    auto page = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
    if (!page || !page->wait_eval("document.readyState", "complete")) return nullptr;
    return page;
  }

  void save_chat(e2e::CdpPage& home, const json& keys) {
    ASSERT_EQ(home.eval(invoke("save_section", {{"name", "chat"}, {"json", keys.dump()}})), json(R"({"ok":true})"));
  }

  // The control window's player said a line holding `part`.
  bool player_said(const std::string& part) const {
    return e2e::wait_for([&] {
      for (const json& l : testutil::log_events(dir_.path(), "ui_note")) {
        if (l.value("note", "").find("chat sound: " + part) != std::string::npos) return true;
      }
      return false;
    });
  }

  // The heights the chat window was fitted to, in order.
  std::vector<int> chat_heights() const {
    std::vector<int> out;
    for (const json& l : e2e::overlay_log(dir_.path(), "chat")) {
      if (l.value("ev", "") == "overlay_fit") out.push_back(l.value("want_h", 0));
    }
    return out;
  }
};

// The alert-sound process's row of the shell's state.
json alerts_row(e2e::CdpPage& home) {
  const auto v = home.eval("window.OmbrikBridge.invoke('get_state', {})");
  if (!v || !v->is_string()) return json();
  const json state = json::parse(v->get<std::string>(), nullptr, false);
  if (!state.is_object()) return json();
  for (const json& row : state["overlays"]) {
    if (row["name"] == "alerts") return row;
  }
  return json();
}

// Under the shell only the control window answers DevTools, so the chat window is read
// by the heights it is fitted to: four lines, none once the core started over (the
// window's least height), then the two that came after.
TEST_F(ChatShellE2E, TheWindowDrawsTheScriptsLinesAndACoreThatStartsOverClearsThem) {
  std::vector<json> script = {{{"at_s", 0}, {"status", {{"twitch", {{"state", "connected"}, {"viewers", 12}}}}}}};
  for (const char* text : {"one", "two", "three", "four"}) {
    script.push_back({{"at_s", 0}, {"message", chat_line("twitch", "ana", text)}});
  }
  // Late enough for a loaded machine to draw the first lines; the empty list shows for
  // a while before the new ones come.
  script.push_back({{"at_s", 60}, {"restart", true}});
  for (const char* text : {"five", "six"}) {
    script.push_back({{"at_s", 75}, {"message", chat_line("twitch", "ben", text)}});
  }
  write_settings(script, {{"chat_enabled", true}, {"alerts_enabled", false}},
                 {{"twitch", {{"handle", "ombrik"}}}, {"sound", {{"beep_on", false}}}});
  e2e::ShellRun shell(*x_, dir_.path(), {});
  ASSERT_TRUE(shell.started());
  EXPECT_TRUE(e2e::wait_overlay_line(dir_.path(), "chat", "relative_view", {{"notice", "chat: side twitch=connected"}}));

  // Heights h[i] > h[j] < h[k] < h[i]: the four lines, cleared, then two.
  const auto cleared_then_two = [&] {
    const std::vector<int> h = chat_heights();
    for (size_t i = 0; i < h.size(); ++i) {
      for (size_t j = i + 1; j < h.size(); ++j) {
        if (h[j] >= h[i]) continue;
        for (size_t k = j + 1; k < h.size(); ++k) {
          if (h[k] > h[j] && h[k] < h[i]) return true;
        }
      }
    }
    return false;
  };
  EXPECT_TRUE(e2e::wait_for(cleared_then_two)) << json(chat_heights()).dump();
}

// A channel handle saved starts the alert-sound process; removed, it stops.
TEST_F(ChatShellE2E, ASavedChannelStartsTheAlertSoundProcessAndRemovingItStopsIt) {
  write_settings({}, {{"alerts_enabled", true}}, json::object());
  e2e::ShellRun shell(*x_, dir_.path(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  uint64_t win = 0;
  auto page = home(shell, win);
  ASSERT_TRUE(page);
  EXPECT_NE(alerts_row(*page)["state"], "running");

  ASSERT_NO_FATAL_FAILURE(save_chat(*page, {{"twitch", {{"handle", "ombrik"}}}}));
  const auto on = shell.wait_event("alerts_window");
  ASSERT_TRUE(on);
  EXPECT_EQ(testutil::log_fields(*on), json({{"on", true}, {"why", "a chat channel is set"}}));
  json row;
  ASSERT_TRUE(e2e::wait_for([&] { return (row = alerts_row(*page))["state"] == "running" && row["pid"].is_number(); }))
      << row.dump();
  const auto pid = row["pid"].get<uint32_t>();

  ASSERT_NO_FATAL_FAILURE(save_chat(*page, {{"twitch", {{"handle", " "}}}}));
  const auto off = shell.wait_event("alerts_window", 1);
  ASSERT_TRUE(off);
  EXPECT_EQ(testutil::log_fields(*off), json({{"on", false}, {"why", "no chat channel set"}}));
  EXPECT_TRUE(e2e::wait_for([&] { return !platform::process_alive(pid).has_value(); })) << pid;
  EXPECT_NE(alerts_row(*page)["state"], "running");
}

// With the control window in the tray, a new message beeps and a Spanish one is read in
// Spanish, both heard on the default output.
TEST_F(ChatShellE2E, FromTheTrayANewMessageBeepsAndASpanishOneIsSpoken) {
  e2e::PulseNullSink sink;
  ASSERT_TRUE(sink.ready());
  // A message every four seconds for ten minutes, whenever the test is ready for it.
  std::vector<json> script;
  for (int at = 2; at < 600; at += 4) {
    script.push_back({{"at_s", at}, {"message", chat_line("youtube", "Laura", "hola amigos, que tal la carrera?")}});
  }
  write_settings(script, {{"minimize_to_tray", true}, {"alerts_enabled", false}},
                 {{"youtube", {{"handle", "OmbrikDemo"}}}, {"sound", {{"beep_on", true}}}});
  e2e::ShellRun shell(*x_, dir_.path(), {});
  ASSERT_TRUE(shell.started());
  uint64_t win = 0;
  auto page = home(shell, win);
  ASSERT_TRUE(page);
  ASSERT_TRUE(player_said("beeps on at 50 %, read-aloud off, active"));

  probe_->iconify(win);
  const auto minimized = shell.wait_event("control_window_minimized");
  ASSERT_TRUE(minimized);
  EXPECT_EQ((*minimized)["to_tray"], true);
  EXPECT_TRUE(e2e::wait_for([&] { return !probe_->viewable(win); }));

  const size_t hidden_at = sink.samples();
  EXPECT_TRUE(player_said("played chat (classic, 50 %)"));
  EXPECT_TRUE(e2e::wait_for([&] { return sink.peak(hidden_at) > 1000; })) << sink.peak(hidden_at);

  // What the page hands the speech engine, and whether the engine started it.
  ASSERT_EQ(page->eval("window.__said = []; (function (s) { var speak = s.speak.bind(s);"
                       " s.speak = function (u) { var r = { text: u.text, lang: u.lang, started: false };"
                       " u.addEventListener('start', function () { r.started = true; }); window.__said.push(r); speak(u); };"
                       "})(window.speechSynthesis); true"),
            json(true));
  ASSERT_NO_FATAL_FAILURE(save_chat(*page, {{"sound", {{"beep_on", false}, {"tts_on", true}, {"tts_choice", "on"}}}}));
  ASSERT_TRUE(player_said("beeps off at 50 %, read-aloud on, active"));
  ASSERT_TRUE(page->wait_eval("window.__said.some(function (r) { return r.started; })", true))
      << page->eval("JSON.stringify(window.__said)").value_or(json()).dump();
  // Beeps are off: what is heard from here on is the voice.
  const size_t speaking_at = sink.samples();
  EXPECT_TRUE(e2e::wait_for([&] { return sink.peak(speaking_at) > 1000; })) << sink.peak(speaking_at);
  const auto said = page->eval("window.__said[0].text + ' | ' + window.__said[0].lang.slice(0, 2)");
  EXPECT_EQ(said, json("Laura dice: hola amigos, que tal la carrera? | es"));
}

}  // namespace
