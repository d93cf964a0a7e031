#pragma once
// The core's HTTP GET routes, as plain request-in, response-out logic: the checks
// of who may ask (loopback host names, the program's own page origin), the
// settings sections, the pit dash, telemetry references, track map, heart rate,
// blind spot, G-force, chat, alerts, engineer, stored pictures, the Stream Deck
// and scroll buttons, and the embedded pages for OBS.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_dir.h"
#include "chat_script.h"
#include "common.h"
#include "core_log.h"
#include "engineer_engine.h"

namespace core_sim {

class Race;

// The origin of the program's own embedded pages (the overlay windows' scheme).
inline constexpr std::string_view kPageOrigin = "ombrik://localhost";

struct HttpRequest {
  std::string method = "GET";
  std::string path = "/";   // percent-encoded, as it came
  std::string query;        // percent-encoded, without the '?'
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case

  std::optional<std::string> header(std::string_view lower_name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

class ScriptedPitDash;

struct RouterHooks {
  // A page file by its path under the page folder; nothing when there is none.
  std::function<std::optional<std::string>(const std::string&)> read_page;
  std::function<void()> want_cars;     // a Track Map asked: send `cars` for a while
  std::function<void()> want_spotter;  // a Blind Spot asked: send `spotter` for a while
  std::function<int64_t()> now_ms;     // Unix milliseconds
  // Scripted mode: the Pit Dash's state as the script set it (the race's own while it
  // has set none).
  ScriptedPitDash* pitdash = nullptr;
  // Scripted mode: true while the script has the telemetry reference routes fail.
  std::function<bool()> refs_failing;
  // What a script set the Track Map's state to: compact JSON, "fail", or empty (the race's).
  std::function<std::string()> trackmap_answer;
  // The chat script (`--chat-script`), played from the router's making; none: no script.
  std::shared_ptr<const ChatScript> chat_script;
  // What the Engineer hears (`--engineer-heard`); none: no recogniser.
  std::shared_ptr<const EngineerHeard> engineer_heard;
};

// Decodes %XX escapes (and '+' as a space when asked); nothing for a broken escape.
std::optional<std::string> percent_decode(std::string_view s, bool plus_is_space);
std::map<std::string, std::string> parse_query(std::string_view query);

struct Route;

// Answers a request: the checks of who may ask, the embedded pages, and the /ombrik/
// routes from a table that each area fills (route_table.h).
class Router {
 public:
  Router(AppPaths paths, Race& race, RouterHooks hooks, CoreLog& log);
  ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  void set_port(int port) { port_ = port; }
  HttpResponse handle(const HttpRequest& req);

  // Checks of the request's Host and Origin headers; an empty text when allowed.
  std::string refusal(const HttpRequest& req) const;
  // The same for a WebSocket upgrade, which is only served at the root; logs a refusal.
  std::string upgrade_refusal(const HttpRequest& req);

 private:
  HttpResponse page(const std::string& path);

  RouterHooks hooks_;
  CoreLog& log_;
  int port_ = 0;
  std::vector<Route> routes_;
};

}  // namespace core_sim
