/*
 * Checks the settings commands a page can call, from the text it sends to the text it gets back. A
 * save is followed through its results: the JSON answer, the settings file, the shell's live
 * settings and child records, the log lines, and the hooks by which the command asks the running
 * shell to act. ShellFixture supplies the shell and its folder, and Effects stands in for the
 * hooks and records their calls. The read tests merge the stored "core" section with the port
 * files, and the last test sends calls through the command tables instead of calling the functions
 * directly.
 */
#include "shell/settings_commands.h"

#include <gtest/gtest.h>

#include "panel/overlay_locks.h"
#include "shell_fixture.h"
#include "supervisor/tool_call.h"
#include "webview/commands.h"

using nlohmann::json;
using testutil::read_file;
using testutil::ShellFixture;
using testutil::write_file;
namespace fs = std::filesystem;

namespace {

// Records every effect the commands ask of the running shell.
struct Effects {
  int hotkeys = 0;
  std::vector<bool> on_top;
  std::vector<std::pair<std::string, bool>> wanted;

  // The hooks hold a pointer to this object, so it must outlive them and stay in place while they
  // are in use. The overlay name arrives as a view and is copied, since the text behind it need
  // not last beyond the call.
  SettingsCommandHooks hooks() {
    SettingsCommandHooks h;
    h.apply_hotkeys = [this] { ++hotkeys; };
    h.set_control_on_top = [this](bool on) { on_top.push_back(on); };
    h.set_overlay_wanted = [this](std::string_view name, bool on) { wanted.emplace_back(std::string(name), on); };
    return h;
  }
};

// Default settings with the given locks. They are handed to the fixture as the shell's live
// settings; no settings file exists until a save writes one.
ShellSettings locked(std::vector<std::string> names) {
  ShellSettings s = settings_default();
  s.locked_overlays = std::move(names);
  return s;
}

}  // namespace

