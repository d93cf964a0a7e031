#include "webview/gui_thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace webview {

namespace {
std::atomic<bool> g_closed{false};

struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
};
}  // namespace

void mark_gui_closed() { g_closed.store(true); }

bool on_gui_thread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool gui_available() { return QCoreApplication::instance() && !g_closed.load(); }

bool post_to_gui(std::function<void()> work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || g_closed.load()) return false;
  return QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

bool run_on_gui(const std::function<void()>& work, std::chrono::milliseconds limit) {
  if (on_gui_thread()) {
    work();
    return true;
  }
  auto waiter = std::make_shared<Waiter>();
  // The work is copied into the queued call: a caller that gave up waiting may be gone
  // by the time the loop reaches it.
  const bool posted = post_to_gui([waiter, work] {
    work();
    std::lock_guard<std::mutex> lock(waiter->m);
    waiter->done = true;
    waiter->cv.notify_all();
  });
  if (!posted) return false;
  std::unique_lock<std::mutex> lock(waiter->m);
  return waiter->cv.wait_for(lock, limit, [&] { return waiter->done; });
}

}  // namespace webview
