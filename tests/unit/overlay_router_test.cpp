// The overlay process's command table as its page reaches it: names, argument checks,
// and the page runtime's own commands (settings stamp and log lines).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "applog.h"
#include "overlay/overlay_commands.h"
#include "overlay/page_commands.h"
#include "log_lines.h"
#include "test_util.h"
#include "webview/commands.h"

using nlohmann::json;
using testutil::log_lines;

namespace {

// Runs a command the way the page does and returns the envelope as JSON: "ok" with either "value"
// or "error". Refusals come back as data, so a case can check their text.
json answer(const webview::CommandTable& t, const std::string& name, const std::string& args) {
  return json::parse(webview::answer_envelope(webview::dispatch_command(t, name, args)));
}

// Sets a file's modification time to `sec` seconds and `nsec` since 1970 (negative: before).
void set_mtime(const std::filesystem::path& p, int64_t sec, long nsec) {
  // The first entry is the access time and the second the modification time. Both get the same
  // value, though only the second matters to the stamp.
  struct timespec times[2];
  times[0].tv_sec = sec;
  times[0].tv_nsec = nsec;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

// Gives each test its own folder, log and command table. The members are built in the order they
// are declared, and each one uses those above it, so dir_ has to stay first and table_ last.
class OverlayRouter : public ::testing::Test {
 protected:
  testutil::TempDir dir_;
  applog::Log log_ = applog::open_overlay_log(dir_.path(), "test");
  webview::CommandTable table_ = overlay_invoke_router(log_, dir_.path());
};

// The rows this process answers so far; the others of the page table come with
// the subsystems whose work they do, and until then answer "not found".
TEST_F(OverlayRouter, HoldsThePageRuntimesAndTheWindowsRows) {
  // The comparison is exact and in order, and the names come sorted. A new command therefore needs
  // its row at its alphabetical place, and a command that disappears fails the test too.
  const std::vector<std::string> rows = {
      "alert_box_close",      "alert_box_open",      "alert_box_state",          "alert_box_test",
      "alert_sound_read",     "ask_key_down",        "blindspot_hit_region", "blindspot_save",       "chat_news",
      "driver_history_read", "driver_history_save",  "logos_info",               "overlay_class_miss",
      "overlay_class_seen",  "overlay_drag_begin",   "overlay_edit_state",       "overlay_error",
      "overlay_fit",         "overlay_glass",        "overlay_locked",           "overlay_motion",
      "overlay_note",        "overlay_place_check", "overlay_pos",          "overlay_report",           "overlay_resize_begin",
      "overlay_resize_place", "overlay_room",        "overlay_settings_applied", "overlay_size_drop",
      "pitlimiter_onscreen", "read_logo",            "read_section",             "replay_jump",
      "replay_jump_result",  "settings_stamp",       "stream_asset_read",        "stream_brand_save",
      "telemetry_ref_save",  "tiktok_asset_read"};
  EXPECT_EQ(table_.names(), rows);
}

TEST_F(OverlayRouter, NamesAndArgumentsAreCheckedBeforeAnyHandler) {
  struct Case {
    const char* name;
    const char* args;
    std::string error;  // the rejection's beginning; empty: answered
  };
  // Command names are matched with their case. A missing argument and one of the wrong type give
  // the same kind of refusal, which names the argument and the command; the detail after the colon
  // is left open. 2.5 is refused where a whole number is needed, and null does not pass for a
  // number.
  const Case cases[] = {
      {"Overlay_Note", R"({"msg":"x"})", "Command Overlay_Note not found"},
      {"SETTINGS_STAMP", "{}", "Command SETTINGS_STAMP not found"},
      {"overlay_scroll", R"({"dir":"down"})", "Command overlay_scroll not found"},
      {"blindspot_save", R"({"json":1})", "invalid args `json` for command `blindspot_save`: "},
      {"read_logo", "{}", "invalid args `make` for command `read_logo`: "},
      {"overlay_report", R"({"rows":1,"cars":2})", "invalid args `notice` for command `overlay_report`: "},
      {"overlay_report", R"({"rows":"1","cars":2,"notice":""})", "invalid args `rows` for command `overlay_report`: "},
      {"overlay_report", R"({"rows":1,"cars":2.5,"notice":""})", "invalid args `cars` for command `overlay_report`: "},
      {"overlay_error", R"({"msg":5})", "invalid args `msg` for command `overlay_error`: "},
      {"overlay_note", "{}", "invalid args `msg` for command `overlay_note`: "},
      {"overlay_class_seen", "{}", "invalid args `info` for command `overlay_class_seen`: "},
      {"overlay_class_miss", R"({"names":["GT3"]})", "invalid args `names` for command `overlay_class_miss`: "},
      {"overlay_settings_applied", R"({"hash":"ab"})", "invalid args `tMs` for command `overlay_settings_applied`: "},
      {"overlay_settings_applied", R"({"hash":7,"tMs":1})", "invalid args `hash` for command `overlay_settings_applied`: "},
      {"overlay_settings_applied", R"({"hash":"ab","tMs":"1"})",
       "invalid args `tMs` for command `overlay_settings_applied`: "},
      {"overlay_resize_begin", R"({"corner":1})", "invalid args `corner` for command `overlay_resize_begin`: "},
      {"overlay_glass", R"({"on":true})", "invalid args `rects` for command `overlay_glass`: "},
      {"replay_jump", R"({"sessionNum":1.5,"sessionTime":1,"car":"1","play":true})",
       "invalid args `sessionNum` for command `replay_jump`: "},
      {"replay_jump", R"({"sessionNum":1,"sessionTime":null,"car":"1","play":true})",
       "invalid args `sessionTime` for command `replay_jump`: "},
      {"replay_jump", R"({"sessionNum":1,"sessionTime":1,"car":12,"play":true})",
       "invalid args `car` for command `replay_jump`: "},
      {"driver_history_save", R"({"json":{"drivers":{}}})", "invalid args `json` for command `driver_history_save`: "},
      // Beyond 32 bits is still a whole number.
      {"overlay_report", R"({"rows":5000000000,"cars":-5000000000,"notice":"n"})", ""},
  };
  for (const auto& c : cases) {
    const json a = answer(table_, c.name, c.args);
    if (c.error.empty()) {
      // Commands that only write a log line answer with a null value.
      EXPECT_EQ(a, (json{{"ok", true}, {"value", nullptr}})) << c.name << " " << c.args;
    } else {
      ASSERT_EQ(a["ok"], false) << c.name << " " << c.args;
      // rfind from position 0 can match only at the start, so this is a test for the prefix.
      EXPECT_EQ(a["error"].get<std::string>().rfind(c.error, 0), 0u) << a["error"];
    }
  }
  const auto lines = log_lines(log_);
  // All cases share one log, so a refused note or error that still reached its handler would show
  // up here as an extra line.
  ASSERT_EQ(lines.size(), 1u);  // only the answered report ran
  EXPECT_EQ(lines[0]["rows"], 5000000000);
  EXPECT_EQ(lines[0]["cars"], -5000000000);
}

TEST_F(OverlayRouter, PageLinesAreCleanedAndLoggedUnderTheirEvents) {
  // Longer than every limit below, so that each one has to cut: 300 characters for errors and
  // notes, 160 for class texts.
  const std::string printable(400, 'a');
  struct Case {
    const char* command;
    json args;
    json line;  // the logged line without its time
  };
  // Cleaning comes before cutting: ten line breaks and 400 letters give 300 letters, not 290.
  // U+009F is dropped as a control character while U+00A0, just past that range, stays. A hash
  // keeps only its hex digits, in their case and at most 16, so "0x1A2b-ZZ" becomes "01A2b". Times
  // lose their fraction toward zero (-2.5 becomes -2), and 1e300 stops at the largest 64-bit
  // value. A notice counts as telemetry only with the exact beginning "telemetry:", colon
  // included.
  const Case cases[] = {
      {"overlay_error", {{"msg", printable}},
       {{"level", "warn"}, {"ev", "draw_error"}, {"error", std::string(300, 'a')},
        {"note", "the overlay keeps its last good picture"}}},
      {"overlay_error", {{"msg", "\x01\x1f\x7f\xc2\x85\xc2\x9f"}},
       {{"level", "warn"}, {"ev", "draw_error"}, {"error", ""}, {"note", "the overlay keeps its last good picture"}}},
      {"overlay_note", {{"msg", "a\tb\nc\xc2\x9f" "d\xc2\xa0"}}, {{"level", "info"}, {"ev", "note"}, {"note", "abcd\xc2\xa0"}}},
      {"overlay_note", {{"msg", std::string(10, '\n') + printable}},
       {{"level", "info"}, {"ev", "note"}, {"note", std::string(300, 'a')}}},
      {"overlay_settings_applied", {{"hash", "0x1A2b-ZZ"}, {"tMs", 1700000000123.9}},
       {{"level", "info"}, {"ev", "settings_applied"}, {"source", "overlay"}, {"hash", "01A2b"}, {"t_ms", 1700000000123}}},
      {"overlay_settings_applied", {{"hash", std::string(40, 'f')}, {"tMs", -2.5}},
       {{"level", "info"}, {"ev", "settings_applied"}, {"source", "overlay"}, {"hash", std::string(16, 'f')}, {"t_ms", -2}}},
      {"overlay_settings_applied", {{"hash", "zz"}, {"tMs", 1e300}},
       {{"level", "info"}, {"ev", "settings_applied"}, {"source", "overlay"}, {"hash", ""},
        {"t_ms", std::numeric_limits<int64_t>::max()}}},
      {"overlay_class_seen", {{"info", "id=4 name=\"GT3\tPro\n\" slot=2"}},
       {{"level", "info"}, {"ev", "class_seen"}, {"class", "id=4 name=\"GT3Pro\" slot=2"}}},
      {"overlay_class_seen", {{"info", "\x7f" + printable}}, {{"level", "info"}, {"ev", "class_seen"}, {"class", std::string(160, 'a')}}},
      {"overlay_class_miss", {{"names", std::string(3, '\x01') + printable}},
       {{"level", "info"}, {"ev", "class_unmatched"}, {"names", std::string(160, 'a')}}},
      {"overlay_report", {{"rows", 3}, {"cars", 20}, {"notice", "telemetry"}},
       {{"level", "info"}, {"ev", "relative_view"}, {"rows", 3}, {"cars", 20}, {"notice", "telemetry"}}},
      {"overlay_report", {{"rows", 0}, {"cars", 0}, {"notice", "telemetry: fps 30"}},
       {{"level", "info"}, {"ev", "telemetry_view"}, {"rows", 0}, {"cars", 0}, {"notice", "telemetry: fps 30"}}},
      {"overlay_report", {{"rows", 1}, {"cars", 1}, {"notice", "Telemetry:x"}},
       {{"level", "info"}, {"ev", "relative_view"}, {"rows", 1}, {"cars", 1}, {"notice", "Telemetry:x"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer(table_, c.command, c.args.dump()), (json{{"ok", true}, {"value", nullptr}})) << c.args;
    // The last line is the one this case has just written, since the cases run one after another
    // on the same log.
    json line = log_lines(log_).back();
    // The time differs on every run, so it is removed before the whole line is compared. Any other
    // unexpected key would still fail.
    line.erase("ts");
    EXPECT_EQ(line, c.line) << c.command << " " << c.args;
  }

  // A page cannot send NaN (it becomes null and is refused); the reading still holds.
  EXPECT_EQ(page_time_ms(std::nan("")), 0);
  EXPECT_EQ(page_time_ms(-1e300), std::numeric_limits<int64_t>::min());

  // The shell's preview reports to the shell's log the same way.
  const applog::Log shell_log = applog::open_shell_log(dir_.path());
  // An empty table with just this one command, because the preview belongs to the shell and not to
  // the overlay's router.
  webview::CommandTable shell;
  add_preview_settings_applied(shell, shell_log);
  EXPECT_EQ(answer(shell, "preview_settings_applied", R"({"hash":"#c0ffee!","tMs":5})"),
            (json{{"ok", true}, {"value", nullptr}}));
  json line = log_lines(shell_log).back();
  line.erase("ts");
  EXPECT_EQ(line, (json{{"level", "info"}, {"ev", "settings_applied"}, {"source", "preview"}, {"hash", "c0ffee"},
                        {"t_ms", 5}}));
}

TEST_F(OverlayRouter, SettingsStampFollowsTheSettingsAndPortFiles) {
  const auto settings = dir_ / "settings/settings.json";
  const auto port = dir_ / "run/core-port.json";
  // Asks anew each time, so every check below sees the files as they are at that moment.
  auto stamp = [&] { return answer(table_, "settings_stamp", "{}")["value"]; };

  EXPECT_EQ(stamp(), json(nullptr));  // no settings file
  testutil::write_file(settings, "{}");
  set_mtime(settings, 1700000000, 123456789);
  // Nanoseconds are cut to whole milliseconds: 123456789 ns is 123 ms.
  EXPECT_EQ(stamp(), json(1700000000123.0));  // no port file: the settings time alone

  testutil::write_file(port, R"({"port":8775})");
  set_mtime(port, 1700000100, 999999999);
  // The stamp is the sum of both times in milliseconds. 999999999 ns counts as 999 ms and is not
  // rounded up to the next second. The sum is far below 2^53, so a double holds it exactly and the
  // comparison can be strict.
  EXPECT_EQ(stamp(), json(1700000000123.0 + 1700000100999.0));
  testutil::write_file(port, R"({"port":8776})");  // the core rewrote it
  // Half a millisecond, which is cut to nothing: the port's part is exactly 1700000101000.
  set_mtime(port, 1700000101, 500000);
  EXPECT_EQ(stamp(), json(1700000000123.0 + 1700000101000.0));
  set_mtime(port, -5, 0);  // before 1970: adds nothing
  EXPECT_EQ(stamp(), json(1700000000123.0));

  // One nanosecond before 1970. It must not be cut to 0, which is a valid stamp. An early settings
  // time gives null, whereas an early port time merely adds nothing.
  set_mtime(settings, -1, 999999999);  // before 1970
  EXPECT_EQ(stamp(), json(nullptr));
  set_mtime(settings, 0, 0);  // 1970 itself counts
  EXPECT_EQ(stamp(), json(0.0));
  // The port file is still there, but without a settings file there is no stamp at all.
  std::filesystem::remove(settings);
  EXPECT_EQ(stamp(), json(nullptr));
}

// What the settings signal names: the sections whose content a write changed, the core's
// also when only its port files did, and every section of a file that cannot be read.
TEST_F(OverlayRouter, TheSettingsSignalNamesTheSectionsAWriteChanged) {
  const auto settings = dir_ / "settings/settings.json";
  const auto port = dir_ / "run/core-port.json";
  testutil::write_file(settings, R"({"core":{"port":8775},"relative":{"rows":3},"theme":{"language":"en"}})");
  struct Case {
    const char* what;
    std::function<void()> write;
    std::vector<std::string> named;
  };
  // The cases build on each other: each write changes the files that the one before left behind,
  // so they cannot be reordered or run alone. A removed section is named just like an added one.
  // In the last case "core" comes first, ahead of the sections in alphabetical order.
  const Case cases[] = {
      {"one section saved", [&] { testutil::write_file(settings, R"({"core":{"port":8775},"relative":{"rows":4},"theme":{"language":"en"}})"); },
       {"relative"}},
      {"rewritten the same, keys in another order", [&] { testutil::write_file(settings, R"({"theme":{"language":"en"},"relative":{"rows":4},"core":{"port":8775}})"); },
       {}},
      {"a section added and one removed", [&] { testutil::write_file(settings, R"({"core":{"port":8775},"relative":{"rows":4},"chat":{}})"); },
       {"chat", "theme"}},
      {"the core's port file written", [&] { testutil::write_file(port, R"({"port":8776})"); }, {"core"}},
      {"the core's last port kept", [&] { testutil::write_file(dir_ / "run/core-port.last.json", R"({"port":8776})"); }, {"core"}},
      // Every section read anew: the core's as well, whose print held its section.
      {"a file that cannot be read", [&] { testutil::write_file(settings, "{"); }, {"core", "chat", "relative"}},
  };
  // The prints from before the first write are the baseline. Without them the first case would
  // have nothing to compare with.
  SectionPrints seen = section_prints(dir_.path());
  for (const Case& c : cases) {
    c.write();
    SectionPrints now = section_prints(dir_.path());
    EXPECT_EQ(changed_sections(seen, now), c.named) << c.what;
    // The new prints become the next baseline, so each case reports its own change and not those
    // of earlier cases.
    seen = std::move(now);
  }
}

}  // namespace
