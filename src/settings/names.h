#pragma once
// How overlay names are formed. A leaf: the catalogue, the settings record and the
// supervisor all ask it, so it includes nothing of theirs.

#include <string_view>

// Every data-block instance is an overlay of its own, named by this prefix and its id.
inline constexpr std::string_view kDatablockPrefix = "datablocks_";

// `datablocks_` followed by 1 to 24 characters, each 0-9 or a-z.
bool is_datablock_name(std::string_view name);

// A data-block instance in the current list: its name, stored once for the life of
// the process so the view stays valid, and whether it is shown.
struct DatablockName {
  std::string_view name;
  bool shown = true;
  bool operator==(const DatablockName&) const = default;
};
