#include "settings/preset_import.h"

#include <gtest/gtest.h>

#include "settings/presets.h"
#include "shell_fixture.h"

using nlohmann::json;
using platform::SaveDialogOutcome;
using testutil::read_file;
using testutil::ShellFixture;
namespace fs = std::filesystem;

namespace {

struct SentLine {
  std::string name;
  std::string line;
  bool operator==(const SentLine&) const = default;
};

// Child lines recorded; only the listed children run.
struct FakeChildren {
  std::vector<std::string> running;
  std::vector<SentLine> sent;
  int64_t now = 1700000000;

  PresetImportHooks hooks(MonitorList monitors) {
    PresetImportHooks h;
    h.monitors = [monitors] { return monitors; };
    h.send_child_line = [this](std::string_view name, std::string_view line) {
      if (std::find(running.begin(), running.end(), name) == running.end()) return false;
      sent.push_back({std::string(name), std::string(line)});
      return true;
    };
    h.unix_secs = [this] { return now; };
    return h;
  }
};

std::string preset_text(const json& sections, const json& places = json::object()) {
  return json{{"ombrik_preset", 1}, {"version", "0.0.100"}, {"sections", sections}, {"places", places}}.dump();
}

}  // namespace

TEST(PresetRoundTrip, ExportPreviewImportOnAnotherMonitorLayout) {
  // Machine A: one 1920 x 1080 monitor, Relative at its top right.
  ShellSettings a_settings = settings_default();
  a_settings.relative_x = 1140;
  a_settings.relative_y = 40;
  a_settings.flag_enabled = false;
  ShellFixture a(a_settings);
  a.put_settings({{"schema_version", 1},
                  {"relative", {{"columns", {"pos", "name"}}, {"handle", "mine"}}},
                  {"stream_overlays", {{"layout", "classic"}, {"asset_src", "x"}}}});
  testutil::TempDir out;
  PresetExportHooks export_hooks;
  export_hooks.monitors = [] { return MonitorList{{0, 0, 1920, 1080, true}}; };
  export_hooks.save_dialog = [&](const platform::SaveDialogRequest&) {
    return SaveDialogOutcome{SaveDialogOutcome::Kind::chosen, out / "a.ombrikpreset", ""};
  };
  ASSERT_EQ(json::parse(preset_export(*a.sh, std::nullopt, export_hooks))["ok"], true);
  const std::string text = read_file(out / "a.ombrikpreset");

  // Machine B: a 2560 x 1440 primary and a 1920 x 1080 monitor to its left.
  const MonitorList b_monitors = {{-1920, 0, 0, 1080, false}, {0, 0, 2560, 1440, true}};
  const json preview = json::parse(preset_preview(text, b_monitors));
  EXPECT_EQ(preview["ok"], true);
  EXPECT_EQ(preview["from_version"], json::parse(text)["version"]);
  EXPECT_EQ(preview["monitors"], 2);
  EXPECT_EQ(preview["sections"].size(), 11u);
  // Relative sat at the right edge: it lands at the right edge of B's primary.
  EXPECT_EQ(preview["places"]["relative_x"], 2560 - 780);
  EXPECT_EQ(preview["places"]["relative_y"], 62);  // 0.0606 of the room, 1020
  EXPECT_EQ(preview["places"]["flag_enabled"], false);

  ShellFixture b;
  b.put_settings({{"schema_version", 1}, {"relative", {{"handle", "b-own"}, {"font", 3}}}, {"chat", {{"x", 1}}}});
  FakeChildren children;
  children.running = {"relative"};
  const json answer = json::parse(preset_import(*b.sh, text, children.hooks(b_monitors)));
  EXPECT_EQ(answer["ok"], true) << answer.dump();
  EXPECT_EQ(answer["restart"], false);
  EXPECT_EQ(answer["sections"].size(), 11u);

  const json doc = b.settings_doc();
  // Merged: the preset's keys win, private keys never come in, the user's own stay.
  EXPECT_EQ(doc["relative"], json({{"columns", {"pos", "name"}}, {"handle", "b-own"}, {"font", 3}}));
  EXPECT_EQ(doc["stream_overlays"], json({{"layout", "classic"}}));
  EXPECT_EQ(doc["chat"], json({{"x", 1}}));
  EXPECT_EQ(doc["shell"]["relative_x"], 1780);
  const ShellSettings live = copy_settings(*b.sh);
  EXPECT_EQ(live.relative_x, 1780);
  EXPECT_EQ(live.relative_y, 62);
  EXPECT_FALSE(live.flag_enabled);
  EXPECT_EQ(children.sent, (std::vector<SentLine>{{"relative", "move 1780 62"}}));
}

