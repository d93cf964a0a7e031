/*
 * Walks a report descriptor item by item and turns each input item that carries data into a field
 * with its bit position. Global items stay in force until overwritten or popped, local ones until
 * the next main item, and each report id has its own running bit offset. An item cut off by the
 * end of the bytes stops the walk, and what was gathered so far is returned. The application
 * usages gathered on the way then decide whether the device is a game controller.
 */
#include "hotkeys/hid_descriptor.h"

#include <algorithm>
#include <array>

namespace {

// Bounds that no real controller comes near; they keep a hostile descriptor small.
constexpr size_t kStackMax = 16;
constexpr size_t kFieldsMax = 1024;
constexpr size_t kUsagesMax = 1024;
constexpr size_t kApplicationsMax = 16;

// Push and pop copy this whole. The maximum is kept raw with its size, so the minimum and maximum
// items may come in either order.
struct Globals {
  uint16_t usage_page = 0;
  int64_t logical_min = 0;
  // The maximum's bytes, read once the minimum is known.
  uint32_t max_raw = 0;
  uint32_t max_size = 0;
  uint32_t report_size = 0;
  uint32_t report_count = 0;
  uint8_t report_id = 0;
};

struct Locals {
  std::vector<uint32_t> usages;
  bool has_min = false;
  bool has_max = false;
  uint32_t usage_min = 0;
  uint32_t usage_max = 0;
};

// The item's size decides the sign: 0x81 is -127 in one byte but 129 in two. An item without data
// gives 0.
int64_t sign_extend(uint32_t raw, uint32_t size) {
  switch (size) {
    case 1: return static_cast<int8_t>(raw);
    case 2: return static_cast<int16_t>(raw);
    case 4: return static_cast<int32_t>(raw);
    default: return 0;
  }
}

// A usage item: four bytes name the page too; fewer take the current page.
uint32_t full_usage(uint32_t raw, uint32_t size, uint16_t page) {
  return size == 4 ? raw : (static_cast<uint32_t>(page) << 16) | (raw & 0xFFFF);
}

// The logical maximum is read as signed only when the minimum is negative: many
// devices write 255 in one byte and mean 255.
int64_t logical_max_of(const Globals& g) {
  if (g.logical_min < 0) return sign_extend(g.max_raw, g.max_size);
  return g.max_raw;
}

}  // namespace

HidLayout parse_hid_descriptor(std::span<const uint8_t> bytes) {
  HidLayout out;
  if (bytes.size() > kHidDescriptorMax) bytes = bytes.first(kHidDescriptorMax);
  Globals g;
  std::vector<Globals> stack;
  Locals local;
  std::array<uint64_t, 256> offsets{};  // next free bit of each input report
  int depth = 0;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const uint8_t prefix = bytes[pos++];
    // Two bytes follow the prefix, the data length and a tag, before the data itself. A length
    // that reaches past the end just ends the loop.
    if (prefix == 0xFE) {  // long item: skipped whole
      if (pos + 2 > bytes.size()) break;
      pos += 2 + static_cast<size_t>(bytes[pos]);
      continue;
    }
    // Size code 3 stands for four bytes. Prefix 0x27, for example, gives size 4, type 1 and tag 2:
    // a four-byte logical maximum.
    const uint32_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (pos + size > bytes.size()) break;
    uint32_t raw = 0;
    for (uint32_t i = 0; i < size; ++i) raw |= static_cast<uint32_t>(bytes[pos + i]) << (8 * i);
    pos += size;
    const uint8_t type = (prefix >> 2) & 3;
    const uint8_t tag = prefix >> 4;
    if (type == 1) {  // global
      switch (tag) {
        case 0: g.usage_page = static_cast<uint16_t>(raw); break;
        case 1: g.logical_min = sign_extend(raw, size); break;
        case 2: g.max_raw = raw; g.max_size = size; break;
        case 7: g.report_size = raw; break;
        case 8:
          g.report_id = static_cast<uint8_t>(raw);
          out.report_ids = true;
          break;
        case 9: g.report_count = raw; break;
        case 10:
          if (stack.size() < kStackMax) stack.push_back(g);
          break;
        case 11:
          // A pop without an earlier push leaves the current globals as they are.
          if (!stack.empty()) {
            g = stack.back();
            stack.pop_back();
          }
          break;
        default: break;
      }
      continue;
    }
    if (type == 2) {  // local
      switch (tag) {
        case 0:
          if (local.usages.size() < kUsagesMax) local.usages.push_back(full_usage(raw, size, g.usage_page));
          break;
        case 1:
          local.has_min = true;
          local.usage_min = full_usage(raw, size, g.usage_page);
          break;
        case 2:
          local.has_max = true;
          local.usage_max = full_usage(raw, size, g.usage_page);
          break;
        default: break;
      }
      continue;
    }
    if (type != 0) continue;  // reserved
    switch (tag) {
      case 0xA:  // collection
        // Only a top-level collection of type 1 is recorded; nested ones just change the depth. A
        // usage of 0x00010005 is split into page 1, usage 5.
        if (depth == 0 && raw == 1 && out.applications.size() < kApplicationsMax) {
          const uint32_t u = local.usages.empty() ? 0 : local.usages.front();
          out.applications.push_back({static_cast<uint16_t>(u >> 16), static_cast<uint16_t>(u & 0xFFFF)});
        }
        ++depth;
        break;
      case 0xC:  // end collection
        if (depth > 0) --depth;
        break;
      case 0x8: {  // input
        uint64_t& offset = offsets[g.report_id];
        const uint64_t bits = static_cast<uint64_t>(g.report_size) * g.report_count;
        const bool constant = raw & 1;
        // An item that fails this test yields no field, but its bits are still counted below, or
        // every later field of the report would be read from the wrong place.
        if (!constant && bits > 0 && g.report_size <= 32 && offset + bits <= kHidReportBitsMax &&
            out.fields.size() < kFieldsMax) {
          HidField f;
          f.report_id = g.report_id;
          f.bit_offset = static_cast<uint32_t>(offset);
          f.bit_size = g.report_size;
          f.count = g.report_count;
          f.variable = raw & 2;
          f.logical_min = g.logical_min;
          f.logical_max = logical_max_of(g);
          if (local.has_min && local.has_max && local.usage_max >= local.usage_min) {
            f.range = true;
            f.usage_min = local.usage_min;
            f.usage_max = local.usage_max;
          } else {
            f.usages = local.usages;
          }
          out.fields.push_back(std::move(f));
        }
        // Ten one-bit buttons and six bits of padding put the next field at bit 16. The clamp to
        // one past the limit makes all later data fields of this report id fail the bounds test
        // and keeps the sum from wrapping.
        offset = std::min<uint64_t>(offset + bits, kHidReportBitsMax + 1);
        break;
      }
      default: break;  // output and feature items carry nothing we read
    }
    // Reached after every main item, collections included; otherwise a collection's usage would be
    // taken for the first usage of the next field.
    local = Locals{};
  }
  return out;
}

bool hid_is_game_controller(const HidLayout& layout) {
  return std::any_of(layout.applications.begin(), layout.applications.end(), [](const HidCollectionUsage& a) {
    return a.page == 1 && (a.usage == 4 || a.usage == 5 || a.usage == 8);
  });
}
