// The `blindspot` settings section: the walls' switches, their geometry (gap, sizes and
// shifts), the overlay's opacity and background, with their defaults, and the
// normalisation every reader of the section goes through: walls of the former default
// size take the new one, a mirrored right wall follows the left, and keys of earlier
// looks are dropped.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var GEOMETRY = ['bar_gap_px', 'left_dy', 'right_dy', 'bar_w', 'right_w', 'bar_h', 'right_h'];
  var DROPPED = ['range_m', 'col_widths', 'col_styles', 'content', 'header', 'footer'];
  var OLD_SIZE = [26, 230];
  var NEW_SIZE = [46, 300];

  function sw(id, group, name, def, description, needs) {
    return { id: id, group: group, name: name, default: def, description: description, needs: needs || 'none' };
  }
  function num(def, min, max, name) { return { def: def, min: min, max: max, int: true, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('walls_chip', 'display', 'Car count', true, 'CAR, 2 CARS or 3-WIDE on the walls.', 'core feed: spotter_side'),
    sw('walls_arrows', 'display', 'Arrows', true, 'An arrow on a wall with a car beside you.', 'core feed: spotter_side'),
    sw('clear_flash', 'display', 'Clear flash', true, 'A green CLEAR when a side clears.', 'core feed: spotter_side'),
    sw('idle_outline', 'display', 'Idle outline', true, 'Faint walls when nothing is beside you, so you see the overlay works.'),
    sw('sound', 'display', 'Sound', false, 'A short tone when a car comes alongside.'),
    sw('mirrored', 'display', 'Mirrored walls', false, 'Moving or resizing one wall does the same to the other.'),
    sw('show_bg', 'size', 'Background', true, 'A background behind the walls.'),
    sw('use_shared_bg_opacity', 'size', 'Background opacity: use shared', false,
      "On: this overlay's background follows the shared Background opacity. Off: it uses its own Background opacity (below)."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ];

  var NUMBERS = {
    bar_gap_px: num(480, 100, 1320, 'Gap between the walls (px)'),
    bar_w: num(46, 14, 80, 'Left wall width (px)'),
    bar_h: num(300, 100, 500, 'Left wall height (px)'),
    left_dy: num(0, -150, 150, 'Left wall shift down (px)'),
    right_dy: num(0, -150, 150, 'Right wall shift down (px)'),
    right_w: num(46, 14, 80, 'Right wall width (px)'),
    right_h: num(300, 100, 500, 'Right wall height (px)'),
    bg_opacity_pct: num(70, 0, 100, 'Background opacity (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)')
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // Walls stored at the former default size take the new one, each wall judged alone.
  function resized(raw) {
    var r = isObj(raw) ? raw : {};
    var out = r;
    [['bar_w', 'bar_h'], ['right_w', 'right_h']].forEach(function (k) {
      if (r[k[0]] === OLD_SIZE[0] && r[k[1]] === OLD_SIZE[1]) {
        if (out === r) out = Object.assign({}, r);
        out[k[0]] = NEW_SIZE[0];
        out[k[1]] = NEW_SIZE[1];
      }
    });
    return out;
  }

  function fix(out) {
    DROPPED.forEach(function (k) { delete out[k]; });
    if (out.features.mirrored) {
      out.right_w = out.bar_w;
      out.right_h = out.bar_h;
      out.right_dy = out.left_dy;
    }
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, fix: fix });

  function normalize(raw) { return engine.normalize(resized(raw)); }

  // The seven geometry numbers of a normalised section.
  function geometry(st) {
    var out = {};
    GEOMETRY.forEach(function (k) { out[k] = st[k]; });
    return out;
  }

  var BlindSpotFeatures = {
    normalize: normalize, defaults: function () { return normalize({}); }, setOn: engine.setOn, reorder: engine.reorder,
    nudge: engine.nudge, shownIds: engine.shownIds, hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES,
    NUMBERS: engine.NUMBERS, ORDER: engine.ORDER, GEOMETRY: GEOMETRY, geometry: geometry
  };

  root.BlindSpotFeatures = BlindSpotFeatures;
  if (typeof module === 'object' && module.exports) module.exports = BlindSpotFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
