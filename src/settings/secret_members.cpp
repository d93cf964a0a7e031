/*
 * Removes the listed secret members from a section by parsing an embedded JSON list once into
 * member paths and walking each path that belongs to the section.
 */
#include "settings/secret_members.h"

#include <string>
#include <vector>

#include "secret_members_data.h"

using nlohmann::json;

namespace {

using MemberPath = std::vector<std::string>;  // member names, outermost first

// The list: each section's secret members by their dotted paths.
const std::vector<std::pair<std::string, MemberPath>>& secret_paths() {
  // Built on the first call and kept, so the list is parsed once per process.
  static const std::vector<std::pair<std::string, MemberPath>> paths = [] {
    std::vector<std::pair<std::string, MemberPath>> out;
    const json list = json::parse(kSecretMembersJson);
    for (const auto& [section, members] : list.items()) {
      for (const json& dotted : members) {
        MemberPath path(1);
        // Splits at dots: "a.b" becomes {"a", "b"}, so a member name containing a dot cannot be
        // listed.
        for (char c : dotted.get<std::string>()) {
          if (c == '.') path.emplace_back();
          else path.back() += c;
        }
        out.emplace_back(section, std::move(path));
      }
    }
    return out;
  }();
  return paths;
}

}  // namespace

json without_secret_members(std::string_view name, json value) {
  for (const auto& [section, path] : secret_paths()) {
    if (section != name) continue;
    // Only where every step on the way is an object.
    json* at = &value;
    // Stops one step before the end, because erasing needs the parent object. A missing step
    // leaves the value untouched.
    for (size_t i = 0; at && i + 1 < path.size(); ++i) {
      if (!at->is_object()) {
        at = nullptr;
        break;
      }
      const auto it = at->find(path[i]);
      at = it == at->end() ? nullptr : &*it;
    }
    if (at && at->is_object()) at->erase(path.back());
  }
  return value;
}
