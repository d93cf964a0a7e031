/*
 * Maps URLs of the program's own scheme to Qt resources and answers the engine's requests for
 * them. A request passes the host check, then asset_resource_path, which refuses the path or
 * yields the resource name to open; asset_mime_type picks the content type from that same name.
 * The direct lookups, own_page_exists and own_asset_text, go through the same path check, so a
 * path refused in a request is refused there too.
 */
#include "webview/asset_scheme.h"

#include <cctype>

#include <QBuffer>
#include <QFile>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include "common/text.h"

namespace webview {

std::optional<std::string> asset_resource_path(std::string_view url_path) {
  if (url_path.empty() || url_path.front() != '/') return std::nullopt;
  std::string_view rest = url_path.substr(1);
  if (rest.empty() || rest.back() == '/') return std::nullopt;
  size_t start = 0;
  // Segments are compared whole: "a/../b" fails at "..", while "a..b" passes.
  while (start <= rest.size()) {
    const size_t slash = rest.find('/', start);
    const std::string_view seg = rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (seg.empty() || seg == "." || seg == "..") return std::nullopt;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Read as unsigned, the bytes of a non-ASCII UTF-8 name stay above 0x7f; as negative chars they
  // would fall under 0x20 and be refused.
  for (const unsigned char c : rest) {
    if (c < 0x20 || c == 0x7f || c == '\\') return std::nullopt;
  }
  return ":/ui/" + std::string(rest);
}

std::string asset_mime_type(std::string_view path) {
  const size_t dot = path.rfind('.');
  // Without a dot the extension is empty and the generic type is used. The search spans the whole
  // path, so "a.b/c" yields "b/c", which matches nothing either.
  const std::string ext = ascii_lower(dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1));
  if (ext == "html" || ext == "htm") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "json") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "ico") return "image/x-icon";
  if (ext == "woff2") return "font/woff2";
  if (ext == "woff") return "font/woff";
  if (ext == "ttf") return "font/ttf";
  if (ext == "otf") return "font/otf";
  if (ext == "mp3") return "audio/mpeg";
  if (ext == "wav") return "audio/wav";
  if (ext == "ogg") return "audio/ogg";
  if (ext == "txt") return "text/plain";
  return "application/octet-stream";
}

namespace {

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String(kAssetHost)) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    // Decoded before the check, so that an escaped slash or backslash is judged as the character
    // it stands for.
    const QByteArray raw_path = url.path(QUrl::FullyDecoded).toUtf8();
    const auto path = asset_resource_path(std::string_view(raw_path.constData(), static_cast<size_t>(raw_path.size())));
    if (!path) {
      job->fail(QWebEngineUrlRequestJob::UrlInvalid);
      return;
    }
    QFile file(QString::fromStdString(*path));
    if (!file.open(QIODevice::ReadOnly)) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    // The job owns the buffer and frees it when the request ends.
    auto* buffer = new QBuffer(job);
    // The content is copied into the buffer because the engine may read it after this function has
    // returned and closed the file.
    buffer->setData(file.readAll());
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray::fromStdString(asset_mime_type(*path)), buffer);
  }
};

}  // namespace

void register_asset_scheme() {
  QWebEngineUrlScheme scheme(kAssetScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure, so pages may use what browsers keep for secure contexts; CORS-enabled, so
  // scripts and XHR of the same page work.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void install_asset_scheme_handler(QWebEngineProfile* profile) {
  if (!profile) profile = QWebEngineProfile::defaultProfile();
  // Without this, a repeated call would create another handler, kept alive by the profile as its
  // parent.
  if (profile->urlSchemeHandler(kAssetScheme)) return;
  profile->installUrlSchemeHandler(kAssetScheme, new AssetSchemeHandler(profile));
}

bool own_page_exists(std::string_view page) {
  const auto path = asset_resource_path("/" + std::string(page));
  return path && QFile::exists(QString::fromStdString(*path));
}

std::optional<std::string> own_asset_text(std::string_view path) {
  const auto resource = asset_resource_path("/" + std::string(path));
  if (!resource) return std::nullopt;
  QFile file(QString::fromStdString(*resource));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // An empty file gives an empty string, which callers can tell from a missing one.
  return file.readAll().toStdString();
}

QUrl page_url(std::string_view page) {
  QUrl url;
  url.setScheme(kAssetScheme);
  url.setHost(kAssetHost);
  // setPath takes decoded text, so a '?' or '#' in the page name stays part of the path and starts
  // no query or fragment.
  url.setPath("/" + QString::fromUtf8(page.data(), static_cast<qsizetype>(page.size())));
  return url;
}

bool is_own_page(const QUrl& url) {
  // QUrl keeps scheme and host in lower case, so an exact comparison is enough.
  return url.scheme() == QLatin1String(kAssetScheme) && url.host() == QLatin1String(kAssetHost);
}

}  // namespace webview