TEST(PresetImport, SectionsAndPrivateKeys) {
  ShellFixture f;
  const std::string text = preset_text({{"chat", {{"x", 1}}},
                                        {"theme", {{"token", "t"}, {"handle", "h"}, {"deep", {{"token", "d"}}}, {"a", 1}}},
                                        {"relative", {{"b", 2}}},
                                        {"fuel", json::array({1})}});
  const json preview = json::parse(preset_preview(text, {}));
  EXPECT_EQ(preview["sections"], json({"fuel", "relative", "theme"}));
  EXPECT_EQ(preview["from_version"], "0.0.100");
  EXPECT_EQ(preview["places"], json::object());
  EXPECT_EQ(preview["monitors"], 0);

  FakeChildren children;
  const json answer = json::parse(preset_import(*f.sh, text, children.hooks({})));
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["sections"], json({"relative", "theme"}));
  const json doc = f.settings_doc();
  EXPECT_EQ(doc["theme"], json({{"deep", {{"token", "d"}}}, {"a", 1}}));
  EXPECT_FALSE(doc.contains("chat"));
  EXPECT_FALSE(doc.contains("fuel"));
  // No settings file before: no copy, but the answer still names where it would be.
  EXPECT_EQ(answer["backup"], (f.settings_dir() / "backups/settings-before-preset-1700000000.json").string());
  EXPECT_FALSE(fs::exists(answer["backup"].get<std::string>()));
  const auto lines = f.events("preset_import");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(testutil::log_fields(lines[0]),
            json({{"sections", 2}, {"places", true}, {"backup", "settings-before-preset-1700000000.json"}}));

  EXPECT_EQ(json::parse(preset_import(*f.sh, "{\"x\":1}", children.hooks({}))),
            json({{"ok", false}, {"error", "this is not an Ombrik preset file"}}));
}

TEST(PresetImport, EveryImportKeepsItsOwnBackup) {
  ShellFixture f;
  f.put_settings({{"schema_version", 1}, {"theme", {{"v", 0}}}});
  FakeChildren children;
  std::vector<std::string> backups;
  for (int v = 1; v <= 2; ++v) {
    const std::string before = read_file(f.settings_file());
    const json answer = json::parse(preset_import(*f.sh, preset_text({{"theme", {{"v", v}}}}), children.hooks({})));
    ASSERT_EQ(answer["ok"], true);
    backups.push_back(answer["backup"]);
    EXPECT_EQ(read_file(backups.back()), before);  // byte for byte
  }
  // Both imports ran within the same second; the first backup, the only way back, stays.
  EXPECT_NE(backups[0], backups[1]);
  EXPECT_EQ(json::parse(read_file(backups[0]))["theme"]["v"], 0);
  EXPECT_EQ(json::parse(read_file(backups[1]))["theme"]["v"], 1);
}

TEST(PresetImport, FailedSavesAreReported) {
  const json places = {{"relative", {{"w", 100}, {"h", 100}, {"fx", 0}, {"fy", 0}}}};
  const MonitorList monitors = {{0, 0, 1920, 1080, true}};
  struct Case {
    const char* name;
    json doc;
    json sections;
    json saved;           // section names in the answer
    bool places_saved;
    bool moved;
    std::string error_part;  // empty: ok
  };
  const std::vector<Case> cases = {
      {"one section too large",
       {{"schema_version", 1}},
       {{"theme", {{"big", std::string(40000, 'x')}}}, {"relative", {{"a", 1}}}},
       {"relative"},
       true,
       true,
       "theme (section is too large)"},
      {"settings written by a newer build",
       {{"schema_version", 2}},
       {{"relative", {{"a", 1}}}},
       json::array(),
       false,
       false,
       "the window places of the preset could not be saved"},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    f.put_settings(c.doc);
    FakeChildren children;
    children.running = {"relative"};
    const json answer = json::parse(preset_import(*f.sh, preset_text(c.sections, places), children.hooks(monitors)));
    EXPECT_EQ(answer["ok"], false) << c.name;
    EXPECT_NE(answer.value("error", "").find(c.error_part), std::string::npos) << c.name << ": " << answer.dump();
    EXPECT_EQ(answer["sections"], c.saved) << c.name;
    EXPECT_EQ(f.events("preset_import").back()["places"], c.places_saved) << c.name;
    EXPECT_EQ(children.sent.size(), c.moved ? 1u : 0u) << c.name;
    EXPECT_FALSE(f.events("section_save_failed").empty()) << c.name;
  }
}

TEST(PresetImport, SettingsThatCannotBeCopiedStopTheImport) {
  ShellFixture f;
  fs::create_directories(f.settings_file());  // a folder where the file should be: it cannot be read
  FakeChildren children;
  EXPECT_EQ(json::parse(preset_import(*f.sh, preset_text({{"theme", {{"a", 1}}}}), children.hooks({}))),
            json({{"ok", false}, {"error", "could not make a backup of your settings first, so nothing was changed"}}));
  EXPECT_TRUE(f.events("preset_import").empty());
  EXPECT_EQ(copy_settings(*f.sh), settings_default());
}

