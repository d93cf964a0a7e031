// The stream pages' uploaded pictures, for the pages in OBS browser sources: the text
// the shell stored for a slot, as the pages' own read command gives it.

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "files.h"
#include "route_table.h"

namespace core_sim {

namespace {

constexpr uintmax_t kPictureMaxBytes = 3000000;

bool is_image_slot(const std::string& slot) {
  static const char* kSlots[] = {"header_logo", "footer_logo", "sponsor_1", "sponsor_2", "sponsor_3",
                                 "sponsor_4",   "sponsor_5",   "driver_logo", "team_logo"};
  return std::any_of(std::begin(kSlots), std::end(kSlots), [&](const char* s) { return slot == s; });
}

bool base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}

// A PNG, JPEG, WebP or GIF base64 data URL with a payload.
bool picture_data_url(std::string_view text) {
  for (const std::string_view prefix : {"data:image/png;base64,", "data:image/jpeg;base64,",
                                        "data:image/webp;base64,", "data:image/gif;base64,"}) {
    if (text.substr(0, prefix.size()) != prefix) continue;
    const std::string_view payload = text.substr(prefix.size());
    return !payload.empty() && std::all_of(payload.begin(), payload.end(), base64_char);
  }
  return false;
}

std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// What a window's page would read: an oversized, unreadable or damaged file is none.
HttpResponse stored_picture(const std::filesystem::path& file) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  const auto bytes = !ec && size <= kPictureMaxBytes ? read_file(file) : std::nullopt;
  const std::string_view url = bytes ? trimmed(*bytes) : std::string_view();
  if (!picture_data_url(url)) return failure(404, "nothing stored");
  HttpResponse r;
  r.content_type = "text/plain; charset=utf-8";
  r.body = std::string(url);
  return r;
}

}  // namespace

void add_stream_routes(RouteTable& table, std::shared_ptr<const RouteEnv> env) {
  table.push_back({{"ombrik", "asset", "", ""},
                   [](const RouteCall& c) { return c.seg[2] == "stream_overlays" || c.seg[2] == "tiktok"; },
                   [env](const RouteCall& c) {
                     if (!is_image_slot(c.seg[3])) return failure(404, "no such picture slot");
                     return stored_picture(env->paths.settings_dir() / (c.seg[2] + "-assets") / (c.seg[3] + ".dataurl"));
                   }});
}

}  // namespace core_sim
