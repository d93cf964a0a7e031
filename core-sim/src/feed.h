#pragma once
// The live feed at ws://127.0.0.1:<port>/: the WebSocket clients, who may join,
// and what each one is sent, live from the simulation or replayed from a script.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QWebSocket>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core_log.h"
#include "script.h"

class QTimer;

namespace core_sim {

class Feed {
 public:
  Feed(CoreLog& log, int port);
  ~Feed();
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;

  // Scripted mode: every client gets these lines from the first, paced by their delays.
  void set_script(std::vector<ScriptLine> lines);
  // Called with the answer of each replay_answer line as a client's script reaches it.
  void on_replay_answer(std::function<void(const std::string&)> hook) { replay_answer_ = std::move(hook); }
  // Called with the state (JSON text) of each pitdash_state line as a client's script reaches it.
  void on_pitdash_state(std::function<void(const std::string&)> hook) { pitdash_state_ = std::move(hook); }
  // Called with each telemetry_refs line's `fail` as a client's script reaches it.
  void on_telemetry_refs(std::function<void(bool)> hook) { telemetry_refs_ = std::move(hook); }
  // Called with the answer of each trackmap_answer line as a client's script reaches it.
  void on_trackmap_answer(std::function<void(const std::string&)> hook) { trackmap_answer_ = std::move(hook); }
  bool scripted() const { return !script_.empty(); }

  // Takes a connection the HTTP server upgraded. One from another origin, or for
  // another path than the root, is closed at once without a message.
  void add_client(std::unique_ptr<QWebSocket> ws);

  // Sends one message text to every client that is keeping up.
  void broadcast(const std::string& text);

  size_t client_count() const { return clients_.size(); }

  // The origins whose pages may read the feed: none (not a browser), the
  // program's own pages and the pages the core serves itself.
  static bool origin_allowed(const QString& origin, int port);

 private:
  struct Client {
    QWebSocket* ws = nullptr;
    size_t next_line = 0;
    QTimer* timer = nullptr;
    QElapsedTimer opened;
  };
  void play_next(QWebSocket* ws);
  void drop(QWebSocket* ws);

  CoreLog& log_;
  int port_;
  std::vector<ScriptLine> script_;
  std::function<void(const std::string&)> replay_answer_;
  std::function<void(const std::string&)> pitdash_state_;
  std::function<void(bool)> telemetry_refs_;
  std::function<void(const std::string&)> trackmap_answer_;
  std::vector<Client> clients_;
  QObject context_;  // owns the clients' sockets and timers
};

}  // namespace core_sim
