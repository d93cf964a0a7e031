// Every single value the pages can show as one number or word, read from the core's
// frame (never written): a list of field definitions with the one way to turn a frame
// into the text of a field. A data block shows one field; the stream pages' data-block
// boxes pick from the same list. A value the frame does not give is a dash, never 0.
// More fields register themselves into this list (fields_tier_0159.js, loaded after it).
(function (root) {
  'use strict';

  var Flags = root.OmbrikFlags || require('./flags_shared.js');

  var DASH = '\u2014';
  var MINUS = '\u2212';
  var DAY_MS = 86400000;
  var NEW_MS = 7 * DAY_MS;
  // The sim's "no total": 9999 laps or more, and times of 500,000 s or more.
  var UNLIMITED_LAPS = 9999;
  var UNLIMITED_S = 500000;
  var ID_RE = /^[a-z0-9_]+$/;
  var DATE_RE = /^(\d{4})-(\d{2})-(\d{2})$/;

  var CATEGORIES = [
    { id: 'session', name: 'Session', icon: 'Session' },
    { id: 'position', name: 'Position & timing', icon: 'P' },
    { id: 'gaps', name: 'Gaps', icon: 'Gap' },
    { id: 'laps', name: 'Laps', icon: 'Lap' },
    { id: 'fuel', name: 'Fuel', icon: 'Fuel' },
    { id: 'tyres', name: 'Tyres', icon: 'Tyre' },
    { id: 'pit', name: 'Pit & repairs', icon: 'Pit' },
    { id: 'engine', name: 'Engine', icon: 'Engine' },
    { id: 'adjustments', name: 'In-car adjustments', icon: 'Adjust' },
    { id: 'hybrid', name: 'Hybrid \u00b7 P2P \u00b7 DRS', icon: 'Bolt' },
    { id: 'delta', name: 'Delta', icon: 'Delta' },
    { id: 'weather', name: 'Weather & track', icon: 'Sky' },
    { id: 'flags', name: 'Flags', icon: 'Flag' },
    { id: 'field', name: 'Field \u00b7 SOF \u00b7 class', icon: 'SOF' },
    { id: 'driver', name: 'Driver \u00b7 iRating \u00b7 safety \u00b7 incidents', icon: 'Best' },
    { id: 'inputs', name: 'Inputs (telemetry)', icon: 'Inputs' },
    { id: 'radio', name: 'Radio', icon: 'Radio' },
    { id: 'system', name: 'System', icon: 'System' },
    { id: 'clock', name: 'Clock', icon: 'Time' }
  ];

  // Stroke drawings on a 14 x 14 grid (SVG path data), drawn with a 1.5 px round stroke
  // and no fill.
  var ICONS = {
    Session: 'M2 3h10v8H2z M2 6h10 M5 3V1.5 M9 3V1.5',
    P: 'M4 12V2h4a3 3 0 0 1 0 6H4',
    Gap: 'M1.5 7h11 M4 4.5L1.5 7 4 9.5 M10 4.5l2.5 2.5-2.5 2.5',
    Lap: 'M7 2a5 5 0 1 0 5 5 M7 2h5v3',
    Time: 'M7 1.5a5.5 5.5 0 1 0 0 11a5.5 5.5 0 1 0 0-11z M7 4v3l2 2',
    Last: 'M2 7a5 5 0 1 0 1.5-3.5 M2 1.5v2.5h2.5 M7 4.5V7l1.5 1.5',
    Best: 'M7 1.5l1.7 3.5 3.8.5-2.8 2.6.7 3.8L7 10l-3.4 1.9.7-3.8L1.5 5.5l3.8-.5z',
    Fuel: 'M2.5 12.5v-10h6v10z M2.5 6.5h6 M8.5 4l2.5 2v5a1 1 0 0 0 2 0V5',
    Tyre: 'M7 1.5a5.5 5.5 0 1 0 0 11a5.5 5.5 0 1 0 0-11z M7 4.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5z',
    Pit: 'M2 12.5V1.5h6l-1.5 3L8 7.5H2 M10 12.5v-6 M12.5 12.5v-6',
    Delta: 'M7 2l5.5 10h-11z',
    Sky: 'M4 10.5h6.5a2.5 2.5 0 0 0 0-5 3.5 3.5 0 0 0-6.7 1A2 2 0 0 0 4 10.5z',
    Track: 'M3 12.5C3 8 11 9 11 4.5a2.5 2.5 0 0 0-5 0 M3 12.5h3',
    Rain: 'M4 8h6.5a2.5 2.5 0 0 0 0-5 3.5 3.5 0 0 0-6.7 1A2 2 0 0 0 4 8z M4.5 10l-1 2.5 M7.5 10l-1 2.5 M10.5 10l-1 2.5',
    Wind: 'M1.5 5h8a2 2 0 1 0-2-2 M1.5 8.5h10a2 2 0 1 1-2 2 M1.5 12h5',
    Flag: 'M3 13V1.5 M3 2h8l-2 3 2 3H3',
    SOF: 'M2 12.5V8 M5.5 12.5V5 M9 12.5V6.5 M12.5 12.5V2',
    Inc: 'M7 1.5l5.5 10.5h-11z M7 5.5v3 M7 10.3v.2',
    Inputs: 'M3 12.5V5 M7 12.5V2 M11 12.5V8 M1.5 5h3 M5.5 2h3 M9.5 8h3',
    Speed: 'M1.5 10a5.5 5.5 0 1 1 11 0 M7 10l3-3.5',
    Engine: 'M2 5h2V3.5h5V5h2l1.5 2v3H11v1.5H4L2 10z',
    Adjust: 'M2 3.5h10 M2 7h10 M2 10.5h10 M5 2v3 M9 5.5v3 M6 9v3',
    Bolt: 'M8 1.5L3 8h4l-1 4.5L11 6H7z',
    Radio: 'M5 1.5h4v6a2 2 0 0 1-4 0z M3 7a4 4 0 0 0 8 0 M7 11v1.5',
    System: 'M1.5 2.5h11v7h-11z M5 12.5h4 M7 9.5v3'
  };
  var ICON_NAMES = Object.keys(ICONS);

  // Unit families: [metric unit, metric from the stored value, imperial unit, imperial].
  function times(k) { return function (v) { return v * k; }; }
  var UNITS = {
    volume: ['L', times(1), 'gal', times(0.264172)],
    temp: ['\u00b0C', times(1), '\u00b0F', function (v) { return v * 9 / 5 + 32; }],
    speed: ['km/h', times(3.6), 'mph', times(2.236936)],
    length: ['m', times(1), 'ft', times(3.28084)],
    pressure_kpa: ['kPa', times(1), 'psi', times(0.145038)],
    pressure_bar: ['bar', times(1), 'psi', times(14.5038)],
    volume_per_hour: ['L/h', times(1), 'gal/h', times(0.264172)]
  };

  var FORMATS = ['d', 'd0', 'd1', 'd2', 'd3', 'lap', 'lap1', 'clock', 'signed', 'signed1', 'signed2'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function num(v) { return isNum(v) ? v : null; }
  function text(v) { return typeof v === 'string' && v !== '' ? v : null; }
  function has(o, k) { return isObj(o) && Object.prototype.hasOwnProperty.call(o, k); }

  // ---- number texts ----

  // Fixed decimals with no sign on a value that rounds to zero.
  function fixed(v, dec) {
    var s = v.toFixed(dec);
    return /^-0(?:\.0*)?$/.test(s) ? s.slice(1) : s;
  }

  function pad2(n) { return (n < 10 ? '0' : '') + n; }

  // m:ss.sss, or ss.sss under a minute, with `dec` decimals (3 unless given); a rounding
  // up to 60 s carries into the minute. Null for 0 or less.
  function lapTime(s, dec) {
    if (!isNum(s) || s <= 0) return null;
    var d = isNum(dec) ? Math.max(0, Math.min(3, Math.round(dec))) : 3;
    var unit = Math.pow(10, d);
    var ticks = Math.round(s * unit);
    var min = Math.floor(ticks / (60 * unit));
    var secs = (ticks - min * 60 * unit) / unit;
    var t = secs.toFixed(d);
    if (min === 0) return t;
    return min + ':' + (secs < 10 ? '0' : '') + t;
  }

  // h:mm:ss, or m:ss under an hour, from whole seconds (rounded down). Null below 0.
  function clock(s) {
    if (!isNum(s) || s < 0) return null;
    var all = Math.floor(s);
    var h = Math.floor(all / 3600);
    var m = Math.floor((all % 3600) / 60);
    var sec = all % 60;
    return h > 0 ? h + ':' + pad2(m) + ':' + pad2(sec) : m + ':' + pad2(sec);
  }

  // "+" or the minus sign before the absolute value; no sign when it rounds to zero.
  function signed(v, dec) {
    if (!isNum(v)) return null;
    var d = isNum(dec) ? dec : 0;
    var t = Math.abs(v).toFixed(d);
    if (Number(t) === 0) return t;
    return (v > 0 ? '+' : MINUS) + t;
  }

  function numberText(v, format, precision) {
    var p = isNum(precision) ? precision : 0;
    switch (format) {
      case 'd': return fixed(v, p);
      case 'd0': return fixed(v, 0);
      case 'd1': return fixed(v, 1);
      case 'd2': return fixed(v, 2);
      case 'd3': return fixed(v, 3);
      case 'lap': return lapTime(v, 3);
      case 'lap1': return lapTime(v, 1);
      case 'clock': return clock(v);
      case 'signed': return signed(v, p);
      case 'signed1': return signed(v, 1);
      case 'signed2': return signed(v, 2);
      default: return String(v);
    }
  }

  // ---- units ----

  function convert(family, value, system) {
    var u = UNITS[family];
    if (!u) return { value: value, unit: '' };
    var imperial = system === 'imperial';
    return { value: isNum(value) ? (imperial ? u[3] : u[1])(value) : value, unit: imperial ? u[2] : u[0] };
  }

  // ---- the registry ----

  var list = [];

  function filled(def) {
    var d = Object.assign({}, def);
    d.label = typeof d.label === 'string' ? d.label : d.id;
    d.short = typeof d.short === 'string' && d.short !== '' ? d.short : d.label;
    d.icon = has(ICONS, d.icon) ? d.icon : 'System';
    d.unit = typeof d.unit === 'string' ? d.unit : '';
    d.unit_kind = has(UNITS, d.unit_kind) ? d.unit_kind : '';
    d.formats = Array.isArray(d.formats) && d.formats.length ? d.formats.filter(function (f) { return typeof f === 'string'; }) : ['d'];
    if (!d.formats.length) d.formats = ['d'];
    d.precision = isNum(d.precision) ? Math.max(0, Math.min(6, Math.round(d.precision))) : 0;
    d.category = CATEGORIES.some(function (c) { return c.id === d.category; }) ? d.category : 'system';
    d.sample = d.sample === undefined ? null : d.sample;
    d.source = typeof d.source === 'string' ? d.source : '';
    d.added = typeof d.added === 'string' ? d.added : '';
    d.fast = d.fast === true;
    return d;
  }

  function register(def) {
    if (!isObj(def) || typeof def.id !== 'string' || !ID_RE.test(def.id) || typeof def.get !== 'function') return false;
    var d = filled(def);
    list = list.filter(function (x) { return x.id !== d.id; });
    list.push(d);
    return true;
  }

  function get(id) {
    for (var i = 0; i < list.length; i++) if (list[i].id === id) return list[i];
    return null;
  }

  function all() { return list.slice(); }

  function inCategory(cat) { return list.filter(function (d) { return d.category === cat; }); }

  function isNew(def, now) {
    var m = isObj(def) && typeof def.added === 'string' ? DATE_RE.exec(def.added) : null;
    if (!m || !isNum(now)) return false;
    var from = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
    return now >= from && now < from + NEW_MS;
  }

  // ---- the context of one frame ----

  function place(v) { return isNum(v) && v > 0 ? v : null; }
  function pos(car) { return isObj(car) ? place(car.live_position) || place(car.position) : null; }
  function cpos(car) { return isObj(car) ? place(car.live_class_position) || place(car.class_position) : null; }
  function racing(car) { return isObj(car) && car.is_pace_car !== true; }

  function context(frame, now) {
    var f = isObj(frame) && frame.type === 'frame' ? frame : null;
    var cars = f && Array.isArray(f.cars) ? f.cars.filter(isObj) : [];
    var me = null;
    if (f && isNum(f.player_idx)) {
      for (var i = 0; i < cars.length; i++) if (cars[i].idx === f.player_idx) me = cars[i];
    }
    var field = cars.filter(racing);
    var at = function (p) {
      if (p === null) return null;
      for (var k = 0; k < field.length; k++) if (pos(field[k]) === p) return field[k];
      return null;
    };
    var inClass = me ? field.filter(function (c) { return c.class_id === me.class_id; }) : [];
    var classLeader = null;
    inClass.forEach(function (c) { if (!classLeader && cpos(c) === 1) classLeader = c; });
    var mine = pos(me);
    return {
      f: f, me: me, cars: cars, pos: pos, cpos: cpos,
      leader: at(1), classLeader: classLeader, inClass: inClass,
      ahead: mine !== null ? at(mine - 1) : null, behind: mine !== null ? at(mine + 1) : null,
      now: isNum(now) ? now : Date.now()
    };
  }

  // The current flag of the player (Part of the shared flag reading), or null.
  function flagName(ctx) {
    var f = isObj(ctx) ? ctx.f : null;
    if (!f) return null;
    var s = isObj(f.session) ? f.session : {};
    var cf = isObj(ctx.me) ? ctx.me.flags : undefined;
    var flag = Flags.currentFlag(s.flags, cf, s.connection_quality);
    return flag && flag.key ? flag : null;
  }

  // ---- formatting ----

  function attempt(fn, a, b) {
    try {
      return fn(a, b);
    } catch (e) {
      return null;
    }
  }

  function given(v) {
    if (v === null || v === undefined || v === '') return false;
    if (typeof v === 'number') return isFinite(v);
    return true;
  }

  function emptyResult(def, system) {
    var unit = def && def.unit_kind ? convert(def.unit_kind, null, system).unit : def ? def.unit : '';
    return { text: DASH, unit: unit, of: '', hot: '', empty: true, raw: null };
  }

  function format(def, ctx, opts) {
    var o = isObj(opts) ? opts : {};
    var system = o.units === 'imperial' ? 'imperial' : 'metric';
    if (!isObj(def) || typeof def.get !== 'function') return { text: DASH, unit: '', of: '', hot: '', empty: true, raw: null };
    var raw = attempt(def.get, ctx);
    if (!given(raw)) return emptyResult(def, system);
    var formats = Array.isArray(def.formats) && def.formats.length ? def.formats : ['d'];
    var fmt = formats.indexOf(o.fmt) >= 0 ? o.fmt : formats[0];
    var value = raw;
    var unit = def.unit || '';
    if (def.unit_kind && isNum(raw)) {
      var c = convert(def.unit_kind, raw, system);
      value = c.value;
      unit = c.unit;
    }
    var out;
    if (typeof def.fmt === 'function') out = attempt(function () { return def.fmt(value, fmt, o); });
    else if (typeof value === 'number') out = numberText(value, fmt, def.precision);
    else out = String(value);
    if (out === null || out === undefined) return emptyResult(def, system);
    out = String(out);
    if (out.charAt(0) === '-') out = MINUS + out.slice(1);
    var of = typeof def.of === 'function' ? attempt(def.of, ctx) : null;
    var hot = typeof def.hot === 'function' ? attempt(def.hot, raw, ctx) : null;
    return {
      text: out, unit: unit, of: typeof of === 'string' ? of : '', hot: typeof hot === 'string' ? hot : '',
      empty: false, raw: raw
    };
  }

  // ---- readers the definitions share ----

  function frameKey(k) { return function (c) { return c.f ? c.f[k] : null; }; }
  function part(obj, k) { return function (c) { return c.f && isObj(c.f[obj]) ? c.f[obj][k] : null; }; }
  function session(k) { return part('session', k); }
  function fuel(k) { return part('fuel', k); }
  function input(k) { return part('inputs', k); }
  function car(k) { return function (c) { return c.me ? c.me[k] : null; }; }
  function n(read) { return function (c) { return num(read(c)); }; }
  function t(read) { return function (c) { return text(read(c)); }; }
  function yesNo(v) { return v === true || v === 1 ? 'Yes' : v === false || v === 0 ? 'No' : null; }
  function yn(read) { return function (c) { var v = read(c); return typeof v === 'boolean' || v === 0 || v === 1 ? v : null; }; }
  function tone(v) { return isNum(v) ? (v > 0 ? 'faster' : v < 0 ? 'slower' : '') : ''; }
  function deltaTone(v) { return isNum(v) ? (v < 0 ? 'faster' : v > 0 ? 'slower' : '') : ''; }
  function withUpper(s) { return typeof s === 'string' && s ? s.charAt(0).toUpperCase() + s.slice(1) : s; }
  function table(map) {
    return function (v) { return isNum(v) && has(map, String(v)) ? map[String(v)] : null; };
  }
  function totalLaps(c) {
    var v = num(session('laps_total')(c));
    return v !== null && v > 0 && v < UNLIMITED_LAPS ? v : null;
  }
  function leaderLaps(c) {
    var v = num(session('laps_complete_leader')(c));
    return v !== null ? v : num(session('race_laps')(c));
  }
  function remain(v) { return isNum(v) && v >= 0 && v < UNLIMITED_LAPS ? v : null; }
  function count(list) { return list.length ? list.length : null; }
  function pre(prefix) { return function (v) { return prefix + v; }; }
  function hhmm(d) { return pad2(d.getHours()) + ':' + pad2(d.getMinutes()); }
  function lapDelta(k) {
    return function (c) {
      var d = c.f && isObj(c.f.lap_delta) ? c.f.lap_delta[k] : null;
      return isObj(d) && d.ok === true ? num(d.s) : null;
    };
  }
  // A fraction read as a whole percent.
  function hundred(read) { return function (c) { var v = num(read(c)); return v !== null ? Math.round(v * 100) : null; }; }

  var SKIES = { 0: 'Clear', 1: 'Partly cloudy', 2: 'Mostly cloudy', 3: 'Overcast' };
  var WETNESS = { 1: 'Dry', 2: 'Mostly dry', 3: 'Very lightly wet', 4: 'Lightly wet', 5: 'Moderately wet', 6: 'Very wet', 7: 'Extremely wet' };
  var MODES = { in_car: 'In car', spotting: 'Spotting', spectating: 'Watching', garage: 'Garage', replay: 'Replay' };

  var LAP = ['lap', 'lap1'];
  var GAP = { unit: 's', formats: ['d3', 'd1'], precision: 3 };
  var YN = { fmt: yesNo, words: true };

  // [category, [[id, label, short or null, icon, get, extras], ...]]
  var BUILT_IN = [
    ['session', [
      ['session_type', 'Session', null, 'Session', t(session('session_type')), { sample: 'Race' }],
      ['time_left', 'Time left', null, 'Time', function (c) {
        var v = num(session('time_remaining_s')(c));
        return v !== null && v < UNLIMITED_S ? v : null;
      }, { formats: ['clock'], sample: 2538 }],
      ['laps_total', 'Total laps', 'Laps', 'Lap', totalLaps, { sample: 44 }],
      ['laps_left', 'Laps to go', 'To go', 'Lap', function (c) {
        var ex = remain(num(session('laps_remain_ex')(c)));
        if (ex !== null) return ex;
        var r = remain(num(session('laps_remain')(c)));
        if (r !== null) return r;
        var total = totalLaps(c);
        var done = leaderLaps(c);
        return total !== null && done !== null ? Math.max(0, total - done) : null;
      }, { sample: 12 }],
      ['leader_laps', 'Leader laps done', 'Leader lap', 'Lap', leaderLaps, { sample: 31 }],
      ['session_state', 'Session state', 'State', 'Session', t(session('state')), { sample: 'racing' }],
      ['car_name', 'Car', null, 'Session', t(frameKey('car_name')), { sample: 'Ombrik GT3' }],
      ['track_name', 'Track', null, 'Track', t(frameKey('track_name')), { sample: 'Ridgeback Raceway' }],
      ['track_length', 'Track length', 'Length', 'Track', function (c) {
        var v = num(frameKey('track_length_m')(c));
        return v !== null ? v / 1000 : null;
      }, { unit: 'km', formats: ['d2'], sample: 7.004 }]
    ]],
    ['position', [
      ['position', 'Position', null, 'P', function (c) { return pos(c.me); }, {
        fmt: pre('P'), of: function (c) { return c.cars.length ? '/ ' + c.cars.filter(racing).length : ''; },
        hot: function () { return 'accent'; }, sample: 4
      }],
      ['class_position', 'Class position', 'Class P', 'P', function (c) { return cpos(c.me); }, {
        fmt: pre('P'), of: function (c) { return c.inClass.length ? '/ ' + c.inClass.length : ''; }, sample: 3
      }],
      ['start_position', 'Start position', 'Start', 'P', function (c) { return place(car('start_position')(c)); },
        { fmt: pre('P'), sample: 7 }],
      ['positions_gained', 'Positions gained', 'Gained', 'P', function (c) {
        var s = place(car('start_position')(c));
        var p = pos(c.me);
        return s !== null && p !== null ? s - p : null;
      }, { formats: ['signed'], hot: tone, sample: 3 }],
      ['last_lap', 'Last lap', null, 'Last', n(car('last_lap_s')), { formats: LAP, sample: 138.412 }],
      ['best_lap', 'Best lap', null, 'Best', n(car('best_lap_s')), { formats: LAP, sample: 137.905 }],
      ['current_lap_time', 'Current lap time', 'Lap time', 'Time', n(input('lap_cur_s')), { formats: LAP, fast: true, sample: 64.2 }],
      ['est_lap', 'Class lap estimate', 'Est. lap', 'Time', n(car('est_lap_s')), { formats: LAP, sample: 138.9 }],
      ['session_best', 'Session best (class)', 'Class best', 'Best', function (c) {
        var best = null;
        c.inClass.forEach(function (x) {
          var v = num(x.best_lap_s);
          if (v !== null && v > 0 && (best === null || v < best)) best = v;
        });
        return best;
      }, { formats: LAP, sample: 137.211 }],
      ['last_vs_best', 'Last vs best', 'Last \u2212 best', 'Delta', function (c) {
        var l = num(car('last_lap_s')(c));
        var b = num(car('best_lap_s')(c));
        return l !== null && b !== null && l > 0 && b > 0 ? l - b : null;
      }, { formats: ['signed'], precision: 3, hot: deltaTone, sample: 0.507 }],
      ['car_number', 'Car number', 'Car #', 'P', function (c) {
        var v = car('number')(c);
        return typeof v === 'string' && v !== '' ? v : isNum(v) ? String(v) : null;
      }, { fmt: pre('#'), sample: '27' }]
    ]],
    ['gaps', [
      ['gap_ahead', 'Gap ahead', 'Ahead', 'Gap', function (c) {
        var v = num(car('live_interval_s')(c));
        return v !== null ? v : num(car('gap_ahead_s')(c));
      }, Object.assign({ sample: 1.284 }, GAP)],
      ['gap_behind', 'Gap behind', 'Behind', 'Gap', function (c) {
        var v = c.behind ? num(c.behind.live_interval_s) : null;
        return v !== null ? v : num(car('gap_behind_s')(c));
      }, Object.assign({ sample: 0.873 }, GAP)],
      ['gap_leader', 'Gap to leader', 'To leader', 'Gap', function (c) {
        var v = num(car('live_gap_to_leader_s')(c));
        return v !== null ? v : num(car('gap_to_leader_s')(c));
      }, Object.assign({ sample: 12.406 }, GAP)],
      ['gap_class_leader', 'Gap to class leader', 'To class P1', 'Gap', function (c) {
        var v = num(car('live_gap_to_class_leader_s')(c));
        return v !== null ? v : num(car('gap_to_class_leader_s')(c));
      }, Object.assign({ sample: 8.117 }, GAP)],
      ['car_ahead', 'Car ahead', 'Ahead', 'Gap', function (c) { return c.ahead ? text(c.ahead.name) : null; }, { sample: 'A. Moreau' }],
      ['car_behind', 'Car behind', 'Behind', 'Gap', function (c) { return c.behind ? text(c.behind.name) : null; }, { sample: 'J. Berg' }],
      ['laps_down', 'Laps down', null, 'Lap', n(car('laps_down')), { sample: 0 }]
    ]],
    ['laps', [
      ['lap', 'Lap', null, 'Lap', n(car('lap')), {
        of: function (c) { var l = totalLaps(c); return l !== null ? '/ ' + l : ''; }, sample: 32
      }],
      ['laps_done', 'Laps completed', 'Laps done', 'Lap', n(car('completed_laps')), { sample: 31 }],
      ['lap_pct', 'Lap progress', 'Lap %', 'Lap', function (c) {
        var v = num(frameKey('player_lap_dist_pct')(c));
        return v !== null && v >= 0 ? Math.round(v * 100) : null;
      }, { unit: '%', sample: 63 }],
      ['stint_laps', 'Stint laps', null, 'Lap', n(car('stint_laps')), { sample: 14 }]
    ]],
    ['fuel', [
      ['fuel_level', 'Fuel level', 'Fuel', 'Fuel', n(fuel('level_l')), { unit_kind: 'volume', formats: ['d1', 'd2', 'd0'], sample: 48.6 }],
      ['fuel_laps', 'Laps of fuel left', 'Fuel laps', 'Fuel', n(fuel('laps_remaining')), { unit: 'laps', formats: ['d1', 'd0'], sample: 15.2 }],
      ['fuel_per_lap', 'Fuel per lap (avg)', 'Per lap', 'Fuel', n(fuel('per_lap_l')), { unit_kind: 'volume', formats: ['d2', 'd1'], sample: 3.19 }],
      ['fuel_this_lap', 'Fuel per lap (this lap)', 'This lap', 'Fuel', n(fuel('now_per_lap_l')), { unit_kind: 'volume', formats: ['d2', 'd1'], sample: 3.24 }],
      ['fuel_to_finish', 'Fuel to finish', 'To finish', 'Fuel', function (c) {
        var level = num(fuel('level_l')(c));
        var per = num(fuel('per_lap_l')(c));
        var total = totalLaps(c);
        var done = leaderLaps(c);
        if (level === null || per === null || total === null || done === null) return null;
        return level - per * Math.max(0, total - done);
      }, { unit_kind: 'volume', formats: ['signed1'], hot: function (v) { return isNum(v) && v < 0 ? 'slower' : ''; }, sample: 6.3 }],
      ['fuel_tank', 'Tank size', 'Tank', 'Fuel', n(fuel('tank_l')), { unit_kind: 'volume', formats: ['d0', 'd1'], sample: 110 }],
      ['fuel_valid_laps', 'Fuel laps counted', 'Counted', 'Fuel', n(fuel('valid_laps')), { unit: 'laps', sample: 9 }]
    ]],
    ['tyres', [
      ['tyre_compound', 'Tyre compound', 'Tyres', 'Tyre', t(car('tyre_compound')), {
        fmt: function (v) { return String(v).charAt(0).toUpperCase(); },
        of: function (c) { var l = num(car('tyre_laps')(c)); return l !== null ? l + ' laps' : ''; },
        hot: function (v) { return 'tyre_' + String(v).toLowerCase(); }, sample: 'medium'
      }],
      ['tyre_laps', 'Laps on tyres', 'Tyre laps', 'Tyre', n(car('tyre_laps')), { unit: 'laps', sample: 11 }]
    ]],
    ['pit', [
      ['pit_stops', 'Pit stops', 'Stops', 'Pit', n(car('pit_stops')), { sample: 1 }],
      ['stint', 'Stint', null, 'Pit', n(car('stint')), { sample: 2 }],
      ['laps_since_pit', 'Laps since pit', 'Since pit', 'Pit', n(car('laps_since_pit')), { unit: 'laps', sample: 14 }],
      ['last_pit_time', 'Last pit time', 'Pit time', 'Pit', n(car('last_pit_time_s')), { unit: 's', formats: ['d1'], sample: 38.4 }],
      ['pit_box_time', 'Pit box time', 'Box', 'Pit', n(car('pit_box_s')), { unit: 's', formats: ['d1'], sample: 24.7 }],
      ['pit_lap', 'Last pit lap', 'Pit lap', 'Pit', n(car('pit_lap')), { fmt: pre('L'), sample: 17 }],
      ['on_pit_road', 'On pit road', 'Pit road', 'Pit', yn(car('on_pit_road')), Object.assign({ sample: false }, YN)]
    ]],
    ['delta', [
      ['delta_best', 'Delta to best', 'Delta', 'Delta', n(frameKey('lap_delta_best_s')),
        { formats: ['signed', 'signed2', 'signed1'], precision: 3, hot: deltaTone, sample: -0.214 }],
      ['delta_session', 'Delta to session best', '\u0394 session', 'Delta', lapDelta('session_best'),
        { formats: ['signed', 'signed2'], precision: 3, hot: deltaTone, sample: 0.386 }],
      ['delta_optimal', 'Delta to optimal', '\u0394 optimal', 'Delta', lapDelta('optimal'),
        { formats: ['signed', 'signed2'], precision: 3, hot: deltaTone, sample: 0.512 }],
      ['delta_last', 'Delta to last lap', '\u0394 last', 'Delta', lapDelta('last'),
        { formats: ['signed', 'signed2'], precision: 3, hot: deltaTone, sample: -0.131 }]
    ]],
    ['weather', [
      ['track_temp', 'Track temp', 'Track', 'Track', n(session('track_temp_c')), { unit_kind: 'temp', formats: ['d0', 'd1'], sample: 31.4 }],
      ['air_temp', 'Air temp', 'Air', 'Sky', n(session('air_temp_c')), { unit_kind: 'temp', formats: ['d0', 'd1'], sample: 22.8 }],
      ['humidity', 'Humidity', null, 'Rain', n(session('humidity_pct')), { unit: '%', sample: 54 }],
      ['rain_chance', 'Rain', null, 'Rain', n(session('precip_pct')), { unit: '%', sample: 10 }],
      ['wind_speed', 'Wind', null, 'Wind', n(session('wind_ms')), { unit_kind: 'speed', formats: ['d0', 'd1'], sample: 3.2 }],
      ['wind_dir', 'Wind from', null, 'Wind', n(session('wind_dir_deg')), { unit: '\u00b0', sample: 240 }],
      ['skies', 'Skies', null, 'Sky', n(session('skies')), { fmt: table(SKIES), words: true, sample: 1 }],
      ['track_wetness', 'Track wetness', 'Wetness', 'Rain', n(session('track_wetness')), { fmt: table(WETNESS), words: true, sample: 1 }],
      ['declared_wet', 'Declared wet', null, 'Rain', yn(session('declared_wet')), Object.assign({ sample: false }, YN)]
    ]],
    ['flags', [
      ['flag', 'Flag', null, 'Flag', function (c) { var f = flagName(c); return f ? f.key : null; }, {
        fmt: function (key) { return (key === 'connection' ? Flags.FLAG_NAMES.connection : Flags.FLAG_NAMES[key] || key).toUpperCase(); },
        hot: function (key) { return key && key !== 'connection' ? 'flag_' + key : ''; }, words: true, sample: 'green'
      }],
      ['session_flag_state', 'Track state', 'State', 'Flag', t(session('state')), { fmt: withUpper, sample: 'racing' }],
      ['off_track', 'Off track', null, 'Flag', yn(car('is_off_track')), Object.assign({ sample: false }, YN)]
    ]],
    ['field', [
      ['sof', 'Strength of field', 'SOF', 'SOF', n(session('sof')), { sample: 2412 }],
      ['cars_total', 'Cars in session', 'Cars', 'SOF', function (c) { return count(c.cars.filter(racing)); }, { sample: 23 }],
      ['cars_class', 'Cars in my class', 'In class', 'SOF', function (c) { return count(c.inClass); }, { sample: 12 }],
      ['class_name', 'My class', 'Class', 'SOF', t(car('class_name')), { sample: 'GT3' }],
      ['leader_name', 'Leader', null, 'P', function (c) { return c.leader ? text(c.leader.name) : null; }, { sample: 'M. Ruiz' }],
      ['class_leader_name', 'Class leader', null, 'P', function (c) { return c.classLeader ? text(c.classLeader.name) : null; },
        { sample: 'T. Keller' }]
    ]],
    ['driver', [
      ['driver_name', 'Driver', null, 'Best', t(car('name')), { sample: 'S. Driver' }],
      ['irating', 'iRating', null, 'SOF', n(car('irating')), { sample: 2650 }],
      ['irating_change', 'iRating change (estimate)', 'iR \u00b1', 'SOF', n(car('irating_change')),
        { formats: ['signed'], hot: tone, sample: 42 }],
      ['license', 'License', null, 'Best', t(car('license')), { sample: 'A 3.41' }],
      ['safety_rating', 'Safety rating', 'SR', 'Best', n(car('safety_rating')), { formats: ['d2'], sample: 3.41 }],
      ['incidents', 'Incidents', 'Inc', 'Inc', n(car('incident_count')), { fmt: function (v) { return v + 'x'; }, sample: 4 }],
      ['team_name', 'Team', null, 'Best', t(car('team_name')), { sample: 'Apex Racing' }]
    ]],
    ['inputs', [
      ['speed', 'Speed', null, 'Speed', n(frameKey('speed_ms')), { unit_kind: 'speed', formats: ['d0'], fast: true, sample: 61.4 }],
      ['gear', 'Gear', null, 'Inputs', function (c) {
        var v = input('gear')(c);
        return isNum(v) || text(v) !== null ? v : null;
      }, { fmt: function (v) { return typeof v === 'string' ? v : v === 0 ? 'N' : v < 0 ? 'R' : String(Math.round(v)); }, fast: true, sample: 4 }],
      ['rpm', 'RPM', null, 'Speed', n(input('rpm')), { fast: true, sample: 7450 }],
      ['throttle', 'Throttle', null, 'Inputs', hundred(input('throttle')),
        { unit: '%', fast: true, sample: 100 }],
      ['brake', 'Brake', null, 'Inputs', hundred(input('brake')), { unit: '%', fast: true, sample: 0 }],
      ['steering', 'Steering', null, 'Inputs', function (c) {
        var v = num(input('steer_rad')(c));
        return v !== null ? Math.round(v * 180 / Math.PI) : null;
      }, { unit: '\u00b0', formats: ['signed'], fast: true, sample: -12 }]
    ]],
    ['system', [
      ['connection', 'Connection', null, 'System', hundred(session('connection_quality')),
        { unit: '%', sample: 100 }],
      ['replay', 'Replay', null, 'System', yn(frameKey('is_replay')), Object.assign({ sample: false }, YN)],
      ['player_mode', 'Mode', null, 'System', t(frameKey('player_mode')), {
        fmt: function (v) { return has(MODES, v) ? MODES[v] : v; }, words: true, sample: 'in_car'
      }]
    ]],
    ['clock', [
      ['local_time', 'Local time', 'Time', 'Time', function (c) { return c.f ? c.now : null; }, {
        fmt: function (ms) { return hhmm(new Date(ms)); }, sample: 1700000000000
      }],
      ['session_time', 'Session time', 'Elapsed', 'Time', n(frameKey('t')), { formats: ['clock'], sample: 3127 }]
    ]]
  ];

  function registerAll(groups, extra) {
    groups.forEach(function (g) {
      g[1].forEach(function (e) {
        register(Object.assign({ id: e[0], label: e[1], short: e[2] || undefined, icon: e[3], category: g[0], get: e[4] },
          extra || {}, e[5] || {}));
      });
    });
  }

  registerAll(BUILT_IN);

  var OmbrikFields = {
    register: register, get: get, all: all, inCategory: inCategory, isNew: isNew, context: context, format: format,
    convert: convert, lapTime: lapTime, clock: clock, signed: signed, flagName: flagName, registerAll: registerAll,
    CATEGORIES: CATEGORIES, ICONS: ICONS, ICON_NAMES: ICON_NAMES, UNITS: Object.keys(UNITS), FORMATS: FORMATS, DASH: DASH,
    UNLIMITED_LAPS: UNLIMITED_LAPS, UNLIMITED_S: UNLIMITED_S,
    read: { frameKey: frameKey, part: part, num: num, text: text, yn: yn, yesNo: yesNo, table: table, hundred: hundred, pre: pre, deltaTone: deltaTone, withUpper: withUpper, isNum: isNum, isObj: isObj }
  };

  root.OmbrikFields = OmbrikFields;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikFields;
})(typeof window !== 'undefined' ? window : globalThis);
