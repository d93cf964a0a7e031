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
  enum class State { queued, running, done, given_up };
  std::mutex m;
  std::condition_variable cv;
  State state = State::queued;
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
  // The work may use its caller's locals, so it runs only while its caller waits: a
  // caller that gives up before the loop reaches it takes it back (it never runs), and
  // one whose work has started waits for it to end.
  auto waiter = std::make_shared<Waiter>();
  const std::function<void()>* job = &work;
  const bool posted = post_to_gui([waiter, job] {
    {
      std::lock_guard<std::mutex> lock(waiter->m);
      if (waiter->state == Waiter::State::given_up) return;
      waiter->state = Waiter::State::running;
    }
    (*job)();
    std::lock_guard<std::mutex> lock(waiter->m);
    waiter->state = Waiter::State::done;
    waiter->cv.notify_all();
  });
  if (!posted) return false;
  std::unique_lock<std::mutex> lock(waiter->m);
  const auto done = [&] { return waiter->state == Waiter::State::done; };
  if (waiter->cv.wait_for(lock, limit, done)) return true;
  if (waiter->state == Waiter::State::queued) {
    waiter->state = Waiter::State::given_up;
    return false;
  }
  waiter->cv.wait(lock, done);
  return true;
}

}  // namespace webview
