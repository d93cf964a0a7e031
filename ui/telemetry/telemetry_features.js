// The `telemetry` settings section: the switches of the live inputs and of the coaching
// views, the sizes and distances, the view and its key's count, the layout, the practice
// focus, the pinned references and the two laps of the lap compare, and the normalisation
// every reader of the section goes through.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var VIEWS = ['inputs', 'brake', 'coach', 'pulse', 'ribbon'];
  var VIEW_NAMES = { inputs: 'Inputs', brake: 'Brake Coach', coach: 'Gas & Brake Coach', pulse: 'Track Pulse',
    ribbon: 'Ghost Ribbon' };
  var LAYOUTS = ['auto', 'compact', 'expanded'];
  var LAYOUT_NAMES = { auto: 'Auto (compact while driving)', compact: 'Compact', expanded: 'Expanded' };
  // Keys the view key writes while a settings page may be open: the page saves them only
  // when it changed them itself.
  var KEY_WRITTEN = ['view', 'view_changes'];
  var CHANGES_MOD = 1000000;
  var PINS_MAX = 200;
  var PIN_KEY_MAX = 160;
  var ID_RE = /^[a-z0-9][a-z0-9_-]{0,63}$/;
  var FOCUS_RE = /^T[0-9]{1,2}$/;
  var DROPPED = ['col_widths', 'col_styles', 'content', 'header', 'footer'];

  function sw(id, group, name, def, description, needs) {
    return { id: id, group: group, name: name, default: def, description: description, needs: needs || 'none' };
  }
  function num(def, min, max, name) { return { def: def, min: min, max: max, int: true, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('show_offline', 'visibility', 'Show when offline', false,
      'Stay on screen with dashes when the sim is closed or you are out of the car.'),
    sw('show_clutch', 'display', 'Clutch', true, 'The clutch pedal beside brake and gas (faded without clutch data).',
      'core feed: inputs.clutch'),
    sw('show_pct', 'display', 'Pedal percentages', true, 'The pedal presses in whole percent.'),
    sw('show_degrees', 'display', 'Steering angle', true, 'The steering angle in degrees under the wheel.',
      'core feed: inputs.steer_rad'),
    sw('show_shift', 'display', 'Shift marker', true, 'The gear flashes on a shift; the charts mark the shifts.',
      'core feed: inputs.gear'),
    sw('show_tip', 'display', 'Tip after each corner', true, 'One tip after each corner, from your corner against the reference.'),
    sw('show_targets', 'display', 'Next corner targets', true, "The next corner's peak brake, minimum speed and gear."),
    sw('show_ghost', 'display', 'Reference ghost', true, 'Where the reference lap is now, on the Track Pulse map.'),
    sw('show_chips', 'display', 'Corner chips', true, 'A chip per corner with your time there against the reference.'),
    sw('audio_cues', 'coach', 'Beeps at the brake and gas points', false,
      'A beep at each brake point and a double beep where the reference is back on the throttle.'),
    sw('save_best', 'display', 'Keep my best lap as a reference', true,
      'Your fastest clean lap here is kept as the reference for this track and car.'),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ];

  var NUMBERS = {
    size_pct: num(100, 50, 250, 'Overlay size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)'),
    ahead_m: num(280, 100, 600, 'Ghost Ribbon: reference shown ahead (m)'),
    behind_m: num(160, 50, 400, 'Ghost Ribbon: your trace shown behind (m)'),
    approach_m: num(400, 100, 1000, 'Brake Coach: count down from (m before the brake point)'),
    verdict_s: num(4, 2, 15, 'Corner verdict shown for (s)'),
    cue_size_pct: num(170, 80, 300, 'Gas & Brake Coach cue size (%)'),
    audio_volume_pct: num(60, 0, 100, 'Beep volume (%)')
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pick(list, v, def) { return list.indexOf(v) >= 0 ? v : def; }
  function idOf(v) { return typeof v === 'string' && ID_RE.test(v) ? v : ''; }

  function changesOf(v) {
    return isNum(v) && v >= 0 ? Math.round(v) % CHANGES_MOD : 0;
  }

  function pinsOf(v) {
    var out = {};
    if (!isObj(v)) return out;
    Object.keys(v).slice(0, PINS_MAX).forEach(function (k) {
      if (k.length <= PIN_KEY_MAX && idOf(v[k])) out[k] = v[k];
    });
    return out;
  }

  function fix(out, raw) {
    DROPPED.forEach(function (k) { delete out[k]; });
    out.view = pick(VIEWS, raw.view, 'brake');
    out.layout = pick(LAYOUTS, raw.layout, 'auto');
    out.focus = typeof raw.focus === 'string' && FOCUS_RE.test(raw.focus) ? raw.focus : '';
    out.view_changes = changesOf(raw.view_changes);
    out.pins = pinsOf(raw.pins);
    var c = isObj(raw.compare) ? raw.compare : {};
    out.compare = { a: idOf(c.a), b: idOf(c.b) };
    out.bg_opacity = out.features.use_shared_bg_opacity === false ? out.bg_opacity_pct : null;
    return out;
  }

  // "Show while spectating" is on here: a driver watching a replay of their own lap
  // still wants their coach.
  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, fix: fix, WHEN: { show_spectating: true } });

  // The next view in the view key's order, wrapping; an unknown view gives `inputs`.
  function nextView(v) {
    var i = VIEWS.indexOf(v);
    return i < 0 ? 'inputs' : VIEWS[(i + 1) % VIEWS.length];
  }

  var TelemetryFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, reorder: engine.reorder, nudge: engine.nudge,
    shownIds: engine.shownIds, hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES, NUMBERS: engine.NUMBERS,
    ORDER: engine.ORDER, VIEWS: VIEWS, VIEW_NAMES: VIEW_NAMES, LAYOUTS: LAYOUTS, LAYOUT_NAMES: LAYOUT_NAMES,
    KEY_WRITTEN: KEY_WRITTEN, OWN_PAGE_KEYS: KEY_WRITTEN, nextView: nextView, ID_RE: ID_RE
  };

  root.TelemetryFeatures = TelemetryFeatures;
  if (typeof module === 'object' && module.exports) module.exports = TelemetryFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
