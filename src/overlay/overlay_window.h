#pragma once
// The overlay's one window: built hidden, sized and placed in device pixels, made
// click-through, then shown as a topmost tool window without taking the focus.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "applog.h"
#include "common/result.h"

// What the overlay role was started with (its command line, resolved).
struct OverlayStart {
  std::string name;  // as given on the command line
  std::filesystem::path root;
  int32_t x = 40;
  int32_t y = 40;
  int32_t w = 340;
  int32_t h = 190;
  uint32_t instance = 1;
};

// `overlay-<name>`: the window's label, by which every thread finds it.
std::string overlay_label(std::string_view name);

// The folder under the application folder that holds the page storage of the kinds
// that keep it, one folder per overlay name inside.
std::filesystem::path page_storage_dir(const std::filesystem::path& root);

// The folder of the persistent profile the window of `name` keeps its page storage in,
// or none for a window whose page keeps nothing across runs (its catalogue row says).
std::optional<std::filesystem::path> overlay_storage_dir(const std::filesystem::path& root, std::string_view name);

// The initialisation object the page reads as `window.__OMBRIK`. The name is written
// as a JavaScript string literal, so no name can end the literal early.
std::string overlay_init_script(std::string_view name, uint32_t instance, std::string_view version);

// Whether the kind's window takes mouse clicks outside move mode (its catalogue row).
bool overlay_takes_clicks(std::string_view name);

// Builds, places and shows the window for the catalogue's `name`, `page` and `title`.
// Errors of the framework are returned; the window may then stay half made.
Status build_overlay_window(const OverlayStart& start, const applog::Log& log, const std::string& name,
                            std::string_view page, std::string_view title);
