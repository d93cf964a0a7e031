#include "secrets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace core_sim {

namespace {

// Every object member of the value, at any depth, whose name is secret: replaced by
// `replacement`, or dropped when there is none.
json mapped(const json& value, const json* replacement) {
  if (value.is_array()) {
    json out = json::array();
    for (const json& v : value) out.push_back(mapped(v, replacement));
    return out;
  }
  if (!value.is_object()) return value;
  json out = json::object();
  for (const auto& [k, v] : value.items()) {
    // A switch or a number is no secret, whatever its name: the pit dash's `keys_in_car`
    // and the like stay in a section handed to a page.
    const bool plain = v.is_boolean() || v.is_number() || v.is_null();
    if (!is_secret_name(k) || (!replacement && plain)) {
      out[k] = mapped(v, replacement);
    } else if (replacement) {
      out[k] = *replacement;
    }
  }
  return out;
}

}  // namespace

bool is_secret_name(std::string_view name) {
  static constexpr std::array<std::string_view, 13> words = {
      "secret", "token", "password", "passwd", "apikey", "api_key", "api-key", "authorization",
      "bearer", "private", "service_role", "key", "alert_box_url"};
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

json redacted(const json& value) {
  static const json mark = "[redacted]";
  return mapped(value, &mark);
}

json without_secrets(const json& value) { return mapped(value, nullptr); }

}  // namespace core_sim
