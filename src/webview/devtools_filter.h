#pragma once
// What a DevTools client sends on its way to the engine's own DevTools server, made safe
// for the engine.
//
// The engine we run on (Debian's Qt WebEngine 6.4) is built without the function names
// of its code locations, and a few of its trace events write such a name into the trace:
// the null name throws `std::logic_error` ("basic_string: construction from null") on
// the thread that records the event, which ends the whole process in one-process mode,
// and the renderer, then the overlay, in the other. A trace that records their
// categories ends the page within a frame or two (the default categories record them).
// So no trace reaches the engine with those categories on: a `Tracing.start` that would
// record one is passed on with them excluded, and everything else passes as it came.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace webview {

// The categories the engine cannot record: "base" (a thread's wait on another, in every
// frame of a page), "cc" (a page asking for its next frame) and "test" (a nested run
// loop), whose events carry a code location.
inline constexpr std::string_view kFatalTraceCategories[] = {"base", "cc", "test"};

inline constexpr std::string_view kDevToolsClosePath = "/ombrik/close";

// A CDP message text that starts a trace recording any of them, rewritten to record the
// same without them; none when the text needs no change (any other message, or a trace
// that leaves them off). A trace given as a perfetto config, whose categories are not
// read here, is refused: its method is renamed, so the engine answers it with an error.
std::optional<std::string> safe_devtools_message(std::string_view text);

// Why a request head (its request line and header lines) sent to the DevTools port
// `port` is refused; empty when it may pass. Only a program of this machine's user may
// ask, never a web page: a page's request names its site in `Origin` or, when it sends
// none (a `no-cors` fetch), in `Sec-Fetch-Site`, and a page that reaches the port through
// a name of its own (DNS rebinding) sends that name as `Host`. So the Host must be the
// loopback address (or `localhost`) with this port, an Origin must be the port's own, and
// Sec-Fetch-Site, when sent, `none` or `same-origin`.
std::string devtools_request_refusal(std::string_view head, uint16_t port);

// Why a whole request head (through its empty line) is not plain HTTP as the checks above
// read it; empty when it is. Every line ends with CRLF (a bare LF or CR could end a line,
// or the head, for the engine where the checks see none), and every header line is
// `name: value` with a token for its name (`Host :` is no Host for the checks).
std::string devtools_head_malformed(std::string_view head);

// One client connection to the DevTools port `port`: HTTP requests, then, after a
// WebSocket upgrade, the client's frames. Each request head must pass
// `devtools_head_malformed` and `devtools_request_refusal` and be at most 64 KiB whole; a
// refused one ends what passes for good. `GET /ombrik/close` (kDevToolsClosePath) is the
// relay's own and never passes.
// The upgrade is passed on without its extensions (so no frame comes compressed); each
// text message is checked whole, and passed on as it came unless `safe_devtools_message`
// rewrote it. Frames it cannot follow are passed on as they come from then on.
class DevToolsClientStream {
 public:
  explicit DevToolsClientStream(uint16_t port) : port_(port) {}
  // The bytes to send to the engine for the next bytes the client sent.
  std::string feed(std::string_view bytes);
  // How many messages were rewritten so far.
  size_t rewritten() const { return rewritten_; }
  // Why the client's last request was refused; empty while none was.
  const std::string& refusal() const { return refusal_; }
  // The HTTP status it is answered with: 400 for a head that is not plain HTTP or too
  // long, 403 for one a web page could have sent.
  int refusal_status() const { return refusal_status_; }
  // Whether the client asked the relay to close (a request that passed the checks).
  bool close_asked() const { return mode_ == Mode::close; }

 private:
  enum class Mode { head, body, frames, through, refused, close };
  enum class Message { none, text, binary };
  void take_head(std::string& out);
  bool take_frame(std::string& out);  // false until a whole frame is buffered
  void refuse(std::string why, int status);

  Mode mode_ = Mode::head;
  std::string buffer_;
  uint64_t body_left_ = 0;
  Message message_ = Message::none;
  std::string message_frames_;  // a text message's frames as they came
  std::string message_text_;    // and its text, unmasked
  uint8_t message_mask_[4] = {0, 0, 0, 0};
  size_t rewritten_ = 0;
  uint16_t port_;
  std::string refusal_;
  int refusal_status_ = 0;
};

}  // namespace webview
