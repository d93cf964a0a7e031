// The hotkeys under a private Xvfb, in this process: the hotkey thread on the real X
// keyboard and the action thread, with XTest presses from a connection of the bench's
// own. Prints
// - the time from an XTest press of Ctrl+Shift+H to the action thread holding its id,
//   over 200 presses (median and 95th percentile; target: under 10 ms at the 95th);
// - the hotkey thread's CPU per key while 2,000 keys that nothing binds are typed, with
//   all 35 bindings set (target: under 50 us).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "applog.h"
#include "common/thread_set.h"
#include "hotkeys/action_names.h"
#include "hotkeys/apply_hotkeys.h"
#include "hotkeys/hotkey_state.h"
#include "hotkeys/hotkey_thread.h"
#include "platform/input.h"
#include "process_stats.h"
#include "test_util.h"
#include "x_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main() {
  std::string error;
  auto x = e2e::XSession::start({}, error);
  if (!x) {
    std::fprintf(stderr, "no display: %s\n", error.c_str());
    return 2;
  }
  setenv("DISPLAY", x->display().c_str(), 1);
  testutil::TempDir dir;
  const applog::Log log = applog::open_log(dir.path(), "shell", 50000000, 1);

  HotkeyState st;
  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::pair<uint32_t, Clock::time_point>> arrived;
  ThreadSet threads;
  std::shared_ptr<platform::KeyboardInput> input = platform::open_keyboard_input();
  const auto actions = threads.start("ombrik-actions", [&](std::stop_token stop) {
    input_event_pump(stop, st, log, [&](uint32_t id) {
      std::lock_guard l(lock);
      arrived.emplace_back(id, Clock::now());
      cv.notify_all();
    });
  });
  const auto hotkeys =
      threads.start("ombrik-hotkeys", [&](std::stop_token stop) { hotkey_thread(stop, st, input, log); });
  if (!actions || !hotkeys) {
    std::fprintf(stderr, "no thread\n");
    return 2;
  }

  // All 35 keys set, none on a letter key alone.
  HotkeyBindings b;
  b.hide_all = "Ctrl+Shift+H";
  b.move_all = "Ctrl+Shift+M";
  b.engineer = true;
  int n = 1;
  for (std::string_view a : action_names()) b.action_keys[std::string(a)] = "Ctrl+Alt+F" + std::to_string(n++ % 24 + 1);
  b.action_keys["toggle_relative"] = "Ctrl+Alt+Num1";
  apply_hotkeys(st, log, b);
  if (!testutil::wait_until([&] { return hotkey_state(st, kHideAllId) == BindingState::on; })) {
    std::fprintf(stderr, "Ctrl+Shift+H was not registered\n");
    return 1;
  }

  Display* d = XOpenDisplay(x->display().c_str());
  auto key = [&](KeySym k, bool down) { XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), down, CurrentTime); };
  auto wait_count = [&](size_t count) {
    std::unique_lock l(lock);
    return cv.wait_for(l, std::chrono::seconds(10), [&] { return arrived.size() >= count; });
  };

  std::vector<double> ms;
  for (int i = 0; i < 200; ++i) {
    key(XK_Control_L, true);
    key(XK_Shift_L, true);
    XSync(d, False);
    const Clock::time_point t0 = Clock::now();
    key(XK_h, true);
    XFlush(d);
    if (!wait_count(static_cast<size_t>(i) + 1)) {
      std::fprintf(stderr, "press %d did not arrive\n", i);
      return 1;
    }
    {
      std::lock_guard l(lock);
      ms.push_back(std::chrono::duration<double, std::milli>(arrived.back().second - t0).count());
    }
    key(XK_h, false);
    key(XK_Shift_L, false);
    key(XK_Control_L, false);
    XSync(d, False);
    usleep(20000);  // lets the second path's report of the press pass
  }
  std::printf("hotkey_latency presses=200 median_ms=%.3f p95_ms=%.3f max_ms=%.3f\n", bench::percentile(ms, 0.5),
              bench::percentile(ms, 0.95), bench::percentile(ms, 1.0));

  // 2,000 keys nothing binds, then one bound key, which arrives once all are handled.
  const size_t before = arrived.size();
  const uint64_t cpu0 = bench::thread_cpu_ns("ombrik-hotkeys");
  const KeySym letters[] = {XK_q, XK_w, XK_e, XK_r, XK_t, XK_y, XK_u, XK_i, XK_o, XK_p};
  for (int i = 0; i < 2000; ++i) {
    key(letters[i % 10], true);
    key(letters[i % 10], false);
    if (i % 50 == 49) XSync(d, False);
  }
  key(XK_Control_L, true);
  key(XK_Shift_L, true);
  key(XK_h, true);
  key(XK_h, false);
  key(XK_Shift_L, false);
  key(XK_Control_L, false);
  XSync(d, False);
  if (!wait_count(before + 1)) {
    std::fprintf(stderr, "the closing key did not arrive\n");
    return 1;
  }
  const uint64_t cpu1 = bench::thread_cpu_ns("ombrik-hotkeys");
  std::printf("hotkey_thread_cpu keys=2000 events=4000 us_per_key=%.2f us_per_event=%.2f (load average %.2f)\n",
              (cpu1 - cpu0) / 1000.0 / 2000, (cpu1 - cpu0) / 1000.0 / 4000, [] {
                double l = 0;
                std::ifstream("/proc/loadavg") >> l;
                return l;
              }());
  XCloseDisplay(d);
  threads.stop_and_join();
  return 0;
}
