/*
 * Runs one hidden page window through a host interface and keeps a state word that both the
 * commands and the page's callbacks write. An open checks the address, then either sends the
 * existing window to it or builds, parks and shows a new one, after which a background thread
 * parks it again at set times. Opens and closes take turns on one mutex; the state word has its
 * own, so callbacks and state reads do not wait for a window operation.
 */
#include "overlay/alert_box.h"

#include "platform/thread.h"

namespace {

constexpr std::string_view kNoSandbox = "the web engine runs without its sandbox (as it must as root)";

// The test before the call makes the script do nothing on a page that does not define the
// function.
constexpr std::string_view kTestCall = "window.__ombrikabTest && window.__ombrikabTest()";

// The re-checks after the show: 1 s, then 3 s and 8 s more (1, 4 and 12 s in all),
// for window managers that place a new window in their own time.
struct Recheck {
  std::chrono::milliseconds wait;
  const char* why;
};
constexpr Recheck kRechecks[] = {{std::chrono::milliseconds(1000), "after 1 s"},
                                 {std::chrono::milliseconds(3000), "after 4 s"},
                                 {std::chrono::milliseconds(8000), "after 12 s"}};

}  // namespace

void AlertBoxState::set(std::string_view word, std::string_view why) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The empty start value counts as "off", so a first "off" is neither stored nor logged. A repeat
  // of the current word is dropped too, even when it comes with a new reason.
  if (word == (word_.empty() ? std::string_view("off") : std::string_view(word_))) return;
  applog::log_info(log_, "alert_box", {{"state", word}, {"why", why}});
  word_ = std::string(word);
}

std::string AlertBoxState::word() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return word_.empty() ? "off" : word_;
}

AlertBox::AlertBox(applog::Log log, std::shared_ptr<AlertBoxHost> host, AlertBoxSleeper sleeper)
    : log_(log), host_(std::move(host)), sleeper_(std::move(sleeper)), state_(std::make_shared<AlertBoxState>(log)) {}

// The re-check thread uses this object's host, log and sleeper, so it is joined before they go.
AlertBox::~AlertBox() { stop_rechecks(); }

bool AlertBox::open(std::string_view raw) {
  const AlertBoxAddressCheck checked = check_alert_box_address(raw);
  // Both failing verdicts return before the lock, so a box that is already open keeps its page and
  // its state word.
  if (checked.verdict == AlertBoxAddress::refused) {
    applog::log_warn(log_, "alert_box", {{"state", "off"}, {"why", "the address is not https"}});
    return false;
  }
  if (checked.verdict == AlertBoxAddress::unparsable) return false;

  std::lock_guard<std::mutex> lock(ops_mutex_);
  if (!host_->outside_pages_allowed()) {
    applog::log_warn(log_, "alert_box_refused", {{"why", kNoSandbox}});
    state_->set("no_sandbox", kNoSandbox);
    return false;
  }
  // An open box is reused: its page changes in place, while its handlers and any re-checks still
  // running stay as they are.
  if (host_->exists()) {
    const bool sent = host_->navigate(checked.url);
    if (sent) check_placement("address changed");
    state_->set("loading", "address changed");
    return sent;
  }

  const Point at = alert_box_park_position(host_->work_areas());
  // The handlers hold the state itself and not this object, so a callback that comes late still
  // has something valid to write to.
  std::shared_ptr<AlertBoxState> state = state_;
  AlertBoxHost::Handlers handlers;
  // A load that starts changes nothing. One that failed shows nothing of the service's
  // page, so it is not "connected": it stays "loading", logged without the address.
  handlers.loaded = [state, log = log_](bool ok) {
    if (ok) {
      state->set("connected", "page loaded");
    } else {
      applog::log_warn(log, "alert_box_load_failed");
    }
  };
  handlers.title = [state](const std::string& title) {
    if (const auto word = alert_box_title_state(title)) state->set(*word, "page audio");
  };
  if (const Status built = host_->build(checked.url, at, std::move(handlers)); !built) {
    applog::log_error(log_, "alert_box_failed", {{"err", built.error()}});
    return false;
  }
  // The order matters: the window loses its taskbar entry and gets its parked place before it is
  // shown, so it does not flash up on a monitor. It is placed again after the show because a
  // window manager may have moved it by then.
  if (host_->has_native()) {
    host_->make_tool_window();
    check_placement("before show");
    host_->show_no_activate();
    check_placement("after show");
    start_rechecks();
  }
  state_->set("loading", "opened");
  return true;
}

