#include "core_run.h"

#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include "common/files.h"
#include "overlay_run.h"
#include "x_session.h"

namespace e2e {

namespace {

// Lays `port` into the `core` section of the folder's settings file, keeping the rest.
void want_port(const std::filesystem::path& app_dir, uint16_t port) {
  const auto file = app_dir / "settings" / "settings.json";
  nlohmann::json doc = nlohmann::json::object();
  const FileRead read = read_whole_file(file);
  if (read.ok()) {
    auto parsed = nlohmann::json::parse(read.bytes, nullptr, false);
    if (parsed.is_object()) doc = std::move(parsed);
  }
  if (!doc["core"].is_object()) doc["core"] = nlohmann::json::object();
  doc["core"]["port"] = port;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  (void)write_file_replacing(file, doc.dump());
}

}  // namespace

CoreRun::CoreRun(const std::filesystem::path& app_dir, uint16_t port, const std::filesystem::path& script,
                 const std::vector<std::string>& extra_args)
    : app_dir_(app_dir), port_(port ? port : free_tcp_port()) {
  args_ = {"--app-dir", app_dir.string(), "--supervised"};
  if (!script.empty()) {
    args_.push_back("--script");
    args_.push_back(script.string());
  }
  args_.insert(args_.end(), extra_args.begin(), extra_args.end());
  want_port(app_dir_, port_);
  start();
}

CoreRun::~CoreRun() { stop(); }

bool CoreRun::start() {
  if (running()) return true;
  std::error_code ec;
  const auto before = std::filesystem::last_write_time(app_dir_ / "run" / "core-port.json", ec);
  old_port_file_ = ec ? std::nullopt : std::optional(before);
  platform::SpawnSpec spec;
  spec.program = OMBRIK_CORE_EXE;
  spec.args = args_;
  spec.input = platform::SpawnSpec::Input::pipe;
  auto r = platform::spawn_process(spec);
  if (!r) return false;
  proc_ = std::move(*r);
  ended_ = false;
  return true;
}

bool CoreRun::wait_listening(std::chrono::milliseconds limit) const {
  const auto file = app_dir_ / "run" / "core-port.json";
  return wait_for(
      [&] {
        std::error_code ec;
        const auto written = std::filesystem::last_write_time(file, ec);
        if (ec || (old_port_file_ && written == *old_port_file_)) return false;
        const FileRead read = read_whole_file(file);
        if (!read.ok()) return false;
        const auto doc = nlohmann::json::parse(read.bytes, nullptr, false);
        if (!doc.is_object() || doc.value("port", 0) != port_) return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port_);
        return probe.waitForConnected(1000);
      },
      limit);
}

void CoreRun::stop() {
  if (!running()) return;
  (void)proc_.write_stdin("quit\n");
  proc_.close_stdin();
  auto r = proc_.wait_for(std::chrono::seconds(10));
  if (!r || !*r) {
    proc_.terminate();
    (void)proc_.wait_for(std::chrono::seconds(10));
  }
  ended_ = true;
}

}  // namespace e2e
