#pragma once
// Bluetooth LE as a central: discovery of advertising devices, one connection to a
// device by address, its services and characteristics by 16-bit UUID, notifications
// and a read. Every call is made from the one thread that created the central and
// waits at most the time it is given; events that arrive meanwhile (advertisements,
// notified values) are queued and taken with `next_advert` / `next_value`.
//
// Linux: Qt Bluetooth over BlueZ on the system D-Bus. It needs a Qt core application
// on the calling thread. Tests use a fake central of their own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A 48-bit device address, the first byte of the written form most significant.
using BleAddress = uint64_t;

struct BleAdvert {
  BleAddress address = 0;
  std::string name;                        // the advertised local name, as sent; empty when none
  std::vector<std::string> service_uuids;  // lower case, 8-4-4-4-12
};

// The full UUID of a 16-bit value on the Bluetooth base UUID, lower case.
std::string ble_uuid16(uint16_t value);

enum class BleFind {
  found,       // the device can be connected to
  not_found,   // the adapter works but the device was not seen in time
  no_adapter,  // no usable Bluetooth adapter (none, powered off, or the system service is down)
};

enum class BleStep {
  ok,
  missing,  // the device answered without it, refused, went away, or did not answer in time
  failed,   // the Bluetooth system call itself failed
};

enum class BleLink { connected, not_connected, unknown };

class BleCentral {
 public:
  virtual ~BleCentral() = default;

  // Starts an active LE discovery; false when it cannot be created or started.
  virtual bool start_scan() = 0;
  // The next advertisement seen since `start_scan`, waiting at most `wait`.
  virtual std::optional<BleAdvert> next_advert(std::chrono::milliseconds wait) = 0;
  virtual void stop_scan() = 0;

  // Makes the device with this address the one the calls below talk to, looking for
  // it for at most `limit` when the system has not seen it.
  virtual BleFind find_device(BleAddress address, std::chrono::milliseconds limit) = 0;
  // Connects and lists the device's services.
  virtual BleStep connect(std::chrono::milliseconds limit) = 0;
  // Finds the service and its characteristic (the first of each).
  virtual BleStep open_characteristic(uint16_t service, uint16_t characteristic,
                                      std::chrono::milliseconds limit) = 0;
  // Switches on notifications of an opened characteristic; the values come through
  // `next_value`.
  virtual BleStep enable_notify(uint16_t service, uint16_t characteristic, std::chrono::milliseconds limit) = 0;
  // Reads an opened characteristic's value; none on any failure or at the limit.
  virtual std::optional<std::vector<uint8_t>> read(uint16_t service, uint16_t characteristic,
                                                   std::chrono::milliseconds limit) = 0;
  // The next notified value, waiting at most `wait`.
  virtual std::optional<std::vector<uint8_t>> next_value(std::chrono::milliseconds wait) = 0;
  // The connection's state as the system reports it now; unknown when it cannot be read.
  virtual BleLink link() = 0;
};

// The system's central. Qt's own messages are the caller's to silence.
std::unique_ptr<BleCentral> create_ble_central();

}  // namespace platform
