#pragma once
// Which settings members hold secrets, one list for every place that hands settings
// out of the application folder: the problem report redacts them, the section route
// leaves them out.

#include <string_view>

#include "common.h"

namespace core_sim {

// The name (any case) holds one of the secret words: the log's own list, and the
// chat's alert box address (its link carries the streamer's private key).
bool is_secret_name(std::string_view name);

// The value with the value of every secret member, at any depth, replaced by "[redacted]".
json redacted(const json& value);

// The value with every secret member, at any depth, left out; one holding only a switch
// or a number is kept, since a page may need it.
json without_secrets(const json& value);

}  // namespace core_sim
