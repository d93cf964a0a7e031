/*
 * Reads single members out of the `datablocks` section and tolerates any JSON shape: a wrong type
 * gives none or the default. The pointers handed out lead into the caller's JSON value, so they
 * are valid only while it lives unchanged.
 */
#include "settings/datablocks_section.h"

#include <cmath>

using nlohmann::json;

bool datablocks_needs_migration(const json& value) { return datablocks_blocks(value) == nullptr; }

const json* datablocks_blocks(const json& section) {
  if (!section.is_object()) return nullptr;
  auto it = section.find("blocks");
  if (it == section.end() || !it->is_array()) return nullptr;
  return &*it;
}

const std::string* datablock_id(const json& block) {
  if (!block.is_object()) return nullptr;
  auto it = block.find("id");
  if (it == block.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

bool datablock_shown(const json& block) {
  if (!block.is_object()) return true;
  auto it = block.find("shown");
  // An absent or non-boolean `shown`, such as 0 or null, leaves the block visible.
  return !(it != block.end() && it->is_boolean() && !it->get<bool>());
}

std::optional<DatablockStart> datablock_start(const json& block) {
  if (!block.is_object()) return std::nullopt;
  auto it = block.find("start");
  // Elements after the second are ignored: [0.1, 0.2, 9] gives 0.1 and 0.2, while [0.1] gives
  // none.
  if (it == block.end() || !it->is_array() || it->size() < 2) return std::nullopt;
  const json& x = (*it)[0];
  const json& y = (*it)[1];
  if (!x.is_number() || !y.is_number()) return std::nullopt;
  const double fx = x.get<double>();
  const double fy = y.get<double>();
  if (!std::isfinite(fx) || !std::isfinite(fy)) return std::nullopt;
  return DatablockStart{fx, fy};
}
