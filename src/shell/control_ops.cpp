/*
 * Shows the control window, toggles its on-top flag and reads its native handle, each by finding
 * the window by label and passing the widget work to it.
 */
#include "shell/control_ops.h"

#include <QWidget>
#include <QWindow>

#include "shell/control_window.h"
#include "webview/window.h"

void show_control_window(Unminimise how) {
  const auto window = webview::find_window(kControlLabel);
  if (!window) return;
  window->run([how](QWidget* w) {
    w->show();
    if (w->isMinimized()) {
      if (how == Unminimise::normal) {
        w->showNormal();
      } else {
        // Clears just the minimised bit, so a maximised state held beside it survives; showNormal
        // would drop both.
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
      }
    }
    w->raise();
    w->activateWindow();
  });
}

void set_control_on_top(bool on_top) {
  const auto window = webview::find_window(kControlLabel);
  if (!window) return;
  window->run([on_top](QWidget* w) {
    // Told to the widget and its native window apart: setWindowFlags would hide it.
    Qt::WindowFlags flags = w->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on_top);
    // With the flag already as asked, neither widget nor native window is touched.
    if (flags == w->windowFlags()) return;
    w->overrideWindowFlags(flags);
    if (QWindow* handle = w->windowHandle()) handle->setFlags(flags);
  });
}

platform::NativeWindow control_native_window() {
  platform::NativeWindow handle = 0;
  if (const auto window = webview::find_window(kControlLabel)) {
    // Stays 0 unless the callback runs.
    window->run_native([&](platform::NativeWindow w) { handle = w; });
  }
  return handle;
}
