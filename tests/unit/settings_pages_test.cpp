// Which page the control window shows for a name, the New view's take-over, and the
// size a settings page gets per monitor.

#include <tuple>

#include <gtest/gtest.h>

#include "shell/settings_pages.h"
#include "test_util.h"

using json = nlohmann::json;
using testutil::TempDir;

// Each row runs on its own SettingsPageMail, so no note or pick carries over from the row before.
// The window is replaced by a callback, which leaves the decision itself under test: which page is
// asked for, what answer comes back, and what is left in the mail.
TEST(SettingsPages, PageRuleAndNewViewDecision) {
  // The two ways in: `page` goes through open_settings_page and may be redirected to newview,
  // while `current` goes through open_current_settings, which gets neither the mail nor the
  // switch. Rows with `current` therefore expect an empty pick and empty notes.
  enum class Cmd { page, current };
  struct Case {
    const char* what;
    Cmd cmd;
    const char* name;
    bool newview_on;
    bool refuse;              // the window refuses the switch
    const char* shown_file;   // what the window was asked to show; "" when not asked or refused
    bool answer;
    const char* pick;         // what the Data Blocks page takes
    std::vector<std::string> notes;  // what the New view takes, twice
  };
  // The two refused-looking block names end differently. `datablocks_AB` fails the page rule
  // altogether, so nothing is shown. The 25-letter id still passes as an ordinary page name and
  // its classic file is shown, but it is too long to be a block id, so no pick is left. When the
  // New view takes over a block, the note names only `datablocks`; the id travels in the pick.
  const std::vector<Case> cases = {
      {"a data block selects it and shows the Data Blocks page", Cmd::page, "datablocks_ab12", false, false,
       "datablocks_settings.html", true, "ab12", {"", ""}},
      {"a data block with the New view on: the pick and the note", Cmd::page, "datablocks_ab12", true, false,
       "newview.html", true, "ab12", {"ov:datablocks", ""}},
      {"the New view takes fuel and leaves the note once", Cmd::page, "fuel", true, false, "newview.html", true, "",
       {"ov:fuel", ""}},
      {"New view off: the classic page", Cmd::page, "fuel", false, false, "fuel_settings.html", true, "", {"", ""}},
      {"a page outside the New view's list stays classic", Cmd::page, "panel", true, false, "panel_settings.html",
       true, "", {"", ""}},
      {"Home is never taken over", Cmd::page, "home", true, false, "index.html", true, "", {"", ""}},
      {"newview itself leaves no note", Cmd::page, "newview", false, false, "newview.html", true, "", {"", ""}},
      {"upper case is refused", Cmd::page, "Fuel", false, false, "", false, "", {"", ""}},
      {"a path is refused", Cmd::page, "../fuel", false, false, "", false, "", {"", ""}},
      {"an empty name is refused", Cmd::page, "", false, false, "", false, "", {"", ""}},
      {"digits outside a data-block name are refused", Cmd::page, "fuel2", false, false, "", false, "", {"", ""}},
      {"an upper-case block id is no pick", Cmd::page, "datablocks_AB", false, false, "", false, "", {"", ""}},
      {"a block id of 25 characters is no pick", Cmd::page, "datablocks_abcdefghijklmnopqrstuvwxy", false, false,
       "datablocks_abcdefghijklmnopqrstuvwxy_settings.html", true, "", {"", ""}},
      {"a switch that does not happen leaves no note", Cmd::page, "fuel", true, true, "", false, "", {"", ""}},
      {"the classic page itself with the New view on", Cmd::current, "fuel", true, false, "fuel_settings.html",
       true, "", {"", ""}},
      {"the New view cannot be opened as a classic page", Cmd::current, "newview", false, false, "", false, "",
       {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsPageMail mail;
    std::string shown;
    // Stands in for the control window. `shown` is written only on success, so a name without a
    // file and a window that refuses both leave it empty and return false.
    auto show = [&](std::string_view page) {
      const std::optional<std::string> file = settings_page_file(page);
      if (!file || c.refuse) return false;
      shown = *file;
      return true;
    };
    // Only the first call is given the mail. The refusing row shows that the note depends on the
    // result of `show`: with false returned, nothing may be waiting for the New view.
    const bool answer = c.cmd == Cmd::page ? open_settings_page(mail, c.name, c.newview_on, show)
                                           : open_current_settings(c.name, show);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(shown, c.shown_file);
    EXPECT_EQ(mail.datablocks_pick.take(), c.pick);
    // take() hands the note over and empties the slot, so the second take must give an empty text.
    // For `fuel` with the New view on, the pair is `ov:fuel` and then nothing.
    const std::string first = mail.newview_request.take();
    EXPECT_EQ((std::vector<std::string>{first, mail.newview_request.take()}), c.notes);
  }
}

// Each slot of the mail holds one value, not a queue. Of three unread requests the note for fuel
// is lost to the one for datablocks, and the pick `x1` to `y2`.
TEST(SettingsPages, ANewNoteReplacesAnUnreadOne) {
  SettingsPageMail mail;
  auto show = [](std::string_view) { return true; };
  open_settings_page(mail, "fuel", true, show);
  open_settings_page(mail, "datablocks_x1", true, show);
  open_settings_page(mail, "datablocks_y2", true, show);
  EXPECT_EQ(mail.newview_request.take(), "ov:datablocks");
  EXPECT_EQ(mail.datablocks_pick.take(), "y2");
}

TEST(SettingsPages, SettingsWindowSize) {
  // The four numbers are edges: left, top, right, bottom. The key of a monitor is built from its
  // corner and its size, so `second` becomes `1920,0,1920x1040`, with 3840 - 1920 as the width.
  const MonitorRect main{0, 0, 1920, 1040, true};
  const MonitorRect second{1920, 0, 3840, 1040, false};
  struct Want {
    std::string monitor;
    uint32_t w, h, min_w, min_h;
    bool remembered;
    std::optional<std::pair<int32_t, int32_t>> move_to;
    // The positions are compared only after both sides are known to agree on having one; the check
    // on move_to keeps an empty optional from being read.
    bool operator==(const Want& o) const {
      return std::tie(monitor, w, h, min_w, min_h, remembered) ==
                 std::tie(o.monitor, o.w, o.h, o.min_w, o.min_h, o.remembered) &&
             move_to.has_value() == o.move_to.has_value() && (!move_to || *move_to == *o.move_to);
    }
  };
  struct Case {
    const char* what;
    int32_t x, y;
    double scale;
    MonitorList areas;
    json sizes;
    // Empty when no sizing is expected at all, which is the case without a monitor.
    std::optional<Want> want;
  };
  // Holds an entry for the main monitor only, so a row that lands on the second one must fall back
  // to the default size.
  const json big = {{"0,0,1920x1040", {2000, 1400}}};
  // At scale 1 the default is 1340x960 and the minimum 640x480; at 1.5 they become 2010x1440 and
  // 960x720. The work area less 48 caps both, so 600x400 leaves 552x352 even for the minimum. A
  // position is expected only where the window has to move, and it is centred: on the second
  // monitor x is 1920 + (1920 - 1340) / 2 = 2210 and y is (1040 - 960) / 2 = 40. That row's x of
  // 1900 is still left of the edge at 1920, yet the second monitor is expected.
  const std::vector<Case> cases = {
      {"a remembered size larger than the work area less 48, centred", 100, 100, 1.0, {main}, big,
       Want{"0,0,1920x1040", 1872, 992, 640, 480, true, std::make_pair(24, 24)}},
      {"a fraction disqualifies the entry", 0, 0, 1.0, {main}, {{"0,0,1920x1040", {1300.5, 900}}},
       Want{"0,0,1920x1040", 1340, 960, 640, 480, false, std::nullopt}},
      {"one element is not an entry", 0, 0, 1.0, {main}, {{"0,0,1920x1040", {1000}}},
       Want{"0,0,1920x1040", 1340, 960, 640, 480, false, std::nullopt}},
      {"more than two elements: the first two", 10, 10, 1.0, {main}, {{"0,0,1920x1040", {1000, 700, 5}}},
       Want{"0,0,1920x1040", 1000, 700, 640, 480, true, std::nullopt}},
      {"below the minimum is raised to it", 10, 10, 1.0, {main}, {{"0,0,1920x1040", {300, 200}}},
       Want{"0,0,1920x1040", 640, 480, 640, 480, true, std::nullopt}},
      {"the defaults and the minimum times the scale", 0, 0, 1.5, {MonitorRect{0, 0, 3840, 2160, true}}, json::object(),
       Want{"0,0,3840x2160", 2010, 1440, 960, 720, false, std::nullopt}},
      {"a small work area wins over the minimum", 0, 0, 1.0, {MonitorRect{0, 0, 600, 400, true}}, json::object(),
       Want{"0,0,600x400", 552, 352, 552, 352, false, std::nullopt}},
      {"the monitor under the corner, by its own key", 1900, 10, 1.0, {main, second}, big,
       Want{"1920,0,1920x1040", 1340, 960, 640, 480, false, std::make_pair(2210, 40)}},
      {"a corner above and left of every area: the nearest, centred", -100, -100, 1.0, {main, second},
       json::object(), Want{"0,0,1920x1040", 1340, 960, 640, 480, false, std::make_pair(290, 40)}},
      {"no monitor: no sizing", 0, 0, 1.0, {}, big, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = settings_window_size(c.x, c.y, c.scale, c.areas, c.sizes);
    std::optional<Want> seen;
    // An empty result leaves `seen` empty, so the row without a monitor is compared like the
    // others.
    if (got) seen = Want{got->monitor, got->w, got->h, got->min_w, got->min_h, got->remembered, got->move_to};
    EXPECT_EQ(seen, c.want);
  }
}

// The steps share one folder and build on each other: the file written by one call is what the
// next call reads, so their order matters.
TEST(SettingsPages, PerMonitorSizeMemory) {
  TempDir app;
  const MonitorList areas = {{0, 0, 1920, 1040, true}, {1920, 0, 3840, 1040, false}};
  const auto file = settings_window_sizes_file(app.path());

  // One side that is too small is enough to refuse the size, here 199 beside a height of 900, and
  // no file may be created for it.
  EXPECT_FALSE(remember_settings_window_size(app.path(), areas, 10, 10, 199, 900)) << "too small";
  EXPECT_FALSE(std::filesystem::exists(file));

  EXPECT_TRUE(remember_settings_window_size(app.path(), areas, 10, 10, 1400, 900)) << "the run folder is made";
  // The corner at x 2000 lies on the second monitor. Its entry is added beside the first one,
  // which has to survive the write.
  EXPECT_TRUE(remember_settings_window_size(app.path(), areas, 2000, 10, 1200, 800));
  EXPECT_EQ(testutil::read_file(file), R"({"0,0,1920x1040":[1400,900],"1920,0,1920x1040":[1200,800]})");

  // The same size again does not rewrite the file, whatever its layout.
  const std::string hand_written = "{ \"0,0,1920x1040\": [1400, 900], \"other\": true }";
  // The spacing and the extra member differ from what the code would write, so any rewrite would
  // show in the text compared below.
  testutil::write_file(file, hand_written);
  EXPECT_FALSE(remember_settings_window_size(app.path(), areas, 10, 10, 1400, 900));
  EXPECT_EQ(testutil::read_file(file), hand_written);

  // A file that is not an object counts as empty.
  testutil::write_file(file, "[1, 2]");
  EXPECT_TRUE(remember_settings_window_size(app.path(), areas, 10, 10, 1400, 900));
  // The array is replaced as a whole: only the new entry is left.
  EXPECT_EQ(read_settings_window_sizes(app.path()), json({{"0,0,1920x1040", {1400, 900}}}));
  // Without a monitor there is no key to store the size under.
  EXPECT_FALSE(remember_settings_window_size(app.path(), {}, 10, 10, 1400, 900)) << "no monitor";
}
