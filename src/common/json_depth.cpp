#include "common/json_depth.h"

namespace {

// Calls `f` with every byte that lies outside the text's strings (their quotes
// included) until it answers false. Bytes of multi-byte UTF-8 sequences are never
// quotes, brackets or white space, so a byte walk sees the structure exactly.
template <class F>
void for_each_byte_outside_strings(std::string_view text, F f) {
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') in_string = true;
    if (!f(c)) return;
  }
}

}  // namespace

int json_text_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  for_each_byte_outside_strings(text, [&](char c) {
    switch (c) {
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return false;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
    return true;
  });
  return deepest > limit ? limit + 1 : deepest;
}

bool json_text_compact(std::string_view text) {
  bool compact = true;
  for_each_byte_outside_strings(text, [&](char c) {
    compact = c != ' ' && c != '\t' && c != '\n' && c != '\r';
    return compact;
  });
  return compact;
}

std::string BoundedJson::error() const {
  switch (fault) {
    case Fault::none: return {};
    case Fault::not_json: return "not valid JSON";
    case Fault::too_deep: return "nested deeper than " + std::to_string(max_depth) + " levels";
  }
  return {};
}

BoundedJson parse_json_bounded(std::string_view text, int max_depth) {
  BoundedJson out;
  out.max_depth = max_depth;
  if (json_text_depth(text, max_depth) > max_depth) {
    out.value = nlohmann::json(nlohmann::json::value_t::discarded);
    out.fault = BoundedJson::Fault::too_deep;
    return out;
  }
  out.value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (out.value.is_discarded()) out.fault = BoundedJson::Fault::not_json;
  return out;
}
