/*
 * Turns a page name into the page to show, and works out the size and position of a settings
 * window. A request is checked by name, perhaps handed to the New view, and leaves its details in
 * mailboxes that are emptied by a later take. Sizing finds the work area under the window's
 * corner, makes a text key of its bounds and looks that key up in a small JSON file. Storing a
 * size goes through the same two helpers, so a change to either affects both reading and writing.
 */
#include "shell/settings_pages.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app_files.h"
#include "common/files.h"
#include "common/saturate.h"
#include "overlay/placement.h"
#include "settings/section_store.h"

using json = nlohmann::json;

namespace {

constexpr std::string_view kDatablockPrefix = "datablocks_";
constexpr double kDefaultW = 1340;
constexpr double kDefaultH = 960;
constexpr double kMinW = 640;
constexpr double kMinH = 480;
constexpr int64_t kWorkAreaMargin = 48;
// Holds for both lengths: 199 x 900 is not stored, 200 x 200 is.
constexpr uint32_t kRememberMin = 200;

uint32_t scaled(double base, double scale) {
  const double v = base * scale;
  // Written as a negation so that NaN also gives 0. Together with the upper clamp this keeps the
  // cast in range, as converting an out-of-range double is undefined. Fractions are cut off.
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// A remembered entry: an array whose first two elements are integers.
std::optional<std::pair<int64_t, int64_t>> remembered_entry(const json& sizes, const std::string& key) {
  if (!sizes.is_object()) return std::nullopt;
  const auto it = sizes.find(key);
  if (it == sizes.end() || !it->is_array() || it->size() < 2) return std::nullopt;
  const json& w = (*it)[0];
  const json& h = (*it)[1];
  if (!w.is_number_integer() || !h.is_number_integer()) return std::nullopt;
  // The JSON library keeps non-negative integers as unsigned, so a huge value in the file is
  // clamped to the int64 maximum instead of turning negative.
  auto as_i64 = [](const json& v) {
    if (v.is_number_unsigned()) {
      return static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), std::numeric_limits<int64_t>::max()));
    }
    return v.get<int64_t>();
  };
  return std::make_pair(as_i64(w), as_i64(h));
}

// The remembered or default length, held between the minimum and the work area less 48.
uint32_t fit_length(std::optional<int64_t> remembered, uint32_t fallback, uint32_t minimum, int64_t area) {
  // The minimum is applied first and the cap last, so the work area wins. With a default of 960
  // and a minimum of 480, a height of 1040 caps at 992 and gives 960, while a height of 500 caps
  // at 452 and gives 452. The cap is at least 1, so the result is never negative.
  const int64_t wanted = remembered ? *remembered : int64_t{fallback};
  const int64_t cap = std::max<int64_t>(1, area - kWorkAreaMargin);
  return static_cast<uint32_t>(std::min(std::max<int64_t>(wanted, minimum), cap));
}

}  // namespace

std::optional<std::string> settings_page_file(std::string_view name) {
  if (name == kHomePageName) return std::string("index.html");
  if (name == kNewViewPageName) return std::string("newview.html");
  if (name.empty()) return std::nullopt;
  // The name becomes part of a file name. Allowing only these characters keeps dots, slashes and
  // digits out, so it cannot point to another folder.
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || c == '_')) return std::nullopt;
  }
  return std::string(name) + "_settings.html";
}

std::optional<std::string> datablock_pick_of(std::string_view name) {
  if (name.substr(0, kDatablockPrefix.size()) != kDatablockPrefix) return std::nullopt;
  // The prefix has matched by now, so this start position is within the name. `datablocks_a1`
  // gives "a1"; `datablocks_` and `datablocks_A1` give none.
  const std::string_view id = name.substr(kDatablockPrefix.size());
  if (id.empty() || id.size() > 24) return std::nullopt;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return std::nullopt;
  }
  return std::string(id);
}

PageChoice choose_settings_page(std::string_view name, bool newview_on) {
  PageChoice choice;
  choice.pick = datablock_pick_of(name);
  // A block's page name is reduced to its parent page before the New view list is searched. With
  // the New view on, `datablocks_a1` gives page `newview`, note "ov:datablocks" and pick "a1";
  // with it off, page `datablocks`, no note and the same pick.
  const std::string_view asked = choice.pick ? std::string_view("datablocks") : name;
  if (asked == kNewViewPageName) {
    choice.page = kNewViewPageName;
  } else if (newview_on && std::find(kNewViewPages.begin(), kNewViewPages.end(), asked) != kNewViewPages.end()) {
    choice.page = kNewViewPageName;
    choice.note = "ov:" + std::string(asked);
  } else {
    choice.page = std::string(asked);
  }
  return choice;
}

void Mailbox::put(std::string text) {
  std::lock_guard lock(lock_);
  text_ = std::move(text);
}

std::string Mailbox::take() {
  std::lock_guard lock(lock_);
  // Swapping with a new string surely empties the slot, while a moved-from string has no specified
  // content. A second take without a put between gives an empty text.
  std::string out;
  out.swap(text_);
  return out;
}

