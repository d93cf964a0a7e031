// The `fuel` settings section: its switches and numbers with their defaults, the
// choices kept beside them (units, which refill the pit key applies, the layout and
// burn versions), and the normalisation every reader of the section goes through.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('./registry_shared.js');

  var UNITS = ['auto', 'l', 'gal'];
  var APPLIED = ['exact', 'plus1'];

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
    sw('show_in_car', 'visibility', 'Show in the car', true, 'Show it while you are driving.', 'core feed: player_mode'),
    sw('show_spotting', 'visibility', 'Show while spotting', false, "Show it while you are spotting (your own car's fuel).",
      'core feed: player_mode'),
    sw('show_garage', 'visibility', 'Show in the garage', false, 'Show it while the garage screen is open.', 'core feed: player_mode'),
    sw('show_spectating', 'visibility', 'Show while spectating', false, "Show it while you watch another car (your own car's fuel).",
      'core feed: player_mode'),
    sw('show_in_tank', 'display', 'In tank', true, 'The fuel in the tank, as the first number.', 'core feed: fuel.level_l'),
    sw('show_save_tip', 'display', 'Fuel-saving tip', true, 'A tip on how to save after an extra-lap or save-to-finish call.'),
    sw('show_tank_bar', 'display', 'Tank bar', true, 'A thin bar of the fuel against the tank size.', 'core feed: fuel.tank_l'),
    sw('show_fuel_table', 'display', 'Fuel table', false, 'A table of the last lap, the average and the largest lap (and +1 lap).'),
    sw('show_plus1_option', 'display', 'Exact and +1 lap', true,
      'Two refill amounts (Exact and +1 lap). Off: one Refill number including the margin.'),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_text', 'size', 'Text size: use general', true, "Use the general text size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ];

  var NUMBERS = {
    fuel_laps: num(7, 5, 10, true, 'Laps in the average'),
    margin_laps: num(0.5, 0, 1, false, 'Safety margin (laps)', 0.1),
    size_pct: num(100, 50, 200, true, 'Overlay size (%)'),
    text_pct: num(100, 70, 200, true, 'Text size (%)'),
    opacity_pct: num(100, 20, 100, true, 'Opacity (%)')
  };

  function fix(out, raw) {
    out.margin_laps = Math.round(out.margin_laps * 10) / 10;
    out.fuel_units = UNITS.indexOf(raw.fuel_units) >= 0 ? raw.fuel_units : 'auto';
    out.applied_refill = APPLIED.indexOf(raw.applied_refill) >= 0 ? raw.applied_refill : 'exact';
    out.compact_v2 = typeof raw.compact_v2 === 'boolean' ? raw.compact_v2 : true;
    out.steady_v2 = typeof raw.steady_v2 === 'boolean' ? raw.steady_v2 : true;
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, fix: fix });

  var FuelFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, reorder: engine.reorder, nudge: engine.nudge,
    shownIds: engine.shownIds, hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES, NUMBERS: engine.NUMBERS,
    ORDER: engine.ORDER, UNITS: UNITS, APPLIED: APPLIED
  };

  root.FuelFeatures = FuelFeatures;
  if (typeof module === 'object' && module.exports) module.exports = FuelFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
