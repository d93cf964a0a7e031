#pragma once
// What the shell and everything it started cost in processor time and memory.
// Processor time is a counter, so a share needs two samples of the process tree;
// processes are matched between them by identity, never by id alone.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "supervisor/process_tree.h"

struct ProcessSample {
  std::string name;
  uint64_t created = 0;
  uint64_t cpu = 0;  // kernel + user, 100 ns units
  uint32_t pid = 0;
  uint32_t parent = 0;
  uint64_t working_set = 0;
};

// (pid, creation time) to the CPU time seen then.
using CpuMap = std::map<std::pair<uint32_t, uint64_t>, uint64_t>;

struct PreviousSample {
  std::chrono::steady_clock::time_point at;
  CpuMap cpu;
};

struct TreeSample {
  std::vector<ProcessSample> samples;
  uint32_t cores = 1;
  std::chrono::steady_clock::time_point at;
};

// The shell and all its descendants. With `rows_required` (the tick's sample), a
// process without a row is left out and every process is named; without, it is
// measured anyway and left unnamed.
TreeSample sample_process_tree(const ProcessProbe& probe, bool rows_required);

CpuMap cpu_map_of(const std::vector<ProcessSample>& samples);

// Seconds since `previous`; 0 when it lies in the future.
double elapsed_seconds(std::chrono::steady_clock::time_point previous, std::chrono::steady_clock::time_point now);

// CPU time (100 ns units) as a percentage of the whole machine, one decimal.
double cpu_share(uint64_t delta, double elapsed, uint32_t cores);
inline uint64_t megabytes(uint64_t bytes) { return bytes >> 20; }
double round_one_decimal(double v);

// {cores, cpu_pct, mb, pid}; `cpu_pct` and `cores` null for a process not in `previous`.
nlohmann::json process_usage_row(const ProcessSample& s, const CpuMap& previous, double elapsed, uint32_t cores);

struct UsageSum {
  double cpu_pct = 0;
  uint64_t mb = 0;
};
UsageSum process_usage_sum(const std::vector<ProcessSample>& samples, const CpuMap& previous, double elapsed,
                           uint32_t cores, const std::function<bool(const ProcessSample&)>& predicate);

// The web engine's helper processes, which draw the pages. (The Windows build counts
// its WebView2 runtime processes here.)
inline constexpr const char* kWebEngineHelperPrefix = "qtwebengineprocess";
bool is_webview2_process(const ProcessSample& s);

// For each web-engine process in sample order: its CPU share (0 without a delta)
// as a sort key, and its usage row with `parent`.
std::vector<std::pair<double, nlohmann::json>> webview2_usage(const std::vector<ProcessSample>& samples,
                                                              const CpuMap& previous, double elapsed,
                                                              uint32_t cores);

// The previous measurement of one consumer.
struct PerfSlot {
  std::mutex lock;
  std::optional<PreviousSample> previous;
};

// The answer of the `perf_usage` command: {cores, cpu_pct, mem_mb, ok, processes}
// as JSON text, measured against the previous call.
std::string perf_usage(PerfSlot& slot, const ProcessProbe& probe);
// The shell command: on the shell's slot and the running system.
std::string perf_usage(PerfSlot& slot);
