/*
 * Takes a page's JSON text of dragged spots through a chain of checks and writes the rounded
 * result to that page's settings section. The checks build a fresh object, so only known members
 * with whole numbers reach the settings. Nothing is written until all of them have passed, and
 * each refusal is both logged and answered.
 */
#include "stream/stream_brand.h"

#include <cmath>
#include <string>

#include "common/json_depth.h"
#include "settings/section_store.h"

using nlohmann::json;

namespace {

constexpr double kSpotMin = -100;
constexpr double kSpotMax = 5000;

bool look_name_ok(const std::string& name) {
  if (name.empty() || name.size() > 24) return false;
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

bool spot_ok(const json& look, const char* axis) {
  const auto it = look.find(axis);
  if (it == look.end() || !it->is_number()) return false;
  const double v = it->get<double>();
  // The range is tested before rounding: 5000.4 is refused although it would round to 5000.
  return std::isfinite(v) && v >= kSpotMin && v <= kSpotMax;
}

// std::round takes halves away from zero: 12.5 -> 13, -12.5 -> -13.
int64_t spot_value(const json& look, const char* axis) {
  // Call only after spot_ok: at() throws on a missing axis, and the cast relies on the value being
  // finite and in range.
  return static_cast<int64_t>(std::round(look.at(axis).get<double>()));
}

// The first rule the patch breaks, or the rounded spots.
Result<json> checked_spots(std::string_view json_text) {
  if (json_text.size() > kStreamBrandMaxBytes) return make_error("too large");
  const BoundedJson parsed = parse_json_bounded(json_text);
  if (!parsed.ok()) return make_error("not valid JSON");
  if (!parsed.value.is_object()) return make_error("must be a JSON object");
  const auto xy = parsed.value.find("brand_strip_xy");
  // Exactly one member is allowed, so a page cannot slip other settings into the section through
  // this save. An empty object of looks passes.
  if (parsed.value.size() != 1 || xy == parsed.value.end() || !xy->is_object()) {
    return make_error("only {\"brand_strip_xy\": {...}} can be saved here");
  }
  if (xy->size() > kStreamBrandMaxLooks) return make_error("too many looks");
  // Each rule runs over all looks before the next begins, so a bad name is reported ahead of a bad
  // shape, whichever look comes first.
  for (const auto& [name, look] : xy->items()) {
    if (!look_name_ok(name)) return make_error("bad look");
  }
  for (const auto& [name, look] : xy->items()) {
    // Two members here, together with x and y both being required below, mean that no third key
    // can be present.
    if (!look.is_object() || look.size() != 2) return make_error("each look is {x, y}");
  }
  json spots = json::object();
  for (const auto& [name, look] : xy->items()) {
    for (const char* axis : {"x", "y"}) {
      if (!spot_ok(look, axis)) return make_error(std::string(axis) + " must be a number in -100..5000");
    }
    spots[name] = json{{"x", spot_value(look, "x")}, {"y", spot_value(look, "y")}};
  }
  return spots;
}

}  // namespace

json save_stream_brand(std::string_view overlay, std::string_view page, std::string_view json_text,
                       const std::filesystem::path& root, const applog::Log& log) {
  auto refuse = [&](const std::string& error) {
    applog::log_warn(log, "stream_brand_save_failed", {{"err", error}});
    return json{{"ok", false}, {"error", error}};
  };
  // Another overlay's page has no business with this section.
  if ((page != "stream_overlays" && page != "tiktok") || overlay != page) {
    return refuse("only stream_overlays or tiktok");
  }
  const Result<json> spots = checked_spots(json_text);
  if (!spots) return refuse(spots.error());
  // The whole object is replaced: the pages send every look's spot, those of looks
  // gone included, so none is lost.
  const Result<std::string> saved = save_settings_section(settings_dir_of(root), page, json{{"brand_strip_xy", *spots}});
  if (!saved) return refuse(saved.error());
  applog::log_info(log, "stream_brand_saved", {{"page", page}, {"sha12", *saved}});
  return json{{"ok", true}};
}
