// Device bytes are outside input: a controller's report descriptor and its reports go
// through the parser and the decoder here, byte by byte as the fuzzer makes them. The
// first bytes split the input into a descriptor and a run of reports.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hotkeys/hid_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t split = std::min<size_t>(size - 2, (static_cast<size_t>(data[0]) << 8 | data[1]));
  const std::span<const uint8_t> descriptor(data + 2, split);
  std::span<const uint8_t> rest(data + 2 + split, size - 2 - split);
  std::optional<HidDevice> dev = hid_device_info({0x16D0, 0x0F3A, "Fuzz", "serial"}, descriptor);
  if (!dev) return 0;
  // Reports of the length their first byte says.
  while (!rest.empty()) {
    const size_t n = std::min<size_t>(rest.size() - 1, rest[0]);
    const HidReportOutcome out = hid_read_report(*dev, rest.subspan(1, n), true);
    for (const HidPress& p : out.presses) {
      hid_press_ids(*dev, p.suffix, true);
      hid_press_label(*dev, p);
    }
    if (out.held_changed) hid_held_hashes(*dev);
    rest = rest.subspan(1 + n);
  }
  return 0;
}
