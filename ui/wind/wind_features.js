// The `wind` settings section: its switches, sizes, the compass mode and the colour keys
// with their defaults, and the normalisation every reader of the section goes through.
// A section saved before the overlay had its own background switch kept a plain
// `bg_opacity`; that value is taken over once as the overlay's own opacity.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var COMPASSES = ['car', 'north'];
  var COMPASS_NAMES = { car: 'Car-relative', north: 'North-up' };
  var COLOR_KEYS = ['color_outline', 'color_fill', 'color_streaks', 'color_speed', 'color_ring', 'color_letters',
    'color_north', 'color_bg'];

  function sw(id, group, name, def, description, needs) {
    return { id: id, group: group, name: name, default: def, description: description, needs: needs || 'none' };
  }
  function num(def, min, max, name) { return { def: def, min: min, max: max, int: true, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('show_info', 'display', 'Wind details', true,
      'The condition (headwind, tailwind, crosswind), the cross and head parts and your heading beside the compass.',
      'core feed: wind_dir_rad, yaw_north_rad, session.wind_ms'),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ];

  var NUMBERS = {
    size_pct: num(100, 50, 250, 'Overlay size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)'),
    bg_opacity_pct: num(60, 0, 100, 'Background opacity (%)')
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function has(o, k) { return isObj(o) && Object.prototype.hasOwnProperty.call(o, k); }

  // A `#RRGGBB` text (the `#` optional on input), stored in upper case; else empty (the theme's).
  function color(v) {
    if (typeof v !== 'string') return '';
    var m = /^#?([0-9A-Fa-f]{6})$/.exec(v.trim());
    return m ? '#' + m[1].toUpperCase() : '';
  }

  // The old plain background opacity: a number, or a text of one, from 0 to 100.
  function oldBg(v) {
    var n = typeof v === 'number' ? v : (typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN);
    return isFinite(n) && n >= 0 && n <= 100 ? n : null;
  }

  // A section that has the old value and was never saved with the switch: the switch
  // goes off and the old value becomes the own opacity unless one is stored already.
  function carried(raw) {
    var r = isObj(raw) ? raw : {};
    var old = oldBg(r.bg_opacity);
    var stored = has(r, 'use_shared_bg_opacity') || (isObj(r.features) && has(r.features, 'use_shared_bg_opacity'));
    if (old === null || stored) return r;
    var out = Object.assign({}, r, { features: Object.assign({}, isObj(r.features) ? r.features : {}) });
    out.features.use_shared_bg_opacity = false;
    if (typeof r.bg_opacity_pct !== 'number') out.bg_opacity_pct = old;
    return out;
  }

  function fix(out, raw) {
    out.compass = COMPASSES.indexOf(raw.compass) >= 0 ? raw.compass : 'car';
    COLOR_KEYS.forEach(function (k) { out[k] = color(raw[k]); });
    out.bg_opacity = out.features.use_shared_bg_opacity ? null : out.bg_opacity_pct;
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, fix: fix });

  function normalize(raw) { return engine.normalize(carried(raw)); }

  var WindFeatures = {
    normalize: normalize, defaults: function () { return normalize({}); }, setOn: engine.setOn, reorder: engine.reorder,
    nudge: engine.nudge, shownIds: engine.shownIds, hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES,
    NUMBERS: engine.NUMBERS, ORDER: engine.ORDER, COMPASSES: COMPASSES, COMPASS_NAMES: COMPASS_NAMES,
    COLOR_KEYS: COLOR_KEYS, color: color
  };

  root.WindFeatures = WindFeatures;
  if (typeof module === 'object' && module.exports) module.exports = WindFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
