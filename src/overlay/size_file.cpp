#include "overlay/size_file.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "overlay/fit_math.h"
#include "supervisor/overlay_names.h"

const std::vector<SizeRow>& size_rows() {
  static const std::vector<SizeRow> rows = [] {
    std::vector<SizeRow> out;
    for (std::string_view n : {"relative", "standings", "fuel", "flag", "chat"}) out.push_back({n, {50, 200}});
    for (std::string_view n : {"delta", "battle", "wind", "telemetry", "pitlimiter", "incidents", "ask_engineer",
                               "trackmap", "rejoin", "abs", "pitdash", "trackstatus", "radio", "gforce", "heartrate"}) {
      out.push_back({n, {50, 250}});
    }
    for (std::string_view n : {"stream_overlays", "tiktok"}) out.push_back({n, {20, 100}});
    return out;
  }();
  return rows;
}

std::optional<SizeRange> size_range(std::string_view name) {
  for (const SizeRow& row : size_rows()) {
    if (row.name == name) return row.range;
  }
  if (is_datablock_name(name)) return SizeRange{50, 300};
  return std::nullopt;
}

bool has_width_cap(std::string_view name) { return name == "relative" || name == "standings"; }

int32_t size_pct_in_range(double pct, SizeRange range) { return std::clamp(round_i32(pct), range.min, range.max); }

int32_t width_cap(double width_px) { return std::clamp(round_i32(width_px), 0, kWidthCapMax); }

std::optional<std::string> size_file_text(std::string_view name, double size_pct, std::optional<double> width_px) {
  const auto range = size_range(name);
  if (!range || !std::isfinite(size_pct)) return std::nullopt;
  nlohmann::json doc = {{"size_pct", size_pct_in_range(size_pct, *range)}, {"use_general_size", false}};
  if (has_width_cap(name) && width_px && std::isfinite(*width_px)) doc["overlay_width_px"] = width_cap(*width_px);
  return doc.dump();
}
