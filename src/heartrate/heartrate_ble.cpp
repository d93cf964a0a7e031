/*
 * Runs one reader process from its arguments to its exit code: the arguments become a request,
 * which leads to a timed scan, to following one device, or to a usage error. Both modes drive the
 * central passed in, take their time from the clock and report through the sink, one JSON object a
 * line. A scan filters and deduplicates advertisements until its deadline. Device mode must find,
 * connect, open the characteristic and turn on notifications in that order, and then forwards raw
 * measurements as hex until the link is gone.
 */
#include "heartrate/heartrate_ble.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "common/text.h"

namespace heartrate {
namespace {

using std::chrono::milliseconds;

constexpr int kDefaultScanSecs = 6;
constexpr int kMinScanSecs = 2;
constexpr int kMaxScanSecs = 30;
constexpr size_t kMaxAddressChars = 17;
// Six one-digit parts and five colons make only 11 characters, so an accepted address has at least
// one two-digit part.
constexpr size_t kMinAddressChars = 12;
constexpr size_t kMaxNameChars = 40;

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have checked the character with is_hex_digit; anything else falls through to the
// last line and gives a meaningless value.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The first `count` code points; an invalid byte counts as one and is dropped.
std::string first_code_points(std::string_view text, size_t count) {
  std::string out;
  size_t pos = 0;
  for (size_t n = 0; n < count && pos < text.size(); ++n) {
    const int32_t cp = next_code_point(text, pos);
    if (cp >= 0) append_utf8(out, static_cast<uint32_t>(cp));
  }
  return out;
}

std::string hex_text(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // High half first, so the byte 0x5A becomes "5a" and the text is exactly twice as long as the
    // input.
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

// nlohmann orders an object's keys, so `ev` comes first as the line format wants.
void write_line(const LineSink& out, const nlohmann::json& line) {
  // Without an indent the dump stays on one line, as the reader of the output needs. The replace
  // handler matters for names received over the air: invalid UTF-8 would otherwise make dump
  // throw.
  out(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void write_status(const LineSink& out, const char* state) {
  write_line(out, {{"ev", "status"}, {"state", state}});
}

// The clock can pass the deadline between a caller's check and this call, so a negative remainder
// becomes a wait of zero.
milliseconds left_until(ReaderClock& clock, std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - clock.now());
  return std::max(left, milliseconds(0));
}

int run_scan(int secs, platform::BleCentral& central, ReaderClock& clock, const LineSink& out) {
  write_status(out, "scanning");
  if (!central.start_scan()) {
    write_status(out, "bt_off");
    return kExitBluetoothOff;
  }
  const auto deadline = clock.now() + std::chrono::seconds(secs);
  std::set<platform::BleAddress> reported;
  while (clock.now() < deadline) {
    // The last wait is cut to what is left: with 50 ms to go it is 50 ms, not the full 200 ms
    // poll.
    const auto advert = central.next_advert(std::min(kScanPoll, left_until(clock, deadline)));
    if (!advert || !accepted_advert(*advert)) continue;
    // The first accepted advertisement of a device decides its name, even an empty one.
    if (!reported.insert(advert->address).second) continue;
    write_line(out, {{"ev", "device"},
                     {"id", format_ble_address(advert->address)},
                     {"name", first_code_points(advert->name, kMaxNameChars)}});
  }
  central.stop_scan();
  return kExitDone;
}

// The closing line and code of a step that did not succeed.
int end_step(platform::BleStep step, const LineSink& out) {
  // Only a failed step is blamed on Bluetooth itself; every other unsuccessful result counts as
  // the device being out of reach.
  if (step == platform::BleStep::failed) {
    write_status(out, "bt_off");
    return kExitBluetoothOff;
  }
  write_status(out, "disconnected");
  return kExitUnusable;
}

// The battery level is optional: each failure returns without a line and the measurements still
// follow. The deadline is taken before the open, so the open and the read share five seconds.
void report_battery(platform::BleCentral& central, ReaderClock& clock, const LineSink& out) {
  const auto deadline = clock.now() + kBatteryLimit;
  if (central.open_characteristic(kBatteryService, kBatteryLevel, kBatteryLimit) != platform::BleStep::ok) return;
  const auto value = central.read(kBatteryService, kBatteryLevel, left_until(clock, deadline));
  if (!value || value->empty()) return;
  // The first byte is the percentage, and a value above 100 is reported as 100.
  write_line(out, {{"ev", "battery"}, {"pct", std::min<int>((*value)[0], 100)}});
}

int run_device(const std::optional<std::string>& text, platform::BleCentral& central, ReaderClock& clock,
               const LineSink& out) {
  const auto address = text ? parse_ble_address(*text) : std::nullopt;
  if (!address) {
    write_status(out, "no_device");
    return kExitUsage;
  }
  write_status(out, "connecting");
  switch (central.find_device(*address, kFindLimit)) {
    case platform::BleFind::found:
      break;
    case platform::BleFind::no_adapter:
      write_status(out, "bt_off");
      return kExitBluetoothOff;
    case platform::BleFind::not_found:
      // The adapter works: the strap is away or off, not Bluetooth.
      write_status(out, "disconnected");
      return kExitUnusable;
  }
  // Connecting and opening the characteristic share one limit: if the connection takes 12 of the
  // 30 seconds, the open gets 18.
  const auto connect_deadline = clock.now() + kConnectLimit;
  auto step = central.connect(kConnectLimit);
  if (step == platform::BleStep::ok) {
    step = central.open_characteristic(kHeartRateService, kHeartRateMeasurement, left_until(clock, connect_deadline));
  }
  if (step == platform::BleStep::ok) step = central.enable_notify(kHeartRateService, kHeartRateMeasurement, kNotifyLimit);
  // The connected status is written only once notifications are on, so it means that measurements
  // can arrive.
  if (step != platform::BleStep::ok) return end_step(step, out);
  write_status(out, "connected");
  report_battery(central, clock, out);
  for (;;) {
    // The link is asked about only when no value came within the silence limit; a quiet but
    // connected device is simply waited for again.
    if (const auto value = central.next_value(kSilence)) {
      write_line(out, {{"ev", "hrm"}, {"hex", hex_text(*value)}});
      continue;
    }
    switch (central.link()) {
      case platform::BleLink::connected:
        continue;
      case platform::BleLink::not_connected:
        // A link lost after a working connection is a normal end with code 0, while the same
        // status before that point comes with kExitUnusable.
        write_status(out, "disconnected");
        return kExitDone;
      case platform::BleLink::unknown:
        write_status(out, "bt_off");
        return kExitBluetoothOff;
    }
  }
}

}  // namespace

int scan_length_secs(const std::optional<std::string>& arg) {
  if (!arg) return kDefaultScanSecs;
  uint64_t value = 0;
  if (!parse_u64(*arg, value) || value > UINT32_MAX) return kDefaultScanSecs;
  // Whole numbers are clamped to 2 to 30: 0 gives 2, 3 stays 3 and 45 gives 30. Text that is not a
  // number, or is above 32 bits, gives the default of 6 instead.
  if (value < 3) return kMinScanSecs;
  return static_cast<int>(std::min<uint64_t>(value, kMaxScanSecs));
}

ReaderRequest parse_reader_args(const Args& args) {
  ReaderRequest request;
  // The first of the two options decides and the rest is ignored. The argument after it is taken
  // as its value even if it looks like an option: "--scan --device" is a scan of default length.
  for (size_t i = 0; i < args.size(); ++i) {
    const bool has_next = i + 1 < args.size();
    if (args[i] == "--scan") {
      request.mode = ReaderMode::scan;
      request.scan_secs = scan_length_secs(has_next ? std::optional<std::string>(args[i + 1]) : std::nullopt);
      return request;
    }
    if (args[i] == "--device") {
      request.mode = ReaderMode::device;
      if (has_next) request.device = args[i + 1];
      return request;
    }
  }
  return request;
}

std::optional<platform::BleAddress> parse_ble_address(std::string_view text) {
  std::string kept;
  // Other characters are dropped before the length is judged, so spaces do no harm. Colons are
  // still required: twelve digits parted by dashes become a single part of twelve and are refused.
  // Text beyond 17 kept characters is ignored.
  for (char c : text) {
    if (kept.size() == kMaxAddressChars) break;
    if (is_hex_digit(c) || c == ':') kept.push_back(c);
  }
  if (kept.size() < kMinAddressChars) return std::nullopt;
  platform::BleAddress address = 0;
  int parts = 0;
  size_t start = 0;
  for (;;) {
    const size_t colon = kept.find(':', start);
    const std::string_view part = std::string_view(kept).substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // One or two digits make a byte; the kept text holds no signs.
    if (part.empty() || part.size() > 2 || ++parts > 6) return std::nullopt;
    int byte = 0;
    for (char c : part) byte = byte * 16 + hex_value(c);
    // Each part pushes the earlier ones up by eight bits, so the first ends up highest:
    // AA:BB:CC:DD:EE:FF gives 0xAABBCCDDEEFF, the order format_ble_address reads back.
    address = (address << 8) | static_cast<platform::BleAddress>(byte);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts != 6) return std::nullopt;
  return address;
}

std::string format_ble_address(platform::BleAddress address) {
  // Six pairs and five colons are 17 characters, plus the terminating zero.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", static_cast<unsigned>((address >> 40) & 0xFF),
                static_cast<unsigned>((address >> 32) & 0xFF), static_cast<unsigned>((address >> 24) & 0xFF),
                static_cast<unsigned>((address >> 16) & 0xFF), static_cast<unsigned>((address >> 8) & 0xFF),
                static_cast<unsigned>(address & 0xFF));
  return text;
}

// The advertised service is tested first; the name, compared without regard to case, is a second
// way in for devices that do not list the service.
bool accepted_advert(const platform::BleAdvert& advert) {
  const std::string hr = platform::ble_uuid16(kHeartRateService);
  if (std::find(advert.service_uuids.begin(), advert.service_uuids.end(), hr) != advert.service_uuids.end()) {
    return true;
  }
  return ascii_lower(advert.name).find("heartcast") != std::string::npos;
}

int run_reader(const Args& args, platform::BleCentral& central, ReaderClock& clock, const LineSink& out) {
  const ReaderRequest request = parse_reader_args(args);
  switch (request.mode) {
    case ReaderMode::scan:
      return run_scan(request.scan_secs, central, clock, out);
    case ReaderMode::device:
      return run_device(request.device, central, clock, out);
    case ReaderMode::none:
      break;
  }
  // Every run that ends before its work closes with one status line.
  write_status(out, "no_device");
  return kExitUsage;
}

}  // namespace heartrate
