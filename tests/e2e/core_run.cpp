/*
 * Runs the core as a child process on a known port and reads from it over plain HTTP. A CoreRun
 * lays the port into the settings file before it spawns the core; wait_listening then waits for a
 * newly written port file and a connection that succeeds. Stopping asks over stdin first and
 * terminates only when that brings no end, and start can run again with the same arguments and
 * port. The GET helpers need only a port and open a new connection for each request.
 */
#include "core_run.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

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
    // Parsing without exceptions turns broken JSON into a value that is no object, so doc stays
    // empty and the file is written anew with the port alone.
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

nlohmann::json chat_script_core_args(const std::filesystem::path& dir, const std::vector<nlohmann::json>& script) {
  // Without an indent dump() escapes line breaks inside strings, so each entry stays on one line.
  std::string lines;
  for (const nlohmann::json& l : script) lines += l.dump() + "\n";
  const auto file = dir / "chat-script.jsonl";
  (void)write_file_replacing(file, lines);
  return {"--live", "--chat-script=" + file.string()};
}

// `headers` goes in as it stands, so each header in it must end with its own CRLF. The result is 0
// when no connection or no status line came.
int core_get(uint16_t port, const std::string& path, const std::string& headers) {
  QTcpSocket socket;
  socket.connectToHost("127.0.0.1", port);
  if (!socket.waitForConnected(10000)) return 0;
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
                              headers + "Connection: close\r\n\r\n";
  socket.write(request.data(), static_cast<qint64>(request.size()));
  std::string answer;
  // The status line is enough here, so reading stops at the first line end; the ten seconds apply
  // to each wait, not to the whole answer.
  while (answer.find("\r\n") == std::string::npos && socket.waitForReadyRead(10000)) {
    answer += socket.readAll().toStdString();
  }
  int status = 0;
  std::sscanf(answer.c_str(), "HTTP/1.1 %d", &status);
  return status;
}

std::optional<std::string> core_get_body(uint16_t port, const std::string& path) {
  QTcpSocket socket;
  socket.connectToHost("127.0.0.1", port);
  if (!socket.waitForConnected(10000)) return std::nullopt;
  const std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  socket.write(request.data(), static_cast<qint64>(request.size()));
  // The answer ends when the core closes the connection (or has sent its length).
  std::string answer;
  size_t head_end = std::string::npos;
  std::optional<size_t> length;
  while (true) {
    if (head_end == std::string::npos) {
      head_end = answer.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        std::string head = answer.substr(0, head_end);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
        // The head was lowercased so the name matches in any case, and the leading CRLF ties it to
        // the start of a line. 17 is the length of the searched text; strtoull skips the space
        // after it.
        const auto at = head.find("\r\ncontent-length:");
        if (at != std::string::npos) length = std::strtoull(head.c_str() + at + 17, nullptr, 10);
      }
    }
    // With a head of 100 bytes and a length of 20, the answer is complete at 124 bytes, the 4
    // being the blank line's.
    if (head_end != std::string::npos && length && answer.size() >= head_end + 4 + *length) break;
    // A closed socket can still hold unread bytes, so the loop ends only once those are drained
    // too.
    if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) break;
    if (!socket.waitForReadyRead(10000) && socket.bytesAvailable() == 0) break;
    answer += socket.readAll().toStdString();
  }
  int status = 0;
  std::sscanf(answer.c_str(), "HTTP/1.1 %d", &status);
  if (status != 200 || head_end == std::string::npos) return std::nullopt;
  std::string body = answer.substr(head_end + 4);
  if (length && body.size() > *length) body.resize(*length);
  return body;
}

CoreRun::CoreRun(const std::filesystem::path& app_dir, uint16_t port, const std::filesystem::path& script,
                 const std::vector<std::string>& extra_args)
    : app_dir_(app_dir), port_(port ? port : free_tcp_port()) {
  args_ = {"--app-dir", app_dir.string(), "--supervised"};
  if (!script.empty()) {
    args_.push_back("--script");
    args_.push_back(script.string());
  }
  args_.insert(args_.end(), extra_args.begin(), extra_args.end());
  // Must come before start(), so that the core finds the port in its settings from the beginning.
  want_port(app_dir_, port_);
  start();
}

CoreRun::~CoreRun() { stop(); }

bool CoreRun::start() {
  if (running()) return true;
  std::error_code ec;
  // Remembers the time of a port file left by an earlier run, so wait_listening does not take it
  // for the new core's; with no such file, whichever appears counts.
  const auto before = std::filesystem::last_write_time(app_dir_ / "run" / "core-port.json", ec);
  old_port_file_ = ec ? std::nullopt : std::optional(before);
  platform::SpawnSpec spec;
  spec.program = OMBRIK_CORE_EXE;
  spec.args = args_;
  // stop() sends its quit line through this pipe.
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
        // A half-written file or another port just means another try until the limit.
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
