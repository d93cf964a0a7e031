/*
 * Keeps the list of connected WebSocket pages and sends them text, either live messages through
 * broadcast or a script played separately to each client. add_client checks the origin and path,
 * then registers the socket and starts its script timer if there is one. play_next rearms that
 * timer line by line, and drop removes the client when its socket disconnects.
 */
#include "feed.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "routes.h"

namespace core_sim {

namespace {

// A client that stops reading is skipped rather than buffered without end;
// only the newest frame matters to a page anyway.
constexpr qint64 kMaxQueued = 4 * 1024 * 1024;

// Some WebSocket clients (Qt's among them) drop a message that arrives in the same
// read as the handshake answer, so a new client gets nothing for a moment.
constexpr int kSettleMs = 50;

}  // namespace

Feed::Feed(CoreLog& log, int port) : log_(log), port_(port) {}

// This disconnect() is QObject's and detaches signal handlers; it does not close the socket. It
// keeps a dying socket from calling drop on a Feed that is being destroyed.
Feed::~Feed() {
  for (auto& c : clients_) {
    if (c.ws) c.ws->disconnect();
  }
}

void Feed::set_script(std::vector<ScriptLine> lines) { script_ = std::move(lines); }

bool Feed::origin_allowed(const QString& origin, int port) {
  if (origin.isEmpty()) return true;
  const QString p = QString::number(port);
  return origin == QString::fromUtf8(kPageOrigin.data(), static_cast<int>(kPageOrigin.size())) ||
         origin == QStringLiteral("http://127.0.0.1:") + p || origin == QStringLiteral("http://localhost:") + p;
}

// Ownership passes from the unique_ptr to Qt's parent, context_. A refused socket never enters
// clients_, so it gets its own deleteLater to be freed once closed.
void Feed::add_client(std::unique_ptr<QWebSocket> owned) {
  QWebSocket* ws = owned.release();
  ws->setParent(&context_);
  const QString origin = ws->origin();
  const QString path = ws->requestUrl().path();
  if (!origin_allowed(origin, port_) || (!path.isEmpty() && path != QStringLiteral("/"))) {
    log_.warn("ws_refused", {{"origin", origin.left(120).toStdString()}, {"path", path.left(120).toStdString()}});
    QObject::connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
    ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("origin not allowed"));
    return;
  }
  Client c;
  c.ws = ws;
  c.opened.start();
  QObject::connect(ws, &QWebSocket::disconnected, &context_, [this, ws] { drop(ws); });
  // Pages send nothing; whatever arrives is read and dropped.
  QObject::connect(ws, &QWebSocket::textMessageReceived, &context_, [](const QString&) {});
  if (!script_.empty()) {
    // Owned by the socket, so playback ends when the socket is deleted.
    c.timer = new QTimer(ws);
    c.timer->setSingleShot(true);
    c.timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(c.timer, &QTimer::timeout, &context_, [this, ws] { play_next(ws); });
    c.timer->start(std::max(kSettleMs, script_.front().delay_ms));
  }
  clients_.push_back(c);
  log_.info("ws_open", {{"clients", static_cast<int64_t>(clients_.size())},
                        {"origin", origin.left(120).toStdString()}});
}

// Plays one line for one client, looked up again because it may have left. Lines that set an
// answer call a shared hook and send nothing, so with two clients that hook runs once for each.
void Feed::play_next(QWebSocket* ws) {
  const auto it = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.ws == ws; });
  if (it == clients_.end() || it->next_line >= script_.size()) return;
  const ScriptLine& line = script_[it->next_line];
  if (!line.replay_answer.empty()) {
    if (replay_answer_) replay_answer_(line.replay_answer);
  } else if (!line.pitdash_state.empty()) {
    if (pitdash_state_) pitdash_state_(line.pitdash_state);
  } else if (line.refs_fail) {
    if (telemetry_refs_) telemetry_refs_(*line.refs_fail);
  } else if (!line.trackmap_answer.empty()) {
    if (trackmap_answer_) trackmap_answer_(line.trackmap_answer);
  } else {
    ws->sendTextMessage(QString::fromStdString(line.text));
  }
  ++it->next_line;
  // Each delay runs from the line before: delays of 10 and 200 play at about 50 and 250 ms, as the
  // first is raised to kSettleMs.
  if (it->next_line < script_.size()) it->timer->start(script_[it->next_line].delay_ms);
}

void Feed::drop(QWebSocket* ws) {
  const auto it = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.ws == ws; });
  if (it == clients_.end()) return;
  clients_.erase(it);
  // Deferred because this runs inside the socket's own disconnected signal.
  ws->deleteLater();
  log_.info("ws_closed", {{"clients", static_cast<int64_t>(clients_.size())}});
}

void Feed::broadcast(const std::string& text) {
  if (clients_.empty()) return;
  const QString message = QString::fromStdString(text);
  for (const auto& c : clients_) {
    // A skipped client misses this message for good; nothing is queued for later.
    if (c.ws->bytesToWrite() > kMaxQueued || c.opened.elapsed() < kSettleMs) continue;
    c.ws->sendTextMessage(message);
  }
}

}  // namespace core_sim
