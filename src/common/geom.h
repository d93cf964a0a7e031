#pragma once
// Points and rectangles shared across the program, in device pixels on the virtual
// desktop (origin at the primary monitor's top-left).

#include <cstdint>
#include <vector>

// A monitor's area as the system reports it: right and bottom edges exclusive.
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