TEST(PresetImport, DeeplyNestedTextIsRefusedNotCopied) {
  // Presets come from other people: a small file nested deep enough would overflow the
  // stack when its values are copied or written.
  const std::string deep = std::string(150000, '[') + std::string(150000, ']');
  const std::vector<std::string> texts = {
      R"({"ombrik_preset":1,"sections":{},"version":)" + deep + "}",
      R"({"ombrik_preset":1,"sections":{"relative":{"x":)" + deep + "}}}",
  };
  const json refused = {{"ok", false}, {"error", "this is not an Ombrik preset file"}};
  for (const std::string& text : texts) {
    ASSERT_LE(text.size(), kPresetMaxBytes);
    EXPECT_EQ(json::parse(preset_preview(text, {})), refused);
    ShellFixture f;
    f.put_settings({{"schema_version", 1}, {"relative", {{"font", 3}}}});
    const std::string before = read_file(f.settings_file());
    FakeChildren children;
    EXPECT_EQ(json::parse(preset_import(*f.sh, text, children.hooks({}))), refused);
    EXPECT_EQ(read_file(f.settings_file()), before);
    EXPECT_FALSE(fs::exists(f.settings_dir() / "backups"));
  }
  // Nesting as deep as real settings go is still a preset.
  std::string nested = "1";
  for (int i = 0; i < 20; ++i) nested = "[" + nested + "]";
  EXPECT_EQ(json::parse(preset_preview(R"({"ombrik_preset":1,"sections":{"relative":{"x":)" + nested + "}}}", {}))["ok"],
            true);
}

// A shared preset that names addresses elsewhere (a picture a stream page would fetch
// from a stranger's server): the preview lists each one, and the import leaves it empty
// unless the user kept them; the user's own settings around them stay.
TEST(PresetImport, OutsideAddressesComeInOnlyWhenKept) {
  struct Case {
    json value;    // a member of the stream page's `urls`
    bool outside;  // listed, and left empty unless kept
  };
  const Case cases[] = {
      {"https://cdn.example/sponsor.png?sig=abc", true},
      {"http://192.0.2.7/p.png", true},
      {"  HTTPS://Example.com/a.png ", true},
      {"//tracker.example/pixel.gif", true},
      // Behind white space that the pages' trim() takes away, or the program's trim does.
      {"\ufeffhttp://beacon.example/p.png", true},
      {"\u00a0https://beacon.example/p.png", true},
      {"\u2028http://beacon.example/p.png", true},
      {"\u3000\ufeff\u205fhTTpS://beacon.example/p.png\ufeff", true},
      {"\u0085https://beacon.example/p.png", true},
      {"\t\ufeff//beacon.example/p.png", true},
      {"ftp://files.example/x.png", true},
      {"ombrik://localhost/brand/logo.png", false},
      {"data:image/png;base64,iVBORw0KGgo=", false},
      {"a plain title", false},
      {"://nothing", false},
      {42, false},
  };
  json urls = json::object();
  json listed = json::array();
  json left = json::object();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string slot = (i < 10 ? "slot_0" : "slot_") + std::to_string(i);  // listed in member order
    urls[slot] = cases[i].value;
    left[slot] = cases[i].outside ? json("") : cases[i].value;
    if (cases[i].outside) {
      listed.push_back({{"section", "stream_overlays"}, {"member", "urls." + slot}, {"address", cases[i].value}});
    }
  }
  // Deeper and in a list too; a private key's addresses are never imported, so not listed.
  const json sections = {
      {"stream_overlays", {{"urls", urls}, {"layout", "classic"}, {"assets", {{"x", "https://a.example/"}}}}},
      {"theme", {{"fonts", {"https://fonts.example/f.woff", "local"}}}},
      {"chat", {{"link", "https://not.a.preset.section/"}}}};
  const std::string text = preset_text(sections);
  listed.push_back({{"section", "theme"}, {"member", "fonts.0"}, {"address", "https://fonts.example/f.woff"}});
  const json preview = json::parse(preset_preview(text, {}));
  EXPECT_EQ(preview["outside"], listed);

  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "left out");
    ShellFixture f;
    f.put_settings({{"schema_version", 1}, {"stream_overlays", {{"title", "mine"}}}});
    FakeChildren children;
    const json answer = json::parse(preset_import(*f.sh, text, children.hooks({}), keep));
    EXPECT_EQ(answer["ok"], true) << answer.dump();
    const json doc = f.settings_doc();
    EXPECT_EQ(doc["stream_overlays"],
              json({{"urls", keep ? urls : left}, {"layout", "classic"}, {"title", "mine"}}));
    EXPECT_EQ(doc["theme"]["fonts"], json({keep ? "https://fonts.example/f.woff" : "", "local"}));
  }
}
