// The Delta bar's reading of a frame: which of the sim's own deltas is shown (the chosen
// reference, or a fallback that says so), its texts and tones, the predicted lap, the
// trend, the speed delta against a recorded lap, the sector chips and the reference
// change note. The delta number is the feed's as it stands: never computed, smoothed or
// offset. Also the lap recorder that keeps the laps the speed delta is measured against,
// with the two stores it saves to handed in. Pure: no page, no clock of its own.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Sectors = root.OmbrikSectors || require('../runtime/sectors_shared.js');
  var Features = root.DeltaFeatures || require('./delta_features.js');

  var MIN_SAMPLES = 60;
  var MAX_SAMPLES = 20000;
  var COVER = 0.9;
  var SAME_S = 0.0005;
  var EDGE = 0.02;
  var HOLE = 0.04;
  var WRAP_HI = 0.85;
  var WRAP_LO = 0.15;
  var ALLTIME_MAX = 40;
  var KMH = 3.6;
  var MPH = 2.2369363;
  var MINUS = '\u2212';
  var NO_SPEED = '\u2013';
  var NO_SESSION = 'no iRacing session (or you are not in a car)';
  var TAG_AUTO = 'vs session best (no reference lap)';
  var TAG_WAITING = 'vs my best (waiting)';

  var REF_LABEL = {};
  var REF_OF = {};
  Features.REFS.forEach(function (r) {
    REF_LABEL[r.id] = r.short;
    REF_OF[r.id] = r;
  });

  var noRefLapNow = false;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pos(v) { return isNum(v) && v > 0; }
  function round3(v) { return Math.round(v * 1000) / 1000; }

  // ---- texts ----

  function deltaText(s) {
    if (!isNum(s)) return '-.--';
    var a = Math.round(Math.abs(s) * 100 + 1e-9) / 100;
    if (a === 0) return '0.00';
    return (s > 0 ? '+' : MINUS) + a.toFixed(2);
  }

  function deltaTone(s, valid) {
    if (!valid || !isNum(s)) return 'none';
    return s < 0 ? 'faster' : s > 0 ? 'slower' : 'even';
  }

  function lapText(t) {
    if (!pos(t)) return '-:--.---';
    var ms = Math.round(t * 1000);
    var m = Math.floor(ms / 60000);
    var rest = (ms - m * 60000) / 1000;
    return m + ':' + (rest < 10 ? '0' : '') + rest.toFixed(3);
  }

  function speedDeltaText(ms, units) {
    var unit = units === 'imperial' ? ' mph' : ' km/h';
    if (!isNum(ms)) return { text: NO_SPEED, tone: 'none' };
    var v = Math.round(ms * (units === 'imperial' ? MPH : KMH));
    if (v === 0) return { text: '0' + unit, tone: 'even' };
    return { text: (v > 0 ? '+' + v : MINUS + Math.abs(v)) + unit, tone: v > 0 ? 'faster' : 'slower' };
  }

  function trendOf(dd) {
    if (!isNum(dd) || dd === 0) return '';
    return dd < 0 ? 'gaining' : 'losing';
  }

  function barOf(s, scale) {
    if (!isNum(s) || s === 0) return { dir: 'none', len: 0 };
    var full = isNum(scale) && scale > 0 ? scale : 1;
    return { dir: s < 0 ? 'left' : 'right', len: round3(Math.min(1, Math.abs(s) / full)) };
  }

  function unitsOf(settings, theme, frame) {
    var u = isObj(settings) ? settings.speed_units : null;
    if (u === 'metric' || u === 'imperial') return u;
    var t = isObj(theme) ? theme.units : null;
    if (t === 'metric' || t === 'imperial') return t;
    var fuel = isObj(frame) && isObj(frame.fuel) ? frame.fuel : {};
    return fuel.display_units === 'imperial' ? 'imperial' : 'metric';
  }

  // ---- which reference is shown ----

  function entryOf(frame, id) {
    var all = isObj(frame) && isObj(frame.lap_delta) ? frame.lap_delta : {};
    return isObj(all[id]) ? all[id] : null;
  }

  function ok(frame, id) {
    var e = entryOf(frame, id);
    return !!e && e.ok === true && isNum(e.s);
  }

  function noRef(v) { return v === undefined ? noRefLapNow : v === true; }

  function shownRef(frame, settings, noRefLap) {
    var st = isObj(settings) ? settings : {};
    var chosen = Features.REF_IDS.indexOf(st.reference) >= 0 ? st.reference : 'best';
    var F = isObj(st.features) ? st.features : {};
    if (noRef(noRefLap) && chosen === 'best' && !ok(frame, 'best') && ok(frame, 'session_best')) return 'session_best';
    if (chosen === 'best' || F.mybest_fallback === false || ok(frame, chosen) || !ok(frame, 'best')) return chosen;
    return 'best';
  }

  function autoSession(frame, settings, noRefLap) {
    var st = isObj(settings) ? settings : {};
    return st.reference !== 'session_best' && shownRef(frame, settings, noRefLap) === 'session_best';
  }

  function setNoRefLap(v) { noRefLapNow = v === true; }

  // ---- the reference lap time ----

  function refPick(ref, car, stored) {
    var c = isObj(car) ? car : {};
    var s = isObj(stored) ? stored : {};
    if (ref === 'best' || ref === 'session_best') {
      if (pos(c.best_lap_s)) return { time: c.best_lap_s, src: 'best_lap_s' };
      if (ref === 'best' && pos(s.allTime)) return { time: s.allTime, src: 'all_time' };
      if (pos(s.best)) return { time: s.best, src: 'session_best' };
      if (pos(s.fastest)) return { time: s.fastest, src: 'session_best' };
      return { time: null, src: 'none' };
    }
    if (ref === 'last') {
      if (pos(c.last_lap_s)) return { time: c.last_lap_s, src: 'last_lap_s' };
      if (pos(s.last)) return { time: s.last, src: 'last' };
    }
    return { time: null, src: 'none' };
  }

  function refTime(ref, car, stored) { return refPick(ref, car, stored).time; }
  function refTimeSrc(ref, car, stored) { return refPick(ref, car, stored).src; }

  // ---- speed at a lap distance ----

  function speedAt(trace, pct) {
    if (!Array.isArray(trace) || trace.length < 2 || !isNum(pct)) return null;
    var n = trace.length;
    if (pct < trace[0][0]) return trace[0][0] - pct <= EDGE ? trace[0][1] : null;
    if (pct > trace[n - 1][0]) return pct - trace[n - 1][0] <= EDGE ? trace[n - 1][1] : null;
    var lo = 0;
    var hi = n - 1;
    while (hi - lo > 1) {
      var mid = (lo + hi) >> 1;
      if (trace[mid][0] <= pct) lo = mid;
      else hi = mid;
    }
    var a = trace[lo];
    var b = trace[hi];
    if (b[0] - a[0] > HOLE) return null;
    if (b[0] === a[0]) return a[1];
    return a[1] + (b[1] - a[1]) * (pct - a[0]) / (b[0] - a[0]);
  }

  // ---- sector chips ----

  function sectorChips(chips, valid) {
    if (!Array.isArray(chips)) return [];
    return chips.map(function (c) {
      var d = valid && c && isNum(c.d) ? c.d : null;
      return { label: String(c && c.label || ''), state: String(c && c.state || 'todo'), cur: !!c && c.state === 'live',
        text: Sectors.chipText(d), tone: Sectors.toneOf(d) };
    });
  }

  // ---- compute ----

  var playerCar = Registry.playerCar;

  function lapPct(frame, car) {
    var p = isObj(frame) ? frame.player_lap_dist_pct : null;
    if (isNum(p) && p >= 0 && p <= 1) return p;
    p = isObj(car) ? car.lap_dist_pct : null;
    return isNum(p) && p >= 0 && p <= 1 ? p : null;
  }

  function inPits(car) {
    var c = isObj(car) ? car : {};
    return c.pit_status === 'pit_road' || c.pit_status === 'pit_stall' || c.on_pit_road === true;
  }

  function outLap(car) {
    var c = isObj(car) ? car : {};
    return c.out_lap === true || (isNum(c.lap) && c.lap <= 0);
  }

  function base(settings, ctx) {
    var s = isObj(settings) ? settings : {};
    var F = isObj(s.features) ? s.features : {};
    var size = F.use_general_size !== false && isNum(ctx.generalSize) ? ctx.generalSize : isNum(s.size_pct) ? s.size_pct : 100;
    var op = F.use_general_opacity !== false && isNum(ctx.generalOpacity) ? ctx.generalOpacity
      : isNum(s.opacity_pct) ? s.opacity_pct : 100;
    return {
      visible: false, why: '', scale: size / 100, opacity: op / 100, textScale: 1, bg: F.show_bg !== false,
      outline: s.outline || 'normal'
    };
  }

  function speedOf(frame, car, ctx, units) {
    var trace = Array.isArray(ctx.speedRef) && ctx.speedRef.length >= 2 ? ctx.speedRef : null;
    var v = null;
    var reason = '';
    if (!trace) {
      if (ctx.sample && isNum(ctx.sampleSpeed)) v = ctx.sampleSpeed;
      else reason = ctx.anyLap ? 'no_trace' : 'waiting_for_lap';
    } else if (inPits(car)) {
      reason = 'in_pit';
    } else if (outLap(car)) {
      reason = 'out_lap';
    } else {
      var pct = lapPct(frame, car);
      var speed = isObj(frame) ? frame.speed_ms : null;
      if (pct === null || !isNum(speed)) {
        reason = 'no_speed_or_distance';
      } else {
        var ref = speedAt(trace, pct);
        if (ref === null) reason = 'no_trace_here';
        else v = speed - ref;
      }
    }
    var t = speedDeltaText(v, units);
    return { text: t.text, tone: t.tone, ms: v === null ? null : round3(v), reason: reason };
  }

  // ctx: theme, now (ms), speedRef, anyLap, stored {allTime, best, fastest, last},
  // sectors {chips}, toastUntil, hotkey, sample, sampleSpeed, noRefLap, generalSize,
  // generalOpacity.
  function compute(frame, settings, ctx) {
    var c = isObj(ctx) ? ctx : {};
    var st = Features.normalize(settings);
    var F = st.features;
    var view = base(st, c);
    var f = isObj(frame) ? frame : null;
    var why = '';
    if (c.sample) {
      if (F.visible !== true) why = 'the Visible switch is off';
    } else {
      why = Registry.whenWhy(f, F, { car: true });
      if (!why && (!Registry.live(f) || !playerCar(f))) why = NO_SESSION;
    }
    if (why) {
      view.why = why;
      return view;
    }
    var car = playerCar(f) || {};
    var noRefLap = c.noRefLap === undefined ? noRefLapNow : c.noRefLap === true;
    var chosen = st.reference;
    var shown = shownRef(f, st, noRefLap);
    var auto = chosen !== 'session_best' && shown === 'session_best';
    var fallback = shown !== chosen;
    var d = entryOf(f, shown) || {};
    var valid = ok(f, shown);
    var s = valid ? d.s : null;
    var ref = refPick(shown, car, c.stored);
    var units = unitsOf(st, c.theme, f);

    view.visible = true;
    view.chosen = chosen;
    view.shown = shown;
    view.auto = auto;
    view.fallback = fallback;
    view.valid = valid;
    view.tag = auto ? TAG_AUTO : fallback ? TAG_WAITING : REF_OF[chosen].tag;
    view.delta = { text: deltaText(s), tone: deltaTone(s, valid) };
    view.trend = valid ? trendOf(d.dd) : '';
    view.bar = valid ? barOf(s, st.bar_scale_s) : { dir: 'none', len: 0 };
    view.refLabel = REF_LABEL[shown];
    view.refTime = { text: lapText(ref.time), time: ref.time, src: ref.src, on: F.show_ref_time === true };
    var pred = valid && pos(ref.time) ? ref.time + s : null;
    view.pred = { text: lapText(pred), valid: pred !== null, on: F.show_pred === true };
    view.speed = F.show_corner === true ? speedOf(f, car, c, units) : null;
    view.units = units;
    view.sectors = F.show_sectors === true ? sectorChips(isObj(c.sectors) ? c.sectors.chips : null, valid) : null;
    var now = isNum(c.now) ? c.now : 0;
    view.toast = F.show_toast === true && isNum(c.toastUntil) && now < c.toastUntil
      ? { text: 'Ref', name: REF_OF[chosen].toast, key: typeof c.hotkey === 'string' ? c.hotkey : st.ref_key } : null;
    return view;
  }

  // ---- the lap recorder ----

  function numericPairs(list) {
    return (Array.isArray(list) ? list : []).filter(function (p) {
      return Array.isArray(p) && isNum(p[0]) && isNum(p[1]);
    });
  }

  function sortedOf(list) {
    return numericPairs(list).slice().sort(function (a, b) { return a[0] - b[0]; });
  }

  function usable(lap) { return !!lap && Array.isArray(lap.sorted) && lap.sorted.length >= MIN_SAMPLES; }

  function pack(lap) {
    if (!lap) return null;
    return {
      sorted: lap.sorted.map(function (p) { return [Math.round(p[0] * 1e5) / 1e5, Math.round(p[1] * 100) / 100]; }),
      time: pos(lap.time) ? lap.time : null
    };
  }

  function unpack(p) {
    if (!isObj(p)) return null;
    var sorted = sortedOf(p.sorted);
    if (sorted.length < MIN_SAMPLES) return null;
    return { trace: sorted, sorted: sorted, time: pos(p.time) ? p.time : null };
  }

  function fresh(ref) {
    return {
      session: null, persist: null, cur: [], curLap: null, curPit: false, last: null, best: null, fastest: null,
      allTime: null, carKey: null, bestTime: null, pending: null, pendingBefore: null, prevLast: null, seenLast: null,
      ref: ref, lastPct: null
    };
  }

  function refWord(id) {
    if (id === 'last') return 'last';
    if (id === 'session_best' || id === 'session_optimal') return 'sess';
    return 'my';
  }

  // store: {load() -> slot or null, save(slot)}; allStore: {load() -> {carKey: lap},
  // save(map)}. A store that fails is ignored: the recorder goes on in memory.
  function cornerTracker(store, allStore) {
    var st = fresh('my');

    function tryLoad(s) {
      try { return s && typeof s.load === 'function' ? s.load() : null; } catch (e) { return null; }
    }
    function trySave(s, v) {
      try { if (s && typeof s.save === 'function') s.save(v); } catch (e) { /* kept in memory */ }
    }

    function saveSlot() {
      if (!st.persist) return;
      trySave(store, { key: st.persist, best: pack(st.best), last: pack(st.last), fastest: pack(st.fastest),
        bestTime: st.bestTime });
    }

    function offerAllTime(lap) {
      if (!pos(lap.time) || !st.carKey) return;
      if (st.allTime && pos(st.allTime.time) && !(lap.time < st.allTime.time - SAME_S)) return;
      st.allTime = lap;
      var all = tryLoad(allStore);
      all = isObj(all) ? all : {};
      delete all[st.carKey];
      all[st.carKey] = pack(lap);
      var keys = Object.keys(all);
      while (keys.length > ALLTIME_MAX) delete all[keys.shift()];
      trySave(allStore, all);
    }

    function offerFastest(lap) {
      if (!pos(lap.time)) return;
      if (st.fastest && pos(st.fastest.time) && !(lap.time < st.fastest.time - SAME_S)) return;
      st.fastest = lap;
    }

    function finish() {
      var lap = st.cur;
      var pit = st.curPit;
      st.cur = [];
      // A lap that is not kept does not leave the one before waiting for its time: the
      // sim's next lap time is this lap's.
      st.pending = null;
      if (pit || lap.length < MIN_SAMPLES) return;
      var sorted = sortedOf(lap);
      if (sorted.length < MIN_SAMPLES || sorted[sorted.length - 1][0] - sorted[0][0] < COVER) return;
      var rec = { trace: lap, sorted: sorted, time: null };
      st.last = rec;
      st.pending = rec;
      st.pendingBefore = st.prevLast;
      saveSlot();
    }

    function decide(s) {
      var lap = st.pending;
      if (!lap || !pos(s.lastLap) || s.lastLap === st.pendingBefore) return;
      lap.time = s.lastLap;
      var counted = pos(s.bestLap) && Math.abs(s.bestLap - s.lastLap) <= SAME_S;
      if (counted && (st.bestTime === null || s.lastLap <= st.bestTime + SAME_S)) {
        st.best = lap;
        st.bestTime = s.lastLap;
      }
      if (counted) offerAllTime(lap);
      offerFastest(lap);
      st.pending = null;
      saveSlot();
    }

    function adopt(s) {
      if (!pos(s.bestLap) || !st.last || !pos(st.last.time)) return;
      if (st.best && pos(st.best.time) && Math.abs(st.best.time - s.bestLap) <= SAME_S) return;
      if (Math.abs(st.last.time - s.bestLap) > SAME_S) return;
      if (st.best && pos(st.best.time) && st.last.time > st.best.time + SAME_S) return;
      st.best = st.last;
      st.bestTime = st.last.time;
      offerAllTime(st.last);
      saveSlot();
    }

    function feed(s) {
      if (!isObj(s) || !isNum(s.pct) || !isNum(s.speed)) return;
      if (s.session !== st.session) {
        st = fresh(st.ref);
        st.session = s.session;
        st.persist = typeof s.persist === 'string' && s.persist ? s.persist : null;
        var slot = st.persist ? tryLoad(store) : null;
        if (isObj(slot) && slot.key === st.persist) {
          st.best = unpack(slot.best);
          st.last = unpack(slot.last);
          st.fastest = unpack(slot.fastest);
          st.bestTime = pos(slot.bestTime) ? slot.bestTime : null;
        }
      }
      if (typeof s.carKey === 'string' && s.carKey && s.carKey !== st.carKey) {
        st.carKey = s.carKey;
        var all = tryLoad(allStore);
        st.allTime = isObj(all) && Object.prototype.hasOwnProperty.call(all, s.carKey) ? unpack(all[s.carKey]) : null;
      }
      var wrapped = isNum(st.lastPct) && st.lastPct > WRAP_HI && s.pct < WRAP_LO;
      var newLap = st.curLap !== null && isNum(s.lap) && s.lap !== st.curLap && s.pct < WRAP_LO;
      if (wrapped || newLap) {
        finish();
        st.curPit = false;
      }
      decide(s);
      adopt(s);
      if (isNum(s.lap)) st.curLap = s.lap;
      if (s.inPit === true) st.curPit = true;
      st.cur.push([s.pct, s.speed]);
      if (st.cur.length > MAX_SAMPLES) st.cur.splice(0, st.cur.length - MAX_SAMPLES);
      st.lastPct = s.pct;
      st.prevLast = isNum(s.lastLap) ? s.lastLap : null;
      if (isNum(s.lastLap)) st.seenLast = s.lastLap;
    }

    function refLap() {
      var sess = usable(st.best) ? st.best : usable(st.fastest) ? st.fastest : usable(st.last) ? st.last : null;
      if (st.ref === 'last') return usable(st.last) ? st.last : null;
      if (st.ref === 'sess') return sess;
      return usable(st.allTime) ? st.allTime : sess;
    }

    return {
      feed: feed,
      setRef: function (id) { st.ref = refWord(id); },
      state: function () { return st; },
      anyLap: function () { return !!(st.last || st.best || st.fastest || st.allTime); },
      refTrace: function () {
        var lap = refLap();
        return lap ? lap.sorted : null;
      },
      // The recorded laps' times, as the reference time's stand-ins.
      times: function () {
        function t(l) { return l && pos(l.time) ? l.time : null; }
        return { allTime: t(st.allTime), best: t(st.best), fastest: t(st.fastest), last: t(st.last) };
      },
      hasAllTime: function () { return usable(st.allTime); }
    };
  }

  // The recorder's sample of one frame.
  function sampleOf(frame, now) {
    var f = isObj(frame) ? frame : {};
    var car = playerCar(f) || {};
    var s = isObj(f.session) ? f.session : {};
    function part(v) { return v === undefined || v === null ? '' : String(v); }
    var known = s.session_id !== undefined && s.session_id !== null && s.session_num !== undefined && s.session_num !== null;
    var persist = known ? [part(s.session_id), part(s.session_num), part(s.session_type)].join('|') : null;
    var hasCar = f.track_id !== undefined && f.track_id !== null && f.track_id !== '' &&
      typeof f.car_path === 'string' && f.car_path !== '';
    return {
      pct: lapPct(f, car), speed: isNum(f.speed_ms) ? f.speed_ms : null, lap: isNum(car.lap) ? car.lap : null,
      lastLap: isNum(car.last_lap_s) ? car.last_lap_s : null, bestLap: isNum(car.best_lap_s) ? car.best_lap_s : null,
      inPit: inPits(car), session: [part(s.session_id), part(s.session_num), part(s.session_type), part(s.change)].join('|'),
      persist: persist, carKey: hasCar ? String(f.track_id) + '|' + f.car_path : null, now: now
    };
  }

  var DeltaLogic = {
    compute: compute, shownRef: shownRef, autoSession: autoSession, setNoRefLap: setNoRefLap, speedAt: speedAt,
    cornerTracker: cornerTracker, sampleOf: sampleOf, deltaText: deltaText, deltaTone: deltaTone, lapText: lapText,
    speedDeltaText: speedDeltaText, trendOf: trendOf, barOf: barOf, unitsOf: unitsOf, refTime: refTime,
    refTimeSrc: refTimeSrc, sectorChips: sectorChips, pack: pack, unpack: unpack, playerCar: playerCar,
    REF_LABEL: REF_LABEL, MIN_SAMPLES: MIN_SAMPLES, MAX_SAMPLES: MAX_SAMPLES, ALLTIME_MAX: ALLTIME_MAX,
    NO_SESSION: NO_SESSION, TAG_AUTO: TAG_AUTO, TAG_WAITING: TAG_WAITING
  };

  root.DeltaLogic = DeltaLogic;
  if (typeof module === 'object' && module.exports) module.exports = DeltaLogic;
})(typeof window !== 'undefined' ? window : globalThis);
