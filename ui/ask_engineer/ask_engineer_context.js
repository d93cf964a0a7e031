// The race as it stands, packed as compact JSON for a free question, and the key that
// starts a fresh conversation when the session changes. Pure.
(function (root) {
  'use strict';

  var L = root.AskEngineerLogic || require('./ask_engineer_logic.js');

  var MAX_CHARS = 6000;
  var NAME_MAX = 28;
  var TEXT_MAX = 60;
  var TRAFFIC = 3;
  var TOP = 5;
  var ST_REDUCED = 3;
  var LAPS_MAX = 29999;
  var TIME_MAX = 604000;
  var OFF_TRACK = ['garage', 'not_in_world'];

  function isObj(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pos(v) { return isNum(v) && v > 0 ? v : null; }
  function r1(v) { return isNum(v) ? Math.round(v * 10) / 10 : null; }
  function r2(v) { return isNum(v) ? Math.round(v * 100) / 100 : null; }
  function int(v) { return isNum(v) ? Math.round(v) : null; }
  function bool(v) { return typeof v === 'boolean' ? v : null; }
  function text(v, max) {
    if (typeof v === 'number' && isFinite(v)) v = String(v);
    return typeof v === 'string' && v !== '' ? v.slice(0, max) : null;
  }

  function carsOf(frame) {
    return (Array.isArray(frame.cars) ? frame.cars : []).filter(function (c) { return isObj(c) && c.is_pace_car !== true; });
  }
  function classPos(c) { return pos(c.live_class_position) || pos(c.class_position); }
  function sameClass(a, b) { return a.class_id === undefined || a.class_id === b.class_id; }

  function session(frame, m, max) {
    var s = isObj(frame.session) ? frame.session : {};
    var cars = carsOf(frame);
    var left = L.lapsLeft(frame);
    var t = s.time_remaining_s;
    return {
      type: text(s.session_type, max), track: text(frame.track_name, max), layout: text(frame.track_config, max),
      time_left_s: isNum(t) && t >= 0 && t <= TIME_MAX ? Math.round(t) : null,
      laps: isNum(s.laps_total) && s.laps_total >= 1 && s.laps_total <= LAPS_MAX ? s.laps_total : null,
      laps_left: left ? left.laps : null, air_c: r1(s.air_temp_c), track_c: r1(s.track_temp_c), wet: int(s.track_wetness),
      flag: L.flagOf(frame).en,
      running: cars.filter(function (c) { return OFF_TRACK.indexOf(c.pit_status) < 0; }).length,
      cls: text(m.class_name, max), cls_cars: cars.filter(function (c) { return sameClass(m, c); }).length
    };
  }

  function mine(frame, m, max) {
    var fu = L.fuel(frame);
    var need = L.fuelNeed(frame);
    var d = L.bestDelta(frame);
    var ps = isObj(frame.pit_service) ? frame.pit_service : {};
    var pr = isObj(frame.pit_request) ? frame.pit_request : {};
    return {
      pos: pos(m.live_position) || pos(m.position), cls_pos: classPos(m), lap: int(m.lap), last: r2(pos(m.last_lap_s)),
      best: r2(pos(m.best_lap_s)), delta: d.ok ? r2(d.s) : null, fuel_l: r1(fu.level_l), burn_l: r2(fu.per_lap_l),
      fuel_laps: r1(fu.laps), to_end_l: need ? r1(need.need_l) : null, to_end_plus1_l: need ? r1(need.need_l + need.per_lap_l) : null,
      tyre: text(m.tyre_compound, max), tyre_laps: int(m.tyre_laps), stops: int(m.pit_stops), pit_lap: int(m.pit_lap),
      inc: int(m.incident_count), pit_road: bool(m.on_pit_road), mode: text(frame.player_mode, max),
      repair_s: r1(ps.repair_left_s), fast_repairs: int(pr.fast_repair_left)
    };
  }

  // Up to three cars ahead and three behind on track, by the shortest way round.
  function traffic(frame, m, max) {
    if (!isNum(m.lap_dist_pct)) return { ahead: [], behind: [] };
    var lapS = L.lapTimeOf(frame, m);
    var near = [];
    carsOf(frame).forEach(function (c) {
      if (c === m || !isNum(c.lap_dist_pct) || OFF_TRACK.indexOf(c.pit_status) >= 0) return;
      var d = c.lap_dist_pct - m.lap_dist_pct;
      if (d >= 0.5) d -= 1;
      if (d < -0.5) d += 1;
      var laps = isNum(c.lap) && isNum(m.lap) ? Math.round(c.lap + c.lap_dist_pct - (m.lap + m.lap_dist_pct) - d) : null;
      near.push({ d: d, row: { name: text(c.name, NAME_MAX), num: text(c.number, max), cls: text(c.class_name, max),
        gap_s: lapS !== null ? r1(d * lapS) : null, laps: laps, pit: bool(c.on_pit_road) } });
    });
    var by = function (a, b) { return Math.abs(a.d) - Math.abs(b.d); };
    var rows = function (xs) { return xs.sort(by).slice(0, TRAFFIC).map(function (x) { return x.row; }); };
    return { ahead: rows(near.filter(function (x) { return x.d > 0; })), behind: rows(near.filter(function (x) { return x.d <= 0; })) };
  }

  // My class's top five and the cars just ahead of and behind me.
  function standings(frame, m) {
    var at = classPos(m);
    return carsOf(frame).filter(function (c) {
      var p = classPos(c);
      return sameClass(m, c) && p !== null && (p <= TOP || (at !== null && Math.abs(p - at) <= 1));
    }).sort(function (a, b) { return classPos(a) - classPos(b); }).map(function (c) {
      return { p: classPos(c), name: text(c.name, NAME_MAX), me: c === m,
        gap_leader_s: r2(isNum(c.gap_to_class_leader_s) ? c.gap_to_class_leader_s : c.gap_to_leader_s),
        interval_s: r2(c.live_interval_s), last: r2(pos(c.last_lap_s)) };
    });
  }

  // The rows nearest mine, kept in order.
  function nearest(rows, at, n) {
    if (at === null) return rows.slice(0, n);
    var keep = rows.slice().sort(function (a, b) { return Math.abs(a.p - at) - Math.abs(b.p - at) || a.p - b.p; }).slice(0, n);
    return rows.filter(function (r) { return keep.indexOf(r) >= 0; });
  }

  // Never a cut text: over the limit, fewer standings rows, one car each way, then no
  // standings, then no traffic; and should the session and my car alone still be too long
  // (texts of any length from the sim), their texts are shortened.
  function contextFull(frame) {
    var m = L.me(frame);
    if (!m) return JSON.stringify({ s: null, me: null });
    var pack = { s: session(frame, m, Infinity), me: mine(frame, m, Infinity), tr: traffic(frame, m, Infinity), st: standings(frame, m) };
    var at = classPos(m);
    var steps = [
      function () { pack.st = nearest(pack.st, at, ST_REDUCED); },
      function () { pack.tr = { ahead: pack.tr.ahead.slice(0, 1), behind: pack.tr.behind.slice(0, 1) }; },
      function () { delete pack.st; },
      function () { delete pack.tr; }
    ];
    var out = JSON.stringify(pack);
    for (var i = 0; i < steps.length && out.length > MAX_CHARS; i++) {
      steps[i]();
      out = JSON.stringify(pack);
    }
    if (out.length > MAX_CHARS) out = JSON.stringify({ s: session(frame, m, TEXT_MAX), me: mine(frame, m, TEXT_MAX) });
    return out;
  }

  function sessionKey(frame) {
    var f = isObj(frame) ? frame : {};
    var s = isObj(f.session) ? f.session : {};
    var part = function (v) { return v === undefined || v === null ? '' : String(v); };
    return part(s.change) + '|' + part(s.session_num) + '|' + part(f.track_name);
  }

  var AskEngineerContext = { contextFull: contextFull, sessionKey: sessionKey, MAX_CHARS: MAX_CHARS, NAME_MAX: NAME_MAX };

  root.AskEngineerContext = AskEngineerContext;
  if (typeof module === 'object' && module.exports) module.exports = AskEngineerContext;
})(typeof window !== 'undefined' ? window : globalThis);
