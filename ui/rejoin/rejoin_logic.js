// Track Rejoin as data. The tracker, fed every frame, keeps each car's speed from its
// lap-distance changes, its off-track, slow and fast timers and its hazard, the green
// start, the gap memory (the Relative's own rule, with a memory of its own) and the
// driver's own car: off track, past the edge, spun, and whether it needs help to
// rejoin. `compute` turns that into the strip: Yield or Rejoin for the car arriving from
// behind while the driver needs help, else the nearest hazard ahead, else the last
// picture fading out. Pure: loads outside a page.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Table = root.OmbrikTableLogic || require('../table/table_logic.js');
  var Demo = root.RejoinDemo || require('./rejoin_demo.js');

  var KMH = 1 / 3.6;
  var OFF_S = 0.3;              // off track this long: a hazard
  var SLOW_S = 0.5;             // slow this long: a hazard
  var STOPPED_MS = 5 * KMH;
  var CLEAR_S = 1.5;            // back on track at speed this long: the hazard clears
  var FADE_MS = 400;
  var AFTER_GREEN_S = 10;       // slow cars count only this long after the green flag
  var JUMP_MS = 120;            // faster than this is a jump (a tow, a reset)
  var MAX_DT_S = 2;
  var SMOOTH_S = 0.5;
  var SPIN_MS = 30 * KMH;
  var SPIN_S = 0.5;
  var BACK_MS = 80 * KMH;       // back to speed after a spin; also the instant help's speed
  var BACK_S = 1;
  var YIELD_HOLD_S = 0.7;
  var NEAR_S = 1.5;
  var DROP = 0.7;               // a speed at most this share of the last second's peak
  var YAW_RATE = 1.5;
  var YAW_GAP_S = 0.5;
  var PEAK_S = 1;
  var EST_JUMP_S = 2;
  var FEET = 3.28084;
  var CELLS = 10;
  var NOTHING = 'nothing to warn of';
  var NO_SESSION = 'no iRacing session';
  var WORDS = { off: 'Off track', stopped: 'Stopped', slow: 'Slow' };
  var TONE_HZ = { hazard: 660, yield: 880 };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function wrapHalf(x) { return x - Math.floor(x + 0.5); }
  function wrapPi(a) { return a - 2 * Math.PI * Math.floor((a + Math.PI) / (2 * Math.PI)); }
  function since(at, t) { return at === null ? -Infinity : t - at; }
  function stamp(on, at, t) { return on ? (at === null ? t : at) : null; }
  function inPits(car) { return car.on_pit_road === true || (car.pit_status !== undefined && car.pit_status !== 'track'); }

  function freshMe() {
    return {
      hist: [], yaw: null, last: null, surface: null, pct: null, speed: null, yawRate: null, edge: false, full: false,
      off: false, instant: false, spin: false, offSince: null, spinSince: null, backSince: null, help: false, cause: null
    };
  }

  // settings() hands the section in use (its slow speed, slow cars and show delay).
  function tracker(settings) {
    var m = null;
    function reset() {
      m = { lastT: null, state: null, green: null, len: null, cars: {}, gap: {}, gaps: {}, me: freshMe(), view: { yielding: false, outSince: null, last: null, lastAt: null }, meIdx: null, frames: 0 };
    }
    reset();

    function st() {
      var s = typeof settings === 'function' ? settings() : settings;
      return isObj(s) ? s : {};
    }

    function started(t) { return m.state === 'green' && m.green !== null && t - m.green >= AFTER_GREEN_S; }

    function car(c, t, s) {
      var k = m.cars[c.idx];
      if (!k) k = m.cars[c.idx] = { pct: null, t: null, v: null, off: null, slow: null, fast: null, hazard: null };
      if (k.pct !== null && isNum(m.len) && m.len > 0 && t > k.t) {
        var dt = t - k.t;
        var speed = wrapHalf(c.lap_dist_pct - k.pct) * m.len / dt;
        if (Math.abs(speed) > JUMP_MS || dt > MAX_DT_S) k.v = null;
        else k.v = k.v === null ? Math.max(0, speed) : k.v + (Math.max(0, speed) - k.v) * Math.min(1, dt / SMOOTH_S);
      }
      k.pct = c.lap_dist_pct;
      k.t = t;
      if (c.pit_status !== 'track' || c.on_pit_road === true) {
        k.off = k.slow = k.fast = k.hazard = null;
        return;
      }
      var F = isObj(s.features) ? s.features : {};
      var slowAt = (isNum(s.slow_kmh) ? s.slow_kmh : 60) * KMH;
      var offNow = c.is_off_track === true;
      k.off = stamp(offNow, k.off, t);
      k.slow = stamp(!offNow && k.v !== null && k.v < slowAt, k.slow, t);
      k.fast = stamp(!offNow && k.v !== null && k.v >= slowAt, k.fast, t);
      var kind = null;
      if (since(k.off, t) >= OFF_S) kind = 'off';
      else if (F.slow_cars !== false && started(t) && since(k.slow, t) >= SLOW_S) kind = k.v < STOPPED_MS ? 'stopped' : 'slow';
      if (kind) k.hazard = kind;
      else if (k.hazard && since(k.fast, t) >= CLEAR_S) k.hazard = null;
    }

    // The driver's own car on a new frame: speed over the last second, yaw rate, past the
    // edge, off, instant, spun, and the help with its cause.
    function own(f, me, t, s) {
      var o = m.me;
      var speed = isNum(f.speed_ms) ? f.speed_ms : null;
      o.hist = o.hist.filter(function (h) { return h.t >= t - PEAK_S; });
      if (speed !== null) o.hist.push({ t: t, v: speed });
      var peak = o.hist.reduce(function (a, h) { return Math.max(a, h.v); }, 0);
      o.yawRate = null;
      if (isNum(f.yaw_north_rad)) {
        if (o.yaw && t > o.yaw.t && t - o.yaw.t < YAW_GAP_S) o.yawRate = wrapPi(f.yaw_north_rad - o.yaw.v) / (t - o.yaw.t);
        o.yaw = { t: t, v: f.yaw_north_rad };
      }
      var pct = me.lap_dist_pct;
      var edge = !isNum(pct) || pct < 0;
      if (!edge && o.last && isNum(me.est_time_s) && isNum(o.last.est) && isNum(me.est_lap_s)) {
        var dp = wrapHalf(pct - o.last.pct);
        if (Math.abs(dp) < 0.5 && Math.abs((me.est_time_s - o.last.est) - dp * me.est_lap_s) > EST_JUMP_S) edge = true;
      }
      o.last = isNum(pct) && pct >= 0 ? { pct: pct, est: isNum(me.est_time_s) ? me.est_time_s : null } : null;
      var pits = inPits(me);
      o.surface = isNum(f.player_track_surface) ? f.player_track_surface : null;
      o.pct = isNum(pct) ? pct : null;
      o.speed = speed;
      o.edge = edge;
      o.full = !pits && (o.surface === 0 || edge);
      o.off = !pits && (o.full || me.is_off_track === true);
      o.instant = o.full && ((speed !== null && peak > 0 && speed <= DROP * peak) || (speed !== null && speed < BACK_MS) ||
        (o.yawRate !== null && Math.abs(o.yawRate) >= YAW_RATE));
      o.spin = !pits && !o.off && speed !== null && speed < SPIN_MS && started(t);
      o.offSince = stamp(o.off, o.offSince, t);
      o.spinSince = stamp(o.spin, o.spinSince, t);
      var green = m.state === 'green';
      var delay = (isNum(s.show_delay_ms) ? s.show_delay_ms : 200) / 1000;
      if (!o.help) {
        o.backSince = null;
        if (!green || pits) return;
        if (o.instant || since(o.offSince, t) >= delay) {
          o.help = true;
          o.cause = o.full ? 'full_off' : 'off';
        } else if (since(o.spinSince, t) >= SPIN_S) {
          o.help = true;
          o.cause = 'spin';
        }
        return;
      }
      if (!green || me.on_pit_road === true) {
        o.help = false;
        o.cause = null;
        return;
      }
      if (o.off) o.cause = o.full ? 'full_off' : 'off';
      var back = !o.off && !pits && (o.cause !== 'spin' || (speed !== null && speed > BACK_MS));
      o.backSince = stamp(back, o.backSince, t);
      if (since(o.backSince, t) >= BACK_S) {
        o.help = false;
        o.cause = null;
        o.backSince = null;
      }
    }

    // A frame; true when it was a new one.
    function frame(f) {
      if (!Registry.live(f) || !isNum(f.t)) return false;
      var t = f.t;
      if (m.lastT !== null && t < m.lastT - 1) reset();
      if (m.lastT !== null && t <= m.lastT) return false;
      var s = st();
      var state = isObj(f.session) ? f.session.state : null;
      // Joining a race already running (under green, or under a caution whose restart
      // would not count as a start): its start lies well behind us.
      if (m.lastT === null && (state === 'green' || state === 'caution')) m.green = t - AFTER_GREEN_S;
      else if (state === 'green' && m.state !== 'green' && m.state !== 'caution') m.green = t;
      m.state = state;
      m.len = isNum(f.track_length_m) && f.track_length_m > 0 ? f.track_length_m : null;
      (Array.isArray(f.cars) ? f.cars : []).forEach(function (c) {
        if (isObj(c) && c.is_pace_car !== true && isNum(c.idx) && isNum(c.lap_dist_pct)) car(c, t, s);
      });
      var me = Registry.playerCar(f);
      m.meIdx = me ? me.idx : null;
      if (me) {
        m.gaps = Table.gapsToMe(f, me, m.gap).gaps;
        own(f, me, t, s);
      } else {
        m.gaps = {};
      }
      m.lastT = t;
      m.frames += 1;
      return true;
    }

    return {
      frame: frame, reset: reset, mem: function () { return m; },
      hazardOf: function (idx) { return m.cars[idx] ? m.cars[idx].hazard : null; },
      speedOf: function (idx) { return m.cars[idx] ? m.cars[idx].v : null; }
    };
  }

  function pctOf(general, own, useGeneral) {
    if (useGeneral) return isNum(general) ? general : 100;
    return isNum(own) ? own : 100;
  }

  function one(v) { return (Math.round(v * 10) / 10).toFixed(1); }

  // The badge and place of a car.
  function carOf(c) {
    var hex = typeof c.class_color === 'string' && /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.test(c.class_color.trim())
      ? c.class_color.trim() : '';
    var place = Cell.classPlaceOf(c) || Cell.placeOf(c);
    return {
      number: Cell.plain(c.number), color: hex, dark: hex ? Cell.textOn(hex) === 'num_text_dark' : false,
      place: place ? 'P' + place : ''
    };
  }

  function baseView(s, F, c) {
    var bg = F.show_bg === false ? 0
      : F.use_shared_bg_opacity === true && isNum(c.sharedBg) ? c.sharedBg : (isNum(s.bg_opacity_pct) ? s.bg_opacity_pct : 80);
    var safe = isNum(s.safe_gap_s) ? s.safe_gap_s : 4;
    var win = isNum(s.window_s) ? s.window_s : 8;
    return {
      visible: false, why: '', scale: pctOf(c.generalSize, s.size_pct, F.use_general_size !== false) / 100,
      opacity: pctOf(c.generalOpacity, s.opacity_pct, F.use_general_opacity !== false) / 100, bgPct: bg,
      mode: 'hidden', tone: '', fill: 0, lit: 0, word: '', text: '', car: null, plus: 0, fading: false,
      safeAt: null, safeLabel: (Math.round(safe * 10) / 10) + ' s', safeCell: Math.round(Math.min(1, safe / win) * CELLS),
      show: { car: F.show_car !== false, secs: F.show_secs !== false, plus: F.show_plus !== false, safe: F.safe_mark !== false }
    };
  }

  function fillIn(view, pic) {
    view.mode = pic.mode;
    view.tone = pic.tone;
    view.fill = Math.round(Math.min(1, Math.max(0, pic.fill)) * 1000) / 1000;
    view.lit = Math.round(Math.min(1, Math.max(0, pic.fill)) * CELLS);
    view.word = pic.word;
    view.text = pic.text;
    view.car = pic.car;
    view.plus = pic.plus || 0;
    view.safeAt = pic.mode === 'hazard' ? null : pic.safeAt;
    view.visible = true;
    return view;
  }

  // Rejoin mode: the closest car arriving from behind, Yield inside the safe gap (held
  // 0.7 s after it leaves), Rejoin outside.
  function rejoinPicture(f, s, m, t) {
    var best = null;
    (Array.isArray(f.cars) ? f.cars : []).forEach(function (c) {
      if (!isObj(c) || c.idx === m.meIdx || c.is_pace_car === true || c.pit_status !== 'track' || c.on_pit_road === true ||
          c.is_off_track === true || !isNum(c.lap_dist_pct)) return;
      var g = m.gaps[c.idx];
      if (!isNum(g) || g >= 0) return;
      if (!best || -g < best.arrival) best = { car: c, arrival: -g };
    });
    var safe = isNum(s.safe_gap_s) ? s.safe_gap_s : 4;
    var win = isNum(s.window_s) ? s.window_s : 8;
    var vm = m.view;
    if (best && best.arrival <= safe) {
      vm.yielding = true;
      vm.outSince = null;
    } else if (vm.yielding) {
      if (vm.outSince === null) vm.outSince = t;
      if (t - vm.outSince >= YIELD_HOLD_S) {
        vm.yielding = false;
        vm.outSince = null;
      }
    }
    var yielding = vm.yielding;
    var pic = {
      mode: yielding ? 'yield' : 'rejoin', tone: yielding ? 'near' : 'clear', word: yielding ? 'Yield' : 'Rejoin',
      fill: 0, text: '', car: null, safeAt: Math.min(1, safe / win)
    };
    if (best && best.arrival <= win) {
      pic.fill = 1 - best.arrival / win;
      pic.text = (yielding ? 'in ' : 'next ') + one(best.arrival) + ' s';
      pic.car = carOf(best.car);
    }
    return pic;
  }

  // Hazard mode: the nearest car ahead with a hazard inside the trigger, and how many more.
  function hazardPicture(f, s, m, me, units) {
    if (!isNum(me.lap_dist_pct) || me.lap_dist_pct < 0) return null;
    var len = m.len;
    var mySpeed = isNum(f.speed_ms) ? f.speed_ms : 0;
    var byTime = s.trigger_by === 'time';
    var trigS = isNum(s.trigger_s) ? s.trigger_s : 6;
    var trigM = isNum(s.trigger_m) ? s.trigger_m : 300;
    var list = [];
    (Array.isArray(f.cars) ? f.cars : []).forEach(function (c) {
      if (!isObj(c) || c.idx === m.meIdx || c.is_pace_car === true || !isNum(c.lap_dist_pct)) return;
      var k = m.cars[c.idx];
      if (!k || !k.hazard) return;
      var d = wrapHalf(c.lap_dist_pct - me.lap_dist_pct) * len;
      if (!(d > 0 && d < len / 2)) return;
      var arrival = d / Math.max(1, mySpeed - (k.v === null ? 0 : k.v));
      var fill = byTime ? 1 - arrival / trigS : 1 - d / trigM;
      if (fill < 0) return;
      list.push({ car: c, kind: k.hazard, d: d, arrival: arrival, fill: fill });
    });
    if (!list.length) return null;
    list.sort(function (a, b) { return a.d - b.d; });
    var h = list[0];
    var fill = Math.min(1, h.fill);
    return {
      mode: 'hazard', tone: h.arrival <= NEAR_S || fill >= 0.72 ? 'near' : fill >= 0.4 ? 'mid' : 'far',
      word: WORDS[h.kind], fill: fill, car: carOf(h.car), plus: list.length - 1,
      text: units === 'imperial' ? Math.round(h.d * FEET) + ' ft' : Math.round(h.d) + ' m'
    };
  }

  // ctx: tracker (fed with every frame), sample (`hazard`, `yield`, `rejoin` or true for
  // the hazard sample), frame, now (ms, for the fade), units (`imperial` for feet),
  // generalSize, generalOpacity, sharedBg.
  function compute(frame, settings, ctx) {
    var s = isObj(settings) ? settings : {};
    var F = isObj(s.features) ? s.features : {};
    var c = isObj(ctx) ? ctx : {};
    var view = baseView(s, F, c);
    if (c.sample) return fillIn(view, Demo.picture(c.sample));
    var f = isObj(frame) ? frame : null;
    var me = f ? Registry.playerCar(f) : null;
    if (F.visible === false) view.why = 'the Visible switch is off';
    else if (!Registry.live(f) || !me || !c.tracker) view.why = NO_SESSION;
    else view.why = Registry.carWhy(f, F, true);
    if (view.why) return view;
    var m = c.tracker.mem();
    var t = isNum(m.lastT) ? m.lastT : f.t;
    var pic = null;
    if (m.me.help && F.rejoin_on !== false && m.len !== null) pic = rejoinPicture(f, s, m, t);
    else {
      m.view.yielding = false;
      m.view.outSince = null;
      if (F.hazard_on !== false && m.len !== null) pic = hazardPicture(f, s, m, me, c.units);
    }
    var now = isNum(c.now) ? c.now : 0;
    if (pic) {
      m.view.last = pic;
      m.view.lastAt = now;
      return fillIn(view, pic);
    }
    if (m.view.last && now - m.view.lastAt < FADE_MS) {
      fillIn(view, m.view.last);
      view.fading = true;
      return view;
    }
    m.view.last = null;
    view.why = NOTHING;
    return view;
  }

  // Calls back with the tone's frequency when a hazard or a Yield starts.
  function toneWatch() {
    var was = '';
    return function (view) {
      var mode = isObj(view) && view.visible === true && !view.fading ? view.mode : '';
      var hz = mode !== was && TONE_HZ[mode] ? TONE_HZ[mode] : null;
      was = mode;
      return hz;
    };
  }

  // The diagnostic line of the driver's own car while it is off or being helped.
  function meNote(m, view) {
    var o = m.me;
    function n(v) { return isNum(v) ? v.toFixed(3) : 'none'; }
    return 'rejoin_me surface=' + (o.surface === null ? 'none' : o.surface) + ' off=' + o.off + ' pct=' + n(o.pct) +
      ' speed=' + n(o.speed) + ' yaw_rate=' + n(o.yawRate) + ' edge=' + o.edge + ' full=' + o.full + ' instant=' + o.instant +
      ' on=' + o.help + ' cause=' + (o.cause || 'none') + ' mode=' + (isObj(view) && view.visible ? view.mode : 'hidden');
  }

  var RejoinLogic = {
    tracker: tracker, compute: compute, toneWatch: toneWatch, meNote: meNote, carOf: carOf, CELLS: CELLS,
    WORDS: WORDS, TONE_HZ: TONE_HZ, NOTHING: NOTHING, NO_SESSION: NO_SESSION, FADE_MS: FADE_MS
  };

  root.RejoinLogic = RejoinLogic;
  if (typeof module === 'object' && module.exports) module.exports = RejoinLogic;
})(typeof window !== 'undefined' ? window : globalThis);
