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
// asked; a web address the user opens as a new window goes to the desktop's browser instead.
TEST(PageGuard, AnOwnWindowLoadsOnlyOurOwnPages) {
  using webview::OwnNavigation;
  using webview::OwnRequest;
  constexpr OwnRequest nav = OwnRequest::navigation;
  constexpr OwnRequest user = OwnRequest::user_new_window;
  constexpr OwnRequest script = OwnRequest::script_new_window;
  struct Case {
    const char* url;
    OwnRequest how;
    OwnNavigation want;
  };
  const Case cases[] = {
      {"ombrik://localhost/index.html", nav, OwnNavigation::load},
      {"ombrik://localhost/x", nav, OwnNavigation::load},
      {"ombrik://LOCALHOST/chat_settings.html?tab=1", nav, OwnNavigation::load},
      {"ombrik://localhost/x", user, OwnNavigation::refuse},
      {"ombrik://otherhost/index.html", nav, OwnNavigation::refuse},
      {"ombrik://otherhost/index.html", user, OwnNavigation::refuse},
      {"ombrik://localhost.evil.example/", nav, OwnNavigation::refuse},
      // A script's `location.href` comes as a link clicked: only a new window the user
      // asked for reaches the desktop's browser.
      {"https://example.com/", nav, OwnNavigation::refuse},
      {"http://127.0.0.1:8080/", nav, OwnNavigation::refuse},
      {"https://example.com/help", user, OwnNavigation::open_outside},
      {"http://127.0.0.1:8080/", user, OwnNavigation::open_outside},
      {"https://example.com/help", script, OwnNavigation::refuse},
      {"file:///etc/passwd", nav, OwnNavigation::refuse},
      {"file:///etc/passwd", user, OwnNavigation::refuse},
      {"data:text/html,<script>x()</script>", nav, OwnNavigation::refuse},
      {"javascript:alert(1)", user, OwnNavigation::refuse},
      {"blob:ombrik://localhost/0b3c", nav, OwnNavigation::refuse},
      {"about:blank", nav, OwnNavigation::refuse},
      {"chrome://settings", user, OwnNavigation::refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(webview::own_window_navigation(QUrl(c.url), c.how), c.want) << c.url << " " << static_cast<int>(c.how);
  }
}
