// The Pit Dash: the page model (view, encoder field, the local pit state, the popup,
// the stint clock and the auto-switch memory), the keys that change it and the wanted
// pit state they send, the control popups, the fuel plan, and the view model of the
// Drive, Pit and Timing views. Pure: no element, timer or socket; the caller hands in
// the time.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Fuel = root.FuelLogic || require('../runtime/fuel_logic.js');
  var Features = root.PitDashFeatures || require('./pitdash_features.js');

  var GAL = Fuel.GAL;
  var DASH = '\u2013';
  var MINUS = '\u2212';
  var EDIT_HOLD_MS = 2000;
  var OLD_CHANGE_S = 1.5;
  var MAX_AMOUNT = 999;
  var NOTE_MS = 2000;
  var FIELDS = ['refuel', 'fuel', 'tearoff', 'fast_repair', 'compound', 'LF', 'RF', 'LR', 'RR'];
  var CORNERS = ['LF', 'RF', 'LR', 'RR'];
  // The keys that change the pit state (every one but `view`).
  var PIT_KEYS = ['next', 'prev', 'inc', 'dec', 'toggle', 'use_finish', 'clear'];
  var CORNER_LABEL = { LF: 'FL', RF: 'FR', LR: 'RL', RR: 'RR' };
  var TILE_ORDER = ['bb', 'tc', 'abs', 'map', 'deploy', 'regen', 'farb', 'rarb'];
  var META = {};
  Features.CONTROLS.forEach(function (c) { META[c[0]] = { name: c[1], label: c[2], token: c[3] }; });
  var REFUEL_META = { name: 'Refuel', token: 'pd_refuel' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function has(o, k) { return isObj(o) && Object.prototype.hasOwnProperty.call(o, k); }
  function feats(settings) { return isObj(settings) && isObj(settings.features) ? settings.features : {}; }
  function round1(v) { return Math.round(v * 10) / 10; }

  // A control's value: a whole number when it is one, else up to two decimals.
  function fmt(v) {
    if (!isNum(v)) return DASH;
    if (Math.abs(v - Math.round(v)) < 1e-9) return String(Math.round(v));
    return String(Math.round(v * 100) / 100);
  }

  // Whole seconds as h:mm:ss, or m:ss under an hour.
  function clock(s) {
    var t = isNum(s) ? Math.max(0, Math.floor(s)) : 0;
    var h = Math.floor(t / 3600);
    var m = Math.floor(t % 3600 / 60);
    var sec = t % 60;
    var ss = (sec < 10 ? '0' : '') + sec;
    return h > 0 ? h + ':' + (m < 10 ? '0' : '') + m + ':' + ss : m + ':' + ss;
  }

  function lapText(s) {
    if (!isNum(s) || s <= 0) return DASH;
    var m = Math.floor(s / 60);
    var rest = s - m * 60;
    return m + ':' + (rest < 10 ? '0' : '') + rest.toFixed(3);
  }

  // A difference with three decimals, its sign, and whether it is good (not slower).
  function diff(d) {
    if (!isNum(d)) return { text: DASH, tone: 'none' };
    var r = Math.round(d * 1000) / 1000;
    return { text: (r > 0 ? '+' : r < 0 ? MINUS : '') + Math.abs(r).toFixed(3), tone: r <= 0 ? 'good' : 'bad' };
  }

  function unitWord(units) { return units === 'gal' ? 'gal' : 'L'; }
  function inUnits(l, units) { return units === 'gal' ? l / GAL : l; }

  // ---- the page model ----

  function views(settings) {
    var f = feats(settings);
    return Features.VIEWS.filter(function (v) { return f['view_' + v] !== false; });
  }

  function nextView(settings, current) {
    var on = views(settings);
    if (!on.length) return 'drive';
    var at = Features.VIEWS.indexOf(current);
    for (var i = 1; i <= Features.VIEWS.length; i++) {
      var v = Features.VIEWS[(at + i) % Features.VIEWS.length];
      if (on.indexOf(v) >= 0) return v;
    }
    return on[0];
  }

  // A view that is switched off gives way to the first one on.
  function shownView(settings, v) {
    var on = views(settings);
    return on.indexOf(v) >= 0 ? v : on.length ? on[0] : 'drive';
  }

  function emptyPit() {
    return { refuel: false, fuel: 0, tearoff: false, fast_repair: false, compound: 0, tyres: { LF: false, RF: false, LR: false, RR: false } };
  }

  function model(settings) {
    var s = Features.normalize(settings);
    return {
      view: s.start_view, lastView: s.start_view, field: 0, pit: emptyPit(), editAt: null, popup: null, note: null,
      changeAt: null, stintStart: null, lastPitRoad: null, lastPlanState: null, twoLaps: false, autoFrom: null, autoPit: false
    };
  }

  // The sim's pit menu replaces the local pit state unless the driver dialled within 2 s.
  function syncPit(m, state, units, now) {
    if (!isObj(state) || !isObj(state.pit)) return false;
    if (m.editAt !== null && now - m.editAt < EDIT_HOLD_MS) return false;
    var p = state.pit;
    var t = isObj(p.tyres) ? p.tyres : {};
    var tyres = {};
    CORNERS.forEach(function (c) { tyres[c] = t[c] === true; });
    m.pit = {
      refuel: p.refuel === true,
      fuel: isNum(p.fuel_l) ? inUnits(Math.max(0, p.fuel_l), units) : 0,
      tearoff: p.tearoff === true,
      fast_repair: p.fast_repair === true,
      compound: isNum(p.compound) ? p.compound : 0,
      tyres: tyres
    };
    return true;
  }

  function compoundsOf(state) {
    var list = isObj(state) && isObj(state.pit) && Array.isArray(state.pit.compounds) ? state.pit.compounds : [];
    return list.filter(function (c) { return isObj(c) && isNum(c.index); });
  }

  // The next (step 1) or previous (step -1) compound of the list, wrapping; the first
  // when the current one is not in it.
  function stepCompound(list, current, step) {
    var at = -1;
    for (var i = 0; i < list.length; i++) if (list[i].index === current) at = i;
    if (at < 0) return list[0].index;
    return list[(at + step + list.length) % list.length].index;
  }

  function refuelPopup(m, settings, units, dir, now) {
    if (feats(settings).pop_refuel === false) return;
    var amount = m.pit.refuel ? m.pit.fuel : 0;
    m.popup = {
      key: 'refuel', name: REFUEL_META.name, token: REFUEL_META.token, value: round1(amount).toFixed(1) + ' ' + unitWord(units),
      dir: dir, at: now, refuel: true
    };
  }

  // ctx: settings, state (the core's pit-dash state, null before the first answer),
  // units ('l' or 'gal'), finish (the amount to finish in the shown unit), fromFuel
  // (whether it is the Fuel view's), now. Returns the wanted pit state, or null.
  function op(m, key, ctx) {
    var c = isObj(ctx) ? ctx : {};
    var s = Features.normalize(c.settings);
    var f = s.features;
    var now = isNum(c.now) ? c.now : 0;
    var units = c.units === 'gal' ? 'gal' : 'l';
    m.note = null;
    if (key === 'view') {
      m.view = nextView(s, shownView(s, m.view));
      m.lastView = m.view;
      m.popup = null;
      return null;
    }
    if (PIT_KEYS.indexOf(key) < 0) return null;
    var state = isObj(c.state) ? c.state : null;
    if (f.keys_in_car !== false && (!state || state.in_car === false)) {
      m.note = { text: 'in car only', at: now };
      return null;
    }
    var fieldKeys = ['next', 'prev', 'inc', 'dec', 'toggle'];
    if (fieldKeys.indexOf(key) >= 0 && f.view_pit !== false && m.view !== 'pit') {
      m.autoFrom = null;
      m.view = 'pit';
      m.lastView = 'pit';
      m.popup = null;
      if (key === 'next' || key === 'prev') return null;
    }
    var pit = m.pit;
    var field = FIELDS[m.field];
    var want = null;
    var dir = key === 'dec' ? 'down' : 'up';
    var list = compoundsOf(state);

    function toggle() {
      if (field === 'refuel' || field === 'fuel') {
        pit.refuel = !pit.refuel;
        return { refuel: pit.refuel, fuel: Math.round(pit.fuel * 10) / 10 };
      }
      if (field === 'tearoff' || field === 'fast_repair') {
        pit[field] = !pit[field];
        var w = {};
        w[field] = pit[field];
        return w;
      }
      if (field === 'compound') {
        if (!list.length) return null;
        pit.compound = stepCompound(list, pit.compound, 1);
        return { compound: pit.compound };
      }
      pit.tyres[field] = !pit.tyres[field];
      var t = {};
      t[field] = pit.tyres[field];
      return { tyres: t };
    }

    if (key === 'next' || key === 'prev') {
      m.field = (m.field + (key === 'next' ? 1 : -1) + FIELDS.length) % FIELDS.length;
      return null;
    } else if (key === 'inc' || key === 'dec') {
      if (field === 'refuel' || field === 'fuel') {
        var step = s.refuel_step * (key === 'inc' ? 1 : -1);
        pit.fuel = Math.max(0, Math.min(MAX_AMOUNT, Math.round(pit.fuel) + step));
        pit.refuel = true;
        want = { refuel: true, fuel: pit.fuel };
      } else if (field === 'compound') {
        if (!list.length) return null;
        pit.compound = stepCompound(list, pit.compound, key === 'inc' ? 1 : -1);
        want = { compound: pit.compound };
      } else {
        want = toggle();
      }
    } else if (key === 'toggle') {
      want = toggle();
    } else if (key === 'use_finish') {
      if (!isNum(c.finish) || c.finish <= 0) return null;
      pit.fuel = c.fromFuel === true ? Math.min(MAX_AMOUNT, round1(c.finish)) : Math.min(MAX_AMOUNT, Math.ceil(c.finish - 1e-9));
      pit.refuel = true;
      m.field = FIELDS.indexOf('fuel');
      want = { refuel: true, fuel: pit.fuel };
    } else if (key === 'clear') {
      pit.refuel = false;
      pit.tearoff = false;
      pit.fast_repair = false;
      CORNERS.forEach(function (k) { pit.tyres[k] = false; });
      want = { clear: true };
    }
    if (!want) return null;
    m.editAt = now;
    if (has(want, 'fuel')) refuelPopup(m, s, units, dir, now);
    return want;
  }
  // A control change from the core's state: taken once by its `at`; the first one seen
  // is left out when it is older than 1.5 s (it happened before the page started).
  function onChange(m, change, switches, now) {
    if (!isObj(change) || !isNum(change.at) || change.at === m.changeAt) return false;
    var first = m.changeAt === null;
    m.changeAt = change.at;
    if (first && now / 1000 - change.at > OLD_CHANGE_S) return false;
    var meta = META[change.key];
    if (!meta || (isObj(switches) && switches['pop_' + change.key] === false)) return false;
    m.popup = {
      key: change.key, name: meta.name, token: meta.token, value: fmt(change.value),
      dir: isNum(change.dir) && change.dir < 0 ? 'down' : 'up', at: now, refuel: false
    };
    return true;
  }

  // Up to four tiles: the first controls the car has, in the order of priority.
  function tiles(controls) {
    var c = isObj(controls) ? controls : {};
    var out = [];
    TILE_ORDER.forEach(function (k) {
      if (out.length >= 4 || !isNum(c[k])) return;
      out.push({ key: k, label: META[k].label, token: META[k].token, value: fmt(c[k]) });
    });
    return out;
  }

  // The plan of the core's fuel numbers over the distance left to the flag (the shared
  // laps-to-go; the feed's `laps_remaining` counts laps of fuel left), without margin
  // or lap time, in the shown unit.
  function fuelPlan(frame, units) {
    var f = isObj(frame) && isObj(frame.fuel) ? frame.fuel : null;
    if (!f || !isNum(f.level_l) || !isNum(f.per_lap_l) || f.per_lap_l <= 0) return null;
    var race = Cell.toGo(frame);
    if (!race || !isNum(race.dist)) return null;
    var level = Math.max(0, f.level_l);
    var pl = Fuel.plan(level, isNum(f.tank_l) ? f.tank_l : null, f.per_lap_l, race.dist, f.my_progress, 0, null);
    if (!pl) return null;
    var add = Math.max(0, pl.need - level);
    return {
      add: inUnits(add, units), plus1: inUnits(add + f.per_lap_l, units),
      next: pl.stops > 0 ? inUnits(pl.refill, units) : 0, state: pl.state, openIn: pl.openIn, stops: pl.stops, units: units
    };
  }

  // The refill the Fuel view highlights (Exact or +1 lap), in the shown unit to 0.1.
  function appliedRefill(fuelView, units) {
    var o = isObj(fuelView) ? fuelView.refillOptions : null;
    if (!isObj(o)) return null;
    var l = o.applied === 'plus1' ? o.plus1 : o.exact;
    return isNum(l) ? round1(inUnits(l, units)) : null;
  }

  // The amount USE applies: the Fuel view's, else the plan's (+1 lap when the Fuel
  // Calculator applies +1 lap).
  function finishAmount(fuelView, plan, fuelSettings, units) {
    var a = appliedRefill(fuelView, units);
    if (a !== null) return { amount: a, fromFuel: true };
    if (!plan) return { amount: null, fromFuel: false };
    var plus1 = isObj(fuelSettings) && fuelSettings.applied_refill === 'plus1';
    return { amount: plus1 ? plan.plus1 : plan.add, fromFuel: false };
  }

  function unitsOf(state, frame, themeUnits) {
    if (isObj(state) && state.units === 0) return 'gal';
    if (isObj(state) && state.units === 1) return 'l';
    var d = isObj(frame) && isObj(frame.fuel) ? frame.fuel.display_units : null;
    if (d === 'imperial') return 'gal';
    if (d === 'metric') return 'l';
    return themeUnits === 'imperial' ? 'gal' : 'l';
  }

  function myCar(frame) {
    if (!isObj(frame) || !Array.isArray(frame.cars)) return null;
    for (var i = 0; i < frame.cars.length; i++) {
      var c = frame.cars[i];
      if (isObj(c) && c.idx === frame.player_idx) return c;
    }
    return null;
  }

  function onPitRoad(car) { return !!car && (car.pit_status === 'pit_road' || car.pit_status === 'pit_stall'); }

  // Per frame: the stint clock and the auto-switch. frame time in seconds (`t`).
  function follow(m, frame, settings, plan) {
    var f = feats(settings);
    var car = myCar(frame);
    if (!car) return;
    var t = isNum(frame.t) ? frame.t : null;
    var pitRoad = onPitRoad(car);
    if (m.stintStart === null && t !== null) m.stintStart = t;
    var entered = m.lastPitRoad === false && pitRoad;
    var left = m.lastPitRoad === true && !pitRoad;
    if (left && t !== null) m.stintStart = t;
    var state = plan ? plan.state : null;
    var anyAuto = f.auto_window === true || f.auto_2laps === true || f.auto_pitroad === true;
    if (f.view_pit !== false) {
      var toPit = false;
      if (f.auto_window === true && state === 'open' && m.lastPlanState !== null && m.lastPlanState !== 'open') toPit = true;
      if (state !== 'wait') m.twoLaps = false;
      if (f.auto_2laps === true && state === 'wait' && plan && isNum(plan.openIn) && plan.openIn <= 2 && !m.twoLaps) {
        m.twoLaps = true;
        toPit = true;
      }
      if (f.auto_pitroad === true && entered) toPit = true;
      if (toPit && m.view !== 'pit') {
        m.autoFrom = m.view;
        m.view = 'pit';
      }
      if (left && f.back_to_drive === true && anyAuto && m.view === 'pit') {
        m.view = f.view_drive !== false ? 'drive' : m.autoFrom || m.lastView;
        m.autoFrom = null;
      }
    }
    m.lastPitRoad = pitRoad;
    m.lastPlanState = state;
  }

  // ---- the views ----

  function shortName(name) {
    var s = Cell.displayName(name, '').trim();
    var parts = s.split(/\s+/);
    if (parts.length < 2) return s;
    return parts[0].charAt(0) + '. ' + parts.slice(1).join(' ');
  }

  function degrees(c, units) {
    if (!isNum(c)) return DASH;
    return Math.round(units === 'gal' ? c * 9 / 5 + 32 : c) + '\u00B0';
  }

  function drive(frame, st, ctx, units, plan) {
    var f = st.features;
    var state = ctx.state;
    var sess = isObj(frame.session) ? frame.session : {};
    var chips = [];
    if (f.chip_weather !== false) {
      chips.push({ id: 'weather', value: degrees(sess.air_temp_c, units) + ' | ' + degrees(sess.track_temp_c, units) });
    }
    if (f.chip_battery !== false && isObj(state) && isNum(state.battery_pct)) {
      chips.push({ id: 'battery', value: Math.round(state.battery_pct) + '%' });
    }
    if (f.chip_fuel !== false && isObj(frame.fuel) && isNum(frame.fuel.level_l)) {
      chips.push({ id: 'fuel', value: inUnits(Math.max(0, frame.fuel.level_l), units).toFixed(1) + ' ' + unitWord(units) });
    }
    if (f.chip_next !== false && plan && plan.stops > 0) chips.push({ id: 'next', value: 'PIT +' + plan.next.toFixed(1) });
    var car = myCar(frame);
    var stint = isNum(frame.t) && ctx.model && ctx.model.stintStart !== null ? frame.t - ctx.model.stintStart : 0;
    return {
      chips: chips,
      driver: f.show_driver !== false ? { name: shortName(car ? car.name : ''), stint: clock(stint) } : null,
      tiles: f.show_tiles !== false ? tiles(isObj(state) ? state.controls : null) : []
    };
  }

  function tyreName(pit, list) {
    for (var i = 0; i < list.length; i++) {
      if (list[i].index === pit.compound) return String(list[i].name || '').toUpperCase().slice(0, 6);
    }
    if (list.length) return DASH;
    return pit.compound ? 'WET' : 'DRY';
  }

  function pressures(state) {
    var p = isObj(state) && isObj(state.pit) && isObj(state.pit.pressures) ? state.pit.pressures : {};
    function v(k) { return isNum(p[k]) ? String(Math.round(p[k])) : DASH; }
    return v('LF') + '/' + v('RF') + ' \u00B7 ' + v('LR') + '/' + v('RR') + ' kPa';
  }

  function pitView(st, ctx, units, plan, finish) {
    var m = ctx.model;
    var state = ctx.state;
    var pit = m.pit;
    var job = isObj(state) && isObj(state.job) ? state.job : null;
    var badge = null;
    if (job && job.applied === true) {
      var simL = isObj(state.pit) && isNum(state.pit.fuel_l) ? inUnits(state.pit.fuel_l, units) : null;
      badge = { text: '\u2713 iRacing' + (simL !== null ? ' ' + round1(simL).toFixed(1) + ' ' + unitWord(units) : ''), tone: 'good' };
    } else if (job && job.applied === false) {
      badge = { text: 'not applied', tone: 'bad' };
    }
    var sub = null;
    if (isObj(state) && state.in_car === false) sub = { text: 'in car only' };
    else if (plan && plan.state === 'wait' && isNum(plan.openIn)) sub = { text: 'Stop in {} laps', n: plan.openIn };
    var list = compoundsOf(state);
    var fastLeft = isObj(state) && isObj(state.pit) && isNum(state.pit.fast_repair_left) ? state.pit.fast_repair_left : null;
    var field = FIELDS[m.field];
    return {
      title: 'PIT', sub: sub, badge: badge, field: field,
      refuel: { on: pit.refuel, amount: round1(pit.fuel).toFixed(1), unit: unitWord(units) },
      tearoff: pit.tearoff,
      fastRepair: { on: pit.fast_repair, left: fastLeft },
      tyre: tyreName(pit, list),
      corners: CORNERS.map(function (c) { return { id: c, label: CORNER_LABEL[c], on: pit.tyres[c] === true }; }),
      footer: st.features.show_finish !== false ? {
        finish: plan ? round1(plan.add).toFixed(1) : DASH,
        plus1: plan ? round1(plan.plus1).toFixed(1) : DASH,
        use: isNum(finish) && finish > 0
      } : null,
      pressures: st.features.show_pressures !== false ? pressures(state) : null
    };
  }

  // The Timing view: sector chips against the driver's best and the class's best
  // sectors, the class position, name and last lap, and three differences.
  function timing(frame, sectors) {
    var me = myCar(frame);
    var chips = ['S1', 'S2', 'S3'].map(function (l) { return { label: l, tone: 'none' }; });
    if (sectors && me && typeof sectors.latest === 'function') {
      var latest = sectors.latest(me.idx);
      var starts = typeof sectors.starts === 'function' ? sectors.starts() : null;
      var mine = sectors.reference('optimal', frame);
      var best = sectors.reference('session_optimal', frame);
      chips = (Array.isArray(starts) ? starts : [0, 0, 0]).map(function (_, i) {
        var t = latest[i];
        var tone = 'none';
        var sb = best && best.per[i] ? best.per[i].time : null;
        var pb = mine && mine.per[i] ? mine.per[i].time : null;
        if (isNum(t)) {
          if (isNum(sb) && t <= sb + 1e-6) tone = 'session';
          else if (isNum(pb) && t <= pb + 1e-6) tone = 'personal';
          else if (isNum(pb) || isNum(sb)) tone = 'slower';
        }
        return { label: 'S' + (i + 1), tone: tone };
      });
    }
    var classBest = null;
    if (me && Array.isArray(frame.cars)) {
      frame.cars.forEach(function (c) {
        if (!isObj(c) || c.is_pace_car === true || c.class_id !== me.class_id || !isNum(c.best_lap_s) || c.best_lap_s <= 0) return;
        if (classBest === null || c.best_lap_s < classBest) classBest = c.best_lap_s;
      });
    }
    var last = me && isNum(me.last_lap_s) && me.last_lap_s > 0 ? me.last_lap_s : null;
    var bestMine = me && isNum(me.best_lap_s) && me.best_lap_s > 0 ? me.best_lap_s : null;
    return {
      chips: chips,
      pos: me && isNum(me.class_position) && me.class_position > 0 ? 'P' + me.class_position : DASH,
      name: shortName(me ? me.name : ''),
      last: lapText(last),
      rows: [
        Object.assign({ label: 'vs last best' }, diff(last !== null && bestMine !== null ? last - bestMine : null)),
        Object.assign({ label: 'live delta' }, diff(frame.lap_delta_best_s)),
        Object.assign({ label: 'vs session best' }, diff(last !== null && classBest !== null ? last - classBest : null))
      ]
    };
  }

  function popupOf(m, st, now, plan, state) {
    var p = m.popup;
    if (!p) return null;
    var len = st.popup_s * 1000;
    var left = len - (now - p.at);
    if (left <= 0) {
      m.popup = null;
      return null;
    }
    var out = {
      key: p.key, name: p.name, token: p.token, value: p.value, dir: p.dir, left: Math.max(0, Math.min(1, left / len))
    };
    if (p.refuel) {
      out.finish = plan ? round1(plan.add).toFixed(1) : null;
      out.applied = isObj(state) && isObj(state.job) && state.job.applied === true;
    }
    return out;
  }

  function hidden(why, base) { return Object.assign({}, base, { visible: false, why: why }); }

  // ctx: model, state, fuelView, fuelSettings, sectors, now, units (the theme's),
  // generalSize, generalOpacity, sample (a still's ctx is built by the demo).
  function compute(frame, settings, ctx) {
    var st = Features.normalize(settings);
    var c = isObj(ctx) ? ctx : {};
    var f = st.features;
    var size = f.use_general_size !== false && isNum(c.generalSize) ? c.generalSize : st.size_pct;
    var opacity = f.use_general_opacity !== false && isNum(c.generalOpacity) ? c.generalOpacity : st.opacity_pct;
    var base = { visible: true, why: '', scale: size / 100, opacity: opacity / 100, showBg: f.show_bg !== false };
    if (!c.sample) {
      var why = Registry.whenWhy(frame, f, { car: true });
      if (why) return hidden(why, base);
      if (!myCar(frame)) return hidden('no iRacing session', base);
    }
    var m = c.model || model(st);
    var now = isNum(c.now) ? c.now : 0;
    var units = unitsOf(c.state, frame, c.units);
    var plan = fuelPlan(frame, units);
    var fin = finishAmount(c.fuelView, plan, c.fuelSettings, units);
    var mode = shownView(st, m.view);
    var popup = popupOf(m, st, now, plan, c.state);
    var ctx2 = { model: m, state: c.state };
    var note = m.note && now - m.note.at < NOTE_MS ? m.note.text : null;
    var out = Object.assign(base, { mode: popup ? 'popup' : mode, units: units, note: note });
    if (out.mode === 'popup') out.popup = popup;
    else if (mode === 'drive') out.drive = drive(frame, st, ctx2, units, plan);
    else if (mode === 'pit') out.pit = pitView(st, ctx2, units, plan, fin.amount);
    else out.timing = timing(frame, c.sectors);
    return out;
  }

  var PitDashLogic = {
    FIELDS: FIELDS, META: META, TILE_ORDER: TILE_ORDER, CORNERS: CORNERS, EDIT_HOLD_MS: EDIT_HOLD_MS,
    model: model, op: op, onChange: onChange, compute: compute, tiles: tiles, fuelPlan: fuelPlan, appliedRefill: appliedRefill,
    finishAmount: finishAmount, syncPit: syncPit, follow: follow, views: views, nextView: nextView, timing: timing,
    unitsOf: unitsOf, fmt: fmt, clock: clock, lapText: lapText, diff: diff, shortName: shortName
  };

  root.PitDashLogic = PitDashLogic;
  if (typeof module === 'object' && module.exports) module.exports = PitDashLogic;
})(typeof window !== 'undefined' ? window : globalThis);
