// The `pitlimiter` settings section: its switches, sizes and choices with their
// defaults, and the normalisation every reader of the section goes through. Keys of
// earlier panel styles that nothing reads any more are carried through unchanged, so
// saving the section never drops them.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var BRAKE_TIMINGS = ['early', 'normal', 'late'];
  var BRAKE_TIMING_NAMES = { early: 'Early', normal: 'Normal', late: 'Late' };
  var APPROACHES = ['short', 'normal', 'long'];
  var APPROACH_NAMES = { short: '200 m / 4 s', normal: '300 m / 6 s', long: '500 m / 8 s' };
  var SHOWS = ['auto', 'always'];
  var SHOW_NAMES = { auto: 'Limiter on or near the pits', always: 'Always' };
  var CARRIED = ['style', 'pattern', 'color_mode', 'color1', 'color2', 'led_speed', 'flash_color', 'flash_rate'];
  var CARRIED_SWITCHES = ['show_battle', 'full_color_cue', 'flash_on'];

  function sw(id, group, name, def, description, needs) {
    return { id: id, group: group, name: name, default: def, description: description, needs: needs || 'none' };
  }
  function num(def, min, max, name) { return { def: def, min: min, max: max, int: true, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch; the panel shows only near and in the pit lane in any case.'),
    sw('show_tyres', 'display', 'Tyres', true, 'The four tyres under the speed row: wear, temperatures and pressure.',
      'core feed: tyres'),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ];

  var NUMBERS = {
    size_pct: num(100, 50, 250, 'Overlay size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)')
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function pick(list, v, def) { return list.indexOf(v) >= 0 ? v : def; }

  function fix(out, raw) {
    out.brake_timing = pick(BRAKE_TIMINGS, raw.brake_timing, 'normal');
    out.approach = pick(APPROACHES, raw.approach, 'normal');
    out.show = pick(SHOWS, raw.show, 'auto');
    CARRIED.forEach(function (k) { if (raw[k] !== undefined) out[k] = raw[k]; });
    var rf = isObj(raw.features) ? raw.features : {};
    CARRIED_SWITCHES.forEach(function (k) {
      if (typeof raw[k] === 'boolean') out[k] = raw[k];
      if (typeof rf[k] === 'boolean') out.features[k] = rf[k];
    });
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, fix: fix });

  var PitLimiterFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, reorder: engine.reorder, nudge: engine.nudge,
    shownIds: engine.shownIds, hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES, NUMBERS: engine.NUMBERS,
    ORDER: engine.ORDER, BRAKE_TIMINGS: BRAKE_TIMINGS, BRAKE_TIMING_NAMES: BRAKE_TIMING_NAMES, APPROACHES: APPROACHES,
    APPROACH_NAMES: APPROACH_NAMES, SHOWS: SHOWS, SHOW_NAMES: SHOW_NAMES, CARRIED: CARRIED, CARRIED_SWITCHES: CARRIED_SWITCHES
  };

  root.PitLimiterFeatures = PitLimiterFeatures;
  if (typeof module === 'object' && module.exports) module.exports = PitLimiterFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
