/*
 * Turns a parsed descriptor into a table of numbered controls, then reads each report against that
 * table to find new presses. `hid_device_info` must run first: it sizes the value arrays, which
 * share their index with the controls. `hid_read_report` extracts the values, maps them to press
 * keys, reports the keys not yet held and then replaces the held keys of that report id. The held
 * keys stay sorted because they are looked up by binary search. The last functions turn presses
 * into binding ids, labels and hashes.
 */
#include "hotkeys/hid_device.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "common/white_space.h"
#include "hotkeys/binding.h"

namespace {

constexpr size_t kLabelChars = 32;
constexpr size_t kControlsMax = 4096;
constexpr uint32_t kButtonsPerItemMax = 1023;
constexpr uint32_t kValuesPerItemMax = 256;
constexpr uint16_t kButtonPage = 9;

// A press is a control and, for a hat, its direction (0..3) or, for an axis, its end
// (0 high, 1 low).
uint32_t press_key(size_t control, uint32_t sub) { return static_cast<uint32_t>(control) * 4 + sub; }

uint16_t page_of(uint32_t usage) { return static_cast<uint16_t>(usage >> 16); }
uint32_t id_of(uint32_t usage) { return usage & 0xFFFF; }

// All of page 2 counts as an axis, but on page 1 only 0x30 to 0x38 do; 0x39 is the hat.
bool is_axis(uint32_t usage) {
  const uint16_t page = page_of(usage);
  return page == 2 || (page == 1 && id_of(usage) >= 0x30 && id_of(usage) <= 0x38);
}

std::string hex4(uint16_t v, bool upper) {
  char buf[8];
  std::snprintf(buf, sizeof buf, upper ? "%04X" : "%04x", static_cast<unsigned>(v));
  return buf;
}

// Appends controls to the device and numbers its hats and axes from 1 across all fields, in
// descriptor order. Buttons and values take their number from the usage instead.
class ControlBuilder {
 public:
  explicit ControlBuilder(HidDevice& dev) : dev_(dev) {}

  void add(const HidField& f, uint32_t field, HidControlKind kind, uint32_t number, uint32_t element) {
    if (dev_.controls.size() >= kControlsMax) return;
    HidControl c;
    c.min = f.logical_min;
    c.max = f.logical_max;
    c.number = number;
    c.data_index = static_cast<uint16_t>(dev_.controls.size());
    c.report_id = f.report_id;
    c.kind = kind;
    c.field = field;
    // With a field at bit 16 and elements of 8 bits, element 2 starts at bit 32.
    c.bit_offset = f.bit_offset + element * f.bit_size;
    c.bit_size = f.bit_size;
    dev_.controls.push_back(c);
    ++dev_.counts[static_cast<size_t>(kind)];
  }

  void add_selected(const HidField& f, uint32_t field, uint32_t usage, int64_t selector) {
    // Tested here as well as in `add`: if that returned without appending, the lines after it
    // would change an earlier control.
    if (dev_.controls.size() >= kControlsMax) return;
    add(f, field, HidControlKind::button, id_of(usage), 0);
    dev_.controls.back().in_array = true;
    dev_.controls.back().selector = selector;
  }

  uint32_t next_hat() { return ++hats_; }
  uint32_t next_axis() { return ++axes_; }

