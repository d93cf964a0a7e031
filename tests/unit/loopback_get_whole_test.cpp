// One whole reply from a local server: the body its Content-Length announces, and a
// Content-Length that is no length that fits refused as a bad reply, never wrapped.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"
#include "platform/net.h"

using testutil::Listener;

namespace {

// The reply `raw` to one request, sent whole, then the connection closed.
Result<std::string> ask_served(const std::string& raw, size_t max_bytes) {
  // The socket is already listening once this is constructed, so the request below can connect
  // before the thread gets to accept.
  Listener server;
  std::thread serve([&] {
    const int conn = server.accept_within(std::chrono::seconds(60));
    // The wait for a connection is bounded, so when none comes the thread ends here and the join
    // below cannot hang.
    if (conn < 0) return;
    (void)Listener::read_request(conn, std::string("GET /x HTTP/1.0\r\n").size());
    (void)::send(conn, raw.data(), raw.size(), MSG_NOSIGNAL);
    ::close(conn);
  });
  Result<std::string> got =
      platform::loopback_http_get_whole(server.port, "/x", {}, std::chrono::seconds(30), std::chrono::seconds(30), max_bytes);
  // The thread uses `server` and `raw` by reference and must be finished before they go;
  // destroying a std::thread that is still joinable would also end the process.
  serve.join();
  return got;
}

TEST(LoopbackGetWhole, TheAnnouncedBodyIsTakenAndALengthThatIsNoLengthIsABadReply) {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n";
  struct Case {
    const char* name;
    std::string raw;
    std::optional<std::string> got;  // none: refused
  };
  // Expected texts include the head, as the result is the whole reply. In the first case a length
  // of 5 keeps "hello" and drops ", more". 18446744073709551615 is 2^64 - 1: adding a head of 60
  // bytes to it in 64 bits would wrap to 59 and look as if it fits. 5000 is a proper number but
  // above the limit of 4096 passed below.
  const std::vector<Case> cases = {
      {"the announced body, what follows it left", head + "Content-Length: 5\r\n\r\nhello, more", head + "Content-Length: 5\r\n\r\nhello"},
      {"blanks around the number", head + "content-length: \t5 \r\n\r\nhello", head + "content-length: \t5 \r\n\r\nhello"},
      {"no length: the close ends the body", head + "\r\n{}", head + "\r\n{}"},
      {"a negative length", head + "Content-Length: -1\r\n\r\n{}", std::nullopt},
      {"the largest unsigned number", head + "Content-Length: 18446744073709551615\r\n\r\n{}", std::nullopt},
      {"a number longer than any", head + "Content-Length: 184467440737095516160\r\n\r\n{}", std::nullopt},
      {"a number with junk", head + "Content-Length: 2x\r\n\r\n{}", std::nullopt},
      {"a plus sign", head + "Content-Length: +2\r\n\r\n{}", std::nullopt},
      {"no number", head + "Content-Length:\r\n\r\n{}", std::nullopt},
      {"more than the reply may hold", head + "Content-Length: 5000\r\n\r\n{}", std::nullopt},
      {"a body cut short by the close", head + "Content-Length: 10\r\n\r\n{}", std::nullopt},
  };
  for (const Case& c : cases) {
    const Result<std::string> got = ask_served(c.raw, 4096);
    if (c.got) {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
      EXPECT_EQ(*got, *c.got) << c.name;
    } else {
      ASSERT_FALSE(got.ok()) << c.name << " gave " << *got;
      // The refusal has to speak of the reply, so not just any failure passes.
      EXPECT_NE(got.error().find("reply"), std::string::npos) << c.name << ": " << got.error();
    }
  }
}

}  // namespace
