#pragma once
// One real overlay process for a test: its own application folder, its standard input
// as the shell's pipe, its log read back as JSON lines, its page reached over the
// DevTools port that the browser arguments open.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "x_session.h"

class QWebSocket;

namespace e2e {

uint16_t free_tcp_port();

class OverlayRun {
 public:
  // Starts `ombrik --overlay <name> --app-dir <dir> <args...>` on the session's display.
  OverlayRun(const XSession& x, const std::filesystem::path& app_dir, const std::string& name,
             const std::vector<std::string>& args = {}, const Env& extra_env = {});
  ~OverlayRun();  // closes the input, then ends the process if it still runs
  OverlayRun(const OverlayRun&) = delete;
  OverlayRun& operator=(const OverlayRun&) = delete;

  bool started() const { return proc_.valid(); }
  uint32_t pid() const { return proc_.pid(); }
  uint16_t devtools_port() const { return port_; }
  const std::filesystem::path& app_dir() const { return app_dir_; }

  bool send(const std::string& line);  // the line feed is added
  bool send_raw(const std::string& bytes);
  void close_input();
  std::optional<uint32_t> exit_code_within(std::chrono::milliseconds limit);

  // Every line of the overlay's log so far.
  std::vector<nlohmann::json> log() const;
  // The first line of that event whose fields include `fields`; waits for it.
  std::optional<nlohmann::json> wait_log(const std::string& event, const nlohmann::json& fields = nlohmann::json::object(),
                                         std::chrono::milliseconds limit = kWait) const;
  size_t count_log(const std::string& event, const nlohmann::json& fields = nlohmann::json::object()) const;

 private:
  std::filesystem::path app_dir_;
  std::string name_;
  uint16_t port_ = 0;
  platform::ChildProcess proc_;
  bool reaped_ = false;
};

// A page target of the DevTools port, driven with plain CDP messages. The page's log is
// followed from the start, so anything its content policy refused fails the test.
class CdpPage {
 public:
  // Waits for a page whose URL begins with `url_prefix`.
  static std::unique_ptr<CdpPage> connect(uint16_t port, const std::string& url_prefix,
                                          std::chrono::milliseconds limit = kWait);
  ~CdpPage();

  // Runtime.evaluate with the promise awaited; the value, or none on any failure.
  std::optional<nlohmann::json> eval(const std::string& expression,
                                     std::chrono::milliseconds limit = kWait);
  // The same, with the reason of a failure: the exception's text, or no answer in time.
  struct Outcome {
    std::optional<nlohmann::json> value;
    std::string error;
  };
  Outcome evaluate(const std::string& expression, std::chrono::milliseconds limit = kWait);
  // Polls an expression until it gives `want`.
  bool wait_eval(const std::string& expression, const nlohmann::json& want,
                 std::chrono::milliseconds limit = kWait);
  std::optional<nlohmann::json> call(const std::string& method, const nlohmann::json& params,
                                     std::chrono::milliseconds limit = kWait);
  // The events of that method received so far, taken out of the inbox.
  std::vector<nlohmann::json> take_events(const std::string& method);
  // Waits for the first event of that method and takes it out; none when none came in time.
  std::optional<nlohmann::json> wait_event(const std::string& method, std::chrono::milliseconds limit = kWait);
  // What the page's content policy refused so far (the engine's own lines), taken out;
  // a page that is closed with any not taken fails the test that opened it.
  std::vector<std::string> take_policy_violations();

 private:
  CdpPage() = default;
  QWebSocket* socket_ = nullptr;
  int next_id_ = 1;
  std::vector<nlohmann::json> inbox_;
};

// A page script: a bridge call written straight onto the page's channel transport, as
// any script of the page can, with argument text the bridge's own wrapper would never
// send (JSON.stringify gives up long before 200,000 levels). `args_js` is a script
// expression giving the argument text. Resolves with the bridge's answer envelope as
// text, or rejects when the page has no transport. `method` names the bridge's method
// and `more_js` gives its arguments after the argument text (", a, b").
std::string raw_bridge_call(const std::string& command, const std::string& args_js,
                            const std::string& method = "invoke", const std::string& more_js = "");

}  // namespace e2e