 private:
  HidDevice& dev_;
  uint32_t hats_ = 0;
  uint32_t axes_ = 0;
};

// The usage of element i of a variable field; 0 when it has none.
uint32_t element_usage(const HidField& f, uint32_t i) {
  // A range may be shorter than the field: with usages 0x90001 to 0x90008, element 8 gets 0, whose
  // page is not the button page, so it makes no control.
  if (f.range) return f.usage_min + i <= f.usage_max ? f.usage_min + i : 0;
  if (f.usages.empty()) return 0;
  return f.usages[std::min<size_t>(i, f.usages.size() - 1)];
}

// Chooses by the field's shape: selectors, single bits, ranges, then listed usages. The single-bit
// case must come before the ranges, or plain buttons given as a range would become values.
void add_field_controls(ControlBuilder& b, const HidField& f, uint32_t field) {
  if (!f.variable) {
    // Selectors: each usage the field can name is a button while named.
    const uint32_t n = f.range ? std::min(f.usage_max - f.usage_min + 1, kButtonsPerItemMax)
                               : static_cast<uint32_t>(std::min<size_t>(f.usages.size(), kButtonsPerItemMax));
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t usage = f.range ? f.usage_min + k : f.usages[k];
      // The selector counts every usage, also those skipped for their page, so the pairing holds.
      // With a logical minimum of 1 and usages from button 1, button 3 has k = 2 and is down while
      // an element reads 3.
      if (page_of(usage) == kButtonPage) b.add_selected(f, field, usage, f.logical_min + k);
    }
    return;
  }
  if (f.bit_size == 1) {
    const uint32_t n = std::min(f.count, kButtonsPerItemMax);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t usage = element_usage(f, i);
      if (page_of(usage) == kButtonPage) b.add(f, field, HidControlKind::button, id_of(usage), i);
    }
    return;
  }
  if (f.range) {
    if (page_of(f.usage_min) != kButtonPage) return;  // hats and axes are never ranges
    const uint32_t n = std::min({f.count, f.usage_max - f.usage_min + 1, kValuesPerItemMax});
    for (uint32_t i = 0; i < n; ++i) b.add(f, field, HidControlKind::value, id_of(f.usage_min + i), i);
    return;
  }
  if (f.usages.empty()) return;
  // Each listed usage is one element, the last one takes the elements left.
  const uint32_t listed = static_cast<uint32_t>(std::min<size_t>(f.usages.size(), f.count));
  for (uint32_t u = 0; u < listed; ++u) {
    const uint32_t usage = f.usages[u];
    // One listed button usage 1 with a count of 4 gets all four elements and becomes values 1 to
    // 4. With two usages listed, the first gets one element and the second three.
    const uint32_t elements = u + 1 == listed ? f.count - u : 1;
    if (page_of(usage) == 1 && id_of(usage) == 0x39) {
      b.add(f, field, HidControlKind::hat, b.next_hat(), u);
    } else if (page_of(usage) == kButtonPage) {
      // One usage over several elements: an array of values, one control each.
      const uint32_t n = std::min(elements, kValuesPerItemMax);
      for (uint32_t k = 0; k < n; ++k) b.add(f, field, HidControlKind::value, id_of(usage) + k, u + k);
    } else if (is_axis(usage)) {
      b.add(f, field, HidControlKind::axis, b.next_axis(), u);
    }
  }
}

// The element's bits, little-endian as HID reports are; none when the report is short.
std::optional<uint32_t> read_bits(std::span<const uint8_t> data, uint32_t offset, uint32_t size) {
  if (size == 0 || size > 32 || static_cast<uint64_t>(offset) + size > static_cast<uint64_t>(data.size()) * 8) {
    return std::nullopt;
  }
  uint64_t v = 0;
  const uint32_t first = offset / 8;
  const uint32_t last = (offset + size - 1) / 8;
  // Goes from the last byte down to the first, so the lowest byte ends up lowest. Offset 12 and
  // size 8 join bytes 1 and 2, then shift right by 4. A 32-bit element off a byte boundary spans
  // five bytes, hence the 64-bit value.
  for (uint32_t i = last + 1; i-- > first;) v = (v << 8) | data[i];
  v >>= offset % 8;
  return static_cast<uint32_t>(size == 32 ? v : v & ((uint64_t{1} << size) - 1));
}

int64_t element_value(const HidControl& c, uint32_t raw) {
  // The sign bit counts only when the minimum is negative: raw 0x81 in 8 bits is then 129 - 256 =
  // -127, otherwise 129.
  if (c.min < 0 && c.bit_size < 64 && (raw >> (c.bit_size - 1)) & 1) {
    return static_cast<int64_t>(raw) - (int64_t{1} << c.bit_size);
  }
  return raw;
}

double fraction(const HidControl& c, int64_t v) {
  // The span is at least 1, so an empty or reversed range cannot divide by zero or flip the sign.
  const double span = c.max - c.min < 2 ? 1.0 : static_cast<double>(c.max - c.min);
  return static_cast<double>(v - c.min) / span;
}

