#pragma once
// The program's own pages: the files of ui/, built into the executable as Qt
// resources and served to every window under the scheme ombrik://localhost/.

#include <optional>
#include <string>
#include <string_view>

class QUrl;
class QWebEngineProfile;

namespace webview {

inline constexpr const char* kAssetScheme = "ombrik";
inline constexpr const char* kAssetHost = "localhost";

// The resource path (":/ui/...") for a URL path; none for a path that is empty, ends
// in a folder, or holds a "..", "." or empty segment, a backslash or a control character.
std::optional<std::string> asset_resource_path(std::string_view url_path);

// The content type the file's extension calls for.
std::string asset_mime_type(std::string_view path);

// Must run before the application object exists.
void register_asset_scheme();

// Serves the scheme on a profile (the engine's default one when none is given); after
// the application exists. A profile that serves it already is left as it is.
void install_asset_scheme_handler(QWebEngineProfile* profile = nullptr);

// Whether the program has the page file (a path under ui/).
bool own_page_exists(std::string_view page);

// The bytes of a file of ui/ (a path under it); none when the program has no such file.
std::optional<std::string> own_asset_text(std::string_view path);

// ombrik://localhost/<page>
QUrl page_url(std::string_view page);

// A URL of the program's own pages: the scheme and host above.
bool is_own_page(const QUrl& url);

}  // namespace webview
