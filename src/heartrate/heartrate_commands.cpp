/*
 * Lets the page run a fixed set of heart-rate operations in a helper process and open a small set
 * of addresses in the default program. A call is checked against the known operations, run with a
 * time limit, and its answer normalised before it is logged and returned. An address is either a
 * constant or must pass a check first. Both commands ask for the log at each call rather than
 * holding one.
 */
#include "heartrate/heartrate_commands.h"

#include <array>

#include "common/text.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

using nlohmann::json;

namespace {

constexpr std::array<std::string_view, 7> kOps = {"token-status", "token-set",   "token-clear", "connect-start",
                                                  "connect-poll", "token-test", "ble-scan"};
constexpr int64_t kScanLimitSecs = 60;
constexpr int64_t kCallLimitSecs = 20;

// Space is 32 and so is refused along with control characters, and bytes above 126 rule out
// non-ASCII look-alikes. Empty text passes here, so callers need their own length rule.
bool printable_ascii(std::string_view text) {
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 33 || code > 126) return false;
  }
  return true;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

bool heartrate_op_known(std::string_view op) {
  for (std::string_view known : kOps) {
    if (op == known) return true;
  }
  return false;
}

int64_t heartrate_call_limit_secs(std::string_view op) { return op == "ble-scan" ? kScanLimitSecs : kCallLimitSecs; }

std::string heartrate_error_word(const json& error) { return helper_error_word(error); }

json heartrate_call(std::string_view op, std::string_view args, const HeartrateCallPlace& place, int64_t limit_secs,
                    const applog::Log& log) {
  // An unknown operation is answered here, before a process is started with it as an argument.
  if (!heartrate_op_known(op)) return helper_error_answer("unknown");
  ToolEnv env = {{"OMBRIK_APP_DIR", place.app_dir.string()}, {"OMBRIK_BLE_BUILT", "1"}};
  if (place.shell_exe) env.emplace_back("OMBRIK_SHELL_EXE", place.shell_exe->string());
  json answer = run_helper_timed_with_input({"heartrate", std::string(op)}, args, env, limit_secs, place.tool);
  // Only the boolean true counts as success; a missing value, 1 or "true" does not. Writing the
  // result back gives the page a boolean in every case.
  const bool ok = answer.value("ok", json()) == json(true);
  answer["ok"] = ok;
  std::string error;
  if (!ok) {
    // The reduced word replaces the tool's own error text in the answer as well as in the log, so
    // longer detail reaches neither.
    error = heartrate_error_word(answer.value("error", json()));
    answer["error"] = error;
  }
  if (op == "ble-scan") {
    answer["ble_built"] = true;
    const auto devices = answer.find("devices");
    // Only the number of devices is logged, not their names or addresses; a missing or non-array
    // list counts as 0.
    const int64_t count = devices != answer.end() && devices->is_array() ? static_cast<int64_t>(devices->size()) : 0;
    applog::log_info(log, "heartrate_call", {{"op", op}, {"ok", ok}, {"error", error}, {"devices", count}});
  } else {
    applog::log_info(log, "heartrate_call", {{"op", op}, {"ok", ok}, {"error", error}});
  }
  return answer;
}

bool pulsoid_verify_address_ok(std::string_view url) {
  if (!printable_ascii(url)) return false;
  const std::string service = std::string("https://") + kPulsoidDomain + "/";
  // The prefix ends in a slash, which closes the host name: a longer host that merely begins with
  // the domain does not match. The prefix is itself 20 characters, so the lower bound admits the
  // bare root page.
  if (url.size() >= 20 && url.size() <= 299 && starts_with(url, service)) return true;
  return url.size() <= 119 && loopback_address_rest(url).has_value();
}

bool open_pulsoid(std::string_view which, const std::optional<std::string>& url, const applog::Log& log,
                  const AddressOpener& open) {
  std::string address;
  if (which == "keys") {
    address = kPulsoidTokenPage;
  } else if (which == "verify") {
    if (!url || !pulsoid_verify_address_ok(*url)) {
      // The refused address is left out of the log; only the kind of request is recorded.
      applog::log_warn(log, "pulsoid_open_refused", {{"which", "verify"}});
      return false;
    }
    address = *url;
  } else {
    // Any other kind opens nothing and leaves no log line.
    return false;
  }
  const bool ok = open(address);
  applog::log_info(log, "pulsoid_open", {{"which", which}, {"ok", ok}});
  return ok;
}

void add_heartrate_commands(webview::CommandTable& table, std::function<const applog::Log&()> log,
                            std::filesystem::path app_dir) {
  // The tool may run a Bluetooth scan for most of a minute: beside the page's queue.
  table.add({"heartrate_call",
             {{"op", webview::ArgKind::text}, {"args", webview::ArgKind::text}},
             [log, app_dir](const json& a) -> Result<json> {
               const std::string op = a.at("op").get<std::string>();
               const HeartrateCallPlace place{app_dir, platform::executable_path(), current_tool_place()};
               // The answer is dumped, so the page receives JSON as text and must parse it itself.
               return json(heartrate_call(op, a.at("args").get<std::string>(), place, heartrate_call_limit_secs(op),
                                          log())
                               .dump());
             },
             webview::RunsOn::long_wait});
  // Starts a program: on a worker (the default).
  table.add({"open_pulsoid",
             {{"which", webview::ArgKind::text}, {"url", webview::ArgKind::text, true}},
             [log](const json& a) -> Result<json> {
               std::optional<std::string> url;
               // A null url counts as absent, which "keys" ignores and "verify" refuses.
               if (a.contains("url") && a.at("url").is_string()) url = a.at("url").get<std::string>();
               return json(open_pulsoid(a.at("which").get<std::string>(), url, log(), platform::open_in_default_app));
             }});
}
