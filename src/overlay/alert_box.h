#pragma once
// The alert box: a stream-alert service's page, opened by the `alerts` process in a
// second window of its own that is parked off every monitor, never activated and
// never seen, so that the page's sounds play on this PC. The page reports its audio
// through its document title; the process keeps one state word for the player to
// publish. The address is never logged.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "applog.h"
#include "common/geom.h"
#include "common/result.h"
#include "overlay/alert_box_rules.h"
#include "webview/commands.h"

// The box's state word ("off", "loading", "connected", "playing", "blocked", or
// "no_sandbox" when it was not opened because the engine runs without its sandbox); empty at
// start and read as "off". A change is logged with its reason, under the lock.
class AlertBoxState {
 public:
  explicit AlertBoxState(applog::Log log) : log_(std::move(log)) {}
  void set(std::string_view word, std::string_view why);
  std::string word() const;

 private:
  applog::Log log_;
  mutable std::mutex mutex_;
  std::string word_;
};

// The window side, handed in so the commands run against a fake in tests. Every call
// may come from any thread.
class AlertBoxHost {
 public:
  struct Handlers {
    std::function<void(bool ok)> loaded;            // a load of the page ended
    std::function<void(const std::string&)> title;  // the document's title changed
  };
  virtual ~AlertBoxHost() = default;
  virtual bool exists() = 0;
  // Whether the engine may show a page from elsewhere (only with its sandbox).
  virtual bool outside_pages_allowed() = 0;
  // Builds the window at `at`, not shown yet.
  virtual Status build(const std::string& url, Point at, Handlers handlers) = 0;
  virtual bool navigate(const std::string& url) = 0;
  virtual bool close() = 0;
  // Hands the script to the page; false without a window.
  virtual bool eval(const std::string& script) = 0;
  virtual bool has_native() = 0;
  // No taskbar entry, never activated, not pinnable.
  virtual void make_tool_window() = 0;
  virtual void show_no_activate() = 0;
  virtual MonitorList work_areas() = 0;
  // Moves and sizes the window without restacking or activating it, then reads its
  // rectangle back; none when there is no window or it has no place yet.
  virtual std::optional<Rect> place(const Rect& want) = 0;
  // Layered with alpha 0: nothing of it can be seen.
  virtual void make_see_through() = 0;
};

// Sleeps the time unless the stop comes first; false when stopped.
using AlertBoxSleeper = std::function<bool(std::stop_token, std::chrono::milliseconds)>;

class AlertBox {
 public:
  AlertBox(applog::Log log, std::shared_ptr<AlertBoxHost> host, AlertBoxSleeper sleeper);
  ~AlertBox();
  AlertBox(const AlertBox&) = delete;
  AlertBox& operator=(const AlertBox&) = delete;

  bool open(std::string_view url);
  bool close();
  bool test();
  std::string state() const { return state_->word(); }
  void check_placement(std::string_view why);

 private:
  void start_rechecks();
  void stop_rechecks();

  applog::Log log_;
  std::shared_ptr<AlertBoxHost> host_;
  AlertBoxSleeper sleeper_;
  std::shared_ptr<AlertBoxState> state_;
  std::mutex ops_mutex_;  // one open or close at a time; the re-checks never take it
  std::jthread rechecks_;
};

// The real window, made by the webview layer.
std::shared_ptr<AlertBoxHost> alert_box_window_host();

// The page script placed in every document of the box.
std::string alert_box_init_script();

// alert_box_open, alert_box_close, alert_box_test, alert_box_state.
void add_alert_box_commands(webview::CommandTable& table, std::shared_ptr<AlertBox> box);
