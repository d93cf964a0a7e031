// The keyboard watch's rules on a clock the test moves: held keys, lost key-ups,
// modifiers a game hides, presses reported by both paths, and the capture.
#include <gtest/gtest.h>

#include "hotkeys/key_watch.h"

namespace {

using Kind = HotkeyEvent::Kind;

constexpr uint32_t kCtrlL = 162, kK = 'K', kH = 'H', kF5 = 0x74, kMute = 0xAD;

struct Step {
  // In milliseconds, counted from the start of the case.
  uint64_t at;
  enum { down, up, registered } what;
  uint32_t vk = 0;          // down, up; the binding id for `registered`
  uint32_t mods_now = 0;    // what the system reports held
  bool capturing = false;
};

struct Case {
  const char* name;
  std::vector<HookKey> keys;
  std::vector<Step> steps;
  std::vector<uint32_t> fired;   // ids, in order
  std::vector<Kind> events;      // kinds, in order
  // Last and with a default, so that rows without a capture can leave it out.
  std::optional<std::string> captured = std::nullopt;
};

TEST(KeyWatch, Rules) {
  const HookKey ctrl_k{7, kModCtrl, kK, false};
  const HookKey ctrl_shift_h{1, kModCtrl | kModShift, kH, true};
  // The times sit on the edges of the rules. A gap of 1099 after the last key-down is still a
  // repeat, while 1099 to 2199 is 1100 and counts as a new press; the held key at 1800 stays
  // silent, as its last repeat was only 900 before. A Ctrl seen going down at 0 still counts at
  // 1400 but not at 1500, though the system reports nothing held in either case. The registration
  // at 405 comes 400 after the watch's press at 5, so it is a new press and no double.
  const Case cases[] = {
      {"a held key fires once",
       {ctrl_k},
       {{0, Step::down, kK, kModCtrl}, {30, Step::down, kK, kModCtrl}, {900, Step::down, kK, kModCtrl},
        {1800, Step::down, kK, kModCtrl}},
       {7},
       {Kind::seen, Kind::fired}},
      {"let go and pressed again fires again",
       {ctrl_k},
       {{0, Step::down, kK, kModCtrl}, {100, Step::up, kK}, {150, Step::down, kK, kModCtrl}},
       {7, 7},
       {Kind::seen, Kind::fired, Kind::seen, Kind::fired}},
      {"a lost key-up, then a press 1.1 s later fires",
       {ctrl_k},
       {{0, Step::down, kK, kModCtrl}, {1099, Step::down, kK, kModCtrl}, {2199, Step::down, kK, kModCtrl}},
       {7, 7},
       {Kind::seen, Kind::fired, Kind::seen, Kind::fired}},
      {"registration first, then the watch: one fire and one double; 400 ms later again",
       {ctrl_shift_h},
       {{0, Step::registered, 1}, {5, Step::down, kH, kModCtrl | kModShift}, {6, Step::up, kH},
        {405, Step::registered, 1}},
       {1, 1},
       {Kind::seen, Kind::fired, Kind::seen, Kind::doubled, Kind::seen, Kind::fired}},
      {"the watch first, then the registration",
       {ctrl_shift_h},
       {{0, Step::down, kH, kModCtrl | kModShift}, {3, Step::registered, 1}},
       {1},
       {Kind::seen, Kind::fired, Kind::seen, Kind::doubled}},
      {"a modifier down 1.4 s ago counts",
       {ctrl_k},
       {{0, Step::down, kCtrlL}, {1400, Step::down, kK, 0}},
       {7},
       {Kind::seen, Kind::fired}},
      {"a modifier down 1.5 s ago does not",
       {ctrl_k},
       {{0, Step::down, kCtrlL}, {1500, Step::down, kK, 0}},
       {},
       {Kind::miss}},
      {"Ctrl+Shift+K against Ctrl+K is a miss",
       {ctrl_k},
       {{0, Step::down, kK, kModCtrl | kModShift}},
       {},
       {Kind::miss}},
      {"a modifier let go no longer counts",
       {ctrl_k},
       {{0, Step::down, kCtrlL}, {10, Step::up, kCtrlL}, {20, Step::down, kK, 0}},
       {},
       {Kind::miss}},
      {"a capture takes a named key and matches nothing",
       {ctrl_k},
       {{0, Step::down, kF5, kModCtrl | kModAlt, true}},
       {},
       {},
       "Ctrl+Alt+F5"},
      {"a capture leaves a key without a name",
       {},
       {{0, Step::down, kMute, 0, true}},
       {},
       {}},
      {"a registration with no watch fires alone",
       {},
       {{0, Step::registered, 3}, {10, Step::registered, 3}},
       {3, 3},
       {Kind::fired, Kind::fired}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case but kept across its steps. The watch and the registration path share the
    // recent fires, which is how the second report of one press is known as a double.
    KeyTable table;
    std::vector<RecentFire> recent;
    std::vector<HotkeyEvent> events;
    std::vector<uint32_t> fired;
    std::optional<std::string> captured;
    for (const Step& s : c.steps) {
      if (s.what == Step::down) {
        KeyDownOutcome out = watch_key_down(table, recent, c.keys, s.vk, false, s.mods_now, s.at, s.capturing, events);
        fired.insert(fired.end(), out.fire.begin(), out.fire.end());
        // Only a key with a name sets this, so a later nameless key does not wipe an earlier
        // capture.
        if (out.captured) captured = out.captured;
        // Holds for the mute key too: while a capture runs, a key-down belongs to it even when it
        // yields no name.
        EXPECT_EQ(out.for_capture, s.capturing);
      } else if (s.what == Step::up) {
        // A key-up fires nothing and adds no event; it only clears the key, so that the next
        // key-down counts as a new press.
        watch_key_up(table, s.vk);
      } else if (registered_hotkey_pressed(recent, c.keys, s.vk, s.at, events)) {
        // Reached only when this path is the first to report the press. A double answers false but
        // has still added its seen and doubled events.
        fired.push_back(s.vk);
      }
    }
    EXPECT_EQ(fired, c.fired);
    std::vector<Kind> kinds;
    for (const HotkeyEvent& e : events) kinds.push_back(e.kind);
    // Only the kinds and their order are compared here; the fields of a miss are checked in the
    // next test.
    EXPECT_EQ(kinds, c.events);
    EXPECT_EQ(captured, c.captured);
  }
}

TEST(KeyWatch, AMissNamesBothModifierSets) {
  KeyTable table;
  std::vector<RecentFire> recent;
  std::vector<HotkeyEvent> events;
  // Ctrl and Shift are held while the binding wants Ctrl alone, so nothing fires. The one event
  // carries the id of the binding that shares the key, then the modifiers held and then those
  // wanted, which lets a log reader see that Shift was the difference.
  watch_key_down(table, recent, {{7, kModCtrl, kK, false}}, kK, true, kModCtrl | kModShift, 0, false, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (HotkeyEvent{Kind::miss, kSourceHook, true, 7, kK, kModCtrl | kModShift, kModCtrl}));
}

}  // namespace
