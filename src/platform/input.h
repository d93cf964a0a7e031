#pragma once
// The desktop's keyboard as the hotkey thread sees it: key combinations registered with
// the window system, a watch over every key press of the desktop that takes none of
// them, the keys held down now, and a keyboard grab for the key capture. One object per
// hotkey thread: every call but `post` is made from that thread.
//
// Keys are named by the virtual-key numbering the bindings use, read by the key's
// position on the keyboard as on a US layout, so a binding means the same key whatever
// layout the desktop has.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

// Modifier bits, as the bindings carry them.
inline constexpr uint32_t kKeyModAlt = 1;
inline constexpr uint32_t kKeyModCtrl = 2;
inline constexpr uint32_t kKeyModShift = 4;
inline constexpr uint32_t kKeyModWin = 8;

// What other threads ask of the hotkey thread.
enum class KeyMessage : uint8_t {
  reregister,  // register the bindings again
  fire,        // fire the binding id carried along
  rehook,      // watch the keyboard afresh
  capture,     // the key capture started or ended: take or give back the keyboard grab
  quit,
};

struct KeyboardEvent {
  enum class Kind : uint8_t {
    none,     // the wait ran out
    hotkey,   // a registered combination was pressed: `id`
    key_down, // a key went down anywhere on the desktop (the watch): `vk`, `injected`
    key_up,
    message,  // `message`, with `id` for fire
  };
  Kind kind = Kind::none;
  uint32_t id = 0;
  uint32_t vk = 0;
  bool injected = false;  // made by a program (a test or automation tool), not a keyboard
  KeyMessage message = KeyMessage::quit;
};

class KeyboardInput {
 public:
  virtual ~KeyboardInput() = default;

  // Any thread: hands a message to the hotkey thread and wakes it; false when it cannot.
  virtual bool post(KeyMessage message, uint32_t id = 0) = 0;

  // Registers the combination under `id`: pressing it reports `hotkey` events and no
  // longer reaches the window in front. Held keys do not repeat it. False when another
  // program holds the combination or the key has no place on this keyboard.
  virtual bool register_hotkey(uint32_t id, uint32_t mods, uint32_t vk) = 0;
  virtual void unregister_hotkey(uint32_t id) = 0;

  // Starts watching every key of the desktop afresh (key_down and key_up events);
  // false when the window system offers no such watch.
  virtual bool hook() = 0;
  virtual void unhook() = 0;

  // The modifier bits of the Ctrl, Alt, Shift and Win keys held down now.
  virtual uint32_t modifiers_down() = 0;
  // Whether a key is held down now.
  virtual bool key_down_now(uint32_t vk) = 0;

  // Takes every key press of the desktop for this thread alone until released; false
  // when another program holds the keyboard.
  virtual bool grab_keyboard() = 0;
  virtual void ungrab_keyboard() = 0;

  // The next event, waiting at most `limit` (none: until one comes).
  virtual KeyboardEvent wait(std::optional<std::chrono::milliseconds> limit) = 0;
};

// The desktop's keyboard on a window-system connection of its own. Never null: without
// a display every registration and the watch are refused, and only messages arrive.
std::unique_ptr<KeyboardInput> open_keyboard_input();

// The virtual key of an evdev key code (the key's position); 0 for a key with none.
uint32_t vk_of_evdev_code(uint32_t code);
// The evdev key code of a virtual key; 0 when it has no place on a US keyboard.
uint32_t evdev_code_of_vk(uint32_t vk);

}  // namespace platform
