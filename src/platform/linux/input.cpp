/*
 * Merges three sources of keyboard news into the single stream that wait returns: messages posted
 * by other threads, hotkeys grabbed on the root window, and raw key events from XInput 2. Posted
 * messages go through a locked queue and an eventfd; X events are translated into pending_.
 * Virtual keys and X key codes are converted through one table of evdev codes, with a fixed offset
 * of 8 in between. Registering, hooking and grabbing only tell the server what to send; the events
 * themselves come out of wait.
 */
#include "platform/input.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include "platform/linux/x_errors.h"

namespace platform {

namespace {

// Virtual keys by evdev key code: the key at that position on a US keyboard.
constexpr std::pair<uint16_t, uint8_t> kEvdevToVk[] = {
    {1, 0x1B},   {2, '1'},    {3, '2'},    {4, '3'},    {5, '4'},    {6, '5'},    {7, '6'},    {8, '7'},
    {9, '8'},    {10, '9'},   {11, '0'},   {12, 0xBD},  {13, 0xBB},  {14, 0x08},  {15, 0x09},  {16, 'Q'},
    {17, 'W'},   {18, 'E'},   {19, 'R'},   {20, 'T'},   {21, 'Y'},   {22, 'U'},   {23, 'I'},   {24, 'O'},
    {25, 'P'},   {26, 0xDB},  {27, 0xDD},  {28, 0x0D},  {29, 0xA2},  {30, 'A'},   {31, 'S'},   {32, 'D'},
    {33, 'F'},   {34, 'G'},   {35, 'H'},   {36, 'J'},   {37, 'K'},   {38, 'L'},   {39, 0xBA},  {40, 0xDE},
    {41, 0xC0},  {42, 0xA0},  {43, 0xDC},  {44, 'Z'},   {45, 'X'},   {46, 'C'},   {47, 'V'},   {48, 'B'},
    {49, 'N'},   {50, 'M'},   {51, 0xBC},  {52, 0xBE},  {53, 0xBF},  {54, 0xA1},  {55, 0x6A},  {56, 0xA4},
    {57, 0x20},  {58, 0x14},  {59, 0x70},  {60, 0x71},  {61, 0x72},  {62, 0x73},  {63, 0x74},  {64, 0x75},
    {65, 0x76},  {66, 0x77},  {67, 0x78},  {68, 0x79},  {69, 0x90},  {70, 0x91},  {71, 0x67},  {72, 0x68},
    {73, 0x69},  {74, 0x6D},  {75, 0x64},  {76, 0x65},  {77, 0x66},  {78, 0x6B},  {79, 0x61},  {80, 0x62},
    {81, 0x63},  {82, 0x60},  {83, 0x6E},  {86, 0xE2},  {87, 0x7A},  {88, 0x7B},  {96, 0x0D},  {97, 0xA3},
    {98, 0x6F},  {99, 0x2C},  {100, 0xA5}, {102, 0x24}, {103, 0x26}, {104, 0x21}, {105, 0x25}, {106, 0x27},
    {107, 0x23}, {108, 0x28}, {109, 0x22}, {110, 0x2D}, {111, 0x2E}, {113, 0xAD}, {114, 0xAE}, {115, 0xAF},
    {119, 0x13}, {125, 0x5B}, {126, 0x5C}, {127, 0x5D}, {163, 0xB0}, {164, 0xB3}, {165, 0xB1}, {166, 0xB2},
    {183, 0x7C}, {184, 0x7D}, {185, 0x7E}, {186, 0x7F}, {187, 0x80}, {188, 0x81}, {189, 0x82}, {190, 0x83},
    {191, 0x84}, {192, 0x85}, {193, 0x86}, {194, 0x87},
};

// evdev codes of the modifier keys, left and right.
constexpr std::array<std::pair<uint32_t, std::array<uint16_t, 2>>, 4> kModifierCodes{{
    {kKeyModCtrl, {29, 97}}, {kKeyModAlt, {56, 100}}, {kKeyModShift, {42, 54}}, {kKeyModWin, {125, 126}}}};

// X key codes are evdev codes plus 8 on every keymap the X server builds from evdev.
constexpr uint32_t kXKeycodeOffset = 8;

// post is the one public method that keeps off the X connection and the unlocked state, so it may
// be called from any thread. The others share d_, grabs_, held_ and pending_ without a lock and
// count on not running at the same time.
class X11KeyboardInput final : public KeyboardInput {
 public:
  X11KeyboardInput() {
    // Made before the display is opened, so that posted messages still reach wait when there is no
    // X server.
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d_ = x11::open_display();
    if (!d_) return;
    root_ = DefaultRootWindow(d_);
    Bool supported = False;
    // Held keys then repeat their press alone, so a repeat is told from a new press.
    XkbSetDetectableAutoRepeat(d_, True, &supported);
    int event = 0, error = 0;
    if (XQueryExtension(d_, "XInputExtension", &xi_opcode_, &event, &error)) {
      int major = 2, minor = 2;
      // An opcode of -1 marks XInput 2 as unusable: hook then refuses, and no generic event is
      // taken for a raw key.
      if (XIQueryVersion(d_, &major, &minor) != Success) xi_opcode_ = -1;
    } else {
      xi_opcode_ = -1;
    }
    find_modifier_masks();
  }

