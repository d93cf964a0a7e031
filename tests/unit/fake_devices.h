#pragma once
// Joysticks, raw HID controllers and MIDI inputs for the device tests: the test sets
// what is connected and feeds what they send.

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "platform/joystick.h"
#include "platform/midi.h"

class FakeJoysticks final : public platform::JoystickSource {
 public:
  std::map<uint32_t, platform::JoystickReading> connected;  // by number
  int probes = 0;

  void begin_pass(bool probe) override { probes += probe ? 1 : 0; }
  std::optional<platform::JoystickReading> read(uint32_t index) override {
    const auto it = connected.find(index);
    if (it == connected.end()) return std::nullopt;
    return it->second;
  }
  void release() override {}
};

class FakeHid final : public platform::HidDevices {
 public:
  struct Device {
    platform::HidDeviceListing listing;
    std::vector<uint8_t> descriptor;
    std::string refuse;  // the open's error; empty: it opens
  };
  std::vector<Device> devices;
  std::map<std::string, ReportSink> open_sinks;
  std::atomic<int> open_calls{0};  // counted once the open is done

  std::vector<platform::HidDeviceListing> list() override {
    std::vector<platform::HidDeviceListing> out;
    for (const Device& d : devices) out.push_back(d.listing);
    return out;
  }
  std::optional<std::vector<uint8_t>> report_descriptor(const std::string& path) override {
    for (const Device& d : devices) {
      if (d.listing.path == path) return d.descriptor;
    }
    return std::nullopt;
  }
  Status open(const std::string& path, ReportSink reports, GoneSink) override {
    Status out = make_error("no such device");
    for (const Device& d : devices) {
      if (d.listing.path != path) continue;
      if (d.refuse.empty()) {
        open_sinks[path] = std::move(reports);
        out = ok_status();
      } else {
        out = make_error(d.refuse);
      }
      break;
    }
    ++open_calls;
    return out;
  }
  void close(const std::string& path) override { open_sinks.erase(path); }

  // What a reader thread would hand on.
  void send(const std::string& path, std::vector<uint8_t> report) { open_sinks.at(path)(path, std::move(report)); }
};

class FakeMidi final : public platform::MidiInputs {
 public:
  std::optional<std::string> missing;  // no MIDI system: this error
  std::vector<std::string> names;
  std::set<uint32_t> refused;  // inputs that fail to open
  std::map<uint32_t, Callback> callbacks;  // the open ones, by input number

  Result<std::vector<std::string>> input_names() override {
    if (missing) return make_error(*missing);
    return names;
  }
  Result<std::unique_ptr<Port>> open(uint32_t number, Callback callback) override {
    if (refused.count(number)) return make_error("busy");
    callbacks[number] = std::move(callback);
    return std::unique_ptr<Port>(std::make_unique<FakePort>(*this, number));
  }

 private:
  class FakePort final : public Port {
   public:
    FakePort(FakeMidi& midi, uint32_t number) : midi_(midi), number_(number) {}
    ~FakePort() override { midi_.callbacks.erase(number_); }

   private:
    FakeMidi& midi_;
    uint32_t number_;
  };
};
