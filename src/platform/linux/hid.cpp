// Raw HID through hidapi's hidraw backend; report descriptors from sysfs, which hidapi
// 0.13 does not offer.
#include "platform/hid.h"

#include <hidapi/hidapi.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/text.h"

namespace platform {

namespace {

constexpr size_t kDescriptorMax = 4096;
constexpr size_t kReportMax = 4096;
constexpr int kReadWaitMs = 250;

std::string utf8_of(const wchar_t* w) {
  std::string out;
  if (!w) return out;
  for (; *w; ++w) append_utf8(out, static_cast<uint32_t>(*w));
  return out;
}

// "/dev/hidrawN" -> its node name; none for anything else.
std::optional<std::string> hidraw_name(const std::string& path) {
  const std::string prefix = "/dev/hidraw";
  if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size() || path.size() > prefix.size() + 6) return std::nullopt;
  for (size_t i = prefix.size(); i < path.size(); ++i) {
    if (path[i] < '0' || path[i] > '9') return std::nullopt;
  }
  return path.substr(5);
}

class HidapiDevices final : public HidDevices {
 public:
  HidapiDevices() { hid_init(); }
  ~HidapiDevices() override {
    std::map<std::string, std::unique_ptr<Reader>> readers;
    {
      std::lock_guard lock(lock_);
      readers.swap(readers_);
    }
    readers.clear();
  }

  std::vector<HidDeviceListing> list() override {
    std::vector<HidDeviceListing> out;
    hid_device_info* all = hid_enumerate(0, 0);
    for (hid_device_info* d = all; d; d = d->next) {
      if (!d->path) continue;
      HidDeviceListing l;
      l.path = d->path;
      l.vendor = d->vendor_id;
      l.product = d->product_id;
      l.usage_page = d->usage_page;
      l.usage = d->usage;
      l.product_name = utf8_of(d->product_string);
      l.serial = utf8_of(d->serial_number);
      // One row per node, even when the system lists a node once per collection.
      bool seen = false;
      for (const HidDeviceListing& o : out) seen = seen || o.path == l.path;
      if (!seen) out.push_back(std::move(l));
    }
    hid_free_enumeration(all);
    return out;
  }

  std::optional<std::vector<uint8_t>> report_descriptor(const std::string& path) override {
    const std::optional<std::string> name = hidraw_name(path);
    if (!name) return std::nullopt;
    std::ifstream in("/sys/class/hidraw/" + *name + "/device/report_descriptor", std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes(kDescriptorMax);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.empty()) return std::nullopt;
    return bytes;
  }

  Status open(const std::string& path, ReportSink reports, GoneSink gone) override {
    errno = 0;
    hid_device* dev = hid_open_path(path.c_str());
    if (!dev) {
      const int err = errno;
      return make_error(err ? std::error_code(err, std::generic_category()).message() : "cannot open " + path);
    }
    auto reader = std::make_unique<Reader>();
    reader->thread = std::jthread([dev, path, reports = std::move(reports), gone = std::move(gone)](std::stop_token stop) {
      std::vector<uint8_t> buf(kReportMax);
      while (!stop.stop_requested()) {
        const int n = hid_read_timeout(dev, buf.data(), buf.size(), kReadWaitMs);
        if (n < 0) {
          gone(path);
          break;
        }
        if (n > 0) reports(path, std::vector<uint8_t>(buf.begin(), buf.begin() + n));
      }
      hid_close(dev);
    });
    std::lock_guard lock(lock_);
    readers_[path] = std::move(reader);
    return ok_status();
  }

  void close(const std::string& path) override {
    std::unique_ptr<Reader> reader;
    {
      std::lock_guard lock(lock_);
      const auto it = readers_.find(path);
      if (it == readers_.end()) return;
      reader = std::move(it->second);
      readers_.erase(it);
    }
    // The reader's thread stops within one read wait and is joined here.
  }

 private:
  // One thread per opened device: hidapi offers no wait over several devices. Each is
  // stopped and joined when its device is closed.
  struct Reader {
    std::jthread thread;
  };

  std::mutex lock_;  // guards `readers_`
  std::map<std::string, std::unique_ptr<Reader>> readers_;
};

}  // namespace

std::unique_ptr<HidDevices> open_hid_devices() { return std::make_unique<HidapiDevices>(); }

}  // namespace platform
