/*
 * Lets the pages send operations to the updater helper and ask for its status. A call passes the
 * list of known operations and the in-app updates switch before the helper starts, and an ok
 * answer to an operation that replaces the program's files begins the shell's shutdown. Both
 * commands return the answer as JSON text inside a JSON string, so the page has to parse it.
 */
#include "updater/updater_commands.h"

#include <array>
#include <string>

#include "app_dir.h"
#include "build_info.h"
#include "common/json_depth.h"
#include "updater/updater.h"
#include "webview/commands.h"

using json = nlohmann::json;

namespace {

// "startup", "healthy", "unhealthy" and "status" are sent by the shell itself and are left out, so
// a page cannot send them through updater_call.
constexpr std::array<std::string_view, 7> kOps = {"check", "download", "approve", "go-back",
                                                  "later", "set-channel", "note"};

// Just a boolean true counts; 1 or "true" would not start a shutdown.
bool answered_ok(const json& answer) {
  if (!answer.is_object()) return false;
  const auto it = answer.find("ok");
  return it != answer.end() && *it == json(true);
}

// An install now or a go back ends the shell so the updater can replace its files; an
// install at the next launch leaves it running.
bool ends_the_shell(std::string_view op, const json& args) {
  if (op == "go-back") return true;
  if (op != "approve") return false;
  const auto it = args.find("when");
  return it == args.end() || *it != json("next");
}

// Invalid UTF-8 in the answer is replaced, since the default dump would throw on it.
std::string answer_text(const json& answer) { return answer.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

bool updater_op_known(std::string_view op) {
  for (std::string_view known : kOps) {
    if (op == known) return true;
  }
  return false;
}

int64_t updater_call_limit_secs(std::string_view op) {
  return op == "download" ? kUpdaterDownloadSecs : kUpdaterCallSecs;
}

json updater_call(const UpdaterHost& host, std::string_view op, std::string_view args_text) {
  if (!updater_op_known(op)) return helper_error_answer("unknown");
  const json beta = host.read_beta();
  if (!inapp_updates_on(beta)) return helper_error_answer("off");
  json args = parse_json_bounded(args_text).value;
  const bool args_ok = args.is_object();
  if (!args_ok) args = json::object();
  // Arguments that are not a JSON object become "{}" for the helper and an empty object for
  // ends_the_shell, so both judge the same request: "approve" with "[]" is an install now.
  const json answer = run_updater_helper(host.app_dir, beta, op, args_ok ? args_text : std::string_view("{}"),
                                         updater_call_limit_secs(op), host.place);
  const bool ok = answered_ok(answer);
  if (host.log) applog::log_info(*host.log, "updater_call", {{"op", op}, {"ok", ok}, {"busy", ""}});
  // Comes after the helper's answer, so a refused or failed operation leaves the shell running.
  // The hook does not wait for the shutdown, which lets the answer still be returned.
  if (ok && ends_the_shell(op, args) && host.begin_shutdown) host.begin_shutdown("update");
  return answer;
}

json updater_status(const UpdaterHost& host) {
  const json beta = host.read_beta();
  if (!inapp_updates_on(beta)) {
    return {{"available", nullptr},
            {"busy_reason", ""},
            {"channel", "beta"},
            {"current", build_info::version},
            {"state", "off"}};
  }
  return run_updater_helper(host.app_dir, beta, "status", "{}", kUpdaterCallSecs, host.place);
}

// Both commands keep their own copy of `host`, but its log is a bare pointer and must outlive the
// table.
void add_updater_commands(webview::CommandTable& table, UpdaterHost host) {
  // A download may take minutes and any call seconds: beside the page's queue, so
  // Home's own polling goes on meanwhile.
  table.add({"updater_call",
             {{"op", webview::ArgKind::text}, {"args", webview::ArgKind::text}},
             [host](const json& a) -> Result<json> {
               return json(answer_text(updater_call(host, a.at("op").get<std::string>(),
                                                     a.at("args").get<std::string>())));
             },
             webview::RunsOn::long_wait});
  table.add({"updater_status", {}, [host](const json&) -> Result<json> { return json(answer_text(updater_status(host))); },
             webview::RunsOn::long_wait});
}
