#pragma once
// The Blind Spot window's click region, kept process-wide so that whoever resets the
// window's region (the first glass request) can put it back.

#include <optional>
#include <vector>

#include "common/geom.h"
#include "platform/window.h"

void store_blindspot_region(std::vector<EdgeRect> rects);

// None until a region was stored.
std::optional<std::vector<EdgeRect>> blindspot_region();