const char* const kHatWords[4] = {"Up", "Right", "Down", "Left"};
const char kHatLetters[4] = {'u', 'r', 'd', 'l'};

// The suffix goes into the binding id and its hash, so changing a letter here would stop bindings
// with the old form from matching.
HidPress press_of(const HidControl& c, uint32_t sub) {
  const std::string n = std::to_string(c.number);
  switch (c.kind) {
    case HidControlKind::button: return {"b" + n, "Btn " + n};
    case HidControlKind::hat: return {"h" + n + kHatLetters[sub], "Hat " + n + " " + kHatWords[sub]};
    case HidControlKind::value: return {"v" + n, "Btn V " + n};
    case HidControlKind::axis: return {"a" + n + (sub == 0 ? "p" : "m"), "Axis " + n + (sub == 0 ? " +" : " -")};
  }
  return {};
}

bool holds(const std::vector<uint32_t>& sorted, uint32_t key) {
  return std::binary_search(sorted.begin(), sorted.end(), key);
}

// The directions a hat's value points to; none outside its range (centred).
void hat_directions(const HidControl& c, int64_t v, bool out[4]) {
  out[0] = out[1] = out[2] = out[3] = false;
  if (v < c.min || v > c.max) return;
  // The range is spread over a full turn. For 0 to 7, value 1 is 45 degrees and gives both Up and
  // Right, while value 8 lies outside and gives none. The tiny margins keep a diagonal in both
  // directions despite rounding.
  const double angle = static_cast<double>(v - c.min) * 360.0 / static_cast<double>(c.max - c.min + 1);
  out[0] = angle <= 45.000000001 || angle >= 314.999999999;
  out[1] = angle >= 44.999999999 && angle <= 135.000000001;
  out[2] = angle >= 134.999999999 && angle <= 225.000000001;
  out[3] = angle >= 224.999999999 && angle <= 315.000000001;
}

std::string value_text(bool has, int64_t v) { return has ? std::to_string(v) : "-"; }

}  // namespace

std::string clean_device_label(std::string_view text) {
  std::string kept;
  size_t pos = 0;
  size_t chars = 0;
  while (pos < text.size() && chars < kLabelChars) {
    const size_t start = pos;
    next_code_point(text, pos);
    const std::string_view one = text.substr(start, pos - start);
    // Brackets are dropped because a captured text puts the id in brackets after the label. They
    // do not use up the length limit, which counts code points, so no character is cut in half.
    if (one == "[" || one == "]") continue;
    kept += one;
    ++chars;
  }
  return std::string(trim_white_space(kept));
}

std::string hid_serial_tag(std::string_view serial) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "s%08x", static_cast<unsigned>(fnv1a_32(serial)));
  return buf;
}

std::optional<HidDevice> hid_device_info(const HidDeviceFacts& facts, std::span<const uint8_t> descriptor) {
  const HidLayout layout = parse_hid_descriptor(descriptor);
  // Without an application collection there is no device. Whether it is a game controller is not
  // decided here.
  if (layout.applications.empty()) return std::nullopt;
  HidDevice dev;
  dev.label = clean_device_label(facts.product_name);
  if (dev.label.empty()) dev.label = "Controller " + hex4(facts.vendor, true) + ":" + hex4(facts.product, true);
  dev.prefix = "hid:" + hex4(facts.vendor, false) + ":" + hex4(facts.product, false);
  if (!facts.serial.empty()) dev.serial_tag = hid_serial_tag(facts.serial);
  dev.report_ids = layout.report_ids;
  dev.fields = layout.fields;
  ControlBuilder b(dev);
  for (size_t i = 0; i < dev.fields.size(); ++i) {
    // This reference stays valid through the loop, because adding controls grows `controls` and
    // not `fields`.
    const HidField& f = dev.fields[i];
    add_field_controls(b, f, static_cast<uint32_t>(i));
    // Fields are bounded by the parser, so this cannot overflow.
    dev.report_bits[f.report_id] = std::max(dev.report_bits[f.report_id], f.bit_offset + f.bit_size * f.count);
  }
  const size_t n = dev.controls.size();
  // Reading a report indexes these arrays by control without a bounds check, so they must match
  // `controls` in length.
  dev.last_value.assign(n, 0);
  dev.has_last.assign(n, 0);
  dev.value.assign(n, 0);
  dev.has_value.assign(n, 0);
  return dev;
}

