// The fuel calculator: burn per lap, the pit plan (stops, when the window opens and
// closes, how much to add), the refill options, the burn scenarios, the refill latch
// that only moves at defined moments, and the Fuel Calculator's view model. Pure: no
// element, timer or socket. Every quantity is held in litres; gallons exist only in
// the texts.
(function (root) {
  'use strict';

  var Cell = root.OmbrikCell || require('./cells_shared.js');
  var Registry = root.OmbrikRegistry || require('./registry_shared.js');

  var GAL = 3.785411784;
  var EPS = 0.000001;
  var SAVE_MAX = 0.08;
  var HYSTERESIS_L = 0.5;
  var DASH = '\u2014';
  var LIMIT_MAX = 9999;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function has(o, k) { return isObj(o) && Object.prototype.hasOwnProperty.call(o, k); }
  function pos(v) { return isNum(v) && v > 0 ? v : null; }

  // ---- burn per lap ----

  // Drops a tow or reset (almost nothing burned) and a broken reading (more than twice
  // the usual); a caution lap or an in- or out-lap stays.
  function plausible(list) {
    var laps = (Array.isArray(list) ? list : []).filter(function (v) { return isNum(v) && v >= 0; });
    if (laps.length < 3) return laps;
    var s = laps.slice().sort(function (a, b) { return a - b; });
    var mid = s.length >> 1;
    var med = s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
    if (!(med > 0)) return laps;
    return laps.filter(function (v) { return v >= 0.25 * med && v <= 2 * med; });
  }

  function windowOf(list, n) {
    var laps = plausible(list);
    var k = Math.max(1, Math.round(isNum(n) && n ? n : 7));
    return laps.slice(-k);
  }

  function perLap(list, n) {
    var w = windowOf(list, n);
    if (!w.length) return null;
    return w.reduce(function (a, b) { return a + b; }, 0) / w.length;
  }

  // The laps since a refuel, without the stop lap and the out-lap; null until two exist.
  function sinceStop(laps, progress, stopLap) {
    if (!Array.isArray(laps) || !isNum(progress) || !isNum(stopLap)) return null;
    var n = Math.floor(progress) - (stopLap + 2);
    if (n < 2) return null;
    var k = Math.min(n, laps.length);
    return k > 0 ? laps.slice(laps.length - k) : [];
  }

  function sessionKey(frame) {
    var s = isObj(frame) && isObj(frame.session) ? frame.session : {};
    function part(v) { return v === null || v === undefined ? '' : String(v); }
    return part(s.session_id) + '/' + part(s.session_num);
  }

  // ---- the stop tracker ----

  // A refuel is a rise of more than max(0.5 L, 2 % of the tank) over the level where the
  // rise began, counted once when the level stops rising: fuel that flows in a little
  // each frame is seen as one stop, and the stop is known once the tank is full. Another
  // counts only after the level has fallen again.
  function tracker() {
    var st = { key: null, level: null, progress: null, base: null, armed: true, stopLap: null, stops: 0 };

    function reset(key) {
      st.key = key;
      st.level = null;
      st.progress = null;
      st.base = null;
      st.armed = true;
      st.stopLap = null;
      st.stops = 0;
    }

    function feed(frame) {
      if (!isObj(frame) || !isObj(frame.fuel)) return;
      var f = frame.fuel;
      var key = sessionKey(frame);
      var p = isNum(f.my_progress) ? f.my_progress : null;
      if (key !== st.key || (p !== null && st.progress !== null && p < st.progress - 0.5)) reset(key);
      var level = isNum(f.level_l) ? f.level_l : null;
      if (level !== null && st.level !== null) {
        if (level > st.level) {
          if (st.base === null) st.base = st.level;
        } else {
          if (st.base !== null) {
            var tank = pos(f.tank_l);
            var min = Math.max(0.5, tank !== null ? 0.02 * tank : 0);
            if (st.armed && st.level - st.base > min) {
              if (p !== null) st.stopLap = Math.floor(p);
              st.stops += 1;
              st.armed = false;
            }
            st.base = null;
          }
          if (level < st.level) st.armed = true;
        }
      }
      if (level !== null) st.level = level;
      if (p !== null) st.progress = p;
    }

    return { feed: feed, state: function () { return { stopLap: st.stopLap, stops: st.stops }; } };
  }

  // ---- the pit plan ----

  function plan(fuel, tank, per, dist, progress, margin, lap) {
    var B = pos(per);
    if (B === null || !isNum(fuel) || !isNum(dist)) return null;
    var F = Math.max(0, fuel);
    var T = pos(tank);
    var R = Math.max(0, dist);
    var m = isNum(margin) ? Math.max(0, margin) : 0;
    var p = isNum(progress) ? progress : 0;
    var lapS = pos(lap);
    var need = R * B;
    var out = {
      need: need, lapsOnTank: F / B, stops: 0, refill: 0, spare: null, state: 'none', openIn: null, openLap: null,
      closeLap: null, openInS: null, moreAfter: 0, stayOut: null, leftAtClose: null, atPit: null, atFlag: null
    };
    if (need <= F + EPS) {
      out.spare = (F - need) / B;
      out.atFlag = F - need;
      return out;
    }
    if (T === null) {
      out.stops = 1;
      out.state = 'late';
      out.stayOut = false;
      out.refill = need + m * B - F;
      return out;
    }
    var d1 = 1 - (p - Math.floor(p));
    if (d1 < EPS) d1 = 1;
    function x(k) { return d1 + k - 1; }
    var kClose = Math.floor(F / B - d1 + EPS) + 1;
    var S = Math.max(1, Math.ceil((need - F) / T - EPS));
    var kOpen = 1;
    for (var i = 0; i < 4; i++) {
      var openX = (need + m * B - S * T) / B;
      // The margin alone would shut the window: plan it without the margin.
      if (openX > F / B + EPS) openX = (need - S * T) / B;
      kOpen = openX <= d1 + EPS ? 1 : Math.ceil(openX - d1 - EPS) + 1;
      if (kOpen <= Math.max(1, kClose)) break;
      S += 1;
    }
    var lapNow = Math.floor(p);
    out.stops = S;
    out.moreAfter = S - 1;
    out.openLap = lapNow + kOpen;
    out.closeLap = kClose >= 1 ? lapNow + kClose : null;
    out.leftAtClose = kClose >= 1 ? Math.max(0, F - x(kClose) * B) : null;
    var kPit = Math.max(1, kOpen);
    out.atPit = Math.max(0, F - x(kPit) * B);
    out.refill = S === 1 ? Math.max(0, Math.min(need + m * B - F, T - out.atPit)) : Math.max(0, T - out.atPit);
    if (kClose < 1 || kClose < kOpen) {
      out.state = 'late';
      out.stayOut = false;
    } else if (kOpen > 1) {
      out.state = 'wait';
      out.openIn = kOpen - 1;
      out.openInS = lapS !== null ? Math.max(0, x(kOpen) - 1) * lapS : null;
    } else if (kClose >= 2) {
      out.state = 'open';
      out.stayOut = true;
    } else {
      out.state = 'late';
      out.stayOut = false;
    }
    return out;
  }

  function refillOptions(dist, per, fuel, tank, atPit, onPit) {
    var B = pos(per);
    if (B === null || !isNum(dist) || !isNum(fuel)) return null;
    var raw = dist * B - fuel;
    var exact = Math.max(0, raw);
    var plus1 = Math.max(0, raw + B);
    var T = pos(tank);
    if (T !== null) {
      var room = Math.max(0, onPit ? T - fuel : T - (isNum(atPit) ? atPit : fuel));
      exact = Math.min(exact, room);
      plus1 = Math.min(plus1, room);
    }
    return { exact: exact, plus1: plus1 };
  }

  function scenario(fuel, tank, burn, dist, margin, progress, lap, planned) {
    var pl = plan(fuel, tank, burn, dist, progress, margin, lap);
    if (!pl) return null;
    var B = burn;
    var F = Math.max(0, fuel);
    var m = isNum(margin) ? Math.max(0, margin) : 0;
    var add = pl.stops > 0 ? Math.max(0, pl.need + m * B - F) : 0;
    if (pos(tank) !== null && pl.stops > 0) add = Math.min(add, pl.refill + (pl.stops - 1) * tank);
    var put = isNum(planned) ? planned : add;
    return { per: B, lapsLeft: F / B, add: add, stops: pl.stops, atFinish: F + put - pl.need };
  }

  // ---- rounding and units ----

  function roundUp(l, units) {
    var v = isNum(l) ? Math.max(0, l) : 0;
    if (units === 'gal') return Math.max(0, Math.ceil(v / GAL * 10 - EPS)) / 10 * GAL;
    return Math.max(0, Math.ceil(v - EPS));
  }

  function extraLapSaving(fuel, burn, dist) {
    if (!(isNum(fuel) && fuel > 0 && isNum(burn) && burn > 0 && isNum(dist) && dist > 0)) return null;
    var need = fuel / dist;
    var save = burn - need;
    return save > EPS && save <= SAVE_MAX * burn + EPS ? { save: save, need: need } : null;
  }

  function pitNextLap(pl, lap) {
    return !!pl && pl.state === 'open' && isNum(pl.closeLap) && isNum(lap) && pl.closeLap - lap === 1;
  }

  function unitsOf(settings, frame, shared) {
    var u = isObj(settings) ? settings.fuel_units : null;
    if (u === 'l' || u === 'gal') return u;
    var d = isObj(frame) && isObj(frame.fuel) ? frame.fuel.display_units : null;
    if (d === 'metric') return 'l';
    if (d === 'imperial') return 'gal';
    return shared === 'imperial' ? 'gal' : 'l';
  }

  function inUnits(l, units) { return units === 'gal' ? l / GAL : l; }
  function unitWord(units) { return units === 'gal' ? 'gal' : 'L'; }
  function amount(l, units) { return isNum(l) ? inUnits(Math.max(0, l), units).toFixed(1) : DASH; }
  function fuelText(l, units) { return amount(l, units) + ' ' + unitWord(units); }
  function leftText(l, units) { return fuelText(l, units) + ' left'; }
  function burnText(l, units) { return isNum(l) ? inUnits(l, units).toFixed(2) : DASH; }
  // A saving rounded up to two decimals, so saving what is shown is always enough.
  function saveText(l, units) { return (Math.ceil(inUnits(l, units) * 100 - EPS) / 100).toFixed(2); }

  function count(n, one, many) { return n + ' ' + (n === 1 ? one : many); }

  function clock(s) {
    var t = Math.max(0, Math.round(s));
    var h = Math.floor(t / 3600);
    var m = Math.floor((t % 3600) / 60);
    var sec = t % 60;
    var ss = (sec < 10 ? '0' : '') + sec;
    if (h > 0) return h + ':' + (m < 10 ? '0' : '') + m + ':' + ss;
    return m + ':' + ss;
  }

  // A whole number when within 0.05 of one, else one decimal.
  function lapsCount(v) {
    var r = Math.round(v);
    return Math.abs(v - r) <= 0.05 ? String(r) : v.toFixed(1);
  }

  // ---- the refill latch ----

  function refillLatch() {
    return {
      key: null, lap: null, stops: null, pit: null, limit: null, held: null, pending: null,
      raw: null, rawShown: null, shown: null, options: null, scen: null, log: null
    };
  }

  // One frame through the latch. `x`: key, progress, stops, onPit, limit, race, plan (the
  // live plan), replan(dist) (the plan for another distance), units, burn, fuel.
  // Answers {plan, why, adopted}: the plan to show, its refill the latched one.
  function latchStep(L, x) {
    var race = x.race;
    var now = race && race.timed && isObj(race.extra) && isNum(race.extra.plan) ? race.extra.plan : 0;
    if (L.key !== null && x.key !== L.key) {
      L.held = null;
      L.pending = null;
    }
    var adopted = false;
    var p = x.progress;
    if (L.held === null || !isNum(p)) {
      L.held = now;
      L.pending = null;
    } else if (now === L.held) {
      L.pending = null;
    } else {
      if (L.pending === null || L.pending.value !== now) L.pending = { value: now, at: p };
      if (p - L.pending.at >= 1 - EPS) {
        L.held = now;
        L.pending = null;
        adopted = true;
      }
    }
    var used = x.plan;
    var dist = race ? race.dist : null;
    if (L.held !== now && isNum(dist)) {
      dist = Math.max(0, dist - now + L.held);
      used = x.replan(dist) || x.plan;
      if (used === x.plan) dist = race.dist;
    }
    var lap = isNum(p) ? Math.floor(p) : null;
    var why = null;
    if (L.key === null) why = 'first';
    else if (x.key !== L.key) why = 'session';
    else if (L.raw === null) why = 'first';
    else if (lap !== null && L.lap !== null && lap !== L.lap) why = 'line';
    else if (x.stops !== L.stops) why = 'stop';
    else if (x.onPit && !L.pit) why = 'pit_road';
    else if (x.limit !== L.limit) why = 'limit';
    else if (adopted) why = 'extra_lap';
    L.key = x.key;
    L.lap = lap;
    L.stops = x.stops;
    L.pit = !!x.onPit;
    L.limit = x.limit;
    if (why) {
      var raw = used.stops > 0 ? used.refill : 0;
      var before = L.shown;
      // At the line the shown amount stays while it still covers the need and the need
      // is within 0.5 L of the one that set it, so it does not flicker lap to lap, yet
      // a need that creeps up is never left short.
      var keep = why === 'line' && L.shown !== null && L.rawShown !== null && L.shown >= raw - EPS &&
        Math.abs(raw - L.rawShown) < HYSTERESIS_L;
      if (!keep) {
        L.shown = roundUp(raw, x.units);
        L.rawShown = raw;
      }
      L.raw = raw;
      L.scen = null;
      L.options = null;
      if (L.shown !== before) {
        L.log = { value: L.shown, B: x.burn, lapsLeft: isNum(x.burn) && x.burn > 0 ? x.fuel / x.burn : null, F: x.fuel, reason: why };
      }
    }
    var shown = Object.assign({}, used, { refill: L.shown, latched: true });
    return { plan: shown, why: why, dist: dist };
  }

  // ---- texts ----

  function moreStops(n) { return count(n, 'more stop', 'more stops') + ' after this one'; }

  function addDetail(pl, units) {
    return 'Add ' + fuelText(pl.refill, units) + (pl.moreAfter > 0 ? ' \u00b7 ' + moreStops(pl.moreAfter) : ' to finish');
  }

  function onTank(F, B, units) {
    return B !== null ? Cell.laps1(F / B) + ' laps on this tank' : fuelText(F, units) + ' in the tank';
  }

  // The plan's banner: kind (its state), title, detail and the staying-out sentence.
  function banner(pl, units) {
    if (!pl) return null;
    if (pl.state === 'none') {
      return { kind: 'none', title: 'No stop needed',
        detail: Cell.laps1(pl.spare) + ' laps \u00b7 ' + leftText(pl.atFlag, units) + ' at the flag', stay: '' };
    }
    if (pl.state === 'wait') {
      return { kind: 'wait', title: 'Pit window opens in ' + count(pl.openIn, 'lap', 'laps') + ' (lap ' + pl.openLap + ')',
        detail: isNum(pl.openInS) ? 'In about ' + clock(pl.openInS) : '', stay: '' };
    }
    if (pl.state === 'open') {
      return { kind: 'open', title: 'Pit now', detail: 'Window open \u00b7 add ' + fuelText(pl.refill, units) +
        (pl.moreAfter > 0 ? ' \u00b7 ' + moreStops(pl.moreAfter) : ' to finish'),
        stay: isNum(pl.closeLap) ? 'Staying out 1 more lap still fits (window closes lap ' + pl.closeLap + ')' : '' };
    }
    var detail;
    if (pl.moreAfter > 0) detail = 'Pitting now still means ' + moreStops(pl.moreAfter);
    else if (!isNum(pl.closeLap)) detail = 'Not enough fuel to reach the line';
    else detail = 'Pitting later than lap ' + pl.closeLap + ' runs out of fuel';
    return { kind: 'late', title: 'Pit this lap', detail: detail, stay: 'Staying out 1 more lap does not fit' };
  }

  // s: {onPit, over, raceKind, label, noLaps, F, B, units, plan, race, lapS}.
  function statusBanner(s) {
    var u = s.units;
    if (s.onPit) {
      var d = s.plan && s.plan.stops > 0 ? addDetail(s.plan, u) : onTank(s.F, s.B, u);
      return { kind: 'pit', title: 'In pit lane', detail: d, stay: '' };
    }
    if (s.over) {
      return { kind: 'none', title: s.raceKind ? 'Finished' : 'Session over', detail: fuelText(s.F, u) + ' left in the tank', stay: '' };
    }
    if (s.noLaps) {
      return { kind: 'nodata', title: 'No data yet', stay: '',
        detail: s.B !== null ? 'Complete 1 lap \u00b7 first estimate ' + burnText(s.B, u) + ' ' + unitWord(u) + ' a lap' : 'Complete 1 lap' };
    }
    if (s.plan && s.race) return banner(s.plan, u);
    var detail = s.B !== null && s.lapS !== null ? 'No time or lap limit \u00b7 the tank lasts ' + clock(s.F / s.B * s.lapS)
      : 'No time or lap limit';
    return { kind: 'info', title: s.label + ' \u2013 ' + onTank(s.F, s.B, u), detail: detail, stay: '' };
  }

  var EXTRA_TEXT = {
    yes: 'Extra lap expected: plan fuel for +1',
    possible: 'Possible extra lap: plan fuel for +1',
    no: 'No extra lap expected'
  };
  var EXTRA_MARK = { yes: 'Race +1 lap expected', possible: 'Race +1 lap possible' };

  // ---- the view ----

  function hidden(why, base) { return Object.assign({}, base, { visible: false, why: why }); }

  function pct(v) { return isNum(v) ? v : 100; }

  function sizes(st, ctx) {
    var F = st.features || {};
    var size = F.use_general_size !== false ? pct(ctx.generalSize) : st.size_pct;
    var op = F.use_general_opacity !== false ? pct(ctx.generalOpacity) : st.opacity_pct;
    var text = F.use_general_text !== false && isNum(ctx.generalText) ? ctx.generalText : pct(st.text_pct) / 100;
    return {
      scale: Math.round(pct(size)) / 100,
      opacity: Math.round(pct(op)) / 100,
      textScale: Math.round(text * 100) / 100
    };
  }

  function sessionInfo(frame) {
    var s = isObj(frame.session) ? frame.session : {};
    var type = typeof s.session_type === 'string' ? s.session_type.toLowerCase() : '';
    var kind = !type || type.indexOf('race') >= 0 ? 'race' : type.indexOf('qual') >= 0 ? 'qual' : 'practice';
    return {
      kind: kind,
      label: kind === 'race' ? 'Race' : kind === 'qual' ? 'Qualifying' : 'Practice',
      over: s.state === 'checkered' || s.state === 'cooldown',
      total: isNum(s.laps_total) && s.laps_total >= 1 && s.laps_total <= LIMIT_MAX ? s.laps_total : null,
      limit: s.laps_total === undefined || s.laps_total === null ? '' : String(s.laps_total)
    };
  }

  function myCar(frame) {
    var cars = Array.isArray(frame.cars) ? frame.cars : [];
    for (var i = 0; i < cars.length; i++) if (isObj(cars[i]) && cars[i].idx === frame.player_idx) return cars[i];
    return null;
  }

  function amountCell(id, label, l, units, tone) {
    return { id: id, label: label, value: amount(l, units), unit: unitWord(units), tone: tone };
  }

  function seg(label, value, cls) { return { label: label, value: value, cls: cls || '' }; }

  // The line under the numbers (one of the calls, the pit line or the banner).
  function lineOf(m) {
    var u = m.units;
    var pl = m.plan;
    var opts = m.bothOptions && m.options ? m.options : null;
    function optSegs() {
      return opts ? [seg('Exact', fuelText(opts.exact, u), opts.applied === 'exact' ? 'pit' : ''),
        seg('+1 lap', fuelText(opts.plus1, u), opts.applied === 'plus1' ? 'pit' : '')] : [];
    }
    function ofBanner(b) {
      return b ? { kind: b.kind, call: null, title: b.title, detail: b.detail, segs: [], tip: '', short: '' }
        : { kind: 'info', call: null, title: '', detail: '', segs: [], tip: '', short: '' };
    }
    function pitLine(kind, mark) {
      var segs = [];
      if (mark) segs.push(seg(mark, '', 'mark'));
      segs.push(seg('Pit by', 'Lap ' + pl.closeLap, 'pit'));
      segs.push(seg('in', count(pl.closeLap - m.lap, 'lap', 'laps'), 'in'));
      if (!opts) segs.push(seg('Margin', '+' + m.margin.toFixed(1) + ' lap', 'margin'));
      if (m.extraMark) segs.push(seg(m.extraMark, '', 'mark'));
      return { kind: kind, call: null, title: '', detail: '', segs: segs.concat(optSegs()), tip: '', short: '' };
    }
    function callLine(call, detail, short) {
      return { kind: 'extra', call: call, title: '', detail: detail, short: short, segs: [],
        tip: m.saveTip ? 'Lift and coast earlier \u00b7 short-shift' : '' };
    }
    var b = m.banner;
    if (b && (b.kind === 'pit' || b.kind === 'nodata' || b.kind === 'info') || m.over) {
      if (b && b.kind === 'pit' && opts && pl && pl.stops > 0) {
        return { kind: 'pit', call: null, title: b.title, detail: '', segs: optSegs(), tip: '', short: '' };
      }
      return ofBanner(b);
    }
    if (!pl) return ofBanner(b);
    if (pl.state === 'none') {
      var segs = [seg('No stop needed', '', 'title'), seg('spare at the flag', Cell.laps1(pl.spare) + ' laps', ''),
        seg('Margin', '+' + m.margin.toFixed(1) + ' lap', 'margin')];
      if (m.extraMark) segs.push(seg(m.extraMark, '', 'mark'));
      return { kind: 'none', call: null, title: '', detail: '', segs: segs, tip: '', short: '' };
    }
    if (pl.state === 'late') {
      var d = pl.moreAfter > 0 ? count(pl.moreAfter, 'more stop', 'more stops') + ' after this one'
        : !isNum(pl.closeLap) ? 'Not enough fuel to reach the line' : 'Later than lap ' + pl.closeLap + ' runs out of fuel';
      return { kind: 'late', call: 'PIT THIS LAP', title: '', detail: d, segs: [], tip: '', short: '' };
    }
    if (m.lap === null || !isNum(pl.closeLap)) return ofBanner(b);
    if (pitNextLap(pl, m.lap)) {
      return { kind: 'next', call: 'Pit next lap', title: '', detail: 'Lap ' + pl.closeLap + ' is the last the fuel reaches',
        segs: [], tip: '', short: '' };
    }
    var unit = ' ' + unitWord(u) + '/lap';
    if (m.measured && m.dist !== null && pl.stops === 1) {
      var sv = extraLapSaving(m.F, m.B, m.dist);
      if (sv) {
        var t = 'Save ' + saveText(sv.save, u) + unit;
        return callLine('SAVE TO FINISH', t + ' = finish', t);
      }
    }
    if (pl.state === 'open') return pitLine('open', 'Pit window open');
    if (m.measured) {
      var more = extraLapSaving(m.F, m.B, pl.closeLap + 1 - m.progress);
      if (more) {
        var t2 = 'Save ' + saveText(more.save, u) + unit;
        return callLine('EXTRA LAP POSSIBLE', t2 + ' = +1 lap', t2);
      }
    }
    return pitLine('pit', null);
  }

  var TABLE_ROWS = [['last', 'Last lap'], ['avg', 'Average'], ['max', 'Max']];

  function dashRow(id, label, note) {
    return { id: id, label: label, lapsLeft: DASH, add: DASH, atFinish: DASH, short: false, note: note || '' };
  }

  // The fuel table: the same rows in every state, dashed where nothing is known.
  function tableOf(m) {
    var rows = [];
    var u = m.units;
    var avgScen = m.B !== null && m.race ? scenario(m.F, m.T, m.B, m.dist, m.margin, m.progress, m.lapS, null) : null;
    var planned = avgScen ? (m.estimate && m.options ? m.options.exact : avgScen.add) : null;
    var burns = { last: m.window.length ? m.window[m.window.length - 1] : null, avg: m.B,
      max: m.window.length ? Math.max.apply(null, m.window) : null };
    var latch = m.latch;
    TABLE_ROWS.forEach(function (r) {
      var burn = burns[r[0]];
      if (m.estimate && r[0] !== 'avg') burn = null;
      var sc = burn !== null && m.race ? scenario(m.F, m.T, burn, m.dist, m.margin, m.progress, m.lapS, planned) : null;
      if (!sc) {
        var row = dashRow(r[0], r[1]);
        if (burn !== null) row.lapsLeft = Cell.laps1(m.F / burn);
        rows.push(row);
        return;
      }
      var add = r[0] === 'avg' && m.estimate && m.options ? m.options.exact : sc.add;
      var addText;
      if (latch && latch.scen && has(latch.scen, r[0])) {
        addText = latch.scen[r[0]];
      } else {
        addText = amount(roundUp(add, u), u);
        if (latch) {
          if (!latch.scen) latch.scen = {};
          latch.scen[r[0]] = addText;
        }
      }
      rows.push({ id: r[0], label: r[1], lapsLeft: Cell.laps1(sc.lapsLeft), add: addText,
        atFinish: (sc.atFinish < 0 ? '-' : '') + amount(Math.abs(sc.atFinish), u), short: sc.atFinish < 0, note: '' });
    });
    if (m.plus1On) {
      if (m.B !== null && m.options && m.race) {
        var fin = m.F + m.options.plus1 - m.B * m.dist;
        rows.push({ id: 'plus1', label: '+1 lap', lapsLeft: Cell.laps1(m.F / m.B), add: amount(m.options.plus1, u),
          atFinish: (fin < 0 ? '-' : '') + amount(Math.abs(fin), u), short: fin < 0, note: '1 extra lap' });
      } else {
        rows.push(dashRow('plus1', '+1 lap', '1 extra lap'));
      }
    }
    return { cols: ['Laps left', 'Add', 'At finish'], rows: rows, atFinish: avgScen ? avgScen.atFinish : null };
  }

  function refillEntry(label, l, laps, finish, applied, note, u) {
    return {
      label: label, note: note, amount: isNum(l) ? fuelText(l, u) : DASH, applied: applied,
      forLaps: laps === null ? DASH : 'for ' + lapsCount(laps) + ' laps',
      finish: finish === null ? DASH : finish < 0 ? 'short ' + fuelText(-finish, u) : 'finish \u2248' + fuelText(finish, u)
    };
  }

  function refillsOf(m) {
    var u = m.units;
    var o = m.options;
    var stop = m.plan && m.plan.stops > 0;
    var need = m.B !== null && m.dist !== null ? m.B * m.dist : null;
    function fin(add) { return need === null || !o ? null : m.F + (stop ? add : 0) - need; }
    return {
      entries: [
        refillEntry('Refill', o ? o.exact : null, o && m.dist !== null ? m.dist : null, fin(o ? o.exact : 0), m.applied === 'exact', '', u),
        refillEntry('+1 lap', o ? o.plus1 : null, o && m.dist !== null ? m.dist + 1 : null, fin(o ? o.plus1 : 0), m.applied === 'plus1',
          '(1 extra lap)', u)
      ],
      tank: 'Tank: ' + (m.B !== null ? Cell.laps1(m.F / m.B) : DASH) + ' laps',
      grid: m.compact
    };
  }

  function tilesOf(m) {
    var u = m.units;
    var out = [{ id: 'fuel', label: 'Fuel', value: fuelText(m.F, u) }];
    if (m.B !== null) out.push({ id: 'per', label: 'Per lap', value: burnText(m.B, u) + ' ' + unitWord(u) });
    if (m.plan) out.push({ id: 'finish', label: 'To finish', value: fuelText(m.plan.need, u) });
    if (m.plan && m.plan.stops > 0) out.push({ id: 'add', label: 'Add', value: fuelText(m.plan.refill, u) });
    if (m.plan) out.push({ id: 'stops', label: 'Stops', value: String(m.plan.stops) });
    return out;
  }

  // ctx: units, generalSize, generalOpacity, generalText, track, latch, sample, steady
  // (the steady rule, when the page has it), steadyMem, look ({glassBlur, nobg}).
  function compute(frame, settings, ctx) {
    var st = isObj(settings) ? settings : {};
    var c = isObj(ctx) ? ctx : {};
    var F0 = isObj(st.features) ? st.features : {};
    var sz = sizes(st, c);
    var look = isObj(c.look) ? c.look : {};
    var base = {
      visible: true, why: '', scale: sz.scale, opacity: sz.opacity, textScale: sz.textScale, units: 'l',
      compact_v2: st.compact_v2 !== false, nobg: !!look.nobg, glassBlur: !!look.glassBlur
    };
    if (!c.sample) {
      var why = Registry.whenWhy(frame, F0, { car: true });
      if (why) return hidden(why, base);
    }
    if (!isObj(frame) || !isObj(frame.fuel)) return hidden('no iRacing session yet: nothing is drawn until a session starts', base);
    var f = frame.fuel;
    if (!isNum(f.level_l)) return hidden('no fuel reading for your car', base);

    var u = unitsOf(st, frame, c.units);
    var F = Math.max(0, f.level_l);
    var T = pos(f.tank_l);
    var p = isNum(f.my_progress) ? f.my_progress : null;
    var lapS = pos(f.my_lap_s);
    var margin = isNum(st.margin_laps) ? st.margin_laps : 0.5;
    var sess = sessionInfo(frame);
    var track = isObj(c.track) ? c.track : null;
    var allLaps = Array.isArray(f.laps_used_l) ? f.laps_used_l : [];

    var laps = allLaps;
    var postStop = false;
    var since = track ? sinceStop(allLaps, p, track.stopLap) : null;
    if (since) {
      laps = since;
      postStop = true;
    }
    var B = perLap(laps, st.fuel_laps);
    var estimate = false;
    if (B === null && pos(f.est_per_lap_l) !== null) {
      B = f.est_per_lap_l;
      estimate = true;
    }
    var steady = c.steady;
    if (st.steady_v2 !== false && steady && typeof steady.apply === 'function') {
      try {
        var r = steady.apply(st, frame, f, B, estimate, postStop, perLap, c.steadyMem);
        if (isObj(r)) {
          B = pos(r.burn);
          estimate = B !== null && !!r.est;
        }
      } catch (e) { /* the burn stays as measured */ }
    }

    var race = Cell.toGo(frame);
    var dist = race && isNum(race.dist) ? race.dist : null;
    var unlimited = sess.kind !== 'race' && !sess.over && !race;
    var car = myCar(frame);
    var onPit = !!car && (car.pit_status === 'pit_road' || car.pit_status === 'pit_stall');
    var livePlan = B !== null && race ? plan(F, T, B, dist, p, margin, lapS) : null;
    var pl = livePlan;
    var latch = c.latch && !c.sample ? c.latch : null;
    var applied = st.applied_refill === 'plus1' ? 'plus1' : 'exact';
    var options = null;
    if (pl) {
      var optDist = dist;
      var why2 = null;
      if (latch) {
        var ls = latchStep(latch, {
          key: sessionKey(frame), progress: p, stops: track && isNum(track.stops) ? track.stops : 0, onPit: onPit,
          limit: sess.limit, race: race, plan: livePlan, units: u, burn: B, fuel: F,
          replan: function (d) { return plan(F, T, B, d, p, margin, lapS); }
        });
        pl = ls.plan;
        optDist = ls.dist;
        why2 = ls.why;
      }
      var raw = refillOptions(optDist, B, F, T, pl.atPit, onPit);
      if (raw) {
        if (latch && !why2 && latch.options) {
          options = latch.options;
        } else {
          options = { exact: roundUp(raw.exact, u), plus1: roundUp(raw.plus1, u) };
          if (latch) latch.options = options;
        }
        options = { exact: options.exact, plus1: options.plus1, applied: applied };
      }
    }

    var sb = statusBanner({
      onPit: onPit, over: sess.over, raceKind: sess.kind === 'race', label: sess.label, noLaps: allLaps.length === 0,
      F: F, B: B, units: u, plan: pl, race: race, lapS: lapS
    });
    var extra = race && race.timed && isObj(race.extra) && has(EXTRA_TEXT, race.extra.state) ? EXTRA_TEXT[race.extra.state] : '';
    var extraMark = race && race.timed && isObj(race.extra) && has(EXTRA_MARK, race.extra.state) ? EXTRA_MARK[race.extra.state] : '';
    var stay = sb && (sb.kind === 'open' || sb.kind === 'late') && pl ? sb.stay : '';
    var features = F0;
    var plus1On = features.show_plus1_option !== false;
    var curLap = p !== null ? Math.floor(p) + 1 : null;

    var m = {
      units: u, F: F, T: T, B: B, estimate: estimate, measured: B !== null && !estimate, progress: p, lap: curLap, dist: dist,
      race: race, lapS: lapS, margin: margin, plan: pl, banner: sb, over: sess.over, options: options, bothOptions: plus1On,
      extraMark: extraMark, saveTip: features.show_save_tip !== false, latch: latch, plus1On: plus1On, applied: applied,
      compact: st.compact_v2 !== false, window: windowOf(laps, st.fuel_laps)
    };

    // Header chips; "Pit by" is kept apart and drawn before the last chip.
    var hdr = [{ label: 'Lap', value: curLap === null ? DASH : String(curLap) + (sess.total !== null ? ' / ' + sess.total : ''), icon: 'lap' }];
    if (race) hdr.push({ label: 'To go', value: Cell.laps1(dist), icon: 'togo' });
    hdr.push({ label: 'Stops', value: unlimited ? 'No limit' : pl ? String(pl.stops) : DASH, icon: 'stops' });
    var pitBy = pl && pl.stops > 0 && isNum(pl.closeLap) && pl.state !== 'late'
      ? { label: 'Pit by', value: 'Lap ' + pl.closeLap, icon: 'pitby' } : null;

    var big = [];
    if (features.show_in_tank !== false) big.push(amountCell('tank', 'In tank', F, u, 'tank'));
    big.push({ id: 'laps', label: 'Laps left', value: B !== null ? Cell.laps1(F / B) : DASH, unit: 'laps', tone: 'accent' });
    var refill;
    if (pl && pl.stops > 0) refill = amountCell('refill', 'Refill', pl.refill, u, 'pit');
    else if (pl) refill = { id: 'refill', label: 'Refill', value: (0).toFixed(1), unit: unitWord(u), tone: 'off' };
    else refill = { id: 'refill', label: 'Refill', value: unlimited ? 'No limit' : '', unit: '', tone: 'off', word: unlimited };
    if (plus1On) {
      refill.options = [
        { label: 'Exact', value: options ? fuelText(options.exact, u) : DASH, applied: applied === 'exact' },
        { label: '+1 lap', value: options ? fuelText(options.plus1, u) : DASH, applied: applied === 'plus1' }
      ];
    }
    big.push(refill);
    big.push({ id: 'per', label: 'Per lap', value: burnText(B, u), unit: unitWord(u) + '/lap', tone: estimate ? 'est' : '' });

    var table = features.show_fuel_table === true ? tableOf(m) : null;
    var scen = table ? table.rows : [];
    var bar = features.show_tank_bar !== false && T !== null
      ? { pct: Math.round(Math.max(0, Math.min(100, F / T * 100)) * 10) / 10, low: B !== null && F / B < 2 } : null;

    var atFinish = null;
    if (pl && B !== null) {
      var avg = scenario(F, T, B, dist, margin, p, lapS, null);
      atFinish = avg ? avg.atFinish : null;
    }

    return Object.assign(base, {
      units: u,
      banner: sb,
      extra: extra,
      stay: stay,
      tiles: tilesOf(m),
      plan: pl,
      race: race,
      scen: scen,
      atFinish: atFinish,
      refillOptions: options,
      postStop: postStop,
      burn: B,
      estimate: estimate,
      strip: {
        hdr: hdr, pitBy: pitBy, big: big, line: lineOf(m), table: table, bar: bar,
        refills: plus1On ? refillsOf(m) : null
      }
    });
  }

  var FuelLogic = {
    GAL: GAL, EPS: EPS, DASH: DASH,
    plausible: plausible, perLap: perLap, tracker: tracker, sinceStop: sinceStop, plan: plan, refillOptions: refillOptions,
    scenario: scenario, refillLatch: refillLatch, latchStep: latchStep, roundUp: roundUp, extraLapSaving: extraLapSaving,
    pitNextLap: pitNextLap, unitsOf: unitsOf, fuelText: fuelText, leftText: leftText, statusBanner: statusBanner,
    banner: banner, compute: compute, sessionKey: sessionKey, clock: clock,
    raceLeft: Cell.raceLeft, sessionLeft: Cell.sessionLeft
  };

  root.FuelLogic = FuelLogic;
  if (typeof module === 'object' && module.exports) module.exports = FuelLogic;
})(typeof window !== 'undefined' ? window : globalThis);
