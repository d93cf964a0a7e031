#pragma once
// A loopback web server standing in for a stream-alert service: every request gets the
// same small page, whose own title the alert box must ignore. Served from a thread of
// its own: the tests' waits run no event loop.

#include <cstdint>
#include <string>
#include <thread>

namespace e2e {

class FixturePages {
 public:
  FixturePages();
  ~FixturePages();
  FixturePages(const FixturePages&) = delete;
  FixturePages& operator=(const FixturePages&) = delete;

  bool listening() const { return port_ != 0; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  void serve();
  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace e2e
