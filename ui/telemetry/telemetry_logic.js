// The Telemetry overlay's reading of the feed: the lap recorder fed with every frame and
// every fast input sample (the live pedal trace, the samples by lap distance, the laps
// and the best one, gear shifts), the corner verdict of a lap against a reference, and
// the view of each of the five views in a compact or an expanded layout. Laps are lined
// up with the reference by lap distance, never by time. Pure: no page, no clock of its
// own (the times it is given are the feed's and the page's).
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Features = root.TelemetryFeatures || require('./telemetry_features.js');

  // The reference module is looked up when used: the page loads it beside this one.
  function Ref() { return root.OmbrikTelemetryRef || require('./telemetry_ref.js'); }

  var TRACE_S = 8;
  var TRACE_MAX = 900;
  var DIST_S = 20;
  var DIST_MAX = 1500;
  var FRAME_FILL_S = 0.15;
  var JUMP_S = 2;
  var SHIFT_HOLD_S = 0.1;
  var SHIFT_FLASH_S = 0.3;
  var CAM_HOLD_S = 1.5;
  var HIDE_HOLD_S = 1.5;
  var BUCKETS = 240;
  var HOLD_SAMPLES = 3;
  var CLEARS_KEPT = 20;
  var LAPS_KEPT = 5;
  var MIN_LAP_SAMPLES = 50;
  var START_MAX = 0.03;
  var END_MIN = 0.97;
  var GAP_MAX = 0.05;
  var BACK_MAX = 0.02;
  var SKIP_MAX = 0.06;
  var BRAKE_ON = 0.10;
  var THROTTLE_BACK = 0.9;
  var KMH = 3.6;
  var MPH = 2.236936;
  var DASH = '\u2013';
  var MINUS = '\u2212';
  var DEFAULT_LEN = 4000;
  var NO_REF_WHY = 'no reference lap for this track and car';
  var NO_FRAME_WHY = 'no iRacing session (Show when offline is off)';
  var VISIBLE_OFF = 'the Visible switch is off';

  var TIPS = {
    early: 'Brake later: aim for the {board} m board.',
    late: 'Brake a little earlier: you ran past the reference board ({board} m).',
    soft: 'Press harder at the start, then ease off.',
    slow: 'Carry more speed to the apex ({ref} km/h there).',
    throttle: 'Back on the throttle earlier on the exit.',
    good: 'Matches the reference: keep it.'
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function numOr(v) { return isNum(v) ? v : null; }
  function r3(v) { return Math.round(v * 1000) / 1000; }
  function clamp(v, a, b) { return Math.max(a, Math.min(b, v)); }
  function wrap01(v) { return v - Math.floor(v); }
  function last(a) { return a.length ? a[a.length - 1] : undefined; }

  // ---- texts ----

  function lapTime(s) {
    if (!isNum(s) || s <= 0) return DASH;
    var ms = Math.round(s * 1000);
    var m = Math.floor(ms / 60000);
    var rest = (ms - m * 60000) / 1000;
    return m + ':' + (rest < 10 ? '0' : '') + rest.toFixed(3);
  }

  function sgn(v, d) {
    var dec = isNum(d) ? d : 3;
    if (!isNum(v)) return DASH;
    var t = Math.abs(v).toFixed(dec);
    if (Number(t) === 0) return (0).toFixed(dec);
    return (v > 0 ? '+' : MINUS) + t;
  }

  function ordinal(n) {
    if (!isNum(n)) return DASH;
    var k = Math.round(n);
    var a = Math.abs(k) % 100;
    if (a >= 11 && a <= 13) return k + 'th';
    var d = a % 10;
    return k + (d === 1 ? 'st' : d === 2 ? 'nd' : d === 3 ? 'rd' : 'th');
  }

  function gearText(g) {
    if (!isNum(g)) return DASH;
    return g === 0 ? 'N' : g < 0 ? 'R' : String(Math.round(g));
  }

  // A whole-number difference as "+3", "−3" or "±0"; "–" when unknown.
  function wholeDiff(v) {
    if (!isNum(v)) return DASH;
    var k = Math.round(v);
    return k === 0 ? '\u00B10' : (k > 0 ? '+' : MINUS) + Math.abs(k);
  }

  // ---- the recorder ----

  function newLap(t0, pct, lapNo) {
    return { pct: [], t: [], speed: [], throttle: [], brake: [], steer: [], gear: [], clutch: [], lat: [], lon: [],
      shifts: [], lap_s: null, lap: lapNo, t0: t0, startPct: pct, bad: false, lastFrameT: null };
  }

  function freshState() {
    return {
      cur: null, laps: [], best: null, lastPct: null, lastT: null, trace: [], dist: [], gearNow: null, pend: null,
      lastShift: null, fastT: null, clutchSeen: false, back: 0, lastReplay: null, camSince: null, hideSince: null,
      hideWhy: '', carIn: null, doneLap: null, doneAt: {}, lastLapS: null, seq: 0,
      stats: { late: 0, dropped: 0, clears: [], cleared: 0, frameFill: 0, holds: 0 }
    };
  }

  function pedal(v) { return isNum(v) ? v : null; }

  // One row [t, throttle, brake, clutch] into the live trace at its time.
  function addTrace(r, row) {
    var tr = r.trace;
    var newest = tr.length ? tr[tr.length - 1][0] : null;
    if (newest === null || row[0] > newest) {
      tr.push(row);
    } else if (row[0] < newest - TRACE_S) {
      r.stats.dropped++;
      return;
    } else {
      var i = tr.length - 1;
      while (i >= 0 && tr[i][0] > row[0]) i--;
      if (i >= 0 && tr[i][0] === row[0]) return;
      tr.splice(i + 1, 0, row);
      r.stats.late++;
      r.traceEdits = (r.traceEdits || 0) + 1;
    }
    r.traceRev = (r.traceRev || 0) + 1;
    if (row[3] !== null) r.clutchSeen = true;
    var top = tr[tr.length - 1][0];
    var cut = 0;
    while (cut < tr.length && tr[cut][0] < top - TRACE_S) cut++;
    if (tr.length - cut > TRACE_MAX) cut = tr.length - TRACE_MAX;
    if (cut > 0) tr.splice(0, cut);
  }

  function clearTrace(r, why, oldT, newT) {
    r.trace = [];
    r.traceRev = (r.traceRev || 0) + 1;
    r.traceEdits = (r.traceEdits || 0) + 1;
    r.stats.cleared = (r.stats.cleared || 0) + 1;
    r.stats.clears.push({ why: why, old_t: oldT, new_t: newT });
    if (r.stats.clears.length > CLEARS_KEPT) r.stats.clears.splice(0, r.stats.clears.length - CLEARS_KEPT);
  }

  // Gear shifts: a new forward gear counts once it was seen unchanged for SHIFT_HOLD_S.
  function shiftStep(r, gear, t, inPits, speedMs) {
    if (!isNum(gear) || !isNum(t)) return null;
    if (gear <= 0) {
      r.pend = null;
      if (gear < 0) r.gearNow = gear;
      return null;
    }
    if (!isNum(r.gearNow) || r.gearNow <= 0 || inPits || !(isNum(speedMs) && speedMs >= 2)) {
      r.gearNow = gear;
      r.pend = null;
      return null;
    }
    if (gear === r.gearNow) {
      r.pend = null;
      return null;
    }
    if (!r.pend || r.pend.gear !== gear) {
      r.pend = { gear: gear, since: t };
      if (SHIFT_HOLD_S > 0) return null;
    }
    if (t - r.pend.since < SHIFT_HOLD_S) return null;
    var s = { from: r.gearNow, to: gear, dir: gear > r.gearNow ? 'up' : 'down', t: r.pend.since };
    r.gearNow = gear;
    r.pend = null;
    r.lastShift = s;
    return s;
  }

  function shiftFlash(r, t) {
    if (!r || !r.lastShift || !isNum(t)) return '';
    var age = t - r.lastShift.t;
    return age >= 0 && age <= SHIFT_FLASH_S + 1e-9 ? r.lastShift.dir : '';
  }

  function camOther(frame) {
    return isObj(frame) && frame.player_mode === 'spectating' && isNum(frame.cam_car_idx) && frame.cam_car_idx >= 0 &&
      frame.cam_car_idx !== frame.player_idx;
  }

  function camOtherHeld(frame, r) {
    return camOther(frame) && !!r && isNum(r.camSince) && isNum(frame.t) && frame.t - r.camSince >= CAM_HOLD_S;
  }

  function inPitsOf(frame) {
    var car = Registry.playerCar(frame);
    var pits = !!car && ((typeof car.pit_status === 'string' && car.pit_status !== 'track') || car.on_pit_road === true);
    return pits || frame.is_on_track === false;
  }

  function lapKept(lap) {
    var n = lap.pct.length;
    if (lap.bad || n < MIN_LAP_SAMPLES || lap.pct[0] > START_MAX || lap.pct[n - 1] < END_MIN) return false;
    for (var i = 1; i < n; i++) if (lap.pct[i] - lap.pct[i - 1] > GAP_MAX) return false;
    return true;
  }

  function recorder() {
    var r = freshState();

    // The lap being recorded ends at the line. Its time is the sim's last lap time when
    // the sim posted it at this line (it changed), else the lap's own clock carried to
    // the line: the sim posts the new time a frame or two late.
    function close(frame, t, pct) {
      var lap = r.cur;
      if (!lap || !lapKept(lap)) return null;
      var car = Registry.playerCar(frame);
      var posted = car && isNum(car.last_lap_s) && car.last_lap_s > 0 && car.last_lap_s !== r.lastLapS ? car.last_lap_s : null;
      var n = lap.pct.length;
      var clockAt = lap.t[n - 1];
      if (posted === null && isNum(lap.lastFrameT) && isNum(clockAt)) {
        var p0 = lap.pct[n - 1];
        var tc = lap.lastFrameT + ((1 - p0) / (1 - p0 + pct)) * (t - lap.lastFrameT);
        clockAt += tc - lap.lastFrameT;
      }
      lap.lap_s = posted !== null ? posted : isNum(clockAt) ? r3(clockAt) : null;
      if (!isNum(lap.lap_s) || lap.lap_s <= 0) return null;
      delete lap.t0;
      delete lap.startPct;
      delete lap.bad;
      delete lap.lastFrameT;
      r.laps.push(lap);
      if (r.laps.length > LAPS_KEPT) r.laps.splice(0, r.laps.length - LAPS_KEPT);
      if (!r.best || lap.lap_s < r.best.lap_s) r.best = lap;
      return lap;
    }

    function lineTime(t, pct) {
      if (!isNum(r.lastT) || !isNum(r.lastPct)) return t;
      return r.lastT + ((1 - r.lastPct) / (1 - r.lastPct + pct)) * (t - r.lastT);
    }

    function feed(frame) {
      if (!isObj(frame)) return null;
      var t = numOr(frame.t);
      var inp = isObj(frame.inputs) ? frame.inputs : {};
      var thr = pedal(inp.throttle);
      var brk = pedal(inp.brake);
      var clu = pedal(inp.clutch);
      // 1. the trace from the frame
      if (t !== null && (thr !== null || brk !== null || clu !== null)) {
        var newest = r.trace.length ? r.trace[r.trace.length - 1][0] : null;
        if (newest !== null && t < newest - JUMP_S) r.back++;
        else r.back = 0;
        var replay = frame.is_replay === true;
        if ((r.lastReplay !== null && replay !== r.lastReplay) || r.back >= 3) {
          clearTrace(r, 'replay_jump', newest, t);
          r.fastT = null;
          r.back = 0;
        }
        r.lastReplay = replay;
        if (r.fastT === null || t - r.fastT > FRAME_FILL_S) {
          var before = r.trace.length;
          addTrace(r, [t, thr, brk, clu]);
          if (r.trace.length > before) r.stats.frameFill++;
        }
      }
      // 2. the camera on another car
      if (camOther(frame) && t !== null) {
        if (r.camSince === null) r.camSince = t;
      } else {
        r.camSince = null;
      }
      // 3. shifts
      var pits = inPitsOf(frame);
      var shift = shiftStep(r, inp.gear, t, pits, frame.speed_ms);
      var car = Registry.playerCar(frame);
      var lapS = car && isNum(car.last_lap_s) ? car.last_lap_s : r.lastLapS;
      var done = null;
      try {
        // 4. driving
        var pct = frame.player_lap_dist_pct;
        var driving = isNum(pct) && pct >= 0 && t !== null && frame.player_mode !== 'spectating' &&
          frame.is_replay !== true && frame.is_on_track !== false;
        if (!driving) {
          r.lastPct = null;
          if (r.cur) r.cur.bad = true;
          return null;
        }
        var lapNo = isNum(inp.lap) ? inp.lap : car && isNum(car.lap) ? car.lap : null;
        // 5. the line and the jumps
        if (isNum(r.lastPct) && r.lastPct > 0.9 && pct < 0.1) {
          var tc = lineTime(t, pct);
          done = close(frame, t, pct);
          r.cur = newLap(tc, pct, lapNo);
        } else if (!r.cur) {
          r.cur = newLap(t, pct, lapNo);
        } else if (isNum(r.lastPct)) {
          var step = pct - r.lastPct;
          if (step < -BACK_MAX || step > SKIP_MAX) r.cur.bad = true;
        } else {
          // Back from not driving: the lap was marked already.
          r.cur.bad = true;
        }
        // 6. the pits
        if (pits) r.cur.bad = true;
        // 7. the sample
        var lap = r.cur;
        var n = lap.pct.length;
        if (n === 0 || pct > lap.pct[n - 1]) {
          var clock = isNum(inp.lap_cur_s) ? inp.lap_cur_s : t - lap.t0;
          lap.pct.push(pct);
          lap.t.push(r3(clock));
          lap.speed.push(isNum(frame.speed_ms) ? r3(frame.speed_ms * KMH) : null);
          lap.throttle.push(thr);
          lap.brake.push(brk);
          lap.steer.push(isNum(inp.steer_rad) ? r3(inp.steer_rad * 180 / Math.PI) : null);
          lap.gear.push(isNum(inp.gear) ? inp.gear : null);
          lap.clutch.push(clu);
          lap.lat.push(numOr(inp.lat));
          lap.lon.push(numOr(inp.lon));
          lap.lastFrameT = t;
          if (shift) lap.shifts.push({ pct: pct, from: shift.from, to: shift.to, dir: shift.dir });
        }
        r.lastPct = pct;
        r.lastT = t;
        return done;
      } finally {
        r.lastLapS = lapS;
      }
    }

    function fast(q) {
      if (!isObj(q)) return;
      var inp = isObj(q.inputs) ? q.inputs : {};
      if (q.source === 'car') {
        r.carIn = { t: numOr(q.t), car_idx: numOr(q.car_idx), inputs: inp, speed: numOr(q.speed_ms), at: numOr(q.at) };
        return;
      }
      var t = numOr(q.t);
      var thr = pedal(inp.throttle);
      var brk = pedal(inp.brake);
      var clu = pedal(inp.clutch);
      if (t === null || (thr === null && brk === null && clu === null)) return;
      addTrace(r, [t, thr, brk, clu]);
      if (r.fastT === null || t > r.fastT) r.fastT = t;
      var pct = q.player_lap_dist_pct;
      if (!isNum(pct) || pct < 0) return;
      var d = r.dist;
      if (d.length && t < d[d.length - 1][0] - 1) d.length = 0;
      d.push([t, pct, thr, brk, isNum(q.speed_ms) ? q.speed_ms * KMH : null, clu, numOr(q.at)]);
      var top = d[d.length - 1][0];
      var cut = 0;
      while (cut < d.length && d[cut][0] < top - DIST_S) cut++;
      if (d.length - cut > DIST_MAX) cut = d.length - DIST_MAX;
      if (cut > 0) d.splice(0, cut);
    }

    function reset() {
      var had = r.trace;
      var stats = r.stats;
      var fresh = freshState();
      Object.keys(fresh).forEach(function (k) { r[k] = fresh[k]; });
      r.stats = stats;
      clearTrace(r, 'session', had.length ? had[had.length - 1][0] : null, null);
    }

    r.feed = feed;
    r.fast = fast;
    r.reset = reset;
    return r;
  }

  // ---- a recorded lap's values ----

  function findAt(arr, p) {
    var lo = 0;
    var hi = arr.length - 1;
    while (lo < hi) {
      var mid = (lo + hi + 1) >> 1;
      if (arr[mid] <= p) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  function val(lap, ch, pct) {
    if (!lap || !Array.isArray(lap.pct) || !lap.pct.length || !Array.isArray(lap[ch]) || !isNum(pct)) return null;
    var P = lap.pct;
    var n = P.length;
    if (pct < P[0]) return null;
    if (pct >= P[n - 1]) return numOr(lap[ch][n - 1]);
    var i = findAt(P, pct);
    var a = numOr(lap[ch][i]);
    var b = numOr(lap[ch][i + 1]);
    if (ch === 'gear') return a !== null ? a : b;
    if (a === null) return b;
    if (b === null) return a;
    var k = (pct - P[i]) / (P[i + 1] - P[i]);
    return a + (b - a) * k;
  }

  function covers(lap, pct) {
    return !!lap && lap.pct && lap.pct.length > 0 && pct >= lap.pct[0] && pct <= lap.pct[lap.pct.length - 1];
  }

  function refClockAt(ck, pct) {
    if (!ck) return null;
    var v = Ref().tAt(ck, pct);
    return isNum(v) ? v : null;
  }

  // Your lap clock there minus the reference's: positive = slower.
  function deltaAt(lap, ck, pct) {
    if (!covers(lap, pct) || !ck) return null;
    var mine = val(lap, 't', pct);
    var theirs = refClockAt(ck, pct);
    return mine === null || theirs === null ? null : mine - theirs;
  }

  function refAt(ref, ch, pct) {
    var v = Ref().at(ref, ch, pct);
    return isNum(v) ? v : null;
  }

  // ---- corner verdicts ----

  function endOf(c) { return c.endPct < c.brakePct ? c.endPct + 1 : c.endPct; }

  function brakeWord(diffM) {
    if (diffM === null) return 'no brake';
    if (Math.abs(diffM) <= 2) return 'on point';
    return Math.abs(diffM) + (diffM < 0 ? ' m early' : ' m late');
  }

  function throttleWord(thrM) {
    if (thrM === null) return DASH;
    if (Math.abs(thrM) < 10) return 'on time';
    return Math.abs(thrM) + (thrM > 0 ? ' m late' : ' m early');
  }

  function verdict(lap, ref, ck, corner, len) {
    if (!lap || !ref || !corner || !isNum(len) || len <= 0) return null;
    var m = 1 / len;
    var from = Math.max(0, corner.brakePct - 150 * m);
    var to = Math.min(0.9999, endOf(corner));
    var n = lap.pct ? lap.pct.length : 0;
    if (!n || lap.pct[n - 1] < to || !(to > from)) return null;
    var peak = null;
    var mine = null;
    for (var p = from; p <= to + 1e-12; p += 2 * m) {
      var b = val(lap, 'brake', p);
      if (b === null) continue;
      if (peak === null || b > peak) peak = b;
      if (mine === null && b >= BRAKE_ON) mine = p;
    }
    var minV = null;
    for (var q = Math.max(from, corner.brakePct); q <= to + 1e-12; q += 2 * m) {
      var s = val(lap, 'speed', q);
      if (s !== null && (minV === null || s < minV)) minV = s;
    }
    var back = null;
    var apex = isNum(corner.apexPct) ? corner.apexPct : corner.brakePct;
    var thrEnd = Math.min(0.9999, to + 300 * m);
    for (var u = Math.max(0, apex); u <= thrEnd + 1e-12; u += 2 * m) {
      var th = val(lap, 'throttle', u);
      if (th !== null && th >= THROTTLE_BACK) { back = u; break; }
    }
    var dEnd = deltaAt(lap, ck, to);
    var dStart = deltaAt(lap, ck, Math.max(0, corner.brakePct - 60 * m));
    var time = dEnd !== null && dStart !== null ? r3(dEnd - dStart) : null;
    var diffM = mine !== null ? Math.round((mine - corner.brakePct) * len) : null;
    var thrM = back !== null && isNum(corner.backPct) ? Math.round((back - corner.backPct) * len) : null;
    var peakPct = peak !== null ? Math.round(peak * 100) : null;
    var minKmh = minV !== null ? Math.round(minV) : null;
    var board = Math.round(isNum(corner.brakeM) ? corner.brakeM : corner.brakePct * len);
    var tip = 'good';
    if (diffM !== null && diffM <= -5) tip = 'early';
    else if (diffM !== null && diffM >= 8 && (time === null || time > 0)) tip = 'late';
    else if (peakPct !== null && isNum(corner.peak) && peakPct < corner.peak - 8) tip = 'soft';
    else if (minKmh !== null && isNum(corner.minKmh) && minKmh < corner.minKmh - 3) tip = 'slow';
    else if (thrM !== null && thrM >= 10) tip = 'throttle';
    var tipText = TIPS[tip].replace('{board}', String(board)).replace('{ref}', String(corner.minKmh));
    var entry = val(lap, 'speed', corner.brakePct);
    var refEntry = refAt(ref, 'speed', corner.brakePct);
    var gear = val(lap, 'gear', apex);
    return {
      id: corner.id, name: corner.name || corner.id, diffM: diffM, thrM: thrM, peak: peakPct, refPeak: numOr(corner.peak),
      minKmh: minKmh, refMin: numOr(corner.minKmh), time: time, tip: tip, tipText: tipText, board: board,
      brakeWord: brakeWord(diffM), thrWord: throttleWord(thrM),
      brakeM: mine !== null ? Math.round(mine * len) : null,
      entryKmh: entry !== null ? Math.round(entry) : null, refEntryKmh: refEntry !== null ? Math.round(refEntry) : null,
      gear: gear !== null ? Math.round(gear) : null, refGear: numOr(corner.gear)
    };
  }

  function lapVerdicts(lap, ref, ck, corners, len) {
    var out = {};
    (corners || []).forEach(function (c) {
      var v = verdict(lap, ref, ck, c, len);
      if (v) out[c.id] = v;
    });
    return out;
  }

  function cornerDeltas(v) {
    if (!v) return { entry: DASH, min: DASH, gear: DASH, time: null };
    var de = isNum(v.entryKmh) && isNum(v.refEntryKmh) ? v.entryKmh - v.refEntryKmh : null;
    var dm = isNum(v.minKmh) && isNum(v.refMin) ? v.minKmh - v.refMin : null;
    var gear = !isNum(v.refGear) ? DASH : v.gear === v.refGear ? 'Gear OK' : 'Use ' + ordinal(v.refGear);
    return { entry: wholeDiff(de), min: wholeDiff(dm), gear: gear, time: v.time };
  }

  // The brake and back-on-throttle points passed between two lap distances.
  function cuesPassed(prev, cur, corners) {
    if (!isNum(prev) || !isNum(cur)) return [];
    var d = wrap01(cur - prev);
    if (d === 0 || d > 0.05) return [];
    var out = [];
    (corners || []).forEach(function (c) {
      [['brake', c.brakePct], ['gas', c.backPct]].forEach(function (k) {
        if (!isNum(k[1])) return;
        var off = wrap01(k[1] - prev);
        if (off > 0 && off <= d) out.push({ kind: k[0], id: c.id, off: off });
      });
    });
    out.sort(function (a, b) { return a.off - b.off; });
    return out.map(function (c) { return { kind: c.kind, id: c.id }; });
  }

  // This lap's gain and loss in 40 m pieces from the line up to the place.
  function pulse(lap, ck, len, place) {
    var out = [];
    if (!lap || !ck || !isNum(len) || len <= 0 || !isNum(place)) return out;
    var step = 40 / len;
    for (var a = 0; a + step <= place + 1e-9; a += step) {
      var d0 = deltaAt(lap, ck, a);
      var d1 = deltaAt(lap, ck, a + step);
      if (d0 === null || d1 === null) continue;
      var dd = d1 - d0;
      out.push({ from: r3(a), to: r3(a + step), tone: dd > 0.008 ? 'loss' : dd < -0.008 ? 'gain' : 'even' });
    }
    return out;
  }

  function mapOf(ref, laps) {
    var lat = null;
    var lon = null;
    var pcts = null;
    if (ref && isObj(ref.data) && Array.isArray(ref.data.lat) && Array.isArray(ref.data.lon)) {
      var good = 0;
      ref.data.lat.forEach(function (v, i) { if (isNum(v) && isNum(ref.data.lon[i])) good++; });
      if (good > 0.8 * ref.data.lat.length) {
        lat = ref.data.lat;
        lon = ref.data.lon;
        pcts = lat.map(function (v, i) { return i / lat.length; });
      }
    }
    if (!lat) {
      var lap = Array.isArray(laps) && laps.length ? laps[laps.length - 1] : null;
      if (!lap || !lap.lat.some(isNum)) return null;
      lat = lap.lat;
      lon = lap.lon;
      pcts = lap.pct;
    }
    var n = lat.length;
    var every = Math.max(1, Math.floor(n / 400));
    var lat0 = null;
    for (var j = 0; j < n && lat0 === null; j++) if (isNum(lat[j])) lat0 = lat[j];
    var k = Math.cos(lat0 * Math.PI / 180);
    var raw = [];
    for (var i = 0; i < n; i += every) {
      if (isNum(lat[i]) && isNum(lon[i])) raw.push([lon[i] * k, -lat[i], pcts[i]]);
    }
    if (raw.length < 2) return null;
    var x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
    raw.forEach(function (p) { x0 = Math.min(x0, p[0]); x1 = Math.max(x1, p[0]); y0 = Math.min(y0, p[1]); y1 = Math.max(y1, p[1]); });
    var span = Math.max(x1 - x0, y1 - y0) || 1;
    return raw.map(function (p) { return [r3((p[0] - x0) / span), r3((p[1] - y0) / span), r3(p[2])]; });
  }

  // ---- the inputs panel ----

  function inputSource(frame, r) {
    if (!isObj(frame)) return 'none';
    if (camOtherHeld(frame, r)) {
      var waiting = !(r.carIn && r.carIn.car_idx === frame.cam_car_idx);
      return 'car ' + frame.cam_car_idx + (waiting ? ' (waiting)' : '');
    }
    return 'player';
  }

  // Row index idx into the sorted list keep[0..m), once; answers the new length.
  function keepRow(keep, m, idx) {
    if (idx < 0) return m;
    var at = m;
    while (at > 0 && keep[at - 1] > idx) at--;
    if (at > 0 && keep[at - 1] === idx) return m;
    for (var q = m; q > at; q--) keep[q] = keep[q - 1];
    keep[at] = idx;
    return m + 1;
  }

  // A pedal value with short gaps held over: st {prev, run} carries from row to row.
  function holdOver(v, st, r) {
    if (v === null && st.prev !== null && st.run < HOLD_SAMPLES) {
      st.run++;
      if (r && r.stats) r.stats.holds++;
      return st.prev;
    }
    st.run = 0;
    st.prev = v;
    return v;
  }

  function bucketOf(t) { return Math.floor(t / (TRACE_S / BUCKETS)); }

  // The rows of one bucket tr[a..e) that are kept: the first holding each extreme of
  // throttle and brake, in time order, once each (so a short tap shows); without pedal
  // values, its first row (a break in the line). Each as [t, throttle, brake, clutch].
  function bucketRows(tr, cols, a, e) {
    var thr = cols[0];
    var brk = cols[1];
    var lo0 = -1, hi0 = -1, lo1 = -1, hi1 = -1;
    for (var k = a; k < e; k++) {
      var x = thr[k];
      if (x !== null) {
        if (lo0 < 0 || x < thr[lo0]) lo0 = k;
        if (hi0 < 0 || x > thr[hi0]) hi0 = k;
      }
      var y = brk[k];
      if (y !== null) {
        if (lo1 < 0 || y < brk[lo1]) lo1 = k;
        if (hi1 < 0 || y > brk[hi1]) hi1 = k;
      }
    }
    var keep = [0, 0, 0, 0];
    var m = keepRow(keep, keepRow(keep, keepRow(keep, keepRow(keep, 0, lo0), hi0), lo1), hi1);
    if (!m) { keep[0] = a; m = 1; }
    var out = [];
    for (var j = 0; j < m; j++) {
      var i = keep[j];
      out.push([tr[i][0], thr[i] === null ? null : r3(thr[i]), brk[i] === null ? null : r3(brk[i]), cols[2][i] === null ? null : r3(cols[2][i])]);
    }
    return out;
  }

  // The buckets over tr[a..e): [{b, rows}].
  function bucketsOver(tr, cols, a, e) {
    var out = [];
    while (a < e) {
      var b = bucketOf(tr[a][0]);
      var z = a + 1;
      while (z < e && bucketOf(tr[z][0]) === b) z++;
      out.push({ b: b, rows: bucketRows(tr, cols, a, z) });
      a = z;
    }
    return out;
  }

  // The trace worked out afresh: its pedal columns with short gaps held over, the state
  // the holding ends in, and its buckets.
  function traceFresh(r, tr) {
    var cols = [[], [], []];
    var hold = [];
    for (var c = 0; c < 3; c++) {
      var st = { prev: null, run: 0 };
      for (var i = 0; i < tr.length; i++) cols[c].push(holdOver(tr[i][c + 1], st, r));
      hold.push(st);
    }
    return { cols: cols, hold: hold, buckets: bucketsOver(tr, cols, 0, tr.length) };
  }

  // The trace brought up to date from the last working when rows were only added at the
  // end and lost at the front (no row out of time order, no clear): rows lost at the
  // front change what the first three rows hold over, so the buckets of those are worked
  // out again, as is the last bucket when it grew; the buckets between stay. False when
  // it cannot be done that way.
  function traceAdvance(r, m, tr) {
    var n = tr.length;
    var added = 0;
    while (added < n && tr[n - 1 - added][0] > m.last) added++;
    var kept = n - added;
    var lost = m.n - kept;
    if (kept < 4 || lost < 0 || tr[kept - 1][0] !== m.last || m.buckets.length < 3) return false;
    var cols = m.cols;
    for (var c = 0; c < 3; c++) {
      if (lost) cols[c].splice(0, lost);
      if (lost) {
        var st = { prev: null, run: 0 };
        for (var i = 0; i < 3; i++) cols[c][i] = holdOver(tr[i][c + 1], st, null);
      }
      for (var j = kept; j < n; j++) cols[c].push(holdOver(tr[j][c + 1], m.hold[c], r));
    }
    var bk = m.buckets;
    if (lost) {
      var first = bucketOf(tr[0][0]);
      var gone = 0;
      while (gone < bk.length && bk[gone].b < first) gone++;
      var e = 0;
      while (e < 3) {
        var b = bucketOf(tr[e][0]);
        while (e < n && bucketOf(tr[e][0]) === b) e++;
      }
      var head = bucketsOver(tr, cols, 0, e);
      while (gone < bk.length && bk[gone].b <= head[head.length - 1].b) gone++;
      if (gone >= bk.length) return false;
      bk.splice.apply(bk, [0, gone].concat(head));
    }
    if (added) {
      var last = bk[bk.length - 1].b;
      var a = kept;
      while (a > 0 && bucketOf(tr[a - 1][0]) === last) a--;
      if (bucketOf(tr[kept][0]) !== last) a = kept;
      else bk.pop();
      if (a < 3) return false;
      bk.push.apply(bk, bucketsOver(tr, cols, a, n));
    }
    return true;
  }

  // Time buckets of the live trace, keeping each bucket's extremes so a short tap shows.
  // The points are worked out again only when the trace changed (the screen-rate loop
  // and the draws ask for them far more often than samples come), and then only the
  // buckets at its ends when rows were only added or lost.
  function tracePoints(r) {
    var tr = r && Array.isArray(r.trace) ? r.trace : [];
    var n = tr.length;
    if (!n) return [];
    var memo = r.traceMemo;
    var edits = r.traceEdits || 0;
    if (memo && memo.trace === tr && memo.n === n && memo.rev === r.traceRev && memo.first === tr[0][0] &&
        memo.last === tr[n - 1][0]) {
      return memo.out;
    }
    var work = memo && memo.trace === tr && memo.edits === edits && traceAdvance(r, memo, tr) ? memo : traceFresh(r, tr);
    var newest = tr[n - 1][0];
    var out = [];
    work.buckets.forEach(function (bk) {
      bk.rows.forEach(function (p) { out.push([r3(1 - (newest - p[0]) / TRACE_S), p[1], p[2], p[3], p[0]]); });
    });
    r.traceMemo = { trace: tr, edits: edits, n: n, rev: r.traceRev, first: tr[0][0], last: newest, out: out,
      cols: work.cols, hold: work.hold, buckets: work.buckets };
    return out;
  }

  function wholePct(v) { return isNum(v) ? Math.round(clamp(v, 0, 1) * 100) : null; }

  function inputsOf(frame, r, st, units, preview) {
    var F = st.features;
    var imperial = units === 'imperial';
    var out = {
      live: isObj(frame), source: inputSource(frame, r), unit: imperial ? 'MPH' : 'KM/H', throttle: null, brake: null,
      clutch: null, gear: DASH, speed: null, steer: null, trace: [], traceNow: null, traceEdits: 0, hasClutch: false,
      showClutch: F.show_clutch !== false, showPct: F.show_pct !== false, showDegrees: F.show_degrees !== false
    };
    if (!isObj(frame)) return out;
    var conv = imperial ? MPH : KMH;
    if (!preview && camOtherHeld(frame, r)) {
      var c = r.carIn && r.carIn.car_idx === frame.cam_car_idx ? r.carIn : null;
      if (c) {
        out.gear = gearText(c.inputs.gear);
        out.speed = isNum(c.speed) ? Math.round(c.speed * conv) : null;
        out.steer = isNum(c.inputs.steer_rad) ? Math.round(c.inputs.steer_rad * 180 / Math.PI) : null;
      }
      out.source = inputSource(frame, r);
      return out;
    }
    var inp = isObj(frame.inputs) ? frame.inputs : {};
    out.throttle = wholePct(inp.throttle);
    out.brake = wholePct(inp.brake);
    out.clutch = wholePct(inp.clutch);
    out.gear = gearText(inp.gear);
    out.speed = isNum(frame.speed_ms) ? Math.round(frame.speed_ms * conv) : null;
    out.steer = isNum(inp.steer_rad) ? Math.round(inp.steer_rad * 180 / Math.PI) : null;
    out.trace = r ? tracePoints(r) : [];
    // The trace's newest time (the right edge of the drawn trace), and how often rows came
    // in out of time order or the trace was cleared (what was drawn of it may change then).
    out.traceNow = out.trace.length ? r.trace[r.trace.length - 1][0] : null;
    out.traceEdits = (r && r.traceEdits) || 0;
    out.hasClutch = isNum(inp.clutch) || !!(r && r.clutchSeen) || out.trace.some(function (p) { return p[3] !== null; });
    return out;
  }

  // The frame with the newest fast samples laid over it, mixed between the last two.
  function withFast(frame, samples, now) {
    if (!isObj(frame)) return frame;
    var list = (Array.isArray(samples) ? samples : []).filter(function (q) { return q && q.source !== 'car' && isNum(q.t); });
    if (!list.length) return frame;
    var b = list[list.length - 1];
    if (isNum(frame.t) && frame.t > b.t) return frame;
    var a = list.length > 1 ? list[list.length - 2] : null;
    var k = 1;
    if (a) {
      var stepMs = b.t > a.t ? Math.min(100, (b.t - a.t) * 1000) : 16.7;
      k = clamp(((isNum(now) ? now : 0) - (isNum(b.at) ? b.at : 0)) / stepMs, 0, 1);
    }
    var ai = a && isObj(a.inputs) ? a.inputs : {};
    var bi = isObj(b.inputs) ? b.inputs : {};
    function mix(x, y) {
      if (!isNum(y)) return isNum(x) ? x : null;
      if (!isNum(x)) return y;
      return x + (y - x) * k;
    }
    var inputs = Object.assign({}, isObj(frame.inputs) ? frame.inputs : {});
    ['throttle', 'brake', 'clutch', 'steer_rad', 'rpm'].forEach(function (key) {
      var v = a ? mix(ai[key], bi[key]) : numOr(bi[key]);
      if (v !== null) inputs[key] = v;
    });
    if (isNum(bi.gear)) inputs.gear = bi.gear;
    var out = Object.assign({}, frame, { inputs: inputs, t: b.t });
    if (isNum(b.player_lap_dist_pct)) out.player_lap_dist_pct = b.player_lap_dist_pct;
    var sp = a ? mix(a.speed_ms, b.speed_ms) : numOr(b.speed_ms);
    if (sp !== null) out.speed_ms = sp;
    return out;
  }

  // The drawn ribbon slid on by the samples since it was drawn.
  function ribbonShift(rb, dist, now) {
    var none = { dx: 0, tail: [] };
    if (!isObj(rb) || !isNum(rb.place) || !isNum(rb.W) || rb.W <= 0 || !Array.isArray(dist) || !dist.length) return none;
    var tail = [];
    var far = 0;
    var newest = null;
    dist.forEach(function (row) {
      var d = wrap01(row[1] - rb.place);
      if (d <= 0 || d >= 0.5 || d > 0.3 * rb.W) return;
      tail.push([r3(rb.now + d / rb.W), row[2], row[3], row[4], row[5]]);
      if (d >= far) { far = d; newest = row; }
    });
    if (!newest) return none;
    var extra = 0;
    if (isNum(newest[6]) && isNum(newest[4]) && isNum(now) && isNum(rb.len) && rb.len > 0) {
      extra = (newest[4] / KMH) * Math.min(0.05, Math.max(0, (now - newest[6]) / 1000)) / rb.len;
    }
    return { dx: r3(Math.min(0.08, (far + extra) / rb.W)), tail: tail };
  }

  // ---- when to show ----

  function camMine(frame) {
    return !isNum(frame.cam_car_idx) || frame.cam_car_idx < 0 || frame.cam_car_idx === frame.player_idx;
  }

  function decide(frame, st, ctx) {
    var F = st.features;
    var f = isObj(frame) ? frame : null;
    var d = {
      override: false, held: '', player_mode: f ? f.player_mode : null, is_on_track: f ? f.is_on_track : null,
      is_replay: f ? f.is_replay : null, cam_mine: f ? camMine(f) : null,
      session_state: f && isObj(f.session) ? f.session.state : null
    };
    if (ctx.preview) return { why: F.visible === false ? VISIBLE_OFF : '', d: d };
    if (ctx.stream) {
      var sf = Object.assign({}, F, isObj(ctx.streamWhen) ? Features.normalize(ctx.streamWhen).features : {}, { visible: true });
      return { why: f ? askRule(f, sf, st, d) : '', d: d };
    }
    if (F.visible === false) return { why: VISIBLE_OFF, d: d };
    if (!f) return { why: F.show_offline ? '' : NO_FRAME_WHY, d: d };
    var why = askRule(f, F, st, d);
    var r = ctx.rec;
    if (r && isNum(f.t)) {
      if (why) {
        if (r.hideWhy !== why || !isNum(r.hideSince) || f.t < r.hideSince) {
          r.hideSince = f.t;
          r.hideWhy = why;
        }
        if (f.t - r.hideSince < HIDE_HOLD_S) {
          d.held = why;
          why = '';
        }
      } else {
        r.hideSince = null;
        r.hideWhy = '';
      }
    }
    return { why: why, d: d };
  }

  function askRule(f, F, st, d) {
    var g = f;
    if (f.player_mode === 'spectating' && f.is_on_track === true && camMine(f)) {
      g = Object.assign({}, f, { player_mode: 'in_car' });
      d.override = true;
    }
    var why = Registry.whenWhy(g, F, { car: true });
    if (why === 'you are not in a car' && F.show_offline) why = '';
    return why;
  }

  // ---- the reference: length, clock and corners, kept per reference and length ----

  var refMemo = typeof WeakMap === 'function' ? new WeakMap() : null;

  function refInfo(ref, sessionLen, given) {
    var R = Ref();
    var len = R.lengthOf(ref, sessionLen);
    var key = String(len);
    var m = refMemo ? refMemo.get(ref) : null;
    if (m && m.key === key && !given) return m.info;
    var useLen = isNum(len) && len > 0 ? len : DEFAULT_LEN;
    var info = {
      len: useLen, ck: R.clock(ref, useLen) || null,
      corners: Array.isArray(given) ? given : R.corners(ref, useLen) || [],
      shifts: typeof R.shifts === 'function' ? R.shifts(ref) || [] : []
    };
    if (refMemo && !given) refMemo.set(ref, { key: key, info: info });
    return info;
  }

  var lapMemo = typeof WeakMap === 'function' ? new WeakMap() : null;

  // A finished lap's verdicts never change: worked out once per lap and reference.
  function doneVerdicts(lap, ref, info) {
    var m = lapMemo ? lapMemo.get(lap) : null;
    if (m && m.ref === ref && m.len === info.len) return m.v;
    var v = lapVerdicts(lap, ref, info.ck, info.corners, info.len);
    if (lapMemo) lapMemo.set(lap, { ref: ref, len: info.len, v: v });
    return v;
  }

  // ---- compute ----

  function aheadOf(p, q) { return wrap01(q - p); }

  function insideCorner(corners, place, len) {
    var found = null;
    corners.forEach(function (c) {
      var p = place;
      if (c.brakePct - p > 0.5) p += 1;
      if (p >= c.brakePct - 2 / len && p <= endOf(c)) found = c;
    });
    return found;
  }

  function nextCorner(corners, place, focus) {
    if (focus) {
      for (var i = 0; i < corners.length; i++) if (corners[i].id === focus) return corners[i];
    }
    var best = null;
    var bd = Infinity;
    corners.forEach(function (c) {
      var d = aheadOf(place, c.brakePct);
      if (d < bd) { bd = d; best = c; }
    });
    return best;
  }

  function tone(v) { return !isNum(v) ? 'even' : v > 0.005 ? 'bad' : v < -0.005 ? 'good' : 'even'; }

  function sizeOf(st, general, own, key) {
    var use = st.features[key] !== false;
    var v = use && isNum(general) ? general : own;
    return r3(v / 100);
  }

  function layoutOf(st, frame, ctx) {
    var L = ctx.layoutHint && Features.LAYOUTS.indexOf(ctx.layoutHint) >= 0 ? ctx.layoutHint : st.layout;
    if (L !== 'auto') return L;
    if (ctx.stream || !isObj(frame)) return 'compact';
    var pm = frame.player_mode;
    var driving = (pm === 'in_car' || pm === undefined || pm === null) && frame.is_on_track !== false && frame.is_replay !== true;
    return driving ? 'compact' : 'expanded';
  }

  function noRefNote(frame) {
    var f = isObj(frame) ? frame : {};
    var track = typeof f.track_name === 'string' && f.track_name ? f.track_name : 'this track';
    var car = typeof f.car_name === 'string' && f.car_name ? f.car_name : 'this car';
    return 'No reference lap for ' + track + ' / ' + car + '. Import one in Ombrik > Telemetry > Import reference lap.';
  }

  function stamps(r, lap, verdicts, now) {
    if (!r) return {};
    var key = lap ? lap : null;
    if (r.doneLap !== key) {
      r.doneLap = key;
      r.doneAt = {};
      Object.keys(verdicts).forEach(function (id) { r.doneAt[id] = -Infinity; });
    }
    Object.keys(verdicts).forEach(function (id) {
      if (!(id in r.doneAt)) r.doneAt[id] = now;
    });
    return r.doneAt;
  }

  function cornerRow(c, curV, lastV, olderV) {
    var shown = curV || lastV || null;
    return {
      id: c.id, name: c.name || c.id, brakePct: c.brakePct, brakeM: Math.round(c.brakeM), peak: c.peak, minKmh: c.minKmh,
      gear: c.gear, apexPct: c.apexPct, backPct: numOr(c.backPct), endPct: c.endPct, cur: curV || null, last: lastV || null,
      shown: shown, diffs: olderV.map(function (v) { return v && isNum(v.diffM) ? v.diffM : null; })
    };
  }

  function ribbonOf(ref, info, rec, curLap, place, st) {
    var len = info.len;
    var behind = st.behind_m / len;
    var ahead = st.ahead_m / len;
    var W = behind + ahead;
    var start = place - behind;
    var refPts = [];
    for (var i = 0; i <= 130; i++) {
      var x = (i / 130) * 1.08;
      var p = wrap01(start + x * W);
      refPts.push([r3(x), refAt(ref, 'throttle', p), refAt(ref, 'brake', p), refAt(ref, 'speed', p), refAt(ref, 'clutch', p)]);
    }
    var mine = yourLineFast(rec, place, behind, W) || yourLineLap(curLap, place, behind, W);
    var marks = [];
    info.corners.forEach(function (c) {
      var off = wrap01(c.brakePct - start);
      if (off <= 1.08 * W) marks.push({ id: c.id, x: r3(off / W) });
    });
    return { ref: refPts, mine: mine || [], now: r3(behind / W), marks: marks, place: place, W: W, len: len, behind: behind };
  }

  function yourLineFast(rec, place, behind, W) {
    var d = rec && Array.isArray(rec.dist) ? rec.dist : [];
    if (d.length < 8) return null;
    var kept = [];
    var far = 0;
    d.forEach(function (row) {
      var back = wrap01(place - row[1]);
      if (back > 0.5 || back > behind) return;
      far = Math.max(far, back);
      kept.push([r3((behind - back) / W), row[2], row[3], row[4], row[5]]);
    });
    if (kept.length < 8 || far < 0.6 * behind) return null;
    kept.sort(function (a, b) { return a[0] - b[0]; });
    return thin(kept, 600);
  }

  function yourLineLap(lap, place, behind, W) {
    if (!lap || !lap.pct.length) return null;
    var out = [];
    lap.pct.forEach(function (p, i) {
      var back = place - p;
      if (back < 0 || back > behind) return;
      out.push([r3((behind - back) / W), lap.throttle[i], lap.brake[i], lap.speed[i], lap.clutch[i]]);
    });
    return thin(out, 600);
  }

  function thin(list, max) {
    if (list.length <= max) return list;
    var out = [];
    var step = (list.length - 1) / (max - 1);
    for (var i = 0; i < max - 1; i++) out.push(list[Math.round(i * step)]);
    out.push(list[list.length - 1]);
    return out;
  }

  // Why a corner lost time, one phrase each.
  function reasonList(v) {
    var parts = [];
    if (isNum(v.diffM) && Math.abs(v.diffM) > 2) {
      parts.push('You brake ' + Math.abs(v.diffM) + (v.diffM < 0 ? ' m before the reference' : ' m after the reference'));
    }
    if (isNum(v.peak) && isNum(v.refPeak) && v.peak < v.refPeak - 5) parts.push('a softer press (' + v.peak + ' % vs ' + v.refPeak + ' %)');
    if (isNum(v.minKmh) && isNum(v.refMin) && v.minKmh < v.refMin - 2) parts.push('carry ' + (v.refMin - v.minKmh) + ' km/h less to the apex');
    return parts;
  }

  function reasonsOf(v) {
    var parts = reasonList(v);
    return parts.length ? parts.join(', ') + '.' : 'Small losses all through the corner.';
  }

  function chartsOf(ref, info, lap, cursorPct, showShift) {
    var N = 401;
    var chans = ['speed', 'throttle', 'brake', 'steer', 'gear', 'clutch'];
    var mine = {};
    var theirs = {};
    chans.forEach(function (c) { mine[c] = []; theirs[c] = []; });
    var delta = [];
    for (var i = 0; i < N; i++) {
      var p = Math.min(0.9999, i / (N - 1));
      chans.forEach(function (c) {
        var a = val(lap, c, p);
        var b = refAt(ref, c, p);
        mine[c].push(a === null ? null : r3(a));
        theirs[c].push(b === null ? null : r3(b));
      });
      var d = deltaAt(lap, info.ck, p);
      delta.push(d === null ? null : r3(d));
    }
    var cur = {};
    chans.forEach(function (c) {
      var a = val(lap, c, cursorPct);
      var b = refAt(ref, c, cursorPct);
      cur[c] = { mine: a, ref: b, diff: a !== null && b !== null ? a - b : null };
    });
    return {
      n: N, mine: mine, ref: theirs, delta: delta, cursor: r3(cursorPct), read: cur, readDelta: deltaAt(lap, info.ck, cursorPct),
      shifts: showShift ? { mine: lap.shifts || [], ref: info.shifts } : { mine: [], ref: [] }
    };
  }

  function brakeChart(ref, info, laps, corner) {
    if (!corner) return null;
    var m = 1 / info.len;
    var from = corner.brakePct - 80 * m;
    var pts = [];
    var lines = laps.map(function () { return []; });
    for (var i = 0; i <= 80; i++) {
      var p = wrap01(from + (i / 80) * 200 * m);
      pts.push(refAt(ref, 'brake', p));
      laps.forEach(function (lap, k) { var v = val(lap, 'brake', p); lines[k].push(v === null ? null : r3(v)); });
    }
    return { id: corner.id, ref: pts, laps: lines, fromM: -80, toM: 120, refBrakeM: 0 };
  }

  function expandedOf(view, ref, info, rec, verdictsLast, lastLap, curLap, curV, focus, st) {
    var lap = lastLap || null;
    var vs = lap ? verdictsLast : curV;
    var corners = info.corners;
    var byCorner = corners.map(function (c) { var v = vs[c.id]; return { id: c.id, time: v ? v.time : null }; });
    var lost = corners.map(function (c) { return vs[c.id]; }).filter(function (v) { return v && isNum(v.time) && v.time > 0.005; })
      .sort(function (a, b) { return b.time - a.time; }).slice(0, 3)
      .map(function (v) {
        var list = reasonList(v);
        return { id: v.id, time: v.time, text: sgn(v.time, 2), reasons: reasonsOf(v),
          reasonList: list.length ? list : ['Small losses all through the corner.'], tip: v.tipText };
      });
    var lapS = lap ? lap.lap_s : null;
    var refS = view.ref.lapS;
    var gap = isNum(lapS) && isNum(refS) ? lapS - refS : null;
    var losses = 0;
    Object.keys(vs).forEach(function (id) { if (isNum(vs[id].time) && vs[id].time > 0) losses += vs[id].time; });
    var recent = (rec ? rec.laps : []).slice(-LAPS_KEPT).map(function (l) {
      var g = isNum(refS) ? l.lap_s - refS : null;
      return { lap: l.lap, time: l.lap_s, gap: g, text: sgn(g, 2) };
    });
    var chartLap = lap || (curLap && curLap.pct.length > 10 ? curLap : null);
    var cursorCorner = focus ? corners.filter(function (c) { return c.id === focus; })[0] : null;
    var cursor = cursorCorner ? cursorCorner.brakePct : isNum(view.place) ? view.place : 0;
    var selected = cursorCorner || (lost.length ? corners.filter(function (c) { return c.id === lost[0].id; })[0] : corners[0]);
    return {
      byCorner: byCorner, top: lost, lapS: lapS, lapText: lapTime(lapS), gap: gap, gapText: sgn(gap, 3), gapTone: tone(gap),
      recent: recent, theoretical: isNum(lapS) ? r3(lapS - losses) : null,
      theoreticalText: isNum(lapS) ? lapTime(lapS - losses) : DASH,
      charts: chartLap ? chartsOf(ref, info, chartLap, cursor, st.features.show_shift !== false) : null,
      brakeChart: brakeChart(ref, info, (rec ? rec.laps : []).slice(-LAPS_KEPT), selected)
    };
  }

  function compute(frame, settings, ctx) {
    var c = isObj(ctx) ? ctx : {};
    var st = Features.normalize(settings);
    var F = st.features;
    var preview = !!c.sample;
    var r = isObj(c.rec) ? c.rec : null;
    var f = isObj(frame) ? frame : null;
    var want = c.forceView && Features.VIEWS.indexOf(c.forceView) >= 0 ? c.forceView : st.view;
    var dec = decide(f, st, { preview: preview, stream: !!c.stream, streamWhen: c.streamWhen, rec: r });
    var units = isObj(c.theme) && c.theme.units === 'imperial' ? 'imperial' : 'metric';
    var view = {
      kind: 'telemetry', visible: !dec.why, why: dec.why, decision: dec.d, want: want, view: want,
      layout: layoutOf(st, f, c), stream: !!c.stream, preview: preview, note: '', refWhy: '',
      scale: sizeOf(st, c.generalSize, st.size_pct, 'use_general_size'),
      opacity: sizeOf(st, c.generalOpacity, st.opacity_pct, 'use_general_opacity'),
      show: {
        pct: F.show_pct !== false, degrees: F.show_degrees !== false, shift: F.show_shift !== false, tip: F.show_tip !== false,
        targets: F.show_targets !== false, ghost: F.show_ghost !== false, chips: F.show_chips !== false, clutch: F.show_clutch !== false
      }
    };
    if (!view.visible) return view;
    var inFrame = isObj(c.inputsFrame) ? c.inputsFrame : f;
    view.inputs = inputsOf(inFrame, r, st, units, preview);
    var ft = inFrame && isNum(inFrame.t) ? inFrame.t : null;
    view.flash = F.show_shift !== false ? (preview && c.sampleFlash ? c.sampleFlash : shiftFlash(r, ft)) : '';
    if (want === 'inputs') return view;
    var ref = isObj(c.ref) ? c.ref : null;
    if (!ref) {
      var why = c.refWhy || NO_REF_WHY;
      view.refWhy = why;
      if (c.stream || preview) {
        view.noRef = true;
        return view;
      }
      view.view = 'inputs';
      view.standIn = true;
      view.note = noRefNote(f);
      return view;
    }
    // 3. the reference
    var info = refInfo(ref, f ? f.track_length_m : null, c.corners);
    var len = info.len;
    var meta = isObj(ref.meta) ? ref.meta : {};
    var refLap = isNum(meta.lap_s) ? meta.lap_s : info.ck && isNum(info.ck.lap_s) ? info.ck.lap_s : null;
    view.ref = { name: typeof meta.name === 'string' ? meta.name : 'Reference', lapS: refLap, lapText: lapTime(refLap),
      source: meta.source || '' };
    view.len = len;
    // 4. the place and the live delta
    var curLap = r && r.cur && r.cur.pct.length ? r.cur : null;
    var lapLast = r && r.laps.length ? r.laps[r.laps.length - 1] : null;
    var place = f && isNum(f.player_lap_dist_pct) && f.player_lap_dist_pct >= 0 ? f.player_lap_dist_pct
      : curLap ? last(curLap.pct) : null;
    view.place = place;
    view.placeM = isNum(place) ? Math.round(place * len) : null;
    var live = null;
    if (curLap && isNum(place)) live = deltaAt(curLap, info.ck, Math.min(place, last(curLap.pct)));
    view.delta = { s: live, text: sgn(live, 3), text2: sgn(live, 2), tone: tone(live) };
    // 5. verdicts
    var corners = info.corners;
    var curV = curLap ? lapVerdicts(curLap, ref, info.ck, corners, len) : {};
    var older = r ? r.laps.slice(-LAPS_KEPT) : [];
    var olderV = older.map(function (l) { return doneVerdicts(l, ref, info); });
    var lastV = olderV.length ? olderV[olderV.length - 1] : {};
    var focus = st.focus && corners.some(function (k) { return k.id === st.focus; }) ? st.focus : '';
    view.focus = focus;
    view.corners = corners.map(function (k) {
      return cornerRow(k, curV[k.id], lastV[k.id], olderV.map(function (v) { return v[k.id]; }));
    });
    view.chips = corners.map(function (k) {
      var v = curV[k.id];
      return v && isNum(v.time) ? { id: k.id, text: sgn(v.time, 2), tone: tone(v.time) } : { id: k.id, text: '', tone: 'none' };
    });
    // 6. next, inside, just done
    var now = isNum(c.now) ? c.now : 0;
    var at = stamps(r, curLap, curV, now);
    var next = isNum(place) ? nextCorner(corners, place, focus) : null;
    var inside = isNum(place) ? insideCorner(corners, place, len) : null;
    var done = null;
    var doneEnd = -Infinity;
    Object.keys(curV).forEach(function (id) {
      var k = corners.filter(function (x) { return x.id === id; })[0];
      if (!k) return;
      var age = now - (id in at ? at[id] : now);
      if (age > st.verdict_s * 1000) return;
      if (endOf(k) > doneEnd) { doneEnd = endOf(k); done = k; }
    });
    if (preview && c.samplePhase === 'after' && !done && Object.keys(curV).length) {
      var ids = Object.keys(curV);
      done = corners.filter(function (x) { return x.id === ids[ids.length - 1]; })[0] || null;
    }
    var toNext = next && isNum(place) ? Math.round(aheadOf(place, next.brakePct) * len) : null;
    view.next = next ? { id: next.id, brakeM: Math.round(next.brakeM), toM: toNext, peak: next.peak, minKmh: next.minKmh,
      gear: next.gear, gearText: gearText(next.gear) } : null;
    // 7. now
    var inputs = view.inputs;
    var refSpeed = isNum(place) ? refAt(ref, 'speed', place) : null;
    var refGear = isNum(place) ? refAt(ref, 'gear', place) : null;
    var refBrake = isNum(place) ? refAt(ref, 'brake', place) : null;
    view.now = {
      speed: inputs.speed, gear: inputs.gear, brake: inputs.brake, throttle: inputs.throttle,
      refSpeed: refSpeed !== null ? Math.round(units === 'imperial' ? refSpeed / KMH * MPH : refSpeed) : null,
      refGear: gearText(refGear), refBrake: refBrake !== null ? Math.round(refBrake * 100) : null, unit: inputs.unit
    };
    // 8. phase
    var myBrake = isNum(inputs.brake) ? inputs.brake : 0;
    var phase = 'cruise';
    if (done) phase = 'after';
    else if (inside && myBrake >= 5) phase = 'braking';
    else if (next && toNext !== null && toNext <= st.approach_m) phase = 'approach';
    view.phase = phase;
    if (phase === 'after') {
      var dv = curV[done.id];
      var after = nextCorner(corners, wrap01(endOf(done) + 1e-6), '');
      view.after = { corner: done.id, verdict: dv, deltas: cornerDeltas(dv), timeText: dv && isNum(dv.time) ? Math.abs(dv.time).toFixed(2) : DASH,
        won: dv && isNum(dv.time) && dv.time < 0, next: after ? { id: after.id, brakeM: Math.round(after.brakeM) } : null };
    } else if (phase === 'braking') {
      var m = 1 / len;
      var peakSoFar = null;
      if (curLap) {
        for (var p = Math.max(0, inside.brakePct - 150 * m); p <= place; p += 2 * m) {
          var b = val(curLap, 'brake', p);
          if (b !== null && (peakSoFar === null || b > peakSoFar)) peakSoFar = b;
        }
      }
      var yourPeak = peakSoFar !== null ? Math.round(Math.max(peakSoFar, myBrake / 100) * 100) : myBrake;
      var bw = curV[inside.id] ? curV[inside.id].brakeWord : brakeWordLive(curLap, inside, len);
      view.braking = { corner: inside.id, brake: myBrake, refPeak: inside.peak, peakDiff: yourPeak - inside.peak,
        refHere: view.now.refBrake, word: bw };
    }
    if (next) {
      var lastNext = lastV[next.id];
      view.approach = { corner: next.id, toM: toNext, lastWord: lastNext ? lastNext.brakeWord : DASH, refGear: gearText(next.gear),
        peak: next.peak, minKmh: next.minKmh, zoneFrom: next.brakePct, zoneTo: endOf(next) };
    }
    // 9. the Gas & Brake Coach cue
    var cue = { size: r3(st.cue_size_pct / 100), kind: 'cruise' };
    if (phase === 'after') {
      cue = Object.assign(cue, { kind: 'after', corner: done.id }, view.after.deltas);
    } else if (inside && isNum(inside.backPct) && isNum(place) && aheadOf(place, inside.backPct) < 0.5 &&
        aheadOf(inside.brakePct, place) < 0.5) {
      var gm = Math.max(0, Math.round(aheadOf(place, inside.backPct) * len));
      cue = Object.assign(cue, { kind: 'gas', m: gm, now: gm <= 3, corner: inside.id, gear: gearText(inside.gear) });
    } else if (next && toNext !== null && toNext <= st.approach_m) {
      cue = Object.assign(cue, { kind: 'brake', m: toNext, now: toNext <= 3, corner: next.id, gear: gearText(next.gear) });
    } else {
      cue = Object.assign(cue, { corner: next ? next.id : '', m: toNext });
    }
    view.cue = cue;
    // 10. audio
    view.audio = { on: F.audio_cues === true, volume: r3(st.audio_volume_pct / 100) };
    view.cuePoints = corners;
    // 11. the Ghost Ribbon
    if (want === 'ribbon' && isNum(place)) view.ribbon = ribbonOf(ref, info, r, curLap, place, st);
    // 12. Track Pulse
    if (want === 'pulse') {
      var ghost = null;
      var myClock = curLap && isNum(place) ? val(curLap, 't', Math.min(place, last(curLap.pct))) : null;
      if (F.show_ghost !== false && myClock !== null && info.ck) {
        var gp = Ref().pctAtTime(info.ck, myClock);
        if (isNum(gp)) {
          var gd = Math.round((gp - place) * len);
          ghost = { pct: r3(gp), m: Math.abs(gd), side: gd >= 0 ? 'ahead' : 'behind' };
        }
      }
      var lastDone = null;
      corners.forEach(function (k) { if (curV[k.id]) lastDone = curV[k.id]; });
      view.pulse = {
        map: c.map || mapOf(ref, r ? r.laps : []), segs: curLap ? pulse(curLap, info.ck, len, place) : [], ghost: ghost,
        projected: isNum(refLap) && isNum(live) ? refLap + live : null, lastCorner: lastDone ? { id: lastDone.id,
          time: lastDone.time, text: sgn(lastDone.time, 2), tone: tone(lastDone.time) } : null,
        apexes: corners.map(function (k) { return { id: k.id, pct: k.apexPct }; })
      };
      view.pulse.projectedText = lapTime(view.pulse.projected);
    }
    // 13. expanded only
    if (view.layout === 'expanded') {
      view.expanded = expandedOf(view, ref, info, r, lastV, lapLast, curLap, curV, focus, st);
    }
    return view;
  }

  function brakeWordLive(lap, corner, len) {
    if (!lap) return DASH;
    var m = 1 / len;
    for (var p = Math.max(0, corner.brakePct - 150 * m); p <= last(lap.pct); p += 2 * m) {
      var b = val(lap, 'brake', p);
      if (b !== null && b >= BRAKE_ON) return brakeWord(Math.round((p - corner.brakePct) * len));
    }
    return DASH;
  }

  var TelemetryLogic = {
    recorder: recorder, compute: compute, verdict: verdict, lapVerdicts: lapVerdicts, cornerDeltas: cornerDeltas,
    cuesPassed: cuesPassed, withFast: withFast, ribbonShift: ribbonShift, inputsOf: inputsOf, tracePoints: tracePoints,
    inputSource: inputSource, camOther: camOther, camOtherHeld: camOtherHeld, shiftStep: shiftStep, shiftFlash: shiftFlash,
    deltaAt: deltaAt, val: val, mapOf: mapOf, pulse: pulse, lapTime: lapTime, sgn: sgn, ordinal: ordinal, gearText: gearText,
    DASH: DASH, TIPS: TIPS, TRACE_S: TRACE_S, SHIFT_HOLD_S: SHIFT_HOLD_S, SHIFT_FLASH_S: SHIFT_FLASH_S,
    NO_REF_WHY: NO_REF_WHY, refInfo: refInfo
  };

  root.TelemetryLogic = TelemetryLogic;
  if (typeof module === 'object' && module.exports) module.exports = TelemetryLogic;
})(typeof window !== 'undefined' ? window : globalThis);