  ~X11KeyboardInput() override {
    if (d_) XCloseDisplay(d_);
    if (wake_fd_ >= 0) close(wake_fd_);
  }

  bool post(KeyMessage message, uint32_t id) override {
    if (wake_fd_ < 0) return false;
    {
      std::lock_guard lock(messages_lock_);
      // The message has to be queued before the wake-up is written. The other way round, wait
      // could use up the wake-up, find the queue empty and go back to sleep.
      messages_.emplace_back(message, id);
    }
    const uint64_t one = 1;
    // EAGAIN means the counter is full; the descriptor is then readable already, so the wake-up is
    // not lost.
    return write(wake_fd_, &one, sizeof one) == sizeof one || errno == EAGAIN;
  }

  bool register_hotkey(uint32_t id, uint32_t mods, uint32_t vk) override {
    if (!d_) return false;
    // For example 'A' is evdev code 30 and therefore X key code 38. A virtual key outside the
    // table gives 0 and cannot be registered.
    const uint32_t code = evdev_code_of_vk(vk);
    if (code == 0) return false;
    const int keycode = static_cast<int>(code + kXKeycodeOffset);
    const unsigned mask = x_mask(mods);
    // XGrabKey returns before the server has answered, so a refusal shows only as a later error;
    // the trap collects it when it syncs.
    x11::XErrorTrap trap(d_);
    // Caps Lock and Num Lock change the modifier state; the combination must not.
    for (unsigned extra : lock_variants()) XGrabKey(d_, keycode, mask | extra, root_, True, GrabModeAsync, GrabModeAsync);
    if (trap.sync_error() != 0) {
      // Refused (another program holds it): take back the variants that were granted.
      for (unsigned extra : lock_variants()) XUngrabKey(d_, keycode, mask | extra, root_);
      XSync(d_, False);
      return false;
    }
    // Stored without the lock bits, in the form in which core_key_press looks it up. Registering
    // the same combination again replaces the id.
    grabs_[{keycode, mask}] = id;
    return true;
  }

  void unregister_hotkey(uint32_t id) override {
    if (!d_) return;
    // The map is keyed by combination, so the whole of it is searched, and an id that stands for
    // several combinations loses them all.
    for (auto it = grabs_.begin(); it != grabs_.end();) {
      if (it->second == id) {
        for (unsigned extra : lock_variants()) XUngrabKey(d_, it->first.first, it->first.second | extra, root_);
        it = grabs_.erase(it);
      } else {
        ++it;
      }
    }
    XFlush(d_);
  }

