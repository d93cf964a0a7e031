// The controllers' costs, in this process. Prints
// - hid_decode: the time to read one report of a 128-button box, over 10,000 reports
//   with a few buttons changing each time (median and 95th percentile; target: median
//   under 5 us);
// - hid_listener: the input listener thread's CPU while the box sends 1,000 reports a
//   second, its buttons changing every 50th (target: under 1 % of a core);
// - joystick_poll: the joystick poll thread's CPU with two SDL virtual joysticks and a
//   binding on each (target: under 0.5 % of a core), beside a thread that only sleeps
//   25 ms at a time over the same span: what waking 40 times a second costs on this
//   machine by itself, the floor no poll at that rate goes under.
// Usage: bench_devices [seconds per CPU run, default 60]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "fake_devices.h"
#include "hid_fixtures.h"
#include "hotkeys/device_listener.h"
#include "hotkeys/device_press.h"
#include "hotkeys/hid_device.h"
#include "hotkeys/joystick_poll.h"
#include "platform/thread.h"
#include "process_stats.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> box_report(uint64_t& seed) {
  seed = seed * 6364136223846793005ull + 1442695040888963407ull;
  return hidfx::box_buttons({1 + static_cast<int>((seed >> 33) % 128), 1 + static_cast<int>((seed >> 45) % 128)});
}

void hid_decode() {
  std::optional<HidDevice> dev = hid_device_info({0x16D0, 0x0F3A, "Box", "S1"}, hidfx::kBox);
  uint64_t seed = 1;
  std::vector<double> us;
  for (int i = 0; i < 10000; ++i) {
    const std::vector<uint8_t> r = box_report(seed);
    const auto t0 = Clock::now();
    const HidReportOutcome out = hid_read_report(*dev, r, false);
    if (out.held_changed) hid_held_hashes(*dev);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::printf("hid_decode reports=10000 median_us=%.3f p95_us=%.3f\n", bench::percentile(us, 0.5),
              bench::percentile(us, 0.95));
}

void hid_listener(int seconds) {
  HotkeyState st;
  FakeHid hid;
  hid.devices = {{{"/dev/hidraw1", 0x16D0, 0x0F3A, 1, 5, "Box", "S1"}, hidfx::kBox, ""}};
  DeviceListener listener(st, &hid, nullptr);
  std::jthread thread([&](std::stop_token stop) { listener.run(stop); });
  // The listener opens the box at its first check.
  while (hid.open_calls.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto sink = hid.open_sinks.at("/dev/hidraw1");
  uint64_t seed = 2;
  const uint64_t cpu0 = bench::thread_cpu_ns("ombrik-devices");
  const auto t0 = Clock::now();
  auto next = t0;
  int sent = 0;
  std::vector<uint8_t> report = box_report(seed);
  while (Clock::now() - t0 < std::chrono::seconds(seconds)) {
    if (sent % 50 == 0) report = box_report(seed);
    sink("/dev/hidraw1", report);
    ++sent;
    next += std::chrono::milliseconds(1);
    std::this_thread::sleep_until(next);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const uint64_t cpu1 = bench::thread_cpu_ns("ombrik-devices");
  std::printf("hid_listener reports=%d over %.1f s cpu_pct_of_one_core=%.3f\n", sent, wall,
              100.0 * static_cast<double>(cpu1 - cpu0) / 1e9 / wall);
}

void joystick_poll(int seconds) {
  std::unique_ptr<platform::VirtualJoystick> a = platform::attach_virtual_joystick(32, 1);
  std::unique_ptr<platform::VirtualJoystick> b = platform::attach_virtual_joystick(32, 1);
  if (!a || !b) {
    std::printf("joystick_poll skipped: no virtual joysticks\n");
    return;
  }
  HotkeyState st;
  std::jthread thread;
  st.devices.spawn_joystick_poll = [&] {
    thread = std::jthread([&](std::stop_token stop) {
      const std::unique_ptr<platform::JoystickSource> source = platform::open_joystick_source();
      joystick_poll_thread(stop, st, *source);
    });
  };
  st.joystick_keys = {{100, 0, 0}, {101, 1, 0}};
  start_joystick_poll(st);
  std::jthread floor([](std::stop_token stop) {
    platform::name_current_thread("ombrik-floor");
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(kJoystickPassMs));
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const uint64_t cpu0 = bench::thread_cpu_ns("ombrik-joystick");
  const uint64_t floor0 = bench::thread_cpu_ns("ombrik-floor");
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const uint64_t cpu1 = bench::thread_cpu_ns("ombrik-joystick");
  const uint64_t floor1 = bench::thread_cpu_ns("ombrik-floor");
  const double poll_pct = 100.0 * static_cast<double>(cpu1 - cpu0) / 1e9 / wall;
  const double floor_pct = 100.0 * static_cast<double>(floor1 - floor0) / 1e9 / wall;
  std::printf("joystick_poll joysticks=2 over %.1f s cpu_pct_of_one_core=%.3f sleep_floor_pct=%.3f ratio=%.2f\n",
              wall, poll_pct, floor_pct, floor_pct > 0 ? poll_pct / floor_pct : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  hid_decode();
  hid_listener(seconds);
  joystick_poll(seconds);
  return 0;
}
