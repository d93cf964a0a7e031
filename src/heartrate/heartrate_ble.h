#pragma once
// The Bluetooth LE heart-rate reader role: a short-lived process the core starts to
// list nearby heart-rate devices or to forward one device's measurements. It speaks
// only JSON lines on standard output and its exit code; no log, no settings.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ble.h"
#include "run_options.h"

namespace heartrate {

inline constexpr uint16_t kHeartRateService = 0x180D;
inline constexpr uint16_t kHeartRateMeasurement = 0x2A37;
inline constexpr uint16_t kBatteryService = 0x180F;
inline constexpr uint16_t kBatteryLevel = 0x2A19;

inline constexpr int kExitDone = 0;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitBluetoothOff = 4;
inline constexpr int kExitUnusable = 5;

enum class ReaderMode { none, scan, device };

struct ReaderRequest {
  ReaderMode mode = ReaderMode::none;
  int scan_secs = 6;
  std::optional<std::string> device;  // the text after `--device`, when there is one
};

// `args` are the arguments after `--ble-heartrate`.
ReaderRequest parse_reader_args(const Args& args);
// The scan length for the argument after `--scan` (none: absent).
int scan_length_secs(const std::optional<std::string>& arg);
// A typed address; none when it does not read as six bytes.
std::optional<platform::BleAddress> parse_ble_address(std::string_view text);
// AA:BB:CC:DD:EE:FF.
std::string format_ble_address(platform::BleAddress address);
// Whether an advertisement is one of a heart-rate device.
bool accepted_advert(const platform::BleAdvert& advert);

// How the reader tells time; the tests' clock moves with their fake central.
class ReaderClock {
 public:
  virtual ~ReaderClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
};

// One whole output line, without its line feed; the sink writes it and flushes.
using LineSink = std::function<void(const std::string& line)>;

// The waits of device mode.
inline constexpr std::chrono::seconds kFindLimit{10};
inline constexpr std::chrono::seconds kConnectLimit{30};
inline constexpr std::chrono::seconds kNotifyLimit{10};
inline constexpr std::chrono::seconds kBatteryLimit{5};
inline constexpr std::chrono::seconds kSilence{15};
inline constexpr std::chrono::milliseconds kScanPoll{200};

// Runs the role over a central; answers the exit code.
int run_reader(const Args& args, platform::BleCentral& central, ReaderClock& clock, const LineSink& out);

}  // namespace heartrate

// The role's entry: `args` are the arguments after `--ble-heartrate`; answers the
// process's exit code.
int ble_heartrate_main(const Args& args);
