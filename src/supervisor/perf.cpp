/*
 * Measures the CPU share and memory of the shell's process family. Each sample holds running CPU
 * totals, and a share comes from the difference between two samples, matched by pid and creation
 * time so that a reused pid starts afresh. perf_usage keeps the earlier sample in its slot, while
 * the row and sum functions get the earlier map from their caller. Shares are of all cores
 * together, so 100 means every core was busy.
 */
#include "supervisor/perf.h"

#include <cmath>
#include <unordered_map>

#include "common/text.h"

using json = nlohmann::json;

namespace {

std::optional<uint64_t> delta_of(const ProcessSample& s, const CpuMap& previous) {
  auto it = previous.find({s.pid, s.created});
  if (it == previous.end()) return std::nullopt;
  // A total that did not grow counts as 0, as the unsigned subtraction would otherwise wrap to a
  // huge number.
  return s.cpu > it->second ? s.cpu - it->second : 0;
}

// JSON has no form for infinity or NaN.
json number_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

}  // namespace

TreeSample sample_process_tree(const ProcessProbe& probe, bool rows_required) {
  const uint32_t self = probe.self_pid();
  const FamilyRows rows = probe.family({self});
  std::unordered_map<uint32_t, const platform::SnapshotRow*> row_of;
  for (const auto& r : rows) row_of.emplace(r.pid, &r);
  // The shell goes in first and is skipped in the loop, so it is counted once whether or not the
  // family includes it.
  std::vector<uint32_t> pids{self};
  for (const auto& r : rows) {
    if (r.pid != self) pids.push_back(r.pid);
  }
  TreeSample out;
  for (uint32_t pid : pids) {
    auto it = row_of.find(pid);
    // Without `rows_required`, a shell missing from the rows is still measured, just with no
    // parent filled in.
    if (rows_required && it == row_of.end()) continue;
    const auto tm = probe.times_memory(pid);
    if (!tm) continue;  // no access, or already ended
    ProcessSample s;
    if (it != row_of.end()) {
      // Only the tick's sample tells processes apart by name.
      if (rows_required) s.name = probe.name(pid);
      s.parent = it->second->parent;
    }
    s.created = tm->created;
    s.cpu = tm->cpu;
    s.pid = pid;
    s.working_set = tm->working_set;
    out.samples.push_back(std::move(s));
  }
  const uint32_t cores = probe.cores();
  // At least one core, since the share divides by this number.
  out.cores = cores == 0 ? 1 : cores;
  out.at = probe.now();
  return out;
}

CpuMap cpu_map_of(const std::vector<ProcessSample>& samples) {
  CpuMap m;
  for (const auto& s : samples) m[{s.pid, s.created}] = s.cpu;
  return m;
}

double elapsed_seconds(std::chrono::steady_clock::time_point previous, std::chrono::steady_clock::time_point now) {
  // A clock reading older than the previous one gives 0, which callers treat as no usable
  // interval.
  if (now < previous) return 0;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - previous).count();
  return static_cast<double>(ns / 1000000000) + static_cast<double>(ns % 1000000000) / 1e9;
}

double round_one_decimal(double v) { return std::round(v * 10.0) / 10.0; }

double cpu_share(uint64_t delta, double elapsed, uint32_t cores) {
  const double seconds = static_cast<double>(delta) / 10000000.0;
  return round_one_decimal(seconds / (elapsed * static_cast<double>(cores)) * 100.0);
}

json process_usage_row(const ProcessSample& s, const CpuMap& previous, double elapsed, uint32_t cores) {
  json row = json::object();
  const auto delta = delta_of(s, previous);
  if (!delta) {
    row["cpu_pct"] = nullptr;
    row["cores"] = nullptr;
  } else if (elapsed <= 0 || cores == 0) {
    row["cpu_pct"] = 0.0;
    row["cores"] = 0.0;
  } else {
    const double pct = cpu_share(*delta, elapsed, cores);
    row["cpu_pct"] = number_or_null(pct);
    // Turns the share into a number of busy cores with one decimal: 6.3 percent of 8 cores is
    // 50.4, then 5.04, rounded to 5 and given as 0.5.
    row["cores"] = number_or_null(std::round(pct * static_cast<double>(cores) / 10.0) / 10.0);
  }
  row["mb"] = megabytes(s.working_set);
  row["pid"] = s.pid;
  return row;
}

UsageSum process_usage_sum(const std::vector<ProcessSample>& samples, const CpuMap& previous, double elapsed,
                           uint32_t cores, const std::function<bool(const ProcessSample&)>& predicate) {
  uint64_t delta = 0;
  uint64_t bytes = 0;
  for (const auto& s : samples) {
    if (!predicate(s)) continue;
    // A process with no earlier sample adds its memory but no CPU time.
    delta += delta_of(s, previous).value_or(0);
    bytes += s.working_set;
  }
  UsageSum sum;
  sum.cpu_pct = (elapsed <= 0 || cores == 0) ? 0.0 : cpu_share(delta, elapsed, cores);
  if (!std::isfinite(sum.cpu_pct)) sum.cpu_pct = 0.0;
  sum.mb = megabytes(bytes);
  return sum;
}

bool is_webview2_process(const ProcessSample& s) { return ascii_starts_with_nocase(s.name, kWebEngineHelperPrefix); }

std::vector<std::pair<double, json>> webview2_usage(const std::vector<ProcessSample>& samples,
                                                    const CpuMap& previous, double elapsed, uint32_t cores) {
  std::vector<std::pair<double, json>> out;
  for (const auto& s : samples) {
    if (!is_webview2_process(s)) continue;
    json row = process_usage_row(s, previous, elapsed, cores);
    row["parent"] = s.parent;
    // A row without a CPU figure gets the key 0 but keeps its null.
    const double key = row["cpu_pct"].is_number() ? row["cpu_pct"].get<double>() : 0.0;
    out.emplace_back(key, std::move(row));
  }
  return out;
}

std::string perf_usage(PerfSlot& slot, const ProcessProbe& probe) {
  TreeSample tree = sample_process_tree(probe, false);
  uint64_t bytes = 0;
  for (const auto& s : tree.samples) bytes += s.working_set;
  CpuMap now_map = cpu_map_of(tree.samples);

  json cpu_pct = nullptr;
  {
    // Held from reading the earlier sample to replacing it, so two callers cannot measure from the
    // same one.
    std::lock_guard lock(slot.lock);
    if (slot.previous) {
      const double elapsed = elapsed_seconds(slot.previous->at, tree.at);
      uint64_t delta = 0;
      for (const auto& [id, cpu] : now_map) {
        auto it = slot.previous->cpu.find(id);
        if (it != slot.previous->cpu.end() && cpu > it->second) delta += cpu - it->second;
      }
      // The first call, or one less than half a second after the last, answers null here.
      if (elapsed >= 0.5) cpu_pct = number_or_null(cpu_share(delta, elapsed, tree.cores));
    }
    // Replaced after a short interval too, so the next call measures from this sample.
    slot.previous = PreviousSample{tree.at, std::move(now_map)};
  }

  json answer = json::object();
  answer["cores"] = tree.cores;
  answer["cpu_pct"] = cpu_pct;
  answer["mem_mb"] = megabytes(bytes);
  answer["ok"] = true;
  answer["processes"] = tree.samples.size();
  return answer.dump();
}

std::string perf_usage(PerfSlot& slot) {
  static const ProcessProbe probe = system_process_probe();
  return perf_usage(slot, probe);
}
