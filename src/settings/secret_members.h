#pragma once
// The settings members that hold secrets, as the catalogue marks them: the one list in
// secret_members.json beside this file, which the core's section route and problem
// report read too. A member is secret because the list names it, never because of its
// name. None leaves the application folder in a preset.

#include <string_view>

#include <nlohmann/json.hpp>

// The section `name`'s value without the secret members the list names in it.
nlohmann::json without_secret_members(std::string_view name, nlohmann::json value);
