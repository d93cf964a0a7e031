// The `heartrate` settings section: its switches and numbers with their defaults, the
// face's layout, the source of the reading (the service or a Bluetooth device, and the
// device remembered for it), the colour keys, and the normalisation every reader of the
// section goes through. No access token is ever kept here.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var LAYOUTS = ['strip', 'pill'];
  var SOURCES = ['pulsoid', 'heartcast', 'strap'];
  var SOURCE_NAMES = { pulsoid: 'Pulsoid', heartcast: 'HeartCast', strap: 'Bluetooth strap' };
  var COLOR_KEYS = ['color_heart', 'color_bpm', 'color_trace', 'color_z1', 'color_z2', 'color_z3', 'color_z4', 'color_z5',
    'color_bg'];
  var SECRET_KEYS = ['token', 'pulsoid_token', 'access_token'];
  var TABLE_KEYS = ['col_widths', 'col_styles', 'content', 'header', 'footer'];
  var DEVICE_ID_RE = /^[0-9A-Fa-f:]{12,17}$/;
  var NAME_MAX = 40;

  function sw(id, group, name, def, description) {
    return { id: id, group: group, name: name, default: def, description: description, needs: 'none' };
  }
  function num(def, min, max, name) { return { def: def, min: min, max: max, int: true, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('show_bpm', 'display', 'Heart rate', true, 'The heart, the beats per minute and the unit.'),
    sw('show_trace', 'display', 'Pulse line', true, 'A pulse line beside the number (strip layout only).'),
    sw('zone_color', 'display', 'Zone color', true, 'Tints the number in zones 4 and 5.'),
    sw('show_zone', 'display', 'Zone', false, 'The zone (Z1 to Z5) after the number.'),
    sw('show_maxavg', 'display', 'Max and average', false, 'The highest and the average heart rate since the overlay opened.'),
    sw('show_battery', 'display', 'Battery', false, "The sensor's battery, when it reports one."),
    sw('use_age', 'display', 'Maximum from age', false, 'Maximum heart rate = 220 minus your age.'),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ];

  var NUMBERS = {
    size_pct: num(100, 50, 250, 'Overlay size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)'),
    bg_opacity_pct: num(60, 0, 100, 'Background opacity (%)'),
    max_hr: num(190, 120, 230, 'Maximum heart rate'),
    age: num(35, 10, 99, 'Age')
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // A `#RRGGBB` text (the `#` optional on input), stored in upper case; else empty (the theme's).
  function color(v) {
    if (typeof v !== 'string') return '';
    var m = /^#?([0-9A-Fa-f]{6})$/.exec(v.trim());
    return m ? '#' + m[1].toUpperCase() : '';
  }

  function cut(text, n) { return Array.from(text).slice(0, n).join(''); }

  // The remembered device, kept only with an address-like id.
  function device(v) {
    if (!isObj(v) || typeof v.id !== 'string' || !DEVICE_ID_RE.test(v.id)) return null;
    return { id: v.id.toUpperCase(), name: typeof v.name === 'string' ? cut(v.name, NAME_MAX) : '' };
  }

  function fix(out, raw) {
    TABLE_KEYS.forEach(function (k) { delete out[k]; });
    SECRET_KEYS.forEach(function (k) { delete out[k]; });
    out.layout = LAYOUTS.indexOf(raw.layout) >= 0 ? raw.layout : 'strip';
    out.source = SOURCES.indexOf(raw.source) >= 0 ? raw.source : 'pulsoid';
    out.ble_device = device(raw.ble_device);
    COLOR_KEYS.forEach(function (k) { out[k] = color(raw[k]); });
    out.bg_opacity = out.features.use_shared_bg_opacity ? null : out.bg_opacity_pct;
    out.placeholder_v2 = raw.placeholder_v2 !== false;
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, fix: fix });

  var HeartRateFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, reorder: engine.reorder,
    nudge: engine.nudge, shownIds: engine.shownIds,
    hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES, NUMBERS: engine.NUMBERS, ORDER: engine.ORDER,
    LAYOUTS: LAYOUTS, SOURCES: SOURCES, SOURCE_NAMES: SOURCE_NAMES, COLOR_KEYS: COLOR_KEYS, color: color, device: device
  };

  root.HeartRateFeatures = HeartRateFeatures;
  if (typeof module === 'object' && module.exports) module.exports = HeartRateFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