  bool hook() override {
    if (!d_ || xi_opcode_ < 0) return false;
    // Read anew at each hook, as raw_key compares the source of every event with this list.
    find_injecting_devices();
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    // Raw events are delivered only through a selection on the root window. Selecting on the
    // master devices reports each key once, and the event still names the physical or virtual
    // device it came from.
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    x11::XErrorTrap trap(d_);
    XISelectEvents(d_, root_, &mask, 1);
    hooked_ = trap.sync_error() == 0;
    return hooked_;
  }

  void unhook() override {
    if (!d_ || !hooked_) return;
    // An empty mask for the same devices cancels the selection made by hook.
    unsigned char bits[1] = {0};
    XIEventMask mask{XIAllMasterDevices, 1, bits};
    XISelectEvents(d_, root_, &mask, 1);
    XFlush(d_);
    hooked_ = false;
  }

  uint32_t modifiers_down() override {
    if (!d_) return 0;
    char keys[32] = {};
    // Asks the server for the state at this moment, a bit for each of 256 key codes, so the answer
    // does not depend on events still waiting to be read.
    XQueryKeymap(d_, keys);
    uint32_t mods = 0;
    for (const auto& [bit, codes] : kModifierCodes) {
      for (uint16_t c : codes) {
        if (is_down(keys, c)) mods |= bit;
      }
    }
    return mods;
  }

  bool key_down_now(uint32_t vk) override {
    if (!d_ || vk == 0) return false;
    char keys[32] = {};
    XQueryKeymap(d_, keys);
    // Some keys have two places (Enter and the keypad's Enter).
    return std::any_of(std::begin(kEvdevToVk), std::end(kEvdevToVk),
                       [&](const auto& p) { return p.second == vk && is_down(keys, p.first); });
  }

  bool grab_keyboard() override {
    if (!d_) return false;
    // While this grab holds, core_key_press reports plain key_down events and no hotkeys are
    // raised.
    grabbed_ = XGrabKeyboard(d_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    XFlush(d_);
    return grabbed_;
  }

  void ungrab_keyboard() override {
    if (!d_ || !grabbed_) return;
    XUngrabKeyboard(d_, CurrentTime);
    XFlush(d_);
    grabbed_ = false;
  }

  // Each round looks at posted messages, then at X events, and sleeps only when both are empty. As
  // the limit is tested after these, a limit of zero still returns anything already waiting. A
  // default event means that the time ran out or that poll failed.
  KeyboardEvent wait(std::optional<std::chrono::milliseconds> limit) override {
    const auto deadline = limit ? std::chrono::steady_clock::now() + *limit : std::chrono::steady_clock::time_point::max();
    while (true) {
      if (auto m = take_message()) return *m;
      // Must come before the poll: Xlib may already have moved events from the socket into its own
      // queue, where poll cannot see them. XPending also sends out requests still held in the
      // buffer.
      read_x_events();
      if (!pending_.empty()) {
        KeyboardEvent ev = pending_.front();
        pending_.pop_front();
        return ev;
      }
      int timeout = -1;
      if (limit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        // The cast drops fractions, so one millisecond is added to avoid waking just before the
        // deadline: 2.7 ms left is cut to 2 and waits 3. Longer waits are split into pieces of at
        // most a minute, and the loop works out the rest again.
        timeout = static_cast<int>(std::min<int64_t>(left.count() + 1, 60000));
      }
      pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {d_ ? ConnectionNumber(d_) : -1, POLLIN, 0}};
      if (poll(fds, d_ ? 2 : 1, timeout) < 0 && errno != EINTR) return {};
      if (fds[0].revents & POLLIN) {
        uint64_t count = 0;
        // One read resets the counter however many posts it stands for; without it poll would
        // return at once every time. Messages beyond the first are not lost, as the queue is
        // checked before each sleep.
        [[maybe_unused]] const ssize_t got = read(wake_fd_, &count, sizeof count);
      }
    }
  }

 private:
  static bool is_down(const char* keys, uint32_t evdev_code) {
    const uint32_t kc = evdev_code + kXKeycodeOffset;
    // Evdev code 30 is key code 38, found in byte 4, bit 6. The bound keeps larger codes from
    // reading past the 32 bytes.
    return kc < 256 && (keys[kc / 8] & (1 << (kc % 8))) != 0;
  }

