// Monitors through Qt's screens. Qt reports each screen in scaled units with its own
// top-left unscaled; the rectangles here are turned back into device pixels. Screens
// belong to the GUI thread, so other threads read a copy that the GUI thread keeps
// current through the screens' change signals.

#include "platform/monitors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QRect>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::mutex g_snapshot_lock;
std::vector<MonitorInfo> g_snapshot;
std::atomic<bool> g_watching{false};

QGuiApplication* gui_app() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

bool on_gui_thread(const QGuiApplication* app) { return QThread::currentThread() == app->thread(); }

std::vector<MonitorInfo> read_screens() {
  std::vector<MonitorInfo> out;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (!screen) continue;
    const QRect g = screen->geometry();
    const QRect a = screen->availableGeometry();
    const double scale = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    if (g.width() <= 0 || g.height() <= 0) continue;  // a screen that cannot be read is left out
    MonitorInfo info;
    info.scale = scale;
    info.full = device_rect_from_logical(g.x(), g.y(), g.width(), g.height(), g.x(), g.y(), scale);
    info.work = device_rect_from_logical(a.x(), a.y(), a.width(), a.height(), g.x(), g.y(), scale);
    info.full.primary = info.work.primary = screen == primary;
    out.push_back(info);
  }
  return out;
}

void refresh_snapshot() {
  std::vector<MonitorInfo> now = read_screens();
  std::lock_guard<std::mutex> guard(g_snapshot_lock);
  g_snapshot = std::move(now);
}

void watch_screen(QGuiApplication* app, QScreen* screen) {
  QObject::connect(screen, &QScreen::geometryChanged, app, [] { refresh_snapshot(); });
  QObject::connect(screen, &QScreen::availableGeometryChanged, app, [] { refresh_snapshot(); });
  QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, app, [] { refresh_snapshot(); });
  QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, app, [] { refresh_snapshot(); });
}

// Runs on the GUI thread.
void install_watch(QGuiApplication* app) {
  if (g_watching.load()) return;
  refresh_snapshot();
  for (QScreen* screen : QGuiApplication::screens()) watch_screen(app, screen);
  QObject::connect(app, &QGuiApplication::screenAdded, app, [app](QScreen* screen) {
    watch_screen(app, screen);
    refresh_snapshot();
  });
  // A removed screen may still be listed while the signal runs; read again once it is gone.
  QObject::connect(app, &QGuiApplication::screenRemoved, app,
                   [app] { QTimer::singleShot(0, app, [] { refresh_snapshot(); }); });
  QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, [] { refresh_snapshot(); });
  g_watching.store(true);
}

}  // namespace

MonitorRect device_rect_from_logical(int64_t x, int64_t y, int64_t w, int64_t h, int64_t origin_x,
                                     int64_t origin_y, double scale) {
  auto device = [scale](int64_t origin, int64_t v) {
    return origin + static_cast<int64_t>(std::llround(static_cast<double>(v - origin) * scale));
  };
  auto i32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  MonitorRect r;
  r.left = i32(device(origin_x, x));
  r.top = i32(device(origin_y, y));
  r.right = i32(device(origin_x, x + w));
  r.bottom = i32(device(origin_y, y + h));
  return r;
}

void start_monitor_watch() {
  QGuiApplication* app = gui_app();
  if (app && on_gui_thread(app)) install_watch(app);
}

std::vector<MonitorInfo> monitor_list() {
  QGuiApplication* app = gui_app();
  if (!app) return {};
  if (on_gui_thread(app)) {
    install_watch(app);
    return read_screens();
  }
  if (!g_watching.load()) {
    // Ask the GUI thread to start the watch; give up after a while rather than wait on
    // a GUI thread that may itself be waiting for this one.
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> done = started->get_future();
    QMetaObject::invokeMethod(
        app,
        [app, started] {
          install_watch(app);
          started->set_value();
        },
        Qt::QueuedConnection);
    if (done.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return {};
  }
  std::lock_guard<std::mutex> guard(g_snapshot_lock);
  return g_snapshot;
}

MonitorList enum_monitor_rects() {
  MonitorList out;
  for (const MonitorInfo& m : monitor_list()) out.push_back(m.full);
  return out;
}

MonitorList enum_work_areas() {
  MonitorList out;
  for (const MonitorInfo& m : monitor_list()) out.push_back(m.work);
  return out;
}

}  // namespace platform
