/*
 * Keeps each uploaded picture as a text file whose path is built from a folder and a checked slot
 * name. A save checks slot, size and format in turn, then replaces the file under one lock; a read
 * applies the same size and format rules again, so a file changed by other means yields an empty
 * text instead of bad data.
 */
#include "stream/image_store.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <system_error>

#include "app_files.h"
#include "common/files.h"
#include "common/text.h"
#include "common/white_space.h"
#include "settings/section_store.h"

namespace fs = std::filesystem;

namespace {

// Must stay in the order of ImageSlot: image_slot_of turns the index found here straight into the
// enum, so "sponsor_1" at index 2 becomes ImageSlot::sponsor_1.
constexpr std::array<std::string_view, 9> kSlotNames = {"header_logo", "footer_logo", "sponsor_1",
                                                        "sponsor_2",   "sponsor_3",   "sponsor_4",
                                                        "sponsor_5",   "driver_logo", "team_logo"};

// One mutex for the whole process, made on first use.
std::mutex& picture_save_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::optional<ImageSlot> image_slot_of(std::string_view name) {
  const auto it = std::find(kSlotNames.begin(), kSlotNames.end(), name);
  if (it == kSlotNames.end()) return std::nullopt;
  return static_cast<ImageSlot>(it - kSlotNames.begin());
}

bool is_image_data_url(std::string_view text) {
  return is_base64_data_url(text, {"data:image/png;base64,", "data:image/jpeg;base64,", "data:image/webp;base64,",
                                   "data:image/gif;base64,"});
}

std::optional<fs::path> image_asset_path(const fs::path& settings_dir, std::string_view folder, std::string_view slot) {
  if (!image_slot_of(slot)) return std::nullopt;
  return settings_dir / folder / (std::string(slot) + ".dataurl");
}

std::string read_image_asset(const fs::path& path) {
  // The size is checked before anything is read, so an oversized file costs nothing.
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kImageAssetMaxBytes) return "";
  // The cap is passed again because the file may have grown since its size was taken.
  const FileRead read = read_app_file(path, kImageAssetMaxBytes);
  if (!read.ok() || !is_valid_utf8(read.bytes)) return "";
  // White space around the URL, such as a final line break, would fail the base64 check, so it
  // goes first.
  const std::string_view url = trim_white_space(read.bytes);
  return is_image_data_url(url) ? std::string(url) : "";
}

Result<std::string> save_image_asset(const fs::path& folder, std::string_view slot, std::string_view data_url) {
  if (!image_slot_of(slot)) return make_error("unknown image slot");
  const fs::path file = folder / (std::string(slot) + ".dataurl");
  // Two saves of one slot would share its temporary file.
  std::lock_guard lock(picture_save_lock());
  std::error_code ec;
  // Empty means removal and must be handled before the format check, which would refuse it.
  if (data_url.empty()) {
    fs::remove(file, ec);  // a file that is not there is removed already
    if (ec) return make_error("could not remove the image (" + error_text(ec) + ")");
    return std::string();
  }
  if (data_url.size() > kImageAssetMaxBytes) {
    return make_error("the image is too big (it is made smaller before saving; try a smaller file)");
  }
  // Every refusal up to here comes before the first write, so the slot's earlier picture stays as
  // it was.
  if (!is_image_data_url(data_url)) return make_error("not a PNG, JPEG, WebP or GIF picture");
  ec = create_private_dirs(folder);
  if (ec) return make_error("could not create the images folder (" + error_text(ec) + ")");
  // `<slot>.dataurl.tmp`, then renamed over the slot's file.
  ec = write_file_replacing(file, data_url);
  if (ec) return make_error("could not save the image (" + error_text(ec) + ")");
  // The reference is taken from the bytes just written, so the same picture gives the same
  // reference in any slot.
  return sha12_hex(data_url);
}

std::string read_stream_asset(const fs::path& app_dir, std::string_view slot) {
  const auto path = image_asset_path(settings_dir_of(app_dir), kStreamAssetsFolder, slot);
  return path ? read_image_asset(*path) : "";
}

std::string read_tiktok_asset(const fs::path& app_dir, std::string_view slot) {
  const auto path = image_asset_path(settings_dir_of(app_dir), kTiktokAssetsFolder, slot);
  return path ? read_image_asset(*path) : "";
}
