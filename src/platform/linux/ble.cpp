// Bluetooth LE through Qt Bluetooth, which speaks to BlueZ over the system D-Bus.
// Qt delivers every Bluetooth event through the calling thread's event loop, so the
// waits below run that loop until what they wait for has happened or their time is up.

#include "platform/ble.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <map>

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QTimer>

namespace platform {

// The number fills four lower-case hex digits of the Bluetooth base UUID: 0x180f gives
// 0000180f-0000-1000-8000-00805f9b34fb. That is 36 characters and a closing zero, which fit the 40
// here. Adverts list their service UUIDs in the same form, lower case and without braces, so the
// two can be compared as text.
std::string ble_uuid16(uint16_t value) {
  char text[40];
  std::snprintf(text, sizeof text, "0000%04x-0000-1000-8000-00805f9b34fb", static_cast<unsigned>(value));
  return text;
}

namespace {

using std::chrono::milliseconds;

// False without an adapter, and when the default one is invalid or powered off. start_agent() and
// link() ask again on each call, so an adapter switched off in between is noticed.
bool adapter_usable() {
  if (QBluetoothLocalDevice::allDevices().isEmpty()) return false;
  QBluetoothLocalDevice local;
  return local.isValid() && local.hostMode() != QBluetoothLocalDevice::HostPoweredOff;
}

std::vector<uint8_t> bytes_of(const QByteArray& value) {
  return std::vector<uint8_t>(value.begin(), value.end());
}

// BlueZ names a device that sent no name by its address; that is no name.
std::string advertised_name(const QBluetoothDeviceInfo& info) {
  const QString name = info.name();
  QString address = info.address().toString();
  if (name.compare(address, Qt::CaseInsensitive) == 0) return {};
  // replace() changes `address` itself, so the form with colons has to be compared before this one
  // with dashes.
  if (name.compare(address.replace(':', '-'), Qt::CaseInsensitive) == 0) return {};
  return name.toStdString();
}

// One opened service and what its signals last reported. The signal handlers keep a reference to
// the slot, so it must not move: std::map leaves its elements in place when others are added.
struct ServiceSlot {
  std::unique_ptr<QLowEnergyService> service;
  bool error = false;
  bool written = false;
  std::optional<std::vector<uint8_t>> read_value;
};

// The calls build on one another: find_device() sets target_, connect() opens it and lists its
// services, open_characteristic() makes the slots that enable_notify() and read() look up, and
// next_value() hands out what notifications have queued. The signal handlers store a result and
// call wake(); the waiting method then checks its own condition. The handlers run inside that
// method's event loop on the same thread, which is why the shared state has no lock.
class QtCentral final : public BleCentral {
 public:
  bool start_scan() override {
    // Set before the agent starts, because start_agent() already runs events and a device reported
    // there has to reach the queue.
    scanning_ = true;
    return start_agent();
  }

  std::optional<BleAdvert> next_advert(milliseconds wait) override {
    // An advert that is already queued comes back without running any events. Those left over at
    // stop_scan() can still be fetched afterwards.
    wait_for([this] { return !adverts_.empty(); }, wait);
    if (adverts_.empty()) return std::nullopt;
    BleAdvert advert = std::move(adverts_.front());
    adverts_.pop_front();
    return advert;
  }

  void stop_scan() override {
    scanning_ = false;
    if (agent_) agent_->stop();
  }

  BleFind find_device(BleAddress address, milliseconds limit) override {
    if (!start_agent()) return BleFind::no_adapter;
    // seen_ is kept from one discovery to the next, so a device met in an earlier scan is found at
    // once, without a new advert. A discovery error ends the wait as well and outranks a device
    // that was seen.
    const bool seen = wait_for([&] { return seen_.count(address) > 0 || agent_failed_; }, limit);
    agent_->stop();
    if (agent_failed_) return BleFind::no_adapter;
    if (!seen) return BleFind::not_found;
    target_ = seen_.at(address);
    return BleFind::found;
  }

  BleStep connect(milliseconds limit) override {
    // One deadline covers both connecting and listing the services: with a limit of 10 s and a
    // connection after 4 s, the listing has 6 s left.
    const QDeadlineTimer deadline(limit.count());
    controller_.reset(QLowEnergyController::createCentral(target_));
    if (!controller_) return BleStep::failed;
    QObject::connect(controller_.get(), &QLowEnergyController::connected, [this] { wake(); });
    QObject::connect(controller_.get(), &QLowEnergyController::disconnected, [this] { wake(); });
    QObject::connect(controller_.get(), &QLowEnergyController::discoveryFinished, [this] {
      services_listed_ = true;
      wake();
    });
    QObject::connect(controller_.get(), &QLowEnergyController::errorOccurred,
                     [this](QLowEnergyController::Error error) {
                       controller_error_ = error;
                       wake();
                     });
    controller_->connectToDevice();
    const bool connected = wait_for(
        [this] {
          return controller_error_ != QLowEnergyController::NoError ||
                 controller_->state() == QLowEnergyController::ConnectedState;
        },
        remaining(deadline));
    // Asked before `connected`, since an error also makes the wait return true.
    if (controller_error_ != QLowEnergyController::NoError) return step_for(controller_error_);
    if (!connected) return BleStep::missing;
    controller_->discoverServices();
    // A link that drops while the services are listed ends this wait early through
    // UnconnectedState. services_listed_ is then still false, which is why the result below checks
    // it besides `listed`.
    const bool listed = wait_for(
        [this] {
          return services_listed_ || controller_error_ != QLowEnergyController::NoError ||
                 controller_->state() == QLowEnergyController::UnconnectedState;
        },
        remaining(deadline));
    if (controller_error_ != QLowEnergyController::NoError) return step_for(controller_error_);
    return listed && services_listed_ ? BleStep::ok : BleStep::missing;
  }

