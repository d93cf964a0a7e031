#pragma once
// A private PulseAudio server with null sinks, started and stopped by pid, and a
// recording of what plays on each (its monitor, 44,100 Hz mono 16-bit). The first sink
// is the default. A source remapped from the first sink's monitor stands in for a
// microphone: a page names and picks outputs only once it was granted one. Sound
// clients of this process reach the server through PULSE_SERVER, set while the object
// lives.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "scoped_env.h"
#include "test_util.h"

namespace e2e {

class PulseNullSink {
 public:
  // The sinks' names, each also its description (the name a page sees).
  explicit PulseNullSink(const std::vector<std::string>& sinks = {"ombrik_null"});
  ~PulseNullSink();
  PulseNullSink(const PulseNullSink&) = delete;
  PulseNullSink& operator=(const PulseNullSink&) = delete;

  // Whether the server answers and every recording runs.
  bool ready() const { return ready_; }
  // The loudest sample recorded so far on sink `sink` (by place), from sample `from` on.
  int peak(size_t from = 0, size_t sink = 0) const;
  // How many samples were recorded so far on that sink: where a later `peak` starts.
  size_t samples(size_t sink = 0) const;

 private:
  std::filesystem::path heard(size_t sink) const;

  testutil::TempDir dir_;
  platform::ChildProcess server_;
  std::vector<platform::ChildProcess> recorders_;
  std::unique_ptr<ScopedEnv> env_;
  bool ready_ = false;
};

}  // namespace e2e
