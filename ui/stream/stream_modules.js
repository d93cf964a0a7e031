// The modules of the two stream pages (stream_overlays.html and tiktok.html), in the order
// they run: the hosted families first, the stream modules, the translation start, then the
// page's view. Both pages load only this script, so a module is listed once here; each
// script is added with async off, which runs them one after another in this order. The
// same file serves the overlay window and the copy the core serves to OBS (a plain
// browser), and hands the lists to the tests.
(function (root) {
  'use strict';

  var SHARED = [
    // the shared runtime and the hosted boxes' families (Pit Limiter, ABS, Telemetry)
    'runtime/obs_bridge.js', 'runtime/changes.js', 'runtime/overlay_pause.js', 'runtime/i18n.js', 'runtime/theme.js',
    'table/columns_shared.js', 'runtime/registry_shared.js', 'runtime/colors_shared.js',
    'runtime/cells_shared.js', 'runtime/flags_shared.js', 'runtime/glass_shared.js',
    'runtime/fuel_features.js', 'runtime/fuel_logic.js', 'runtime/feed_shared.js',
    'runtime/overlay_resize.js', 'runtime/view_shared.js', 'table/table_features.js', 'table/table_logic.js',
    'relative/relative_features.js', 'relative/relative_logic.js', 'standings/standings_features.js',
    'standings/standings_logic.js', 'fuel/fuel_steady.js', 'wind/wind_logic.js', 'wind/wind_demo.js',
    'wind/wind_chip.js', 'pitlimiter/pitlimiter_features.js', 'pitlimiter/pitlimiter_logic.js',
    'pitlimiter/pitlimiter_demo.js', 'pitlimiter/pitlimiter_render.js', 'pitlimiter/pitlimiter_session.js',
    'pitlimiter/pitlimiter_view.js', 'pitlimiter/pitlimiter_box.js', 'abs/abs_features.js',
    'abs/abs_demo.js', 'abs/abs_logic.js', 'abs/abs_render.js', 'abs/abs_session.js', 'abs/abs_box.js',
    'telemetry/telemetry_features.js', 'telemetry/telemetry_ref.js', 'telemetry/telemetry_logic.js',
    'telemetry/telemetry_demo.js', 'telemetry/telemetry_render.js', 'telemetry/telemetry_session.js',
    'telemetry/telemetry_box.js',
    // the content boxes' hosted families
    'runtime/logos_shared.js', 'table/grid_pick.js', 'table/grid_render.js', 'table/table_render.js',
    'table/table_session.js', 'relative/relative_demo.js', 'relative/relative_render.js',
    'relative/relative_session.js', 'standings/standings_demo.js', 'standings/standings_session.js',
    'fuel/fuel_demo.js', 'fuel/fuel_render.js', 'fuel/fuel_session.js', 'runtime/sectors_shared.js',
    'delta/delta_features.js', 'delta/delta_demo.js', 'delta/delta_logic.js', 'delta/delta_render.js',
    'delta/delta_session.js', 'wind/wind_features.js', 'wind/wind_render.js', 'wind/wind_session.js',
    'runtime/small_session.js', 'trackstatus/trackstatus_features.js', 'trackstatus/trackstatus_logic.js',
    'trackstatus/trackstatus_demo.js', 'trackstatus/trackstatus_render.js',
    'trackstatus/trackstatus_session.js', 'radio/radio_features.js', 'radio/radio_logic.js',
    'radio/radio_demo.js', 'radio/radio_render.js', 'radio/radio_session.js', 'gforce/gforce_features.js',
    'gforce/gforce_logic.js', 'gforce/gforce_demo.js', 'gforce/gforce_render.js', 'gforce/gforce_session.js',
    'heartrate/heartrate_features.js', 'heartrate/heartrate_logic.js', 'heartrate/heartrate_demo.js',
    'heartrate/heartrate_render.js', 'heartrate/heartrate_session.js', 'runtime/kick_plugin.js',
    'chat/chat_features.js', 'chat/chat_logic.js', 'chat/chat_demo.js', 'chat/chat_render.js',
    'chat/chat_session.js', 'incidents/incidents_features.js', 'incidents/incidents_logic.js',
    'incidents/incidents_demo.js', 'incidents/incidents_session.js', 'incidents/incidents_render.js',
    'battle/battle_features.js', 'battle/battle_logic.js', 'battle/battle_demo.js',
    'battle/battle_render.js', 'battle/battle_session.js', 'trackmap/trackmap_features.js',
    'trackmap/trackmap_logic.js', 'trackmap/trackmap_names.js', 'trackmap/trackmap_demo.js',
    'trackmap/trackmap_render.js', 'trackmap/trackmap_session.js', 'runtime/tone_shared.js',
    'rejoin/rejoin_features.js', 'rejoin/rejoin_demo.js', 'rejoin/rejoin_logic.js',
    'rejoin/rejoin_render.js', 'rejoin/rejoin_session.js', 'blindspot/blindspot_features.js',
    'blindspot/blindspot_logic.js', 'blindspot/blindspot_demo.js', 'blindspot/blindspot_render.js',
    'blindspot/blindspot_session.js', 'pitdash/pitdash_features.js', 'pitdash/pitdash_logic.js',
    'pitdash/pitdash_demo.js', 'pitdash/pitdash_render.js', 'pitdash/pitdash_session.js',
    'runtime/fields_shared.js', 'runtime/fields_tier_0159.js', 'datablocks/datablocks_features.js',
    'datablocks/datablocks_logic.js', 'datablocks/datablocks_session.js', 'datablocks/datablocks_render.js',
    'stream/stream_gate.js', 'stream/stream_box_show.js', 'runtime/gamelogos_shared.js',
    'stream/stream_pictures.js', 'stream/stream_brand_strip_words.js', 'stream/stream_brand_strip.js',
    'stream/stream_geom.js', 'stream/stream_features.js', 'stream/stream_items.js',
    'stream/stream_standings.js', 'stream/stream_logic.js', 'stream/presets_logic.js',
    'stream/presets_render.js', 'stream/stream_demo.js', 'stream/stream_session.js',
    'stream/stream_boxes.js', 'stream/stream_layout.js', 'stream/stream_layout_draw.js',
    'stream/stream_render.js', 'stream/stream_twin.js', 'stream/stream_fit.js', 'stream/stream_extras.js',
    'stream/stream_box_tracker.js', 'stream/stream_content_box.js', 'stream/stream_trackmap_live.js',
    'runtime/i18n_start.js', 'stream/stream_view.js',
  ];
  // What a page runs after the shared list, by its body's data-page.
  var PAGE_ONLY = {
    stream_overlays: [],
    tiktok: [
      'stream/tiktok_features.js', 'stream/tiktok_logic.js', 'stream/tiktok_demo.js',
      'stream/tiktok_slot_fit.js', 'stream/tiktok_session.js', 'stream/tiktok_render.js',
      'stream/tiktok_view.js',
    ],
  };

  // The modules page `page` loads, in order; none for a page this file does not know.
  function modulesOf(page) {
    return Object.prototype.hasOwnProperty.call(PAGE_ONLY, page) ? SHARED.concat(PAGE_ONLY[page]) : [];
  }

  if (typeof module !== 'undefined' && module.exports) {
    module.exports = { SHARED: SHARED, PAGE_ONLY: PAGE_ONLY, modulesOf: modulesOf };
    return;
  }
  var doc = root.document;
  var list = modulesOf(doc.body ? doc.body.getAttribute('data-page') : '');
  for (var i = 0; i < list.length; i++) {
    var s = doc.createElement('script');
    s.src = list[i];
    s.async = false;
    doc.body.appendChild(s);
  }
})(this);
