// The `rejoin` settings section: the hazard and rejoin modes, what the strip shows, the
// trigger by distance or time with its numbers, the safe gap and its window, the show
// delay, the tone, sizes and the background, with their defaults, and the normalisation
// every reader of the section goes through.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var TRIGGERS = ['distance', 'time'];
  var TRIGGER_NAMES = { distance: 'Distance', time: 'Time' };
  var CARS_NEEDS = 'core feed: cars[].lap_dist_pct, is_off_track, pit_status; track_length_m';
  var ME_NEEDS = 'core feed: player_track_surface, speed_ms, yaw_north_rad, cars[].est_time_s';

  function sw(id, group, name, def, description, needs) {
    return { id: id, group: group, name: name, default: def, description: description, needs: needs || 'none' };
  }
  function num(def, min, max, name, notInt) { return { def: def, min: min, max: max, int: !notInt, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('hazard_on', 'display', 'Track ahead', true, 'Warns of the nearest car ahead that is off track, stopped or slow.',
      CARS_NEEDS),
    sw('rejoin_on', 'display', 'Rejoin', true, 'When you are off track or have spun: Yield while a car arrives inside the ' +
      'safe gap, Rejoin when it is clear.', ME_NEEDS),
    sw('safe_mark', 'display', 'Safe gap mark', true, 'A mark on the bar where the safe gap ends.'),
    sw('slow_cars', 'display', 'Slow cars', true, 'Slow and stopped cars count as hazards, not only cars off track ' +
      '(from 10 s after the green flag).', CARS_NEEDS),
    sw('show_car', 'display', 'Car', true, 'The car number and its place.'),
    sw('show_secs', 'display', 'Seconds and distance', true, 'The distance to the hazard, or the seconds until the car ' +
      'behind arrives.'),
    sw('show_plus', 'display', 'More hazards', true, 'A +N chip when more hazards are inside the trigger.'),
    sw('sound', 'display', 'Sound', false, 'A short tone when a hazard or Yield starts.'),
    sw('show_bg', 'size', 'Background', true, 'A background behind the strip.'),
    sw('use_shared_bg_opacity', 'size', 'Background opacity: use shared', false,
      "On: this overlay's background follows the shared Background opacity. Off: it uses its own Background opacity (below)."),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ];

  var NUMBERS = {
    trigger_m: num(300, 100, 1000, 'Trigger distance (m)'),
    trigger_s: num(6, 2, 15, 'Trigger time (s)', true),
    slow_kmh: num(60, 20, 150, 'Slow below (km/h)'),
    safe_gap_s: num(4, 2, 8, 'Safe gap (s)', true),
    window_s: num(8, 4, 15, 'Rejoin window (s)'),
    show_delay_ms: num(200, 0, 1000, 'Show delay (ms)'),
    bg_opacity_pct: num(80, 0, 100, 'Background opacity (%)'),
    size_pct: num(100, 50, 250, 'Overlay size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)')
  };

  function fix(out, raw) {
    out.trigger_by = TRIGGERS.indexOf(raw.trigger_by) >= 0 ? raw.trigger_by : 'distance';
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, fix: fix });

  var RejoinFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, reorder: engine.reorder,
    nudge: engine.nudge, shownIds: engine.shownIds, hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES,
    NUMBERS: engine.NUMBERS, ORDER: engine.ORDER, TRIGGERS: TRIGGERS, TRIGGER_NAMES: TRIGGER_NAMES
  };

  root.RejoinFeatures = RejoinFeatures;
  if (typeof module === 'object' && module.exports) module.exports = RejoinFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
