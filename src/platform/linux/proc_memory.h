#pragma once
// A process's memory as the performance figures count it, from the text of its /proc
// files. The proportional set size counts a page that N processes share as 1/N in
// each, so a sum over the engine's processes counts their shared pages once; the
// resident size counts them again in every process.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The `Pss:` line of smaps_rollup text, in bytes; none without a well-formed one.
std::optional<uint64_t> pss_bytes(std::string_view smaps_rollup);

// The resident pages (second field) of statm text, in bytes; none when malformed.
std::optional<uint64_t> resident_bytes(std::string_view statm, uint64_t page_size);

// Reads one file of the process's /proc folder by its name; none when it cannot.
using ProcFileReader = std::function<std::optional<std::string>(std::string_view name)>;

// The proportional set size when smaps_rollup reads and holds it (kernels before 4.14
// have no such file, and another user's process refuses it), else the resident size of
// statm (read only then), else 0.
uint64_t memory_bytes(const ProcFileReader& read, uint64_t page_size);

}  // namespace platform
