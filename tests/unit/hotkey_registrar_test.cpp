// From the saved texts to the binding states: apply_hotkeys, then the registrar against
// a keyboard where some combinations belong to another program.
#include <gtest/gtest.h>

#include "fake_keyboard_input.h"
#include "hotkeys/action_names.h"
#include "hotkeys/apply_hotkeys.h"
#include "hotkeys/hotkey_state.h"
#include "hotkeys/hotkey_thread.h"
#include "test_util.h"

namespace {

constexpr uint32_t kAskId = 116;  // ask_engineer's binding id

struct Row {
  const char* name;
  const char* text;      // the hide-all key's text, or the ask key's with `ask`
  bool ask = false;      // the text is the Ask the Engineer key's
  bool engineer = true;  // the switch
  bool held_elsewhere = false;
  bool hook = true;
  const char* state;
  bool registered;  // with the window system
  bool watched;     // by the keyboard watch
};

TEST(HotkeyRegistrar, StatesOfEachKind) {
  const Row rows[] = {
      {"registered", "Ctrl+Shift+H", false, true, false, true, "on", true, true},
      {"refused, watched", "Ctrl+Shift+H", false, true, true, true, "shared", false, true},
      {"refused, no watch", "Ctrl+Shift+H", false, true, true, false, "taken", false, false},
      {"bare, watched", "Shift+K", false, true, false, true, "on", false, true},
      {"bare, no watch", "K", false, true, false, false, "taken", false, false},
      {"no watch, registered", "Ctrl+K", false, true, false, false, "on", true, false},
      {"joystick", "Joy1 Button3", false, true, false, true, "on", false, false},
      {"device", "Box [hid:16d0:0f3a:b12]", false, true, false, true, "on", false, false},
      {"empty", "  ", false, true, false, true, "off", false, false},
      {"invalid", "Ctrl++K", false, true, false, true, "invalid", false, false},
      {"ask key, switch on", "Ctrl+F9", true, true, false, true, "on", true, true},
      {"ask key, switch off", "Ctrl+F9", true, false, false, true, "off", false, false},
  };
  testutil::TempDir dir;
  const applog::Log log = applog::open_log(dir.path(), "shell", 1000000, 1);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    HotkeyState st;
    FakeKeyboardInput keyboard;
    keyboard.hook_works = r.hook;
    const std::optional<HotkeyBinding> parsed = parse_binding(r.text);
    if (r.held_elsewhere && parsed) keyboard.held_elsewhere.insert({parsed->mods, parsed->vk});
    HotkeyBindings b;
    b.engineer = r.engineer;
    (r.ask ? b.action_keys["ask_engineer"] : b.hide_all) = r.text;
    apply_hotkeys(st, log, b);
    const uint32_t id = r.ask ? kAskId : kHideAllId;
    // Until the registrar has run, a key is only parsed.
    const std::string state = r.state;
    EXPECT_EQ(binding_state_name(hotkey_state(st, id)), state == "invalid" || state == "off" ? state : "pending");
    st.hooked = keyboard.hook();
    std::vector<uint32_t> registered;
    run_registrar(st, keyboard, registered);
    EXPECT_EQ(binding_state_name(hotkey_state(st, id)), r.state);
    EXPECT_EQ(keyboard.registered().count(id) == 1, r.registered);
    const bool watched = std::any_of(st.hook_keys.begin(), st.hook_keys.end(), [&](const HookKey& k) {
      return k.id == id && k.registered == r.registered;
    });
    EXPECT_EQ(watched, r.watched);
    // Every other binding of the 35 has no key.
    EXPECT_EQ(hotkey_state(st, kMoveAllId), BindingState::off);
    EXPECT_EQ(st.states.size(), kBindingCount);
  }
}

TEST(HotkeyRegistrar, ListsOfJoysticksAndDevices) {
  testutil::TempDir dir;
  const applog::Log log = applog::open_log(dir.path(), "shell", 1000000, 1);
  HotkeyState st;
  FakeKeyboardInput keyboard;
  HotkeyBindings b;
  b.action_keys["toggle_relative"] = "Joy2 Hat Left";
  b.action_keys["toggle_fuel"] = "Pads [midi:0a1b2c3d:n60]";
  apply_hotkeys(st, log, b);
  std::vector<uint32_t> registered;
  run_registrar(st, keyboard, registered);
  ASSERT_EQ(st.joystick_keys.size(), 1u);
  EXPECT_EQ(st.joystick_keys[0], (JoystickKey{100, 1, 103}));
  ASSERT_EQ(st.device_keys.size(), 1u);
  EXPECT_EQ(st.device_keys[0].id, 102u);
  EXPECT_EQ(st.device_keys[0].hash, binding_id_hash("midi:0a1b2c3d:n60"));
  EXPECT_TRUE(st.midi_wanted);
}

TEST(HotkeyRegistrar, ARegistrationIsGivenBackWhenTheKeyChanges) {
  testutil::TempDir dir;
  const applog::Log log = applog::open_log(dir.path(), "shell", 1000000, 1);
  HotkeyState st;
  FakeKeyboardInput keyboard;
  st.hooked = true;
  HotkeyBindings b;
  b.hide_all = "Ctrl+Shift+H";
  b.move_all = "Ctrl+Shift+M";
  apply_hotkeys(st, log, b);
  std::vector<uint32_t> registered;
  run_registrar(st, keyboard, registered);
  EXPECT_EQ(keyboard.registered().size(), 2u);
  b.move_all = "";
  b.hide_all = "Ctrl+Shift+J";
  apply_hotkeys(st, log, b);
  run_registrar(st, keyboard, registered);
  const auto now = keyboard.registered();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now.at(kHideAllId), (std::pair<uint32_t, uint32_t>{kModCtrl | kModShift, 'J'}));
  EXPECT_EQ(hotkey_state(st, kMoveAllId), BindingState::off);
  // The log names the six shell keys' texts.
  const std::string text = testutil::read_file(log.path());
  EXPECT_NE(text.find("\"hide_all\":\"Ctrl+Shift+J\""), std::string::npos);
}

}  // namespace
