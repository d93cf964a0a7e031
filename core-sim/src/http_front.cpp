/*
 * Turns each Qt request into a plain HttpRequest, lets the router answer it and writes the result
 * back through a responder. An upgrade request is only judged here: if the router has no
 * objection, Qt completes the handshake and the new socket goes to the feed through the
 * constructor's signal handler. A refusal is written at once, and a flag carries that fact to
 * missingHandler, which must then stay silent.
 */
#include "http_front.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QUrl>

#include "feed.h"
#include "common.h"
#include "routes.h"

namespace core_sim {

namespace {

std::string method_name(QHttpServerRequest::Method m) {
  switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
  }
}

}  // namespace

HttpFront::HttpFront(Router& router, Feed& feed) : router_(router), feed_(feed) {
  // The loop empties the queue, as several sockets may be waiting by the time the signal is
  // handled.
  QObject::connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
    while (hasPendingWebSocketConnections()) feed_.add_client(nextPendingWebSocketConnection());
  });
}

bool HttpFront::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  HttpRequest req;
  req.method = method_name(request.method());
  // The path stays percent-encoded, so "%2F" reaches the router as written and is not mistaken for
  // a separator.
  const QString path = request.url().path(QUrl::FullyEncoded);
  req.path = (path.isEmpty() ? QStringLiteral("/") : path).toStdString();
  req.query = request.url().query(QUrl::FullyEncoded).toStdString();
  for (const auto& [name, value] : request.headers()) {
    // Lower-case names let the lookup of "upgrade" below work however the client wrote the header.
    req.headers.emplace_back(name.toLower().toStdString(), value.trimmed().toStdString());
  }
  // For a WebSocket upgrade Qt asks here first: true lets it take the socket to
  // the feed (nothing may be written then); a refusal is answered here, and Qt
  // then calls the missing-route handler and closes the connection.
  const auto upgrade = req.header("upgrade");
  if (upgrade && QByteArray::fromStdString(*upgrade).compare("websocket", Qt::CaseInsensitive) == 0) {
    const std::string why = router_.upgrade_refusal(req);
    if (why.empty()) return true;
    QHttpServerResponse refused(QByteArrayLiteral("application/json"),
                                QByteArray::fromStdString(dump_compact(json{{"error", why}, {"ok", false}})),
                                why == "no feed here" ? QHttpServerResponder::StatusCode::NotFound
                                                      : QHttpServerResponder::StatusCode::Forbidden);
    refused.write(makeResponder(request, socket));
    upgrade_answered_ = true;
    return false;
  }
  const HttpResponse r = router_.handle(req);
  const auto status = static_cast<QHttpServerResponder::StatusCode>(r.status);
  // Without a content type only the status and the headers below are sent; any body in r is left
  // out.
  QHttpServerResponse out = r.content_type.empty()
                                ? QHttpServerResponse(status)
                                : QHttpServerResponse(QByteArray::fromStdString(r.content_type),
                                                      QByteArray::fromStdString(r.body), status);
  for (const auto& [name, value] : r.headers) out.addHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  out.write(makeResponder(request, socket));
  return true;
}

void HttpFront::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  if (upgrade_answered_) {
    // Cleared after one use, so that the next request without a route gets its 404 again.
    upgrade_answered_ = false;
    return;
  }
  QHttpServerResponse out(QByteArrayLiteral("application/json"), QByteArrayLiteral("{\"error\":\"no such route\",\"ok\":false}"),
                          QHttpServerResponder::StatusCode::NotFound);
  out.write(makeResponder(request, socket));
}

}  // namespace core_sim
