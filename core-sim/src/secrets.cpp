/*
 * Masks or removes the listed secret members in copies of the settings; the caller's document is
 * never changed. Both public functions walk the same parsed list and let hide follow each path,
 * one masking a whole document, the other stripping a single section.
 */
#include "secrets.h"

#include <string>
#include <vector>

#include "secret_members_data.h"

namespace core_sim {

namespace {

struct SecretMember {
  std::string section;
  std::vector<std::string> path;  // member names, outermost first
};

// Parsed on the first call and kept for the life of the process. The list maps a section to dotted
// paths, so under one section "a.b" becomes the path {"a", "b"}.
const std::vector<SecretMember>& secret_members() {
  static const std::vector<SecretMember> members = [] {
    std::vector<SecretMember> out;
    const json list = json::parse(kSecretMembersJson);
    for (const auto& [section, paths] : list.items()) {
      for (const json& dotted : paths) {
        SecretMember m{section, {}};
        const std::string text = dotted.get<std::string>();
        for (size_t start = 0;;) {
          const size_t dot = text.find('.', start);
          m.path.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
          if (dot == std::string::npos) break;
          start = dot + 1;
        }
        out.push_back(std::move(m));
      }
    }
    return out;
  }();
  return members;
}

// The member at `path` of `value`, when every step on the way is an object: replaced by
// `replacement`, or taken out when there is none.
void hide(json& value, const std::vector<std::string>& path, size_t at, const json* replacement) {
  // A path that meets something other than an object, or a missing member, changes nothing.
  if (!value.is_object()) return;
  const auto it = value.find(path[at]);
  if (it == value.end()) return;
  if (at + 1 < path.size()) {
    hide(*it, path, at + 1, replacement);
  } else if (replacement) {
    *it = *replacement;
  } else {
    value.erase(it);
  }
}

}  // namespace

json redacted_settings(const json& doc) {
  static const json mark = "[redacted]";
  json out = doc;
  if (!out.is_object()) return out;
  for (const SecretMember& m : secret_members()) {
    const auto section = out.find(m.section);
    if (section != out.end()) hide(*section, m.path, 0, &mark);
  }
  return out;
}

json section_without_secrets(std::string_view name, const json& value) {
  json out = value;
  for (const SecretMember& m : secret_members()) {
    // No early exit: one section can have several entries in the list.
    if (m.section == name) hide(out, m.path, 0, nullptr);
  }
  return out;
}

}  // namespace core_sim
