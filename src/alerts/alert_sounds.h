#pragma once
// The user's own alert sounds, one audio data URL per event in
// `settings/alert-sounds/<slot>.dataurl`, and the settings page's mute switch:
// `alert_sound_read` (both tables), `alert_sound_save` and `alerts_mute` (the shell's).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "webview/commands.h"

// A stored sound of more bytes than this is refused (the page lets 3 MB files through,
// which grow by a third as base64).
inline constexpr size_t kAlertSoundMaxBytes = 4200000;

// The nine events that can have a sound, in the settings card's order. A slot names a
// file, so only these names ever reach a path.
inline constexpr std::string_view kAlertSlots[] = {
    "twitch_follow", "twitch_sub",        "twitch_gift", "twitch_bits",  "twitch_raid",
    "twitch_redemption", "twitch_hype_train", "tiktok_gift", "tiktok_follow"};

bool alert_slot_known(std::string_view slot);

// An .mp3 or .wav data URL: one of the audio prefixes, then at least one base64 character
// and nothing else (no line break, no space).
bool audio_data_url_ok(std::string_view text);

std::filesystem::path alert_sound_file(const std::filesystem::path& app_dir, std::string_view slot);

// The slot's stored data URL, trimmed; empty when the slot is unknown, the file is
// missing, unreadable or too big, or it holds no audio data URL.
std::string alert_sound_read(const std::filesystem::path& app_dir, std::string_view slot);

// Stores the slot's sound, or removes it for an empty data URL: {"ok": true} or
// {"ok": false, "error": text}, with one log line either way.
nlohmann::json alert_sound_save(const std::filesystem::path& app_dir, std::string_view slot,
                                std::string_view data_url, const applog::Log& log);

// Nothing reads the mute file; a state writes it. The answer is the state the file now
// holds: after a failed write, what it still says.
bool alerts_mute(const std::filesystem::path& app_dir, std::optional<bool> on, const applog::Log& log);

// `alert_sound_read`, which the alerts overlay and the shell's pages both use.
void add_alert_sound_read(webview::CommandTable& table, std::filesystem::path app_dir);

// `alert_sound_save` and `alerts_mute`: the shell writes these files.
void add_alert_shell_commands(webview::CommandTable& table, std::function<const applog::Log&()> log,
                              std::filesystem::path app_dir);
