#pragma once
// The system's joysticks (wheels, pedals, button boxes, game pads) as the joystick poll
// reads them: up to 16, each under a number that stays its own while it is connected
// (a new one takes the lowest free number, a returning one its earlier number when that
// is free), with its first 32 buttons and its first hat. One object per poll thread:
// every call is made from that thread.

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

inline constexpr uint32_t kJoystickSlots = 16;

// Hat bits: up 1, right 2, down 4, left 8 (a diagonal sets two).
struct JoystickReading {
  uint32_t buttons = 0;  // bit i: button i + 1 held
  uint8_t hat = 0;
};

class JoystickSource {
 public:
  virtual ~JoystickSource() = default;
  // Starts a pass: takes fresh readings; with `probe` also looks for joysticks that
  // came and lets go of those that went.
  virtual void begin_pass(bool probe) = 0;
  // The joystick under `index` (0..15); none when no joystick has that number.
  virtual std::optional<JoystickReading> read(uint32_t index) = 0;
  // Lets go of every joystick until the next pass (the poll pauses).
  virtual void release() = 0;
};

// The joysticks through SDL (its own signal handlers and its HID drivers off, so it
// leaves the process' signals and the raw controllers alone).
std::unique_ptr<JoystickSource> open_joystick_source();

// An in-process virtual joystick, seen by every JoystickSource of the process like a
// real one: for tests and benchmarks on machines without devices. Safe from any thread;
// it goes away with the object.
class VirtualJoystick {
 public:
  virtual ~VirtualJoystick() = default;
  virtual bool set_button(uint32_t button, bool down) = 0;  // button 0..
  virtual bool set_hat(uint8_t hat_bits) = 0;
};
// None when the system offers no virtual joysticks.
std::unique_ptr<VirtualJoystick> attach_virtual_joystick(uint32_t buttons, uint32_t hats);

}  // namespace platform
