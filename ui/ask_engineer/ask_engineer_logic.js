// The Engineer's race data over one live-feed frame (my car, fuel, laps to go, gaps,
// position, flag), the automatic calls made from frame to frame, and the base answers
// that the set questions build on. Pure: the clock comes with each frame.
(function (root) {
  'use strict';

  var DASH = '\u2014';
  var MINUS = '\u2212';
  // Sums of litres and laps land a hair under the whole number (9.1 / 2.6); floors and
  // comparisons of them allow for that.
  var EPS = 1e-9;
  var GAL = 0.264172;
  var LAPS_MAX = 29999;
  var TIME_MAX = 603999;
  var MARGIN = 0.5;
  var SPOT_MS = 1500;
  var FUEL_CRIT = 1.2;
  var FUEL_LOW = 3;
  var FUEL_REFILLED = 4;
  var GAP_CALL_S = 10;
  var GAP_EVERY = 5;

  // Session flag bits in the order they win.
  var FLAG_BITS = [
    [0x2, 'white'], [0x1, 'checkered'], [0x10, 'red'], [0x10000, 'black'], [0x20, 'blue'],
    [0x4000, 'yellow'], [0x8000, 'yellow'], [0x8, 'yellow'], [0x100, 'yellow'], [0x4, 'green']
  ];
  var FLAG_NAMES = {
    green: ['Verde', 'Green'], yellow: ['Amarilla', 'Yellow'], blue: ['Azul', 'Blue'], white: ['Blanca', 'White'],
    checkered: ['A cuadros', 'Checkered'], red: ['Roja', 'Red'], black: ['Negra', 'Black']
  };
  var FLAG_CALLS = {
    yellow: ['Bandera amarilla.', 'Yellow flag.'], green: ['Bandera verde.', 'Green flag.'],
    blue: ['Bandera azul: viene un auto más rápido.', 'Blue flag: a faster car is coming.'],
    white: ['Última vuelta.', 'Last lap.'], checkered: ['Bandera a cuadros.', 'Checkered flag.'],
    red: ['Bandera roja.', 'Red flag.'], black: ['Bandera negra para ti.', 'Black flag for you.']
  };
  var SIDE_CALLS = [
    ['Libre.', 'Clear.'], ['Auto a la izquierda.', 'Car left.'], ['Auto a la derecha.', 'Car right.'],
    ['Autos a los dos lados.', 'Cars both sides.']
  ];
  // car_left_right to a side: 1 left, 2 right, 3 both; 5 and 6 are two cars on one side.
  var SIDES = { left: 1, right: 2, both: 3, 2: 1, 3: 2, 4: 3, 5: 1, 6: 2 };

  function isObj(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pos(v) { return isNum(v) && v > 0 ? v : null; }
  function es(lang) { return lang === 'es'; }
  function pickLang(lang, esText, enText) { return es(lang) ? esText : enText; }

  // ---- numbers as said ----

  function floorT(x) { return Math.floor(x + EPS); }
  function ceilT(x) { return Math.ceil(x - EPS); }
  function fixed(x, d) { return (Math.round(x * Math.pow(10, d) + (x >= 0 ? EPS : -EPS)) / Math.pow(10, d)).toFixed(d); }
  function tenthsDown(x) { return (Math.floor(x * 10 + EPS) / 10).toFixed(1); }

  function imperial(frame, car) {
    var u = isObj(car) && car.display_units !== undefined && car.display_units !== null ? car.display_units
      : isObj(frame) && isObj(frame.fuel) ? frame.fuel.display_units : undefined;
    return u === 0 || u === 'imperial';
  }

  function volume(litres, lang, imp) {
    if (imp) return fixed(litres * GAL, 1) + pickLang(lang, ' galones', ' gallons');
    return fixed(litres, 1) + pickLang(lang, ' litros', ' liters');
  }

  function temp(c, lang, imp) {
    var n = imp ? Math.round(c * 9 / 5 + 32) : Math.round(c);
    return n + pickLang(lang, imp ? ' grados Fahrenheit' : ' grados', imp ? ' degrees Fahrenheit' : ' degrees');
  }

  // m:ss.sss, or ss.sss under a minute.
  function lapTime(s) {
    var ms = Math.round(s * 1000);
    var m = Math.floor(ms / 60000);
    var rest = ((ms - m * 60000) / 1000).toFixed(3);
    if (m === 0) return rest;
    return m + ':' + (rest.length < 6 ? '0' : '') + rest;
  }

  function signed(x, d) {
    var t = fixed(Math.abs(x), d);
    if (Number(t) === 0) return t;
    return (x > 0 ? '+' : MINUS) + t;
  }

  // ---- race data ----

  function carsOf(frame) { return isObj(frame) && Array.isArray(frame.cars) ? frame.cars : []; }

  function me(frame) {
    if (!isObj(frame) || !isNum(frame.player_idx)) return null;
    var cars = carsOf(frame);
    for (var i = 0; i < cars.length; i++) if (isObj(cars[i]) && cars[i].idx === frame.player_idx) return cars[i];
    return null;
  }

  function sessionOf(frame) { return isObj(frame) && isObj(frame.session) ? frame.session : {}; }
  function isRace(frame) {
    var t = sessionOf(frame).session_type;
    return typeof t === 'string' && /race/i.test(t);
  }

  function fuel(frame) {
    var f = isObj(frame) && isObj(frame.fuel) ? frame.fuel : {};
    var level = isNum(f.level_l) && f.level_l >= 0 ? f.level_l : null;
    var per = pos(f.est_per_lap_l);
    if (per === null && Array.isArray(f.laps_used_l)) {
      var used = f.laps_used_l.filter(function (x) { return isNum(x) && x > 0; }).slice(-5);
      if (used.length) per = used.reduce(function (a, b) { return a + b; }, 0) / used.length;
    }
    return { level_l: level, per_lap_l: per, laps: level !== null && per !== null ? level / per : null, tank_l: pos(f.tank_l) };
  }

  function lapTimeOf(frame, mine) {
    var f = isObj(frame) && isObj(frame.fuel) ? frame.fuel : {};
    var m = isObj(mine) ? mine : {};
    return pos(f.my_lap_s) || pos(m.last_lap_s) || pos(m.best_lap_s);
  }

  function lapsLeft(frame) {
    var s = sessionOf(frame);
    var m = me(frame);
    var lap = m && isNum(m.lap) ? m.lap : null;
    if (isNum(s.laps_total) && s.laps_total >= 1 && s.laps_total <= LAPS_MAX && lap !== null) {
      return { laps: Math.max(0, s.laps_total - Math.max(0, lap - 1)), by: 'laps', seconds: null };
    }
    var t = s.time_remaining_s;
    var lt = lapTimeOf(frame, m);
    if (isNum(t) && t >= 0 && t <= TIME_MAX && lt !== null) return { laps: Math.ceil(t / lt) + 1, by: 'time', seconds: t };
    return null;
  }

  function skipped(c) {
    return c.is_pace_car === true || c.on_pit_road === true || c.pit_status === 'garage' || c.pit_status === 'pit_road' ||
      c.pit_status === 'pit_stall' || c.pit_status === 'not_in_world';
  }

  function gaps(frame) {
    var m = me(frame);
    var out = { ahead: null, behind: null };
    if (!m) return out;
    out.ahead = pos(m.gap_ahead_s);
    out.behind = pos(m.gap_behind_s);
    if ((out.ahead !== null && out.behind !== null) || !pos(m.est_lap_s) || !isNum(m.est_time_s)) return out;
    var lap = m.est_lap_s;
    var mine = m.est_time_s / lap;
    var ahead = null;
    var behind = null;
    carsOf(frame).forEach(function (c) {
      if (!isObj(c) || c === m || skipped(c) || !pos(c.est_lap_s) || !isNum(c.est_time_s)) return;
      var g = (c.est_time_s / c.est_lap_s - mine) * lap;
      while (g > lap / 2) g -= lap;
      while (g < -lap / 2) g += lap;
      if (g > 0 && (ahead === null || g < ahead)) ahead = g;
      if (g < 0 && (behind === null || -g < behind)) behind = -g;
    });
    if (out.ahead === null) out.ahead = ahead;
    if (out.behind === null) out.behind = behind;
    return out;
  }

  function position(frame) {
    var m = me(frame) || {};
    return pos(m.live_class_position) || pos(m.class_position) || pos(m.live_position) || pos(m.position);
  }

  function flagOf(frame) {
    var bits = sessionOf(frame).flags;
    var key = 'green';
    if (isNum(bits)) {
      for (var i = 0; i < FLAG_BITS.length; i++) {
        if (bits & FLAG_BITS[i][0]) { key = FLAG_BITS[i][1]; break; }
      }
    }
    return { key: key, es: FLAG_NAMES[key][0], en: FLAG_NAMES[key][1] };
  }

  function langOf(setting, heard, app) {
    if (setting === 'es' || setting === 'en') return setting;
    if (heard === 'es' || heard === 'en') return heard;
    return app === 'en' ? 'en' : 'es';
  }

  // Fuel to the flag: (laps to go + half a lap) at the burn, against what is in the tank.
  function fuelNeed(frame) {
    var fu = fuel(frame);
    var left = lapsLeft(frame);
    if (!left || fu.per_lap_l === null) return null;
    var need = (left.laps + MARGIN) * fu.per_lap_l;
    var have = fu.level_l;
    return { need_l: need, have_l: have, short_l: have === null ? null : Math.max(0, need - have),
      enough: have !== null && have + EPS >= need, laps_left: left.laps, per_lap_l: fu.per_lap_l };
  }

  // The delta to my best lap: lap_delta.best_s, else lap_delta.best (the feed's {s, ok},
  // or a bare number), else the frame's lap_delta_best_s; `ok` false when the feed says so.
  function bestDelta(frame) {
    var f = isObj(frame) ? frame : {};
    var d = isObj(f.lap_delta) ? f.lap_delta : {};
    var value = isNum(d.best_s) ? d.best_s : null;
    var ok = d.best_ok;
    if (value === null && isObj(d.best)) {
      value = isNum(d.best.s) ? d.best.s : null;
      if (ok === undefined) ok = d.best.ok;
    } else if (value === null && isNum(d.best)) {
      value = d.best;
    }
    if (value === null && isNum(f.lap_delta_best_s)) value = f.lap_delta_best_s;
    return { s: value, ok: value !== null && ok !== false };
  }

  // ---- the automatic calls ----

  function caller() {
    var state = { flag: null, fuelLow: false, fuelCrit: false, window: false, side: 0, sideAt: -Infinity, lastLap: null,
      session: undefined };

    function update(frame, lang, now) {
      var lines = [];
      lines.kinds = [];
      var add = function (pair, kind) {
        lines.push(pickLang(lang, pair[0], pair[1]));
        lines.kinds.push(kind);
      };
      var m = me(frame);
      if (!m || (frame.player_mode !== undefined && frame.player_mode !== 'in_car')) return lines;
      var s = sessionOf(frame);
      var key = s.change !== undefined ? s.change : s.session_num;
      if (state.session !== undefined && key !== state.session) {
        state.flag = null;
        state.fuelLow = state.fuelCrit = state.window = false;
        state.lastLap = null;
      }
      state.session = key;

      var flag = flagOf(frame).key;
      if (state.flag !== null && flag !== state.flag) add(FLAG_CALLS[flag], 'safety');
      state.flag = flag;

      fuelCalls(frame, add);

      var side = SIDES[frame.car_left_right] || 0;
      if (side !== state.side && now - state.sideAt > SPOT_MS) {
        if (side > 0 || state.side > 0) add(SIDE_CALLS[side], 'safety');
        state.side = side;
        state.sideAt = now;
      }

      var lap = isNum(m.lap) ? m.lap : null;
      if (isRace(frame) && lap !== null && state.lastLap !== null && lap > state.lastLap && lap % GAP_EVERY === 0) {
        var ahead = gaps(frame).ahead;
        if (ahead !== null && ahead < GAP_CALL_S) add([fixed(ahead, 1) + ' al de adelante.', fixed(ahead, 1) + ' to the car ahead.'], 'auto');
      }
      state.lastLap = lap;
      return lines;
    }

    function fuelCalls(frame, add) {
      var fu = fuel(frame);
      if (fu.laps === null) return;
      var need = fuelNeed(frame);
      if (fu.laps < FUEL_CRIT && !state.fuelCrit) {
        add(['Combustible crítico: para en esta vuelta.', 'Fuel critical: box this lap.'], 'auto');
        state.fuelCrit = state.fuelLow = true;
      } else if (fu.laps < FUEL_LOW && !state.fuelLow && !(need && need.enough)) {
        var n = floorT(fu.laps);
        add(['Combustible para ' + n + ' vueltas.', 'Fuel for ' + n + ' laps.'], 'auto');
        state.fuelLow = true;
      } else if (fu.laps > FUEL_REFILLED) {
        state.fuelLow = state.fuelCrit = false;
      }
      if (!state.window && isRace(frame) && need && !need.enough && fu.tank_l !== null &&
          need.laps_left <= fu.tank_l / fu.per_lap_l + EPS) {
        add(['Ventana de pits abierta.', 'Pit window is open.'], 'auto');
        state.window = true;
      }
    }

    return { state: state, update: update };
  }

  // ---- base answers ----

  var NOT_YET = ['Todavía no tengo ese dato.', 'I do not have that yet.'];

  function gapText(g) { return fixed(g, 1); }

  function fuelBase(frame, lang, imp) {
    var fu = fuel(frame);
    if (fu.level_l === null) return pickLang(lang, NOT_YET[0], NOT_YET[1]);
    var have = volume(fu.level_l, lang, imp);
    if (fu.per_lap_l === null) {
      return pickLang(lang, 'Tienes ' + have + '. Todavía no sé el consumo por vuelta.',
        'You have ' + have + '. I do not know the use per lap yet.');
    }
    var need = fuelNeed(frame);
    if (!need || !isRace(frame)) {
      return pickLang(lang, 'Tienes ' + have + ', para ' + tenthsDown(fu.laps) + ' vueltas.',
        'You have ' + have + ', good for ' + tenthsDown(fu.laps) + ' laps.');
    }
    var n = floorT(fu.laps);
    if (need.enough) {
      return pickLang(lang, 'Sí. Tienes combustible para ' + n + ' vueltas; faltan ' + need.laps_left + '.',
        'Yes. You have fuel for ' + n + ' laps; ' + need.laps_left + ' to go.');
    }
    var short = volume(need.short_l, lang, imp);
    return pickLang(lang, 'No. Tienes combustible para ' + n + ' vueltas y quedan ' + need.laps_left + '. Te faltan ' + short + '.',
      'No. You have fuel for ' + n + ' laps and ' + need.laps_left + ' are left. You are ' + short + ' short.');
  }

  function statusBase(frame, lang) {
    var p = position(frame);
    var g = gaps(frame);
    var fu = fuel(frame);
    var parts = [];
    if (p !== null) parts.push(pickLang(lang, 'Vas P', 'You are P') + p);
    if (g.ahead !== null) parts.push(gapText(g.ahead) + pickLang(lang, ' con el de adelante', ' to the car ahead'));
    if (g.behind !== null) parts.push(gapText(g.behind) + pickLang(lang, ' sobre el de atrás', ' over the car behind'));
    if (fu.laps !== null) parts.push(pickLang(lang, 'combustible para ', 'fuel for ') + floorT(fu.laps) + pickLang(lang, ' vueltas', ' laps'));
    if (!parts.length) return pickLang(lang, NOT_YET[0], NOT_YET[1]);
    var need = fuelNeed(frame);
    var end = '.';
    if (need && need.have_l !== null) end = need.enough ? pickLang(lang, ', combustible suficiente.', ', enough fuel.')
      : pickLang(lang, ', corto de combustible.', ', short on fuel.');
    return parts.join(', ') + end;
  }

  function windowBase(frame, lang) {
    var fu = fuel(frame);
    var need = fuelNeed(frame);
    if (fu.laps === null || !need) return pickLang(lang, NOT_YET[0], NOT_YET[1]);
    if (need.enough) return pickLang(lang, 'No hace falta parar: llegas al final.', 'No stop needed: you can make it to the end.');
    var n = floorT(fu.laps);
    var text = pickLang(lang, 'Tienes que parar dentro de ' + n + ' vueltas.', 'You must stop within ' + n + ' laps.');
    if (fu.tank_l === null) return text;
    var opens = need.laps_left - fu.tank_l / fu.per_lap_l;
    if (opens <= EPS) {
      return text + pickLang(lang, ' La ventana está abierta: con el tanque lleno llegas al final.',
        ' The window is open: a full tank gets you to the end.');
    }
    var k = ceilT(opens);
    return text + pickLang(lang, ' La ventana se abre en ' + k + ' vueltas.', ' The window opens in ' + k + ' laps.');
  }

  function lapsLeftBase(frame, lang) {
    var left = lapsLeft(frame);
    if (!left) return pickLang(lang, 'No hay un límite de vueltas conocido.', 'There is no known lap limit.');
    if (left.by === 'time') return pickLang(lang, 'Por tiempo, unas ' + left.laps + ' vueltas.', 'On time, about ' + left.laps + ' laps.');
    return pickLang(lang, 'Faltan ' + left.laps + ' vueltas.', left.laps + ' laps to go.');
  }

  function gapBase(frame, lang, side) {
    var g = gaps(frame)[side];
    if (side === 'ahead') {
      if (g === null) return pickLang(lang, 'Nadie cerca adelante.', 'Nobody close ahead.');
      return pickLang(lang, 'El de adelante va ' + gapText(g) + ' segundos por delante.',
        'The car ahead is ' + gapText(g) + ' seconds up the road.');
    }
    if (g === null) return pickLang(lang, 'Nadie cerca atrás.', 'Nobody close behind.');
    return pickLang(lang, 'El de atrás está a ' + gapText(g) + ' segundos.', 'The car behind is ' + gapText(g) + ' seconds back.');
  }

  function spokenLap(s, lang) { return lapTime(s) + (s < 60 ? pickLang(lang, ' segundos', ' seconds') : ''); }

  function lastLapBase(frame, lang) {
    var m = me(frame) || {};
    var last = pos(m.last_lap_s);
    if (last === null) return pickLang(lang, 'Todavía no tienes una vuelta.', 'You do not have a lap yet.');
    var best = pos(m.best_lap_s);
    return pickLang(lang, 'Tu última vuelta fue ' + spokenLap(last, lang), 'Your last lap was ' + spokenLap(last, lang)) +
      (best !== null ? pickLang(lang, '. Tu mejor es ' + spokenLap(best, lang) + '.', '. Your best is ' + spokenLap(best, lang) + '.') : '.');
  }

  var BASE = {
    fuel_enough: function (f, l, imp) { return fuelBase(f, l, imp); },
    how: statusBase,
    pit_window: windowBase,
    laps_left: lapsLeftBase,
    gap_ahead: function (f, l) { return gapBase(f, l, 'ahead'); },
    gap_behind: function (f, l) { return gapBase(f, l, 'behind'); },
    last_lap: lastLapBase
  };

  // The base answer of a topic, or null for a topic without one. `opts.imperial` overrides
  // the frame's own display units.
  function answer(topic, frame, lang, opts) {
    if (!Object.prototype.hasOwnProperty.call(BASE, topic)) return null;
    var imp = isObj(opts) && typeof opts.imperial === 'boolean' ? opts.imperial : imperial(frame, null);
    return BASE[topic](frame, lang, imp);
  }

  // The three numbers under the Engineer's bar.
  function footer(frame) {
    var fu = fuel(frame);
    var left = lapsLeft(frame);
    var g = gaps(frame);
    var fuelText = DASH;
    if (fu.level_l !== null) fuelText = imperial(frame, null) ? fixed(fu.level_l * GAL, 1) + ' gal' : fixed(fu.level_l, 1) + ' L';
    return { fuel: fuelText, left: left ? String(left.laps) : DASH, gap: g.ahead !== null ? fixed(g.ahead, 1) : DASH };
  }

  // A short pack of the race as it stands.
  function context(frame) {
    var m = me(frame);
    if (!m) return { me: null };
    var fu = fuel(frame);
    var left = lapsLeft(frame);
    var g = gaps(frame);
    var r1 = function (x) { return x === null ? null : Math.round(x * 10) / 10; };
    return { me: { pos: position(frame), lap: isNum(m.lap) ? m.lap : null, fuel_l: r1(fu.level_l), fuel_laps: r1(fu.laps),
      laps_left: left ? left.laps : null, ahead: r1(g.ahead), behind: r1(g.behind), flag: flagOf(frame).en } };
  }

  var AskEngineerLogic = {
    me: me, fuel: fuel, lapsLeft: lapsLeft, gaps: gaps, position: position, flagOf: flagOf, langOf: langOf,
    caller: caller, answer: answer, footer: footer, context: context, fuelNeed: fuelNeed, isRace: isRace, bestDelta: bestDelta,
    lapTimeOf: lapTimeOf,
    fmt: { floor: floorT, ceil: ceilT, fixed: fixed, tenthsDown: tenthsDown, volume: volume, temp: temp, lapTime: lapTime,
      signed: signed, imperial: imperial, lang: pickLang },
    DASH: DASH, EPS: EPS, GAL: GAL, FLAG_NAMES: FLAG_NAMES
  };

  root.AskEngineerLogic = AskEngineerLogic;
  if (typeof module === 'object' && module.exports) module.exports = AskEngineerLogic;
})(typeof window !== 'undefined' ? window : globalThis);
