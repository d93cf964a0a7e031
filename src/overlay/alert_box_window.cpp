// The alert box's real window: the webview layer's window for an outside address and
// the platform's window operations on it.
#include <string>

#include "overlay/alert_box.h"
#include "overlay/browser_args.h"
#include "platform/monitors.h"
#include "platform/window.h"
#include "webview/app.h"
#include "webview/asset_scheme.h"
#include "webview/window.h"

namespace {

class AlertBoxWindow : public AlertBoxHost {
 public:
  bool exists() override { return window().has_value(); }
  bool outside_pages_allowed() override { return webview::outside_pages_allowed(); }

  Status build(const std::string& url, Point at, Handlers handlers) override {
    auto built = webview::WindowBuilder(std::string(kAlertBoxLabel), "")
                     .outside_url(url)
                     .title(std::string(kAlertBoxTitle))
                     .position(at)
                     .inner_size(kAlertBoxW, kAlertBoxH)
                     .visible(false)
                     .focused(false)
                     .play_without_gesture(true)
                     .browser_args(build_browser_args())
                     .initialization_script(alert_box_init_script())
                     .on_load_finished(std::move(handlers.loaded))
                     .on_title_changed(std::move(handlers.title))
                     .build();
    if (!built) return Error{built.error()};
    return ok_status();
  }

  bool navigate(const std::string& url) override {
    const auto w = window();
    return w && w->navigate(url);
  }

  bool close() override {
    const auto w = window();
    return w && w->close();
  }

  bool eval(const std::string& script) override {
    const auto w = window();
    if (!w || !w->exists()) return false;
    w->eval(script);
    return true;
  }

  bool has_native() override {
    platform::NativeWindow handle = 0;
    on_native([&](platform::NativeWindow h) { handle = h; });
    return handle != 0;
  }

  void make_tool_window() override {
    on_native([](platform::NativeWindow h) {
      platform::make_tool_window(h);
      platform::prevent_window_pinning(h);
    });
  }

  void show_no_activate() override { on_native([](platform::NativeWindow h) { platform::show_no_activate(h); }); }

  MonitorList work_areas() override { return platform::enum_work_areas(); }

  std::optional<Rect> place(const Rect& want) override {
    std::optional<Rect> rect;
    on_native([&](platform::NativeWindow h) {
      platform::move_window(h, want.x, want.y);
      platform::resize_window(h, want.w, want.h);
      // The toolkit tells X a hidden window's place only when it maps it: before the
      // show, the asked rectangle is handed over first, so it is what is read back.
      platform::push_asked_geometry(h);
      rect = platform::window_rect(h);
    });
    return rect;
  }

  void make_see_through() override {
    platform::NativeWindow handle = 0;
    on_native([&](platform::NativeWindow h) { handle = h; });
    if (!handle) return;
    // An empty shape shows nothing even without a compositing manager; the opacity is
    // for one that draws the window from its own copy.
    platform::set_window_region(handle, {});
    platform::set_window_opacity(handle, 0.0);
  }

 private:
  static std::optional<webview::WindowRef> window() { return webview::find_window(kAlertBoxLabel); }

  static void on_native(const std::function<void(platform::NativeWindow)>& work) {
    if (const auto w = window()) w->run_native(work);
  }
};

}  // namespace

std::shared_ptr<AlertBoxHost> alert_box_window_host() { return std::make_shared<AlertBoxWindow>(); }

std::string alert_box_init_script() { return webview::own_asset_text("chat/alert_box_init.js").value_or(""); }
