#include "platform/net.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback_address(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  return addr;
}

// Closes the descriptor on every way out of the fetches. It has to remain the descriptor's one
// owner, so it is not to be copied.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

// Waits for `events` until the deadline, through interruptions.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Rounded up, so 0.3 ms left polls for 1 ms; rounding down would give 0 and end the wait
    // early. It is worked out again after each interruption, so signals do not stretch the
    // deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    // An error or hang-up also counts as ready; the caller's next call on the socket tells which
    // it was.
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

bool connect_within(int fd, uint16_t port, std::chrono::milliseconds limit) {
  const sockaddr_in addr = loopback_address(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
  // In both cases the connection goes on being made in the background, so it is waited for, not
  // started again.
  if (errno != EINPROGRESS && errno != EINTR) return false;
  if (!wait_for(fd, POLLOUT, Clock::now() + limit)) return false;
  // A writable socket only means the attempt has ended; SO_ERROR says whether it succeeded or was
  // refused.
  int error = 0;
  socklen_t len = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
}

bool send_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the
    // process. The kernel may take only part of the bytes, hence the loop.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// The port is free as of this call, but nothing reserves it once the socket closes, so the
// caller's own bind can still fail.
std::optional<uint16_t> free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in addr = loopback_address(0);  // the system's choice
  socklen_t len = sizeof addr;
  std::optional<uint16_t> port;
  // After the bind, getsockname replaces the zero port in addr with the one the system chose.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

// Searches the process's descriptors for the listener, so the caller needs only the port. The
// descriptor stays open and its owner must still close it. A listener bound to all addresses does
// not match.
bool shut_own_loopback_listener(uint16_t port) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return false;
  // Becomes true once one shutdown succeeds and stays so; the search goes on, since several
  // descriptors may match.
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which are no numbers, and the descriptor that this listing itself uses.
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
    struct stat st {};
    if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    int listening = 0;
    socklen_t len = sizeof listening;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening) continue;
    sockaddr_in addr{};
    len = sizeof addr;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        addr.sin_family != AF_INET || addr.sin_addr.s_addr != htonl(INADDR_LOOPBACK) || ntohs(addr.sin_port) != port) {
      continue;
    }
    // On a listening socket this ends the listening: the port refuses from here on.
    found = ::shutdown(static_cast<int>(fd), SHUT_RDWR) == 0 || found;
  }
  ::closedir(dir);
  return found;
}

