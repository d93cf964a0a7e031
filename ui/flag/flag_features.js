// The `flag` settings section: which flags the overlay shows, how (size, LED panel or
// waving picture, the two side strips and their animation), the label, pulse and motion
// switches, the green hold time, sizes, and the test flag with its end; and the
// normalisation every reader of the section goes through.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Flags = root.OmbrikFlags || require('../runtime/flags_shared.js');

  var MODES = ['default', 'small', 'strips'];
  var MODE_NAMES = { default: 'Default', small: 'Small', strips: 'Two side strips' };
  var LOOKS = ['led', 'flag'];
  var LOOK_NAMES = { led: 'LED pulse', flag: 'Smooth wave' };
  var STRIP_ANIMS = ['auto', 'solid', 'chase', 'wave', 'blink'];
  var STRIP_ANIM_NAMES = { auto: 'Auto', solid: 'Solid', chase: 'Chase', wave: 'Wave', blink: 'Blink' };
  var STRIP_SPEEDS = ['slow', 'normal', 'fast'];
  var STRIP_SPEED_NAMES = { slow: 'Slow', normal: 'Normal', fast: 'Fast' };
  var STRIP_PERIOD_MS = { slow: 1600, normal: 1100, fast: 700 };
  var TEST_FLAGS = ['slowdown', 'yellow', 'caution', 'blue', 'green', 'white', 'checkered', 'black', 'meatball'];
  var NEEDS = 'core feed: session.flags; car flags (optional field: flags)';

  // The flag switches and the shared flag-state keys each covers.
  var FLAG_SWITCHES = [
    ['fl_green', 'Green flag', ['green'], true],
    ['fl_yellow', 'Yellow flag', ['yellow', 'yellow_waving'], true],
    ['fl_caution', 'Full course caution (safety car)', ['caution'], true],
    ['fl_blue', 'Blue flag', ['blue'], true],
    ['fl_white', 'White flag', ['white'], true],
    ['fl_checkered', 'Checkered flag', ['checkered'], true],
    ['fl_red', 'Red flag', ['red'], true],
    ['fl_black', 'Black flag and disqualified', ['black', 'dq'], true],
    ['fl_meatball', 'Meatball flag (repair)', ['meatball'], true],
    ['fl_slowdown', 'Furled black (warning)', ['slowdown'], true],
    ['fl_debris', 'Debris flag', ['debris'], true],
    ['fl_connection', 'Unstable connection', ['connection'], false]
  ];

  function sw(id, group, name, def, description, needs) {
    return { id: id, group: group, name: name, default: def, description: description, needs: needs || 'none' };
  }
  function num(def, min, max, name) { return { def: def, min: min, max: max, int: true, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('show_in_car', 'visibility', 'Show in the car', true, 'Show it while you are driving (in the car).'),
    sw('show_spotting', 'visibility', 'Show while spotting', false, 'Show it while you are a spotter for someone else.'),
    sw('show_garage', 'visibility', 'Show in the garage', false, 'Show it while the garage screen is open.'),
    sw('show_spectating', 'visibility', 'Show while spectating', false,
      "Show it while you watch another car (spectating): that car's flag is shown.")
  ].concat(FLAG_SWITCHES.map(function (f) {
    return sw(f[0], 'flags', f[1], f[3], 'Show this flag when it is out for your car.', NEEDS);
  })).concat([
    sw('flag_label', 'display', 'Label', true, "The flag's name in a chip under it (never with the strips)."),
    sw('flag_pulse', 'display', 'Pulse', true, 'The blue flag pulses.'),
    sw('flag_anim', 'display', 'Animate', true, 'The flag moves while it is out.'),
    sw('motion_log', 'display', 'Motion log', false, 'A line in the log every second on how the flag is drawn.'),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_text', 'size', 'Text: use general', true, "Use the general text size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ]);

  var NUMBERS = {
    flag_hold_s: Object.assign({ int: true }, Flags.HOLD),
    strips_width_px: num(520, 200, 2400, 'Distance between the strips (px)'),
    size_pct: num(100, 50, 200, 'Overlay size (%)'),
    text_pct: num(100, 70, 200, 'Text size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)')
  };

  function pick(list, v, def) { return list.indexOf(v) >= 0 ? v : def; }

  function fix(out, raw) {
    out.flag_mode = pick(MODES, raw.flag_mode, 'default');
    out.flag_look = pick(LOOKS, raw.flag_look, 'led');
    out.strip_anim = pick(STRIP_ANIMS, raw.strip_anim, 'auto');
    out.strip_speed = pick(STRIP_SPEEDS, raw.strip_speed, 'normal');
    out.test_flag = pick(TEST_FLAGS, raw.test_flag, '');
    var until = raw.test_until;
    out.test_until = typeof until === 'number' && isFinite(until) && until > 0 && Math.floor(until) === until ? until : 0;
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, fix: fix });

  // The switch that covers a flag-state key; null for none.
  function switchOf(key) {
    for (var i = 0; i < FLAG_SWITCHES.length; i++) if (FLAG_SWITCHES[i][2].indexOf(key) >= 0) return FLAG_SWITCHES[i][0];
    return null;
  }

  var FlagFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, reorder: engine.reorder,
    nudge: engine.nudge, shownIds: engine.shownIds, hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES,
    NUMBERS: engine.NUMBERS, ORDER: engine.ORDER, MODES: MODES, MODE_NAMES: MODE_NAMES, LOOKS: LOOKS, LOOK_NAMES: LOOK_NAMES,
    STRIP_ANIMS: STRIP_ANIMS, STRIP_ANIM_NAMES: STRIP_ANIM_NAMES, STRIP_SPEEDS: STRIP_SPEEDS,
    STRIP_SPEED_NAMES: STRIP_SPEED_NAMES, STRIP_PERIOD_MS: STRIP_PERIOD_MS, TEST_FLAGS: TEST_FLAGS,
    FLAG_SWITCHES: FLAG_SWITCHES, switchOf: switchOf
  };

  root.FlagFeatures = FlagFeatures;
  if (typeof module === 'object' && module.exports) module.exports = FlagFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
