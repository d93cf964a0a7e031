// The TikFinity row of the Multi Chat settings probes with real WebSocket connections:
// here against a WebSocket server of the test and a port where nothing listens.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include "overlay_run.h"
#include "page_test.h"
#include "test_util.h"
#include "x_session.h"

namespace {

TEST(ChatTikFinityPage, FindsTheAppsEventServerAndSaysWhenItIsMissing) {
  QWebSocketServer server(QStringLiteral("tikfinity stand-in"), QWebSocketServer::NonSecureMode);
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&server, &QWebSocketServer::newConnection, [&server] {
    while (QWebSocket* s = server.nextPendingConnection()) QObject::connect(s, &QWebSocket::disconnected, s, &QObject::deleteLater);
  });
  const uint16_t closed = e2e::free_tcp_port();
  ASSERT_NE(closed, 0);

  std::string error;
  auto x = e2e::XSession::start({}, error);
  ASSERT_TRUE(x) << error;
  testutil::TempDir dir;
  auto session = e2e::PageSession::open(*x, dir.path(), error);
  ASSERT_TRUE(session) << error;
  for (const auto& [module, err] : session->load({"runtime/overlay_pause.js", "settings/chat_status.js", "chat/chat_tikfinity.js"})) {
    ADD_FAILURE() << module << ": " << err;
  }
  const auto script = e2e::source_dir() / "tests/e2e/scenarios/chat_tikfinity.js";
  ASSERT_EQ(session->define(script, {{"open", server.serverPort()}, {"closed", closed}}), "");
  e2e::expect_cases(session->run());
}

}  // namespace
