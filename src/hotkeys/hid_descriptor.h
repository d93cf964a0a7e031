#pragma once
// A HID report descriptor read into the input fields of a game controller: where each
// field sits in its report, its usages and its logical range. The bytes come from the
// device, so every count and size is bounded and a broken descriptor gives what could
// be read before the break, never a crash. Pure: no I/O.

#include <cstdint>
#include <span>
#include <vector>

inline constexpr size_t kHidDescriptorMax = 4096;  // the kernel's own limit
inline constexpr uint32_t kHidReportBitsMax = 65536 * 8;

// One Input main item that carries data (constant padding is not kept).
struct HidField {
  uint8_t report_id = 0;
  uint32_t bit_offset = 0;  // from the first byte after the report id
  uint32_t bit_size = 0;    // of one element
  uint32_t count = 0;       // elements
  bool variable = true;     // false: an array of selectors
  // Usages as page << 16 | usage. A range gives `usage_min`..`usage_max`; a list
  // gives one per element, the last one repeated for the elements beyond it.
  bool range = false;
  uint32_t usage_min = 0;
  uint32_t usage_max = 0;
  std::vector<uint32_t> usages;
  int64_t logical_min = 0;
  int64_t logical_max = 0;
};

struct HidCollectionUsage {
  uint16_t page = 0;
  uint16_t usage = 0;
};

struct HidLayout {
  std::vector<HidField> fields;
  bool report_ids = false;
  // The usages of the top-level application collections, in order.
  std::vector<HidCollectionUsage> applications;
};

HidLayout parse_hid_descriptor(std::span<const uint8_t> bytes);

// Whether a top-level collection is a joystick, a game pad or a multi-axis controller.
bool hid_is_game_controller(const HidLayout& layout);
