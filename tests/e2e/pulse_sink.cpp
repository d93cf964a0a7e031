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

platform::ChildProcess start(platform::SpawnSpec spec) {
  auto r = platform::spawn_process(spec);
  return r ? std::move(*r) : platform::ChildProcess();
}

}  // namespace

PulseNullSink::PulseNullSink() {
  const std::string socket = (dir_ / "native").string();
  const Env env = {{"PULSE_SERVER", "unix:" + socket},
                   {"PULSE_RUNTIME_PATH", (dir_ / "runtime").string()},
                   {"HOME", dir_.path().string()}};
  platform::SpawnSpec server;
  server.program = "pulseaudio";
  server.args = {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                 "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                 "-L", "module-null-sink sink_name=ombrik_null"};
  server.env = env;
  server_ = start(server);
  if (!server_.valid()) return;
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
  platform::SpawnSpec record;
  record.program = "parec";
  record.args = {"--raw", "--format=s16le", "--channels=1", "--rate=44100", "-d", "ombrik_null.monitor",
                 (dir_ / "heard.raw").string()};
  recorder_ = start(record);
  // The recording runs once its file is there.
  ready_ = recorder_.valid() &&
           testutil::wait_until([&] { return std::filesystem::exists(dir_ / "heard.raw"); }, std::chrono::seconds(60));
}

PulseNullSink::~PulseNullSink() {
  end(recorder_);
  env_.reset();
  end(server_);
}

int PulseNullSink::peak(size_t from) const {
  const FileRead read = read_whole_file(dir_ / "heard.raw");
  if (!read.ok()) return 0;
  int peak = 0;
  for (size_t at = 2 * from; at + 1 < read.bytes.size(); at += 2) {
    const auto v = static_cast<int16_t>(static_cast<unsigned char>(read.bytes[at]) |
                                        static_cast<unsigned char>(read.bytes[at + 1]) << 8);
    peak = std::max(peak, std::abs(static_cast<int>(v)));
  }
  return peak;
}

size_t PulseNullSink::samples() const {
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(dir_ / "heard.raw", ec);
  return ec ? 0 : static_cast<size_t>(bytes / 2);
}

}  // namespace e2e
