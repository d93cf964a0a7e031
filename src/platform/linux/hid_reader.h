#pragma once
// The read loop of one opened hidraw node, apart from the node so that it also runs on
// a socket pair.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

// Reads the reports of `fd` (one report per read) until the device goes, when `gone`
// is called, or until `stop_fd` becomes readable. Between reports it waits without a
// time limit, so a controller at rest wakes nothing. Answers how many times it woke.
size_t read_hid_reports(int fd, int stop_fd, const std::function<void(std::vector<uint8_t>)>& report,
                        const std::function<void()>& gone);

}  // namespace platform
