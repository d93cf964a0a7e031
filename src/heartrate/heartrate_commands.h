#pragma once
// The shell's heart-rate commands: `heartrate_call`, through which the settings page
// runs the core's heart-rate tool (sign-in, token, Bluetooth scan), and
// `open_pulsoid`, which opens the heart-rate service's pages in the browser.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "supervisor/tool_call.h"
#include "webview/commands.h"

// The service's own domain (the sign-in page must be on it) and its token page.
inline constexpr const char* kPulsoidDomain = "pulsoid.net";
inline constexpr const char* kPulsoidTokenPage = "https://pulsoid.net/ui/keys";

// Whether the core's heart-rate tool knows the op.
bool heartrate_op_known(std::string_view op);
// How long a call may take before the tool is ended: a scan runs the reader for seconds.
int64_t heartrate_call_limit_secs(std::string_view op);
// An error text kept to its a-z and "_", at most 24 characters.
std::string heartrate_error_word(const nlohmann::json& error);

struct HeartrateCallPlace {
  std::filesystem::path app_dir;
  std::optional<std::filesystem::path> shell_exe;  // this executable, handed to the core
  ToolPlace tool;
};

// One call of the core's tool, `limit_secs` at most; never fails: a problem is an
// answer with `ok` false. The request text is handed on and never logged.
nlohmann::json heartrate_call(std::string_view op, std::string_view args, const HeartrateCallPlace& place,
                              int64_t limit_secs, const applog::Log& log);

// Whether a sign-in address may be opened: the service's own https pages or the
// loopback with a port and nothing that names another host, printable ASCII, within
// their lengths.
bool pulsoid_verify_address_ok(std::string_view url);

using AddressOpener = std::function<bool(const std::string& address)>;
bool open_pulsoid(std::string_view which, const std::optional<std::string>& url, const applog::Log& log,
                  const AddressOpener& open);

void add_heartrate_commands(webview::CommandTable& table, std::function<const applog::Log&()> log,
                            std::filesystem::path app_dir);
