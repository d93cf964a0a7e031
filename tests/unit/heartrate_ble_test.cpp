#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "heartrate/heartrate_ble.h"
#include "test_util.h"

using namespace std::chrono_literals;
using heartrate::ReaderMode;
using platform::BleStep;
using std::chrono::milliseconds;

TEST(HeartrateReaderArgs, ModeScanLengthAndAddress) {
  struct Case {
    Args args;
    ReaderMode mode;
    int secs;
  };
  const std::vector<Case> modes = {
      {{}, ReaderMode::none, 6},
      {{"--verbose", "-scan"}, ReaderMode::none, 6},
      {{"--scan"}, ReaderMode::scan, 6},
      {{"--scan", "0"}, ReaderMode::scan, 2},
      {{"--scan", "1"}, ReaderMode::scan, 2},
      {{"--scan", "3"}, ReaderMode::scan, 3},
      {{"--scan", "99"}, ReaderMode::scan, 30},
      {{"--scan", "+5"}, ReaderMode::scan, 5},
      {{"--scan", "five"}, ReaderMode::scan, 6},
      {{"--scan", ""}, ReaderMode::scan, 6},
      {{"--scan", "+"}, ReaderMode::scan, 6},
      {{"--scan", "-5"}, ReaderMode::scan, 6},
      {{"--scan", "4294967296"}, ReaderMode::scan, 6},
      {{"--scan", "4294967295"}, ReaderMode::scan, 30},
      {{"--scan", "--device", "AA:BB:CC:DD:EE:FF"}, ReaderMode::scan, 6},
      {{"--device", "AA:BB:CC:DD:EE:FF", "--scan", "9"}, ReaderMode::device, 6},
      {{"--device"}, ReaderMode::device, 6},
  };
  for (const auto& c : modes) {
    const auto request = heartrate::parse_reader_args(c.args);
    const std::string name = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(request.mode, c.mode) << name;
    if (c.mode == ReaderMode::scan) EXPECT_EQ(request.scan_secs, c.secs) << name;
  }
  EXPECT_FALSE(heartrate::parse_reader_args({"--device"}).device.has_value());

  const std::vector<std::pair<std::string, std::optional<uint64_t>>> addresses = {
      {"AA:BB:CC:DD:EE:FF", 0xAABBCCDDEEFFull},
      {"aa:bb:cc:dd:ee:ff", 0xAABBCCDDEEFFull},
      {"0A:B:C:D:E:F", 0x0A0B0C0D0E0Full},
      {"A:B:C:D:E:F", std::nullopt},
      {"AA-BB-CC-DD-EE-FF", std::nullopt},
      {"AABBCCDDEEFF", std::nullopt},
      {"AA:BB:CC:DD:EE:FF:00", 0xAABBCCDDEEFFull},
      {" AA:BB:CC:DD:EE:FF\n", 0xAABBCCDDEEFFull},
      {"AA:BB::CC:DD:EE:F", std::nullopt},
      {"AA:BB:CC:DD:EE:FFF", 0xAABBCCDDEEFFull},  // cut at 17 characters
      {"AA:BB:CC:DD:EEE:F", std::nullopt},
      {"AA:BB:CC:DD:EE", std::nullopt},
      {"+AA:+BB:CC:DD:EE:FF", 0xAABBCCDDEEFFull},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : addresses) EXPECT_EQ(heartrate::parse_ble_address(text), want) << text;
  EXPECT_EQ(heartrate::format_ble_address(0x0A0B0C0D0E0Full), "0A:0B:0C:0D:0E:0F");
}

namespace {

// A central whose answers are scripted and whose waits move a fake clock: what it is
// given to wait it spends, unless a scripted event comes first.
class FakeCentral final : public platform::BleCentral, public heartrate::ReaderClock {
 public:
  struct Timed {
    milliseconds at;
    std::vector<uint8_t> bytes;
  };
  bool scan_starts = true;
  std::deque<std::pair<milliseconds, platform::BleAdvert>> adverts;
  platform::BleFind find = platform::BleFind::found;
  BleStep connect_step = BleStep::ok;
  std::map<uint16_t, BleStep> opens;  // by service; ok when absent
  BleStep notify_step = BleStep::ok;
  std::optional<std::vector<uint8_t>> battery = std::vector<uint8_t>{80};
  std::deque<Timed> values;
  std::deque<platform::BleLink> links;  // empty: not connected
  // Steps that hang: they spend their whole limit and then answer `missing`.
  std::set<std::string> hangs;

  milliseconds elapsed{0};
  std::vector<std::string> calls;  // each with the limit it was given
  bool scan_stopped = false;

  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::time_point{} + elapsed; }

