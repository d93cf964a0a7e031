#include "common/json_depth.h"

int json_text_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  bool escaped = false;
  // Bytes of multi-byte UTF-8 sequences are never quotes or brackets, so a byte walk
  // sees the structure exactly.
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
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return limit + 1;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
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
