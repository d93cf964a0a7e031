/*
 * Tests the preset file check, preset export, and the conversion of window places to and from the
 * file's form, with hooks standing in for the monitor list, the save dialog and the showing of the
 * file. Positions travel as fractions: preset_place turns pixels into a monitor index with fx and
 * fy, and preset_places_to_keys turns those back into pixel settings, so both depend on the order
 * sort_monitor_rects gives. An export leaves its folder in preset-folder.txt for the next one to
 * read, so the steps within an export test must keep their order. HOME is shared by the whole
 * process, so tests that change it put it back.
 */
#include "settings/presets.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "build_info.h"
#include "settings/preset_import.h"
#include "shell_fixture.h"

using nlohmann::json;
using platform::SaveDialogOutcome;
using platform::SaveDialogRequest;
using testutil::read_file;
using testutil::ShellFixture;
using testutil::write_file;
namespace fs = std::filesystem;

namespace {

// A rectangle holds left, top, right and bottom edges, not a size: a second monitor to the right
// of this one is {1920, 0, 3840, 1080}. The last member marks the primary.
const MonitorList kOneMonitor = {{0, 0, 1920, 1080, true}};

// A save dialog that records what it was asked and answers as told.
struct FakeDialog {
  SaveDialogOutcome answer;
  std::vector<SaveDialogRequest> asked;
  std::vector<fs::path> shown;

  // The dialog and show_file lambdas capture this, so the FakeDialog must outlive the hooks. The
  // answer is read when the dialog is called, so a test may change it between exports; the monitor
  // list is copied when the hooks are made.
  PresetExportHooks hooks(MonitorList monitors = kOneMonitor) {
    PresetExportHooks h;
    h.monitors = [monitors] { return monitors; };
    h.save_dialog = [this](const SaveDialogRequest& r) {
      asked.push_back(r);
      return answer;
    };
    h.show_file = [this](const fs::path& p) { shown.push_back(p); };
    return h;
  }
};

SaveDialogOutcome chosen(const fs::path& p) { return {SaveDialogOutcome::Kind::chosen, p, ""}; }

}  // namespace

TEST(PresetFile, Check) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string minimal = R"({"ombrik_preset":1,"sections":{}})";
  std::string exact = minimal;
  // The 9 stands for the eight characters that open the pad member plus its closing quote, so the
  // text comes out at exactly kPresetMaxBytes. Inserting before the last brace keeps it valid
  // JSON, and one added space then tips it over the limit.
  exact.insert(exact.size() - 1, ",\"pad\":\"" + std::string(kPresetMaxBytes - minimal.size() - 9, 'p') + "\"");
  ASSERT_EQ(exact.size(), kPresetMaxBytes);
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
  };
  // The marker must be the integer 1: 1.0, 2 and the string "1" are all refused. Missing sections
  // and sections of the wrong type share one message, while text that does not parse has its own.
  const std::vector<Case> cases = {
      {minimal, ""},
      {bom + bom + minimal, ""},
      {exact, ""},
      {exact + " ", "the file is too large to be an Ombrik preset"},
      {"{", "this is not an Ombrik preset file (not JSON)"},
      {"[1]", "this is not an Ombrik preset file"},
      {R"({"ombrik_preset":1.0,"sections":{}})", "this is not an Ombrik preset file"},
      {R"({"ombrik_preset":2,"sections":{}})", "this is not an Ombrik preset file"},
      {R"({"ombrik_preset":"1","sections":{}})", "this is not an Ombrik preset file"},
      {R"({"sections":{}})", "this is not an Ombrik preset file"},
      {R"({"ombrik_preset":1,"sections":[]})", "the preset has no settings in it"},
      {R"({"ombrik_preset":1})", "the preset has no settings in it"},
  };
  for (const Case& c : cases) {
    Result<json> r = check_preset_file(c.text);
    // The largest text is over kPresetMaxBytes long, so a failure prints just its start.
    EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.text.substr(0, 60);
  }
}

TEST(PresetFile, MonitorOrder) {
  const MonitorList in = {{1920, 0, 3840, 1080, false}, {-1920, 0, 0, 1080, false}, {0, 0, 1920, 1080, true},
                          {-1920, -1080, 0, 0, false}, {1920, 0, 2000, 10, false}};
  // The primary comes first wherever it stands, then the rest by left edge and then by top edge.
  // The two that start at 1920, 0 keep their input order, so right and bottom edges play no part.
  const MonitorList expected = {{0, 0, 1920, 1080, true}, {-1920, -1080, 0, 0, false}, {-1920, 0, 0, 1080, false},
                                {1920, 0, 3840, 1080, false}, {1920, 0, 2000, 10, false}};
  EXPECT_EQ(sort_monitor_rects(in), expected);
}

