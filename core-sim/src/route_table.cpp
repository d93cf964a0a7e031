/*
 * Matches a request's path segments against an ordered table of rows and runs the first row that
 * fits, with guards in front of rows that change state. make_route_table() fills the table area by
 * area, and that order decides between overlapping patterns. A guard's refusal is final and does
 * not pass the request to later rows. The small builders at the end give the routes a common shape
 * for JSON, errors and stored text.
 */
#include "route_table.h"

#include <algorithm>
#include <cctype>

#include "files.h"

namespace core_sim {

std::string RouteCall::query(const char* key) const {
  const auto it = q.find(key);
  return it == q.end() ? std::string() : it->second;
}

// A call built without a request has no headers: cross_site_refusal() then lets it pass, while
// page_origin_refusal() refuses it.
std::optional<std::string> RouteCall::header(std::string_view lower_name) const {
  if (!request) return std::nullopt;
  return request->header(lower_name);
}

std::string cross_site_refusal(const RouteCall& call) {
  const auto site = call.header("sec-fetch-site");
  if (!site) return {};
  std::string v = *site;
  std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (v == "cross-site" || v == "same-site") return "cross-site request";
  return {};
}

// Here a missing header means refusal, the reverse of the cross-site check, and the origin must
// match exactly.
std::string page_origin_refusal(const RouteCall& call) {
  const auto origin = call.header("origin");
  return origin && *origin == kPageOrigin ? std::string() : std::string("not sent by our pages");
}

std::optional<HttpResponse> answer_route(const RouteTable& table, const RouteCall& call, CoreLog* log) {
  for (const Route& route : table) {
    // Equal lengths are required, so a pattern never matches as a prefix, and the index into
    // call.seg below stays in range.
    if (route.pattern.size() != call.seg.size()) continue;
    bool fits = true;
    for (size_t i = 0; i < route.pattern.size() && fits; ++i) {
      fits = route.pattern[i].empty() || route.pattern[i] == call.seg[i];
    }
    // The condition runs only once the pattern has fitted, so it can rely on the number of
    // segments.
    if (!fits || (route.when && !route.when(call))) continue;
    if (route.changes_state || route.pages_only) {
      // A HEAD is a read by its definition: clients and proxies send it freely.
      if (call.request && call.request->method == "HEAD") {
        HttpResponse r = failure(405, "this route answers GET only");
        r.headers.emplace_back("Allow", "GET");
        return r;
      }
      // When a row sets both flags, the origin check alone is used.
      const std::string why = route.pages_only ? page_origin_refusal(call) : cross_site_refusal(call);
      if (!why.empty()) {
        if (log) {
          std::string path;
          for (const std::string& s : call.seg) path += "/" + s;
          log->warn("http_refused", {{"why", why}, {"path", path.substr(0, 120)}});
        }
        return failure(403, why);
      }
    }
    return route.answer(call);
  }
  return std::nullopt;
}

// The areas receive copies of one shared pointer, so a route that keeps its copy keeps the
// environment alive.
RouteTable make_route_table(const std::shared_ptr<const RouteEnv>& env) {
  RouteTable table;
  add_section_routes(table, env);
  add_overlay_routes(table, env);
  add_chat_routes(table, env);
  add_engineer_routes(table, env);
  add_deck_routes(table, env);
  add_stream_routes(table, env);
  return table;
}

HttpResponse json_answer(const json& body, int status) {
  HttpResponse r;
  r.status = status;
  r.body = dump_compact(body);
  return r;
}

HttpResponse failure(int status, const std::string& error) { return json_answer({{"ok", false}, {"error", error}}, status); }

HttpResponse stored_text(const std::filesystem::path& file) {
  const auto bytes = read_file(file);
  if (!bytes) return failure(404, "nothing stored");
  HttpResponse r;
  r.content_type = "text/plain; charset=utf-8";
  r.body = *bytes;
  return r;
}

// An empty text passes for any test; a caller that needs at least one character must check that
// itself.
bool all_of_chars(const std::string& s, bool (*ok)(char)) { return std::all_of(s.begin(), s.end(), ok); }
bool lower_digit_us(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }
bool lower_us(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

}  // namespace core_sim
