/*
 * Listens on a loopback port and joins each DevTools client to its own connection to the engine's
 * server. Client bytes pass through a DevToolsClientStream and wait until the engine's side is
 * connected; the engine's bytes go back unaltered. Server, pipes and sockets live on one thread of
 * the relay's own, under a root object, so the pipes need no locks; start and the destructor reach
 * that thread by blocking calls.
 */
#include "webview/devtools_relay.h"

#include <cstdio>
#include <functional>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "platform/net.h"
#include "webview/devtools_filter.h"

namespace webview {

namespace {

// One client's connection and its own connection to the engine.
class RelayPipe : public QObject {
 public:
  RelayPipe(QTcpSocket* client, uint16_t port, uint16_t engine_port, std::function<void()> close_relay, QObject* parent)
      : QObject(parent),
        client_(client),
        engine_(new QTcpSocket(this)),
        close_relay_(std::move(close_relay)),
        stream_(port) {
    // Takes the socket over from the server, so that it lives and dies with this pipe.
    client_->setParent(this);
    connect(client_, &QTcpSocket::readyRead, this, [this] {
      const QByteArray bytes = client_->readAll();
      // The counter is compared around feed, so the notice appears only when this read rewrote a
      // message.
      const size_t rewritten = stream_.rewritten();
      pending_ += stream_.feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
      if (stream_.rewritten() != rewritten) {
        std::fprintf(stderr, "DevTools: a trace passed on without the categories the engine cannot record\n");
      }
      send_pending();
      if (!stream_.refusal().empty()) {
        std::fprintf(stderr, "DevTools: a request refused (%s)\n", stream_.refusal().c_str());
        answer_and_end(stream_.refusal_status() == 400
                           ? "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                           : "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                       false);
      } else if (stream_.close_asked()) {
        answer_and_end("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", true);
      }
    });
    connect(engine_, &QTcpSocket::connected, this, [this] { send_pending(); });
    connect(engine_, &QTcpSocket::readyRead, this, [this] { client_->write(engine_->readAll()); });
    // Either side's end closes the other, and the pipe goes once both are down.
    connect(client_, &QTcpSocket::disconnected, this, [this] {
      engine_->disconnectFromHost();
      end_when_closed();
    });
    connect(engine_, &QTcpSocket::disconnected, this, [this] {
      client_->disconnectFromHost();
      end_when_closed();
    });
    connect(engine_, &QTcpSocket::errorOccurred, this, [this] {
      // The engine's server is not up yet (or is gone): the client asks again.
      if (engine_->state() != QAbstractSocket::ConnectedState) {
        client_->abort();
        end_when_closed();
      }
    });
    engine_->connectToHost(QHostAddress(QHostAddress::LocalHost), engine_port);
  }

 private:
  void send_pending() {
    if (pending_.empty() || engine_->state() != QAbstractSocket::ConnectedState) return;
    engine_->write(pending_.data(), static_cast<qint64>(pending_.size()));
    pending_.clear();
  }
  // Answers the client itself and ends both sides; `close` closes the relay too.
  void answer_and_end(const char* answer, bool close) {
    // The stream stays refused or closed, so further bytes from the client would bring it here
    // again.
    if (answered_) return;
    answered_ = true;
    // This connection outlives the server it closes, until its answer is out.
    if (close) setParent(parent()->parent());
    // The engine's side goes quietly: its handlers would close the client before the
    // answer is written.
    QObject::disconnect(engine_, nullptr, this, nullptr);
    // Leaves the engine's socket unconnected at once, so the client's disconnect alone is enough
    // for end_when_closed to delete the pipe.
    engine_->abort();
    client_->write(answer);
    // Must follow the change of parent above, since it schedules the server's deletion, which
    // takes its children along.
    if (close) close_relay_();
    // Closes only after the queued answer has been written.
    client_->disconnectFromHost();
  }
  void end_when_closed() {
    // May hold more than once for one pipe; Qt deletes an object once however often deleteLater is
    // called.
    if (client_->state() == QAbstractSocket::UnconnectedState &&
        engine_->state() == QAbstractSocket::UnconnectedState) {
      deleteLater();
    }
  }

  QTcpSocket* client_;
  QTcpSocket* engine_;
  std::function<void()> close_relay_;
  DevToolsClientStream stream_;
  bool answered_ = false;
  std::string pending_;  // for the engine, until its connection is up
};

}  // namespace

std::unique_ptr<DevToolsRelay> DevToolsRelay::start(uint16_t port, uint16_t engine_port, std::string& error) {
  std::unique_ptr<DevToolsRelay> relay(new DevToolsRelay());
  relay->thread_ = std::make_unique<QThread>();
  relay->thread_->setObjectName("ombrik-devtools");
  relay->thread_->start();
  relay->root_ = new QObject();
  // The root has no parent, as Qt requires of an object that is moved to another thread.
  relay->root_->moveToThread(relay->thread_.get());
  QObject* root = relay->root_;
  bool listening = false;
  // Blocks until the server listens or has failed, which is what lets the lambda write to this
  // function's locals and to `error` by reference.
  QMetaObject::invokeMethod(
      root,
      [&] {
        auto* server = new QTcpServer(root);
        listening = server->listen(QHostAddress(QHostAddress::LocalHost), port);
        if (!listening) {
          error = "cannot listen on the DevTools port " + std::to_string(port) + ": " + server->errorString().toStdString();
          return;
        }
        // Closing ends the listening and, with the server, every connection (the one that
        // asked included, once its answer is out).
        auto close_relay = [server, engine_port] {
          // Makes a second close request do nothing.
          if (!server->isListening()) return;
          server->close();
          const bool engine_shut = platform::shut_own_loopback_listener(engine_port);
          std::fprintf(stderr, "DevTools: closed on request%s\n", engine_shut ? "" : " (the engine's server was not found)");
          // Deferred, because the call comes from inside a socket handler of one of the pipes.
          server->deleteLater();
        };
        QObject::connect(server, &QTcpServer::newConnection, server, [server, port, engine_port, close_relay] {
          // One signal may stand for several waiting clients, so the queue is emptied.
          while (QTcpSocket* client = server->nextPendingConnection()) {
            // Owned by the server as its parent, unless it deletes itself earlier.
            new RelayPipe(client, port, engine_port, close_relay, server);
          }
        });
      },
      Qt::BlockingQueuedConnection);
  // Dropping the relay runs its destructor, which also stops the thread already started.
  if (!listening) return nullptr;
  return relay;
}

DevToolsRelay::~DevToolsRelay() {
  if (!thread_) return;
  QObject* root = root_;
  // The server and the pipes are deleted with the root on their own thread. This must come before
  // quit, as the blocking call needs that thread's event loop still running.
  QMetaObject::invokeMethod(root, [root] { delete root; }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
}

}  // namespace webview
