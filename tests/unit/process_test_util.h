#pragma once
// Real child processes for tests, each ended and reaped when the test is done.

#include <chrono>
#include <string>
#include <vector>

#include "platform/process.h"
#include "test_util.h"

namespace testutil {

class Child {
 public:
  explicit Child(std::vector<std::string> argv, platform::SpawnSpec spec = {}) {
    spec.program = argv.at(0);
    spec.args.assign(argv.begin() + 1, argv.end());
    auto r = platform::spawn_process(spec);
    if (r) proc_ = std::move(*r);
    if (proc_.valid()) created_ = platform::process_alive(proc_.pid()).value_or(0);
  }
  ~Child() {
    if (proc_.valid()) {
      proc_.terminate();
      (void)proc_.wait();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  platform::ChildProcess& proc() { return proc_; }
  uint32_t pid() const { return proc_.pid(); }
  uint64_t created() const { return created_; }
  platform::ProcessIdentity identity() const { return {created_, proc_.pid()}; }

 private:
  platform::ChildProcess proc_;
  uint64_t created_ = 0;
};

// The exit code of a child, waiting generously for it to end.
inline std::optional<uint32_t> exit_code_within(platform::ChildProcess& p,
                                                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto r = p.wait_for(limit);
  if (!r) return std::nullopt;
  return *r;
}

}  // namespace testutil
