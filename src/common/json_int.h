#pragma once
// Integer members of JSON documents read from files and pages.

#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

// A JSON integer (no fraction, no exponent) as a signed 64-bit value. The JSON reader
// keeps a non-negative integer as unsigned; one beyond the signed range is capped at
// its top, so callers see the value as read, never a value limited for another use.
// None for any other kind of value.
inline std::optional<int64_t> json_int64(const nlohmann::json& v) {
  constexpr auto top = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    return u > top ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return std::nullopt;
}
