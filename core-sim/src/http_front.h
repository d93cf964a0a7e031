#pragma once
// Qt's HTTP server in front of the routes: it parses each request, hands it to
// the router and writes the answer; WebSocket upgrades go to the feed.

#include <QAbstractHttpServer>

namespace core_sim {

class Router;
class Feed;

class HttpFront : public QAbstractHttpServer {
 public:
  HttpFront(Router& router, Feed& feed);

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  Router& router_;
  Feed& feed_;
  bool upgrade_answered_ = false;  // a refused upgrade was already answered
};

}  // namespace core_sim
