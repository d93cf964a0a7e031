/*
 * Raises the windows whose title is exactly the Blind Spot's, then lists the titled windows a
 * second time and logs their order and whether the Blind Spot leads it. Titles alone tie a window
 * to an overlay here: the collected list is filtered and shortened by overlay_titles_in_order, and
 * blindspot_on_top judges what is left. Two detached threads run the same raise after a short
 * wait, each with its own copy of the log.
 */
#include "overlay/zorder.h"

#include <chrono>
#include <thread>

#include "platform/window.h"

namespace {

constexpr const char* kProductPrefix = "Ombrik ";
constexpr const char* kBlindSpotTitle = "Ombrik Blind Spot";
constexpr size_t kTitledWindowLimit = 401;

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Counts UTF-8 characters, not bytes: the lead byte gives the step, so "é" (0xC3 0xA9) moves pos
// by 2 and counts once. A sequence cut off at the end can push pos past the text, hence the min.
std::string first_chars(const std::string& text, size_t limit) {
  size_t pos = 0, count = 0;
  while (pos < text.size() && count < limit) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    pos += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    ++count;
  }
  return text.substr(0, std::min(pos, text.size()));
}

std::vector<std::string> titles_of(const std::vector<platform::TitledWindow>& windows) {
  std::vector<std::string> out;
  for (const auto& w : windows) out.push_back(w.title);
  return out;
}

}  // namespace

std::vector<std::string> overlay_titles_in_order(const std::vector<std::string>& titles) {
  static constexpr std::string_view kNotOverlays[] = {"Overlay Panel", "glass", "move mode", "Alert Box",
                                                      "Alert Sounds", "test overlay", "preset"};
  std::vector<std::string> out;
  for (const std::string& title : titles) {
    if (!starts_with(title, kProductPrefix)) continue;
    const std::string rest = title.substr(std::string_view(kProductPrefix).size());
    if (rest.empty() || starts_with(rest, "Beta") || starts_with(rest, "- ")) continue;
    // Matches anywhere in the title and in two spellings, because find is case-sensitive.
    if (rest.find("settings") != std::string::npos || rest.find("Settings") != std::string::npos) continue;
    bool other = false;
    for (std::string_view p : kNotOverlays) other = other || starts_with(rest, p);
    if (other) continue;
    out.push_back(first_chars(rest, 40));
  }
  return out;
}

// Only the first entry counts as top: {"Blind Spot", "X"} is true and {"X", "Blind Spot"} is
// false.
bool blindspot_on_top(const std::vector<std::string>& overlay_titles) {
  for (size_t i = 0; i < overlay_titles.size(); ++i) {
    if (overlay_titles[i] == "Blind Spot") return i == 0;
  }
  return true;
}

void raise_blindspot(const applog::Log& log, std::string_view why) {
  bool raised = false;
  for (const auto& w : platform::collect_titled_windows(kProductPrefix, kTitledWindowLimit)) {
    if (w.title == kBlindSpotTitle && platform::raise_window_topmost(w.handle)) raised = true;
  }
  // Collected again after the raise, so that the logged order shows its effect.
  const auto order = overlay_titles_in_order(titles_of(platform::collect_titled_windows(kProductPrefix, kTitledWindowLimit)));
  std::string joined;
  for (const std::string& t : order) joined += (joined.empty() ? "" : " > ") + t;
  applog::log_info(log, "z_order",
                   {{"why", why}, {"order", joined}, {"blindspot_raised", raised}, {"blindspot_top", blindspot_on_top(order)}});
}

void start_zorder_after_spawn(const applog::Log& log) {
  std::thread([log] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    raise_blindspot(log, "spawn");
  }).detach();
}

void raise_blindspot_later(const applog::Log& log, bool on) {
  std::thread([log, on] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    raise_blindspot(log, on ? "move_all_on" : "move_all_off");
  }).detach();
}
