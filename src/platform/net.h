#pragma once
// Loopback TCP ports, and one short HTTP request to a local server.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace platform {

// A port of 127.0.0.1 that nothing listens on when asked (another process may take it
// before the caller does); none when the system gives none.
std::optional<uint16_t> free_loopback_port();

// Stops this process's own listening sockets on 127.0.0.1:<port> from taking connections
// (shut down, not closed: whoever holds the descriptor sees its accept fail). For a
// server that offers no way to stop it. Whether one was found.
bool shut_own_loopback_listener(uint16_t port);

// Sends "GET <path> HTTP/1.0" to 127.0.0.1:<port> and reads one reply of at most
// `max_bytes` (empty when the server closed without a word). The connection may take
// `connect_limit` and the reply `receive_limit`, so the call ends within about their sum.
// None when the request could not be made or no reply came in time.
std::optional<std::string> loopback_http_get(uint16_t port, std::string_view path,
                                             std::chrono::milliseconds connect_limit,
                                             std::chrono::milliseconds receive_limit, size_t max_bytes);

// One whole reply to "GET <path> HTTP/1.0" with `headers` (each "Name: value") after
// the Host line: read until the server closes or the body its Content-Length announces is
// in. An error when the request could not be made, the reply did not end in time, it
// grew past `max_bytes`, or its Content-Length is no length that fits (a sign, junk,
// more than the limit) or is not all there when the server closes.
Result<std::string> loopback_http_get_whole(uint16_t port, std::string_view path,
                                            const std::vector<std::string>& headers,
                                            std::chrono::milliseconds connect_limit,
                                            std::chrono::milliseconds receive_limit, size_t max_bytes);

}  // namespace platform
