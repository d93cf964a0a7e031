// Two stored laps against each other by lap distance, for the settings page's lap
// compare: lap A is treated as a lap the driver recorded and judged corner by corner
// against lap B as the reference, the way the overlay judges a live lap. Also the
// library of stored laps grouped by track and car, and the A / B choice as stored.
// Pure: no page, no clock.
(function (root) {
  'use strict';

  function Ref() { return root.OmbrikTelemetryRef || require('./telemetry_ref.js'); }
  function Logic() { return root.TelemetryLogic || require('./telemetry_logic.js'); }

  var K = 400;
  var LAST_PCT = 0.9999;
  var NO_LAP_S = 1e9;
  var LOSS_S = 0.005;
  var TOP_N = 3;
  var MISSING = '\u2014';
  var MINUS = '\u2212';
  var CHANNELS = ['speed', 'throttle', 'brake', 'steer', 'gear'];
  var LAP_CHANNELS = ['speed', 'throttle', 'brake', 'steer', 'gear', 'clutch', 'lat', 'lon'];

  var TEXT = {
    pick: 'Pick Lap A and Lap B.',
    unreadable: 'One of the laps could not be read.',
    noLength: 'The track length is not in these files, so the laps cannot be lined up by distance.',
    smallLosses: 'Small losses all through the corner.'
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function numOr(v) { return isNum(v) ? v : null; }
  function round(v, d) {
    if (!isNum(v)) return null;
    var f = Math.pow(10, d);
    return Math.round(v * f) / f;
  }
  function str(v) { return typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v); }
  function lapSOf(meta) { var v = isObj(meta) ? numOr(meta.lap_s) : null; return v === null ? NO_LAP_S : v; }

  // A whole-number difference with its sign ("+3", "−3", "0"); the dash when unknown.
  function wholeSigned(v) {
    if (!isNum(v)) return MISSING;
    var k = Math.round(v);
    return k === 0 ? '0' : (k > 0 ? '+' : MINUS) + Math.abs(k);
  }

  function sourceLabel(meta) {
    var s = isObj(meta) ? meta.source : '';
    return s === 'ombrik' ? 'Ombrik' : s === 'csv' ? '.csv' : '';
  }

  function lapText(meta) { return Logic().lapTime(isObj(meta) ? meta.lap_s : null); }

  function twoDigits(n) { return (n < 10 ? '0' : '') + n; }

  // The local day of a Unix time in ms, as YYYY-MM-DD; empty when there is none.
  function dateText(ms) {
    if (!isNum(ms)) return '';
    var d = new Date(ms);
    if (!isFinite(d.getTime())) return '';
    return d.getFullYear() + '-' + twoDigits(d.getMonth() + 1) + '-' + twoDigits(d.getDate());
  }

  // A stored lap as if the driver had recorded it: one sample per grid point with the
  // lap's own clock there, and one more just before the line, so every lap distance up to
  // the line has a value. That last one reads the clock there the way the other lap's
  // clock is read (not the lap time at the line), so a lap against itself is level.
  // Null without a clock.
  function lapOf(ref, len) {
    if (!ref || !isObj(ref.data) || !Array.isArray(ref.data.speed)) return null;
    var R = Ref();
    var ck = R.clock(ref, len);
    if (!ck) return null;
    var n = ref.data.speed.length;
    var lap = { pct: [], t: [], shifts: R.shifts(ref), lap_s: ck.lap_s };
    LAP_CHANNELS.forEach(function (c) { lap[c] = []; });
    function push(p, t, i) {
      lap.pct.push(p);
      lap.t.push(t);
      LAP_CHANNELS.forEach(function (c) {
        var arr = ref.data[c];
        lap[c].push(Array.isArray(arr) ? numOr(arr[i]) : null);
      });
    }
    for (var k = 0; k < n; k++) push(k / n, ck.t[k], k);
    if ((n - 1) / n < LAST_PCT) push(LAST_PCT, R.tAt(ck, LAST_PCT), n - 1);
    return lap;
  }

  function positiveLength(meta) {
    var v = isObj(meta) ? numOr(meta.length_m) : null;
    return v !== null && v > 0 ? v : null;
  }

  function side(meta) {
    return {
      name: str(meta.name) || 'Reference', lap_s: numOr(meta.lap_s), lapText: lapText(meta), track: str(meta.track),
      car: str(meta.car), source: sourceLabel(meta), driver: str(meta.driver)
    };
  }

  // Why A lost time in a corner, one phrase each, as a sentence.
  function reasonsOf(row) {
    var parts = [];
    if (isNum(row.diffM) && Math.abs(row.diffM) > 2) {
      parts.push('A brakes ' + Math.abs(row.diffM) + ' m ' + (row.diffM < 0 ? 'earlier' : 'later') + ' than B');
    }
    if (isNum(row.peakA) && isNum(row.peakB) && row.peakA < row.peakB - 5) {
      parts.push('a softer press (' + row.peakA + ' % vs ' + row.peakB + ' %)');
    }
    if (isNum(row.minA) && isNum(row.minB) && row.minA < row.minB - 2) {
      parts.push((row.minB - row.minA) + ' km/h less at the apex');
    }
    return parts.length ? parts.join(', ') + '.' : TEXT.smallLosses;
  }

  function cornerRow(c, v) {
    return {
      id: c.id, pct: c.brakePct, brakeB: isNum(c.brakeM) ? Math.round(c.brakeM) : null,
      brakeA: v ? v.brakeM : null, diffM: v ? v.diffM : null, brakeWord: v ? v.brakeWord : MISSING,
      peakA: v ? v.peak : null, peakB: numOr(c.peak), minA: v ? v.minKmh : null, minB: numOr(c.minKmh),
      timeS: v ? v.time : null, tip: v ? v.tipText : ''
    };
  }

  function topOf(rows) {
    return rows.filter(function (r) { return isNum(r.timeS) && r.timeS > LOSS_S; })
      .sort(function (a, b) { return b.timeS - a.timeS; }).slice(0, TOP_N)
      .map(function (r) {
        return { id: r.id, pct: r.pct, timeS: r.timeS, time: '+' + r.timeS.toFixed(3) + ' s', reasons: reasonsOf(r), tip: r.tip };
      });
  }

  function fail(why) { return { ok: false, why: why }; }

  function compare(A, B, opts) {
    if (!A || !B) return fail(TEXT.pick);
    var R = Ref();
    var L = Logic();
    var a = R.check(A);
    var b = R.check(B);
    if (!a || !b) return fail(TEXT.unreadable);
    var warn = '';
    if (R.trackKey(a.meta) !== R.trackKey(b.meta)) {
      warn = 'These laps are from different tracks (' + (str(a.meta.track) || '?') + ' / ' + (str(b.meta.track) || '?') +
        '): the comparison will not line up.';
    }
    var given = isObj(opts) ? numOr(opts.length_m) : null;
    var len = positiveLength(b.meta) || positiveLength(a.meta) || (given !== null && given > 0 ? given : null);
    if (len === null) return { ok: false, why: TEXT.noLength, warn: warn };
    var lap = lapOf(a, len);
    var ck = R.clock(b, len);
    if (!lap || !ck) return { ok: false, why: TEXT.unreadable, warn: warn };

    var channels = { dt: [] };
    CHANNELS.forEach(function (c) { channels[c] = [[], []]; });
    for (var k = 0; k <= K; k++) {
      var p = Math.min(LAST_PCT, k / K);
      CHANNELS.forEach(function (c) {
        channels[c][0].push(round(L.val(lap, c, p), 2));
        channels[c][1].push(round(R.at(b, c, p), 2));
      });
      channels.dt.push(round(L.deltaAt(lap, ck, p), 3));
    }

    var rows = R.corners(b, len).map(function (c) { return cornerRow(c, L.verdict(lap, b, ck, c, len)); });
    var lastDt = channels.dt[K];
    var aLap = numOr(a.meta.lap_s);
    var bLap = numOr(b.meta.lap_s);
    var delta = lastDt !== null ? lastDt : aLap !== null && bLap !== null ? round(aLap - bLap, 3) : null;
    return {
      ok: true, warn: warn, a: side(a.meta), b: side(b.meta), len: len, delta: delta, channels: channels,
      corners: rows, top: topOf(rows), pulse: L.pulse(lap, ck, len, LAST_PCT),
      map: L.mapOf(b, []) || L.mapOf(a, []), shifts: { a: lap.shifts, b: R.shifts(b) }
    };
  }

  function pctText(v) { return isNum(v) ? Math.round(v * 100) + ' %' : MISSING; }
  function unitText(unit) { return function (v) { return isNum(v) ? Math.round(v) + unit : MISSING; }; }
  function gearOf(v) { return isNum(v) ? Logic().gearText(Math.round(v)) : MISSING; }

  var READ_ROWS = [
    ['Speed', 'speed', unitText(' km/h'), 1, ' km/h'],
    ['Throttle', 'throttle', pctText, 100, ' %'],
    ['Brake', 'brake', pctText, 100, ' %'],
    ['Steering', 'steer', unitText('\u00b0'), 1, '\u00b0'],
    ['Gear', 'gear', gearOf, 1, '']
  ];

  // The values of both laps at a place of a comparison (the nearest of its points).
  function readout(c, pct) {
    if (!c || !c.ok) return null;
    var i = Math.max(0, Math.min(K, Math.round((isNum(pct) ? pct : 0) * K)));
    var rows = READ_ROWS.map(function (r) {
      var va = c.channels[r[1]][0][i];
      var vb = c.channels[r[1]][1][i];
      var diff = isNum(va) && isNum(vb) ? wholeSigned((va - vb) * r[3]) : MISSING;
      return { name: r[0], a: r[2](va), b: r[2](vb), diff: diff === MISSING ? diff : diff + r[4] };
    });
    var dt = c.channels.dt[i];
    return {
      i: i, m: Math.round(i / K * c.len), rows: rows,
      delta: { name: 'Delta A - B', text: isNum(dt) ? Logic().sgn(dt, 3) + ' s' : MISSING }
    };
  }

  // Every stored lap grouped by track and car: groups by their titles, laps fastest
  // first (a lap without a time last).
  function library(metas) {
    var R = Ref();
    var groups = {};
    (Array.isArray(metas) ? metas : []).forEach(function (m) {
      if (!isObj(m) || typeof m.id !== 'string' || !m.id) return;
      var key = R.trackKey(m) + '|' + R.carKey(m);
      var g = groups[key];
      if (!g) {
        g = groups[key] = { key: key, track: str(m.track) || 'Unknown track', car: str(m.car) || 'Unknown car', laps: [] };
        g.title = g.track + ' \u00b7 ' + g.car;
      }
      g.laps.push({
        id: m.id, name: str(m.name) || 'Reference', driver: str(m.driver), lap_s: numOr(m.lap_s), lapText: lapText(m),
        date: dateText(m.created), source: sourceLabel(m), meta: m
      });
    });
    function byText(x, y) {
      var a = x.toLowerCase();
      var b = y.toLowerCase();
      return a < b ? -1 : a > b ? 1 : 0;
    }
    // Ties fall back to the ids and keys, so the order never depends on the list's.
    function byId(x, y) { return x < y ? -1 : x > y ? 1 : 0; }
    var list = Object.keys(groups).map(function (k) { return groups[k]; });
    list.forEach(function (g) {
      g.laps.sort(function (x, y) { return lapSOf(x) - lapSOf(y) || byText(x.name, y.name) || byId(x.id, y.id); });
    });
    list.sort(function (x, y) { return byText(x.track, y.track) || byText(x.car, y.car) || byId(x.key, y.key); });
    return list;
  }

  // The stored A / B choice, keeping only ids of laps in the list.
  function choice(raw, metas) {
    var ids = {};
    (Array.isArray(metas) ? metas : []).forEach(function (m) { if (isObj(m) && typeof m.id === 'string') ids[m.id] = true; });
    var c = isObj(raw) ? raw : {};
    function keep(id) { return typeof id === 'string' && id && ids[id] === true ? id : ''; }
    return { a: keep(c.a), b: keep(c.b) };
  }

  var OmbrikTelemetryCompare = {
    compare: compare, readout: readout, library: library, choice: choice, dateText: dateText, lapOf: lapOf, K: K,
    sourceLabel: sourceLabel, TEXT: TEXT, MISSING: MISSING
  };

  root.OmbrikTelemetryCompare = OmbrikTelemetryCompare;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTelemetryCompare;
})(typeof window !== 'undefined' ? window : globalThis);
