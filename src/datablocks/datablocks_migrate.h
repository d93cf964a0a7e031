#pragma once
// One-time conversion of the old data-block settings (instances drawing groups of
// blocks, by hand or on a grid) into the flat block list, one window per block.
// Pure: JSON and monitors in, the new section value and window places out.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/geom.h"

inline constexpr size_t kMaxConvertedBlocks = 40;
inline constexpr size_t kMaxConvertedPresets = 6;
inline constexpr size_t kConvertedSectionChars = 30000;

struct DatablockPlace {
  std::string name;  // `datablocks_<id>`
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const DatablockPlace&) const = default;
};

struct DatablocksMigration {
  nlohmann::json section;  // the new value of the `datablocks` section
  std::vector<DatablockPlace> places;  // in block order
  int64_t blocks = 0;
  int64_t dropped_over_cap = 0;
  int64_t moved_on_screen = 0;
  bool fresh = false;  // nothing to convert: the Race preset was made instead
};

// A number rounded to the nearest integer (halves away from zero) and clamped; a
// missing key, a non-number or a non-finite number gives the default.
int64_t json_clamped_int(const nlohmann::json& obj, std::string_view key, int64_t def, int64_t lo, int64_t hi);

// The member when it is text, else the empty text.
std::string json_str_or_empty(const nlohmann::json& obj, std::string_view key);

// `value` is the stored `datablocks` section (any JSON value). A value that already
// holds a block list comes back unchanged, with no places.
DatablocksMigration migrate_datablocks(const nlohmann::json& value, bool datablocks_enabled,
                                       const MonitorList& monitors);

// One old saved preset in the new form: its name and up to 40 blocks in short form.
nlohmann::json migrate_legacy_datablocks(const nlohmann::json& old_preset);
