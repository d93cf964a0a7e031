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
