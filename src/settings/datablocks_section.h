#pragma once
// The `datablocks` settings section as the shell reads it: the `blocks` array and,
// of each block, its `id`, `shown` flag and first place `start`.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// True when the value is no object or has no `blocks` array (an absent section too).
bool datablocks_needs_migration(const nlohmann::json& value);

// The section's `blocks` array; none when the section has none.
const nlohmann::json* datablocks_blocks(const nlohmann::json& section);

// The block's `id` when it is text; none otherwise.
const std::string* datablock_id(const nlohmann::json& block);

// Only the boolean false hides a block.
bool datablock_shown(const nlohmann::json& block);

struct DatablockStart {
  double x = 0;
  double y = 0;
};
// The first two elements of `start` when both are finite numbers.
std::optional<DatablockStart> datablock_start(const nlohmann::json& block);