  bool start_scan() override { return scan_starts; }
  std::optional<platform::BleAdvert> next_advert(milliseconds wait) override {
    if (!adverts.empty() && adverts.front().first <= elapsed + wait) {
      elapsed = std::max(elapsed, adverts.front().first);
      auto advert = adverts.front().second;
      adverts.pop_front();
      return advert;
    }
    elapsed += wait;
    return std::nullopt;
  }
  void stop_scan() override { scan_stopped = true; }

  platform::BleFind find_device(platform::BleAddress address, milliseconds limit) override {
    calls.push_back("find " + heartrate::format_ble_address(address) + " " + std::to_string(limit.count()));
    return find;
  }
  BleStep connect(milliseconds limit) override { return step("connect", connect_step, limit); }
  BleStep open_characteristic(uint16_t service, uint16_t, milliseconds limit) override {
    const auto it = opens.find(service);
    return step("open " + std::to_string(service), it == opens.end() ? BleStep::ok : it->second, limit);
  }
  BleStep enable_notify(uint16_t, uint16_t, milliseconds limit) override {
    return step("notify", notify_step, limit);
  }
  std::optional<std::vector<uint8_t>> read(uint16_t, uint16_t, milliseconds limit) override {
    if (step("read", BleStep::ok, limit) != BleStep::ok) return std::nullopt;
    return battery;
  }
  std::optional<std::vector<uint8_t>> next_value(milliseconds wait) override {
    if (!values.empty() && values.front().at <= elapsed + wait) {
      elapsed = std::max(elapsed, values.front().at);
      auto bytes = values.front().bytes;
      values.pop_front();
      return bytes;
    }
    elapsed += wait;
    return std::nullopt;
  }
  platform::BleLink link() override {
    if (links.empty()) return platform::BleLink::not_connected;
    const auto state = links.front();
    links.pop_front();
    return state;
  }

 private:
  BleStep step(const std::string& name, BleStep answer, milliseconds limit) {
    calls.push_back(name + " " + std::to_string(limit.count()));
    if (hangs.count(name.substr(0, name.find(' '))) > 0) {
      elapsed += limit;
      return BleStep::missing;
    }
    return answer;
  }
};

struct ReaderRun {
  int code = -1;
  std::vector<std::string> lines;
};

ReaderRun run(const Args& args, FakeCentral& central) {
  ReaderRun r;
  r.code = heartrate::run_reader(args, central, central, [&](const std::string& line) { r.lines.push_back(line); });
  return r;
}

std::string status(const char* state) { return std::string(R"({"ev":"status","state":")") + state + "\"}"; }

platform::BleAdvert advert(uint64_t address, std::string name, bool heart_service) {
  platform::BleAdvert a{address, std::move(name), {platform::ble_uuid16(0x1800)}};
  if (heart_service) a.service_uuids.push_back(platform::ble_uuid16(0x180D));
  return a;
}

}  // namespace

TEST(HeartrateReader, ScanListsEachHeartRateDeviceOnceUntilItsDeadline) {
  FakeCentral central;
  const std::string fifty(50, 'n');
  central.adverts = {
      {100ms, advert(0xAABBCCDDEEFF, "", true)},
      {300ms, advert(0xAABBCCDDEEFF, "Named later", true)},  // the first advertisement decides
      {400ms, advert(0x010203040506, "Speaker", false)},
      {500ms, advert(0x112233445566, "My HeartCast watch", false)},
      {900ms, advert(0x223344556677, fifty, true)},
      {2100ms, advert(0x334455667788, "too late", true)},
  };
  const ReaderRun r = run({"--scan", "1"}, central);
  EXPECT_EQ(r.code, 0);
  const std::vector<std::string> want = {
      status("scanning"),
      R"({"ev":"device","id":"AA:BB:CC:DD:EE:FF","name":""})",
      R"({"ev":"device","id":"11:22:33:44:55:66","name":"My HeartCast watch"})",
      R"({"ev":"device","id":"22:33:44:55:66:77","name":")" + std::string(40, 'n') + "\"}",
  };
  EXPECT_EQ(r.lines, want);
  EXPECT_EQ(central.elapsed, 2000ms);
  EXPECT_TRUE(central.scan_stopped);
}