// Position and size both count, as in "0,0,1920x1040". A work area that moves or changes size gets
// a new key, and its old entry no longer applies.
std::string monitor_key(const MonitorRect& area) {
  return std::to_string(area.left) + "," + std::to_string(area.top) + "," + std::to_string(area.width()) + "x" +
         std::to_string(area.height());
}

std::optional<MonitorRect> work_area_under(int32_t x, int32_t y, const MonitorList& work_areas) {
  if (work_areas.empty()) return std::nullopt;
  // The sum is made in 64 bits and then clamped, so a corner near the int32 limit does not
  // overflow.
  return monitor_at_point(sat32(int64_t{x} + 40), sat32(int64_t{y} + 40), work_areas);
}

std::filesystem::path settings_window_sizes_file(const std::filesystem::path& app_dir) {
  return app_dir / "run" / "settings-window-sizes.json";
}

json read_settings_window_sizes(const std::filesystem::path& app_dir) {
  const FileRead read = read_app_file(settings_window_sizes_file(app_dir), kSmallFileMaxBytes);
  json doc;
  // A file that cannot be used reads as no remembered sizes, so the window opens with defaults and
  // the next stored size starts a fresh object.
  if (!read.ok() || parse_settings_bytes(read.bytes, doc) != DocumentParse::ok || !doc.is_object()) {
    return json::object();
  }
  return doc;
}

std::optional<SettingsWindowSize> settings_window_size(int32_t x, int32_t y, double scale,
                                                       const MonitorList& work_areas, const json& sizes) {
  const std::optional<MonitorRect> area = work_area_under(x, y, work_areas);
  if (!area) return std::nullopt;
  // A zero, negative, NaN or infinite scale would spoil the lengths below, so it counts as 1.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
  SettingsWindowSize out;
  out.monitor = monitor_key(*area);
  const uint32_t min_w = scaled(kMinW, scale);
  const uint32_t min_h = scaled(kMinH, scale);
  const auto entry = remembered_entry(sizes, out.monitor);
  out.remembered = entry.has_value();
  // Only the default and the minimum are multiplied by the scale. A remembered length is used as
  // stored.
  out.w = fit_length(entry ? std::optional(entry->first) : std::nullopt, scaled(kDefaultW, scale), min_w,
                     area->width());
  out.h = fit_length(entry ? std::optional(entry->second) : std::nullopt, scaled(kDefaultH, scale), min_h,
                     area->height());
  out.min_w = std::min(min_w, out.w);
  out.min_h = std::min(min_h, out.h);
  const int64_t right = int64_t{x} + out.w;
  const int64_t bottom = int64_t{y} + out.h;
  // One edge outside is enough to centre the window on both axes. At x = 1000, y = 0 on a 1920 x
  // 1040 area, a 1340 x 960 window ends at 2340, so it moves to (290, 40) from the area's corner.
  if (x < area->left || y < area->top || right > area->right || bottom > area->bottom) {
    const int64_t half_x = (area->width() - int64_t{out.w}) / 2;
    const int64_t half_y = (area->height() - int64_t{out.h}) / 2;
    out.move_to = std::make_pair(sat32(area->left + (half_x < 1 ? 0 : half_x)),
                                 sat32(area->top + (half_y < 1 ? 0 : half_y)));
  }
  return out;
}

bool remember_settings_window_size(const std::filesystem::path& app_dir, const MonitorList& work_areas, int32_t x,
                                   int32_t y, uint32_t w, uint32_t h) {
  if (w < kRememberMin || h < kRememberMin) return false;
  const std::optional<MonitorRect> area = work_area_under(x, y, work_areas);
  if (!area) return false;
  json sizes = read_settings_window_sizes(app_dir);
  const std::string key = monitor_key(*area);
  const json entry = json::array({w, h});
  // An equal entry skips the write, so reporting the same size repeatedly does not rewrite the
  // file.
  if (const auto it = sizes.find(key); it != sizes.end() && *it == entry) return false;
  sizes[key] = entry;
  const std::filesystem::path file = settings_window_sizes_file(app_dir);
  (void)create_private_dirs(file.parent_path());
  // The write answers with an error when it fails, hence the negation.
  return !write_file_replacing(file, sizes.dump());
}

bool open_settings_page(SettingsPageMail& mail, std::string_view name, bool newview_on,
                        const std::function<bool(std::string_view page)>& show) {
  const PageChoice choice = choose_settings_page(name, newview_on);
  // The pick waits for the Data Blocks page also when the New view takes the request.
  if (choice.pick) mail.datablocks_pick.put(*choice.pick);
  // `show` gets a view into the local `choice`, so it must not keep it after returning. The note
  // follows only a successful show; a pick put above stays in its mailbox even when the show
  // fails.
  const bool shown = show(choice.page);
  if (shown && !choice.note.empty()) mail.newview_request.put(choice.note);
  return shown;
}

bool open_current_settings(std::string_view name, const std::function<bool(std::string_view page)>& show) {
  if (name == kNewViewPageName) return false;
  return show(name);
}
