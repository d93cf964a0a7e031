// The DevTools port's filter: a trace never reaches the engine with a category it cannot
// record, whatever form the client asks in, and everything else passes as sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "webview/devtools_filter.h"

using nlohmann::json;
using webview::DevToolsClientStream;
using webview::safe_devtools_message;

// Each case travels in the same Tracing.start message, and results are compared as parsed JSON, so
// key order and spacing do not count. The categories kept out are base, cc and test. A request can
// reach them by name, by wildcard, or by including no ordinary category, which selects the
// defaults.
TEST(DevToolsFilter, ATraceThatWouldRecordAFatalCategoryRecordsTheSameWithoutIt) {
  struct Case {
    const char* what;
    json params;  // null: no params at all
    json want;    // null: passed on unchanged
  };
  // With an ordinary category left, `blink,cc, base` becomes `blink` and needs no exclusions. With
  // only disabled-by-default ones left, the three exclusions follow. Emptying `base,cc` would ask
  // for the defaults, so it becomes `-*`. `-ba?e` already covers base, so only `-cc,-test` are
  // added. In a config, `b*` is dropped because it matches base.
  const Case cases[] = {
      {"no params: the default categories", nullptr, {{"categories", "-base,-cc,-test"}}},
      {"default exclusions kept", {{"categories", "-*Debug, -*Test"}}, {{"categories", "-*Debug,-*Test,-base,-cc,-test"}}},
      {"every category", {{"categories", "*,disabled-by-default-v8.cpu_profiler"}},
       {{"categories", "disabled-by-default-v8.cpu_profiler,-base,-cc,-test"}}},
      {"named among others", {{"categories", "blink,cc, base"}}, {{"categories", "blink"}}},
      {"named alone", {{"categories", "base,cc"}}, {{"categories", "-*"}}},
      {"a performance recording's list", {{"categories", "-*,devtools.timeline,v8.execute"}}, nullptr},
      {"excluded already", {{"categories", "-ba?e,-c*,-t*"}}, nullptr},
      {"one excluded already", {{"categories", "-ba?e"}}, {{"categories", "-ba?e,-cc,-test"}}},
      {"options only", {{"options", "record-as-much-as-possible"}},
       {{"options", "record-as-much-as-possible"}, {"categories", "-base,-cc,-test"}}},
      {"config: every category (its exclusions were never read)",
       {{"traceConfig", {{"recordMode", "recordContinuously"}, {"includedCategories", {"*"}}, {"excludedCategories", {"cc"}}}}},
       {{"traceConfig", {{"recordMode", "recordContinuously"}, {"includedCategories", json::array()},
                         {"excludedCategories", {"base", "cc", "test"}}}}}},
      {"config: keys with underscores, a wildcard", {{"traceConfig", {{"included_categories", {"b*", "disabled-by-default-x"}}}}},
       {{"traceConfig", {{"includedCategories", {"disabled-by-default-x"}}, {"excludedCategories", {"base", "cc", "test"}}}}}},
      {"config: empty", {{"traceConfig", json::object()}},
       {{"traceConfig", {{"includedCategories", json::array()}, {"excludedCategories", {"base", "cc", "test"}}}}}},
      {"config: other categories only", {{"traceConfig", {{"includedCategories", {"blink", "v8"}}}}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json msg = {{"id", 7}, {"method", "Tracing.start"}, {"sessionId", "S"}};
    // A null leaves the key out altogether, so the first case tests a message without params
    // rather than one with `"params":null`.
    if (!c.params.is_null()) msg["params"] = c.params;
    const auto got = safe_devtools_message(msg.dump());
    // An empty result means that the caller sends its own text on. The `*got` is evaluated only
    // when the expectation fails, and then there is a value to print.
    if (c.want.is_null()) {
      EXPECT_FALSE(got) << *got;
      continue;
    }
    ASSERT_TRUE(got);
    // The whole params object is replaced, so a leftover key such as `included_categories` would
    // fail, as would a lost id or sessionId.
    json want = msg;
    want["params"] = c.want;
    EXPECT_EQ(json::parse(*got), want);
  }
}

// The method alone decides: `Tracing.start` inside an expression does not count. Text that is not
// JSON, params that are an array and categories that are a number also give no rewritten message.
TEST(DevToolsFilter, OtherMessagesPassAndAPerfettoConfigIsRefused) {
  for (const std::string text :
       {R"({"id":1,"method":"Runtime.evaluate","params":{"expression":"'Tracing.start'"}})",
        R"({"id":2,"method":"Tracing.end"})", R"({"id":3,"method":"Tracing.start","params":[1]})",
        "Tracing.start(", R"({"method":"Tracing.start","params":{"categories":5}})"}) {
    EXPECT_FALSE(safe_devtools_message(text)) << text;
  }
  // The refusal is itself a message: it keeps id 4, so the client can match the reply to its call,
  // but carries another method, so no trace starts.
  const auto refused = safe_devtools_message(R"({"id":4,"method":"Tracing.start","params":{"perfettoConfig":"AAAA"}})");
  ASSERT_TRUE(refused);
  const json msg = json::parse(*refused);
  EXPECT_EQ(msg["id"], 4);
  EXPECT_NE(msg["method"], "Tracing.start");
}

namespace {

// Builds one masked client frame. `first` goes out as given, with the final-frame bit and the
// opcode: 0x81 is a whole text message, 0x01 opens a fragmented one, 0x00 continues it, 0x80 ends
// it, 0x82 is binary and 0x89 a ping.
std::string client_frame(uint8_t first, std::string_view payload, uint32_t key = 0x12345678) {
  std::string out(1, static_cast<char>(first));
  const size_t n = payload.size();
  if (n < 126) {
    out += static_cast<char>(0x80 | n);
  } else if (n <= 0xffff) {
    // 126 announces a 16-bit length, high byte first: a payload of 300 bytes gives 0x01 0x2c. The
    // 0x80 beside it is the mask bit.
    out += static_cast<char>(0x80 | 126);
    for (int i = 1; i >= 0; --i) out += static_cast<char>((n >> (8 * i)) & 0xff);
  } else {
    out += static_cast<char>(0x80 | 127);
    // Widening to 64 bits keeps the shift by 56 defined where size_t has 32 bits. A payload of
    // 70000 bytes ends in 0x01 0x11 0x70 after five zero bytes.
    for (int i = 7; i >= 0; --i) out += static_cast<char>((uint64_t{n} >> (8 * i)) & 0xff);
  }
  // The key's high byte comes first, so key 1 gives the mask 0, 0, 0, 1 and changes only every
  // fourth payload byte.
  const uint8_t mask[4] = {uint8_t(key >> 24), uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)};
  out.append(reinterpret_cast<const char*>(mask), 4);
  for (size_t i = 0; i < n; ++i) out += static_cast<char>(payload[i] ^ mask[i % 4]);
  return out;
}

struct Frame {
  uint8_t first;
  std::string payload;
};

// The frames as the engine reads them; every one must be masked.
std::vector<Frame> read_frames(std::string_view bytes) {
  std::vector<Frame> out;
  size_t pos = 0;
  while (pos + 2 <= bytes.size()) {
    const uint8_t first = bytes[pos], second = bytes[pos + 1];
    EXPECT_TRUE(second & 0x80) << "an unmasked frame";
    uint64_t n = second & 0x7f;
    size_t at = pos + 2;
    // 126 and 127 are markers, not lengths, so n starts again from zero before the 2 or 8 length
    // bytes are shifted in: 0x01 0x2c gives 1, then 300.
    const int extra = n == 126 ? 2 : n == 127 ? 8 : 0;
    if (extra) n = 0;
    // Without the cast, a byte of 0x80 or more would be negative where char is signed, and its
    // sign bits would spoil the length.
    for (int i = 0; i < extra; ++i) n = (n << 8) | static_cast<uint8_t>(bytes[at++]);
    const uint8_t* mask = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
    at += 4;
    std::string payload;
    for (size_t i = 0; i < n; ++i) payload += static_cast<char>(bytes[at + i] ^ mask[i % 4]);
    out.push_back({first, payload});
    pos = at + n;
  }
  // Stray bytes after the last frame would leave pos short of the end.
  EXPECT_EQ(pos, bytes.size());
  return out;
}

// Joins whatever each one-byte feed releases. Bytes the stream holds back come out with a later
// byte, so the joined output can be compared with that of a single read.
std::string feed_bytewise(DevToolsClientStream& stream, std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += stream.feed(std::string_view(&c, 1));
  return out;
}

// The extensions header is in lower case because header names match in any case. With
// permessage-deflate agreed, messages could arrive compressed and their JSON could not be read
// directly.
const std::string kUpgrade =
    "GET /devtools/page/AB HTTP/1.1\r\nHost: 127.0.0.1:9222\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nsec-websocket-extensions: permessage-deflate; "
    "client_max_window_bits\r\nSec-WebSocket-Version: 13\r\n\r\n";

}  // namespace

// All three requests share one stream. The four bytes of `body` must be counted by Content-Length;
// otherwise they would be taken for the start of the upgrade's request line.
TEST(DevToolsFilter, RequestsPassAsSentAndAnUpgradeLosesItsExtensions) {
  DevToolsClientStream stream(9222);
  const std::string list = "GET /json/list HTTP/1.1\r\nHost: 127.0.0.1:9222\r\n\r\n";
  const std::string put = "PUT /json/new?about:blank HTTP/1.1\r\nHost: localhost:9222\r\nContent-Length: 4\r\n\r\nbody";
  EXPECT_EQ(feed_bytewise(stream, list + put), list + put);
  std::string want = kUpgrade;
  want.erase(want.find("sec-websocket-extensions"), want.find("Sec-WebSocket-Version") - want.find("sec-websocket-extensions"));
  EXPECT_EQ(stream.feed(kUpgrade), want);
}

// The upgrade must be fed first, since only after it are the bytes read as frames. Removing its
// extensions header does not count in rewritten().
TEST(DevToolsFilter, FramesPassAsSentButATraceStartIsRewrittenWhole) {
  DevToolsClientStream stream(9222);
  (void)stream.feed(kUpgrade);
  EXPECT_EQ(stream.rewritten(), 0u);
  // More than 65535 bytes, so the frame takes the eight-byte length form.
  const std::string evaluate = R"({"id":1,"method":"Runtime.evaluate","params":{"expression":")" +
                               std::string(70000, 'x') + R"("}})";
  const std::string binary = client_frame(0x82, "\x01\x02");
  const std::string plain = client_frame(0x81, evaluate) + binary;
  EXPECT_EQ(feed_bytewise(stream, plain), plain);

  // A trace start in three frames (a 16-bit length among them), a ping between them.
  const std::string start = R"({"id":2,"method":"Tracing.start","params":{"categories":"*","pad":")" +
                            std::string(300, 'p') + R"("}})";
  const std::string ping = client_frame(0x89, "hi");
  // Each fragment has its own key, so each must be unmasked separately before the text can be
  // joined. Control frames such as a ping may stand between the fragments of a message.
  const std::string sent = client_frame(0x01, start.substr(0, 10), 1) + ping + client_frame(0x00, start.substr(10, 300), 2) +
                           client_frame(0x80, start.substr(310), 3);
  const auto frames = read_frames(feed_bytewise(stream, sent));
  // The ping comes out first because the fragments are held until the last one arrives. They then
  // leave as a single 0x81 frame, which counts as one rewrite and not three.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].first, 0x89);
  EXPECT_EQ(frames[0].payload, "hi");
  EXPECT_EQ(frames[1].first, 0x81);
  const json got = json::parse(frames[1].payload);
  EXPECT_EQ(got["params"]["categories"], "-base,-cc,-test");
  EXPECT_EQ(got["params"]["pad"], std::string(300, 'p'));
  EXPECT_EQ(stream.rewritten(), 1u);

  // A frame the filter cannot follow (not masked): from then on all passes as it comes.
  const std::string unmasked = "\x81\x05hello";
  const std::string after = client_frame(0x81, start);
  EXPECT_EQ(stream.feed(unmasked + after), unmasked + after);
}