TEST(SaveSettings, AnswersAndEffects) {
  struct Case {
    const char* name;
    std::string patch;
    json answer;
    int hotkeys;
    std::vector<bool> on_top;
    std::optional<std::string> locks_line;  // the `locked` field of `overlay_locks`
  };
  const json ok = {{"ok", true}};
  // The shell starts with "relative,fuel" locked. Sending the same two in another order still logs
  // overlay_locks, in the patch's order, and an empty list logs an empty text; a patch without the
  // member logs no such line. One changed hotkey or action key leads to a single apply_hotkeys
  // call.
  const std::vector<Case> cases = {
      {"empty patch", "{}", ok, 0, {}, std::nullopt},
      {"reordered locks", R"({"locked_overlays":["fuel","relative"]})", ok, 0, {}, "fuel,relative"},
      {"locks cleared", R"({"locked_overlays":[]})", ok, 0, {}, ""},
      {"stay on top", R"({"control_on_top":true})", ok, 0, {true}, std::nullopt},
      {"one hotkey", R"({"hotkey_delta_cycle":"Ctrl+Alt+D"})", ok, 1, {}, std::nullopt},
      {"one action key", R"({"action_keys":{"panel":"Ctrl+P"}})", ok, 1, {}, std::nullopt},
      {"cut short", "{", {{"ok", false}, {"error", "not valid JSON"}}, 0, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    ShellFixture f(locked({"relative", "fuel"}));
    Effects fx;
    EXPECT_EQ(json::parse(save_settings(*f.sh, c.patch, fx.hooks())), c.answer) << c.name;
    EXPECT_EQ(fx.hotkeys, c.hotkeys) << c.name;
    EXPECT_EQ(fx.on_top, c.on_top) << c.name;
    const auto locks = f.events("overlay_locks");
    if (c.locks_line) {
      ASSERT_EQ(locks.size(), 1u) << c.name;
      EXPECT_EQ(locks[0]["locked"], *c.locks_line) << c.name;
      // The lock is also looked up through the app folder, the way code without this shell object
      // would ask. For "fuel,relative" fuel must be locked, for the empty list it must not be.
      EXPECT_EQ(is_overlay_locked(f.app(), "fuel"), c.locks_line->find("fuel") != std::string::npos) << c.name;
    } else {
      EXPECT_TRUE(locks.empty()) << c.name;
    }
    // Even the empty patch counts as a save and writes the file. Only the text that does not parse
    // leaves no file, no settings_saved line and the old status.
    const bool saved = c.answer["ok"] == true;
    EXPECT_EQ(fs::exists(f.settings_file()), saved) << c.name;
    EXPECT_EQ(f.sh->settings_status, saved ? "saved" : "Settings loaded") << c.name;
    const auto lines = f.events("settings_saved");
    ASSERT_EQ(lines.size(), saved ? 1u : 0u) << c.name;
    // The fields are compared as one object, so a field added to this line has to be added here as
    // well. The fingerprint must match the bytes now on disk.
    if (saved) {
      EXPECT_EQ(testutil::log_fields(lines[0]),
                json({{"sha12", sha12_hex(read_file(f.settings_file()))},
                      {"auto_restart", true},
                      {"max_restarts", 5},
                      {"test_overlay_enabled", false},
                      {"relative_enabled", true}}))
          << c.name;
    }
  }
}

TEST(SaveSettings, RestartParametersReachEveryChild) {
  ShellFixture f;
  // One child is wanted and running, the other is not wanted. The new restart limits must reach
  // both records, so that a child started later does not use old values.
  f.sh->children.push_back(new_child_record("relative", true, settings_default()));
  f.sh->children.push_back(new_child_record("fuel", false, settings_default()));
  f.sh->children[0].state = ChildState::running;
  Effects fx;
  const std::string patch =
      R"({"max_restarts":9,"restart_window_secs":30,"backoff_initial_ms":700,"backoff_max_ms":9000,"auto_restart":false})";
  ASSERT_EQ(json::parse(save_settings(*f.sh, patch, fx.hooks()))["ok"], true);
  for (const ChildRecord& child : f.sh->children) {
    EXPECT_EQ(child.max_restarts, 9u) << child.name;
    // The setting is in seconds and the record in milliseconds: 30 becomes 30000.
    EXPECT_EQ(child.restart_window_ms, 30000u) << child.name;
    EXPECT_EQ(child.backoff_initial_ms, 700u) << child.name;
    EXPECT_EQ(child.backoff_max_ms, 9000u) << child.name;
    EXPECT_FALSE(child.auto_restart) << child.name;
  }
  EXPECT_EQ(copy_settings(*f.sh).max_restarts, 9u);
  EXPECT_EQ(f.settings_doc()["shell"]["max_restarts"], 9);
}

TEST(SaveSettings, RefusedSaveChangesNothing) {
  ShellFixture f;
  // Schema 2 makes the store refuse the write. The patch holds a restart limit and a window
  // switch, so an effect applied before the file was written would show up below.
  f.put_settings({{"schema_version", 2}, {"shell", {{"max_restarts", 3}}}});
  const std::string before = read_file(f.settings_file());
  f.sh->children.push_back(new_child_record("relative", true, settings_default()));
  Effects fx;
  const json answer = json::parse(save_settings(*f.sh, R"({"max_restarts":9,"control_on_top":true})", fx.hooks()));
  EXPECT_EQ(answer["ok"], false);
  EXPECT_NE(answer["error"].get<std::string>().find("schema 2"), std::string::npos);
  EXPECT_EQ(read_file(f.settings_file()), before);
  EXPECT_EQ(copy_settings(*f.sh), settings_default());
  // 5 is the default the record was made with. Neither the patch's 9 nor the 3 in the refused file
  // may reach it.
  EXPECT_EQ(f.sh->children[0].max_restarts, 5u);
  EXPECT_EQ(f.sh->settings_status, "Settings loaded");
  EXPECT_TRUE(fx.on_top.empty());
  const auto failed = f.events("settings_save_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["level"], "error");
  EXPECT_EQ(failed[0]["err"], answer["error"]);
}

// A page never chooses the program the supervisor starts, its folder or its arguments:
// each launch member is refused by name, the rest of the patch is saved, and the file
// keeps the user's own launch values.
TEST(SaveSettings, LaunchMembersNeverComeFromAPage) {
  struct Case {
    const char* name;
    json patch;
    std::string refused;  // as the answer names them
  };
  // Each row adds max_restarts to the forbidden members to show that the rest of the patch still
  // goes through. In the last row the values are blank or empty and are refused all the same: the
  // presence of the member decides, not its value. The names come back in sorted order.
  const std::vector<Case> cases = {
      {"program", {{"core_python", "/usr/bin/touch"}, {"max_restarts", 9}}, "core_python"},
      {"folder", {{"core_dir", "/tmp"}, {"max_restarts", 9}}, "core_dir"},
      {"arguments", {{"core_args", {"/tmp/x"}}, {"max_restarts", 9}}, "core_args"},
      {"all three, blank values",
       {{"core_args", json::array()}, {"core_dir", ""}, {"core_python", "python"}, {"max_restarts", 9}},
       "core_args, core_dir, core_python"},
  };
  for (const Case& c : cases) {
    ShellSettings mine = settings_default();
    mine.core_python = "/opt/py/bin/python3";
    mine.core_dir = "/opt/core";
    mine.core_args = {"--live", "--port=9000"};
    ShellFixture f(mine);
    // The launch values are put both in the file and in the live settings, because a save could
    // damage either one; both are checked below.
    f.put_settings({{"schema_version", 1}, {"shell", settings_to_json(mine)}});
    Effects fx;
    const json answer = json::parse(save_settings(*f.sh, c.patch.dump(), fx.hooks()));
    // Here "ok": false does not mean that nothing was written. The error text tells the page that
    // the other settings were saved, and the checks below confirm it.
    EXPECT_EQ(answer, json({{"ok", false}, {"error", c.refused + " cannot be set from a page; the other settings were saved"}}))
        << c.name;
    const json stored = f.settings_doc()["shell"];
    EXPECT_EQ(stored["max_restarts"], 9) << c.name;
    EXPECT_EQ(stored["core_python"], "/opt/py/bin/python3") << c.name;
    EXPECT_EQ(stored["core_dir"], "/opt/core") << c.name;
    EXPECT_EQ(stored["core_args"], json({"--live", "--port=9000"})) << c.name;
    const ShellSettings live = copy_settings(*f.sh);
    EXPECT_EQ(live.max_restarts, 9u) << c.name;
    EXPECT_EQ(live.core_python, mine.core_python) << c.name;
    EXPECT_EQ(live.core_dir, mine.core_dir) << c.name;
    EXPECT_EQ(live.core_args, mine.core_args) << c.name;
    const auto refused = f.events("settings_keys_refused");
    ASSERT_EQ(refused.size(), 1u) << c.name;
    EXPECT_EQ(refused[0]["level"], "warn") << c.name;
  }
  // Nor through a section of the document named after the record.
  ShellFixture f;
  Effects fx;
  EXPECT_EQ(json::parse(save_section(*f.sh, "shell", R"({"core_python":"/usr/bin/touch"})", fx.hooks()))["ok"], false);
  EXPECT_FALSE(fs::exists(f.settings_file()));
}

TEST(ReadSection, CoreStatusFromThePortFiles) {
  // Chosen so that a cut by bytes differs from a cut by characters. Eighty characters are 75
  // letters and five é, 85 bytes in all; a cut at 80 bytes would leave two and a half é and break
  // the UTF-8.
  std::string busy = std::string(70, 'b') + std::string(5, 'e');
  for (int i = 0; i < 10; ++i) busy += "\xC3\xA9";  // 85 characters, 95 bytes
  struct Case {
    const char* name;
    std::optional<json> section;
    std::optional<std::string> port_file;
    std::optional<std::string> last_file;
    json expect;  // the keys this command sets
  };
  // The keys added to a "core" read when no port file says more. "port" is the one reported,
  // "wanted_port" the one asked for; they differ when the engine took another port.
  auto base = [](int64_t port, int64_t wanted, const char* engine) {
    return json{{"port", port}, {"wanted_port", wanted}, {"busy_by", ""}, {"engine", engine}, {"engine_error", ""}};
  };
  // A failed engine that reports port 0 has no usable port, so the wanted port is shown in its
  // place.
  json failed_port0 = base(8775, 8775, "failed");
  failed_port0["engine_error"] = "boom";
  // "last_port" is present only when the port comes from the previous run's file. The other rows
  // must not have the key at all, not even as false.
  json with_last = base(8781, 8775, "starting");
  with_last["last_port"] = true;
  json busy_case = base(8775, 8775, "starting");
  busy_case["busy_by"] = std::string(70, 'b') + std::string(10, 'e');
  json busy_utf8 = base(8775, 8775, "starting");
  busy_utf8["busy_by"] = busy.substr(0, 85);  // 80 characters: five of them take two bytes
  // A stored port counts only as a whole number in range: 0, 65536 and 8800.5 fall back to 8775.
  // In the port file a port with no "engine" member means running, an "error" with port 0 means
  // failed, and "engine":"failed" wins over a valid port. The previous port is used only while the
  // engine is starting, so a reported 8790 hides 8781.
  const std::vector<Case> cases = {
      {"nothing at all", std::nullopt, std::nullopt, std::nullopt, base(8775, 8775, "starting")},
      {"stored port", json{{"port", 8800}, {"x", 1}}, std::nullopt, std::nullopt, base(8800, 8800, "starting")},
      {"port 0", json{{"port", 0}}, std::nullopt, std::nullopt, base(8775, 8775, "starting")},
      {"port too high", json{{"port", 65536}}, std::nullopt, std::nullopt, base(8775, 8775, "starting")},
      {"port as a fraction", json{{"port", 8800.5}}, std::nullopt, std::nullopt, base(8775, 8775, "starting")},
      {"running", std::nullopt, R"({"port":8790,"wanted":8775,"engine":"ok"})", std::nullopt, base(8790, 8775, "running")},
      {"failed without a port", std::nullopt, R"({"port":0,"error":"boom"})", std::nullopt, failed_port0},
      {"failed with a port", std::nullopt, R"({"port":8790,"engine":"failed"})", std::nullopt, base(8790, 8775, "failed")},
      {"only wanted, previous port", std::nullopt, R"({"wanted":8775})", R"({"port":8781})", with_last},
      {"running ignores the previous port", std::nullopt, R"({"port":8790})", R"({"port":8781})",
       base(8790, 8775, "running")},
      {"not an object", std::nullopt, "[8790]", std::nullopt, base(8775, 8775, "starting")},
      {"byte-order mark", std::nullopt, "\xEF\xBB\xBF{\"port\":8790}", std::nullopt, base(8790, 8775, "running")},
      {"long busy_by", std::nullopt, json{{"busy_by", std::string(100, 'b').replace(70, 30, std::string(30, 'e'))}}.dump(),
       std::nullopt, busy_case},
      {"busy_by cut by characters", std::nullopt, json{{"busy_by", busy}}.dump(), std::nullopt, busy_utf8},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    json doc = {{"schema_version", 1}};
    if (c.section) doc["core"] = *c.section;
    if (c.section) f.put_settings(doc);
    if (c.port_file) write_file(core_port_path(f.app()), *c.port_file);
    if (c.last_file) write_file(core_port_path(f.app()).parent_path() / "core-port.last.json", *c.last_file);
    const std::string text = read_section_with_core_status("core", f.app());
    // The expected text starts from the stored section, so a member the command does not know,
    // such as "x", passes through, while the status keys replace stored ones of the same name: a
    // stored port of 65536 comes out as 8775. The comparison is of the exact compact text with
    // sorted keys.
    json expected = c.section.value_or(json::object());
    expected.update(c.expect);
    EXPECT_EQ(text, expected.dump()) << c.name;
  }
}

TEST(ReadSection, OtherSections) {
  ShellFixture f;
  f.put_settings({{"schema_version", 1}, {"theme", {{"b", 1}, {"a", "x"}}}});
  // Sections other than "core" come back without status keys. A section that is absent and a name
  // shaped like a path both give an empty object; the name selects a member and does not lead to
  // another file.
  EXPECT_EQ(read_section_with_core_status("theme", f.app()), R"({"a":"x","b":1})");
  EXPECT_EQ(read_section_with_core_status("relative", f.app()), "{}");
  EXPECT_EQ(read_section_with_core_status("../settings", f.app()), "{}");
}

TEST(SaveSection, AnswersAndLog) {
  struct Case {
    const char* name;
    std::string section;
    std::string value;
    std::string error;  // empty: saved
  };
  // The last row holds 32768 letters plus 8 bytes of JSON around them, 32776 in all, just over the
  // 32768 allowed for this section.
  const std::vector<Case> cases = {
      {"saved", "theme", R"({"a":1})", ""},
      {"cut short", "theme", "{", "not valid JSON"},
      {"not savable", "core", R"({"a":1})", "section 'core' cannot be saved from here"},
      {"unknown name", "../x", R"({"a":1})", "section '../x' cannot be saved from here"},
      {"not an object", "theme", "[1]", "section must be a JSON object"},
      {"over the cap", "theme", json{{"a", std::string(32768, 'x')}}.dump(), "section is too large"},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    Effects fx;
    const json answer = json::parse(save_section(*f.sh, c.section, c.value, fx.hooks()));
    if (c.error.empty()) {
      EXPECT_EQ(answer, json({{"ok", true}})) << c.name;
      const auto lines = f.events("section_saved");
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_EQ(testutil::log_fields(lines[0]),
                json({{"section", c.section}, {"sha12", sha12_hex(read_file(f.settings_file()))}}))
          << c.name;
      EXPECT_EQ(f.settings_doc()[c.section], json::parse(c.value)) << c.name;
      continue;
    }
    EXPECT_EQ(answer, json({{"ok", false}, {"error", c.error}})) << c.name;
    EXPECT_FALSE(fs::exists(f.settings_file())) << c.name;
    const auto failed = f.events("section_save_failed");
    // Text that does not parse is answered but not logged. The other refusals leave one
    // section_save_failed line with the same error the page receives.
    if (c.error == "not valid JSON") {
      EXPECT_TRUE(failed.empty()) << c.name;
    } else {
      ASSERT_EQ(failed.size(), 1u) << c.name;
      EXPECT_EQ(testutil::log_fields(failed[0]), json({{"section", c.section}, {"err", c.error}})) << c.name;
    }
  }
}

// The Beta settings' download addresses a page saves: an unsafe one is refused by name,
// keeps what it held, and the rest of the save goes through.
TEST(SaveSection, BetaAddressesMustBeSafe) {
  struct Case {
    const char* name;
    json value;
    std::string refused;  // the members named in the error; empty: saved whole
    json saved;           // the section after the save
  };
  const json before = {{"logo_pack_url", "https://packs.example/p.json"}, {"update_url", "https://up.example/m.json"}};
  // The address check covers only members that hold text to judge: a blank one is stored blank and
  // null still removes the member. "localhost.evil.example" is refused because the whole host name
  // has to match, not its beginning. A refused member keeps its earlier value while report_url
  // from the same save is stored.
  const std::vector<Case> cases = {
      {"https and a blank one", {{"update_url", "https://up2.example/m.json"}, {"logo_pack_url", ""}}, "",
       {{"logo_pack_url", ""}, {"update_url", "https://up2.example/m.json"}}},
      {"http to this machine, one cleared", {{"update_url", "http://127.0.0.1:8089/m.json"}, {"logo_pack_url", nullptr}},
       "", {{"update_url", "http://127.0.0.1:8089/m.json"}}},
      {"a local file feed", {{"update_url", "file:///tmp/evil.json"}, {"report_url", "https://r.example"}}, "update_url",
       {{"logo_pack_url", "https://packs.example/p.json"}, {"report_url", "https://r.example"},
        {"update_url", "https://up.example/m.json"}}},
      {"plain http elsewhere for both", {{"update_url", "http://up.example/m.json"},
                                         {"logo_pack_url", "http://localhost.evil.example/p.json"}},
       "logo_pack_url, update_url", before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture f;
    f.put_settings({{"schema_version", 1}, {"beta", before}});
    Effects fx;
    const json answer = json::parse(save_section(*f.sh, "beta", c.value.dump(), fx.hooks()));
    if (c.refused.empty()) {
      EXPECT_EQ(answer, json({{"ok", true}}));
      EXPECT_TRUE(f.events("section_members_refused").empty());
    } else {
      EXPECT_EQ(answer, json({{"ok", false},
                              {"error", "not saved: " + c.refused +
                                            ": an address must be https:// (http:// only to this machine)"}}));
      ASSERT_EQ(f.events("section_members_refused").size(), 1u);
      // Two refused members share one log line. It joins the names with a bare comma, whereas the
      // answer puts a space after it.
      EXPECT_EQ(testutil::log_fields(f.events("section_members_refused")[0]),
                json({{"section", "beta"}, {"members", c.refused == "logo_pack_url, update_url"
                                                           ? "logo_pack_url,update_url"
                                                           : c.refused}}));
    }
    EXPECT_EQ(f.settings_doc()["beta"], c.saved);
  }
}

TEST(SaveSection, ChatSwitchesTheAlertSoundWindow) {
  struct Case {
    const char* name;
    bool alerts_enabled;
    json chat;
    std::optional<bool> alerts_wanted;  // none: no `alerts` child
    std::vector<std::pair<std::string, bool>> calls;
    std::optional<json> line;
  };
  const json channel = {{"twitch", {{"handle", " me "}}}};
  // The window is wanted when the setting is on and some channel has a handle that is not blank
  // and is not switched off. The hook is called and a line logged only if that differs from the
  // child's present state: a channel with "on":false gives no, the child is already not wanted, so
  // nothing happens. The first row has a channel but the setting is off, and it logs the same
  // "why" text as a missing channel.
  const std::vector<Case> cases = {
      {"switched off by the setting", false, channel, true, {{"alerts", false}},
       json{{"on", false}, {"why", "no chat channel set"}}},
      {"channel set", true, channel, false, {{"alerts", true}}, json{{"on", true}, {"why", "a chat channel is set"}}},
      {"already wanted", true, channel, true, {}, std::nullopt},
      {"blank handle", true, {{"youtube", {{"handle", "  "}}}}, true, {{"alerts", false}},
       json{{"on", false}, {"why", "no chat channel set"}}},
      {"channel switched off", true, {{"tiktok", {{"handle", "x"}, {"on", false}}}}, false, {}, std::nullopt},
      {"no alerts child", true, channel, std::nullopt, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    ShellSettings s = settings_default();
    s.alerts_enabled = c.alerts_enabled;
    ShellFixture f(s);
    // Without an "alerts" record there is no window to switch, and the section must still save
    // normally.
    if (c.alerts_wanted) f.sh->children.push_back(new_child_record("alerts", *c.alerts_wanted, s));
    Effects fx;
    ASSERT_EQ(json::parse(save_section(*f.sh, "chat", c.chat.dump(), fx.hooks()))["ok"], true) << c.name;
    EXPECT_EQ(fx.wanted, c.calls) << c.name;
    const auto lines = f.events("alerts_window");
    if (c.line) {
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_EQ(testutil::log_fields(lines[0]), *c.line) << c.name;
    } else {
      EXPECT_TRUE(lines.empty()) << c.name;
    }
  }
}

TEST(SettingsCommandTable, ShellAndOverlayTables) {
  ShellFixture f;
  webview::CommandTable shell;
  add_shell_settings_commands(shell, f.sh, {});
  // The complete list in sorted order; a command added to the shell's table must be added here
  // too.
  EXPECT_EQ(shell.names(), (std::vector<std::string>{"preset_export", "preset_import", "preset_preview", "read_section",
                                                     "save_section", "save_settings"}));
  const auto saved = webview::dispatch_command(shell, "save_section", R"({"name":"theme","json":"{\"a\":1}"})");
  ASSERT_TRUE(saved.ok()) << saved.error();
  // The handler's answer is a JSON string that itself holds JSON text, not an object, so the
  // caller has to parse it once more.
  EXPECT_EQ(*saved, json(R"({"ok":true})"));
  // The page passes the object as text; a nested object is refused before the handler runs.
  EXPECT_FALSE(webview::dispatch_command(shell, "save_section", R"({"name":"theme","json":{"a":1}})").ok());

  webview::CommandTable overlay;
  add_overlay_read_section(overlay, f.app());
  // The overlay's table is given only the app folder, not the shell. It finds the theme that the
  // shell's table saved above because both use the same settings file.
  const auto read = webview::dispatch_command(overlay, "read_section", R"({"name":"theme"})");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, json(R"({"a":1})"));
}
