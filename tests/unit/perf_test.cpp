/*
 * Checks how process CPU counters and memory sizes become the usage figures, first as plain
 * arithmetic, then through whole calls. The arithmetic tests pass samples and a map of earlier
 * counters straight in. The call tests drive a scripted process tree through a probe, and a slot
 * carries one call's counters to the next, so their steps depend on order. The last test reads the
 * real machine and checks loose bounds.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "supervisor/perf.h"

using json = nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counters run at 10,000,000 units per second of processor time, and the share is of all
// processors together: 10,000,000 units in 1 s on 4 processors is 25%. Megabytes are whole ones,
// cut down.
TEST(PerfArithmetic, SharesAndMegabytes) {
  EXPECT_EQ(megabytes(1048575), 0u);
  EXPECT_EQ(megabytes(1048576), 1u);
  EXPECT_EQ(megabytes(5u << 20 | 12345), 5u);

  struct Case {
    uint64_t delta;
    double elapsed;
    uint32_t cores;
    double pct;
  };
  const Case cases[] = {
      {2 * 8 * 10000000ULL, 2.0, 8, 100.0},  // every processor busy for the whole interval
      {10000000ULL, 1.0, 4, 25.0},
      {140000ULL, 1.0, 1, 1.4},
      {1450000ULL, 10.0, 1, 1.5},  // 1.45 rounds half away from zero
      {0, 3.0, 8, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(cpu_share(c.delta, c.elapsed, c.cores), c.pct) << c.delta << " " << c.elapsed;
  }
  const auto t = Clock::now();
  EXPECT_DOUBLE_EQ(elapsed_seconds(t, t + 1500ms), 1.5);
  // An end before the start counts as no time, not as a negative interval.
  EXPECT_DOUBLE_EQ(elapsed_seconds(t + 1s, t), 0.0);
}

TEST(PerfArithmetic, RowsAndSums) {
  const std::vector<ProcessSample> samples = {
      {"ombrik", 10, 30000000, 100, 1, 200u << 20},
      {"QtWebEngineProcess", 20, 5000000, 200, 100, 100u << 20},
      {"qtwebengineprocess", 21, 9000000, 201, 100, (1u << 20) - 1},
      {"ombrik-core", 30, 7000000, 300, 100, 50u << 20},
  };
  // 201 is new since the previous sample; 200 was seen with a higher counter.
  const CpuMap previous = {{{100, 10}, 28000000}, {{200, 20}, 6000000}, {{300, 30}, 7000000}, {{201, 99}, 0}};

  // 30,000,000 - 28,000,000 is 0.2 s of processor time; over 2 s that is 0.1 of a processor, or
  // 2.5% of four.
  EXPECT_EQ(process_usage_row(samples[0], previous, 2.0, 4), json({{"cores", 0.1}, {"cpu_pct", 2.5}, {"mb", 200}, {"pid", 100}}));
  // The earlier entry for 201 has creation stamp 99, not 21, so it is another process and the
  // usage stays null. One byte short of a megabyte shows as 0.
  EXPECT_EQ(process_usage_row(samples[2], previous, 2.0, 4),
            json({{"cores", nullptr}, {"cpu_pct", nullptr}, {"mb", 0}, {"pid", 201}}));
  // With no time elapsed the usage is 0, without a division; null is kept for a process with no
  // earlier counter.
  EXPECT_EQ(process_usage_row(samples[0], previous, 0.0, 4), json({{"cores", 0.0}, {"cpu_pct", 0.0}, {"mb", 200}, {"pid", 100}}));
  EXPECT_EQ(process_usage_row(samples[1], previous, 2.0, 4)["cpu_pct"], json(0.0)) << "a counter never runs backwards";

  auto all = [](const ProcessSample&) { return true; };
  // Only pid 100 adds CPU: 200's counter fell, 201 is new and 300 stood still.
  UsageSum sum = process_usage_sum(samples, previous, 2.0, 4, all);
  EXPECT_DOUBLE_EQ(sum.cpu_pct, 2.5);
  EXPECT_EQ(sum.mb, 350u);
  sum = process_usage_sum(samples, previous, 2.0, 4, [](const ProcessSample& s) { return s.pid == 201; });
  EXPECT_DOUBLE_EQ(sum.cpu_pct, 0.0) << "a process seen for the first time adds nothing";
  sum = process_usage_sum(samples, previous, -1.0, 4, all);
  EXPECT_DOUBLE_EQ(sum.cpu_pct, 0.0);

  // Names match whatever their case. The number beside each row is 0 for a new process, while the
  // row itself keeps null.
  const auto web = webview2_usage(samples, previous, 2.0, 4);
  ASSERT_EQ(web.size(), 2u);
  EXPECT_EQ(web[0].second["pid"], 200);
  EXPECT_EQ(web[0].second["parent"], 100);
  EXPECT_DOUBLE_EQ(web[1].first, 0.0);
  EXPECT_TRUE(web[1].second["cpu_pct"].is_null());
}

namespace {

// A made-up tree under the shell (pid 100) whose counters and clock the test moves.
struct FakeTree {
  Clock::time_point now = Clock::time_point(100s);
  std::map<uint32_t, platform::TimesMemory> procs;
  std::vector<platform::SnapshotRow> rows;
  uint32_t cores = 4;

  // The lambdas hold a pointer to this tree, so it must outlive the probe and stay in place; later
  // edits show at the next call.
  ProcessProbe probe() {
    ProcessProbe p;
    p.self_pid = [] { return 100u; };
    p.family = [this](const std::vector<uint32_t>& roots) { return family_in(rows, roots); };
    p.name = [this](uint32_t pid) {
      for (const auto& r : rows) {
        if (r.pid == pid) return r.name;
      }
      return std::string();
    };
    p.times_memory = [this](uint32_t pid) -> std::optional<platform::TimesMemory> {
      auto it = procs.find(pid);
      if (it == procs.end()) return std::nullopt;
      return it->second;
    };
    p.alive = [](uint32_t) { return std::nullopt; };
    p.cores = [this] { return cores; };
    p.now = [this] { return now; };
    return p;
  }
};

}  // namespace

TEST(PerfUsage, MeasuresAgainstThePreviousCall) {
  FakeTree t;
  // Pid 300 hangs under 1, not 100, so its 1 GB stays out of the totals.
  t.rows = {{"ombrik", 1, 100, 1}, {"QtWebEngineProcess", 2, 200, 100}, {"stranger", 3, 300, 1}};
  t.procs = {{100, {1, 0, 100u << 20}}, {200, {2, 0, 50u << 20}}, {300, {3, 0, 1u << 30}}};
  PerfSlot slot;
  const ProcessProbe probe = t.probe();

  // Every call also replaces the slot's counters, so an extra call would shift each later
  // interval.
  auto call = [&] { return json::parse(perf_usage(slot, probe)); };
  EXPECT_EQ(call(), json({{"cores", 4}, {"cpu_pct", nullptr}, {"mem_mb", 150}, {"ok", true}, {"processes", 2}}));

  // 0.3 s later: too soon, but the slot is replaced, so 0.3 s after that is too soon again.
  t.now += 300ms;
  t.procs[100].cpu += 10000000;
  EXPECT_TRUE(call()["cpu_pct"].is_null());
  t.now += 300ms;
  EXPECT_TRUE(call()["cpu_pct"].is_null());

  // Two seconds with the whole machine busy.
  t.now += 2s;
  t.procs[100].cpu += 4 * 2 * 10000000ULL;
  EXPECT_EQ(call()["cpu_pct"], json(100.0));

  // The id 200 now belongs to a new process: its counter is not a delta.
  t.now += 1s;
  t.procs[200] = {9, 50000000, 10u << 20};
  // 0.4 s of processor time over 1 s on four processors is 10%.
  t.procs[100].cpu += 4000000;
  const json a = call();
  EXPECT_EQ(a["cpu_pct"], json(10.0));
  EXPECT_EQ(a["mem_mb"], 110);

  // No snapshot: the shell alone is measured.
  t.rows.clear();
  // A processor count of 0 is reported as 1.
  t.cores = 0;
  t.now += 1s;
  const json b = call();
  EXPECT_EQ(b["processes"], 1);
  EXPECT_EQ(b["cores"], 1);
}

TEST(PerfUsage, TheTicksSampleNeedsSnapshotRows) {
  FakeTree t;
  t.rows = {{"ombrik", 1, 100, 1}, {"QtWebEngineProcess", 2, 200, 100}};
  t.procs = {{100, {1, 5, 1}}, {200, {2, 6, 2}}};
  auto sample = sample_process_tree(t.probe(), true);
  ASSERT_EQ(sample.samples.size(), 2u);
  EXPECT_EQ(sample.samples[1].name, "QtWebEngineProcess");
  EXPECT_EQ(sample.samples[1].parent, 100u);
  // Unlike the usage call above, which falls back to the shell, this sample comes back empty.
  t.rows.clear();
  EXPECT_TRUE(sample_process_tree(t.probe(), true).samples.empty());
}

TEST(PerfUsage, RealSystem) {
  PerfSlot slot;
  const json a = json::parse(perf_usage(slot));
  EXPECT_TRUE(a["cpu_pct"].is_null() || a["cpu_pct"].is_number());
  EXPECT_GE(a["cores"].get<int>(), 1);
  EXPECT_GE(a["processes"].get<int>(), 1);
  EXPECT_GE(a["mem_mb"].get<int>(), 1);
  EXPECT_EQ(a["ok"], true);
}
