#pragma once
// Feed messages as JSON text. The pages read a message's kind from its first 120
// characters without parsing it, so `type` is always written first; the other
// members follow in byte order of their names, which keeps the text deterministic.

#include <string>
#include <string_view>

#include "common.h"

namespace core_sim {

// The kind must be lower-case letters and '_' (the pages' kind pattern); a body
// `type` member is replaced by the kind.
std::string message_text(std::string_view kind, const json& body);

// True for a kind the pages can read: one or more of a-z and '_'.
bool is_message_kind(std::string_view kind);

}  // namespace core_sim
