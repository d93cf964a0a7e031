// A process's memory figure: its proportional set size, so the performance card's sum
// over the engine's processes counts a page they share once.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include <gtest/gtest.h>

#include "platform/linux/proc_memory.h"
#include "platform/process.h"

namespace {

constexpr uint64_t kPage = 4096;

constexpr const char* kRollup =
    "5581a7e4f000-7ffd3b5fe000 ---p 00000000 00:00 0                          [rollup]\n"
    "Rss:              120000 kB\n"
    "Pss_Dirty:          9000 kB\n"
    "Pss:               40000 kB\n"
    "Pss_Anon:          30000 kB\n"
    "Pss_File:          10000 kB\n"
    "Shared_Clean:      70000 kB\n";

TEST(ProcMemory, ProportionalSetSizeElseResidentSize) {
  using Files = std::map<std::string, std::string>;
  const struct {
    const char* what;
    Files files;  // the process's /proc folder; a name not in it cannot be read
    uint64_t bytes;
  } cases[] = {
      {"Pss read from smaps_rollup", {{"smaps_rollup", kRollup}, {"statm", "50000 30000 2000 10 0 9000 0\n"}},
       40000ull * 1024},
      {"no smaps_rollup: statm's resident pages", {{"statm", "50000 30000 2000 10 0 9000 0\n"}}, 30000 * kPage},
      {"smaps_rollup without a Pss line", {{"smaps_rollup", "Rss: 120000 kB\nPss_Anon: 3 kB\n"}, {"statm", "1 7\n"}},
       7 * kPage},
      {"a Pss that is not a number", {{"smaps_rollup", "Pss: 12x kB\n"}, {"statm", "1 7"}}, 7 * kPage},
      {"a Pss in another unit", {{"smaps_rollup", "Pss: 12 MB\n"}, {"statm", "1 7"}}, 7 * kPage},
      {"a Pss too large for bytes", {{"smaps_rollup", "Pss: 18446744073709551615 kB\n"}, {"statm", "1 7"}}, 7 * kPage},
      {"an empty smaps_rollup", {{"smaps_rollup", ""}, {"statm", "1 7"}}, 7 * kPage},
      {"Pss with tabs and no last newline", {{"smaps_rollup", "Pss:\t\t 5 kB"}}, 5 * 1024},
      {"a statm of one field", {{"statm", "50000\n"}}, 0},
      {"a statm that is not numbers", {{"statm", "a b c\n"}}, 0},
      {"nothing readable", {}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    const platform::ProcFileReader read = [&](std::string_view name) -> std::optional<std::string> {
      asked.emplace_back(name);
      const auto it = c.files.find(std::string(name));
      if (it == c.files.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(platform::memory_bytes(read, kPage), c.bytes) << c.what;
    // statm is read only when smaps_rollup gives no figure.
    if (c.bytes == 40000ull * 1024) EXPECT_EQ(asked, std::vector<std::string>{"smaps_rollup"}) << c.what;
  }
}

// A mapping two processes share counts once in the sum of their figures, not once in each.
TEST(ProcMemory, SharedPagesCountOnceInASum) {
  constexpr size_t kShared = 64u << 20;
  const auto before = platform::process_times_memory(static_cast<uint32_t>(::getpid()));
  ASSERT_TRUE(before);
  void* shared = ::mmap(nullptr, kShared, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  std::memset(shared, 1, kShared);
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Touches every shared page, so they are resident in both, then waits to be measured.
    volatile char sum = 0;
    for (size_t i = 0; i < kShared; i += 4096) sum = static_cast<char>(sum + static_cast<char*>(shared)[i]);
    char c = 'r';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    ::read(done[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const auto mine = platform::process_times_memory(static_cast<uint32_t>(::getpid()));
  const auto its = platform::process_times_memory(static_cast<uint32_t>(child));
  ASSERT_EQ(::write(done[1], &c, 1), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::munmap(shared, kShared);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  ASSERT_TRUE(mine && its);
  // Each holds all 64 MB resident. Counted in proportion, the two share them, as they
  // share what the parent held before the fork: the sum is about that and 64 MB, where
  // resident sizes would make it twice both.
  EXPECT_GT(its->working_set, kShared / 4);
  EXPECT_LT(mine->working_set + its->working_set, before->working_set + kShared * 5 / 4)
      << "mine " << mine->working_set << ", its " << its->working_set << ", before " << before->working_set;
}

}  // namespace
