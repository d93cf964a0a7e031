#pragma once
// Loopback TCP ports.

#include <cstdint>
#include <optional>

namespace platform {

// A port of 127.0.0.1 that nothing listens on when asked (another process may take it
// before the caller does); none when the system gives none.
std::optional<uint16_t> free_loopback_port();

}  // namespace platform
