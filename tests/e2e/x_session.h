#pragma once
// A private X display for one test: Xvfb on a free display number, and on request a
// compositing manager, a window manager and a session bus, each stopped by its pid.
// Plus a small Xlib probe to look at windows, click and hold a click target.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>


struct _XDisplay;

namespace e2e {

using Env = std::vector<std::pair<std::string, std::string>>;

struct XSessionOptions {
  bool compositor = false;
  bool window_manager = false;
};

class XSession {
 public:
  // Null when the display could not be started (the reason goes to `error`).
  static std::unique_ptr<XSession> start(const XSessionOptions& options, std::string& error);
  ~XSession();

  const std::string& display() const { return display_; }
  // What a process on this display needs in its environment.
  Env env() const;

 private:
  XSession() = default;
  std::string display_;
  std::string runtime_dir_;
  std::string bus_address_;
  struct Helper {
    int pid = -1;
    int out_fd = -1;  // its standard output when captured
  };
  std::vector<Helper> children_;  // stopped in reverse order
  static Helper spawn(const std::vector<std::string>& argv, const Env& env, bool capture_stdout);
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// One Xlib connection of the test's own.
class XProbe {
 public:
  explicit XProbe(const std::string& display);
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;
  bool ok() const { return dpy_ != nullptr; }

  // The client window with that title (WM_NAME or _NET_WM_NAME), anywhere in the tree.
  std::optional<uint64_t> find_window(const std::string& title);
  bool viewable(uint64_t w);
  std::optional<Rect> rect(uint64_t w);  // position on the root, size
  std::vector<std::string> atoms(uint64_t w, const char* property);
  std::vector<long> cardinals(uint64_t w, const char* property);
  bool input_hint_false(uint64_t w);
  int input_rects(uint64_t w);  // 0: clicks pass through
  // The window's input shape (where it takes clicks), in window coordinates.
  std::vector<Rect> input_shape(uint64_t w);
  // The window's bounding shape (what of it is drawn), in window coordinates.
  std::vector<Rect> bounding_rects(uint64_t w);
  uint64_t focus();
  // Client windows bottom to top, as the window manager stacks them.
  std::vector<uint64_t> stacking();
  std::optional<uint64_t> window_manager_check();
  bool compositor_running();
  void activate(uint64_t w);
  // An XTest click of the left button at a root position.
  void click(int x, int y);
  // The pointer moved to a root position, and the left button pressed or let go there.
  void pointer_to(int x, int y);
  void left_button(bool down);
  // An XTest key chord: the keys (keysyms) pressed in order, then let go in reverse order.
  void key_chord(const std::vector<unsigned long>& keysyms);
  // The same keys held down (pressed in order) or let go (in reverse order), for a held key.
  void keys(const std::vector<unsigned long>& keysyms, bool down);
  // Unmaps a window of another client, as a toolkit or the user might.
  void unmap(uint64_t w);
  // Asks the window manager to move a client window, as a user's drag would.
  void move(uint64_t w, int x, int y);
  // The close button: WM_DELETE_WINDOW to the client.
  void request_close(uint64_t w);
  // Takes a window state away, as a pager or the user might (_NET_WM_STATE remove).
  void remove_net_wm_state(uint64_t w, const char* state);
  // Asks for a window to be raised, as its own client might.
  void raise(uint64_t w);
  // The root's children bottom to top (frames and unmanaged windows), and the one
  // holding a window.
  std::vector<uint64_t> root_children();
  uint64_t top_level(uint64_t w);
  // The colour of a pixel of the screen as shown (after compositing), 0xRRGGBB.
  std::optional<uint32_t> pixel(int x, int y);

  // A plain window (class ClickTarget) that counts the button presses it gets.
  uint64_t make_click_target(const std::string& title, Rect where);
  // Marks a window as a process's own (_NET_WM_PID), as that process's toolkit would.
  void set_pid(uint64_t w, uint32_t pid);
  // Minimises a client window, as the user would.
  void iconify(uint64_t w);
  int clicks_on(uint64_t target);

 private:
  ::_XDisplay* dpy_ = nullptr;
  std::vector<std::pair<uint64_t, int>> targets_;
};

// How long a test waits for what it expects by default: a loaded machine may take many
// times as long as a quiet one (starting a page engine alone can take a minute there),
// and a wait whose condition comes costs no more than the condition takes.
inline constexpr std::chrono::milliseconds kWait = std::chrono::minutes(3);

// Waits for a condition with a generous deadline.
bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = kWait);

}  // namespace e2e
