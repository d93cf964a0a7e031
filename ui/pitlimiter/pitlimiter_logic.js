// The Pit Limiter assistant as data: a tracker that learns where pit road starts and
// ends and where the driver's stall is (per track), and how hard the driver brakes (per
// car, and per track and car for the stall); and `compute`, which turns a frame, the
// section and the tracker into one of ten states with the panel's texts. Pure: the
// learned values go through the store handed to the tracker, time comes in as numbers.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var STATES = ['approach_off', 'approach_on', 'to_box', 'pitroad_off', 'brake', 'in_box', 'done', 'to_exit', 'go', 'hidden'];
  var SHOWN_STATES = STATES.slice(0, 9);
  var BRAKE_TIMING = { early: 0.8, normal: 1, late: 1.2 };
  var APPROACH = { short: { m: 200, s: 4 }, normal: { m: 300, s: 6 }, long: { m: 500, s: 8 } };
  var DASH = '\u2014';
  var MINUS = '\u2212';
  var KMH = 3.6;
  var MPH = 2.236936;
  var FT = 3.28084;
  var PSI = 0.145038;
  var PANEL_W = 320;
  var JUST_OUT_MS = 2500;
  var HOLD_SHOWN_MS = 1500;
  var APPROACH_HOLD_M = 1000;
  var APPROACH_HOLD_MS = 20000;
  var LANE_DEFAULT_M = 1500;
  var STALL_LIST_MAX = 5;
  var ENTRY_LIST_MAX = 8;
  var STALL_DECEL_DEFAULT = 8;
  var ENTRY_DECEL_DEFAULT = 6;
  var FLASH_MS = 200;
  var PEAK_NOISE = 0.2;
  var CORNERS = ['LF', 'RF', 'LR', 'RR'];
  var WEAR_COLORS = [[80, '#3F6B4E'], [65, '#6A7A3C'], [50, '#C4A12A'], [35, '#E07A28']];
  var WEAR_LOW = '#E5333F';
  var R_EXITED = 'left pit road (limiter still on)';
  var R_IDLE = 'not near the pits';
  var R_NODATA = 'no pit data';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function isPct(v) { return isNum(v) && v >= 0 && v <= 1; }
  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }

  // ---- geometry on the lap ----

  function fwd(a, b, L) { return ((((b - a) % 1) + 1) % 1) * L; }
  function near(a, b, L) { return (((((b - a) % 1) + 1.5) % 1) - 0.5) * L; }

  // A distance worth showing: ahead within `max`, or just passed (shown as 0).
  function ahead(d, max) {
    if (!isNum(d)) return null;
    if (d >= 0) return d <= max ? d : null;
    return d >= -5 ? 0 : null;
  }

  // Forward distance driven from a to b; a step just backwards counts as none, so a
  // car that rolls back a little never seems to have gone almost a whole lap.
  function gone(a, b, L) {
    var d = fwd(a, b, L);
    return d > L - 50 ? 0 : d;
  }

  function laneLen(points, L) {
    var p = isObj(points) ? points : {};
    if (isPct(p.entry) && isPct(p.exit) && isNum(L) && L > 0) {
      var d = fwd(p.entry, p.exit, L);
      if (d >= 50 && d <= Math.min(3000, L / 2)) return d;
    }
    return LANE_DEFAULT_M;
  }

  // The learned entry, unless it lies at or past the stall (it cannot be one then).
  function entryOf(points, stall, L) {
    var e = isObj(points) ? points.entry : null;
    if (!isPct(e)) return null;
    if (isPct(stall) && near(e, stall, L) < 20) return null;
    return e;
  }

  function inPits(status, surface) {
    return status === 'pit_road' || status === 'pit_stall' || (status === 'tow' && surface === 1);
  }

  function playerCar(frame) {
    var cars = isObj(frame) && Array.isArray(frame.cars) ? frame.cars : [];
    for (var i = 0; i < cars.length; i++) if (isObj(cars[i]) && cars[i].idx === frame.player_idx) return cars[i];
    return null;
  }

  // ---- braking figures ----

  function timing(t) { return BRAKE_TIMING[t] || 1; }
  function mean(list) { return list.reduce(function (a, b) { return a + b; }, 0) / list.length; }

  function decelFor(list, brakeTiming) {
    var l = Array.isArray(list) ? list.filter(isNum) : [];
    var a = l.length ? mean(l) : STALL_DECEL_DEFAULT;
    return clamp(a, 5, 12) * timing(brakeTiming);
  }

  function brakeDist(v, a) { return (v * v) / (2 * a) + 3; }

  // The lower quartile: the driver's gentler stops, so the cue is early rather than late.
  function entryDecelFor(list, brakeTiming) {
    var l = Array.isArray(list) ? list.filter(isNum).sort(function (x, y) { return x - y; }) : [];
    var a = l.length ? l[Math.floor((l.length - 1) * 0.25)] * 0.9 : ENTRY_DECEL_DEFAULT;
    return clamp(a, 5, 14) * timing(brakeTiming);
  }

  function entryBrakeDist(v, limit, a) {
    var lim = isNum(limit) ? limit : 0;
    return Math.max(0, v * v - lim * lim) / (2 * a) + 0.4 * v + 5;
  }

  // ---- tyres ----

  function tyreValue(v) { return Array.isArray(v) ? v.length === 3 && v.every(isNum) : isNum(v); }

  // Each new value replaces the last; a value the frame lacks keeps the one before.
  function mergeTyres(prev, next) {
    if (!isObj(next)) return prev || null;
    var out = {};
    CORNERS.forEach(function (c) {
      var p = isObj(prev) && isObj(prev[c]) ? prev[c] : {};
      var n = isObj(next[c]) ? next[c] : {};
      var o = {};
      ['wear', 'temp_c', 'pressure_kpa', 'cold_kpa'].forEach(function (k) {
        if (tyreValue(n[k])) o[k] = Array.isArray(n[k]) ? n[k].slice() : n[k];
        else if (tyreValue(p[k])) o[k] = p[k];
      });
      out[c] = o;
    });
    return out;
  }

  function wearColor(w) {
    if (!isNum(w)) return null;
    for (var i = 0; i < WEAR_COLORS.length; i++) if (w >= WEAR_COLORS[i][0]) return WEAR_COLORS[i][1];
    return WEAR_LOW;
  }

  // Per corner: wear and temperatures ordered outer, middle, inner (the sim gives left,
  // middle, right, so a right-hand corner reads backwards), and the pressure.
  function tyresView(tyres, imperial) {
    var t = isObj(tyres) ? tyres : {};
    return CORNERS.map(function (c) {
      var x = isObj(t[c]) ? t[c] : {};
      var right = c.charAt(0) === 'R';
      function ordered(k) {
        var v = tyreValue(x[k]) ? x[k].slice() : [null, null, null];
        return right ? v.reverse() : v;
      }
      var wear = ordered('wear');
      var temp = ordered('temp_c');
      var kpa = isNum(x.pressure_kpa) ? x.pressure_kpa : isNum(x.cold_kpa) ? x.cold_kpa : null;
      return {
        id: c,
        wear: wear.map(function (w) { return isNum(w) ? String(Math.round(w)) : DASH; }),
        colors: wear.map(wearColor),
        temps: temp.map(function (v) {
          if (!isNum(v)) return DASH;
          return String(Math.round(imperial ? v * 9 / 5 + 32 : v));
        }),
        tempUnit: imperial ? '\u00B0F' : '\u00B0C',
        pressure: kpa === null ? DASH : imperial ? (kpa * PSI).toFixed(1) : String(Math.round(kpa)),
        pressureUnit: imperial ? 'PSI' : 'kPa'
      };
    });
  }

  // ---- texts ----

  var PLACE_TEXT = {
    entry: ['{} m to entry', '{} ft to entry'], box: ['{} m to box', '{} ft to box'], exit: ['{} m to exit', '{} ft to exit']
  };

  function roundTo(v, step) { return Math.round(v / step) * step; }

  // A distance as a text with its number apart (the text is translated, then the
  // number goes where "{}" stands).
  function distText(m, place, imperial) {
    if (!isNum(m)) return { text: DASH + ' to ' + place };
    if (imperial) {
      var ft = m * FT;
      return { text: PLACE_TEXT[place][1], n: roundTo(ft, ft <= 100 ? 5 : 10) };
    }
    return { text: PLACE_TEXT[place][0], n: roundTo(m, m <= 30 ? 1 : 5) };
  }

  function signed(x) {
    var r = Math.round(x * 10) / 10;
    return (r >= 0 ? '+' : MINUS) + Math.abs(r).toFixed(1);
  }

  // The speed against the limit, in the unit of the theme.
  function speedRow(v, limit, onRoad, imperial) {
    var unit = imperial ? 'mph' : 'km/h';
    if (!isNum(v) || !isNum(limit)) return { delta: DASH, unit: unit, tone: 'none', status: DASH };
    var k = imperial ? MPH : KMH;
    var shown = Math.round((v - limit) * k * 10) / 10;
    var tone = v <= limit + 0.05 ? 'ok' : onRoad && v > limit + 0.6 ? 'over' : 'warn';
    var status = v > limit + 0.05 ? 'Over the limit' : shown <= -1 ? 'Under the limit' : 'At the limit';
    return { delta: signed(shown), unit: unit, tone: tone, status: status };
  }

  function topBar(limiter) {
    if (limiter === true) return { kind: 'on', text: 'Pit limiter on' };
    if (limiter === false) return { kind: 'off', text: 'Pit limiter off' };
    return { kind: 'unknown', text: 'Pit limiter' };
  }

  function flashOffAt(now) { return isNum(now) && Math.floor(now / FLASH_MS) % 2 === 1; }

  // ---- the tracker ----

  function freshState() {
    return {
      key: null, trackId: null, points: { entry: null, exit: null, stall: null }, prev: null, exitAt: null, latch: null,
      carKey: null, pairKey: null, stallList: [], entryList: [], run: null, last: null, srun: null, stopped: false,
      launched: false, stopAt: null, serviceSeen: false, tyres: null, hold: null, fullBrake: false, driver: null,
      shownAt: null
    };
  }

  function listOf(v, lo, hi, max) {
    var l = isObj(v) && Array.isArray(v.list) ? v.list : [];
    return l.filter(function (x) { return isNum(x) && x >= lo && x <= hi; }).slice(-max);
  }

  function tracker(store) {
    var st = freshState();

    // A store that cannot be read or written behaves as empty.
    function load(key) {
      try {
        var v = store && typeof store.load === 'function' ? store.load(key) : null;
        return isObj(v) ? v : null;
      } catch (e) {
        return null;
      }
    }
    function save(key, value) {
      try {
        if (store && typeof store.save === 'function') store.save(key, value);
      } catch (e) { /* behaves as not stored */ }
    }

    function samePoints(a, b) { return a.entry === b.entry && a.exit === b.exit && a.stall === b.stall; }

    function setTrack(frame) {
      var id = frame.track_id;
      var hasId = (typeof id === 'string' && id !== '') || isNum(id);
      var key = hasId ? String(id) : typeof frame.track_name === 'string' && frame.track_name ? frame.track_name : null;
      if (key === st.key) return;
      st.key = key;
      st.trackId = hasId ? String(id) : null;
      var p = st.trackId !== null ? load(st.trackId) : null;
      st.points = {
        entry: p && isPct(p.entry) ? p.entry : null, exit: p && isPct(p.exit) ? p.exit : null,
        stall: p && isPct(p.stall) ? p.stall : null
      };
      st.prev = null;
      st.run = null;
      st.srun = null;
      st.hold = null;
      st.latch = null;
    }

    function setCar(frame) {
      var car = typeof frame.car_path === 'string' && frame.car_path ? frame.car_path : null;
      if (car !== st.carKey) {
        st.carKey = car;
        st.entryList = car ? listOf(load('edecel|' + car), 3, 25, ENTRY_LIST_MAX) : [];
        st.run = null;
        st.last = null;
      }
      var pair = car && st.key !== null ? st.key + '|' + car : null;
      if (pair !== st.pairKey) {
        st.pairKey = pair;
        st.stallList = pair ? listOf(load('decel|' + pair), 3, 20, STALL_LIST_MAX) : [];
      }
    }

    function endEntryRun(count) {
      var r = st.run;
      st.run = null;
      if (!count || !r) return;
      var d = r.tEnd - r.t0;
      var dv = r.v0 - r.vEnd;
      if (d < 0.5 || dv < 8) return;
      var avg = dv / d;
      if (avg < 4 || avg > 25) return;
      st.entryList = st.entryList.concat([avg]).slice(-ENTRY_LIST_MAX);
      save('edecel|' + st.carKey, { list: st.entryList.slice() });
    }

    function entryBraking(frame, car) {
      var v = frame.speed_ms;
      var t = frame.t;
      var surface = frame.player_track_surface;
      var usable = st.carKey && isNum(v) && isNum(t) && car.pit_status === 'track' && surface !== 0 && surface !== -1 &&
        frame.player_mode !== 'spectating';
      if (!usable) {
        endEntryRun(false);
        st.last = null;
        return;
      }
      var last = st.last;
      st.last = { v: v, t: t };
      if (!last) return;
      var dt = t - last.t;
      if (dt < 0.005 || dt > 0.5) {
        endEntryRun(false);
        return;
      }
      var decel = (last.v - v) / dt;
      if (decel >= 3) {
        if (!st.run) st.run = { t0: last.t, v0: last.v };
        st.run.tEnd = t;
        st.run.vEnd = v;
      } else if (st.run) {
        endEntryRun(true);
      }
    }

    function stallBraking(frame, pct, L, onRoad, stall) {
      var v = frame.speed_ms;
      var surface = frame.player_track_surface;
      var prev = st.prev;
      var jump = prev && isPct(prev.pct) && (function () {
        var d = fwd(prev.pct, pct, L);
        return d > 40 && d < L - 5;
      })();
      if (!onRoad || !isNum(v) || !(L > 0) || !isPct(stall) || surface === 0 || surface === -1 || st.launched || jump) {
        st.srun = null;
        return;
      }
      var r = st.srun;
      if (!r) {
        var toStall = fwd(pct, stall, L);
        if (v > 8 && toStall <= 600) st.srun = { peakV: v, peakPct: pct, fixed: false, spoiled: false, lastV: v };
        return;
      }
      if (!r.fixed) {
        // A car held at the limiter wavers a little around its peak; the braking starts
        // where it last ran at that speed, not where the speed first reached it.
        if (v >= r.peakV - PEAK_NOISE) {
          r.peakV = Math.max(r.peakV, v);
          r.peakPct = pct;
        } else if (v < r.peakV - 1) {
          r.fixed = true;
        }
      } else if (v > r.lastV + 1) {
        r.spoiled = true;
      }
      r.lastV = v;
      if (v >= 0.5) return;
      st.srun = null;
      if (!r.fixed || r.spoiled) return;
      var d = fwd(r.peakPct, pct, L);
      var offset = Math.min(fwd(pct, stall, L), fwd(stall, pct, L));
      var a = (r.peakV * r.peakV) / (2 * Math.max(d, 0.1));
      if (offset > 5 || r.peakV < 8 || d < 3 || d > 150 || a < 3 || a > 20) return;
      st.stallList = st.stallList.concat([a]).slice(-STALL_LIST_MAX);
      if (st.pairKey) save('decel|' + st.pairKey, { list: st.stallList.slice() });
    }

    function update(frame, now) {
      if (!isObj(frame)) return;
      setTrack(frame);
      setCar(frame);
      var before = { entry: st.points.entry, exit: st.points.exit, stall: st.points.stall };
      var car = playerCar(frame);
      var pct = car ? car.lap_dist_pct : null;
      if (!car || !isPct(pct)) return;
      var L = frame.track_length_m;
      var status = car.pit_status;
      var surface = frame.player_track_surface;
      var limiter = frame.pit_limiter;
      var onRoad = inPits(status, surface);
      var v = frame.speed_ms;
      var prev = st.prev;
      var lengthOk = isNum(L) && L > 0;

      var simStall = isPct(frame.player_pit_pct) ? frame.player_pit_pct : null;
      if (prev && lengthOk) {
        var stallNow = simStall !== null ? simStall : st.points.stall;
        var step = near(prev.pct, pct, L);
        var drove = step >= 0 && step <= 150;
        if (!prev.inPits && onRoad && prev.status === 'track' && status === 'pit_road' && drove && pct !== st.points.entry) {
          st.points.entry = pct;
        }
        if (prev.inPits && !onRoad) st.latch = { pct: pct, off: limiter === false };
        if (status === 'track' && prev.status === 'pit_road' && drove &&
            (!isPct(stallNow) || near(stallNow, prev.pct, L) > 0)) {
          st.points.exit = prev.pct;
          st.exitAt = now;
          st.stopped = false;
          st.launched = false;
        }
      }

      // The exit latch keeps the panel down after the exit until the car is half a
      // lap on, comes back in, or the driver switches the limiter off and on again.
      if (st.latch) {
        if (onRoad) st.latch = null;
        else if (lengthOk && gone(st.latch.pct, pct, L) > L / 2) st.latch = null;
        else if (limiter === false) st.latch.off = true;
        else if (limiter === true && st.latch.off) st.latch = null;
      }

      entryBraking(frame, car);
      stallBraking(frame, pct, L, onRoad, simStall !== null ? simStall : st.points.stall);

      if (onRoad && isNum(v) && v < 0.5) {
        if (!st.stopped && status === 'pit_stall') {
          st.points.stall = pct;
          st.stopAt = now;
          st.serviceSeen = false;
        }
        st.stopped = true;
      } else if (onRoad && st.stopped && isNum(v) && v > 1) {
        st.launched = true;
      }
      if (!onRoad) {
        st.stopped = false;
        st.launched = false;
      }
      if (st.stopped && isObj(frame.pit_service) && frame.pit_service.active === true) st.serviceSeen = true;

      st.tyres = mergeTyres(st.tyres, frame.tyres);

      if (onRoad || st.latch) st.hold = null;
      if (st.trackId !== null && !samePoints(before, st.points)) {
        save(st.trackId, { entry: st.points.entry, exit: st.points.exit, stall: st.points.stall });
      }
      st.prev = { status: status, pct: pct, speed: v, inPits: onRoad };
    }

    return {
      update: update,
      points: function () { return { entry: st.points.entry, exit: st.points.exit, stall: st.points.stall }; },
      decel: function (t) { return decelFor(st.stallList, t); },
      entryDecel: function (t) { return entryDecelFor(st.entryList, t); },
      lists: function () { return { stall: st.stallList.slice(), entry: st.entryList.slice() }; },
      state: st
    };
  }

  // ---- own When-to-show ----

  function features(settings) { return isObj(settings) && isObj(settings.features) ? settings.features : {}; }

  // Whether the player is driving: on track by the sim's word, or the car moved since the
  // last distinct frame with the camera on it (the same frame again answers the same).
  function driving(frame, st, pct) {
    if (frame.is_on_track === true) return true;
    var cam = frame.cam_car_idx;
    var mine = cam === frame.player_idx;
    var d = st.driver;
    if (d && d.t === frame.t && d.car === cam) return d.moved;
    var moved = !!(mine && d && d.car === cam && isPct(d.pct) && isPct(pct) &&
      Math.abs(near(d.pct, pct, isNum(frame.track_length_m) ? frame.track_length_m : 0)) > 0.5);
    st.driver = { car: cam, pct: pct, t: frame.t, moved: moved };
    return moved;
  }

  function pitWhen(frame, settings, st, now) {
    var F = features(settings);
    var car = playerCar(frame) || {};
    var status = car.pit_status;
    var surface = frame.player_track_surface;
    var camMine = frame.cam_car_idx === frame.player_idx;
    var isDriver = driving(frame, st, car.lap_dist_pct);
    var lane = status === 'pit_road' || status === 'pit_stall' || surface === 1 || surface === 2 || frame.pit_limiter === true;
    var mine = lane && (isDriver || camMine);
    var stale = frame.player_mode === 'spectating' && frame.is_on_track === true &&
      (camMine || frame.cam_car_idx === null || frame.cam_car_idx === undefined);
    var pm = frame.player_mode;
    var asked = frame;
    if ((mine || stale) && (pm === 'spectating' || pm === 'out_of_car' || pm === 'spotting' || frame.is_spotting === true)) {
      asked = Object.assign({}, frame, { player_mode: 'in_car', is_spotting: false });
    }
    var why = Registry.whenWhy(asked, F, { car: true });
    var held = false;
    if (why && (status === 'pit_road' || status === 'pit_stall') && F.visible === true) {
      var kind = Registry.sessionKind(frame);
      var sessionOff = kind && F['show_' + kind] !== true;
      if (!sessionOff && isNum(st.shownAt) && isNum(now) && now - st.shownAt <= HOLD_SHOWN_MS && now >= st.shownAt) {
        held = true;
        why = '';
      }
    }
    return { why: why, held: held, mine: mine, camMine: camMine };
  }

  // ---- compute ----

  function base(settings, ctx) {
    var s = isObj(settings) ? settings : {};
    var F = features(s);
    var size = F.use_general_size !== false && isNum(ctx.generalSize) ? ctx.generalSize : isNum(s.size_pct) ? s.size_pct : 100;
    var op = F.use_general_opacity !== false && isNum(ctx.generalOpacity) ? ctx.generalOpacity
      : isNum(s.opacity_pct) ? s.opacity_pct : 100;
    return {
      visible: false, why: '', scale: size / 100, opacity: op / 100, textScale: 1, w: PANEL_W, state: null,
      top: null, bar: null, speed: null, meta: null, tyres: null, flash: false, flashOff: false, decision: null
    };
  }

  function fixed(v) { return isNum(v) ? v.toFixed(4) : 'none'; }

  function decisionOf(frame, car, w, d) {
    var s = isObj(frame.session) ? frame.session : {};
    function val(v) { return v === undefined || v === null ? 'null' : v; }
    return {
      mine: w.mine, held: w.held, pit_status: val(car.pit_status), player_track_surface: val(frame.player_track_surface),
      pit_limiter: val(frame.pit_limiter), is_on_track: val(frame.is_on_track), is_replay: val(frame.is_replay),
      cam_mine: w.camMine, player_mode: val(frame.player_mode), session_state: val(s.state), track_id: val(frame.track_id),
      lap_dist_pct: fixed(car.lap_dist_pct), speed_kmh: isNum(frame.speed_ms) ? Math.round(frame.speed_ms * KMH) : 'null',
      entry_pct: fixed(d.entry), entry_m: isNum(d.entryM) ? Math.round(d.entryM) : 'none',
      pit_limit_kmh: isNum(frame.pit_limit_ms) ? Math.round(frame.pit_limit_ms * KMH) : 'null', trigger: d.trigger
    };
  }

  function hide(view, why) {
    view.visible = false;
    view.state = 'hidden';
    view.why = why;
    return view;
  }

  function compute(frame, settings, ctx) {
    var c = isObj(ctx) ? ctx : {};
    var view = base(settings, c);
    var s = isObj(settings) ? settings : {};
    var F = features(s);
    var imperial = isObj(c.theme) && c.theme.units === 'imperial';
    if (c.sample) return sampleView(view, c.sample === true ? 'to_box' : c.sample, F, imperial);
    var tr = c.tracker && isObj(c.tracker.state) ? c.tracker : tracker(null);
    var st = tr.state;
    var now = isNum(c.now) ? c.now : 0;
    var f = isObj(frame) ? frame : {};

    var w = c.sharedWhen ? { why: Registry.whenWhy(f, F, { car: true }), held: false, mine: false, camMine: false }
      : pitWhen(f, s, st, now);
    var car = playerCar(f);
    var L = f.track_length_m;
    var pct = car ? car.lap_dist_pct : null;
    var known = !!car && isPct(pct) && isNum(L) && L > 0;
    var d = { entry: null, entryM: null, trigger: 'none' };
    if (w.why || !known) {
      st.fullBrake = false;
      if (Registry.live(f)) view.decision = decisionOf(f, car || {}, w, d);
      return hide(view, w.why || R_NODATA);
    }

    var status = car.pit_status;
    var surface = f.player_track_surface;
    var limiter = f.pit_limiter;
    var v = f.speed_ms;
    var limit = f.pit_limit_ms;
    var onRoad = inPits(status, surface);
    var justOut = !onRoad && isNum(st.exitAt) && now >= st.exitAt && now - st.exitAt < JUST_OUT_MS;
    var points = tr.points();
    var stall = isPct(f.player_pit_pct) ? f.player_pit_pct : points.stall;
    var ap = APPROACH[s.approach] || APPROACH.normal;
    var win = Math.max(ap.m, (isNum(v) ? v : 0) * ap.s);
    var entry = entryOf(points, stall, L);
    var entryNear = entry !== null ? near(pct, entry, L) : null;
    var entryD = !onRoad && entry !== null ? ahead(entryNear, win + 500) : null;
    var slowNear = entry !== null && !onRoad && isNum(v) && isNum(limit) && v <= 1.25 * limit && Math.abs(entryNear) <= 150;
    var exited = !!st.latch && !onRoad;
    var free = !onRoad && !justOut && !exited;
    var inWindow = free && entryD !== null && entryD <= win;
    var trigger = free && limiter === true && (inWindow || surface === 2 || slowNear);
    var laneIn = free && (surface === 2 || surface === 1);

    // The approach hold keeps the panel up from the first cue until pit road, so a
    // limiter switched on early does not flicker the panel on and off.
    if (onRoad || exited || justOut || limiter !== true) {
      st.hold = null;
    } else if (trigger) {
      if (!st.hold) st.hold = { pct: pct, at: now };
    } else if (st.hold) {
      var h = st.hold;
      if ((entry !== null && entryNear < -50) || gone(h.pct, pct, L) > APPROACH_HOLD_M || now - h.at > APPROACH_HOLD_MS ||
          now < h.at) {
        st.hold = null;
      }
    }
    var held = free && limiter === true && !!st.hold;
    var approach = trigger || laneIn || held;
    var idle = !onRoad && !approach && !justOut;

    d.entry = entry;
    d.entryM = entryNear;
    if (onRoad) d.trigger = status === 'pit_stall' || (status === 'tow' && surface === 1) ? 'stall' : 'pit_road';
    else if (surface === 1) d.trigger = 'stall';
    else if (surface === 2) d.trigger = 'approaching_pits';
    else if (trigger) d.trigger = 'limiter_on';
    else if (held) d.trigger = 'approach_hold';
    else if (limiter === true) d.trigger = 'limiter_on';
    else if (s.show === 'always') d.trigger = 'always';
    view.decision = decisionOf(f, car, w, d);

    if (idle && (limiter !== true || exited) && s.show !== 'always') {
      st.fullBrake = false;
      return hide(view, exited && limiter === true ? R_EXITED : R_IDLE);
    }

    view.visible = true;
    if (!w.held) st.shownAt = now;
    view.top = topBar(limiter);
    view.tyres = F.show_tyres === false ? null : tyresView(st.tyres || f.tyres, imperial);
    var row = speedRow(v, limit, onRoad, imperial);
    view.speed = row;

    if (justOut) {
      st.fullBrake = false;
      view.state = 'go';
      view.top = { kind: 'off', text: 'Limiter off' };
      view.bar = { kind: 'go', text: 'GO' };
      view.meta = { text: 'Pit exit crossed' };
      return view;
    }

    var stallD = isPct(stall) ? near(pct, stall, L) : null;
    var stoppedIn = st.stopped && onRoad && isNum(v) && v <= 1;
    if (onRoad && stoppedIn) {
      st.fullBrake = false;
      view.speed = speedOnly(v, imperial);
      var svc = isObj(f.pit_service) ? f.pit_service : {};
      if (st.serviceSeen && svc.active === false) {
        view.state = 'done';
        view.bar = { kind: 'go', text: 'GO' };
        view.meta = { text: 'Service done' };
        return view;
      }
      view.state = 'in_box';
      var since = isNum(st.stopAt) ? Math.max(0, now - st.stopAt) / 1000 : null;
      view.bar = { kind: 'box', text: 'In box', side: since === null ? DASH : since.toFixed(1) + ' s' };
      var rep = isNum(svc.repair_left_s) && svc.repair_left_s > 0 ? svc.repair_left_s
        : isNum(svc.opt_repair_left_s) && svc.opt_repair_left_s > 0 ? svc.opt_repair_left_s : null;
      if (rep !== null) view.meta = { text: 'Repairs {} s left', n: Math.ceil(rep) };
      else view.meta = { text: svc.active === true ? 'Service in progress' : 'Stopped' };
      return view;
    }

    if (onRoad) {
      st.fullBrake = false;
      var lane = laneLen(points, L);
      var pastStall = stallD !== null && stallD < -5;
      var exitMode = st.launched || pastStall;
      var place;
      if (exitMode) {
        var ex = isPct(points.exit) && (!isPct(stall) || near(stall, points.exit, L) > 0) ? points.exit : null;
        place = distText(ex !== null ? ahead(near(pct, ex, L), lane) : null, 'exit', imperial);
      } else {
        var boxD = stallD !== null ? ahead(stallD, lane) : null;
        place = distText(boxD, 'box', imperial);
      }
      if (limiter === false) {
        view.state = 'pitroad_off';
        view.flash = true;
        view.flashOff = flashOffAt(now);
        view.bar = { kind: 'warn', text: 'Turn on limiter' };
        view.meta = place;
      } else if (!exitMode && boxD > 1 && isNum(v) && v > 3 && boxD <= brakeDist(v, tr.decel(s.brake_timing))) {
        view.state = 'brake';
        view.bar = { kind: 'brake', text: 'Brake' };
        view.meta = place;
      } else {
        view.state = exitMode ? 'to_exit' : 'to_box';
        view.bar = Object.assign({ kind: 'dist' }, place);
        view.meta = { text: row.status };
      }
      return view;
    }

    view.state = limiter === true ? 'approach_on' : 'approach_off';
    var over = isNum(v) && isNum(limit) && v > limit + 0.05;
    var cue = approach || (s.show === 'always' && entryD !== null);
    var need = isNum(v) ? entryBrakeDist(v, limit, tr.entryDecel(s.brake_timing)) : null;
    var brakeNow = cue && over && (st.fullBrake || (entryD !== null && entryD <= need) ||
      (entry === null && surface === 2 && !exited));
    st.fullBrake = brakeNow;
    var slow = cue && !brakeNow && over && entryD !== null && entryD <= need + 1.5 * v;
    var entryText = distText(entryD, 'entry', imperial);
    if (brakeNow) view.bar = { kind: 'brake', text: 'Brake' };
    else if (slow) view.bar = { kind: 'slow', text: 'Slow down' };
    else if (limiter === false) view.bar = { kind: 'warn', text: 'Turn on limiter' };
    if (view.bar) {
      view.meta = entryText;
    } else {
      view.bar = Object.assign({ kind: 'dist' }, entryText);
      view.meta = { text: row.status };
    }
    return view;
  }

  // In the box the row shows the car's own speed.
  function speedOnly(v, imperial) {
    var unit = imperial ? 'mph' : 'km/h';
    if (!isNum(v)) return { delta: DASH, unit: unit, tone: 'ok', status: DASH };
    return { delta: signed(v * (imperial ? MPH : KMH)), unit: unit, tone: 'ok', status: '' };
  }

  // ---- the stills ----

  var STILLS = {
    approach_off: { top: 'off', bar: ['warn', 'Turn on limiter'], d: 1.2, tone: 'warn', meta: ['entry', 280] },
    approach_on: { top: 'on', bar: ['dist', 'entry', 280], d: 0, tone: 'ok', meta: 'At the limit' },
    to_box: { top: 'on', bar: ['dist', 'box', 120], d: 0.8, tone: 'warn', meta: 'Over the limit' },
    pitroad_off: { top: 'off', bar: ['warn', 'Turn on limiter'], d: 6, tone: 'over', meta: ['box', 120] },
    brake: { top: 'on', bar: ['brake', 'Brake'], d: -4, tone: 'ok', meta: ['box', 10] },
    in_box: { top: 'on', bar: ['box', 'In box', '12.4 s'], d: 0, tone: 'ok', meta: 'Service in progress' },
    done: { top: 'on', bar: ['go', 'GO'], d: 0, tone: 'ok', meta: 'Service done' },
    to_exit: { top: 'on', bar: ['dist', 'exit', 80], d: 0, tone: 'ok', meta: 'At the limit' },
    go: { top: 'go', bar: ['go', 'GO'], d: 0, tone: 'ok', meta: 'Pit exit crossed' }
  };

  function sampleTyres() {
    function t(w, temps, cold) { return { wear: w, temp_c: temps, cold_kpa: cold }; }
    return {
      LF: t([92, 90, 88], [84, 88, 91], 186), RF: t([86, 83, 79], [95, 90, 86], 188),
      LR: t([95, 94, 93], [78, 80, 82], 182), RR: t([70, 62, 55], [88, 85, 81], 184)
    };
  }

  // A still distance: metres as they stand, feet rounded to 10.
  function stillDist(place, m, imperial) {
    if (!imperial) return { text: PLACE_TEXT[place][0], n: m };
    return { text: PLACE_TEXT[place][1], n: roundTo(m * FT, 10) };
  }

  function sampleView(view, state, F, imperial) {
    var k = STILLS[state];
    if (!k) return hide(view, '');
    view.visible = true;
    view.state = state;
    view.sample = true;
    view.top = k.top === 'go' ? { kind: 'off', text: 'Limiter off' } : topBar(k.top === 'on');
    var b = k.bar;
    if (b[0] === 'dist') view.bar = Object.assign({ kind: 'dist' }, stillDist(b[1], b[2], imperial));
    else view.bar = b[2] ? { kind: b[0], text: b[1], side: b[2] } : { kind: b[0], text: b[1] };
    var delta = imperial ? k.d / 1.609344 : k.d;
    view.speed = {
      delta: signed(delta), unit: imperial ? 'mph' : 'km/h', tone: k.tone,
      status: k.d > 0 ? 'Over the limit' : k.d <= -1 ? 'Under the limit' : 'At the limit'
    };
    view.meta = Array.isArray(k.meta) ? stillDist(k.meta[0], k.meta[1], imperial) : { text: k.meta };
    view.flash = state === 'pitroad_off';
    view.tyres = F.show_tyres === false ? null : tyresView(sampleTyres(), imperial);
    return view;
  }

  // ---- the decision note ----

  var DECISION_KEYS = ['mine', 'held', 'pit_status', 'player_track_surface', 'pit_limiter', 'is_on_track', 'is_replay',
    'cam_mine', 'player_mode', 'session_state', 'track_id', 'lap_dist_pct', 'speed_kmh', 'entry_pct', 'entry_m',
    'pit_limit_kmh', 'trigger'];
  var NOTE_MAX = 300;

  function noteValue(v) {
    var t = String(v);
    // A value is one token: a space or a control character would break the key=value line.
    return t.replace(/[\u0000-\u001f\u007f-\u009f\s]+/g, '_');
  }

  // The decision as note lines: one line while it fits the note limit, else split at a
  // field boundary into the line and its continuation, so no field is ever cut off.
  function decisionNotes(view) {
    var v = isObj(view) ? view : {};
    var rec = isObj(v.decision) ? v.decision : {};
    var fields = ['shown=' + (v.visible === true), 'state=' + (v.visible === true && v.state ? v.state : 'none'),
      'why=' + JSON.stringify(typeof v.why === 'string' ? v.why : '')];
    DECISION_KEYS.forEach(function (k) { fields.push(k + '=' + noteValue(rec[k] === undefined ? 'null' : rec[k])); });
    var lines = [];
    var head = 'pitlimiter_decision';
    var line = head;
    fields.forEach(function (fd) {
      if (line.length + 1 + fd.length > NOTE_MAX && line !== head && line !== head + '+') {
        lines.push(line);
        line = head + '+';
      }
      line += ' ' + fd;
    });
    lines.push(line);
    return lines;
  }

  var PitLimiterLogic = {
    tracker: tracker, compute: compute, pitWhen: pitWhen, brakeDist: brakeDist, decelFor: decelFor,
    entryBrakeDist: entryBrakeDist, entryDecelFor: entryDecelFor, fwd: fwd, near: near, ahead: ahead, laneLen: laneLen,
    entryOf: entryOf, inPits: inPits, tyresView: tyresView, wearColor: wearColor, mergeTyres: mergeTyres,
    speedRow: speedRow, distText: distText, decisionNotes: decisionNotes, sampleTyres: sampleTyres, flashOffAt: flashOffAt,
    STATES: STATES, SHOWN_STATES: SHOWN_STATES, BRAKE_TIMING: BRAKE_TIMING, APPROACH: APPROACH, PANEL_W: PANEL_W,
    JUST_OUT_MS: JUST_OUT_MS, HOLD_SHOWN_MS: HOLD_SHOWN_MS, FLASH_MS: FLASH_MS, NOTE_MAX: NOTE_MAX, STILLS: STILLS
  };

  root.PitLimiterLogic = PitLimiterLogic;
  if (typeof module === 'object' && module.exports) module.exports = PitLimiterLogic;
})(typeof window !== 'undefined' ? window : globalThis);
