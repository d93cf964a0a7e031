/*
 * Checks a name against the data-block form by length, prefix and then characters.
 */
#include "settings/names.h"

#include <algorithm>

namespace {

constexpr size_t kMinDatablockName = 12;  // the prefix and one character
constexpr size_t kMaxDatablockName = 35;  // the prefix and 24 characters

}  // namespace

bool is_datablock_name(std::string_view name) {
  // The length test comes first because the scan below starts past the prefix, which a shorter
  // name would not reach. `datablocks_a`, at 12 characters, is the shortest accepted.
  if (name.size() < kMinDatablockName || name.size() > kMaxDatablockName) return false;
  if (name.substr(0, kDatablockPrefix.size()) != kDatablockPrefix) return false;
  return std::all_of(name.begin() + kDatablockPrefix.size(), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}
