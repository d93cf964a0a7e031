#include "settings/overlay_switch.h"

const std::vector<OverlaySwitchRow>& overlay_switch_table() {
  static const std::vector<OverlaySwitchRow> rows = {
      {"relative", "relative_enabled", "Relative"},
      {"standings", "standings_enabled", "Standings"},
      {"fuel", "fuel_enabled", "Fuel"},
      {"flag", "flag_enabled", "Flag"},
      {"chat", "chat_enabled", "Multi Chat"},
      {"delta", "delta_enabled", "Delta"},
      {"battle", "battle_enabled", "Battle"},
      {"wind", "wind_enabled", "Wind"},
      {"telemetry", "telemetry_enabled", "Telemetry"},
      {"tiktok", "tiktok_enabled", "TikTok"},
      {"stream_overlays", "stream_overlays_enabled", "Stream Overlays"},
      {"datablocks", "datablocks_enabled", "Data Blocks"},
      {"pitlimiter", "pitlimiter_enabled", "Pit Limiter"},
      {"incidents", "incidents_enabled", "Incident tracker"},
      {"ask_engineer", "ask_engineer_enabled", "Ask the Engineer"},
      {"trackmap", "trackmap_enabled", "Track Map"},
      {"rejoin", "rejoin_enabled", "Track Rejoin"},
      {"blindspot", "blindspot_enabled", "Blind Spot"},
      {"abs", "abs_enabled", "ABS"},
      {"pitdash", "pitdash_enabled", "Pit Dash"},
      {"trackstatus", "trackstatus_enabled", "Track Status"},
      {"radio", "radio_enabled", "Who's Talking"},
      {"gforce", "gforce_enabled", "G-Force"},
      {"heartrate", "heartrate_enabled", "Heart Rate"},
  };
  return rows;
}

OverlaySwitch overlay_enabled_in_settings(const ShellSettings& s, std::string_view name) {
  for (const OverlaySwitchRow& row : overlay_switch_table()) {
    if (row.name != name) continue;
    // Looked up in the written record, so the table names members as they are stored.
    const nlohmann::json written = settings_to_json(s);
    auto it = written.find(row.member);
    if (it == written.end() || !it->is_boolean()) return OverlaySwitch::none;
    return it->get<bool>() ? OverlaySwitch::on : OverlaySwitch::off;
  }
  return OverlaySwitch::none;
}