TEST(PresetFile, ExportedPlaces) {
  struct Case {
    const char* name;
    json record;
    MonitorList monitors;
    json place;
  };
  const MonitorList two = {{1920, 0, 3840, 1080, true}, {0, 0, 1920, 1080, false}};
  // A fraction is the offset from the monitor's edge divided by the room left, held to 0..1 and
  // rounded to four places. In the first case x has 1920 - 780 = 1140 of room, so 1160 is held to
  // 1.0, and y gives 40 / 660 = 0.0606. A window with no room to move gets 0 or 1 by the side it
  // leans to. The window's centre picks the monitor; with none under it, mon, fx and fy are left
  // out.
  const std::vector<Case> cases = {
      {"relative on one monitor",
       {{"relative_x", 1160}, {"relative_y", 40}, {"relative_w", 780}, {"relative_h", 420}, {"relative_enabled", true}},
       kOneMonitor,
       {{"w", 780}, {"h", 420}, {"on", true}, {"placed", true}, {"mon", 0}, {"fx", 1.0}, {"fy", 0.0606}}},
      {"centre off every monitor",
       {{"relative_x", 5000}, {"relative_y", 40}, {"relative_w", 100}, {"relative_h", 100}},
       kOneMonitor,
       {{"w", 100}, {"h", 100}, {"on", false}, {"placed", true}}},
      {"as wide as the monitor, left edge further left",
       {{"relative_x", -10}, {"relative_y", 0}, {"relative_w", 1940}, {"relative_h", 100}},
       kOneMonitor,
       {{"w", 1940}, {"h", 100}, {"on", false}, {"placed", true}, {"mon", 0}, {"fx", 0.0}, {"fy", 0.0}}},
      {"as wide as the monitor, right of its edge",
       {{"relative_x", 5}, {"relative_y", 0}, {"relative_w", 1920}, {"relative_h", 100}},
       kOneMonitor,
       {{"w", 1920}, {"h", 100}, {"on", false}, {"placed", true}, {"mon", 0}, {"fx", 1.0}, {"fy", 0.0}}},
      {"secondary on the left keeps index 1",
       {{"relative_x", 100}, {"relative_y", 100}, {"relative_w", 200}, {"relative_h", 100}, {"relative_placed", false}},
       two,
       {{"w", 200}, {"h", 100}, {"on", false}, {"placed", false}, {"mon", 1}, {"fx", 0.0581}, {"fy", 0.102}}},
      {"missing and mistyped members", {{"relative_x", "9"}, {"relative_enabled", 1}}, kOneMonitor,
       {{"w", 0}, {"h", 0}, {"on", false}, {"placed", true}, {"mon", 0}, {"fx", 0.0}, {"fy", 0.0}}},
  };
  for (const Case& c : cases) {
    // The list is sorted first because mon is an index into the sorted order, not the system's.
    EXPECT_EQ(preset_place(c.record, "relative", sort_monitor_rects(c.monitors)), c.place) << c.name;
  }
}

TEST(PresetFile, DefaultFolder) {
  const char* old_home = std::getenv("HOME");
  // setenv may invalidate the pointer getenv returned, so the value is copied; afterwards old_home
  // only tells whether HOME was set at all.
  const std::string saved_home = old_home ? old_home : "";
  ::unsetenv("USERPROFILE");
  testutil::TempDir home;
  ::setenv("HOME", home.path().c_str(), 1);
  EXPECT_EQ(default_preset_folder(), home.path());
  fs::create_directories(home / "Desktop");
  // Each folder created here outranks the one before: the home folder itself, then Desktop, then
  // Downloads.
  EXPECT_EQ(default_preset_folder(), home / "Desktop");
  fs::create_directories(home / "Downloads");
  EXPECT_EQ(default_preset_folder(), home / "Downloads");
  // A folder passed in wins even though Downloads exists by now.
  EXPECT_EQ(default_preset_folder(fs::path("/given")), fs::path("/given"));
  ::unsetenv("HOME");
  EXPECT_EQ(default_preset_folder(), std::nullopt);
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
}

