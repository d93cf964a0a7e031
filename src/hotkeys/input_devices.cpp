/*
 * Builds the setup's device rows by passing each listed HID device through a chain of filters: a
 * readable descriptor, a deck or game controller, a usable entry and a label not yet listed.
 */
#include "hotkeys/input_devices.h"

#include <algorithm>

#include "hotkeys/hid_device.h"

namespace {

bool game_controller_usage(const platform::HidDeviceListing& l) {
  // Page 1 is HID's Generic Desktop: 4 is a joystick, 5 a game pad, 8 a multi-axis controller.
  return l.usage_page == 1 && (l.usage == 4 || l.usage == 5 || l.usage == 8);
}

}  // namespace

std::vector<InputDevice> list_input_devices(platform::HidDevices& hid, bool deck_app) {
  std::vector<InputDevice> rows;
  for (const platform::HidDeviceListing& l : hid.list()) {
    const bool deck = l.vendor == kStreamDeckVendor;
    const std::optional<std::vector<uint8_t>> descriptor = hid.report_descriptor(l.path);
    if (!descriptor) continue;
    // The descriptor is parsed here only when vendor and usage have not settled it.
    if (!deck && !game_controller_usage(l) && !hid_is_game_controller(parse_hid_descriptor(*descriptor))) continue;
    const std::optional<HidDevice> dev = hid_device_info({l.vendor, l.product, l.product_name, l.serial}, *descriptor);
    if (!dev) continue;
    // The first device with a label wins, so two identical wheels make one row.
    if (std::any_of(rows.begin(), rows.end(), [&](const InputDevice& r) { return r.name == dev->label; })) continue;
    const char* kind = deck ? "deck" : dev->counts[static_cast<size_t>(HidControlKind::axis)] > 0 ? "wheel" : "box";
    rows.push_back({dev->label, kind});
  }
  const bool has_deck = std::any_of(rows.begin(), rows.end(), [](const InputDevice& r) { return r.kind == "deck"; });
  if (deck_app && !has_deck) rows.push_back({"", "deck"});
  return rows;
}
