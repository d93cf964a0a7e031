#pragma once
// The data blocks as rows of the overlay panel and of its group toggle: one per block
// instance, with its window name, the label a user knows it by and its saved switch.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct DatablockRow {
  std::string name;   // datablocks_<id>
  std::string label;  // label_text, else name, else field, else the id; as stored
  bool shown = true;
  bool operator==(const DatablockRow&) const = default;
};

// The rows of a `datablocks` section value, in block order.
std::vector<DatablockRow> datablock_rows(const nlohmann::json& section);
