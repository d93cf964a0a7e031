#pragma once
// The browser-argument string that every web view window gets: a fixed part that keeps
// hidden and covered pages running at full rate and lets pages play sound unprompted,
// plus the few debugging tokens that WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS may add.

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kFixedBrowserArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion,"
    "IntensiveWakeUpThrottling --disable-backgrounding-occluded-windows --disable-renderer-backgrounding "
    "--disable-background-timer-throttling --autoplay-policy=no-user-gesture-required";

inline constexpr const char* kBrowserArgsEnv = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";

// From the process environment. Never fails.
std::string build_browser_args();

// From the variable's value (none when it is not set).
std::string build_browser_args_from(const std::optional<std::string>& env_value);

// Takes the DevTools port out of the variable, so the processes this one starts never
// inherit it: the port opens in the process given it (a test's or the demo's driver), never
// in the overlays, the alert box's among them. Call before the process starts anything.
void keep_devtools_port_to_this_process();

// Whether one token of the variable may reach the web engine.
bool is_allowed_browser_token(std::string_view token);
