// The `trackstatus` settings section: what the panel shows, sizes and the colour keys
// with their defaults, and the normalisation every reader of the section goes through.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var COLOR_KEYS = ['color_dry', 'color_wet', 'color_xwet', 'color_wetter', 'color_drying', 'color_normal', 'color_slower',
    'color_much', 'color_declared', 'color_bg'];
  var WET_NEEDS = 'core feed: session.track_wetness';

  function sw(id, group, name, def, description, needs) {
    return { id: id, group: group, name: name, default: def, description: description, needs: needs || 'none' };
  }
  function num(def, min, max, name) { return { def: def, min: min, max: max, int: true, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('show_word', 'display', 'Wetness word', true, "The track's wetness in iRacing's words, from Dry to Extremely wet.", WET_NEEDS),
    sw('show_bar', 'display', 'Wetness bar', true, 'Seven steps, filled up to the wetness.', WET_NEEDS),
    sw('show_trend', 'display', 'Trend', true,
      'Getting wetter, Drying or Stable: the way the wetness last moved, once it has held for 20 seconds.', WET_NEEDS),
    sw('show_rain', 'display', 'Rain', true, 'How hard it rains, in percent.', 'core feed: session.precip_pct'),
    sw('show_declared', 'display', 'Declared wet', true, 'A pill while the session is declared wet.',
      'core feed: session.declared_wet'),
    sw('show_track_temp', 'display', 'Track temperature', false, 'The track temperature.', 'core feed: session.track_temp_c'),
    sw('show_air_temp', 'display', 'Air temperature', false, 'The air temperature.', 'core feed: session.air_temp_c'),
    sw('show_sectors', 'display', 'Sector estimate', true,
      "An estimate per sector: the field's recent pace against the dry pace seen in this session (Normal, Slower, Much slower).",
      'core feed: sectors, cars lap_dist_pct'),
    sw('only_slower', 'display', 'Only slower sectors', false, 'Show only the sectors that are not Normal.'),
    sw('rain_alert', 'display', 'Rain alert', true, 'RAIN STARTING for 45 seconds when the rain begins.',
      'core feed: session.precip_pct'),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ];

  var NUMBERS = {
    size_pct: num(100, 50, 250, 'Overlay size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)'),
    bg_opacity_pct: num(60, 0, 100, 'Background opacity (%)')
  };

  var TrackStatusFeatures = Registry.colorFamily({ FEATURES: FEATURES, NUMBERS: NUMBERS, COLOR_KEYS: COLOR_KEYS });

  root.TrackStatusFeatures = TrackStatusFeatures;
  if (typeof module === 'object' && module.exports) module.exports = TrackStatusFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
