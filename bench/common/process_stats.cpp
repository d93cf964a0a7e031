/*
 * Turns the text the kernel keeps under /proc into the figures a benchmark reports. Callers first
 * collect a root's descendants as a set of pids, then pass that set to the memory or
 * processor-time sums, which read /proc afresh on each call. A process that exits in between
 * simply adds nothing to a sum. The thread lookup and the percentile stand apart and need no pid
 * set.
 */
#include "process_stats.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

namespace {

struct StatLine {
  int ppid = 0;
  uint64_t ticks = 0;  // utime + stime
  bool ok = false;
};

StatLine read_stat(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  StatLine out;
  // The command name may itself hold spaces or ')', so fields are counted from the last bracket.
  // For an exited process the line is empty and ok stays false.
  const size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 > line.size()) return out;
  // After the command: state ppid pgrp session tty tpgid flags minflt cminflt majflt
  // cmajflt utime stime.
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  std::vector<std::string> fields;
  while (fields.size() < 13 && rest >> field) fields.push_back(field);
  if (fields.size() < 13) return out;
  out.ppid = std::stoi(fields[1]);
  out.ticks = std::stoull(fields[11]) + std::stoull(fields[12]);
  out.ok = true;
  return out;
}

}  // namespace

std::set<int> process_tree(int root) {
  std::vector<std::pair<int, int>> pid_parent;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(name);
    const StatLine s = read_stat(pid);
    if (s.ok) pid_parent.emplace_back(pid, s.ppid);
  }
  std::set<int> tree{root};
  // /proc need not list parents first, so passes repeat until one adds nothing: with root 10 and
  // pairs (30,20), (20,10), the first pass adds 20 and the second 30.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : pid_parent) {
      if (tree.count(parent) && tree.insert(pid).second) grew = true;
    }
  }
  return tree;
}

TreeMemory tree_memory(const std::set<int>& pids) {
  double pss_kb = 0, private_kb = 0;
  for (int pid : pids) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    while (in >> key) {
      double value = 0;
      if (key == "Pss:" || key == "Private_Clean:" || key == "Private_Dirty:") {
        in >> value;
        (key == "Pss:" ? pss_kb : private_kb) += value;
      }
      in.ignore(1 << 20, '\n');
    }
  }
  return {pss_kb / 1024.0, private_kb / 1024.0};
}

double cpu_seconds(const std::set<int>& pids) {
  static const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  uint64_t ticks = 0;
  for (int pid : pids) ticks += read_stat(pid).ticks;
  return static_cast<double>(ticks) / hz;
}

uint64_t thread_cpu_ns(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string n;
    std::getline(comm, n);
    // Linux keeps at most 15 characters of a thread's name, so a longer one never matches.
    if (n != name) continue;
    std::ifstream sched(task.path() / "schedstat");
    uint64_t ns = 0;
    sched >> ns;
    return ns;
  }
  return 0;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Rounds to the nearest rank: five values at 0.5 give index 2, ten at 0.95 give 9.05, so index
  // 9.
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

}  // namespace bench
