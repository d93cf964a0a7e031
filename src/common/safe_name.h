#pragma once

#include <string_view>

// True when `name` can be one part of a file name without leaving its folder:
// not empty, not "." or "..", no path separator, no control character.
bool is_safe_name_part(std::string_view name);