// Returns the status line, headers and body as they came, from one successful recv. A longer reply
// may be cut short, and a server that closes without answering gives an empty string, not nullopt.
std::optional<std::string> loopback_http_get(uint16_t port, std::string_view path,
                                             std::chrono::milliseconds connect_limit,
                                             std::chrono::milliseconds receive_limit, size_t max_bytes) {
  if (port == 0) return std::nullopt;
  // Non-blocking throughout, so neither a full backlog nor a silent server holds the caller.
  Socket s{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (s.fd < 0 || !connect_within(s.fd, port, connect_limit)) return std::nullopt;
  const std::string request = "GET " + std::string(path) + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  const auto deadline = Clock::now() + receive_limit;
  if (!send_all(s.fd, request, deadline)) return std::nullopt;
  std::string reply(max_bytes, '\0');
  for (;;) {
    if (!wait_for(s.fd, POLLIN, deadline)) return std::nullopt;
    const ssize_t n = ::recv(s.fd, reply.data(), reply.size(), 0);
    if (n >= 0) {
      reply.resize(static_cast<size_t>(n));
      return reply;
    }
    // Readiness can prove false, so an empty non-blocking read goes back to waiting under the same
    // deadline.
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
  }
}

namespace {

// What the reply's head says of the body's length.
struct Announced {
  bool head_complete = false;
  // Counted from the start of the reply, so head_end plus length is the size of the whole reply.
  size_t head_end = 0;          // just past the blank line
  std::optional<size_t> length; // none: the server's close ends the body
  std::string fault;            // a Content-Length that is no length
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A Content-Length value: digits only, with blanks around them, that fits the reply's
// limit. A sign, junk or a number too long to hold is a fault, never a wrapped length.
std::optional<size_t> length_value(std::string_view value, size_t max, std::string& fault) {
  while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
  size_t n = 0;
  bool any = false;
  for (const char c : value) {
    if (c < '0' || c > '9') {
      fault = "its Content-Length is not a number";
      return std::nullopt;
    }
    any = true;
    const size_t d = static_cast<size_t>(c - '0');
    if (n > (max - d) / 10) {
      fault = "its Content-Length is over the reply's limit";
      return std::nullopt;
    }
    n = n * 10 + d;
  }
  if (!any) fault = "its Content-Length is empty";
  return any ? std::optional<size_t>(n) : std::nullopt;
}

// Run again on all the bytes so far after each read. Until the blank line arrives it reports no
// length and no fault.
Announced announced_length(std::string_view reply, size_t max_bytes) {
  Announced a;
  const size_t end = reply.find("\r\n\r\n");
  if (end == std::string_view::npos) return a;
  a.head_complete = true;
  a.head_end = end + 4;
  // Keeps the last header's line ending, so the search for the end of the value finds one even
  // when Content-Length comes last.
  std::string head(reply.substr(0, end + 2));
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The leading line break ties the match to the start of a line, so "X-Content-Length:" is not
  // taken for it. If the header is repeated, the first one counts.
  constexpr std::string_view kName = "\r\ncontent-length:";
  const size_t at = head.find(kName);
  if (at == std::string::npos) return a;
  const size_t from = at + kName.size();
  const std::string_view value = std::string_view(head).substr(from, head.find("\r\n", from) - from);
  // The limit covers head and body together: with 1000 bytes allowed and a head of 200, 800 remain
  // for the body.
  const size_t room = max_bytes > a.head_end ? max_bytes - a.head_end : 0;
  a.length = length_value(value, room, a.fault);
  return a;
}

}  // namespace

// Unlike the short fetch, it tells the caller which step failed. The text returned still includes
// the head.
Result<std::string> loopback_http_get_whole(uint16_t port, std::string_view path,
                                            const std::vector<std::string>& headers,
                                            std::chrono::milliseconds connect_limit,
                                            std::chrono::milliseconds receive_limit, size_t max_bytes) {
  if (port == 0) return make_error("no port to ask");
  Socket s{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (s.fd < 0 || !connect_within(s.fd, port, connect_limit)) {
    return make_error("could not connect to port " + std::to_string(port));
  }
  // HTTP/1.0 keeps the server from sending a chunked body, which this reader does not decode.
  std::string request = "GET " + std::string(path) + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  // Each entry is a full "Name: value" line without its line break, which is added here.
  for (const std::string& h : headers) request += h + "\r\n";
  request += "\r\n";
  // Set once, so a server that trickles bytes cannot extend the wait with each chunk.
  const auto deadline = Clock::now() + receive_limit;
  if (!send_all(s.fd, request, deadline)) return make_error("the request could not be sent in time");
  std::string reply;
  char buf[16384];
  for (;;) {
    const Announced a = announced_length(reply, max_bytes);
    if (!a.fault.empty()) return make_error("bad reply: " + a.fault);
    // Tested before waiting, so a finished reply returns at once even if the server keeps the
    // connection open. With a head of 80 and a length of 20, it returns at 100 bytes and cuts off
    // the rest.
    if (a.length && reply.size() >= a.head_end + *a.length) {
      reply.resize(a.head_end + *a.length);
      return reply;
    }
    if (!wait_for(s.fd, POLLIN, deadline)) return make_error("no whole reply in time");
    const ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
    if (n == 0) {
      if (a.length) return make_error("bad reply: the server closed before the body its Content-Length announces");
      return reply;
    }
    if (n > 0) {
      // Checked before appending, so the reply never grows past the limit; exactly max_bytes is
      // still accepted.
      if (reply.size() + static_cast<size_t>(n) > max_bytes) {
        return make_error("the reply is over " + std::to_string(max_bytes) + " bytes");
      }
      reply.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return make_error("the connection failed");
  }
}

}  // namespace platform
