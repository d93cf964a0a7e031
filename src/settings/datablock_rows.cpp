/*
 * Builds panel rows by running the section through datablock_instances and then going back to the
 * raw blocks for a label. The instance list decides which rows exist and in what order, so its
 * rules on names, repeats and the cap hold here too.
 */
#include "settings/datablock_rows.h"

#include <algorithm>

#include "settings/datablock_list.h"
#include "settings/datablocks_section.h"
#include "settings/names.h"

using nlohmann::json;

namespace {

// The member's text when it holds more than blanks.
const std::string* label_part(const json& block, const char* key) {
  const auto it = block.find(key);
  if (it == block.end() || !it->is_string()) return nullptr;
  const std::string& s = it->get_ref<const std::string&>();
  const bool blank = std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
  return blank ? nullptr : &s;
}

}  // namespace

std::vector<DatablockRow> datablock_rows(const json& section) {
  std::vector<DatablockRow> rows;
  const json* blocks = datablocks_blocks(section);
  if (!blocks) return rows;
  for (const DatablockInstance& inst : datablock_instances(section).instances) {
    // The label starts as the id, so `datablocks_ab1` shows as `ab1` unless a better text is found
    // below.
    DatablockRow row{inst.name, inst.name.substr(kDatablockPrefix.size()), inst.shown};
    // The first block of that name is the one its window shows.
    for (const json& block : *blocks) {
      if (!block.is_object() || datablock_instance_name(block) != inst.name) continue;
      for (const char* key : {"label_text", "name", "field"}) {
        if (const std::string* text = label_part(block, key)) {
          // The text is stored untrimmed; blanks only decide whether a member counts.
          row.label = *text;
          break;
        }
      }
      // Stops at the first match even when it gave no label, so a later block with the same id
      // cannot lend its text.
      break;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}
