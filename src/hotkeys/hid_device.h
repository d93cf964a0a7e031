#pragma once
// A game controller as the input listener knows it: its label and ids, the controls its
// descriptor gives (buttons, hats, button-page values and axes), and what each of its
// reports presses. A control's press id is "hid:<vvvv>:<pppp>[:s<serial tag>]:<suffix>"
// with the suffix `b<usage>`, `h<n><u|r|d|l>`, `v<usage>`, `a<n>p` or `a<n>m`. Pure.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hotkeys/hid_descriptor.h"

enum class HidControlKind : uint8_t { button = 0, hat = 1, value = 2, axis = 3 };

struct HidControl {
  int64_t min = 0;
  int64_t max = 0;
  uint32_t number = 0;  // button and value: the usage; hat and axis: 1, 2, ... in order
  uint16_t data_index = 0;
  uint8_t report_id = 0;
  HidControlKind kind = HidControlKind::button;
  // Where it is read: a variable element's bits, or (array buttons) the selector
  // field whose slots name it with `selector`.
  uint32_t field = 0;
  uint32_t bit_offset = 0;
  uint32_t bit_size = 0;
  bool in_array = false;
  int64_t selector = 0;
};

// What the system tells of a controller besides its descriptor.
struct HidDeviceFacts {
  uint16_t vendor = 0;
  uint16_t product = 0;
  std::string product_name;  // empty when the device has none
  std::string serial;        // empty when the device has none
};

struct HidDevice {
  std::string label;
  std::string prefix;      // hid:<vvvv>:<pppp>
  std::string serial_tag;  // s + 8 hex digits, or empty
  bool report_ids = false;
  std::vector<HidControl> controls;
  std::vector<HidField> fields;
  std::array<uint32_t, 4> counts{};  // controls by kind
  std::array<uint32_t, 256> report_bits{};  // the length each input report declares

  // What the last report of each report id left: whether it came, the presses held
  // (control index * 2 + end, sorted; the end is 1 for an axis' low end) and, per
  // control, the last value read (for the report-change notes).
  std::array<bool, 256> seen{};
  std::vector<uint32_t> held;
  std::vector<int64_t> last_value;
  std::vector<uint8_t> has_last;
  // Scratch of one report, kept to spare allocations.
  std::vector<int64_t> value;
  std::vector<uint8_t> has_value;
  std::vector<uint32_t> pressed;
  std::vector<uint32_t> scratch;
};

// "[" and "]" removed, the first 32 characters, trimmed.
std::string clean_device_label(std::string_view text);

// "s" and the 32-bit FNV-1a of the serial's bytes in 8 lower-case hex digits.
std::string hid_serial_tag(std::string_view serial);

// The device's entry; none when its descriptor has no top-level collection.
std::optional<HidDevice> hid_device_info(const HidDeviceFacts& facts, std::span<const uint8_t> descriptor);

// A new press: its suffix and the words of its label ("Btn 12", "Hat 1 Up", ...).
struct HidPress {
  std::string suffix;
  std::string part;
};

struct HidReportOutcome {
  bool decoded = false;  // false: not a report of this device, or skipped
  bool held_changed = false;
  std::vector<HidPress> presses;
  std::optional<std::string> note;  // "controller report changed: ..."
};

// Reads one input report (with its id byte first when the device numbers its reports).
// `notes` asks for the report-change note while a capture runs.
HidReportOutcome hid_read_report(HidDevice& dev, std::span<const uint8_t> report, bool notes);

// The ids of a press: the plain form, then the serial form when the device has a serial
// tag; the serial form first when `twin` (another connected device has the same label).
std::vector<std::string> hid_press_ids(const HidDevice& dev, std::string_view suffix, bool twin);
// "<label> - <part>".
std::string hid_press_label(const HidDevice& dev, const HidPress& press);

// The binding id hashes of every press held now, both id forms.
std::vector<uint64_t> hid_held_hashes(const HidDevice& dev);
