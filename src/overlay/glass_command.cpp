#include "overlay/glass_command.h"

#include <thread>

#include "overlay/blindspot_region.h"
#include "overlay/glass.h"
#include "overlay/overlay_slots.h"
#include "overlay/overlay_window.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "webview/window.h"

namespace {

std::optional<webview::WindowRef> overlay_window() {
  const std::string* name = overlay_name_slot();
  if (!name) return std::nullopt;
  return webview::find_window(overlay_label(*name));
}

bool start_glass_thread() {
  try {
    std::thread([] {
      platform::name_current_thread("ombrik-glass");
      glass_backing_loop(glass_state());
    }).detach();  // runs until the process ends
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// The overlay window's own shape goes, so the page shows whole over its glass; the
// Blind Spot's click region, when it has one, is put back.
void reset_window(platform::NativeWindow handle) {
  platform::clear_window_region(handle);
  if (const auto region = blindspot_region()) platform::set_window_region(handle, *region);
}

}  // namespace

void add_overlay_glass(webview::CommandTable& table, const applog::Log& log) {
  webview::Command command;
  command.name = "overlay_glass";
  command.args = {{"on", webview::ArgKind::boolean}, {"rects", webview::ArgKind::array}};
  // Waits up to 250 ms for the glass thread, so it stays on a worker (the default).
  command.run = [log](const nlohmann::json& args) -> Result<nlohmann::json> {
    const auto window = overlay_window();
    GlassHost host;
    host.has_window = [&] { return window.has_value(); };
    host.scale = [&] {
      double scale = 1.0;
      if (window) window->run_native([&](platform::NativeWindow w) { scale = platform::scale_factor(w); });
      return scale > 0 ? scale : 1.0;
    };
    host.handle = [&] {
      platform::NativeWindow handle = 0;
      if (window) window->run_native([&](platform::NativeWindow w) { handle = w; });
      return handle;
    };
    host.reset_window = reset_window;
    host.start_thread = start_glass_thread;
    host.sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
    auto answer = overlay_glass(glass_state(), host, args["on"].get<bool>(), args["rects"], log);
    if (!answer) return Error{answer.error()};
    return nlohmann::json(*answer);
  };
  table.add(std::move(command));
}
