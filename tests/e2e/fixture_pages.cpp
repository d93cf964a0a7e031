/*
 * Listens on loopback from the constructor and answers connections one at a time on its thread,
 * until the destructor stops that loop, joins it and closes the socket.
 */
#include "fixture_pages.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace e2e {

FixturePages::FixturePages() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  // The port stays 0, so the kernel picks a free one and getsockname reads it back.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // port_ is still 0 here, so listening() reports the failure.
    return;
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FixturePages::~FixturePages() {
  // Wakes the blocked accept4 with an error, ending serve(); without it the join would hang.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

void FixturePages::serve() {
  static constexpr char kPage[] =
      "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n<title>Alerts</title><p>alerts</p>";
  for (;;) {
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    // The engine opens connections ahead that may never ask: one waits a second at
    // most, so the next is still served.
    timeval limit{1, 0};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Whatever arrives is ignored, so a timed-out connection gets the page too.
    char buf[4096];
    (void)::recv(c, buf, sizeof buf, 0);
    (void)::send(c, kPage, sizeof kPage - 1, MSG_NOSIGNAL);
    ::close(c);
  }
}

}  // namespace e2e
