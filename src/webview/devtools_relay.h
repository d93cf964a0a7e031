#pragma once
// The DevTools port that the browser arguments open is the program's: it listens there
// and passes each connection on to the engine's own DevTools server, which listens on
// another loopback port, with what the client sends made safe on the way (see
// devtools_filter.h); the engine's answers pass as they come. The engine builds the
// addresses it lists from the request's Host header, so they name this port. It runs
// on a thread of its own, so DevTools answers while the window's thread is busy.
//
// A client that is done asks `GET /ombrik/close` (kDevToolsClosePath): the relay answers
// 200, ends every connection and stops listening, and the engine's own server stops
// taking connections too, so nothing of DevTools listens for the rest of the run. The
// engine offers no call to stop its server: its listening socket is shut down in place.
// A request a web page could have sent (see `devtools_request_refusal`) is answered 403
// and its connection ended, the close request as any other.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "webview/devtools_filter.h"

class QObject;
class QThread;

namespace webview {

class DevToolsRelay {
 public:
  // Listens on 127.0.0.1:`port`, passing on to 127.0.0.1:`engine_port`; after the
  // application object exists. Null, with the reason in `error`, when it cannot listen.
  static std::unique_ptr<DevToolsRelay> start(uint16_t port, uint16_t engine_port, std::string& error);
  ~DevToolsRelay();  // ends every connection and the thread
  DevToolsRelay(const DevToolsRelay&) = delete;
  DevToolsRelay& operator=(const DevToolsRelay&) = delete;

 private:
  DevToolsRelay() = default;
  std::unique_ptr<QThread> thread_;
  QObject* root_ = nullptr;  // lives on the thread; owns the server and the connections
};

}  // namespace webview
