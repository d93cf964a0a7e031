#pragma once
// The joystick poll: every 25 ms it reads the joysticks, turns a newly pressed button
// or hat direction into the capture's text or the fire of the bindings that name it,
// and keeps what each joystick holds for push-to-talk. An absent joystick is looked for
// only every 3 s, so with none connected the poll sleeps from one look to the next. It
// runs while a joystick binding exists or a capture is on and pauses otherwise.

#include <array>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "hotkeys/hotkey_state.h"
#include "platform/joystick.h"

inline constexpr uint64_t kJoystickPassMs = 25;
inline constexpr uint64_t kJoystickProbeMs = 3000;

// The poll's memory between passes.
struct JoystickPoll {
  std::array<bool, platform::kJoystickSlots> present{};
  std::array<platform::JoystickReading, platform::kJoystickSlots> last{};
  bool probed = false;
  uint64_t last_probe = 0;
};

struct JoystickPassOutcome {
  std::optional<std::string> capture;  // "Joy<n> Button<m>" or "Joy<n> Hat <direction>"
  std::vector<uint32_t> fire;          // binding ids
};

// One pass at `now` (ms). `table` gets what every joystick asked holds now (nothing
// for one that failed). A joystick's first reading after it appeared fires nothing.
JoystickPassOutcome joystick_poll_pass(JoystickPoll& poll, platform::JoystickSource& source, uint64_t now,
                                       bool capturing, const std::vector<JoystickKey>& keys,
                                       std::array<platform::JoystickReading, platform::kJoystickSlots>& table);

// Milliseconds from `now` to the next pass: 25 while a joystick is connected, else until
// the next look for one.
uint64_t joystick_next_pass_ms(const JoystickPoll& poll, uint64_t now);

// The poll thread's body: waits to be started (start_joystick_poll), makes passes while
// needed, then lets the joysticks go and waits again; ends when stopped.
void joystick_poll_thread(std::stop_token stop, HotkeyState& st, platform::JoystickSource& source);
