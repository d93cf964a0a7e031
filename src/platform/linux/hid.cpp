// Raw HID on hidraw: the listing through hidapi, report descriptors from sysfs (which
// hidapi 0.13 does not offer), and the reports read from the node itself, as hidapi's
// reads can only wait for a report with a time limit.
#include "platform/hid.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/text.h"
#include "platform/linux/hid_reader.h"

namespace platform {

namespace {

constexpr size_t kDescriptorMax = 4096;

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
    auto reader = std::make_unique<Reader>();
    reader->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader->fd < 0) return make_error(std::error_code(errno, std::generic_category()).message());
    reader->stop_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (reader->stop_fd < 0) return make_error(std::error_code(errno, std::generic_category()).message());
    reader->thread = std::thread([fd = reader->fd, stop = reader->stop_fd, path, reports = std::move(reports),
                                  gone = std::move(gone)] {
      read_hid_reports(fd, stop, [&](std::vector<uint8_t> r) { reports(path, std::move(r)); }, [&] { gone(path); });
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
    // The reader's thread is stopped and joined here.
  }

 private:
  // One thread per opened device, sleeping until a report comes or it is stopped; it is
  // stopped and joined when its device is closed.
  struct Reader {
    int fd = -1;
    int stop_fd = -1;
    std::thread thread;
    ~Reader() {
      if (thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(stop_fd, &one, sizeof one);
        thread.join();
      }
      if (fd >= 0) ::close(fd);
      if (stop_fd >= 0) ::close(stop_fd);
    }
  };

  std::mutex lock_;  // guards `readers_`
  std::map<std::string, std::unique_ptr<Reader>> readers_;
};

}  // namespace

std::unique_ptr<HidDevices> open_hid_devices() { return std::make_unique<HidapiDevices>(); }

}  // namespace platform
