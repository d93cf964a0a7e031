// The `gforce` settings section: what the meter shows, the plot's outer ring, trail
// length and smoothing, the peak reset each lap, sizes and the colour keys, with their
// defaults, and the normalisation every reader of the section goes through.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var COLOR_KEYS = ['color_dot', 'color_trail', 'color_ring', 'color_peak_lat', 'color_peak_brake', 'color_peak_accel',
    'color_text', 'color_plot_bg', 'color_bg'];
  var G_NEEDS = 'core feed: lat_accel_ms2, long_accel_ms2';

  function sw(id, group, name, def, description, needs) {
    return { id: id, group: group, name: name, default: def, description: description, needs: needs || 'none' };
  }
  function num(def, min, max, name, notInt) { return { def: def, min: min, max: max, int: !notInt, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('show_plot', 'display', 'Plot', true, 'The round plot with the live dot.', G_NEEDS),
    sw('show_rings', 'display', 'Rings', true, 'A ring at each whole G inside the plot.'),
    sw('show_trail', 'display', 'Trail', true, 'A fading trail of the last moments behind the dot.', G_NEEDS),
    sw('show_markers', 'display', 'Peak markers', true, 'Diamonds on the axes at the peaks.', G_NEEDS),
    sw('show_total', 'display', 'Total', true, 'The total G beside the plot.', G_NEEDS),
    sw('show_latlong', 'display', 'Lateral and longitudinal', true, 'The lateral and longitudinal G beside the plot.', G_NEEDS),
    sw('show_peaks', 'display', 'Peaks', true, 'The four peaks: left, right, braking and acceleration.', G_NEEDS),
    sw('show_axis', 'display', 'Axis labels', true, 'ACCEL, BRAKE, L and R around the plot.'),
    sw('reset_each_lap', 'display', 'Reset peaks each lap', true, 'The peaks start again at every new lap.',
      'core feed: completed_laps'),
    sw('show_header', 'display', 'Header', true, 'The G-Force and Peaks chips above the plot.'),
    sw('plot_only', 'display', 'Plot only', false, 'Only the plot: no header and no side column.'),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ];

  var NUMBERS = {
    size_pct: num(100, 50, 250, 'Overlay size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)'),
    bg_opacity_pct: num(60, 0, 100, 'Background opacity (%)'),
    ring_g: num(3, 2, 4, 'Outer ring (G)'),
    trail_s: num(1, 0.2, 3, 'Trail (seconds)', true),
    smoothing: num(2, 0, 10, 'Smoothing (samples)'),
    plot_bg_pct: num(55, 0, 100, 'Plot background (%)')
  };

  // A `#RRGGBB` text (the `#` optional on input), stored in upper case; else empty (the theme's).
  function color(v) {
    if (typeof v !== 'string') return '';
    var m = /^#?([0-9A-Fa-f]{6})$/.exec(v.trim());
    return m ? '#' + m[1].toUpperCase() : '';
  }

  function fix(out, raw) {
    COLOR_KEYS.forEach(function (k) { out[k] = color(raw[k]); });
    out.bg_opacity = out.features.use_shared_bg_opacity ? null : out.bg_opacity_pct;
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, fix: fix });

  var GForceFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, reorder: engine.reorder,
    nudge: engine.nudge, shownIds: engine.shownIds, hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES,
    NUMBERS: engine.NUMBERS, ORDER: engine.ORDER, COLOR_KEYS: COLOR_KEYS, color: color
  };

  root.GForceFeatures = GForceFeatures;
  if (typeof module === 'object' && module.exports) module.exports = GForceFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
