// Runs a fuzz target without the fuzzer (for every build and ctest): the known
// controllers' descriptors with their reports, then a fixed series of mutations of
// them. A crash, a sanitizer report or a hang fails the test.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "hid_fixtures.h"

// Packs each known controller into one input with input_of, feeds it to the fuzz target linked
// beside this main, then feeds it 4000 edited copies. One generator state runs through the whole
// loop, so every input depends on the order of the seeds and of the calls to next. Results are not
// looked at: it is enough that the target returns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// A xorshift step that changes the caller's state in place. The state must not start at zero,
// which would yield zero for ever.
uint64_t next(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

// The layout the target splits again: descriptor length in two bytes, high byte first, then the
// descriptor, then each report behind a single length byte. A report may therefore have at most
// 255 bytes.
std::vector<uint8_t> input_of(const std::vector<uint8_t>& descriptor, const std::vector<std::vector<uint8_t>>& reports) {
  std::vector<uint8_t> in{static_cast<uint8_t>(descriptor.size() >> 8), static_cast<uint8_t>(descriptor.size())};
  in.insert(in.end(), descriptor.begin(), descriptor.end());
  for (const auto& r : reports) {
    in.push_back(static_cast<uint8_t>(r.size()));
    in.insert(in.end(), r.begin(), r.end());
  }
  return in;
}

}  // namespace

int main() {
  using namespace hidfx;
  const std::vector<std::vector<uint8_t>> seeds = {
      input_of(kWheel, {wheel_report(0, 512, 1023, 1, 0xF, 0xFFFF), wheel_report(1023, 0, 0, 0xF, 3, 0)}),
      input_of(kBox, {box_buttons({1, 64, 128}), box_slider(255), box_buttons({})}),
      input_of(kArrayPad, {{0, 200, 0, 255, 3, 8}, {255, 0, 0, 0, 0, 0}}),
      input_of(kFourButtons, {{0x0F}, {0x00}}),
      input_of(kDeck, {std::vector<uint8_t>(32, 0xFF)}),
  };
  uint64_t state = 0x9E3779B97F4A7C15ull;
  size_t runs = 0;
  for (const auto& seed : seeds) {
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    ++runs;
    for (int i = 0; i < 4000; ++i) {
      std::vector<uint8_t> m = seed;
      const int edits = 1 + static_cast<int>(next(state) % 8);
      for (int e = 0; e < edits; ++e) {
        const size_t at = next(state) % m.size();
        switch (next(state) % 4) {
          case 0: m[at] = static_cast<uint8_t>(next(state)); break;
          case 1: m[at] ^= static_cast<uint8_t>(1u << (next(state) % 8)); break;
          case 2: m.insert(m.begin() + static_cast<long>(at), static_cast<uint8_t>(next(state))); break;
          // Erasing stops at three bytes, so the modulo by the size above never divides by zero.
          case 3: if (m.size() > 3) m.erase(m.begin() + static_cast<long>(at)); break;
        }
      }
      LLVMFuzzerTestOneInput(m.data(), m.size());
      ++runs;
    }
  }
  std::printf("hid descriptor fuzz replay: %zu inputs\n", runs);
  return 0;
}