bool AlertBox::close() {
  std::lock_guard<std::mutex> lock(ops_mutex_);
  // The join runs with ops_mutex_ held. If check_placement ever took that mutex, the thread would
  // wait for this call and this call for the thread.
  stop_rechecks();
  if (!host_->exists()) {
    state_->set("off", "not open");
    return true;
  }
  // A window that could not be closed may still play: its state stays as it was.
  if (!host_->close()) return false;
  state_->set("off", "closed");
  return true;
}

bool AlertBox::test() { return host_->exists() && host_->eval(std::string(kTestCall)); }

// Asks for the work areas anew each time, so a monitor added or moved since the last check shifts
// the park spot too.
void AlertBox::check_placement(std::string_view why) {
  const MonitorList areas = host_->work_areas();
  const Point want = alert_box_park_position(areas);
  const auto rect = host_->place(Rect{want.x, want.y, kAlertBoxW, kAlertBoxH});
  if (!rect) return;
  const bool on_monitor = alert_box_on_monitor(*rect, areas);
  applog::log_info(log_, "alert_box_pos",
                   {{"x", rect->x}, {"y", rect->y}, {"w", rect->w}, {"h", rect->h}, {"want_x", want.x},
                    {"want_y", want.y}, {"monitors", areas.size()}, {"on_monitor", on_monitor}, {"why", why}});
  // If the window still ended up near a monitor, it is hidden by transparency instead of position.
  if (!on_monitor) return;
  host_->make_see_through();
  applog::log_warn(log_, "alert_box_pos", {{"on_monitor", true}, {"fix", "made fully see-through (alpha 0)"}});
}

void AlertBox::start_rechecks() {
  stop_rechecks();
  rechecks_ = std::jthread([this](std::stop_token stop) {
    platform::name_current_thread("alert-box-place");
    for (const Recheck& r : kRechecks) {
      // The second test catches a stop that arrives just as the sleep ends in full.
      if (!sleeper_(stop, r.wait) || stop.stop_requested()) return;
      check_placement(r.why);
    }
  });
}

void AlertBox::stop_rechecks() {
  // join() throws on a thread that was never started or is already joined, so this test lets
  // close, start and the destructor all call here freely.
  if (!rechecks_.joinable()) return;
  rechecks_.request_stop();
  rechecks_.join();
}

// Each command shares ownership of the box, so it lives as long as the table keeps them. A refused
// or failed action is a normal answer of false, not an error result.
void add_alert_box_commands(webview::CommandTable& table, std::shared_ptr<AlertBox> box) {
  table.add({"alert_box_open", {{"url", webview::ArgKind::text}}, [box](const nlohmann::json& args) {
               return Result<nlohmann::json>(nlohmann::json(box->open(args.at("url").get<std::string>())));
             }});
  table.add({"alert_box_close", {}, [box](const nlohmann::json&) {
               return Result<nlohmann::json>(nlohmann::json(box->close()));
             }});
  table.add({"alert_box_test", {}, [box](const nlohmann::json&) {
               return Result<nlohmann::json>(nlohmann::json(box->test()));
             }});
  table.add({"alert_box_state", {}, [box](const nlohmann::json&) {
               return Result<nlohmann::json>(nlohmann::json(box->state()));
             }});
}
