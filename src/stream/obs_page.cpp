/*
 * Lets an address through to the opener only if each of its parts passes: the loopback prefix,
 * then the page name, then the query. The parts are matched against small character sets, not
 * decoded, so a percent sign, a further slash or a fragment is refused.
 */
#include "stream/obs_page.h"

#include <algorithm>

#include "common/text.h"

using nlohmann::json;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

bool page_ok(std::string_view page) {
  constexpr std::string_view ext = ".html";
  // The length test comes first so that the subtraction cannot wrap below zero; it also refuses a
  // bare ".html".
  if (page.size() <= 5 || page.substr(page.size() - ext.size()) != ext) return false;
  return std::all_of(page.begin(), page.end(), [](char c) { return is_lower(c) || c == '.' || c == '_'; });
}

bool query_ok(std::string_view query) {
  // Both accepted prefixes are 7 characters long, so 39 leaves up to 32 for the value, and
  // "layout=" with no value passes.
  if (query.size() < 7 || query.size() > 39) return false;
  if (query.substr(0, 7) != "layout=" && query.substr(0, 7) != "aspect=") return false;
  return std::all_of(query.begin(), query.end(),
                     [](char c) { return is_lower(c) || is_upper(c) || is_digit(c) || c == '=' || c == '_'; });
}

}  // namespace

bool obs_address_ok(std::string_view url) {
  const std::optional<std::string_view> after_port = loopback_address_rest(url);
  // On an empty rest substr(0, 1) gives an empty text, not an exception, so an address ending at
  // the port is refused here and substr(1) below is in range.
  if (!after_port || after_port->substr(0, 1) != "/") return false;
  const std::string_view rest = after_port->substr(1);
  const size_t mark = rest.find('?');
  if (!page_ok(rest.substr(0, mark))) return false;
  // A lone "?" leaves an empty query, which query_ok refuses as too short.
  return mark == std::string_view::npos || query_ok(rest.substr(mark + 1));
}

bool open_obs_page(const std::string& url, const applog::Log& log, const ObsPageOpener& open) {
  if (!obs_address_ok(url)) {
    applog::log_warn(log, "obs_page_refused", {{"url", applog::cut_page_text(url, kObsRefusedLogChars)}});
    return false;
  }
  const bool ok = open(url);
  applog::log_info(log, "obs_page_open", {{"url", url}, {"ok", ok}});
  return ok;
}

void add_obs_page_command(webview::CommandTable& table, std::function<const applog::Log&()> log, ObsPageOpener open) {
  // Starts a program: on a worker (the default).
  table.add({"open_obs_page", {{"url", webview::ArgKind::text}}, [log, open](const json& a) -> Result<json> {
               return json(open_obs_page(a.at("url").get<std::string>(), log(), open));
             }});
}
