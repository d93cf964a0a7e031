/*
 * Builds the position file's JSON text and replaces the file with it. The form without a name
 * takes it from the process's name slot and hands over to the named form.
 */
#include "overlay/position_file.h"

#include <string>

#include <nlohmann/json.hpp>

#include "common/files.h"
#include "common/safe_name.h"
#include "overlay/overlay_slots.h"

std::string pos_file_text(int32_t x, int32_t y, std::optional<Size> size, bool resize) {
  nlohmann::json doc = nlohmann::json::object();
  doc["x"] = x;
  doc["y"] = y;
  if (size) {
    doc["w"] = size->w;
    doc["h"] = size->h;
  }
  // The key is written only when true, so readers must take its absence as false.
  if (resize) doc["resize"] = true;
  return doc.dump();
}

bool write_pos_file_for(const std::filesystem::path& root, std::string_view name, int32_t x, int32_t y,
                        std::optional<Size> size, bool resize) {
  // Checked before any folder or path is made, since the name becomes part of the file name.
  if (!is_safe_name_part(name)) return false;
  const std::filesystem::path run = root / "run";
  (void)create_private_dirs(run);  // a failure shows in the write below
  // The call returns an error when it fails, hence the negation.
  return !write_file_replacing(run / ("pos-" + std::string(name) + ".json"), pos_file_text(x, y, size, resize));
}

bool write_pos_file(const std::filesystem::path& root, int32_t x, int32_t y, std::optional<Size> size,
                    bool resize) {
  const std::string* name = overlay_name_slot();
  return name && write_pos_file_for(root, *name, x, y, size, resize);
}
