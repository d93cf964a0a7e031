// The Engineer's answers to the set questions, in the language of the question and the
// driver's units, from the live frame and the core's read-only car values; a value that
// is missing is said to be missing, never made up. Also the pit-command plans (what the
// core is asked to set, and the read-back), the sector-time tracker and the car lookup.
(function (root) {
  'use strict';

  var L = root.AskEngineerLogic || require('./ask_engineer_logic.js');
  var F = L.fmt;

  var PSI = 0.1450377;
  var NO_LIMIT = 255;
  var KPA_MIN = 80;
  var KPA_MAX = 400;
  var FUEL_MAX = 999;
  var SECTOR_MIN_S = 1;
  var SECTOR_MAX_S = 600;
  var FLAG = { black: 0x10000, dq: 0x20000, furled: 0x80000, repair: 0x100000 };
  var ENGINE_IGNORED = 0x10;
  var CORNERS = ['LF', 'RF', 'LR', 'RR'];
  var CORNER_NAMES = {
    LF: ['delantera izquierda', 'left front'], RF: ['delantera derecha', 'right front'],
    LR: ['trasera izquierda', 'left rear'], RR: ['trasera derecha', 'right rear']
  };
  var SV_BITS = { LF: 1, RF: 2, LR: 4, RR: 8, fuel: 16, tearoff: 32, fast_repair: 64 };
  // The sim's pit-service command numbers.
  var MODE = { Clear: 0, WS: 1, Fuel: 2, LF: 3, RF: 4, LR: 5, RR: 6, ClearTires: 7, FR: 8, ClearWS: 9, ClearFR: 10,
    ClearFuel: 11, TC: 12 };
  var NO_DATA = ['Todavía no hay datos de iRacing.', 'There is no data from iRacing yet.'];
  var NA = ['Ese dato no está disponible.', 'That data is not available.'];
  var NOT_YET = ['Todavía no tengo ese dato.', 'I do not have that yet.'];
  var NO_BURN = ['Todavía no sé el consumo por vuelta.', 'I do not know the use per lap yet.'];
  var WITHOUT_DATA = ['radio', 'clock', 'brakes'];

  function isObj(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pos(v) { return isNum(v) && v > 0 ? v : null; }
  function num(v) { return isNum(v) ? v : null; }
  function say(c, pair) { return c.lang === 'es' ? pair[0] : pair[1]; }
  function t(c, esText, enText) { return c.lang === 'es' ? esText : enText; }
  function corner(c, k) { return say(c, CORNER_NAMES[k]); }
  function list(c, items) { return items.join(t(c, ' y ', ' and ')); }

  function vol(c, l) { return F.volume(l, c.lang, c.imp); }
  function deg(c, x) { return F.temp(x, c.lang, c.imp); }
  function degNum(c, x) { return String(c.imp ? Math.round(x * 9 / 5 + 32) : Math.round(x)); }

  // ---- other cars ----

  function racePos(car) { return pos(car.live_position) || pos(car.position); }

  // The car ahead or behind me in race order, the leader, or the car in P n.
  function other(frame, who, n) {
    var mine = L.me(frame);
    var want = null;
    if (who === 'leader') want = 1;
    else if (who === 'p') want = pos(n);
    else if (mine && racePos(mine) !== null) want = racePos(mine) + (who === 'behind' ? 1 : -1);
    if (want === null || want < 1) return null;
    var cars = isObj(frame) && Array.isArray(frame.cars) ? frame.cars : [];
    for (var i = 0; i < cars.length; i++) {
      if (isObj(cars[i]) && cars[i].is_pace_car !== true && racePos(cars[i]) === want) return cars[i];
    }
    return null;
  }

  function whoOf(m) { return m.who === 'behind' || m.who === 'leader' || m.who === 'p' ? m.who : 'ahead'; }

  function labelOf(c, who, n) {
    if (who === 'p') return 'P' + n;
    return say(c, { ahead: ['El de adelante', 'The car ahead'], behind: ['El de atrás', 'The car behind'],
      leader: ['El líder', 'The leader'] }[who]);
  }

  function nobody(c, who, n) {
    if (who === 'p') return t(c, 'No hay nadie en P' + n + '.', 'There is nobody in P' + n + '.');
    if (who === 'behind') return t(c, 'No hay nadie atrás.', 'There is nobody behind.');
    if (who === 'leader') return t(c, 'No hay líder todavía.', 'There is no leader yet.');
    return t(c, 'No hay nadie adelante.', 'There is nobody ahead.');
  }

  function compoundName(c, v) {
    if (typeof v === 'string' && v.trim()) return v.trim();
    if (isNum(v) && Array.isArray(c.car.compounds)) {
      for (var i = 0; i < c.car.compounds.length; i++) {
        var k = c.car.compounds[i];
        if (isObj(k) && k.index === v && typeof k.name === 'string' && k.name) return k.name;
      }
    }
    return null;
  }

  function otherAnswer(c) {
    var who = whoOf(c.match);
    var n = c.match.n;
    // Without my place or the asked place there is no knowing who that is.
    if (who === 'p' ? pos(n) === null : who !== 'leader' && racePos(c.m) === null) return say(c, NA);
    var car = other(c.frame, who, n);
    if (!car) return nobody(c, who, n);
    var label = labelOf(c, who, n);
    var topic = c.match.topic;
    if (topic === 'who') {
      return typeof car.name === 'string' && car.name ? label + t(c, ' es ', ' is ') + car.name + '.' : say(c, NA);
    }
    if (topic === 'other_last' || topic === 'other_best') {
      var s = pos(topic === 'other_last' ? car.last_lap_s : car.best_lap_s);
      return s === null ? t(c, 'Ese tiempo no está disponible.', 'That time is not available.') : label + ': ' + F.lapTime(s) + '.';
    }
    if (topic === 'other_irating') return pos(car.irating) === null ? say(c, NA) : label + ': ' + Math.round(car.irating) + ' iRating.';
    if (topic === 'other_license') {
      return typeof car.license === 'string' && car.license ? label + t(c, ': licencia ', ': license ') + car.license + '.' : say(c, NA);
    }
    if (topic === 'other_class') {
      var mine = c.m;
      if (car.class_id !== undefined && car.class_id === mine.class_id) return t(c, 'Sí, misma clase que tú.', 'Yes, same class as you.');
      if (typeof car.class_name === 'string' && car.class_name) return label + t(c, ' es de la clase ', ' is in class ') + car.class_name + '.';
      return t(c, 'No es de tu clase.', 'Not your class.');
    }
    var name = compoundName(c, car.tyre_compound);
    return name ? label + t(c, ' va con ', ' is on ') + name + '.' : t(c, 'El compuesto no se publica.', 'The compound is not published.');
  }

  // ---- sectors ----

  function startsOf(frame) {
    var raw = isObj(frame) && Array.isArray(frame.sectors) ? frame.sectors : [];
    var out = [];
    raw.forEach(function (s) {
      var v = isObj(s) ? (isNum(s.start_pct) ? s.start_pct : s.start) : s;
      if (isNum(v) && v >= 0 && v < 1) out.push(v);
    });
    out.sort(function (a, b) { return a - b; });
    return out.length >= 2 ? out : null;
  }

  // The last time of every sector for every car, from the cars' lap distance and the
  // session clock `t`.
  function sectorTracker() {
    var last = {};
    var at = {};
    var key = '';
    var lastT = null;

    function sectorOf(starts, pct) {
      var k = 0;
      for (var i = 0; i < starts.length; i++) if (starts[i] <= pct) k = i;
      return k;
    }

    function update(frame) {
      var starts = startsOf(frame);
      var tNow = isObj(frame) ? num(frame.t) : null;
      if (!starts || tNow === null) return;
      var k = starts.join(',');
      // Another track or the clock gone back (a replay jump): start over.
      if (k !== key || (lastT !== null && tNow < lastT)) {
        Object.keys(last).forEach(function (x) { delete last[x]; });
        at = {};
        key = k;
      }
      lastT = tNow;
      (Array.isArray(frame.cars) ? frame.cars : []).forEach(function (car) {
        if (!isObj(car) || !isNum(car.idx)) return;
        var onPit = car.on_pit_road === true || car.pit_status === 'pit_road' || car.pit_status === 'pit_stall';
        if (onPit || !isNum(car.lap_dist_pct)) { delete at[car.idx]; return; }
        var s = sectorOf(starts, car.lap_dist_pct);
        var was = at[car.idx];
        if (!was) { at[car.idx] = { sector: s, since: null }; return; }
        if (s === was.sector) return;
        if (s === (was.sector + 1) % starts.length && was.since !== null) {
          var took = tNow - was.since;
          if (took >= SECTOR_MIN_S && took <= SECTOR_MAX_S) {
            if (!last[car.idx] || last[car.idx].length !== starts.length) last[car.idx] = new Array(starts.length).fill(null);
            last[car.idx][was.sector] = took;
          }
        }
        at[car.idx] = { sector: s, since: tNow };
      });
    }

    return { last: last, update: update };
  }

  function sectorTimes(c, car) {
    var s = c.sectors;
    var last = isObj(s) && isObj(s.last) ? s.last : s;
    return car && isObj(last) && Array.isArray(last[car.idx]) ? last[car.idx] : null;
  }

  function sectorsAnswer(c) {
    if (!startsOf(c.frame)) return t(c, 'iRacing no da sectores en esta pista.', 'iRacing gives no sectors on this track.');
    var mine = sectorTimes(c, c.m) || [];
    var parts = [];
    mine.forEach(function (x, i) { if (isNum(x)) parts.push('S' + (i + 1) + ' ' + F.fixed(x, 1)); });
    if (!parts.length) return t(c, 'Todavía no tengo tus sectores.', 'I do not have your sectors yet.');
    return parts.join(', ') + '.';
  }

  function compareAnswer(c, faster) {
    var rival = other(c.frame, 'ahead') || other(c.frame, 'behind');
    if (!rival) return t(c, 'No hay con quién comparar.', 'There is no car to compare with.');
    var mine = sectorTimes(c, c.m) || [];
    var theirs = sectorTimes(c, rival) || [];
    var best = null;
    var seen = false;
    mine.forEach(function (x, i) {
      if (!isNum(x) || !isNum(theirs[i])) return;
      seen = true;
      var gain = faster ? theirs[i] - x : x - theirs[i];
      if (gain > 0 && (best === null || gain > best.gain)) best = { gain: gain, k: i + 1 };
    });
    if (!seen) return t(c, 'Todavía faltan vueltas para comparar sectores.', 'Not enough laps yet to compare sectors.');
    if (!best) {
      return faster ? t(c, 'No eres más rápido en ningún sector.', 'You are not faster in any sector.')
        : t(c, 'No eres más lento en ningún sector.', 'You are not slower in any sector.');
    }
    var x = F.fixed(best.gain, 1);
    return faster ? t(c, 'Ganas ' + x + ' en el sector ' + best.k + '.', 'You gain ' + x + ' in sector ' + best.k + '.')
      : t(c, 'Pierdes ' + x + ' en el sector ' + best.k + '.', 'You lose ' + x + ' in sector ' + best.k + '.');
  }

  // ---- the car's own values ----

  function flagBits(c) {
    var s = isObj(c.frame.session) ? c.frame.session.flags : 0;
    return (num(c.car.my_flags) || 0) | (num(c.m.flags) || 0) | (num(s) || 0);
  }

  function cornerList(c, field, pick) {
    var v = isObj(c.car[field]) ? c.car[field] : {};
    var parts = [];
    CORNERS.forEach(function (k) {
      var x = pick(v[k]);
      if (x !== null) parts.push(corner(c, k) + ' ' + x);
    });
    return parts.length ? parts.join(', ') : null;
  }

  function lowest(a) {
    var xs = Array.isArray(a) ? a.filter(isNum) : [];
    return xs.length ? String(Math.round(Math.min.apply(null, xs))) : null;
  }

  function warnings(c) {
    var w = num(c.car.engine_warnings);
    return w === null ? null : (w & ~ENGINE_IGNORED) !== 0;
  }

  function engineAnswer(c) {
    var warn = warnings(c);
    var parts = [];
    if (isNum(c.car.oil_temp_c)) parts.push(t(c, 'aceite ', 'oil ') + deg(c, c.car.oil_temp_c));
    if (isNum(c.car.water_temp_c)) parts.push(t(c, 'agua ', 'water ') + deg(c, c.car.water_temp_c));
    if (pos(c.car.voltage) !== null) parts.push(F.fixed(c.car.voltage, 1) + t(c, ' voltios', ' volts'));
    if (warn === null && !parts.length) return say(c, NA);
    var head = warn ? t(c, 'Hay un aviso del motor.', 'There is an engine warning.') : t(c, 'El motor se ve bien.', 'The engine looks OK.');
    return parts.length ? head + ' ' + parts.join(', ') + '.' : head;
  }

  function damageAnswer(c) {
    var signs = [];
    if (warnings(c)) signs.push(t(c, 'aviso del motor', 'engine warning'));
    if (pos(c.car.tow_time_s) !== null) signs.push(t(c, 'grúa', 'tow'));
    var req = pos(c.car.repair_left_s);
    var opt = pos(c.car.opt_repair_left_s);
    if (req !== null) signs.push(Math.round(req) + t(c, ' segundos de reparación obligatoria', ' seconds of required repair'));
    if (opt !== null) signs.push(Math.round(opt) + t(c, ' segundos de reparación opcional', ' seconds of optional repair'));
    if (flagBits(c) & FLAG.repair) signs.push(t(c, 'bandera de reparación', 'repair flag'));
    if (signs.length) return t(c, 'Hay: ', 'There is: ') + signs.join(', ') + '.';
    return t(c, 'La telemetría no muestra grúa, reparación ni aviso del motor. iRacing no publica porcentajes de daño.',
      'Telemetry shows no tow, repair or engine warning. iRacing does not publish damage percentages.');
  }

  function penaltyAnswer(c) {
    var bits = flagBits(c);
    if (bits & FLAG.dq) return t(c, 'Estás descalificado.', 'You are disqualified.');
    if (bits & FLAG.black) return t(c, 'Tienes bandera negra: una penalización que cumplir.', 'You have a black flag: a penalty to serve.');
    if (bits & FLAG.repair) return t(c, 'Tienes bandera de reparación.', 'You have a repair flag.');
    if (bits & FLAG.furled) return t(c, 'Tienes un aviso: bandera negra enrollada.', 'You have a warning: furled black flag.');
    var kg = pos(c.car.weight_penalty_kg);
    if (kg !== null) {
      return t(c, 'Tienes ' + Math.round(kg) + ' kilos de penalización de peso.', 'You have ' + Math.round(kg) + ' kilos of weight penalty.');
    }
    return t(c, 'No tienes penalización.', 'You have no penalty.');
  }

  function pitSetAnswer(c) {
    var sv = c.car.pitsv;
    if (!isObj(sv) || !isNum(sv.PitSvFlags)) return say(c, NA);
    var bits = sv.PitSvFlags;
    var parts = [];
    if ((bits & SV_BITS.fuel) && isNum(sv.PitSvFuel)) parts.push(t(c, 'combustible ', 'fuel ') + vol(c, sv.PitSvFuel));
    else parts.push(t(c, 'sin combustible', 'no fuel'));
    var tyres = CORNERS.filter(function (k) { return bits & SV_BITS[k]; });
    if (tyres.length === 4) parts.push(t(c, 'cuatro neumáticos', 'four tyres'));
    else if (tyres.length) parts.push(t(c, 'neumáticos ', 'tyres ') + list(c, tyres.map(function (k) { return corner(c, k); })));
    else parts.push(t(c, 'sin neumáticos', 'no tyres'));
    if (bits & SV_BITS.fast_repair) parts.push(t(c, 'reparación rápida', 'fast repair'));
    if (bits & SV_BITS.tearoff) parts.push('tear-off');
    return t(c, 'Para la parada: ', 'For the stop: ') + parts.join(', ') + '.';
  }

  function pitWindowAnswer(c) {
    var pre = '';
    if (c.car.pits_open === false) pre += t(c, 'Los pits están cerrados. ', 'The pits are closed. ');
    var repair = (flagBits(c) & FLAG.repair) || pos(c.car.repair_left_s) !== null;
    if (repair) pre += t(c, 'Tienes que entrar a reparar. ', 'You have to pit for repairs. ');
    return pre + L.answer('pit_window', c.frame, c.lang, { imperial: c.imp });
  }

  function weatherAnswer(c) {
    var s = c.session;
    var parts = [];
    if (isNum(s.track_temp_c)) parts.push(t(c, 'Pista a ', 'Track at ') + deg(c, s.track_temp_c));
    if (isNum(s.air_temp_c)) parts.push(t(c, 'aire a ', 'air at ') + degNum(c, s.air_temp_c));
    if (isNum(s.track_wetness)) parts.push(s.track_wetness > 1 ? t(c, 'pista mojada', 'track is wet') : t(c, 'pista seca', 'track is dry'));
    if (!parts.length) return say(c, NOT_YET);
    var text = parts.join(', ') + '.';
    return text.charAt(0).toUpperCase() + text.slice(1);
  }

  function fuelAnswer(c) {
    var fu = L.fuel(c.frame);
    if (fu.level_l === null) return say(c, NA);
    var pct = num(c.car.fuel_pct);
    var tail = pct === null ? '' : ', ' + Math.round(pct <= 1 ? pct * 100 : pct) + t(c, ' por ciento', ' percent');
    return t(c, 'Tienes ', 'You have ') + vol(c, fu.level_l) + tail + '.';
  }

  function fuelLapsAnswer(c) {
    var fu = L.fuel(c.frame);
    if (fu.level_l === null) return say(c, NA);
    if (fu.per_lap_l === null) return say(c, NO_BURN);
    var n = F.floor(fu.laps);
    var left = L.lapsLeft(c.frame);
    return t(c, 'Tienes combustible para ' + n + ' vueltas.', 'You have fuel for ' + n + ' laps.') +
      (left ? t(c, ' Faltan ' + left.laps + '.', ' ' + left.laps + ' to go.') : '');
  }

  function fuelToEndAnswer(c) {
    var need = L.fuelNeed(c.frame);
    if (!need) {
      return t(c, 'Todavía no puedo calcularlo: falta el consumo o la distancia que queda.',
        'I cannot work that out yet: the fuel use or the distance to go is missing.');
    }
    var text = t(c, 'Para terminar necesitas ', 'To finish you need ') + vol(c, need.need_l) + '.';
    if (need.have_l === null) return text;
    if (need.enough) return text + t(c, ' Ya lo tienes.', ' You already have it.');
    return text + t(c, ' Te faltan ' + vol(c, need.short_l) + '.', ' You are ' + vol(c, need.short_l) + ' short.');
  }

  function fuelForAnswer(c, minutes) {
    var burn = L.fuel(c.frame).per_lap_l;
    var n = c.match.n;
    if (!isNum(n)) return say(c, NA);
    if (!minutes) {
      if (burn === null) return say(c, NO_BURN);
      return t(c, 'Para ' + n + ' vueltas: ', 'For ' + n + ' laps: ') + vol(c, (n + 0.5) * burn) + '.';
    }
    var lt = L.lapTimeOf(c.frame, c.m);
    if (burn === null || lt === null) {
      return t(c, 'Todavía no sé el consumo o el tiempo de vuelta.', 'I do not know the fuel use or the lap time yet.');
    }
    return t(c, 'Para ' + n + ' minutos: ', 'For ' + n + ' minutes: ') + vol(c, (n * 60 / lt + 0.5) * burn) + '.';
  }

  function timeLeftAnswer(c) {
    var s = c.session.time_remaining_s;
    if (!isNum(s) || s < 0 || s > 604000) return t(c, 'La sesión no es por tiempo.', 'The session is not timed.');
    var whole = Math.floor(s);
    var m = Math.floor(whole / 60);
    var sec = whole % 60;
    return t(c, 'Quedan ' + m + ' minutos y ' + sec + ' segundos.', m + ' minutes and ' + sec + ' seconds left.');
  }

  function lapsLeftAnswer(c) {
    var ex = c.car.laps_remain_ex;
    if (isNum(ex) && ex >= 0 && ex <= 29999) return t(c, 'Faltan ' + ex + ' vueltas.', ex + ' laps to go.');
    return L.answer('laps_left', c.frame, c.lang);
  }

  function howAnswer(c) { return L.answer('how', c.frame, c.lang, { imperial: c.imp }); }

  function incidentsAnswer(c) {
    var n = num(c.m.incident_count);
    if (n === null) return say(c, NOT_YET);
    var team = num(c.car.team_incidents);
    var extra = team !== null && team !== n ? t(c, ', ' + team + ' del equipo', ', ' + team + ' for the team') : '';
    return t(c, 'Tienes ' + n + ' incidentes', 'You have ' + n + ' incidents') + extra + '.';
  }

  function positionAnswer(c) {
    var overall = racePos(c.m);
    var cls = pos(c.m.live_class_position) || pos(c.m.class_position);
    if (overall === null && cls === null) return say(c, NA);
    if (overall !== null && cls !== null && overall !== cls) {
      return t(c, 'Vas P' + overall + ' en general, P' + cls + ' en la clase.', 'You are P' + overall + ' overall, P' + cls + ' in class.');
    }
    return t(c, 'Vas P', 'You are P') + (cls !== null ? cls : overall) + '.';
  }

  function bestLapAnswer(c) {
    var b = pos(c.m.best_lap_s);
    return b === null ? t(c, 'Todavía no tienes una vuelta válida.', 'You do not have a valid lap yet.')
      : t(c, 'Tu mejor vuelta es ', 'Your best lap is ') + F.lapTime(b) + '.';
  }

  function fastestAnswer(c) {
    var best = null;
    (Array.isArray(c.frame.cars) ? c.frame.cars : []).forEach(function (car) {
      if (!isObj(car) || car.is_pace_car === true || pos(car.best_lap_s) === null) return;
      if (c.m.class_id !== undefined && car.class_id !== c.m.class_id) return;
      if (!best || car.best_lap_s < best.best_lap_s) best = car;
    });
    if (!best) return t(c, 'Todavía no hay vuelta rápida.', 'There is no fastest lap yet.');
    var by = typeof best.name === 'string' && best.name ? t(c, ', de ', ', by ') + best.name : '';
    return t(c, 'La vuelta rápida de la clase es ', 'The fastest lap in class is ') + F.lapTime(best.best_lap_s) + by + '.';
  }

  function deltaAnswer(c) {
    var d = L.bestDelta(c.frame);
    if (!d.ok) return t(c, 'iRacing todavía no da un delta válido.', 'iRacing does not give a valid delta yet.');
    return t(c, 'Delta con tu mejor: ', 'Delta to your best: ') + F.signed(d.s, 2) + '.';
  }

  function sofAnswer(c) {
    var rs = (Array.isArray(c.frame.cars) ? c.frame.cars : []).filter(function (car) {
      return isObj(car) && car.is_pace_car !== true && pos(car.irating) !== null;
    }).map(function (car) { return car.irating; });
    if (!rs.length) return t(c, 'No se publican iRatings.', 'No iRatings are published.');
    return 'SOF ' + Math.round(rs.reduce(function (a, b) { return a + b; }, 0) / rs.length) + '.';
  }

  function clockAnswer(c) {
    var d = new Date(isNum(c.now) ? c.now : Date.now());
    var hm = d.getHours() + ':' + (d.getMinutes() < 10 ? '0' : '') + d.getMinutes();
    return t(c, 'Son las ' + hm + '.', 'It is ' + hm + '.');
  }

  function valueOr(c, v, f) { return isNum(v) ? f(v) : say(c, NA); }

  var ANSWERS = {
    radio: function (c) { return t(c, 'Sí, te escucho fuerte y claro.', 'Yes, loud and clear.'); },
    clock: clockAnswer,
    brakes: function (c) { return t(c, 'iRacing no da la temperatura de los frenos.', 'iRacing does not give brake temperatures.'); },
    fuel: fuelAnswer,
    fuel_enough: function (c) { return L.answer('fuel_enough', c.frame, c.lang, { imperial: c.imp }); },
    fuel_laps: fuelLapsAnswer,
    fuel_use: function (c) {
      var burn = L.fuel(c.frame).per_lap_l;
      if (burn === null) return t(c, 'Todavía faltan vueltas para medir el consumo.', 'Not enough laps yet to measure the fuel use.');
      var amount = c.imp ? F.fixed(burn * L.GAL, 2) + t(c, ' galones', ' gallons') : F.fixed(burn, 2) + t(c, ' litros', ' liters');
      return t(c, 'Gastas ' + amount + ' por vuelta.', 'You use ' + amount + ' per lap.');
    },
    fuel_to_end: fuelToEndAnswer,
    fuel_for_laps: function (c) { return fuelForAnswer(c, false); },
    fuel_for_minutes: function (c) { return fuelForAnswer(c, true); },
    time_left: timeLeftAnswer,
    laps_left: lapsLeftAnswer,
    how: howAnswer,
    gap_ahead: function (c) { return L.answer('gap_ahead', c.frame, c.lang); },
    gap_behind: function (c) { return L.answer('gap_behind', c.frame, c.lang); },
    last_lap: function (c) { return L.answer('last_lap', c.frame, c.lang); },
    incidents: incidentsAnswer,
    position: positionAnswer,
    best_lap: bestLapAnswer,
    fastest_lap: fastestAnswer,
    delta: deltaAnswer,
    sectors: sectorsAnswer,
    where_faster: function (c) { return compareAnswer(c, true); },
    where_slower: function (c) { return compareAnswer(c, false); },
    tyres: function (c) {
      var name = compoundName(c, c.m.tyre_compound);
      if (!name) return t(c, 'Esta serie no publica el compuesto.', 'This series does not publish the compound.');
      return t(c, 'Vas con ', 'You are on ') + name + '.';
    },
    tyre_wear: function (c) {
      var parts = cornerList(c, 'wear_pct', lowest);
      return parts ? t(c, 'Banda que queda, por ciento: ', 'Tread left, percent: ') + parts + '.' : say(c, NA);
    },
    tyre_temps: function (c) {
      var parts = cornerList(c, 'tyre_temp_c', function (a) { return Array.isArray(a) && isNum(a[1]) ? degNum(c, a[1]) : null; });
      return parts ? t(c, 'Temperaturas: ', 'Temperatures: ') + parts + '.' : say(c, NA);
    },
    tyre_press: function (c) {
      var parts = cornerList(c, 'cold_kpa', function (k) { return isNum(k) ? (c.imp ? F.fixed(k * PSI, 1) : String(Math.round(k))) : null; });
      if (!parts) return say(c, NA);
      return t(c, 'Presiones en frío, ', 'Cold pressures, ') + (c.imp ? 'psi' : 'kPa') + ': ' + parts + '. ' +
        t(c, 'iRacing no da las presiones en caliente.', 'iRacing does not give hot pressures.');
    },
    tyre_sets: function (c) {
      var n = num(c.car.tyre_sets_available);
      if (n === null || n >= NO_LIMIT) return t(c, 'No hay límite de juegos en esta sesión.', 'There is no tyre set limit in this session.');
      return t(c, 'Te quedan ' + n + ' juegos.', 'You have ' + n + ' sets left.');
    },
    oil: function (c) { return valueOr(c, c.car.oil_temp_c, function (v) { return t(c, 'Aceite a ', 'Oil at ') + deg(c, v) + '.'; }); },
    water: function (c) { return valueOr(c, c.car.water_temp_c, function (v) { return t(c, 'Agua a ', 'Water at ') + deg(c, v) + '.'; }); },
    engine: engineAnswer,
    damage: damageAnswer,
    fast_repairs: function (c) {
      var n = num(c.car.fast_repair_available);
      if (n === null) return say(c, NA);
      if (n >= NO_LIMIT) return t(c, 'Las reparaciones rápidas son ilimitadas.', 'Fast repairs are unlimited.');
      return t(c, 'Te quedan ' + n + ' reparaciones rápidas.', 'You have ' + n + ' fast repairs left.');
    },
    incident_limit: function (c) {
      var v = c.car.incident_limit;
      var n = typeof v === 'string' && /^\d+$/.test(v.trim()) ? Number(v.trim()) : num(v);
      if (!n) return t(c, 'Esta sesión no tiene límite de incidentes.', 'This session has no incident limit.');
      return t(c, 'El límite es de ' + n + ' incidentes.', 'The limit is ' + n + ' incidents.');
    },
    penalty: penaltyAnswer,
    flag: function (c) {
      var f = L.flagOf(c.frame);
      return c.lang === 'es' ? 'Bandera ' + f.es.toLowerCase() + '.' : f.en + ' flag.';
    },
    pit_for_flag: function (c) {
      var bits = flagBits(c);
      if (bits & FLAG.repair) return t(c, 'Sí: bandera de reparación, tienes que entrar.', 'Yes: repair flag, you have to pit.');
      if (bits & FLAG.black) return t(c, 'Sí: bandera negra.', 'Yes: black flag.');
      return t(c, 'No, ninguna bandera te obliga a entrar.', 'No, no flag makes you pit.');
    },
    pit_window: pitWindowAnswer,
    pits_open: function (c) {
      var open = typeof c.car.pits_open === 'boolean' ? c.car.pits_open : c.session.pits_open;
      if (typeof open !== 'boolean') return say(c, NA);
      if (open) return t(c, 'Sí, los pits están abiertos.', 'Yes, the pits are open.');
      return t(c, 'No, los pits están cerrados.', 'No, the pits are closed.');
    },
    pit_set: pitSetAnswer,
    repair_left: function (c) {
      var req = pos(c.car.repair_left_s);
      var opt = pos(c.car.opt_repair_left_s);
      if (req === null && opt === null) return t(c, 'No hay ninguna reparación en curso.', 'There is no repair in progress.');
      var a = Math.round(req || 0);
      var b = Math.round(opt || 0);
      return t(c, 'Reparación: ' + a + ' segundos obligatorios, ' + b + ' opcionales.', 'Repair: ' + a + ' seconds required, ' + b + ' optional.');
    },
    weather: weatherAnswer,
    track_temp: function (c) { return valueOr(c, c.session.track_temp_c, function (v) { return t(c, 'Pista a ', 'Track at ') + deg(c, v) + '.'; }); },
    air_temp: function (c) { return valueOr(c, c.session.air_temp_c, function (v) { return t(c, 'Aire a ', 'Air at ') + deg(c, v) + '.'; }); },
    sof: sofAnswer,
    who: otherAnswer, other_last: otherAnswer, other_best: otherAnswer, other_irating: otherAnswer,
    other_license: otherAnswer, other_class: otherAnswer, other_tyres: otherAnswer
  };

  function contextOf(match, frame, lang, ctx) {
    var x = isObj(ctx) ? ctx : {};
    var car = isObj(x.car) ? x.car : {};
    var f = isObj(frame) ? frame : {};
    return { match: isObj(match) ? match : {}, frame: f, m: L.me(f) || {}, car: car, lang: lang === 'es' ? 'es' : 'en',
      imp: F.imperial(f, car), sectors: x.sectors, now: x.now, session: isObj(f.session) ? f.session : {} };
  }

  // The answer to one matched set question: always a text.
  function answer(match, frame, lang, ctx) {
    var c = contextOf(match, frame, lang, ctx);
    var topic = c.match.topic;
    if (!Object.prototype.hasOwnProperty.call(ANSWERS, topic)) return say(c, NA);
    if (WITHOUT_DATA.indexOf(topic) < 0 && !L.me(c.frame)) return say(c, NO_DATA);
    return ANSWERS[topic](c);
  }

  // ---- pit plans ----

  var AXLES = {
    'LF,LR': ['el lado izquierdo', 'the left side'], 'RF,RR': ['el lado derecho', 'the right side'],
    'LF,RF': ['las delanteras', 'the fronts'], 'LR,RR': ['las traseras', 'the rears'],
    'LF,LR,RF,RR': ['las cuatro ruedas', 'all four tyres']
  };
  var SIMPLE = {
    cmd_clear: ['Clear', 'Clear', ['Quitar todo de la parada', 'Clear all pit options']],
    cmd_ws: ['WS', 'WS', ['Tear-off en la parada', 'Tear-off at the stop']],
    cmd_ws_off: ['ClearWS', 'ClearWS', ['Quitar el tear-off', 'Clear the tear-off']],
    cmd_fuel_keep: ['Fuel', 'Fuel 0 (keep amount)', ['Poner combustible, misma cantidad', 'Add fuel, same amount']],
    cmd_fuel_off: ['ClearFuel', 'ClearFuel', ['Quitar el combustible', 'Clear fuel']],
    cmd_tyres_off: ['ClearTires', 'ClearTires', ['No cambiar neumáticos', 'No tyre change']],
    cmd_fr: ['FR', 'FR', ['Poner reparación rápida', 'Fast repair on']],
    cmd_fr_off: ['ClearFR', 'ClearFR', ['Quitar reparación rápida', 'Fast repair off']]
  };
  var COMPOUND_WORDS = {
    wet: ['wet', 'rain', 'lluvia', 'mojad'], dry: ['dry', 'slick', 'sec'], soft: ['soft', 'bland'],
    medium: ['medium', 'medi'], hard: ['hard', 'dur']
  };

  function plan(c, cmds, parsed, what) {
    return { ok: true, cmds: cmds, parsed: parsed, ask: what + t(c, ', ¿confirmas?', ', confirm?'),
      done: what + t(c, ': puesto.', ': set.'),
      fail: what + t(c, ': no se aplicó. La sesión o el auto no lo permiten ahora.',
        ': it did not apply. The session or the car does not allow it now.') };
  }

  function refuse(text) { return { ok: false, say: text }; }

  function fuelPlan(c) {
    var n = c.match.n;
    var gal = c.match.unit === 'gal';
    var litres = isNum(n) ? Math.round(gal ? n / L.GAL : n) : NaN;
    if (!(litres >= 1 && litres <= FUEL_MAX)) return refuse(t(c, 'Esa cantidad no es válida.', 'That amount is not valid.'));
    // Said in gallons: read back as said; else in the driver's display units.
    var amount = gal ? n + t(c, ' galones', ' gallons') : c.imp ? F.volume(litres, c.lang, true) : litres + t(c, ' litros', ' liters');
    return plan(c, [[MODE.Fuel, litres]], 'Fuel ' + litres + ' L', t(c, 'Combustible a ', 'Fuel ') + amount);
  }

  function cornerOf(c) { return CORNERS.indexOf(c.match.c) >= 0 ? c.match.c : null; }

  function tyrePlan(c, unit) {
    var k = cornerOf(c);
    if (!k) return refuse(say(c, NA));
    var what = t(c, 'Cambio de la ', 'Change the ') + corner(c, k);
    if (!unit) return plan(c, [[MODE[k], 0]], k + ' 0', what);
    var n = c.match.n;
    var kpa = isNum(n) ? Math.round(unit === 'psi' ? n / PSI : n) : NaN;
    if (!(kpa >= KPA_MIN && kpa <= KPA_MAX)) return refuse(t(c, 'Esa presión no es válida.', 'That pressure is not valid.'));
    var said = unit === 'psi' ? n + ' psi' : n + t(c, ' kilopascales', ' kilopascals');
    return plan(c, [[MODE[k], kpa]], k + ' ' + kpa + ' kPa', what + t(c, ' a ', ' to ') + said);
  }

  function tyresPlan(c) {
    var asked = typeof c.match.c === 'string' ? c.match.c.split(',') : [];
    var ks = CORNERS.filter(function (k) { return asked.indexOf(k) >= 0; });
    var name = AXLES[ks.slice().sort().join(',')];
    if (!name) return refuse(say(c, NA));
    return plan(c, ks.map(function (k) { return [MODE[k], 0]; }), ks.map(function (k) { return k + ' 0'; }).join(' + '),
      t(c, 'Cambio de ', 'Change ') + say(c, name));
  }

  function compoundHits(list, words) {
    return list.filter(function (k) {
      var name = String(k.name).toLowerCase();
      return words.some(function (w) { return name.indexOf(w) >= 0; });
    });
  }

  function compoundPlan(c) {
    var list = (Array.isArray(c.car.compounds) ? c.car.compounds : []).filter(function (k) {
      return isObj(k) && isNum(k.index) && typeof k.name === 'string';
    });
    if (list.length < 2) return refuse(t(c, 'Esta sesión no tiene elección de compuesto.', 'This session has no compound choice.'));
    var words = COMPOUND_WORDS[c.match.compound];
    var hits = words ? compoundHits(list, words) : [];
    if (c.match.compound === 'dry' && !hits.length) {
      var plain = list.filter(function (k) { return !compoundHits([k], ['wet', 'rain']).length; });
      hits = plain.slice(0, 1);
    }
    if (hits.length !== 1) return refuse(t(c, 'No encuentro ese compuesto en esta sesión.', 'I cannot find that compound in this session.'));
    var k = hits[0];
    return plan(c, [[MODE.TC, k.index]], 'TC ' + k.index + ' (' + k.name + ')', t(c, 'Compuesto ', 'Compound ') + k.name);
  }

  // What the core is asked to set for one pit command, and the read-back around it.
  function pitPlan(match, frame, lang, ctx) {
    var c = contextOf(match, frame, lang, ctx);
    if (c.car.on_track !== true || c.car.replay === true) {
      return refuse(t(c, 'Tienes que estar en el coche para cambiar la parada.', 'You need to be in the car to change the pit stop.'));
    }
    var topic = c.match.topic;
    var simple = SIMPLE[topic];
    if (simple) return plan(c, [[MODE[simple[0]], 0]], simple[1], say(c, simple[2]));
    if (topic === 'cmd_fuel') return fuelPlan(c);
    if (topic === 'cmd_tyre') return tyrePlan(c, null);
    if (topic === 'cmd_tyre_psi') return tyrePlan(c, 'psi');
    if (topic === 'cmd_tyre_kpa') return tyrePlan(c, 'kpa');
    if (topic === 'cmd_tyres') return tyresPlan(c);
    if (topic === 'cmd_compound') return compoundPlan(c);
    return refuse(say(c, NA));
  }

  function fuelNeed(frame) { return L.fuelNeed(frame); }

  var AskEngineerAnswers = {
    answer: answer, pitPlan: pitPlan, sectorTracker: sectorTracker, other: other, fuelNeed: fuelNeed,
    TOPICS: Object.keys(ANSWERS), MODE: MODE, SV_BITS: SV_BITS, PSI: PSI
  };

  root.AskEngineerAnswers = AskEngineerAnswers;
  if (typeof module === 'object' && module.exports) module.exports = AskEngineerAnswers;
})(typeof window !== 'undefined' ? window : globalThis);