  // A key grab matches the modifier state exactly, so each combination is grabbed once for every
  // on and off pairing of Caps Lock and Num Lock.
  std::array<unsigned, 4> lock_variants() const { return {0u, LockMask, num_mask_, LockMask | num_mask_}; }

  unsigned x_mask(uint32_t mods) const {
    unsigned m = 0;
    if (mods & kKeyModCtrl) m |= ControlMask;
    if (mods & kKeyModShift) m |= ShiftMask;
    if (mods & kKeyModAlt) m |= alt_mask_;
    if (mods & kKeyModWin) m |= win_mask_;
    return m;
  }

  // Which of Mod1..Mod5 carry Alt, Super and Num Lock on this server.
  void find_modifier_masks() {
    XModifierKeymap* map = XGetModifierMapping(d_);
    // Without a map the usual assignment set in the fields stays: Mod1 for Alt, Mod4 for Super and
    // Mod2 for Num Lock.
    if (!map) return;
    const KeyCode alt = XKeysymToKeycode(d_, XK_Alt_L);
    const KeyCode super = XKeysymToKeycode(d_, XK_Super_L);
    const KeyCode num = XKeysymToKeycode(d_, XK_Num_Lock);
    // Rows 0 to 2 of the map are Shift, Lock and Control, so Mod1 to Mod5 are rows 3 to 7, and 1u
    // << 3 equals Mod1Mask.
    for (int mod = 3; mod < 8; ++mod) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        const KeyCode kc = map->modifiermap[mod * map->max_keypermod + k];
        // Zero marks an unused slot. It is also what a keysym without a key gives, so comparing it
        // would produce false matches.
        if (kc == 0) continue;
        if (kc == alt) alt_mask_ = 1u << mod;
        if (kc == super) win_mask_ = 1u << mod;
        if (kc == num) num_mask_ = 1u << mod;
      }
    }
    XFreeModifiermap(map);
  }

  // The keyboards through which programs make key presses (the XTEST devices).
  void find_injecting_devices() {
    injecting_.clear();
    int n = 0;
    XIDeviceInfo* info = XIQueryDevice(d_, XIAllDevices, &n);
    for (int i = 0; i < n; ++i) {
      if (info[i].use == XISlaveKeyboard && info[i].name && std::strstr(info[i].name, "XTEST")) {
        injecting_.insert(info[i].deviceid);
      }
    }
    if (info) XIFreeDeviceInfo(info);
  }

  std::optional<KeyboardEvent> take_message() {
    std::lock_guard lock(messages_lock_);
    if (messages_.empty()) return std::nullopt;
    KeyboardEvent ev;
    ev.kind = KeyboardEvent::Kind::message;
    ev.message = messages_.front().first;
    ev.id = messages_.front().second;
    messages_.pop_front();
    return ev;
  }

  void read_x_events() {
    if (!d_) return;
    while (XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
      // The extension's events arrive as a bare cookie; the payload must be fetched before it is
      // read, and released afterwards.
      if (e.type == GenericEvent && e.xcookie.extension == xi_opcode_) {
        if (XGetEventData(d_, &e.xcookie)) {
          raw_key(e.xcookie.evtype, static_cast<const XIRawEvent*>(e.xcookie.data));
          XFreeEventData(d_, &e.xcookie);
        }
      } else if (e.type == KeyPress) {
        core_key_press(e.xkey);
      } else if (e.type == KeyRelease) {
        // Only a grab of ours brings core releases. While a registered combination's grab
        // is active the server may report no raw release to us (it does not under a
        // window manager), so this is the only word that the key went up.
        held_.erase(static_cast<int>(e.xkey.keycode));
        grabbed_key(KeyboardEvent::Kind::key_up, e.xkey);
      }
    }
  }

