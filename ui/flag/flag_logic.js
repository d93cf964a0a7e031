// The Flag overlay as data: whether and how big the flag that is out for the car shows
// (from the shared flag state), and the motion of its picture at a time since it came
// up: the brightness of each LED of the panel or a strip, the blink and pulse, and the
// wave's phase. Pure: loads outside a page.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Flags = root.OmbrikFlags || require('../runtime/flags_shared.js');
  var Features = root.FlagFeatures || require('./flag_features.js');

  var LED_PX = { default: 16, small: 9, strips: 12 };
  var COLS = 12;
  var ROWS = 8;
  var STRIP_COLS = [0, 6, 11];
  var PLACEHOLDER_LABEL = 'Flag';
  var SAMPLE_KEY = 'yellow';
  var NO_SESSION = 'no iRacing session yet: nothing is drawn until a session starts';
  var NO_CAR = 'there is no car to show a flag for yet';
  var NO_FLAG = 'no flag is out';
  var SWITCHED_OFF = 'the {} is switched off for this overlay';
  var CHASED = /^(yellow|blue|caution|debris)/;
  var TWO_PI = 2 * Math.PI;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function frac(e, period) { return (((e % period) + period) % period) / period; }

  // ---- motion values at e ms since the flag came up ----

  function level(e) { return 0.88 + 0.12 * Math.cos(TWO_PI * frac(e, 1800)); }
  function sweep(e) { return frac(e, 2200); }
  function chase(e) { return frac(e, 2400); }
  function phase(e) { return frac(e, 2000); }
  function blink(e) { return frac(e, 1000) < 0.5 ? 1 : 0.18; }
  function pulse(e) { return 1 - 0.45 * (0.5 - 0.5 * Math.cos(TWO_PI * frac(e, 1600))); }

  // The LED's own flicker offset in 0..0.999: exact 32-bit products, taken unsigned.
  function ledHash(c, r) {
    var sum = (Math.imul(c, 374761393) + Math.imul(r, 668265263)) | 0;
    return ((Math.imul(sum, 1274126177) >>> 0) % 1000) / 1000;
  }

  // The place of an edge LED counted clockwise from the top left; -1 inside the panel.
  function edgeIndex(c, r, cols, rows) {
    if (r === 0) return c;
    if (c === cols - 1) return cols - 1 + r;
    if (r === rows - 1) return cols - 1 + rows - 1 + (cols - 1 - c);
    if (c === 0) return 2 * (cols - 1) + rows - 1 + (rows - 1 - r);
    return -1;
  }

  // Brightness b (0..1.6) and white mix w (0..1) of LED (c, r) of a cols x rows panel.
  // m: anim (level, sweep and chase), blink (a full course caution), pulse (the blue
  // flag's), lit (the LED shows a colour), base ({b, w} in place of the level: a strip's
  // animation).
  function led(c, r, cols, rows, e, m) {
    var o = m || {};
    var lit = o.lit !== false;
    var b = 1;
    var w = 0;
    if (o.base) {
      b = o.base.b;
      w = o.base.w;
    } else if (o.anim) {
      b = level(e) * (1 + 0.07 * Math.sin(e / 95 + TWO_PI * ledHash(c, r)));
    }
    var chaseW = 0;
    if (o.anim) {
      var span = cols + 0.6 * rows + 6;
      var d = c + 0.6 * (rows - 1 - r) - (sweep(e) * span - 3);
      var boost = Math.exp(-d * d / 2.2);
      b += 0.55 * boost;
      w += 0.45 * boost;
      var i = edgeIndex(c, r, cols, rows);
      if (i >= 0) {
        var per = 2 * (cols + rows) - 4;
        var behind = ((chase(e) * per - i) % per + per) % per;
        if (behind < 5) {
          var k = 1 - behind / 5;
          b += 0.6 * k;
          chaseW = 0.5 * k;
          w += chaseW;
        }
      }
    }
    if (o.blink) b *= blink(e);
    if (o.pulse) b *= pulse(e);
    if (!lit) return { b: 0, w: Math.min(0.5, chaseW) };
    return { b: Math.max(0, Math.min(1.6, b)), w: Math.max(0, Math.min(1, w)) };
  }

  // A strip's row r of rows at e: its animation over `period` ms; a caution dims the
  // second half of each second (not with blink).
  function stripRow(r, rows, e, anim, period, caution) {
    var t = frac(e, period);
    var b = 1;
    var w = 0;
    if (anim === 'chase') {
      var d = r - (t * (rows + 2) - 1);
      var k = d > -3 && d <= 0 ? Math.exp(-d * d / 1.2) : d > 0 && d < 1 ? 1 - d : 0;
      b = 0.32 + 0.95 * k;
      w = 0.4 * k;
    } else if (anim === 'wave') {
      var s = 0.5 + 0.5 * Math.sin(TWO_PI * (r / rows - t));
      b = 0.45 + 0.7 * s;
      w = 0.25 * s;
    } else if (anim === 'blink') {
      b = t < 0.5 ? 1.1 : 0.18;
    }
    if (caution && anim !== 'blink' && frac(e, 1000) >= 0.5) b *= 0.35;
    return { b: b, w: w };
  }

  // The wave of the picture look at slice x of a picture `width` wide: its shift and the
  // shade angle's cosine.
  function wave(x, width, height, e) {
    var angle = TWO_PI * (x / width * 1.15 - phase(e));
    var amp = Math.max(1.5, 0.06 * height);
    return { dy: amp * Math.sin(angle), shade: 0.22 * Math.abs(Math.cos(angle)), light: Math.cos(angle) >= 0 };
  }

  // ---- the view ----

  function pctOf(general, own, useGeneral) {
    if (useGeneral) return isNum(general) ? general : 100;
    return isNum(own) ? own : 100;
  }

  function round2(v) { return Math.round(v * 100) / 100; }

  function carOf(frame) {
    var f = isObj(frame) ? frame : {};
    var idx = f.player_mode === 'spectating' && isNum(f.cam_car_idx) ? f.cam_car_idx : f.player_idx;
    var list = Array.isArray(f.cars) ? f.cars : [];
    for (var i = 0; i < list.length; i++) {
      if (isObj(list[i]) && list[i].idx === idx) return list[i].is_pace_car === true ? null : list[i];
    }
    return null;
  }

  function hex(v) { return isNum(v) ? '0x' + (v >>> 0).toString(16) : '-'; }

  // The report's tail: the raw words the flag was read from.
  function rawOf(frame, car) {
    var s = isObj(frame) && isObj(frame.session) ? frame.session : {};
    return {
      bits: hex(s.flags), car: hex(car ? car.flags : undefined), state: typeof s.state === 'string' ? s.state : '-',
      leader: isNum(s.laps_complete_leader) ? String(s.laps_complete_leader) : '-'
    };
  }

  // ctx: sample (the preview: true, or a flag key), placeholder (move mode's), frame,
  // now (Unix ms), alerter (the session's flag memory), generalSize, generalText,
  // generalOpacity.
  function compute(frame, settings, ctx) {
    var st = isObj(settings) ? settings : {};
    var F = isObj(st.features) ? st.features : {};
    var c = isObj(ctx) ? ctx : {};
    var mode = Features.MODES.indexOf(st.flag_mode) >= 0 ? st.flag_mode : 'default';
    var car = c.sample || c.placeholder ? null : carOf(frame);
    var view = {
      visible: false, why: '', scale: round2(pctOf(c.generalSize, st.size_pct, F.use_general_size !== false) / 100),
      textScale: round2(F.use_general_text !== false && isNum(c.generalText) ? c.generalText : (isNum(st.text_pct) ? st.text_pct : 100) / 100),
      opacity: pctOf(c.generalOpacity, st.opacity_pct, F.use_general_opacity !== false) / 100,
      mode: mode, style: st.flag_look === 'flag' ? 'regular' : 'digi', led: LED_PX[mode],
      cols: mode === 'strips' ? 3 : COLS, rows: ROWS, stripCols: STRIP_COLS,
      stripWidth: isNum(st.strips_width_px) ? st.strips_width_px : 520,
      key: '', art: '', label: '', pattern: null, pulse: false, anim: false, stripAnim: 'solid',
      stripPeriod: Features.STRIP_PERIOD_MS[st.strip_speed] || 1100, placeholder: false, test: false,
      motionLog: F.motion_log === true,
      raw: rawOf(frame, car)
    };
    var hold = isNum(st.flag_hold_s) ? st.flag_hold_s : Flags.HOLD.def;
    var state = null;
    if (c.placeholder) {
      state = Flags.flagState(null, null, null, hold, 'checkered');
      view.placeholder = true;
    } else if (c.sample) {
      state = Flags.flagState(null, null, null, hold, typeof c.sample === 'string' ? c.sample : SAMPLE_KEY);
    } else {
      // The flag memory follows every frame, also while hidden, so hold times start on time.
      var live = Registry.live(frame) && car ? Flags.flagState(c.alerter, frame, car, hold) : null;
      if (F.visible === false) view.why = 'the Visible switch is off';
      else if (st.test_flag && isNum(c.now) && st.test_until > c.now) {
        state = Flags.flagState(null, null, null, hold, st.test_flag);
        view.test = true;
      } else if (!Registry.live(frame)) view.why = NO_SESSION;
      else if ((view.why = Registry.carWhy(frame, F, true))) { /* hidden by the in-car rule */ }
      else if (!car) view.why = NO_CAR;
      else state = live;
      if (view.why) return view;
      if (!state) {
        view.why = NO_FLAG;
        return view;
      }
    }
    var sw = Features.switchOf(state.key);
    if (!view.placeholder && !c.sample && sw && F[sw] === false) {
      view.why = SWITCHED_OFF.replace('{}', state.label);
      return view;
    }
    view.visible = true;
    view.key = state.key;
    view.art = state.art;
    view.pattern = Flags.digiFlag(state.art);
    view.label = view.placeholder ? PLACEHOLDER_LABEL : mode !== 'strips' && F.flag_label !== false ? state.label : '';
    view.pulse = !view.placeholder && F.flag_pulse !== false && state.key === 'blue';
    view.anim = !view.placeholder && F.flag_anim !== false;
    var sa = st.strip_anim === 'auto' || !st.strip_anim ? (CHASED.test(state.key) ? 'chase' : 'solid') : st.strip_anim;
    view.stripAnim = view.anim || view.placeholder ? sa : 'solid';
    return view;
  }

  // Whether the picture moves: the clock runs only then.
  function moving(view) {
    var v = isObj(view) ? view : {};
    if (v.visible !== true) return false;
    return v.anim === true || v.pulse === true || (v.mode === 'strips' && v.stripAnim !== 'solid');
  }

  var FlagLogic = {
    compute: compute, moving: moving, carOf: carOf, level: level, sweep: sweep, chase: chase, phase: phase, blink: blink,
    pulse: pulse, ledHash: ledHash, edgeIndex: edgeIndex, led: led, stripRow: stripRow, wave: wave, LED_PX: LED_PX,
    COLS: COLS, ROWS: ROWS, NO_SESSION: NO_SESSION, NO_CAR: NO_CAR, NO_FLAG: NO_FLAG
  };

  root.FlagLogic = FlagLogic;
  if (typeof module === 'object' && module.exports) module.exports = FlagLogic;
})(typeof window !== 'undefined' ? window : globalThis);