HidReportOutcome hid_read_report(HidDevice& dev, std::span<const uint8_t> report, bool notes) {
  HidReportOutcome out;
  if (report.empty()) return out;
  // Without report ids the data starts at byte 0 and everything belongs to id 0, the value the
  // parser leaves in such fields.
  const uint8_t rid = dev.report_ids ? report[0] : 0;
  const std::span<const uint8_t> data = dev.report_ids ? report.subspan(1) : report;
  // A report shorter than its declaration is not read at all.
  if (data.size() * 8 < dev.report_bits[rid]) return out;

  // The data list: every value read, and the buttons that are down.
  bool any_control = false;
  bool any_button = false;
  bool any_data = false;
  for (size_t i = 0; i < dev.controls.size(); ++i) {
    const HidControl& c = dev.controls[i];
    // Cleared for the controls of other report ids too, so the loops below cannot take up their
    // values from an earlier report.
    dev.has_value[i] = 0;
    if (c.report_id != rid) continue;
    any_control = true;
    if (c.kind == HidControlKind::button) any_button = true;
    if (c.in_array) {
      const HidField& f = dev.fields[c.field];
      for (uint32_t s = 0; s < f.count && s < kButtonsPerItemMax; ++s) {
        const std::optional<uint32_t> raw = read_bits(data, f.bit_offset + s * f.bit_size, f.bit_size);
        if (!raw) break;
        // A button is down when any element names it, so elements reading 3 and 5 hold two buttons
        // at once.
        if (element_value(c, *raw) == c.selector) {
          dev.has_value[i] = 1;
          dev.value[i] = 1;
          break;
        }
      }
    } else if (const std::optional<uint32_t> raw = read_bits(data, c.bit_offset, c.bit_size)) {
      // A button that reads 0 gets no value, so for buttons having a value means being down.
      if (c.kind == HidControlKind::button && *raw == 0) continue;
      dev.has_value[i] = 1;
      dev.value[i] = element_value(c, *raw);
    }
    any_data = any_data || dev.has_value[i];
  }
  // A report with buttons counts as decoded even when none is down; otherwise the release of the
  // last one would go unseen.
  if (!any_control || (!any_data && !any_button)) return out;
  out.decoded = true;
  const bool first = !dev.seen[rid];

  dev.pressed.clear();
  for (size_t i = 0; i < dev.controls.size(); ++i) {
    if (!dev.has_value[i]) continue;
    const HidControl& c = dev.controls[i];
    const int64_t v = dev.value[i];
    switch (c.kind) {
      case HidControlKind::button:
        dev.pressed.push_back(press_key(i, 0));
        break;
      case HidControlKind::hat: {
        bool dirs[4];
        hat_directions(c, v, dirs);
        for (uint32_t d = 0; d < 4; ++d) {
          if (dirs[d]) dev.pressed.push_back(press_key(i, d));
        }
        break;
      }
      case HidControlKind::value: {
        const double x = fraction(c, v);
        // Pressing and releasing have separate thresholds, so a value near one of them does not
        // flicker. In a range of 0 to 255 it presses from 128 and stays down until it falls to 63.
        if (x > 0.5 || (x > 0.25 && holds(dev.held, press_key(i, 0)))) dev.pressed.push_back(press_key(i, 0));
        break;
      }
      case HidControlKind::axis: {
        const double x = fraction(c, v);
        // For 0 to 255 the high end presses from 230 and holds down to 154, the low end presses up
        // to 25 and holds up to 101. A centred axis presses neither.
        if (x >= 0.9 || (x > 0.6 && holds(dev.held, press_key(i, 0)))) dev.pressed.push_back(press_key(i, 0));
        if (x <= 0.1 || (x < 0.4 && holds(dev.held, press_key(i, 1)))) dev.pressed.push_back(press_key(i, 1));
        break;
      }
    }
  }

  // New presses; on a report id's first report the values and axes only show where
  // they rest.
  for (uint32_t key : dev.pressed) {
    // `held` still shows the state before this report, so this loop must run before the set is
    // replaced.
    if (holds(dev.held, key)) continue;
    // A key splits back into control and direction: 22 is control 5, direction 2, which for a hat
    // is Down.
    const HidControl& c = dev.controls[key / 4];
    // The key still enters `held` below, so an axis resting at its end must leave it and come back
    // before it counts as a press.
    if (first && (c.kind == HidControlKind::value || c.kind == HidControlKind::axis)) continue;
    out.presses.push_back(press_of(c, key % 4));
  }

  // The held set of this report id becomes what it presses now.
  std::sort(dev.pressed.begin(), dev.pressed.end());
  std::vector<uint32_t>& before = dev.scratch;
  before.clear();
  // Keys of other report ids stay, so a button held in one report is not released by the arrival
  // of another.
  std::erase_if(dev.held, [&](uint32_t key) {
    if (dev.controls[key / 4].report_id != rid) return false;
    before.push_back(key);
    return true;
  });
  // Both lists hold this report id's keys in ascending order, so a plain comparison is enough. It
  // also catches releases, which give no press.
  out.held_changed = before != dev.pressed;
  dev.held.insert(dev.held.end(), dev.pressed.begin(), dev.pressed.end());
  std::sort(dev.held.begin(), dev.held.end());

  if (notes && !first) {
    std::string changes;
    for (size_t i = 0; i < dev.controls.size(); ++i) {
      const HidControl& c = dev.controls[i];
      if (c.report_id != rid || (c.kind != HidControlKind::hat && c.kind != HidControlKind::value)) continue;
      const bool was = dev.has_last[i];
      const bool is = dev.has_value[i];
      // A control without a value both times is unchanged, whatever old number its slot still
      // holds.
      if (was == is && (!is || dev.last_value[i] == dev.value[i])) continue;
      if (!changes.empty()) changes += ", ";
      changes += c.kind == HidControlKind::hat ? "hat " : "value ";
      changes += std::to_string(c.number) + " " + value_text(was, dev.last_value[i]) + "->" +
                 value_text(is, dev.value[i]);
    }
    if (!changes.empty()) {
      out.note = "controller report changed: " + dev.label + " report " + std::to_string(rid) + ": " + changes;
    }
  }
  // Done even when no notes are wanted and on the first report, so notes turned on later compare
  // with the report just before.
  for (size_t i = 0; i < dev.controls.size(); ++i) {
    if (dev.controls[i].report_id != rid) continue;
    dev.has_last[i] = dev.has_value[i];
    dev.last_value[i] = dev.value[i];
  }
  dev.seen[rid] = true;
  return out;
}

// The order matters because a capture records the first id. With `twin` the serial form leads,
// which tells two devices of the same model apart; without a serial there is just the plain form.
std::vector<std::string> hid_press_ids(const HidDevice& dev, std::string_view suffix, bool twin) {
  std::vector<std::string> ids{dev.prefix + ":" + std::string(suffix)};
  if (!dev.serial_tag.empty()) {
    std::string serial_form = dev.prefix + ":" + dev.serial_tag + ":" + std::string(suffix);
    if (twin) {
      ids.insert(ids.begin(), std::move(serial_form));
    } else {
      ids.push_back(std::move(serial_form));
    }
  }
  return ids;
}

std::string hid_press_label(const HidDevice& dev, const HidPress& press) { return dev.label + " - " + press.part; }

std::vector<uint64_t> hid_held_hashes(const HidDevice& dev) {
  std::vector<uint64_t> out;
  for (uint32_t key : dev.held) {
    const HidPress p = press_of(dev.controls[key / 4], key % 4);
    // Both id forms are hashed, so a binding made with either one finds the control held. The
    // order has no effect here, so `twin` is simply false.
    for (const std::string& id : hid_press_ids(dev, p.suffix, false)) out.push_back(binding_id_hash(id));
  }
  return out;
}