TEST(HeartrateReader, EachRunEndsAsItsOutcomeSays) {
  const std::string connecting = status("connecting");
  const std::string connected = status("connected");
  struct Case {
    const char* name;
    Args args;
    std::function<void(FakeCentral&)> script;
    std::vector<std::string> lines;
    int code;
    milliseconds elapsed{-1};  // checked when not negative
  };
  const std::vector<Case> cases = {
      {"no mode", {"--verbose"}, [](FakeCentral&) {}, {status("no_device")}, 2},
      {"device without address", {"--device"}, [](FakeCentral&) {}, {status("no_device")}, 2},
      {"address with dashes", {"--device", "AA-BB-CC-DD-EE-FF"}, [](FakeCentral&) {}, {status("no_device")}, 2},
      {"scan cannot start", {"--scan"}, [](FakeCentral& c) { c.scan_starts = false; },
       {status("scanning"), status("bt_off")}, 4},
      {"no adapter", {"--device", "aa:bb:cc:dd:ee:ff"},
       [](FakeCentral& c) { c.find = platform::BleFind::no_adapter; }, {connecting, status("bt_off")}, 4},
      {"device away", {"--device", "AA:BB:CC:DD:EE:FF"},
       [](FakeCentral& c) { c.find = platform::BleFind::not_found; }, {connecting, status("disconnected")}, 5},
      {"connect fails outright", {"--device", "AA:BB:CC:DD:EE:FF"},
       [](FakeCentral& c) { c.connect_step = BleStep::failed; }, {connecting, status("bt_off")}, 4},
      {"connect hangs", {"--device", "AA:BB:CC:DD:EE:FF"}, [](FakeCentral& c) { c.hangs = {"connect"}; },
       {connecting, status("disconnected")}, 5, 30000ms},
      {"no heart-rate service", {"--device", "AA:BB:CC:DD:EE:FF"},
       [](FakeCentral& c) { c.opens[0x180D] = BleStep::missing; }, {connecting, status("disconnected")}, 5},
      {"notifications refused", {"--device", "AA:BB:CC:DD:EE:FF"},
       [](FakeCentral& c) { c.notify_step = BleStep::missing; }, {connecting, status("disconnected")}, 5},
      {"notifications hang", {"--device", "AA:BB:CC:DD:EE:FF"}, [](FakeCentral& c) { c.hangs = {"notify"}; },
       {connecting, status("disconnected")}, 5, 10000ms},
      {"measurements, then gone after a silence", {"--device", "AA:BB:CC:DD:EE:FF"},
       [](FakeCentral& c) {
         c.battery = std::vector<uint8_t>{255, 1};
         c.values = {{1000ms, {0x16, 0x4E}}, {20000ms, {0x00}}};
         c.links = {platform::BleLink::connected};
       },
       {connecting, connected, R"({"ev":"battery","pct":100})", R"({"ev":"hrm","hex":"164e"})",
        R"({"ev":"hrm","hex":"00"})", status("disconnected")},
       0, 35000ms},
      {"battery hangs and is skipped", {"--device", "AA:BB:CC:DD:EE:FF"},
       [](FakeCentral& c) {
         c.hangs = {"read"};
         c.values = {{5500ms, {0x10, 0x48}}};
       },
       {connecting, connected, R"({"ev":"hrm","hex":"1048"})", status("disconnected")}, 0, 20500ms},
      {"no battery service, empty value", {"--device", "AA:BB:CC:DD:EE:FF"},
       [](FakeCentral& c) { c.battery = std::vector<uint8_t>{}; },
       {connecting, connected, status("disconnected")}, 0},
      {"state unreadable after a silence", {"--device", "AA:BB:CC:DD:EE:FF"},
       [](FakeCentral& c) { c.links = {platform::BleLink::unknown}; },
       {connecting, connected, R"({"ev":"battery","pct":80})", status("bt_off")}, 4, 15000ms},
  };
  for (const auto& c : cases) {
    FakeCentral central;
    c.script(central);
    const ReaderRun r = run(c.args, central);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.lines, c.lines) << c.name;
    if (c.elapsed.count() >= 0) EXPECT_EQ(central.elapsed, c.elapsed) << c.name;
  }
}

TEST(HeartrateReader, DeviceModeAsksForTheAddressWithItsLimits) {
  FakeCentral central;
  central.opens[0x180F] = BleStep::missing;
  run({"--device", "aa:bb:cc:dd:ee:ff"}, central);
  const std::vector<std::string> want = {"find AA:BB:CC:DD:EE:FF 10000", "connect 30000", "open 6157 30000",
                                         "notify 10000", "open 6159 5000"};
  EXPECT_EQ(central.calls, want);
}

// The real program on a machine without a Bluetooth adapter (as every CI machine is).
TEST(HeartrateReader, RealProgramWithoutAnAdapterSaysBluetoothOff) {
  testutil::TempDir dir;
  for (const std::string mode : {"--scan 2", "--device AA:BB:CC:DD:EE:FF"}) {
    const std::string err = (dir / "err.txt").string();
    const std::string cmd = "env -i PATH=/usr/bin:/bin HOME='" + dir.path().string() + "' '" OMBRIK_EXE
                            "' --ble-heartrate " + mode + " 2>'" + err + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int rc = ::pclose(p);
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 4) << mode;
    const std::string first = mode.rfind("--scan", 0) == 0 ? "scanning" : "connecting";
    EXPECT_EQ(out, status(first.c_str()) + "\n" + status("bt_off") + "\n") << mode;
    EXPECT_EQ(testutil::read_file(err), "") << mode;
  }
}
