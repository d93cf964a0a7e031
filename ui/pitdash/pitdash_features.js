// The `pitdash` settings section: its switches (views, auto-switch, the Drive and Pit
// views' parts, one popup switch per car control), sizes and choices with their
// defaults, and the normalisation every reader of the section goes through.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var VIEWS = ['drive', 'pit', 'timing'];
  var VIEW_NAMES = { drive: 'Drive', pit: 'Pit', timing: 'Timing' };
  var POPUP_TIMES = [3, 3.5, 4];
  var REFUEL_STEPS = [1, 5];
  var SEND_MODES = ['click'];

  // The car's controls: key, popup name, tile label, colour token. The first eight are
  // tiles in this order of priority; the rest only pop up.
  var CONTROLS = [
    ['bb', 'Brake bias', 'BB', 'pd_bb'], ['tc', 'TC', 'TC', 'pd_tc'], ['abs', 'ABS', 'ABS', 'abs_active'],
    ['map', 'Map', 'MAP', 'pd_map'], ['deploy', 'Deploy mode', 'DEPLOY', 'pd_deploy'], ['regen', 'Regen', 'REGEN', 'pd_regen'],
    ['farb', 'Front ARB', 'F ARB', 'pd_farb'], ['rarb', 'Rear ARB', 'R ARB', 'pd_rarb'],
    ['bbfine', 'Brake bias fine', 'BB F', 'pd_bb_fine'], ['bbpeak', 'Peak brake bias', 'BB PK', 'pd_bb_peak'],
    ['tc2', 'TC2', 'TC2', 'pd_tc2'], ['engbrake', 'Engine braking', 'EB', 'pd_engbrake'],
    ['deployfixed', 'Fixed deploy', 'FIXED', 'pd_deploy_fixed']
  ];

  function sw(id, group, name, def, description) {
    return { id: id, group: group, name: name, default: def, description: description, needs: 'none' };
  }
  function num(def, min, max, name) { return { def: def, min: min, max: max, int: true, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('view_drive', 'views', 'Drive view', true, 'The Drive view (weather, battery, fuel, the driver and the car controls) is in the cycle.'),
    sw('view_pit', 'views', 'Pit view', true, 'The Pit view (refuel, tear-off, fast repair, tyres) is in the cycle.'),
    sw('view_timing', 'views', 'Timing view', true, 'The Timing view (sectors, last lap and deltas) is in the cycle.'),
    sw('auto_window', 'auto', 'Pit view when the window opens', false, "Switch to the Pit view when the fuel plan's pit window opens."),
    sw('auto_2laps', 'auto', 'Pit view 2 laps before the window', false, 'Switch to the Pit view 2 laps before the pit window opens.'),
    sw('auto_pitroad', 'auto', 'Pit view on pit road', false, 'Switch to the Pit view when you enter pit road.'),
    sw('back_to_drive', 'auto', 'Back to Drive after the stop', false,
      'After the stop, back to the Drive view (only when one of the three switches above is on).'),
    sw('chip_weather', 'drive', 'Weather', true, 'The air and track temperature.'),
    sw('chip_battery', 'drive', 'Battery', true, 'The hybrid battery, on cars that have one.'),
    sw('chip_fuel', 'drive', 'Fuel', true, 'The fuel in the tank.'),
    sw('chip_next', 'drive', 'Next stop', true, "The next stop's refill, when a stop is planned."),
    sw('show_driver', 'drive', 'Driver and stint', true, 'Your name and the time of this stint.'),
    sw('show_tiles', 'drive', 'Car controls', true, "The car's controls as tiles (brake bias, TC, ABS, map and more)."),
    sw('show_finish', 'pit', 'Fuel to finish', true, 'The fuel to finish, +1 lap and USE.'),
    sw('show_pressures', 'pit', 'Pressures', true, "The pressures set in the sim's pit menu.")
  ].concat(CONTROLS.map(function (c) {
    return sw('pop_' + c[0], 'popups', c[1], true, 'A popup when this control is changed on the wheel.');
  })).concat([
    sw('pop_refuel', 'popups', 'Refuel', true, 'A popup when the refuel amount is changed with the keys.'),
    sw('keys_in_car', 'sending', 'Keys only in the car', true, 'The keys do nothing unless you are in the car.'),
    sw('show_bg', 'size', 'Background', true, 'The dark panel behind the bar.'),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ]);

  var NUMBERS = {
    size_pct: num(100, 50, 250, 'Overlay size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)')
  };

  function pick(list, v, def) { return list.indexOf(v) >= 0 ? v : def; }

  // A start view whose switch is off gives way to the first view switched on.
  function startView(out, raw) {
    var want = pick(VIEWS, raw.start_view, 'drive');
    if (out.features['view_' + want] !== false) return want;
    for (var i = 0; i < VIEWS.length; i++) if (out.features['view_' + VIEWS[i]] !== false) return VIEWS[i];
    return 'drive';
  }

  function fix(out, raw) {
    out.start_view = startView(out, raw);
    out.popup_s = pick(POPUP_TIMES, raw.popup_s, 3.5);
    out.refuel_step = pick(REFUEL_STEPS, raw.refuel_step, 1);
    out.send_mode = 'click';
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, fix: fix });

  var PitDashFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, reorder: engine.reorder, nudge: engine.nudge,
    shownIds: engine.shownIds, hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES, NUMBERS: engine.NUMBERS,
    ORDER: engine.ORDER, VIEWS: VIEWS, VIEW_NAMES: VIEW_NAMES, POPUP_TIMES: POPUP_TIMES, REFUEL_STEPS: REFUEL_STEPS,
    SEND_MODES: SEND_MODES, CONTROLS: CONTROLS
  };

  root.PitDashFeatures = PitDashFeatures;
  if (typeof module === 'object' && module.exports) module.exports = PitDashFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
