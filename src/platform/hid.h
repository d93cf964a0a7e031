#pragma once
// The raw HID side of game controllers and Stream Decks: listing them without opening
// any, their report descriptors, and reading the input reports of an opened one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace platform {

struct HidDeviceListing {
  std::string path;  // the system's name of the device node
  uint16_t vendor = 0;
  uint16_t product = 0;
  uint16_t usage_page = 0;  // of its top-level collection, as the system reports it
  uint16_t usage = 0;
  std::string product_name;
  std::string serial;
};

class HidDevices {
 public:
  // Runs on the reader's own thread with each input report (its id byte first when the
  // device numbers them); `gone` when the device stopped reporting (unplugged).
  using ReportSink = std::function<void(const std::string& path, std::vector<uint8_t> report)>;
  using GoneSink = std::function<void(const std::string& path)>;

  virtual ~HidDevices() = default;
  // Every HID device now, nothing opened.
  virtual std::vector<HidDeviceListing> list() = 0;
  // The device's report descriptor; none when it cannot be read.
  virtual std::optional<std::vector<uint8_t>> report_descriptor(const std::string& path) = 0;
  // Opens the device and reads its reports until it goes or is closed; the error says
  // why it could not be opened (often the node's permissions).
  virtual Status open(const std::string& path, ReportSink reports, GoneSink gone) = 0;
  virtual void close(const std::string& path) = 0;
};

std::unique_ptr<HidDevices> open_hid_devices();

}  // namespace platform
