#pragma once
// The stream pages' uploaded pictures: one data URL text file per slot in
// `settings/stream_overlays-assets` (the 16:9 page) and `settings/tiktok-assets` (the
// TikTok page). The shell writes them; both kinds of process read them back.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

inline constexpr size_t kImageAssetMaxBytes = 3000000;
inline constexpr std::string_view kStreamAssetsFolder = "stream_overlays-assets";
inline constexpr std::string_view kTiktokAssetsFolder = "tiktok-assets";

// The slots, in their fixed order. `header_logo` and `footer_logo` are older sections'
// slots, still read and written.
enum class ImageSlot { header_logo, footer_logo, sponsor_1, sponsor_2, sponsor_3, sponsor_4, sponsor_5, driver_logo, team_logo };

std::optional<ImageSlot> image_slot_of(std::string_view name);

// A PNG, JPEG, WebP or GIF base64 data URL with at least one payload character, all of
// them base64 ones. The payload is not decoded.
bool is_image_data_url(std::string_view text);

// `<settings>/<folder>/<slot>.dataurl`; none for a slot that is not an ImageSlot, so
// only the nine names ever reach a path.
std::optional<std::filesystem::path> image_asset_path(const std::filesystem::path& settings_dir,
                                                      std::string_view folder, std::string_view slot);

// The stored data URL, trimmed; empty when the file is missing, bigger than the cap,
// unreadable, not UTF-8 or not a picture data URL. Never fails.
std::string read_image_asset(const std::filesystem::path& path);

// Stores the slot's picture in `folder` (an empty data URL removes it) and answers the
// reference of the bytes written (empty after a removal), or the user's error text.
// Saves of every slot and page take one lock, so two saves never share a temporary file.
Result<std::string> save_image_asset(const std::filesystem::path& folder, std::string_view slot,
                                     std::string_view data_url);

std::string read_stream_asset(const std::filesystem::path& app_dir, std::string_view slot);
std::string read_tiktok_asset(const std::filesystem::path& app_dir, std::string_view slot);
