#pragma once
// Whether the chat settings name a channel: the hidden alert-sound process is wanted
// only then.

#include <filesystem>

#include <nlohmann/json.hpp>

// True when `twitch`, `youtube` or `tiktok` of the `chat` section has a handle that is
// not blank and an `on` that is not false.
bool chat_section_has_channel(const nlohmann::json& chat);

// The same for the stored `chat` section; false when it cannot be read.
bool chat_channel_configured(const std::filesystem::path& settings_dir);