TEST(PresetExport, WritesTheFileAndRemembersItsFolder) {
  ShellFixture f;
  // Token at the top of a section, assets, pins and the whole chat section must stay out of the
  // file. The token one level deeper goes out, since only a section's own members are filtered.
  f.put_settings({{"schema_version", 1},
                  {"theme", {{"accent", "#112233"}, {"token", "t"}, {"nested", {{"token", "deep"}}}}},
                  {"tiktok", {{"assets", {1}}, {"pins", {2}}, {"layout", "a"}}},
                  {"chat", {{"twitch", {{"handle", "me"}}}}}});
  testutil::TempDir out;
  FakeDialog dialog;
  dialog.answer = chosen(out / "my-layout.ombrikpreset");
  const json answer = json::parse(preset_export(*f.sh, std::nullopt, dialog.hooks()));
  const fs::path file = out / "my-layout.ombrikpreset";
  EXPECT_EQ(answer, json({{"ok", true}, {"file", file.string()}}));

  const std::string text = read_file(file);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const json preset = json::parse(text);
  // nlohmann::json keeps object members ordered by key and dump() adds no white space, so equal
  // text proves both properties at once.
  EXPECT_EQ(text, preset.dump());  // compact, members sorted
  EXPECT_EQ(preset["ombrik_preset"], 1);
  EXPECT_EQ(preset["version"], build_info::version);
  EXPECT_EQ(preset["sections"].size(), 11u);
  EXPECT_EQ(preset["sections"]["theme"], json({{"accent", "#112233"}, {"nested", {{"token", "deep"}}}}));
  EXPECT_EQ(preset["sections"]["tiktok"], json({{"layout", "a"}}));
  // A section the settings do not hold is still written, as an empty object, which is how the
  // count reaches 11 with two of them filled here.
  EXPECT_EQ(preset["sections"]["fuel"], json::object());
  EXPECT_FALSE(preset["sections"].contains("chat"));
  EXPECT_EQ(preset["places"].size(), 8u);
  EXPECT_EQ(preset["places"]["fuel"]["placed"], true);
  EXPECT_FALSE(fs::exists(out / "my-layout.ombrikpreset.tmp"));

  EXPECT_EQ(read_file(f.settings_dir() / "preset-folder.txt"), out.path().string());
  EXPECT_EQ(dialog.shown, std::vector<fs::path>{file});
  const auto lines = f.events("preset_export");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(testutil::log_fields(lines[0]),
            json({{"ok", true}, {"sections", 11}, {"bytes", text.size()}, {"file", file.string()}}));

  // The next dialog opens in the remembered folder, titled as asked when the title is usable.
  dialog.answer = {SaveDialogOutcome::Kind::cancelled, {}, ""};
  // A blank title falls back to the default; 80 characters is the longest accepted and 81 falls
  // back rather than being cut.
  for (const auto& [title, expected] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {std::string("Save it"), "Save it"},
           {std::string("   "), "Export preset"},
           {std::string(81, 't'), "Export preset"},
           {std::string(80, 't'), std::string(80, 't')}}) {
    EXPECT_EQ(json::parse(preset_export(*f.sh, title, dialog.hooks())), json({{"ok", false}, {"cancelled", true}}));
    EXPECT_EQ(dialog.asked.back().title, expected);
    EXPECT_EQ(dialog.asked.back().folder, out.path());
    EXPECT_EQ(dialog.asked.back().file_name, "Ombrik-preset.ombrikpreset");
    EXPECT_EQ(dialog.asked.back().default_extension, "ombrikpreset");
  }
  // Cancelling is logged, but carries no error.
  EXPECT_EQ(testutil::log_fields(f.events("preset_export").back()), json({{"ok", false}, {"cancelled", true}}));
}

