#pragma once
// Integer conversions that stop at a type's limits instead of wrapping or overflowing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// One more, staying at the top once there (counters such as spawns and restarts).
inline uint32_t saturating_inc(uint32_t v) { return v == std::numeric_limits<uint32_t>::max() ? v : v + 1; }

// To a signed 32-bit integer, saturating at its limits.
inline int32_t sat32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The same from a double; not a number gives 0.
inline int32_t saturate_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Rounds half away from zero, then saturates.
inline int32_t round_i32(double v) { return saturate_i32(std::round(v)); }

// To a signed 64-bit integer, rounded towards zero and saturating at its limits; not a
// number gives 0.
inline int64_t saturate_i64(double v) {
  if (std::isnan(v)) return 0;
  // 2^63 as a double; anything at or beyond it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (v >= kLimit) return std::numeric_limits<int64_t>::max();
  if (v <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}
