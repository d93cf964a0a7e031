#pragma once
// The controllers and Stream Decks connected now, for the first-run setup: listed from
// the system without opening any.

#include <string>
#include <vector>

#include "platform/hid.h"

inline constexpr uint16_t kStreamDeckVendor = 0x0FD9;

struct InputDevice {
  std::string name;
  std::string kind;  // "wheel", "box" or "deck"
  bool operator==(const InputDevice&) const = default;
};

// One row per label: a Stream Deck is a "deck", a controller with an axis a "wheel",
// any other a "box". With the Stream Deck app installed (`deck_app`) and no deck
// connected, a last row with an empty name says so.
std::vector<InputDevice> list_input_devices(platform::HidDevices& hid, bool deck_app);
