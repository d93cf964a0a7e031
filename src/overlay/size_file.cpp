/*
 * Looks up size limits in the overlay catalogue and builds the size file's text from values forced
 * into those limits.
 */
#include "overlay/size_file.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "overlay/fit_math.h"

const std::vector<SizeRow>& size_rows() {
  static const std::vector<SizeRow> rows = [] {
    std::vector<SizeRow> out;
    // The dereference relies on the `size` list naming only kinds that have a size range.
    for (std::string_view name : catalogue_list(&ListPlaces::size)) out.push_back({name, *overlay_kind(name)->size});
    return out;
  }();
  return rows;
}

std::optional<SizeRange> size_range(std::string_view name) {
  const OverlayKind* k = overlay_kind(name);
  return k ? k->size : std::nullopt;
}

bool has_width_cap(std::string_view name) {
  const OverlayKind* k = overlay_kind(name);
  return k && k->width_cap;
}

// Rounded before clamping, so the result cannot leave the range.
int32_t size_pct_in_range(double pct, SizeRange range) { return std::clamp(round_i32(pct), range.min, range.max); }

int32_t width_cap(double width_px) { return std::clamp(round_i32(width_px), 0, kWidthCapMax); }

std::optional<std::string> size_file_text(std::string_view name, double size_pct, std::optional<double> width_px) {
  const auto range = size_range(name);
  // NaN and infinity are refused here, before rounding; a name without a size range gives no text
  // either.
  if (!range || !std::isfinite(size_pct)) return std::nullopt;
  nlohmann::json doc = {{"size_pct", size_pct_in_range(size_pct, *range)}, {"use_general_size", false}};
  // An unusable width is left out while the size is still written.
  if (has_width_cap(name) && width_px && std::isfinite(*width_px)) doc["overlay_width_px"] = width_cap(*width_px);
  return doc.dump();
}
