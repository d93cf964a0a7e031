/*
 * Answers the core's HTTP requests and decides whether a WebSocket upgrade may go ahead. handle()
 * first checks Host and Origin, then the method, then splits and decodes the path; paths under
 * "ombrik" go to the route table and the others to page(). The shared headers are added at the
 * end, so refusals and errors carry them too. upgrade_refusal() uses the same Host and Origin
 * check, which depends on port_ being the port really served.
 */
#include "routes.h"

#include <cctype>

#include "files.h"
#include "route_table.h"

namespace core_sim {

namespace {

// The type comes from the text after the last dot, in any case, so "A.WOFF2" is a font. It has to
// be right because handle() sends "nosniff": browsers then refuse a script or style sheet served
// under the fallback type.
std::string mime_of(const std::string& path) {
  const auto dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "json") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "ico") return "image/x-icon";
  if (ext == "woff2") return "font/woff2";
  if (ext == "woff") return "font/woff";
  if (ext == "ttf") return "font/ttf";
  if (ext == "otf") return "font/otf";
  if (ext == "wav") return "audio/wav";
  if (ext == "mp3") return "audio/mpeg";
  if (ext == "txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Names are compared exactly, so this works only if the stored names are lower-case as well. The
// first of several equal headers is returned.
std::optional<std::string> HttpRequest::header(std::string_view lower_name) const {
  for (const auto& [k, v] : headers) {
    if (k == lower_name) return v;
  }
  return std::nullopt;
}

std::optional<std::string> percent_decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      // Both hex digits must be present: "%41" becomes 'A' (4 * 16 + 1 = 65), while a text ending
      // in "%4" is refused. Decoded output is not scanned again, so "%2541" gives "%41".
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The first of repeated keys wins, and a part that does not decode is dropped without failing the
// rest: "a=1&a=2&b&c=%zz" gives a as "1", b as an empty text, and no c.
std::map<std::string, std::string> parse_query(std::string_view query) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view part = query.substr(start, end - start);
    if (!part.empty()) {
      const auto eq = part.find('=');
      // Without an '=', eq is npos and substr takes the whole part as the key.
      const auto key = percent_decode(part.substr(0, eq), true);
      const auto value = eq == std::string_view::npos ? std::optional<std::string>("") : percent_decode(part.substr(eq + 1), true);
      if (key && value && !out.count(*key)) out.emplace(*key, *value);
    }
    if (end == query.size()) break;
    start = end + 1;
  }
  return out;
}

// hooks_ gets its own copy before the body moves the parameter into the environment, since page()
// and the routes both need the hooks. The race and the log are held by reference and must outlive
// the router.
Router::Router(AppPaths paths, Race& race, RouterHooks hooks, CoreLog& log) : hooks_(hooks), log_(log) {
  routes_ = make_route_table(std::make_shared<const RouteEnv>(RouteEnv{std::move(paths), race, std::move(hooks), log}));
}

Router::~Router() = default;

// A missing header passes its check, since many clients that are not browsers send no Origin. On
// port 8775, the host "localhost:8775" is accepted and "example.test:8775" is refused. An empty
// text means allowed.
std::string Router::refusal(const HttpRequest& req) const {
  // A page elsewhere that gets this address through its own DNS name is refused
  // by the Host check; a page of another origin by the Origin check.
  if (const auto host = req.header("host")) {
    const std::string p = std::to_string(port_);
    const bool ok = *host == "127.0.0.1" || *host == "localhost" || *host == "127.0.0.1:" + p ||
                    *host == "localhost:" + p || *host == "[::1]:" + p;
    if (!ok) return "host not allowed";
  }
  if (const auto origin = req.header("origin")) {
    const std::string p = std::to_string(port_);
    const bool ok = *origin == kPageOrigin || *origin == "http://127.0.0.1:" + p || *origin == "http://localhost:" + p;
    if (!ok) return "origin not allowed";
  }
  return {};
}

