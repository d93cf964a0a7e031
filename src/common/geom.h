#pragma once
// Points and rectangles shared across the program, in device pixels on the virtual
// desktop (origin at the primary monitor's top-left) unless the user says otherwise.

#include <cstdint>
#include <vector>

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// A point worked out in a wider range before it is brought back into a window's.
struct Point64 {
  int64_t x = 0;
  int64_t y = 0;
  bool operator==(const Point64&) const = default;
};

struct Size {
  int32_t w = 0;
  int32_t h = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  bool operator==(const Rect&) const = default;
};

// A rectangle worked out in a wider range, so sums of offsets and sizes cannot wrap.
struct Rect64 {
  int64_t x = 0;
  int64_t y = 0;
  int64_t w = 0;
  int64_t h = 0;
  bool operator==(const Rect64&) const = default;
};

// A window's place and size as the settings record stores them.
struct WindowRect {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t w = 0;
  uint32_t h = 0;
  bool operator==(const WindowRect&) const = default;
};

// A rectangle with rounded corners of radius r.
struct RoundedRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  int32_t r = 0;
  bool operator==(const RoundedRect&) const = default;
};

// A rectangle by its edges: right and bottom exclusive.
struct EdgeRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;   // one past the last column
  int32_t bottom = 0;  // one past the last row
  bool operator==(const EdgeRect&) const = default;
};

// A monitor's area as the system reports it.
struct MonitorRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;   // one past the last column
  int32_t bottom = 0;  // one past the last row
  bool primary = false;

  int64_t width() const { return int64_t{right} - left; }
  int64_t height() const { return int64_t{bottom} - top; }
  bool operator==(const MonitorRect&) const = default;
};

using MonitorList = std::vector<MonitorRect>;