// What a web page can send to the port (a `no-cors` fetch sends no Origin, a page behind a
// rebound DNS name sends its own Host) is refused (403), the close request as any other,
// and nothing of it or after it reaches the engine; so is a head that the engine could read
// otherwise than the checks do (a line ended by a bare LF or CR, a name not as written) or
// that is over 64 KiB whole, even when it comes in one read (400). Each is fed in one read
// and a byte at a time.
TEST(DevToolsFilter, ARequestAWebPageCouldSendIsRefusedAndNothingPasses) {
  struct Case {
    const char* what;
    std::string headers;  // after the request line
    int status;           // 0: it passes
  };
  const std::string ok_host = "Host: 127.0.0.1:9222\r\n";
  // 403 answers a readable head whose Host or origin headers fail the checks; 400 answers one that
  // cannot be read unambiguously or is too long. The limit is 65536 bytes: 60 KiB of x, 61440
  // bytes, still fits with its other headers, while 70 KiB does not.
  const Case cases[] = {
      {"a local client", ok_host, 0},
      {"by name", "Host: LOCALHOST:9222\r\n", 0},
      {"the port's own page", ok_host + "Origin: http://127.0.0.1:9222\r\nSec-Fetch-Site: same-origin\r\n", 0},
      {"typed in a browser", ok_host + "Sec-Fetch-Site: none\r\n", 0},
      {"a 60 KiB head", ok_host + "X: " + std::string(60 * 1024, 'x') + "\r\n", 0},
      {"a no-cors fetch of another site", ok_host + "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n", 403},
      {"a page of the same site", ok_host + "Sec-Fetch-Site: same-site\r\n", 403},
      {"a foreign origin", ok_host + "Origin: https://alerts.example\r\n", 403},
      {"our own pages' scheme", ok_host + "Origin: ombrik://localhost\r\n", 403},
      {"an opaque origin", ok_host + "Origin: null\r\n", 403},
      {"another port's origin", ok_host + "Origin: http://127.0.0.1:8775\r\n", 403},
      {"a rebound name", "Host: evil.example:9222\r\n", 403},
      {"another port", "Host: 127.0.0.1:9223\r\n", 403},
      {"no port", "Host: 127.0.0.1\r\n", 403},
      {"no Host", "", 403},
      {"two Hosts", ok_host + "Host: evil.example:9222\r\n", 403},
      {"a second Host with a space before its colon", ok_host + "Host : evil.example:9222\r\n", 400},
      {"an Origin with a tab before its colon", ok_host + "Origin\t: https://alerts.example\r\n", 400},
      {"a Host behind a bare LF", "X-A: 1\nHost: evil.example:9222\r\n" + ok_host, 400},
      {"a Host behind a bare CR", "X-A: 1\rHost: evil.example:9222\r\n" + ok_host, 400},
      {"a folded line", ok_host + " evil.example:9222\r\n", 400},
      {"a line with no colon", ok_host + "Host evil.example:9222\r\n", 400},
      {"a 70 KiB head", ok_host + "X: " + std::string(70 * 1024, 'x') + "\r\n", 400},
  };
  // The first path is handled by the stream itself and the second is meant for the engine, so
  // every case is checked against both outcomes.
  for (const std::string path : {"/ombrik/close", "/json/new?https://evil.example/"}) {
    for (const Case& c : cases) {
      for (const bool bytewise : {false, true}) {
        SCOPED_TRACE(path + ": " + c.what + (bytewise ? ", a byte at a time" : ", in one read"));
        // A refusal lasts for the life of a stream, so each run needs a new one.
        DevToolsClientStream stream(9222);
        const std::string head = "GET " + path + " HTTP/1.1\r\n" + c.headers + "\r\n";
        const std::string next = "GET /json/list HTTP/1.1\r\n" + ok_host + "\r\n";
        const std::string out = bytewise ? feed_bytewise(stream, head + next) : stream.feed(head + next);
        EXPECT_EQ(stream.refusal().empty() ? 0 : stream.refusal_status(), c.status) << stream.refusal();
        if (c.status != 0) {
          EXPECT_EQ(out, "");
          EXPECT_FALSE(stream.close_asked());
        } else if (path == "/ombrik/close") {
          // An accepted close is kept from the engine too, together with the valid request that
          // follows it in the same bytes.
          EXPECT_EQ(out, "");
          EXPECT_TRUE(stream.close_asked());
        } else {
          EXPECT_EQ(out, head + next);
        }
      }
    }
  }

  // A refused request after one that passed ends the connection's passing there.
  DevToolsClientStream stream(9222);
  const std::string list = "GET /json/list HTTP/1.1\r\n" + ok_host + "\r\n";
  // The middle request is refused for its opaque origin, so only the first list comes out. The
  // next feed shows that the refusal holds across calls.
  EXPECT_EQ(stream.feed(list + "GET /json/close/AB HTTP/1.1\r\n" + ok_host + "Origin: null\r\n\r\n" + list), list);
  EXPECT_EQ(stream.feed(list), "");
  // A head too long to read is refused too.
  DevToolsClientStream flood(9222);
  // No blank line ends this head, so the refusal has to come from its size alone: 70000 bytes of x
  // already exceed 65536.
  EXPECT_EQ(flood.feed("GET / HTTP/1.1\r\n" + ok_host + "X: " + std::string(70000, 'x')), "");
  EXPECT_EQ(flood.refusal_status(), 400);
}
