// The binding grammar against the table the page twin is held to as well.
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hotkeys/binding.h"
#include "test_util.h"

namespace {

using json = nlohmann::json;

json fixture() {
  return json::parse(testutil::read_file(std::filesystem::path(OMBRIK_FIXTURES_DIR) / "binding_texts.json"));
}

// 16 digits and the closing zero fill the 17 bytes. Leading zeros are kept, so 0xAB is written
// 00000000000000ab, and the texts can be compared with the table as they stand.
std::string hex64(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

TEST(BindingGrammar, SharedTable) {
  const json doc = fixture();
  // A table that was cut short or read as empty would otherwise pass with next to nothing checked.
  ASSERT_GT(doc["cases"].size(), 40u);
  for (const json& c : doc["cases"]) {
    const std::string text = c["text"];
    const std::string kind = c["kind"];
    SCOPED_TRACE("text: '" + text + "'");
    const std::optional<HotkeyBinding> b = parse_binding(text);
    // Both kinds parse to no binding, so the result alone cannot tell a text that means "off" from
    // a wrong one.
    if (kind == "invalid" || kind == "off") {
      EXPECT_FALSE(b.has_value());
      continue;
    }
    ASSERT_TRUE(b.has_value());
    if (kind == "keyboard") {
      EXPECT_EQ(b->kind, BindingKind::keyboard);
      EXPECT_EQ(b->mods, c["mods"].get<uint32_t>());
      EXPECT_EQ(b->vk, c["vk"].get<uint32_t>());
      EXPECT_EQ(b->bare, c["bare"].get<bool>());
      // The table writes "none" for a key without a name, which value_or supplies here.
      EXPECT_EQ(format_hotkey(b->mods, b->vk).value_or("none"), c["written"].get<std::string>());
    } else if (kind == "joystick") {
      EXPECT_EQ(b->kind, BindingKind::joystick);
      EXPECT_EQ(b->joy, c["joy"].get<uint32_t>());
      EXPECT_EQ(b->code, c["code"].get<uint32_t>());
    } else {
      // A kind not handled above must be "device", so a new or misspelled word in the table fails
      // instead of being passed over.
      ASSERT_EQ(kind, "device");
      EXPECT_EQ(b->kind, BindingKind::device);
      EXPECT_EQ(b->is_midi, c["midi"].get<bool>());
      EXPECT_EQ(hex64(b->hash), c["hash"].get<std::string>());
    }
  }
}

TEST(BindingGrammar, Fnv1a64KnownAnswers) {
  for (const json& c : fixture()["fnv1a64"]) {
    EXPECT_EQ(hex64(binding_id_hash(c["text"].get<std::string>())), c["hash"].get<std::string>()) << c["text"];
  }
}

TEST(BindingGrammar, KeyNamesAndModifierOrder) {
  struct Case {
    uint32_t mods, vk;
    const char* written;  // nullptr: no name
  };
  const Case cases[] = {
      {kModWin | kModShift | kModAlt | kModCtrl, 'Q', "Ctrl+Alt+Shift+Win+Q"},
      {0, 0x69, "Num9"},
      {0, 0x70, "F1"},
      {0, 0x0D, "Enter"},  // the written name, not the alias of the same key
      {0, 0x2D, "Insert"},
      {0, 0xDC, "Backslash"},
      {kModCtrl, 0xAD, nullptr},  // a media key has no name
      {0, 0x10, nullptr},         // a modifier alone neither
  };
  for (const Case& c : cases) {
    const auto got = format_hotkey(c.mods, c.vk);
    if (c.written) {
      EXPECT_EQ(got.value_or("none"), c.written);
    } else {
      EXPECT_FALSE(got.has_value()) << *got;
    }
  }
  EXPECT_EQ(modifier_names(kModShift | kModCtrl), "Ctrl+Shift");
  EXPECT_EQ(modifier_names(0), "");
}

TEST(BindingGrammar, IdsNameTheirAction) {
  EXPECT_EQ(binding_action_name(1), "hide_all");
  EXPECT_EQ(binding_action_name(6), "alerts_mute");
  EXPECT_EQ(binding_action_name(100), "toggle_relative");
  EXPECT_EQ(binding_action_name(128), "pitdash_clear");
  // These are the ids just outside the two groups, 1 to 6 and 100 to 128.
  for (uint32_t other : {0u, 7u, 99u, 129u}) EXPECT_EQ(binding_action_name(other), "?");
  // Positions run on without a gap while the ids jump: position 5 is id 6, position 6 is id 100,
  // and 28 positions further, at 34, is id 128.
  EXPECT_EQ(binding_id_at(5), 6u);
  EXPECT_EQ(binding_id_at(6), 100u);
  EXPECT_EQ(binding_id_at(34), 128u);
}

}  // namespace
