/*
 * Runs a private PulseAudio server with its socket and files in a temporary folder, and records
 * each sink's monitor to a raw file there. The constructor goes in strict order: server,
 * environment, a probe until the server answers, then the recorders. A failed step returns early
 * and leaves ready_ false. peak and samples read the growing files while recording goes on.
 */
#include "pulse_sink.h"

#include <cstdlib>

#include "common/files.h"

namespace e2e {

namespace {

void end(platform::ChildProcess& child) {
  if (!child.valid()) return;
  child.terminate();
  (void)child.wait_for(std::chrono::seconds(10));
}

// A failed spawn becomes an empty ChildProcess, so callers test valid() and end() skips it.
platform::ChildProcess start(platform::SpawnSpec spec) {
  auto r = platform::spawn_process(spec);
  return r ? std::move(*r) : platform::ChildProcess();
}

}  // namespace

PulseNullSink::PulseNullSink(const std::vector<std::string>& sinks) {
  const std::string socket = (dir_ / "native").string();
  const Env env = {{"PULSE_SERVER", "unix:" + socket},
                   {"PULSE_RUNTIME_PATH", (dir_ / "runtime").string()},
                   {"HOME", dir_.path().string()}};
  platform::SpawnSpec server;
  server.program = "pulseaudio";
  server.args = {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                 "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"};
  for (const std::string& name : sinks) {
    server.args.insert(server.args.end(),
                       {"-L", "module-null-sink sink_name=" + name + " sink_properties=device.description=" + name});
  }
  // Listed after the sinks because its master, the first sink's monitor, has to exist when the
  // module loads.
  if (!sinks.empty()) {
    server.args.insert(server.args.end(), {"-L", "module-remap-source source_name=ombrik_mic master=" + sinks[0] +
                                                     ".monitor source_properties=device.description=ombrik_mic"});
  }
  server.env = env;
  server_ = start(server);
  if (!server_.valid()) return;
  // Set before pactl and parec start: their specs carry no environment of their own.
  env_ = std::make_unique<ScopedEnv>(env);
  // The server is up once it answers.
  platform::SpawnSpec info;
  info.program = "pactl";
  info.args = {"info"};
  const bool up = testutil::wait_until([&] {
    platform::ChildProcess asked = start(info);
    if (!asked.valid()) return false;
    const auto code = asked.wait();
    return code && *code == 0;
  }, std::chrono::seconds(60));
  if (!up) return;
  for (size_t i = 0; i < sinks.size(); ++i) {
    platform::SpawnSpec record;
    record.program = "parec";
    // One channel of 16-bit samples makes two bytes per sample, which peak and samples count on.
    record.args = {"--raw", "--format=s16le", "--channels=1", "--rate=44100", "-d", sinks[i] + ".monitor",
                   heard(i).string()};
    recorders_.push_back(start(record));
    if (!recorders_.back().valid()) return;
  }
  // The recordings run once their files are there.
  ready_ = testutil::wait_until([&] {
    for (size_t i = 0; i < sinks.size(); ++i) {
      if (!std::filesystem::exists(heard(i))) return false;
    }
    return true;
  }, std::chrono::seconds(60));
}

PulseNullSink::~PulseNullSink() {
  // Recorders are clients of the server, so they stop before it does.
  for (platform::ChildProcess& r : recorders_) end(r);
  env_.reset();
  end(server_);
}

std::filesystem::path PulseNullSink::heard(size_t sink) const {
  return dir_ / ("heard-" + std::to_string(sink) + ".raw");
}

int PulseNullSink::peak(size_t from, size_t sink) const {
  const FileRead read = read_whole_file(heard(sink));
  if (!read.ok()) return 0;
  int peak = 0;
  // Sample 100 starts at byte 200; a last sample only half written is left out.
  for (size_t at = 2 * from; at + 1 < read.bytes.size(); at += 2) {
    const auto v = static_cast<int16_t>(static_cast<unsigned char>(read.bytes[at]) |
                                        static_cast<unsigned char>(read.bytes[at + 1]) << 8);
    // Widened to int first, so -32768 gives 32768.
    peak = std::max(peak, std::abs(static_cast<int>(v)));
  }
  return peak;
}

size_t PulseNullSink::samples(size_t sink) const {
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(heard(sink), ec);
  // Rounds down: 5 bytes count as 2 samples.
  return ec ? 0 : static_cast<size_t>(bytes / 2);
}

}  // namespace e2e