  BleStep open_characteristic(uint16_t service, uint16_t characteristic, milliseconds limit) override {
    if (!controller_) return BleStep::failed;
    const QBluetoothUuid service_uuid(static_cast<quint16>(service));
    if (!controller_->services().contains(service_uuid)) return BleStep::missing;
    // The slot is made on first use and kept, so a second characteristic of the same service needs
    // no new discovery of details. When no service object can be made, the empty slot stays and
    // the next call tries again.
    ServiceSlot& slot = services_[service];
    if (!slot.service) {
      slot.service.reset(controller_->createServiceObject(service_uuid));
      if (!slot.service) return BleStep::missing;
      watch_service(slot);
      slot.service->discoverDetails();
    }
    wait_for([&] { return slot.error || slot.service->state() == QLowEnergyService::RemoteServiceDiscovered || gone(); },
             limit);
    if (slot.service->state() != QLowEnergyService::RemoteServiceDiscovered) return BleStep::missing;
    return characteristic_of(slot, characteristic).isValid() ? BleStep::ok : BleStep::missing;
  }

  BleStep enable_notify(uint16_t service, uint16_t characteristic, milliseconds limit) override {
    const auto found = services_.find(service);
    if (found == services_.end()) return BleStep::missing;
    ServiceSlot& slot = found->second;
    const QLowEnergyCharacteristic target = characteristic_of(slot, characteristic);
    const QLowEnergyDescriptor config = target.clientCharacteristicConfiguration();
    // This also catches a slot without a service: characteristic_of() then gives an invalid
    // characteristic, whose descriptor is invalid too, so slot.service is set from here on.
    if (!config.isValid()) return BleStep::missing;
    // Both flags are cleared before the request goes out, otherwise the answer to an earlier write
    // would end this wait.
    slot.error = false;
    slot.written = false;
    slot.service->writeDescriptor(config, QLowEnergyCharacteristic::CCCDEnableNotification);
    wait_for([&] { return slot.written || slot.error || gone(); }, limit);
    return slot.written ? BleStep::ok : BleStep::missing;
  }

  std::optional<std::vector<uint8_t>> read(uint16_t service, uint16_t characteristic, milliseconds limit) override {
    const auto found = services_.find(service);
    if (found == services_.end()) return std::nullopt;
    ServiceSlot& slot = found->second;
    const QLowEnergyCharacteristic target = characteristic_of(slot, characteristic);
    if (!target.isValid()) return std::nullopt;
    slot.error = false;
    // Dropping the former value makes sure that what is returned belongs to this request. An empty
    // value from the device still counts as an answer, an empty vector; none means an error, a
    // lost link or time run out.
    slot.read_value.reset();
    slot.service->readCharacteristic(target);
    wait_for([&] { return slot.read_value.has_value() || slot.error || gone(); }, limit);
    return slot.read_value;
  }

  std::optional<std::vector<uint8_t>> next_value(milliseconds wait) override {
    wait_for([this] { return !values_.empty(); }, wait);
    if (values_.empty()) return std::nullopt;
    std::vector<uint8_t> value = std::move(values_.front());
    values_.pop_front();
    return value;
  }

  // With the adapter gone or off the controller's state is not relied on, and the answer is
  // unknown. Otherwise every state but UnconnectedState counts as connected, including connecting
  // and closing.
  BleLink link() override {
    if (!controller_ || !adapter_usable()) return BleLink::unknown;
    return controller_->state() == QLowEnergyController::UnconnectedState ? BleLink::not_connected
                                                                          : BleLink::connected;
  }

 private:
  static milliseconds remaining(const QDeadlineTimer& deadline) {
    // remainingTime() gives -1 for a deadline that never expires; the lower bound turns that into
    // 0.
    return milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
  }

  // Trouble with the adapter, with permissions or of unknown kind is failed; the other errors,
  // such as a refused connection or a remote side that closed it, are missing.
  static BleStep step_for(QLowEnergyController::Error error) {
    switch (error) {
      case QLowEnergyController::InvalidBluetoothAdapterError:
      case QLowEnergyController::MissingPermissionsError:
      case QLowEnergyController::UnknownError:
        return BleStep::failed;
      default:
        return BleStep::missing;
    }
  }

