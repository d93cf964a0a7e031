/*
 * Runs the core program as a child process and talks to it over loopback. CoreProcess spawns the
 * child on an application folder, wait_port learns the port from a file in that folder, and
 * read_feed or http_get can then connect to it. Waits for the port, the exit, the socket and the
 * reply go through wait_for, which keeps Qt events moving on the calling thread. The child's wait
 * status is collected once and kept in status_, which decides whether its pid may still be used.
 */
#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QWebSocket>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

extern char** environ;

namespace test {

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "core-sim-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so it needs the string's own writable buffer,
  // and tmpl holds the real name afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code, a failed removal is reported in ec instead of thrown, since an exception
  // leaving a destructor would end the test program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void write_text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string read_text(const fs::path& file) {
  // A file that cannot be opened reads as an empty string, which lets wait_port poll before the
  // port file exists.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    // The condition gets one last check after the deadline, so a result that arrived during the
    // final sleep still counts.
    if (t.elapsed() > deadline.count()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

uint32_t shell_exit_code(int status) {
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  // For example, exit code 3 gives 3, and death by SIGKILL (9) gives 0xC0000009.
  if (WIFSIGNALED(status)) return 0xC0000000u + static_cast<uint32_t>(WTERMSIG(status));
  return 1;
}

CoreProcess::CoreProcess(const fs::path& app, std::vector<std::string> args) : app_(app) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    // An inherited OMBRIK_APP_DIR is dropped so that the one added below is the only entry of that
    // name.
    if (std::string(*e).rfind("OMBRIK_APP_DIR=", 0) != 0) env_strings.emplace_back(*e);
  }
  env_strings.push_back("OMBRIK_APP_DIR=" + app.string());
  std::vector<char*> envp;
  // Pointers are taken only once env_strings is complete, because a later push_back could move the
  // strings and leave them dangling. The same holds for args and argv.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  args.insert(args.begin(), OMBRIK_CORE_EXE);
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = (app / "core-stdout.txt").string();
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // File actions run in the order they were added, so stdout is already the file when stderr is
  // pointed at it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int rc = posix_spawn(&pid_, OMBRIK_CORE_EXE, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("could not start the core");
}

CoreProcess::~CoreProcess() {
  // Once status_ is set the child has been reaped and its pid may belong to another process, so it
  // must not be killed. Otherwise waitpid follows the kill so that no zombie remains.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
}

std::optional<int> CoreProcess::wait_port(std::chrono::milliseconds deadline) {
  std::optional<int> port;
  wait_for(
      [&] {
        const auto text = read_text(app_ / "run" / "core-port.json");
        // Exceptions are off: an empty or half-written file gives a discarded value, is_object
        // fails, and the next round reads again.
        const auto doc = nlohmann::json::parse(text, nullptr, false);
        if (doc.is_object() && doc.contains("port") && doc["port"].is_number_integer() && doc["port"].get<int>() > 0) {
          port = doc["port"].get<int>();
        }
        // An early exit of the core also ends the wait, so the caller gets an empty result at once
        // instead of after the full deadline.
        return port.has_value() || wait_exit(std::chrono::milliseconds(0)).has_value();
      },
      deadline);
  return port;
}

std::optional<int> CoreProcess::wait_exit(std::chrono::milliseconds deadline) {
  // waitpid hands out a child's status only once, so later calls must answer from the stored
  // value.
  if (status_) return status_;
  wait_for(
      [&] {
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) status_ = st;
        return status_.has_value();
      },
      deadline);
  return status_;
}

void CoreProcess::signal(int sig) {
  if (!status_) kill(pid_, sig);
}

Received read_feed(int port, std::chrono::milliseconds how_long, const std::string& origin,
                   const std::function<void()>& after_open) {
  Received r;
  QWebSocket ws(QString::fromStdString(origin));
  ws.setProxy(QNetworkProxy::NoProxy);
  QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString& m) { r.texts.push_back(m.toStdString()); });
  QObject::connect(&ws, &QWebSocket::connected, [&] { r.opened = true; });
  QObject::connect(&ws, &QWebSocket::disconnected, [&] {
    r.closed = true;
    r.close_code = ws.closeCode();
  });
  ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
  wait_for([&] { return r.opened || r.closed; }, std::chrono::seconds(20));
  // The hook runs before the clock below starts, so its own duration does not shorten the reading
  // time.
  if (r.opened && after_open) after_open();
  QElapsedTimer t;
  t.start();
  // The condition itself stops at how_long; the extra five seconds only keep wait_for's own
  // deadline from cutting in first.
  wait_for([&] { return r.closed || t.elapsed() >= how_long.count(); }, how_long + std::chrono::seconds(5));
  if (!r.closed) ws.close();
  return r;
}

HttpResult http_get(int port, const std::string& path, const std::map<std::string, std::string>& headers) {
  QNetworkAccessManager nam;
  nam.setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QString::fromStdString(path))));
  for (const auto& [k, v] : headers) req.setRawHeader(QByteArray::fromStdString(k), QByteArray::fromStdString(v));
  QNetworkReply* reply = nam.get(req);
  wait_for([&] { return reply->isFinished(); }, std::chrono::seconds(20));
  HttpResult r;
  // If no response arrived, the attribute is an invalid QVariant and the status becomes 0.
  r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  r.body = reply->readAll().toStdString();
  for (const auto& [k, v] : reply->rawHeaderPairs()) r.headers[k.toLower().toStdString()] = v.toStdString();
  reply->deleteLater();
  return r;
}

}  // namespace test