  void raw_key(int evtype, const XIRawEvent* raw) {
    if (evtype != XI_RawKeyPress && evtype != XI_RawKeyRelease) return;
    // Key codes below 8 have no evdev counterpart and would wrap around in the subtraction. They
    // become 0 and are dropped, like keys missing from the table.
    const uint32_t vk = raw->detail >= static_cast<int>(kXKeycodeOffset) ? vk_of_evdev_code(raw->detail - kXKeycodeOffset) : 0;
    if (vk == 0) return;
    KeyboardEvent ev;
    ev.kind = evtype == XI_RawKeyPress ? KeyboardEvent::Kind::key_down : KeyboardEvent::Kind::key_up;
    ev.vk = vk;
    // sourceid names the device behind the master keyboard, so a key made through XTEST can be
    // told from a typed one.
    ev.injected = injecting_.count(raw->sourceid) > 0;
    pending_.push_back(ev);
  }

  // A key seen through a grab of ours: every press while the keyboard is grabbed, and
  // every release; the watch takes them, as the server need not report raw events to
  // the grabbing client.
  void grabbed_key(KeyboardEvent::Kind kind, const XKeyEvent& k) {
    KeyboardEvent ev;
    ev.kind = kind;
    ev.vk = k.keycode >= kXKeycodeOffset ? vk_of_evdev_code(k.keycode - kXKeycodeOffset) : 0;
    if (ev.vk != 0) pending_.push_back(ev);
  }

  void core_key_press(const XKeyEvent& k) {
    if (grabbed_) {
      grabbed_key(KeyboardEvent::Kind::key_down, k);
      return;
    }
    const int keycode = static_cast<int>(k.keycode);
    // Drops the lock and mouse button bits, so Ctrl+A with Num Lock on Mod2 arrives as 4 | 16 = 20
    // and is looked up as 4.
    const unsigned mask = k.state & (ControlMask | ShiftMask | alt_mask_ | win_mask_);
    const auto it = grabs_.find({keycode, mask});
    // A held key repeats its press: only the first counts.
    if (it == grabs_.end() || !held_.insert(keycode).second) return;
    KeyboardEvent ev;
    ev.kind = KeyboardEvent::Kind::hotkey;
    ev.id = it->second;
    ev.vk = vk_of_evdev_code(static_cast<uint32_t>(keycode) - kXKeycodeOffset);
    pending_.push_back(ev);
  }

  Display* d_ = nullptr;
  Window root_ = 0;
  int xi_opcode_ = -1;
  int wake_fd_ = -1;
  unsigned alt_mask_ = Mod1Mask;
  unsigned win_mask_ = Mod4Mask;
  unsigned num_mask_ = Mod2Mask;
  bool hooked_ = false;
  bool grabbed_ = false;
  std::map<std::pair<int, unsigned>, uint32_t> grabs_;  // (keycode, mask) -> binding id
  // A key enters with its hotkey press and leaves with its core release, after which it can raise
  // the hotkey again.
  std::set<int> held_;                                  // registered keys down now
  std::set<int> injecting_;
  // X events are read in one go but returned one per wait, in order; the rest stay here between
  // calls.
  std::deque<KeyboardEvent> pending_;
  std::mutex messages_lock_;  // guards `messages_`, filled from any thread
  std::deque<std::pair<KeyMessage, uint32_t>> messages_;
};

}  // namespace

uint32_t vk_of_evdev_code(uint32_t code) {
  for (const auto& [evdev, vk] : kEvdevToVk) {
    if (evdev == code) return vk;
  }
  return 0;
}

// The first entry in the table wins where a virtual key has two places: 0x0D gives 28, the main
// Enter, and not the keypad's 96, so a hotkey on it grabs only the main one.
uint32_t evdev_code_of_vk(uint32_t vk) {
  if (vk == 0) return 0;
  for (const auto& [evdev, v] : kEvdevToVk) {
    if (v == vk) return evdev;
  }
  return 0;
}

// An object is returned even without a display; its hotkey, hook and grab calls then answer false,
// and wait delivers posted messages alone.
std::unique_ptr<KeyboardInput> open_keyboard_input() { return std::make_unique<X11KeyboardInput>(); }

}  // namespace platform