  bool gone() const {
    return !controller_ || controller_->state() == QLowEnergyController::UnconnectedState;
  }

  static QLowEnergyCharacteristic characteristic_of(const ServiceSlot& slot, uint16_t characteristic) {
    if (!slot.service) return {};
    return slot.service->characteristic(QBluetoothUuid(static_cast<quint16>(characteristic)));
  }

  void watch_service(ServiceSlot& slot) {
    QLowEnergyService* service = slot.service.get();
    QObject::connect(service, &QLowEnergyService::stateChanged, [this] { wake(); });
    QObject::connect(service, &QLowEnergyService::errorOccurred, [this, &slot] {
      slot.error = true;
      wake();
    });
    QObject::connect(service, &QLowEnergyService::descriptorWritten, [this, &slot] {
      slot.written = true;
      wake();
    });
    QObject::connect(service, &QLowEnergyService::characteristicRead,
                     [this, &slot](const QLowEnergyCharacteristic&, const QByteArray& value) {
                       slot.read_value = bytes_of(value);
                       wake();
                     });
    // Values from all opened services share one queue in order of arrival, and next_value() does
    // not tell which characteristic a value came from.
    QObject::connect(service, &QLowEnergyService::characteristicChanged,
                     [this](const QLowEnergyCharacteristic&, const QByteArray& value) {
                       values_.push_back(bytes_of(value));
                       wake();
                     });
  }

  // An LE discovery that runs until stopped. Devices reported without a signal
  // strength are ones the system remembers, not ones advertising now.
  bool start_agent() {
    if (!adapter_usable()) return false;
    agent_failed_ = false;
    // Replacing the agent destroys the former one together with its connections, so an old
    // discovery can no longer report into this object.
    agent_ = std::make_unique<QBluetoothDeviceDiscoveryAgent>();
    agent_->setLowEnergyDiscoveryTimeout(0);
    const auto on_seen = [this](const QBluetoothDeviceInfo& info) {
      if (info.rssi() == 0) return;
      const BleAddress address = info.address().toUInt64();
      seen_.insert_or_assign(address, info);
      if (scanning_) {
        BleAdvert advert{address, advertised_name(info), {}};
        for (const QBluetoothUuid& uuid : info.serviceUuids()) {
          advert.service_uuids.push_back(uuid.toString(QUuid::WithoutBraces).toLower().toStdString());
        }
        adverts_.push_back(std::move(advert));
      }
      wake();
    };
    QObject::connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, on_seen);
    // An update of a known device goes the same way as a first sighting: it refreshes seen_ and,
    // during a scan, queues another advert. The same address can therefore come out of
    // next_advert() repeatedly.
    QObject::connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::deviceUpdated,
                     [on_seen](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { on_seen(info); });
    QObject::connect(agent_.get(), &QBluetoothDeviceDiscoveryAgent::errorOccurred, [this] {
      agent_failed_ = true;
      wake();
    });
    agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    // A start that fails says so at once or with its first events.
    QCoreApplication::processEvents();
    return !agent_failed_ && agent_->error() == QBluetoothDeviceDiscoveryAgent::NoError;
  }

  // Outside a wait this does nothing, and nothing is lost by it: the handler has stored its result
  // already, and wait_for() checks its condition before it runs a loop.
  void wake() {
    if (waiting_) waiting_->quit();
  }

  // Runs the thread's events until `done` holds or `limit` has passed; whether it holds.
  bool wait_for(const std::function<bool()>& done, milliseconds limit) {
    const QDeadlineTimer deadline(limit.count());
    // The condition comes first, so a limit of 0 still succeeds when it already holds. A wake only
    // says that something happened; if the condition is still false, the wait goes on with the
    // time left: of 500 ms, an unrelated wake after 200 leaves a timer of 300.
    while (!done()) {
      const qint64 left = deadline.remainingTime();
      if (left <= 0) return false;
      QEventLoop loop;
      QTimer timer;
      timer.setSingleShot(true);
      QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
      timer.start(static_cast<int>(left));
      // Points at a local object, so it is set only while the loop runs and cleared before `loop`
      // goes away.
      waiting_ = &loop;
      loop.exec();
      waiting_ = nullptr;
    }
    return true;
  }

  QEventLoop* waiting_ = nullptr;
  std::unique_ptr<QBluetoothDeviceDiscoveryAgent> agent_;
  bool agent_failed_ = false;
  bool scanning_ = false;
  std::deque<BleAdvert> adverts_;
  std::map<BleAddress, QBluetoothDeviceInfo> seen_;
  QBluetoothDeviceInfo target_;
  // The services refer to the controller: they are declared after it, so go first.
  std::unique_ptr<QLowEnergyController> controller_;
  QLowEnergyController::Error controller_error_ = QLowEnergyController::NoError;
  bool services_listed_ = false;
  std::map<uint16_t, ServiceSlot> services_;
  std::deque<std::vector<uint8_t>> values_;
};

}  // namespace

std::unique_ptr<BleCentral> create_ble_central() { return std::make_unique<QtCentral>(); }

}  // namespace platform
