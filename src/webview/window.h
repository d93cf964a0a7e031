#pragma once
// Windows of the program: a native top-level window holding one web page, made by a
// builder with the attributes every window role needs, and found again by its label
// from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/geom.h"
#include "common/result.h"
#include "platform/window.h"

class QWidget;

namespace webview {

// How a window's page renderer ended when it was not asked to.
struct RenderGone {
  std::string status;  // "crashed", "killed" or "abnormal"
  int exit_code = 0;
};

struct WindowSpec {
  std::string label;
  std::string page;  // a file of ui/, served as ombrik://localhost/<page>
  std::string title;
  int32_t inner_w = 800;  // logical pixels
  int32_t inner_h = 600;
  bool resizable = true;
  bool visible = true;
  bool transparent = false;  // the window and the page behind the page's content
  bool decorations = true;
  bool always_on_top = false;
  bool focused = true;  // false: the window and its page never take the focus
  std::string browser_args;
  std::vector<std::string> init_scripts;  // run before the page's own scripts, in order
  // Empty: the engine's default profile, which keeps nothing once the process ends.
  // Otherwise the folder of a persistent profile, so the page's storage outlives the run.
  std::string storage_dir;
  // Sound may start without a gesture on the page: a window that never takes the focus
  // never gets one, and the engine's own default asks for it.
  bool play_without_gesture = false;
  // Called on the event loop's thread when the page's renderer ends abnormally; true
  // loads the page again. Without it the page is loaded again, so no window is left
  // showing a dead page.
  std::function<bool(const RenderGone&)> render_gone;
  // An address from elsewhere instead of one of our pages (an http or https URL). Such a
  // page gets nothing of the program: no bridge script, no web channel, an off-the-record
  // profile of its own that neither serves our scheme nor keeps anything, no permission,
  // popup or download, and its console is never logged.
  std::string outside_url;
  // The window's outer top-left in device pixels at build; none: where the system puts it.
  std::optional<Point> position;
  // On the event loop's thread: a load of the page ended (ok or not), and the document's
  // title changed.
  std::function<void(bool ok)> load_finished;
  std::function<void(const std::string& title)> title_changed;
};

namespace detail {
struct WindowSlot;
}

// A window found by its label. Copies are cheap; every member may be called from any
// thread. Once the window is gone, every call fails or does nothing.
class WindowRef {
 public:
  explicit WindowRef(std::shared_ptr<detail::WindowSlot> slot) : slot_(std::move(slot)) {}

  const std::string& label() const;
  bool exists() const;

  // Runs `work` with the window's top-level widget on the event loop's thread and
  // waits for it. False when the window is gone or the loop did not run it.
  bool run(const std::function<void(QWidget*)>& work) const;
  // The same with the window's native handle, for the platform's window operations.
  bool run_native(const std::function<void(platform::NativeWindow)>& work) const;

  // Evaluates a script in the page; queued to the event loop, not awaited.
  void eval(std::string script) const;

  // Sends the window to another address: an http or https one for a window built for
  // an outside address, one of our own pages' otherwise. False when the window is gone
  // or the address is not one it may load.
  bool navigate(const std::string& url) const;

  // Closes and frees the window, on the event loop's thread. True when it was there and
  // is gone.
  bool close() const;

 private:
  std::shared_ptr<detail::WindowSlot> slot_;
};

std::optional<WindowRef> find_window(std::string_view label);

// The native handle of a window's top-level widget, which the platform's window
// operations take; 0 for none. Every window made here has its native window from the
// start. On the event loop's thread.
platform::NativeWindow native_handle(QWidget* widget);

// Evaluates a script in the page of the window with that label; does nothing when
// there is no such window.
void eval_in_window(std::string_view label, std::string script);

// Evaluates a script in the page of the first of our own windows (by label) whose address
// begins with `address_prefix`; `done` gets the script's value when it is a string, none
// when it is not or the script failed. False, and `done` never called, when no window shows
// such a page. On the event loop's thread.
bool eval_text_in_page(std::string_view address_prefix, const std::string& script,
                       std::function<void(std::optional<std::string>)> done);

class WindowBuilder {
 public:
  // `page`: a file of ui/; empty for a window built for an outside address.
  WindowBuilder(std::string label, std::string page);

  WindowBuilder& title(std::string title);
  WindowBuilder& inner_size(int32_t w, int32_t h);
  WindowBuilder& resizable(bool on);
  WindowBuilder& visible(bool on);
  WindowBuilder& transparent(bool on);
  WindowBuilder& decorations(bool on);
  WindowBuilder& always_on_top(bool on);
  WindowBuilder& focused(bool on);
  WindowBuilder& browser_args(std::string args);
  WindowBuilder& initialization_script(std::string script);
  WindowBuilder& storage(std::string dir);
  WindowBuilder& play_without_gesture(bool on);
  WindowBuilder& on_render_gone(std::function<bool(const RenderGone&)> handler);
  WindowBuilder& outside_url(std::string url);
  WindowBuilder& position(Point at);
  WindowBuilder& on_load_finished(std::function<void(bool ok)> handler);
  WindowBuilder& on_title_changed(std::function<void(const std::string& title)> handler);

  const WindowSpec& spec() const { return spec_; }

  // Makes the window (on the event loop's thread) and starts loading its page. Fails
  // when the label is taken, there is no application, or the browser arguments
  // differ from those the engine started with.
  Result<WindowRef> build() const;

 private:
  WindowSpec spec_;
};

// Closes and frees every window; the application calls it before it ends.
void close_all_windows();

}  // namespace webview
