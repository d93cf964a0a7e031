#pragma once
// A corner drag in move mode, as a hand does it: the page's bottom-right grip taken on
// screen with the probe's pointer and pulled outwards.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "overlay_run.h"
#include "x_session.h"

namespace e2e {

// Drags the grip of the overlay's page in `window` in eight moves of (dx, dy) and lets
// go: the size the overlay dropped, or none.
std::optional<int> drag_corner(XProbe& probe, uint64_t window, CdpPage& page, OverlayRun& run, int dx, int dy);

// The shell's tick takes a dropped size into settings.json: the saved section `name` of
// the application folder `app`.
nlohmann::json saved_after_drop(const std::filesystem::path& app, const std::string& name);

}  // namespace e2e
