#include "corner_drag.h"

#include <chrono>
#include <string>

#include "settings/section_store.h"
#include "settings/shell_settings.h"
#include "shell/shared.h"
#include "shell/shell_tick.h"
#include "test_util.h"

using nlohmann::json;

namespace e2e {

std::optional<int> drag_corner(XProbe& probe, uint64_t window, CdpPage& page, OverlayRun& run, int dx, int dy) {
  const std::string grip =
      "(function () { var g = document.querySelector('.ombrik-grip-br:not(.ombrik-grip-off)');"
      " if (!g || g.offsetWidth === 0) return null; var r = g.getBoundingClientRect();"
      " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })()";
  // Every press the page has, true where it was on the grip.
  const std::string presses = "window.__presses.length";
  if (!page.eval("window.__presses = []; document.addEventListener('pointerdown', function (e) {"
                 " window.__presses.push(!!e.target.closest('.ombrik-grip-br')); }, true); true")) {
    return std::nullopt;
  }
  // The grip is taken where it stays: the first fits still move and resize the window
  // after the rows show (slowly on a loaded machine), and a press beside the grip
  // drags nothing; such a press is let go and the grip taken again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::optional<json> at;
    std::optional<e2e::Rect> win;
    std::string seen;
    auto seen_since = std::chrono::steady_clock::now();
    const bool settled = e2e::wait_for([&] {
      at = page.eval(grip);
      win = probe.rect(window);
      if (!at || !at->is_array() || !win) return false;
      const std::string now = at->dump() + " " + std::to_string(win->x) + " " + std::to_string(win->y) + " " +
                              std::to_string(win->w) + " " + std::to_string(win->h);
      if (now != seen) {
        seen = now;
        seen_since = std::chrono::steady_clock::now();
      }
      return std::chrono::steady_clock::now() - seen_since >= std::chrono::milliseconds(600);
    });
    if (!settled) return std::nullopt;
    const json before = page.eval(presses).value_or(json(0));
    const int gx = win->x + (*at)[0].get<int>(), gy = win->y + (*at)[1].get<int>();
    probe.pointer_to(gx, gy);
    probe.left_button(true);
    std::optional<json> on_grip;
    if (!e2e::wait_for([&] {
          if (page.eval(presses) == before) return false;
          on_grip = page.eval("window.__presses[window.__presses.length - 1]");
          return on_grip.has_value();
        })) {
      probe.left_button(false);
      return std::nullopt;
    }
    if (*on_grip != json(true)) {
      probe.left_button(false);
      continue;
    }
    for (int step = 1; step <= 8; ++step) {
      probe.pointer_to(gx + step * dx, gy + step * dy);
      e2e::wait_for([&] { return page.eval("1").has_value(); });  // a turn of the page between moves
    }
    probe.left_button(false);
    const auto dropped = run.wait_log("overlay_size_dropped", {{"written", true}});
    if (!dropped) return std::nullopt;
    return (*dropped)["size_pct"].get<int>();
  }
  return std::nullopt;
}

json saved_after_drop(const std::filesystem::path& app, const std::string& name) {
  auto sh = std::make_shared<Shared>(RunOptions{}, std::nullopt, app, applog::open_shell_log(app), settings_default(),
                                     "Settings loaded");
  supervisor_tick(*sh);
  return read_settings_section(settings_dir_of(app), name);
}

}  // namespace e2e
