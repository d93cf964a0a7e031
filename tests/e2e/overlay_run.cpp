/*
 * Starts an overlay as a child process and watches it through two channels: the JSON lines of its
 * log file, and the page's DevTools protocol over a WebSocket. The port chosen when the process
 * starts goes into its environment, and the same port is what a page connection asks for targets.
 * Socket messages arrive while the Qt event loop runs, so waits for the page pump that loop on the
 * test's own thread. Everything received lands in one inbox per page, from which answers, events
 * and policy refusals are each taken out by their own method, leaving the rest for the others.
 */
#include "overlay_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QWebSocket>

#include <gtest/gtest.h>

#include "common/files.h"

namespace e2e {

namespace {

// Runs the test's event loop until the condition holds or the time is up.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  // The condition is asked before the clock, so one that already holds succeeds even with a limit
  // of zero.
  while (!done()) {
    if (timer.elapsed() >= limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

bool has_fields(const nlohmann::json& line, const nlohmann::json& fields) {
  for (const auto& [key, value] : fields.items()) {
    // A subset match: further keys of the line are ignored, and empty fields match any line. The
    // contains check must come first, as reading a missing key of a const object is undefined.
    if (!line.contains(key) || line[key] != value) return false;
  }
  return true;
}

}  // namespace

// A port handed out by the kernel (to a bind on port 0, and to every client connection's own
// end) comes from its ephemeral range, so one picked there and let go can be taken again
// before the core or the browser binds it, by another test or by any connection. Tests take
// theirs below that range instead, each one reserved among the parallel test processes by a
// lock file this process holds until it ends, and checked free with a bind.
uint16_t free_tcp_port() {
  int low = 32768;
  if (std::FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (std::fscanf(f, "%d", &low) != 1) low = 32768;
    std::fclose(f);
  }
  // With low at 32768 this gives first 20768 and count 12000; with low at 5000 the floor of 1024
  // leaves 3976 ports. A low of 1024 or less leaves none, and the answer is 0, as it is when every
  // port is taken.
  const int first = std::max(1024, low - 12000);
  const int count = low - first;
  if (count <= 0) return 0;
  std::error_code ec;
  const auto dir = std::filesystem::temp_directory_path() / "ombrik-test-ports";
  std::filesystem::create_directories(dir, ec);
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  // The unsigned product wraps at 32 bits and spreads neighbouring process ids apart: with 12000
  // ports, pid 1 starts at offset 11761 and pid 2 at 226. The search then wraps round the range,
  // so each port is tried once.
  const int start = static_cast<int>((static_cast<unsigned>(getpid()) * 2654435761u) % count);
  for (int i = 0; i < count; ++i) {
    const int port = first + (start + i) % count;
    const auto file = (dir / std::to_string(port)).string();
    // Close-on-exec keeps the descriptor out of the overlays started later; one that inherited it
    // would hold the lock after this process ended.
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    // A second call in this process opens the file anew, so its lock is refused as well and it
    // moves on to another port.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    // The server closes when it goes out of scope, which frees the port for the child to bind
    // while the lock still reserves it.
    QTcpServer server;
    // The lock stays held (its descriptor open) until this process ends.
    if (server.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) return static_cast<uint16_t>(port);
    close(fd);  // something else listens there
  }
  return 0;
}

OverlayRun::OverlayRun(const XSession& x, const std::filesystem::path& app_dir, const std::string& name,
                       const std::vector<std::string>& args, const Env& extra_env)
    : app_dir_(app_dir), name_(name), port_(free_tcp_port()) {
  platform::SpawnSpec spec;
  spec.program = OMBRIK_EXE;
  spec.args = {"--overlay", name, "--app-dir", app_dir.string()};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.env = x.env();
  spec.env.emplace_back("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "--remote-debugging-port=" + std::to_string(port_));
  spec.env.emplace_back("OMBRIK_LOGOS_DIR", (app_dir / "logos").string());
  for (const auto& kv : extra_env) spec.env.push_back(kv);
  // The pipe is what send() writes to and close_input() ends.
  spec.input = platform::SpawnSpec::Input::pipe;
  auto r = platform::spawn_process(spec);
  if (r) proc_ = std::move(*r);
}

OverlayRun::~OverlayRun() {
  // Once exit_code_within has collected the exit there is nothing left to end. Otherwise the
  // process gets ten seconds to leave by itself after its input closes, and ten more after being
  // terminated.
  if (!proc_.valid() || reaped_) return;
  close_input();
  if (!exit_code_within(std::chrono::seconds(10))) {
    proc_.terminate();
    (void)proc_.wait_for(std::chrono::seconds(10));
  }
}

bool OverlayRun::send(const std::string& line) { return send_raw(line + "\n"); }

// Bytes go out as given, so a test can send part of a line or several at once.
bool OverlayRun::send_raw(const std::string& bytes) { return proc_.write_stdin(bytes).ok(); }

void OverlayRun::close_input() { proc_.close_stdin(); }

std::optional<uint32_t> OverlayRun::exit_code_within(std::chrono::milliseconds limit) {
  auto r = proc_.wait_for(limit);
  // A wait that failed and one that ended with the process still running both come out as none.
  if (!r || !*r) return std::nullopt;
  reaped_ = true;
  return **r;
}

std::vector<nlohmann::json> OverlayRun::log() const {
  std::vector<nlohmann::json> out;
  // The whole file is read again on each call, so an unfinished last line is picked up by a later
  // one. Finished lines that are not JSON are dropped.
  const FileRead read = read_whole_file(app_dir_ / "logs" / ("overlay-" + name_ + ".log"));
  size_t start = 0;
  while (start < read.bytes.size()) {
    size_t end = read.bytes.find('\n', start);
    if (end == std::string::npos) break;  // a line still being written
    auto line = nlohmann::json::parse(read.bytes.substr(start, end - start), nullptr, false);
    if (!line.is_discarded()) out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

std::optional<nlohmann::json> OverlayRun::wait_log(const std::string& event, const nlohmann::json& fields,
                                                   std::chrono::milliseconds limit) const {
  std::optional<nlohmann::json> found;
  // Each poll searches from the top of the log, so a line written before the call counts too. To
  // see a repeat of an event, compare count_log before and after.
  wait_for(
      [&] {
        for (const auto& line : log()) {
          if (line.value("ev", "") == event && has_fields(line, fields)) {
            found = line;
            return true;
          }
        }
        return false;
      },
      limit);
  return found;
}

size_t OverlayRun::count_log(const std::string& event, const nlohmann::json& fields) const {
  size_t n = 0;
  for (const auto& line : log()) {
    if (line.value("ev", "") == event && has_fields(line, fields)) ++n;
  }
  return n;
}

std::unique_ptr<CdpPage> CdpPage::connect(uint16_t port, const std::string& url_prefix,
                                          std::chrono::milliseconds limit) {
  QNetworkAccessManager net;
  std::string ws_url;
  QElapsedTimer timer;
  timer.start();
  while (ws_url.empty() && timer.elapsed() < limit.count()) {
    QNetworkReply* reply =
        net.get(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1/json/list").arg(port))));
    // A request still unfinished after five seconds is handled like a refused one: the loop asks
    // again while time remains, as the browser may not be listening yet.
    pump_until([&] { return reply->isFinished(); }, std::chrono::seconds(5));
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError) {
      const auto list = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
      if (list.is_array()) {
        for (const auto& target : list) {
          // The search does not stop at a match, so of several matching pages the last one listed
          // is used.
          if (target.value("type", "") == "page" && target.value("url", "").rfind(url_prefix, 0) == 0) {
            ws_url = target.value("webSocketDebuggerUrl", "");
          }
        }
      }
    }
    reply->deleteLater();
    // A pause that keeps the event loop running.
    if (ws_url.empty()) pump_until([] { return false; }, std::chrono::milliseconds(100));
  }
  if (ws_url.empty()) return nullptr;

  std::unique_ptr<CdpPage> page(new CdpPage());
  page->socket_ = new QWebSocket();
  // The handler keeps this address, which stays valid when the unique_ptr is moved because the
  // page itself does not move. It is attached before the socket opens, so no message is missed.
  auto* inbox = &page->inbox_;
  QObject::connect(page->socket_, &QWebSocket::textMessageReceived, [inbox](const QString& text) {
    auto msg = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (!msg.is_discarded()) inbox->push_back(std::move(msg));
  });
  page->socket_->open(QUrl(QString::fromStdString(ws_url)));
  // The limit starts afresh for each stage, so connecting can last several times as long in all.
  if (!pump_until([&] { return page->socket_->state() == QAbstractSocket::ConnectedState; }, limit)) return nullptr;
  // The log tells what it held before, so a refusal while the page loaded is seen too.
  page->call("Log.enable", nlohmann::json::object(), limit);
  // The target shows the page's address before the page's own document exists.
  const std::string ready = "location.href.startsWith(" + nlohmann::json(url_prefix).dump() +
                            ") && document.readyState === 'complete'";
  if (!page->wait_eval(ready, true, limit)) return nullptr;
  return page;
}

CdpPage::~CdpPage() {
  // Brings in messages that have arrived but were not yet delivered, so a late refusal is still
  // reported.
  QCoreApplication::processEvents();
  for (const auto& line : take_policy_violations()) ADD_FAILURE() << "the page's content policy refused: " << line;
  if (socket_) {
    socket_->abort();
    // The socket must go before the inbox does, since its handler writes there.
    delete socket_;
  }
}

std::optional<nlohmann::json> CdpPage::call(const std::string& method, const nlohmann::json& params,
                                            std::chrono::milliseconds limit) {
  const int id = next_id_++;
  const nlohmann::json msg = {{"id", id}, {"method", method}, {"params", params}};
  socket_->sendTextMessage(QString::fromStdString(msg.dump()));
  std::optional<nlohmann::json> answer;
  pump_until(
      [&] {
        for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
          // Ids start at 1 and a message without one reads as 0, so events are never mistaken for
          // an answer and stay in the inbox. The inbox is searched before the connection is
          // checked, so an answer that came just before a disconnect still counts. A protocol
          // error is an answer too: a result here means only that the page replied.
          if (it->value("id", 0) == id) {
            answer = *it;
            inbox_.erase(it);
            return true;
          }
        }
        // A page whose process ended answers nothing more.
        return socket_->state() != QAbstractSocket::ConnectedState;
      },
      limit);
  return answer;
}

std::vector<nlohmann::json> CdpPage::take_events(const std::string& method) {
  std::vector<nlohmann::json> out;
  // Does not run the event loop: it sees what earlier calls and waits let in, and keeps the order
  // of arrival.
  std::erase_if(inbox_, [&](const nlohmann::json& m) {
    if (m.value("method", "") != method) return false;
    out.push_back(m);
    return true;
  });
  return out;
}

std::vector<std::string> CdpPage::take_policy_violations() {
  std::vector<std::string> out;
  std::erase_if(inbox_, [&](const nlohmann::json& m) {
    if (m.value("method", "") != "Log.entryAdded") return false;
    const auto entry = m.value("params", nlohmann::json::object()).value("entry", nlohmann::json::object());
    const std::string text = entry.value("text", "");
    // The match rests on the engine's wording, and both phrases must be there; other log entries
    // stay in the inbox.
    if (text.rfind("Refused to", 0) != 0 || text.find("Content Security Policy") == std::string::npos) return false;
    out.push_back(text + " (" + entry.value("url", "") + ")");
    return true;
  });
  return out;
}

std::optional<nlohmann::json> CdpPage::wait_event(const std::string& method, std::chrono::milliseconds limit) {
  std::optional<nlohmann::json> event;
  pump_until(
      [&] {
        // An event already in the inbox satisfies the wait at once, oldest first. Call take_events
        // beforehand to wait for a new one.
        const auto it = std::find_if(inbox_.begin(), inbox_.end(),
                                     [&](const nlohmann::json& m) { return m.value("method", "") == method; });
        if (it == inbox_.end()) return false;
        event = *it;
        inbox_.erase(it);
        return true;
      },
      limit);
  return event;
}

std::optional<nlohmann::json> CdpPage::eval(const std::string& expression, std::chrono::milliseconds limit) {
  return evaluate(expression, limit).value;
}

CdpPage::Outcome CdpPage::evaluate(const std::string& expression, std::chrono::milliseconds limit) {
  const auto answer =
      call("Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}, limit);
  if (!answer) return {std::nullopt, "no answer from the page in time"};
  // The protocol itself turned the request down, which is different from a script that threw,
  // handled below.
  if (!answer->contains("result")) return {std::nullopt, answer->value("error", nlohmann::json()).dump()};
  const auto& result = (*answer)["result"];
  if (result.contains("exceptionDetails")) {
    const auto& details = result["exceptionDetails"];
    std::string text = details.value("text", "exception");
    if (details.contains("exception")) text += " " + details["exception"].value("description", "");
    return {std::nullopt, text};
  }
  const auto& value = result["result"];
  // An expression giving undefined has no value field and comes back as JSON null, which is a
  // success and not the none of a failure.
  return {value.contains("value") ? value["value"] : nlohmann::json(), ""};
}

bool CdpPage::wait_eval(const std::string& expression, const nlohmann::json& want, std::chrono::milliseconds limit) {
  // A failed evaluation is none and equals no wanted value, not even null, so an expression that
  // throws while the page is still loading is simply tried again.
  return wait_for([&] { return eval(expression, limit) == want; }, limit);
}

// The init answer lists signals and methods with their numbers, and find looks one up by bare name
// or by name and signature: "invoke" matches "invoke(...)" but not "invokeOther". The signal is
// connected before the method is called, so the answer cannot slip past. The channel's own
// response to the call is dropped, because the result comes with the signal whose first argument
// is this call's id; the page's handler is then put back. Command and method are quoted here,
// while args_js and more_js go in as script.
std::string raw_bridge_call(const std::string& command, const std::string& args_js, const std::string& method,
                            const std::string& more_js) {
  // The channel's own messages: 3 init, 7 connect to a signal, 6 call a method, 10 a
  // response, 1 a signal. Messages not for this call go on to the page's own handler.
  return R"JS(new Promise(function (resolve, reject) {
  var t = window.qt && window.qt.webChannelTransport;
  if (!t) { reject('no transport'); return; }
  var prev = t.onmessage;
  var id = 'raw-' + Date.now();
  var find = function (list, name) {
    return list.filter(function (e) { return e[0] === name || e[0].indexOf(name + '(') === 0; })[0][1];
  };
  t.onmessage = function (m) {
    var d = JSON.parse(m.data);
    if (d.type === 10 && d.id === 'raw-init') {
      var info = d.data.ombrik_bridge;
      t.send(JSON.stringify({type: 7, object: 'ombrik_bridge', signal: find(info.signals, 'answered')}));
      t.send(JSON.stringify({type: 6, object: 'ombrik_bridge', method: find(info.methods, )JS" +
         nlohmann::json(method).dump() + R"JS(),
                             args: [id, )JS" + nlohmann::json(command).dump() + R"JS(, )JS" + args_js + more_js +
         R"JS(], id: 'raw-call'}));
      return;
    }
    if (d.type === 10 && d.id === 'raw-call') return;
    if (d.type === 1 && d.args && d.args[0] === id) { t.onmessage = prev; resolve(d.args[1]); return; }
    if (prev) prev.call(t, m);
  };
  t.send(JSON.stringify({type: 3, id: 'raw-init'}));
}))JS";
}

}  // namespace e2e
