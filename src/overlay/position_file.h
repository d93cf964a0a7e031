#pragma once
// The overlay's position file `run/pos-<name>.json`: the window's latest place, which
// the shell reads, stores in the settings and deletes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/geom.h"

// The compact JSON object of the file: x, y, then w and h when the size is known.
std::string pos_file_text(int32_t x, int32_t y, std::optional<Size> size, bool resize = false);

// Writes the file for a name through `<file>.tmp` and a rename. True only when both
// succeeded; false too for a name that would leave the `run` folder.
bool write_pos_file_for(const std::filesystem::path& root, std::string_view name, int32_t x, int32_t y,
                        std::optional<Size> size, bool resize = false);

// The same for this process's overlay (its name slot); false before the slot is set.
bool write_pos_file(const std::filesystem::path& root, int32_t x, int32_t y, std::optional<Size> size = {},
                    bool resize = false);
