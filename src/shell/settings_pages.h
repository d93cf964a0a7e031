#pragma once
// Which page the control window shows for a page name, whether the New view takes a
// request over, and the size a settings page gets on the monitor the window stands on,
// remembered per monitor in run/settings-window-sizes.json. No window, no clock.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/monitors.h"

inline constexpr const char* kHomePageName = "home";
inline constexpr const char* kNewViewPageName = "newview";

// The page names whose requests the New view answers while it is on.
inline constexpr std::array<std::string_view, 24> kNewViewPages = {
    "relative", "standings",  "fuel",      "flag",            "delta",  "telemetry",    "battle", "wind",
    "chat",     "incidents",  "datablocks", "trackmap",       "pitlimiter", "stream_overlays", "tiktok", "ask_engineer",
    "rejoin",   "blindspot",  "abs",       "pitdash",         "trackstatus", "radio",    "gforce", "heartrate"};

// `home` shows index.html, `newview` newview.html, any other name of a to z and `_`
// only shows <name>_settings.html; none for an empty or any other name.
std::optional<std::string> settings_page_file(std::string_view name);

// The block id of a data-block page name (`datablocks_` and 1 to 24 of 0-9 a-z).
std::optional<std::string> datablock_pick_of(std::string_view name);

// What a request of `open_settings_page` shows.
struct PageChoice {
  std::string page;                 // the page name to show
  std::string note;                 // "ov:<name>" for the New view, empty otherwise
  std::optional<std::string> pick;  // a data block to select
};
PageChoice choose_settings_page(std::string_view name, bool newview_on);

// Two one-slot mailboxes; a new text replaces an unread one, a take empties the slot.
class Mailbox {
 public:
  void put(std::string text);
  std::string take();

 private:
  std::mutex lock_;
  std::string text_;
};

struct SettingsPageMail {
  Mailbox newview_request;  // the New view's note of the page asked for
  Mailbox datablocks_pick;  // the data block the Data Blocks page selects
};

// "left,top,widthxheight" of a work area.
std::string monitor_key(const MonitorRect& area);

// The work area under the window's corner (40 px right and below it).
std::optional<MonitorRect> work_area_under(int32_t x, int32_t y, const MonitorList& work_areas);

std::filesystem::path settings_window_sizes_file(const std::filesystem::path& app_dir);
// The file's object; an empty one when it is missing, unreadable or not an object.
nlohmann::json read_settings_window_sizes(const std::filesystem::path& app_dir);

// The window of a settings page on one work area.
struct SettingsWindowSize {
  std::string monitor;  // the work area's key
  uint32_t w = 0;       // device pixels
  uint32_t h = 0;
  uint32_t min_w = 0;
  uint32_t min_h = 0;
  bool remembered = false;
  std::optional<std::pair<int32_t, int32_t>> move_to;  // when the window would stick out
};

// None without a monitor. The remembered size of the work area, else 1340 x 960 times
// the scale; never below the minimum (640 x 480 times the scale) and never beyond the
// work area less 48. On a work area too small for both, the work area wins: the
// minimum is lowered to the size.
std::optional<SettingsWindowSize> settings_window_size(int32_t x, int32_t y, double scale,
                                                       const MonitorList& work_areas, const nlohmann::json& sizes);

// Stores a settings page's inner size for the work area under (x, y). False when
// nothing was written: too small, no monitor, unchanged, or the write failed.
bool remember_settings_window_size(const std::filesystem::path& app_dir, const MonitorList& work_areas, int32_t x,
                                   int32_t y, uint32_t w, uint32_t h);

// The answer of `open_settings_page`: the page chosen for `name` shown by `show`, the
// data-block pick filled as asked, and the New view's note left once the page is shown.
bool open_settings_page(SettingsPageMail& mail, std::string_view name, bool newview_on,
                        const std::function<bool(std::string_view page)>& show);

// `open_current_settings`: the classic page itself; `newview` is refused.
bool open_current_settings(std::string_view name, const std::function<bool(std::string_view page)>& show);
