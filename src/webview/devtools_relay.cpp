#include "webview/devtools_relay.h"

#include <cstdio>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "webview/devtools_filter.h"

namespace webview {

namespace {

// One client's connection and its own connection to the engine.
class RelayPipe : public QObject {
 public:
  RelayPipe(QTcpSocket* client, uint16_t engine_port, QObject* parent)
      : QObject(parent), client_(client), engine_(new QTcpSocket(this)) {
    client_->setParent(this);
    connect(client_, &QTcpSocket::readyRead, this, [this] {
      const QByteArray bytes = client_->readAll();
      const size_t rewritten = stream_.rewritten();
      pending_ += stream_.feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
      if (stream_.rewritten() != rewritten) {
        std::fprintf(stderr, "DevTools: a trace passed on without the categories the engine cannot record\n");
      }
      send_pending();
    });
    connect(engine_, &QTcpSocket::connected, this, [this] { send_pending(); });
    connect(engine_, &QTcpSocket::readyRead, this, [this] { client_->write(engine_->readAll()); });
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
  void end_when_closed() {
    if (client_->state() == QAbstractSocket::UnconnectedState &&
        engine_->state() == QAbstractSocket::UnconnectedState) {
      deleteLater();
    }
  }

  QTcpSocket* client_;
  QTcpSocket* engine_;
  DevToolsClientStream stream_;
  std::string pending_;  // for the engine, until its connection is up
};

}  // namespace

std::unique_ptr<DevToolsRelay> DevToolsRelay::start(uint16_t port, uint16_t engine_port, std::string& error) {
  std::unique_ptr<DevToolsRelay> relay(new DevToolsRelay());
  relay->thread_ = std::make_unique<QThread>();
  relay->thread_->setObjectName("ombrik-devtools");
  relay->thread_->start();
  relay->root_ = new QObject();
  relay->root_->moveToThread(relay->thread_.get());
  QObject* root = relay->root_;
  bool listening = false;
  QMetaObject::invokeMethod(
      root,
      [&] {
        auto* server = new QTcpServer(root);
        listening = server->listen(QHostAddress(QHostAddress::LocalHost), port);
        if (!listening) {
          error = "cannot listen on the DevTools port " + std::to_string(port) + ": " + server->errorString().toStdString();
          return;
        }
        QObject::connect(server, &QTcpServer::newConnection, server, [server, engine_port] {
          while (QTcpSocket* client = server->nextPendingConnection()) new RelayPipe(client, engine_port, server);
        });
      },
      Qt::BlockingQueuedConnection);
  if (!listening) return nullptr;
  return relay;
}

DevToolsRelay::~DevToolsRelay() {
  if (!thread_) return;
  QObject* root = root_;
  QMetaObject::invokeMethod(root, [root] { delete root; }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
}

}  // namespace webview
