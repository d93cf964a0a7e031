#pragma once
// Which settings members hold secrets, one list for every place that hands settings
// out of the application folder: the problem report redacts them, the section route
// leaves them out. The list is the shell's settings catalogue's (its
// src/settings/secret_members.json, read here as data): a member is secret because the
// list names it, never because of its name, so everything else goes out as it is.

#include <string_view>

#include "common.h"

namespace core_sim {

// The settings document (sections by name) with the value of every secret member
// replaced by "[redacted]".
json redacted_settings(const json& doc);

// The section `name`'s value without its secret members.
json section_without_secrets(std::string_view name, const json& value);

}  // namespace core_sim
