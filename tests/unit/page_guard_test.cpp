// Which permission requests a window's page is granted: the microphone for our own
// pages only, nothing else, and nothing at all for a page from elsewhere.
#include <gtest/gtest.h>

#include <QUrl>
#include <QWebEnginePage>

#include "webview/page_guard.h"

TEST(PageGuard, OnlyOurOwnPagesGetTheMicrophone) {
  struct Case {
    bool own_pages;
    const char* origin;
    QWebEnginePage::Feature feature;
    bool granted;
  };
  const Case cases[] = {
      {true, "ombrik://localhost/", QWebEnginePage::MediaAudioCapture, true},
      {true, "ombrik://localhost", QWebEnginePage::MediaAudioCapture, true},
      {true, "ombrik://localhost/", QWebEnginePage::MediaVideoCapture, false},
      {true, "ombrik://localhost/", QWebEnginePage::MediaAudioVideoCapture, false},
      {true, "ombrik://localhost/", QWebEnginePage::Notifications, false},
      {true, "ombrik://localhost/", QWebEnginePage::Geolocation, false},
      {true, "ombrik://elsewhere/", QWebEnginePage::MediaAudioCapture, false},
      {true, "https://localhost/", QWebEnginePage::MediaAudioCapture, false},
      {false, "ombrik://localhost/", QWebEnginePage::MediaAudioCapture, false},
      {false, "https://alerts.example/", QWebEnginePage::MediaAudioCapture, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(webview::permission_granted(c.own_pages, QUrl(c.origin), c.feature), c.granted)
        << c.own_pages << " " << c.origin << " " << c.feature;
  }
}

TEST(PageGuard, AnOutsideWindowGoesOnlyToWebAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"https://alerts.example/w", true}, {"http://127.0.0.1:8080/", true}, {"ombrik://localhost/index.html", false},
      {"file:///etc/passwd", false},      {"javascript:alert(1)", false},   {"data:text/html,x", false},
      {"https://", false},
  };
  for (const auto& [url, allowed] : cases) {
    EXPECT_EQ(webview::outside_address_allowed(QUrl(url, QUrl::StrictMode)), allowed) << url;
  }
}

// A window of our own pages goes nowhere else, in its main frame or a frame, however it is
// asked; a web link the user follows opens in the desktop's browser instead.
TEST(PageGuard, AnOwnWindowLoadsOnlyOurOwnPages) {
  using webview::OwnNavigation;
  struct Case {
    const char* url;
    bool link;
    OwnNavigation want;
  };
  const Case cases[] = {
      {"ombrik://localhost/index.html", false, OwnNavigation::load},
      {"ombrik://localhost/x", true, OwnNavigation::load},
      {"ombrik://LOCALHOST/chat_settings.html?tab=1", false, OwnNavigation::load},
      {"ombrik://otherhost/index.html", false, OwnNavigation::refuse},
      {"ombrik://otherhost/index.html", true, OwnNavigation::refuse},
      {"ombrik://localhost.evil.example/", false, OwnNavigation::refuse},
      {"https://example.com/", false, OwnNavigation::refuse},
      {"http://127.0.0.1:8080/", false, OwnNavigation::refuse},
      {"https://example.com/help", true, OwnNavigation::open_outside},
      {"http://127.0.0.1:8080/", true, OwnNavigation::open_outside},
      {"file:///etc/passwd", false, OwnNavigation::refuse},
      {"file:///etc/passwd", true, OwnNavigation::refuse},
      {"data:text/html,<script>x()</script>", false, OwnNavigation::refuse},
      {"javascript:alert(1)", true, OwnNavigation::refuse},
      {"blob:ombrik://localhost/0b3c", false, OwnNavigation::refuse},
      {"about:blank", false, OwnNavigation::refuse},
      {"chrome://settings", true, OwnNavigation::refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(webview::own_window_navigation(QUrl(c.url), c.link), c.want) << c.url << " " << c.link;
  }
}
