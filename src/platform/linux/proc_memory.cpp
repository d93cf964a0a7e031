/*
 * Turns the text of a process's smaps_rollup or statm into a byte count. memory_bytes asks the
 * reader for the first file and falls through to the second when the text is missing or cannot be
 * parsed; the two parsers share the trimming and the overflow-checked multiplication.
 */
#include "platform/linux/proc_memory.h"

#include <limits>

#include "common/text.h"

namespace platform {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Dividing first finds an overflow before it happens; an `a` of 0 skips the division, and its
// product is 0 anyway.
std::optional<uint64_t> times(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::nullopt;
  return a * b;
}

}  // namespace

std::optional<uint64_t> pss_bytes(std::string_view smaps_rollup) {
  constexpr std::string_view kName = "Pss:";
  constexpr std::string_view kUnit = "kB";
  for (size_t start = 0; start < smaps_rollup.size();) {
    // npos is the largest size_t, so min gives the text's end when the last line has no newline.
    const size_t end = std::min(smaps_rollup.find('\n', start), smaps_rollup.size());
    std::string_view line = smaps_rollup.substr(start, end - start);
    start = end + 1;
    // "Pss_Anon:", "Pss_File:" and the like are parts of it, not the whole.
    if (!line.starts_with(kName)) continue;
    // "Pss:   1234 kB" is cut to "1234 kB", then to "1234", giving 1234 * 1024 = 1263616.
    line = trim_blanks(line.substr(kName.size()));
    if (!line.ends_with(kUnit)) return std::nullopt;
    uint64_t kb = 0;
    if (!parse_u64(trim_blanks(line.substr(0, line.size() - kUnit.size())), kb)) return std::nullopt;
    return times(kb, 1024);
  }
  return std::nullopt;
}

std::optional<uint64_t> resident_bytes(std::string_view statm, uint64_t page_size) {
  statm = trim_blanks(statm.substr(0, statm.find('\n')));
  const size_t first_end = statm.find(' ');
  if (first_end == std::string_view::npos) return std::nullopt;
  std::string_view rest = trim_blanks(statm.substr(first_end));
  uint64_t size = 0;
  uint64_t resident = 0;
  // "5000 1200 300" with 4096-byte pages gives 1200 * 4096 = 4915200. The first field must parse
  // too, though its value is not used.
  if (!parse_u64(statm.substr(0, first_end), size) || !parse_u64(rest.substr(0, rest.find(' ')), resident)) {
    return std::nullopt;
  }
  return times(resident, page_size);
}

uint64_t memory_bytes(const ProcFileReader& read, uint64_t page_size) {
  if (const auto rollup = read("smaps_rollup")) {
    if (const auto pss = pss_bytes(*rollup)) return *pss;
  }
  if (const auto statm = read("statm")) {
    if (const auto rss = resident_bytes(*statm, page_size)) return *rss;
  }
  return 0;
}

}  // namespace platform
