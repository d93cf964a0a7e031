#pragma once
// The /ombrik/... routes as a table: each area of the core adds its own rows
// (add_*_routes, one file per area), and the router answers a request from the first
// row whose pattern and condition fit it.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_dir.h"
#include "common.h"
#include "core_log.h"
#include "routes.h"

namespace core_sim {

class Race;

// A request as a row sees it: the decoded path segments and query, and the request
// itself for its headers (none in tests that build a call by hand).
struct RouteCall {
  const std::vector<std::string>& seg;
  const std::map<std::string, std::string>& q;
  const HttpRequest* request = nullptr;

  // The query member; an empty text when absent.
  std::string query(const char* key) const;
  std::optional<std::string> header(std::string_view lower_name) const;
};

struct Route {
  std::vector<std::string> pattern;  // one word per path segment; "" matches any one segment
  // A further condition on the segments; a row it refuses leaves the request to later rows.
  std::function<bool(const RouteCall&)> when;
  std::function<HttpResponse(const RouteCall&)> answer;
  // A GET that changes something (a button, a toggle): answered only when no page of
  // another site sent it, since any web page the user opens can make the browser send
  // a GET to a loopback address.
  bool changes_state = false;
  // Stricter, for a state-changing route that only the program's own pages call: answered
  // only when the request carries our pages' origin. A browser sends no Origin with an
  // image, a link or a form GET, so a page elsewhere cannot set it off by any of them.
  bool pages_only = false;
};

// Why a state-changing GET is refused: the browser marked it as sent by a page of
// another site (Sec-Fetch-Site "cross-site" or "same-site", which covers another port
// on this machine). Empty when allowed: our own pages are same-origin, and the Stream
// Deck, scripts and an address typed by the user send "none" or no such header.
std::string cross_site_refusal(const RouteCall& call);
// Why a `pages_only` request is refused: it does not carry our pages' origin. Empty when
// it does (our pages are of another site than the loopback address, so the cross-site
// mark says nothing about them).
std::string page_origin_refusal(const RouteCall& call);

using RouteTable = std::vector<Route>;

// What the rows of every area reach: the application folder, the race, the hooks and the log.
struct RouteEnv {
  AppPaths paths;
  Race& race;
  RouterHooks hooks;
  CoreLog& log;
};

// The answer of the first row that fits; nothing when none does. A state-changing row
// refuses a cross-site request with 403, a `pages_only` one any request without our
// pages' origin, logged to `log` when one is given; either refuses a HEAD with 405
// without running.
std::optional<HttpResponse> answer_route(const RouteTable& table, const RouteCall& call, CoreLog* log = nullptr);

HttpResponse json_answer(const json& body, int status = 200);
HttpResponse failure(int status, const std::string& error);
// A stored file's text as plain text; 404 "nothing stored" when it cannot be read.
HttpResponse stored_text(const std::filesystem::path& file);

bool all_of_chars(const std::string& s, bool (*ok)(char));
bool lower_digit_us(char c);  // a-z, 0-9, '_'
bool lower_us(char c);        // a-z, '_'

// Every area's rows, in the order they are tried.
RouteTable make_route_table(const std::shared_ptr<const RouteEnv>& env);

// The areas, in the order their rows are tried.
void add_section_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env);
void add_overlay_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env);
void add_chat_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env);
void add_engineer_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env);
void add_deck_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env);
void add_stream_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env);

}  // namespace core_sim
