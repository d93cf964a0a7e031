#pragma once
// A private PulseAudio server with one null sink, started and stopped by pid, and a
// recording of what plays on it (the sink's monitor, 44,100 Hz mono 16-bit). Sound
// clients of this process reach it through PULSE_SERVER, set while the object lives.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/process.h"
#include "scoped_env.h"
#include "test_util.h"

namespace e2e {

class PulseNullSink {
 public:
  PulseNullSink();
  ~PulseNullSink();
  PulseNullSink(const PulseNullSink&) = delete;
  PulseNullSink& operator=(const PulseNullSink&) = delete;

  // Whether the server answers and the recording runs.
  bool ready() const { return ready_; }
  // The loudest sample recorded so far, from sample `from` on.
  int peak(size_t from = 0) const;
  // How many samples were recorded so far: where a later `peak` starts.
  size_t samples() const;

 private:
  testutil::TempDir dir_;
  platform::ChildProcess server_;
  platform::ChildProcess recorder_;
  std::unique_ptr<ScopedEnv> env_;
  bool ready_ = false;
};

}  // namespace e2e