std::string Router::upgrade_refusal(const HttpRequest& req) {
  std::string why = refusal(req);
  // The feed exists only at "/"; an earlier Host or Origin refusal keeps its own reason.
  if (why.empty() && req.path != "/") why = "no feed here";
  if (!why.empty()) {
    log_.warn("ws_refused", {{"why", why}, {"origin", req.header("origin").value_or("").substr(0, 120)},
                             {"path", req.path.substr(0, 120)}});
  }
  return why;
}

HttpResponse Router::handle(const HttpRequest& req) {
  HttpResponse r;
  // The refusal check precedes the method check, so a foreign page's OPTIONS request gets 403 and
  // no list of methods.
  if (const std::string why = refusal(req); !why.empty()) {
    log_.warn("http_refused", {{"why", why}, {"path", req.path.substr(0, 120)}});
    r = failure(403, why);
  } else if (req.method == "OPTIONS") {
    r.status = 204;
    r.content_type.clear();
    r.headers.emplace_back("Access-Control-Allow-Methods", "GET");
  } else if (req.method != "GET" && req.method != "HEAD") {
    r = failure(405, "only GET is served");
    r.headers.emplace_back("Allow", "GET, HEAD");
  } else {
    // Split the raw path first, so an escaped '/' stays inside its segment.
    std::vector<std::string> seg;
    bool bad = false;
    // Starts after the leading '/', whose presence is checked below the loop. "/ombrik/a%2Fb"
    // gives "ombrik" and "a/b"; "/" gives one empty segment, and an empty path gives none.
    size_t start = 1;
    while (start <= req.path.size()) {
      size_t end = req.path.find('/', start);
      if (end == std::string::npos) end = req.path.size();
      auto part = percent_decode(std::string_view(req.path).substr(start, end - start), false);
      if (!part) bad = true;
      else seg.push_back(*part);
      if (end == req.path.size()) break;
      start = end + 1;
    }
    if (bad || req.path.empty() || req.path.front() != '/') {
      r = failure(400, "bad path");
    } else if (!seg.empty() && seg[0] == "ombrik") {
      const auto query = parse_query(req.query);
      // RouteCall holds references to seg and query, so both must stay alive until the route has
      // answered.
      r = answer_route(routes_, RouteCall{seg, query, &req}, &log_).value_or(failure(404, "no such route"));
      r.headers.emplace_back("Cache-Control", "no-store");
    } else {
      std::string rel;
      // The decoded segments are joined again, so page() checks the path in the form it will be
      // read in, with an escaped '/' or '.' already plain.
      for (size_t i = 0; i < seg.size(); ++i) rel += (i ? "/" : "") + seg[i];
      r = page(rel);
    }
  }
  // Cross-origin answers go to the program's own pages only.
  if (const auto origin = req.header("origin"); origin && *origin == kPageOrigin && r.status != 403) {
    r.headers.emplace_back("Access-Control-Allow-Origin", std::string(kPageOrigin));
    r.headers.emplace_back("Vary", "Origin");
  }
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  // A HEAD runs the same path as a GET and loses its body last, so its status and headers are
  // those the GET would give, except on routes that refuse HEAD.
  if (req.method == "HEAD") r.body.clear();
  return r;
}

HttpResponse Router::page(const std::string& path) {
  // The path is checked before the hook sees it. A refused path, an unset hook and an absent page
  // give the same 404.
  if (!is_safe_relative_path(path) || !hooks_.read_page) return failure(404, "no such page");
  const auto bytes = hooks_.read_page(path);
  if (!bytes) return failure(404, "no such page");
  HttpResponse r;
  r.content_type = mime_of(path);
  r.body = *bytes;
  // "no-cache" lets a browser keep the page but makes it ask again before reuse, unlike the
  // "no-store" on the routes' answers.
  r.headers.emplace_back("Cache-Control", "no-cache");
  // The pages' own policy sits in their markup, where frame-ancestors is ignored: no
  // other site may frame a page of this core.
  r.headers.emplace_back("Content-Security-Policy", "frame-ancestors 'none'");
  return r;
}

}  // namespace core_sim
