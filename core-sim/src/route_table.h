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
#include <vector>

#include "app_dir.h"
#include "common.h"
#include "core_log.h"
#include "routes.h"

namespace core_sim {

class Race;

// A request as a row sees it: the decoded path segments and query.
struct RouteCall {
  const std::vector<std::string>& seg;
  const std::map<std::string, std::string>& q;

  // The query member; an empty text when absent.
  std::string query(const char* key) const;
};

struct Route {
  std::vector<std::string> pattern;  // one word per path segment; "" matches any one segment
  // A further condition on the segments; a row it refuses leaves the request to later rows.
  std::function<bool(const RouteCall&)> when;
  std::function<HttpResponse(const RouteCall&)> answer;
};

using RouteTable = std::vector<Route>;

// What the rows of every area reach: the application folder, the race, the hooks and the log.
struct RouteEnv {
  AppPaths paths;
  Race& race;
  RouterHooks hooks;
  CoreLog& log;
};

// The answer of the first row that fits; nothing when none does.
std::optional<HttpResponse> answer_route(const RouteTable& table, const RouteCall& call);

HttpResponse json_answer(const json& body, int status = 200);
HttpResponse failure(int status, const std::string& error);
// A stored file's text as plain text; 404 "nothing stored" when it cannot be read.
HttpResponse stored_text(const std::filesystem::path& file);

bool all_of_chars(const std::string& s, bool (*ok)(char));
bool lower_digit_us(char c);  // a-z, 0-9, '_'
bool lower_us(char c);        // a-z, '_'

// The areas, in the order their rows are tried.
void add_section_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env);
void add_overlay_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env);
void add_chat_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env);
void add_engineer_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env);
void add_deck_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env);

}  // namespace core_sim
