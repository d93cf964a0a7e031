#include "webview/page_guard.h"

#include <utility>

#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWidget>

#include "platform/dialogs.h"
#include "webview/asset_scheme.h"

namespace webview {

namespace {

class OutsidePage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  // What a stranger's page writes to its console stays out of our logs and output.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

void open_outside(const QUrl& url) { platform::open_in_default_app(url.toString(QUrl::FullyEncoded).toStdString()); }

// A page that loads our own pages only: any other address, typed, linked, redirected
// to or asked by a script, in the main frame or a frame, is refused before it loads, so a
// page from elsewhere never runs beside the bridge and the channel's transport. A web
// address goes to the desktop's browser only as a new window the user asked for.
class OwnPage : public QWebEnginePage {
 public:
  template <typename... Args>
  explicit OwnPage(Args&&... args) : QWebEnginePage(std::forward<Args>(args)...) {
    connect(this, &QWebEnginePage::newWindowRequested, this, [](QWebEngineNewWindowRequest& request) {
      const OwnRequest how =
          request.isUserInitiated() ? OwnRequest::user_new_window : OwnRequest::script_new_window;
      if (own_window_navigation(request.requestedUrl(), how) == OwnNavigation::open_outside) {
        open_outside(request.requestedUrl());
      }
    });
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    return own_window_navigation(url, OwnRequest::navigation) == OwnNavigation::load;
  }
  // A request not taken above makes no window.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

}  // namespace

OwnNavigation own_window_navigation(const QUrl& url, OwnRequest how) {
  switch (how) {
    case OwnRequest::navigation:
      return url.isValid() && is_own_page(url) ? OwnNavigation::load : OwnNavigation::refuse;
    case OwnRequest::user_new_window:
      return outside_address_allowed(url) ? OwnNavigation::open_outside : OwnNavigation::refuse;
    case OwnRequest::script_new_window:
      return OwnNavigation::refuse;
  }
  return OwnNavigation::refuse;
}

QWebEnginePage* make_own_page(QWebEngineProfile* profile, QWidget* view) {
  return profile ? new OwnPage(profile, view) : new OwnPage(view);
}

bool permission_granted(bool own_pages, const QUrl& origin, int feature) {
  return own_pages && feature == QWebEnginePage::MediaAudioCapture && is_own_page(origin);
}

void answer_permission_requests(QWebEnginePage* page, bool own_pages) {
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page, own_pages](const QUrl& origin, QWebEnginePage::Feature feature) {
                     page->setFeaturePermission(origin, feature,
                                                permission_granted(own_pages, origin, feature)
                                                    ? QWebEnginePage::PermissionGrantedByUser
                                                    : QWebEnginePage::PermissionDeniedByUser);
                   });
  QObject::connect(page, &QWebEnginePage::fileSystemAccessRequested, page,
                   [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
  if (!own_pages) {
    QObject::connect(page, &QWebEnginePage::fullScreenRequested, page,
                     [](QWebEngineFullScreenRequest request) { request.reject(); });
    QObject::connect(page, &QWebEnginePage::registerProtocolHandlerRequested, page,
                     [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
  }
}

QWebEnginePage* make_outside_page(QWidget* view) {
  // No storage name: off the record, so the page keeps nothing on disk. No scheme
  // handler is installed on it, so our own pages cannot be reached from it.
  auto* profile = new QWebEngineProfile();
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                   [](QWebEngineDownloadRequest* download) { download->cancel(); });
  auto* page = new OutsidePage(profile, view);
  page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  // The profile may only go after its page.
  QObject::connect(page, &QObject::destroyed, profile, &QObject::deleteLater);
  answer_permission_requests(page, false);
  return page;
}

bool outside_address_allowed(const QUrl& url) {
  return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
         !url.host().isEmpty();
}

}  // namespace webview
