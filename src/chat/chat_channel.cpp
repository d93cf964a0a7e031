/*
 * Decides whether the chat settings name a usable channel, stopping at the first platform that
 * passes; entries of an unexpected JSON type are skipped rather than raising an error.
 */
#include "chat/chat_channel.h"

#include "common/white_space.h"
#include "settings/section_store.h"

using nlohmann::json;

bool chat_section_has_channel(const json& chat) {
  if (!chat.is_object()) return false;
  for (const char* platform : {"twitch", "youtube", "tiktok"}) {
    auto it = chat.find(platform);
    if (it == chat.end() || !it->is_object()) continue;
    auto handle = it->find("handle");
    if (handle == it->end() || !handle->is_string()) continue;
    if (trim_white_space(handle->get_ref<const std::string&>()).empty()) continue;
    // A missing or non-boolean `on` counts as on; only an explicit false rules the platform out.
    auto on = it->find("on");
    if (on != it->end() && on->is_boolean() && !on->get<bool>()) continue;
    return true;
  }
  return false;
}

bool chat_channel_configured(const std::filesystem::path& settings_dir) {
  return chat_section_has_channel(read_settings_section(settings_dir, "chat"));
}
