// Joysticks through SDL2's joystick API, polled on the caller's thread.
#include "platform/joystick.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

// SDL installs SIGINT/SIGTERM handlers and opens raw controllers through its HID drivers
// unless told not to; the shell owns its signals and the input listener the raw reports.
bool init_sdl_joysticks() {
  // Hints are set before SDL_InitSubSystem because SDL picks its joystick drivers while it starts.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  // SDL counts the starts of a subsystem, so each success here needs one SDL_QuitSubSystem. The
  // source and a virtual joystick each hold their own count, and either can end first.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
  // Readings are polled; queued events would only pile up.
  SDL_JoystickEventState(SDL_IGNORE);
  return true;
}

// Two sticks of one model that report no serial get the same identity, the GUID and a bare slash;
// choose_slot still keeps them on separate numbers.
std::string identity_of(SDL_Joystick* j) {
  char guid[64] = {};
  SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(j), guid, sizeof guid);
  const char* serial = SDL_JoystickGetSerial(j);
  return std::string(guid) + "/" + (serial ? serial : "");
}

class SdlJoysticks final : public JoystickSource {
 public:
  ~SdlJoysticks() override { release(); }

  void begin_pass(bool probe) override {
    // SDL starts at the first probing pass, not at construction. A failed start leaves ready_
    // false, so the next probing pass tries again.
    if (!ready_) {
      if (!probe) return;
      ready_ = init_sdl_joysticks();
      if (!ready_) return;
    }
    // Runs before find() and read(), so both see the attachments and readings of this pass.
    SDL_JoystickUpdate();
    if (probe) find();
  }

  std::optional<JoystickReading> read(uint32_t index) override {
    // The range test comes first, since slots_ is indexed right after it. A stick unplugged since
    // the last probe still fills its slot but gives no reading.
    if (index >= kJoystickSlots || !slots_[index].joy || !SDL_JoystickGetAttached(slots_[index].joy)) {
      return std::nullopt;
    }
    SDL_Joystick* j = slots_[index].joy;
    JoystickReading r;
    // The mask has 32 bits, so button 31 is the last that fits. A negative count, SDL's error
    // value, skips the loop.
    const int buttons = std::min(SDL_JoystickNumButtons(j), 32);
    for (int b = 0; b < buttons; ++b) {
      if (SDL_JoystickGetButton(j, b)) r.buttons |= uint32_t{1} << b;
    }
    // SDL's hat bits are ours: up 1, right 2, down 4, left 8.
    if (SDL_JoystickNumHats(j) > 0) r.hat = SDL_JoystickGetHat(j, 0) & 0xF;
    return r;
  }

  // Sticks are closed while SDL still runs. earlier_ is kept, so a later probing pass can give
  // returning sticks their old numbers. A second call does nothing.
  void release() override {
    if (!ready_) return;
    for (Slot& s : slots_) {
      if (s.joy) SDL_JoystickClose(s.joy);
      s = Slot{};
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    ready_ = false;
  }

 private:
  struct Slot {
    SDL_Joystick* joy = nullptr;
    SDL_JoystickID instance = -1;
    std::string identity;
  };

  // Lets go of joysticks that went and gives each new one a number.
  void find() {
    // Departed sticks go first, so their numbers are free for the devices opened below.
    for (Slot& s : slots_) {
      if (s.joy && !SDL_JoystickGetAttached(s.joy)) {
        SDL_JoystickClose(s.joy);
        s = Slot{};
      }
    }
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
      const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
      // Empty slots hold instance -1, the same value SDL returns on failure. Sticks already held
      // are skipped, or each probe would open them again.
      if (instance < 0 || std::any_of(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.instance == instance; })) {
        continue;
      }
      SDL_Joystick* j = SDL_JoystickOpen(i);
      if (!j) continue;
      std::string identity = identity_of(j);
      const std::optional<uint32_t> slot = choose_slot(identity);
      if (!slot) {
        SDL_JoystickClose(j);
        continue;
      }
      slots_[*slot] = Slot{j, instance, identity};
      // Keeps one entry per number, so the list cannot outgrow the slots. If A leaves 0 and B
      // takes it, A's entry goes, and A comes back on the lowest free number.
      std::erase_if(earlier_, [&](const auto& e) { return e.second == *slot; });
      earlier_.emplace_back(std::move(identity), *slot);
    }
  }

  // Its earlier number when that is free, else the lowest free one.
  std::optional<uint32_t> choose_slot(const std::string& identity) const {
    for (const auto& [id, slot] : earlier_) {
      if (id == identity && !slots_[slot].joy) return slot;
    }
    for (uint32_t i = 0; i < kJoystickSlots; ++i) {
      if (!slots_[i].joy) return i;
    }
    return std::nullopt;
  }

  bool ready_ = false;
  std::array<Slot, kJoystickSlots> slots_;
  std::vector<std::pair<std::string, uint32_t>> earlier_;  // identity -> the number it had
};

class SdlVirtualJoystick final : public VirtualJoystick {
 public:
  SdlVirtualJoystick(SDL_Joystick* joy, SDL_JoystickID instance) : joy_(joy), instance_(instance) {}
  ~SdlVirtualJoystick() override {
    SDL_JoystickClose(joy_);
    // Device indices shift as joysticks come and go, so the index to detach is looked up by the
    // instance id, which stays the same.
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == instance_) {
        SDL_JoystickDetachVirtual(i);
        break;
      }
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  // SDL applies the new state at the next SDL_JoystickUpdate, so a reader sees it after its next
  // pass.
  bool set_button(uint32_t button, bool down) override {
    return SDL_JoystickSetVirtualButton(joy_, static_cast<int>(button), down ? 1 : 0) == 0;
  }
  bool set_hat(uint8_t hat_bits) override { return SDL_JoystickSetVirtualHat(joy_, 0, hat_bits) == 0; }

 private:
  SDL_Joystick* joy_;
  SDL_JoystickID instance_;
};

}  // namespace

std::unique_ptr<JoystickSource> open_joystick_source() { return std::make_unique<SdlJoysticks>(); }

std::unique_ptr<VirtualJoystick> attach_virtual_joystick(uint32_t buttons, uint32_t hats) {
  if (!init_sdl_joysticks()) return nullptr;
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 0, static_cast<int>(buttons), static_cast<int>(hats));
  SDL_Joystick* joy = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  // Undoes just what succeeded: the device is detached if it was attached, and the subsystem count
  // is given back in both cases.
  if (!joy) {
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return nullptr;
  }
  return std::make_unique<SdlVirtualJoystick>(joy, SDL_JoystickInstanceID(joy));
}

}  // namespace platform
