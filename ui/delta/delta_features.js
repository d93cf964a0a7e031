// The `delta` settings section: its switches and sizes, the chosen reference and what
// the reference key writes beside it, the trend bar's scale, the speed units, the text
// outline, five colours and the background opacity, and the normalisation every reader
// of the section goes through.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  // The references in the order the reference key steps through them.
  var REFS = [
    { id: 'best', name: 'My best', tag: 'vs my best', toast: 'MY BEST', short: 'Best' },
    { id: 'optimal', name: 'My optimal', tag: 'vs my optimal', toast: 'MY OPTIMAL', short: 'Optimal' },
    { id: 'session_best', name: 'Session best', tag: 'vs sess best', toast: 'SESSION BEST', short: 'Sess best' },
    { id: 'session_optimal', name: 'Session optimal', tag: 'vs sess optimal', toast: 'SESSION OPTIMAL', short: 'Sess opt' },
    { id: 'last', name: 'Last lap', tag: 'vs last lap', toast: 'LAST LAP', short: 'Last' }
  ];
  var REF_IDS = REFS.map(function (r) { return r.id; });
  var SCALES = [0.5, 1, 2];
  var UNITS = ['auto', 'metric', 'imperial'];
  var OUTLINES = ['light', 'normal', 'strong'];
  var COLOR_KEYS = ['color_faster', 'color_slower', 'color_text', 'color_ref', 'color_bg'];
  var COLOR_TOKENS = { color_faster: 'delta_faster', color_slower: 'delta_slower', color_text: 'text',
    color_ref: 'laptime_best', color_bg: 'bg' };
  // Keys the reference key writes while a settings page may be open: the page saves
  // them only when it changed them itself.
  var KEY_WRITTEN = ['reference', 'ref_changes', 'ref_key'];
  var REF_KEY_DEF = 'Ctrl+Shift+D';
  var REF_KEY_MAX = 40;
  var CHANGES_MOD = 1000000;
  var DROPPED = ['col_widths', 'col_styles', 'content', 'header', 'footer'];

  function sw(id, group, name, def, description, needs) {
    return { id: id, group: group, name: name, default: def, description: description, needs: needs || 'none' };
  }
  function num(def, min, max, name) { return { def: def, min: min, max: max, int: true, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('show_bg', 'display', 'Background', true, 'The glass panel behind the bar. Off: numbers and text only, outlined.'),
    sw('show_pred', 'display', 'Predicted lap', true, 'The lap time you are on for, from the reference time and the delta.',
      'core feed: lap_delta'),
    sw('show_ref_time', 'display', 'Reference lap time', true, "The reference lap's time.", 'core feed: best_lap_s, last_lap_s'),
    sw('show_corner', 'display', 'Speed delta', true,
      'Your speed now against your recorded reference lap at the same place on the track.', 'core feed: speed_ms'),
    sw('mybest_fallback', 'display', 'Use My best until this reference is ready', true,
      'While the chosen reference has no valid delta yet, show the delta to your best lap and say so.'),
    sw('show_sectors', 'display', 'Sector strip', false, 'A chip per sector against the shown reference.', 'core feed: sectors'),
    sw('show_toast', 'display', 'Reference change note', true, 'A short note above the bar when the reference changes.'),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ];

  var NUMBERS = {
    size_pct: num(100, 50, 250, 'Overlay size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)')
  };

  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pick(list, v, def) { return list.indexOf(v) >= 0 ? v : def; }

  var hexOf = Registry.hexOf;
  var opacityOf = Registry.opacityOf;

  function changesOf(v) {
    return isNum(v) && v >= 0 ? Math.floor(v) % CHANGES_MOD : 0;
  }

  function keyTextOf(v) {
    if (typeof v !== 'string') return REF_KEY_DEF;
    return v.replace(/[^A-Za-z0-9+ ]/g, '').slice(0, REF_KEY_MAX);
  }

  function scaleOf(v) {
    var n = typeof v === 'string' ? Number(v) : v;
    return SCALES.indexOf(n) >= 0 ? n : 1;
  }

  function fix(out, raw) {
    DROPPED.forEach(function (k) { delete out[k]; });
    out.reference = pick(REF_IDS, raw.reference, 'best');
    out.ref_changes = changesOf(raw.ref_changes);
    out.ref_key = keyTextOf(raw.ref_key);
    out.bar_scale_s = scaleOf(raw.bar_scale_s);
    out.speed_units = pick(UNITS, raw.speed_units, 'auto');
    out.outline = pick(OUTLINES, raw.outline, 'normal');
    COLOR_KEYS.forEach(function (k) { out[k] = hexOf(raw[k]); });
    out.bg_opacity = opacityOf(raw.bg_opacity);
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, fix: fix, OWN_BG: true });

  // The next reference in the key's order, wrapping; an unknown id counts as `best`.
  function nextRef(id) {
    var i = REF_IDS.indexOf(id);
    return REF_IDS[((i < 0 ? 0 : i) + 1) % REF_IDS.length];
  }

  // The section with its colours back to the theme's.
  // The five colours and the background opacity back to the theme's.
  var resetColors = Registry.themeColors(engine.normalize, COLOR_KEYS);

  var DeltaFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, reorder: engine.reorder, nudge: engine.nudge,
    shownIds: engine.shownIds, hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES, NUMBERS: engine.NUMBERS,
    ORDER: engine.ORDER, REFS: REFS, REF_IDS: REF_IDS, SCALES: SCALES, UNITS: UNITS, OUTLINES: OUTLINES,
    COLOR_KEYS: COLOR_KEYS, COLOR_TOKENS: COLOR_TOKENS, KEY_WRITTEN: KEY_WRITTEN, OWN_PAGE_KEYS: KEY_WRITTEN, hexOf: hexOf, opacityOf: opacityOf,
    nextRef: nextRef, resetColors: resetColors
  };

  root.DeltaFeatures = DeltaFeatures;
  if (typeof module === 'object' && module.exports) module.exports = DeltaFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
