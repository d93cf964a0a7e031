// The `battle` settings section: its switches and numbers, which cars it watches, the
// classes unticked on its settings page, the text outline, five colours and the
// background opacity, and the normalisation every reader of the section goes through.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var WATCH = ['same', 'any'];
  var OUTLINES = ['light', 'normal', 'strong'];
  var COLOR_KEYS = ['color_closing', 'color_opening', 'color_text', 'color_bg', 'color_faster_blink'];
  var COLOR_TOKENS = { color_closing: 'delta_faster', color_opening: 'delta_slower', color_text: 'text', color_bg: 'bg' };
  var BLINK_DEF = '#3B9EFF';
  var HIDDEN_MAX = 32;
  var DROPPED = ['col_widths', 'col_styles', 'content', 'header', 'footer'];

  function sw(id, group, name, def, description, needs) {
    return { id: id, group: group, name: name, default: def, description: description, needs: needs || 'none' };
  }
  function num(def, min, max, int, name, step) {
    var n = { def: def, min: min, max: max, int: int, name: name };
    if (step) n.step = step;
    return n;
  }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('show_bg', 'display', 'Background', true, 'The glass panel behind the card. Off: text only, outlined.'),
    sw('faster_class_only', 'display', 'Only show faster class cars', false,
      'Only cars of a faster class than yours, the ones coming through.', 'core feed: class_id, ref_lap_s'),
    sw('show_classes', 'display', 'Classes shown', true,
      'Cars of every class you tick on this page. Off: only cars of your class (or any class) on the same lap.'),
    sw('faster_class_blink', 'display', 'Faster class blink', true, 'A car of a faster class pulses in the blink colour.'),
    sw('show_flag', 'display', 'Flag', true, "The driver's country flag.", 'core feed: country'),
    sw('show_logo', 'display', 'Car logo', false, 'The make of the car.', 'core feed: car_make'),
    sw('show_lic_ir', 'display', 'License and iRating', false, "The driver's license and iRating.",
      'core feed: license, irating'),
    sw('show_last_lap', 'display', 'Last lap versus mine', false, "The car's last lap and the difference to yours.",
      'core feed: last_lap_s'),
    sw('show_sectors', 'display', 'Per-sector gain or loss versus that car', false,
      'A chip per sector: your time this lap against that car\u2019s latest there.', 'core feed: sectors'),
    sw('sectors_last4', 'display', 'Only the last 4 sectors (tracks with more than 4)', true,
      'On tracks with more than 4 sectors, only the 4 you finished last.'),
    sw('lap_popup', 'display', 'End-of-lap pop-up', true, 'At the line: how much you gained or lost on the cars around you.'),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ];

  var NUMBERS = {
    gap_s: num(3, 0.5, 10, false, 'Gap to show a car (s)'),
    hide_after_s: num(2, 0, 10, false, 'Keep a car after it leaves (s)'),
    popup_gap_s: num(4, 3, 5, false, 'Pop-up: cars within (s)', 0.5),
    popup_time_s: num(4, 2, 10, true, 'Pop-up: shown for (s)'),
    size_pct: num(100, 50, 250, true, 'Overlay size (%)'),
    opacity_pct: num(100, 20, 100, true, 'Opacity (%)')
  };

  function round(v, step) { return Math.round(v / step) * step; }
  function tenth(v) { return Math.round(v * 10) / 10; }

  function hiddenOf(v) {
    var out = [];
    (Array.isArray(v) ? v : []).forEach(function (k) {
      if (typeof k !== 'string') return;
      var t = k.trim();
      if (t && out.indexOf(t) < 0 && out.length < HIDDEN_MAX) out.push(t);
    });
    return out;
  }

  function fix(out, raw) {
    DROPPED.forEach(function (k) { delete out[k]; });
    out.gap_s = tenth(out.gap_s);
    out.hide_after_s = tenth(out.hide_after_s);
    out.popup_gap_s = round(out.popup_gap_s, 0.5);
    out.watch = WATCH.indexOf(raw.watch) >= 0 ? raw.watch : 'same';
    out.hidden_class_keys = hiddenOf(raw.hidden_class_keys);
    out.outline = OUTLINES.indexOf(raw.outline) >= 0 ? raw.outline : 'normal';
    COLOR_KEYS.forEach(function (k) { out[k] = Registry.hexOf(raw[k]); });
    out.bg_opacity = Registry.opacityOf(raw.bg_opacity);
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, fix: fix, OWN_BG: true });

  // The five colours and the background opacity back to the theme's.
  var resetColors = Registry.themeColors(engine.normalize, COLOR_KEYS);

  var BattleFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, reorder: engine.reorder, nudge: engine.nudge,
    shownIds: engine.shownIds, hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES, NUMBERS: engine.NUMBERS,
    ORDER: engine.ORDER, WATCH: WATCH, OUTLINES: OUTLINES, COLOR_KEYS: COLOR_KEYS, COLOR_TOKENS: COLOR_TOKENS,
    BLINK_DEF: BLINK_DEF, hexOf: Registry.hexOf, resetColors: resetColors
  };

  root.BattleFeatures = BattleFeatures;
  if (typeof module === 'object' && module.exports) module.exports = BattleFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
