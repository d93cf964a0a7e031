// Controllers' report descriptors and reports, byte for byte: what each report presses,
// the ids and labels of a press, and descriptors that lie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hid_fixtures.h"
#include "hotkeys/binding.h"
#include "hotkeys/hid_device.h"

namespace {

HidDevice device_of(const std::vector<uint8_t>& descriptor, std::string product = "GSI Wheel",
                    std::string serial = "") {
  std::optional<HidDevice> dev = hid_device_info({0x16D0, 0x0F3A, std::move(product), std::move(serial)}, descriptor);
  EXPECT_TRUE(dev.has_value());
  return dev ? std::move(*dev) : HidDevice{};
}

std::string suffixes(const HidReportOutcome& out) {
  std::string s;
  for (const HidPress& p : out.presses) s += (s.empty() ? "" : " ") + p.suffix;
  return s;
}

struct Step {
  std::vector<uint8_t> report;
  const char* presses;  // the new presses' suffixes, in control order
};

struct Case {
  const char* name;
  const std::vector<uint8_t>* descriptor;
  std::vector<Step> steps;
};

TEST(HidReports, NewPressesOfEachKindOfControl) {
  using namespace hidfx;
  constexpr uint8_t kCentred = 0xF;
  const Case cases[] = {
      {"a diagonal hat presses up and right once",
       &kWheel,
       {{wheel_report(512, 512, 0, kCentred, kCentred, 0), ""},
        {wheel_report(512, 512, 0, 1, kCentred, 0), "h1u h1r"},
        {wheel_report(512, 512, 0, 1, kCentred, 0), ""},
        {wheel_report(512, 512, 0, 2, kCentred, 0), ""},  // right still held
        {wheel_report(512, 512, 0, kCentred, 4, 0), "h2d"},
        {wheel_report(512, 512, 0, 1, kCentred, 0), "h1u h1r"}}},
      {"a pedal's rest is learnt, its ends fire with hysteresis",
       &kWheel,
       {{wheel_report(512, 512, 0, kCentred, kCentred, 0), ""},  // a3m at rest: learnt
        {wheel_report(512, 512, 972, kCentred, kCentred, 0), "a3p"},
        {wheel_report(512, 512, 700, kCentred, kCentred, 0), ""},
        {wheel_report(512, 512, 650, kCentred, kCentred, 0), ""},
        {wheel_report(512, 512, 931, kCentred, kCentred, 0), ""},  // never fell below 60 %
        {wheel_report(512, 512, 600, kCentred, kCentred, 0), ""},
        {wheel_report(512, 512, 900, kCentred, kCentred, 0), ""},  // 88 %: not at the end
        {wheel_report(512, 512, 931, kCentred, kCentred, 0), "a3p"},
        {wheel_report(512, 512, 0, kCentred, kCentred, 0), "a3m"}}},
      {"buttons fire on the first report; axes pushed then do not",
       &kWheel,
       {{wheel_report(1023, 512, 0, kCentred, kCentred, 1 << 11), "b12"},
        {wheel_report(512, 512, 0, kCentred, kCentred, 0), ""},
        {wheel_report(1023, 512, 0, kCentred, kCentred, 1 << 11), "a1p b12"}}},
      {"a 128-button box keeps each report id's presses apart",
       &kBox,
       {{box_buttons({}), ""},
        {box_buttons({128}), "b128"},
        {box_slider(128), ""},
        {box_slider(255), "a1p"},
        {box_buttons({}), ""},
        {box_buttons({1, 128}), "b1 b128"},
        {box_slider(255), ""}}},
      {"values of one usage and selector slots",
       &kArrayPad,
       {{{0, 200, 0, 0, 0, 0}, ""},  // a value pressed at the first report is its rest
        {{0, 0, 0, 0, 3, 0}, "b3"},
        {{0, 200, 0, 0, 3, 5}, "v2 b5"},
        {{0, 100, 0, 0, 0, 0}, ""},  // 39 %: still held
        {{0, 50, 0, 0, 0, 0}, ""},
        {{0, 200, 0, 0, 9, 0}, "v2"}}},  // 9 is outside the selectors' range
      {"reports that are short or of another id press nothing",
       &kBox,
       {{box_buttons({}), ""}, {{1, 0xFF}, ""}, {{7, 0xFF}, ""}, {box_buttons({9}), "b9"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HidDevice dev = device_of(*c.descriptor);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("report " + std::to_string(i));
      EXPECT_EQ(suffixes(hid_read_report(dev, c.steps[i].report, false)), c.steps[i].presses);
    }
  }
}

TEST(HidReports, HeldPressesAreWhatPushToTalkReads) {
  HidDevice dev = device_of(hidfx::kBox, "Box", "a");
  EXPECT_TRUE(hid_read_report(dev, hidfx::box_buttons({5}), false).held_changed);
  const std::vector<uint64_t> held = hid_held_hashes(dev);
  EXPECT_EQ(held, (std::vector<uint64_t>{binding_id_hash("hid:16d0:0f3a:b5"), binding_id_hash("hid:16d0:0f3a:se40c292c:b5")}));
  EXPECT_FALSE(hid_read_report(dev, hidfx::box_buttons({5}), false).held_changed);
  EXPECT_TRUE(hid_read_report(dev, hidfx::box_buttons({}), false).held_changed);
  EXPECT_TRUE(hid_held_hashes(dev).empty());
}

TEST(HidReports, ChangedValuesAreNotedWhileCapturing) {
  HidDevice dev = device_of(hidfx::kWheel);
  // The first report has nothing to compare with; axes are never noted.
  EXPECT_FALSE(hid_read_report(dev, hidfx::wheel_report(0, 0, 0, 0xF, 0xF, 0), true).note);
  EXPECT_FALSE(hid_read_report(dev, hidfx::wheel_report(900, 0, 0, 0xF, 0xF, 0), true).note);
  const HidReportOutcome out = hid_read_report(dev, hidfx::wheel_report(900, 0, 0, 2, 0xF, 0), true);
  ASSERT_TRUE(out.note);
  EXPECT_EQ(*out.note, "controller report changed: GSI Wheel report 0: hat 1 15->2");
  EXPECT_FALSE(hid_read_report(dev, hidfx::wheel_report(900, 0, 0, 6, 0xF, 0), false).note);
}

TEST(HidDevices, IdsAndLabels) {
  struct Row {
    const char* name;
    const char* product;
    const char* serial;
    bool twin;
    std::vector<std::string> ids;
    const char* label;
  };
  const Row rows[] = {
      {"plain", "GSI Wheel", "", false, {"hid:16d0:0f3a:b12"}, "GSI Wheel - Btn 12"},
      {"serial after the plain form", "GSI Wheel", "a", false,
       {"hid:16d0:0f3a:b12", "hid:16d0:0f3a:se40c292c:b12"}, "GSI Wheel - Btn 12"},
      {"a twin records the serial form first", "GSI Wheel", "a", true,
       {"hid:16d0:0f3a:se40c292c:b12", "hid:16d0:0f3a:b12"}, "GSI Wheel - Btn 12"},
      {"no product string", "", "", false, {"hid:16d0:0f3a:b12"}, "Controller 16D0:0F3A - Btn 12"},
      {"brackets never reach a captured text", "[Pro] Box", "", false, {"hid:16d0:0f3a:b12"}, "Pro Box - Btn 12"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    HidDevice dev = device_of(hidfx::kWheel, r.product, r.serial);
    EXPECT_EQ(hid_press_ids(dev, "b12", r.twin), r.ids);
    EXPECT_EQ(hid_press_label(dev, {"b12", "Btn 12"}), r.label);
    // What a capture saves parses back to the same control.
    const std::optional<HotkeyBinding> b = parse_binding(std::string(r.label) + " [" + r.ids.front() + "]");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->hash, binding_id_hash(r.ids.front()));
  }
}

TEST(HidDevices, LabelsOfEachPart) {
  HidDevice dev = device_of(hidfx::kWheel);
  std::vector<std::string> labels;
  hid_read_report(dev, hidfx::wheel_report(512, 512, 512, 0xF, 0xF, 0), false);
  for (const HidPress& p : hid_read_report(dev, hidfx::wheel_report(0, 1023, 512, 6, 0xF, 1), false).presses) {
    labels.push_back(hid_press_label(dev, p));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"GSI Wheel - Axis 1 -", "GSI Wheel - Axis 2 +", "GSI Wheel - Hat 1 Left",
                                              "GSI Wheel - Btn 1"}));
  HidDevice pad = device_of(hidfx::kArrayPad, "Pad");
  hid_read_report(pad, std::vector<uint8_t>(6, 0), false);
  const HidReportOutcome out = hid_read_report(pad, std::vector<uint8_t>{0, 0, 0, 255, 0, 0}, false);
  ASSERT_EQ(out.presses.size(), 1u);
  EXPECT_EQ(hid_press_label(pad, out.presses[0]), "Pad - Btn V 4");
}

TEST(HidDevices, CleanDeviceLabel) {
  const std::pair<const char*, const char*> rows[] = {
      {"  GSI [Pro] Wheel  ", "GSI Pro Wheel"},
      {"[[]]", ""},
      {"0123456789abcdefghijklmnopqrstuvwxyz", "0123456789abcdefghijklmnopqrstuv"},
      {"Ünïcödé wheel with a long long name", "Ünïcödé wheel with a long long n"},
      {"thirty-one characters then a  x", "thirty-one characters then a  x"},
      {"thirty-one characters then a    x", "thirty-one characters then a"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(clean_device_label(in), want) << in;
}

TEST(HidDescriptors, WhatTheyDeclare) {
  EXPECT_TRUE(hid_is_game_controller(parse_hid_descriptor(hidfx::kWheel)));
  EXPECT_TRUE(hid_is_game_controller(parse_hid_descriptor(hidfx::kBox)));
  EXPECT_FALSE(hid_is_game_controller(parse_hid_descriptor(hidfx::kKeyboard)));
  const HidDevice wheel = device_of(hidfx::kWheel);
  EXPECT_EQ(wheel.counts, (std::array<uint32_t, 4>{16, 2, 0, 3}));
  EXPECT_FALSE(wheel.report_ids);
  const HidDevice box = device_of(hidfx::kBox);
  EXPECT_EQ(box.counts, (std::array<uint32_t, 4>{128, 0, 0, 1}));
  EXPECT_TRUE(box.report_ids);
  EXPECT_FALSE(hid_device_info({1, 2, "x", ""}, std::vector<uint8_t>{}));
}

TEST(HidDescriptors, HostileCountsStayBounded) {
  // 65535 one-bit buttons over 65535 usages, a field too big for any report, then an
  // item cut short.
  const std::vector<uint8_t> huge = {0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x2A, 0xFF, 0xFF,
                                     0x75, 0x01, 0x96, 0xFF, 0xFF, 0x81, 0x02, 0x09, 0x02, 0x77, 0xFF, 0xFF, 0xFF,
                                     0x7F, 0x95, 0x01, 0x81, 0x02, 0xC0, 0x27, 0xFF};
  const std::optional<HidDevice> dev = hid_device_info({1, 2, "x", ""}, huge);
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->controls.size(), 1023u);
  HidDevice d = *dev;
  EXPECT_EQ(hid_read_report(d, std::vector<uint8_t>(8192, 0xFF), false).presses.size(), 1023u);
  // An array item over 65535 usages keeps at most 1023 buttons.
  const std::vector<uint8_t> wide = {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x2A, 0xFF, 0xFF,
                                     0x15, 0x00, 0x26, 0xFF, 0xFF, 0x75, 0x10, 0x95, 0x04, 0x81, 0x00, 0xC0};
  const std::optional<HidDevice> w = hid_device_info({1, 2, "x", ""}, wide);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->controls.size(), 1023u);
}

}  // namespace
