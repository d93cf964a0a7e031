#pragma once
// The shell's setup step: run once on the event loop's thread when the application
// exists, it turns the prepared shell state into a running shell (control window,
// tray icon, run flag, settings tidying, children, threads).

#include <cstdint>
#include <filesystem>
#include <optional>

#include "applog.h"
#include "common/result.h"
#include "shell/shared.h"

inline constexpr int64_t kSetupCorePort = 8775;

// Switches the chat demo off at start and logs `chat_demo_at_start`.
void switch_off_chat_demo(const std::filesystem::path& app_dir, const applog::Log& log);

// Makes sure settings.json has `schema_version` 1 and a `core` object with a `port`,
// and logs `beta_core_port`. Answers whether the file is as it should be.
bool complete_core_port(const std::filesystem::path& app_dir, const applog::Log& log);

// Makes sure the logos folder exists, counts it and logs `logo_pack`.
void prepare_logos_folder(const std::filesystem::path& app_dir, const applog::Log& log);

// Starts every record the settings want, under the child-table lock for the whole
// walk; logs `overlay_not_started` for the others.
void start_wanted_children(Shared& sh);

// Logs why the overlay panel does not open at start, or opens it 1.5 s later.
void panel_at_start(Shared& sh, bool panel_at_start_on);

// The setup step.
Status shell_setup(SharedHandle sh);
