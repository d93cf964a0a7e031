#pragma once
// The arithmetic of fitting an overlay window to its page's content: wanted sizes from
// CSS pixels, the page's insets, the room to the monitor edge and the anchoring of
// overlays whose content sits on a monitor's right or bottom edge. No I/O.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "common/saturate.h"
#include "overlay/placement.h"
#include "common/geom.h"

inline constexpr double kFitCssMin = 40;
inline constexpr double kFitCssMax = 20000;
inline constexpr int64_t kMinRoom = 60;

// ceil(css limited to 40..20000, times the scale).
int32_t wanted_device_size(double css, double scale);

// The page's insets in device pixels: floor(max(v, 0) × scale) each, limited to the
// inset range. All 0 unless the value is an array of at least four finite numbers.
ContentInsets page_insets(const nlohmann::json& inset, double scale);

// relative, standings and battle keep their content glued to a right or bottom edge.
bool is_anchored_overlay(std::string_view name);

struct FitInput {
  int32_t x0 = 0, y0 = 0, w0 = 0, h0 = 0;  // the window now, device pixels
  double scale = 1.0;
  int32_t want_w = 0, want_h = 0;
  ContentInsets insets;  // the new insets
  ContentInsets prior;   // the insets the window stands with now
  bool anchored_kind = false;
  bool locked = false;
  bool placed = true;  // (x0, y0) is the window's real place (see real_place_known)
};

struct FitResult {
  int32_t width = 0, height = 0;
  std::optional<int64_t> room_w, room_h;  // both or neither
  bool anchored = false;                  // the window must move to (x, y)
  bool right = false, bottom = false;
  int32_t x = 0, y = 0;
  // An anchored window that is not at its real place yet is left as it stands, and
  // nothing of the fit is kept: judged there it would lose its edge for good.
  bool wait = false;
};

FitResult compute_fit(const FitInput& in, const MonitorList& monitors);

// How long the fits wait for the window manager to put a window where it was last asked
// to be before they take it where it stands.
inline constexpr std::chrono::milliseconds kFitPlaceWait{10000};

// What the fits know of the window's place. A window manager that frames windows holds
// a new window at the screen's corner until it gets round to placing it (seconds, on a
// busy machine), and carries out each later move in its own time.
struct PlaceWatch {
  std::optional<Point> asked;    // the place asked for that the window was found away from
  std::optional<Point> held_at;  // where it stood then
  std::chrono::steady_clock::time_point since;
  bool known = false;  // where it stands is taken as its place all the same
};

// Whether `at` is the window's real place. `asked_elsewhere`: the place the window was
// last asked to go to, when it does not stand there. It is when it stands where asked,
// when it has moved since it was found away (the window manager placed it, maybe not
// quite where asked), or once the wait for that place is over.
bool real_place_known(PlaceWatch& watch, Point at, std::optional<Point> asked_elsewhere,
                      std::chrono::steady_clock::time_point now);

// The room left of a window at (x, y) with those insets; none without a monitor.
struct Room {
  int64_t w = 0, h = 0;
};
std::optional<Room> room_at(int32_t x, int32_t y, const ContentInsets& insets, const MonitorList& monitors);

// A number as JSON: an integer when whole, else the shortest form that reads back.
nlohmann::json json_number(double v);

// [w / scale, h / scale].
nlohmann::json room_answer(int64_t w, int64_t h, double scale);