TEST(PresetExport, DialogFailureAndWriteFailure) {
  ShellFixture f;
  testutil::TempDir remembered;
  // The spaces and the newline must be trimmed from the stored path, or the export below would not
  // find this folder.
  write_file(f.settings_dir() / "preset-folder.txt", "  " + remembered.path().string() + "\n");
  write_file(remembered / "Ombrik-preset.ombrikpreset", "someone else's preset");
  FakeDialog dialog;
  dialog.answer = {SaveDialogOutcome::Kind::failed, {}, "no dialog"};

  // A failed dialog saves into the remembered folder and never replaces a file there.
  const json answer = json::parse(preset_export(*f.sh, std::nullopt, dialog.hooks()));
  // The plain name is taken, so a number goes in before the extension.
  const fs::path written = remembered / "Ombrik-preset (2).ombrikpreset";
  EXPECT_EQ(answer, json({{"ok", true}, {"file", written.string()}}));
  EXPECT_EQ(read_file(remembered / "Ombrik-preset.ombrikpreset"), "someone else's preset");
  EXPECT_TRUE(check_preset_file(read_file(written)).ok());

  // A relative remembered folder is ignored; with no folder at all nothing is written.
  write_file(f.settings_dir() / "preset-folder.txt", "relative/folder");
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  ::unsetenv("HOME");
  ::unsetenv("USERPROFILE");
  // Stopping for want of a folder adds no log line, unlike a cancelled dialog, so the count must
  // stay the same.
  const size_t lines_before = f.events("preset_export").size();
  EXPECT_EQ(json::parse(preset_export(*f.sh, std::nullopt, dialog.hooks())),
            json({{"ok", false}, {"error", "no folder to save into"}}));
  EXPECT_EQ(f.events("preset_export").size(), lines_before);
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1);

  // A folder that does not exist: the system's error, a warning, nothing remembered.
  dialog.answer = chosen(remembered / "missing" / "x.ombrikpreset");
  const json failed = json::parse(preset_export(*f.sh, std::nullopt, dialog.hooks()));
  EXPECT_EQ(failed["ok"], false);
  EXPECT_FALSE(failed["error"].get<std::string>().empty());
  EXPECT_EQ(f.events("preset_export").back()["level"], "warn");
  // The folder is stored only once the write has worked, so the earlier text is still there.
  EXPECT_EQ(read_file(f.settings_dir() / "preset-folder.txt"), "relative/folder");
}

TEST(PresetPlaces, ToKeys) {
  struct Case {
    const char* name;
    json place;
    MonitorList monitors;
    json keys;
  };
  // The pixel is the monitor's edge plus the fraction of the room left. On the second monitor x is
  // 1920 + 0.5 * (1920 - 100) = 2830, and fy 2 is held to 1, giving 980. Width and height are set
  // together or not at all: a zero or negative one drops both, yet the position is still set. An
  // index past the list falls back to the primary. A position needs both fractions and a monitor;
  // without them placed is not set either.
  const std::vector<Case> cases = {
      {"fractions of the room", {{"w", 780}, {"h", 420}, {"fx", 0.5}, {"fy", 1}, {"on", true}}, kOneMonitor,
       {{"flag_w", 780}, {"flag_h", 420}, {"flag_enabled", true}, {"flag_x", 570}, {"flag_y", 660}, {"flag_placed", true}}},
      {"width capped", {{"w", 9000}, {"h", 200}, {"fx", 0}, {"fy", 0}}, kOneMonitor,
       {{"flag_w", 8000}, {"flag_h", 200}, {"flag_x", 0}, {"flag_y", 0}, {"flag_placed", true}}},
      {"no size still placed", {{"w", 0}, {"h", 100}, {"fx", 1}, {"fy", 0.5}}, kOneMonitor,
       {{"flag_x", 1920}, {"flag_y", 490}, {"flag_placed", true}}},
      {"negative height", {{"w", 100}, {"h", -5}, {"fx", 0}, {"fy", 0}}, kOneMonitor,
       {{"flag_x", 0}, {"flag_y", 0}, {"flag_placed", true}}},
      {"monitor that is not there", {{"w", 100}, {"h", 100}, {"mon", 3}, {"fx", 0}, {"fy", 0}},
       {{1920, 0, 3840, 1080, false}, {0, 0, 1920, 1080, true}},
       {{"flag_w", 100}, {"flag_h", 100}, {"flag_x", 0}, {"flag_y", 0}, {"flag_placed", true}}},
      {"second monitor", {{"w", 100}, {"h", 100}, {"mon", 1}, {"fx", 0.5}, {"fy", 2}},
       {{1920, 0, 3840, 1080, false}, {0, 0, 1920, 1080, true}},
       {{"flag_w", 100}, {"flag_h", 100}, {"flag_x", 2830}, {"flag_y", 980}, {"flag_placed", true}}},
      {"fx without fy", {{"w", 100}, {"h", 100}, {"fx", 0.5}}, kOneMonitor, {{"flag_w", 100}, {"flag_h", 100}}},
      {"no monitors", {{"on", false}, {"fx", 0.5}, {"fy", 0.5}}, {}, {{"flag_enabled", false}}},
      {"not an object", "x", kOneMonitor, json::object()},
  };
  for (const Case& c : cases) {
    // The name under places becomes the prefix of the keys, so flag yields flag_x, flag_y and so
    // on.
    const json preset = {{"places", {{"flag", c.place}}}};
    EXPECT_EQ(preset_places_to_keys(preset, c.monitors), c.keys) << c.name;
  }
  // A preset without places yields no keys rather than an error.
  EXPECT_EQ(preset_places_to_keys(json{{"ombrik_preset", 1}}, kOneMonitor), json::object());
}
