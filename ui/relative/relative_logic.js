// The Relative's pure logic: one feed frame, the section's settings and a small context
// give the view model the grid engine draws (rows, chips and the base view are the
// tables' shared ones). It also owns the one "gap to me" rule that the other overlays
// call, so their numbers always equal the Relative's.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Flags = root.OmbrikFlags || require('../runtime/flags_shared.js');
  var Table = root.OmbrikTableLogic || require('../table/table_logic.js');
  var Features = root.RelativeFeatures || require('./relative_features.js');

  var clockOf = Table.clockOf;
  var progress = Table.progress;
  var sessionKind = Table.sessionKind;
  var enabledColumns = Table.enabledColumns;
  var classColourOf = Table.classColourOf;
  var rowOf = Table.rowOf;
  var barItems = Table.barItems;
  var baseView = Table.baseView;
  var hidden = Table.hidden;
  var heldView = Table.heldView;

  var FLASH_PHASE_S = 0.25;
  var IN_CAR_WHY = 'you are in the car and Show in the car is off';
  var WHY_OFF = 'the Visible switch is off';
  var WHY_NO_SESSION = 'no iRacing session yet (waiting for the Ombrik core): nothing is drawn until a session starts';
  var WHY_NO_WATCHED = 'there is no watched car yet: nothing is drawn until a car is available';
  var WHY_NOT_IN_CAR = 'you are not in a car: nothing is drawn until you are';
  var NO_LAP_DATA = 'No lap data yet';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function present(v) { return v !== undefined && v !== null && v !== ''; }
  function mod1(x) { return ((x % 1) + 1) % 1; }
  function hasPct(car) { return isNum(car.lap_dist_pct) && car.lap_dist_pct >= 0; }

  // The gap rule lives with the tables' shared logic, so the overlays that are no table
  // (the Battle Card, Track Rejoin) call the very same one.
  var lapClock = Table.lapClock;
  var relGap = Table.relGap;
  var saneClock = Table.saneClock;
  var meTrust = Table.meTrust;
  var replayReset = Table.replayReset;
  var gapsToMe = Table.gapsToMe;

  // ---- the off-track flasher ----

  function offFlasher() {
    var onTrack = new Map();
    var starts = new Map();
    var lastT = null;
    return {
      update: function (t, cars) {
        if (!isNum(t)) return;
        if (lastT !== null && t < lastT - 1) {
          onTrack = new Map();
          starts = new Map();
        }
        lastT = t;
        (Array.isArray(cars) ? cars : []).forEach(function (c) {
          if (!c || !isNum(c.idx)) return;
          if (c.is_off_track === true) {
            if (onTrack.get(c.idx) === true) starts.set(c.idx, t);
            onTrack.set(c.idx, false);
          } else if (c.is_off_track === false) {
            onTrack.set(c.idx, true);
          }
        });
      },
      state: function (idx, t, durS) {
        var s = starts.get(idx);
        if (!isNum(s) || !isNum(t)) return '';
        var e = t - s;
        if (e < 0 || e >= durS) return '';
        return Math.floor(e / FLASH_PHASE_S + 1e-9) % 2 === 0 ? 'on' : 'off';
      }
    };
  }

  // ---- rows ----

  function chaseOk(row, st) {
    return !!row && row.kind === 'car' && !row.pit && row.sameClass && row.lapsRel === 0 && row.gapS !== null &&
      row.gapS <= st.chase_gap_s;
  }

  // ---- compute ----

  // The page hands the same section on every frame: normalised once per section.
  var normalizeNow = Registry.lastCall(function (settings) { return Features.normalize(settings); });

  function compute(frame, settings, ctx) {
    var c = ctx || {};
    var st = normalizeNow(settings);
    var F = st.features;
    Cell.setDecimals(c.decimals);
    var f = isObj(frame) ? frame : null;
    var kind = sessionKind(f || {});
    var mem = c.gapMem || null;
    var cars = f && Array.isArray(f.cars) ? f.cars : null;

    if (mem && cars) {
      if (!mem.towPct) mem.towPct = {};
      cars.forEach(function (car) {
        if (car && isNum(car.idx) && hasPct(car) && car.pit_status !== 'tow') mem.towPct[car.idx] = car.lap_dist_pct;
      });
    }
    var towPct = mem && mem.towPct ? mem.towPct : {};
    function towed(car) {
      return car.pit_status === 'tow' && !hasPct(car) && F.show_tow && isNum(towPct[car.idx]) ? towPct[car.idx] : null;
    }

    var view = baseView(st, c, kind);
    var sess = f ? f.session || {} : {};
    view.gapMode = kind === 'race' ? 'race' : sess.order === 'best_lap' ? 'pq' : '';
    if (!F.visible) return hidden(view, WHY_OFF);
    if (!f || f.type !== 'frame' || !cars) return hidden(view, WHY_NO_SESSION);
    var carWhy = Registry.carWhy(f, F, false);
    if (carWhy && carWhy !== IN_CAR_WHY) return hidden(view, carWhy);

    var spectating = f.player_mode === 'spectating';
    var fidx = isNum(f.focus_idx) ? f.focus_idx : spectating && isNum(f.cam_car_idx) ? f.cam_car_idx : f.player_idx;
    var me = null;
    cars.forEach(function (car) { if (car && car.idx === fidx && car.is_pace_car !== true) me = car; });
    if (mem) replayReset(mem, f, fidx);
    var replayOn = isObj(f.replay) && f.replay.active === true;
    view.replay = replayOn && F.show_replay_tag;
    if (spectating) {
      if (!me || me.pit_status === 'out') {
        var held = replayOn ? heldView(mem, f) : null;
        return held || hidden(view, WHY_NO_WATCHED);
      }
    } else {
      if (!me || me.pit_status === 'out' || f.player_mode === 'out_of_car') return hidden(view, WHY_NOT_IN_CAR);
      if (!F.show_in_car && (f.player_mode === 'in_car' || !present(f.player_mode))) return hidden(view, IN_CAR_WHY);
    }

    if (!hasPct(me) && towed(me) !== null) me = Object.assign({}, me, { lap_dist_pct: towed(me) });
    if (!hasPct(me)) {
      var back = heldView(mem, f);
      if (back) return back;
      view.notice = NO_LAP_DATA;
      return view;
    }

    var field = cars.filter(function (car) { return car && car.is_pace_car !== true && car.pit_status !== 'out'; });
    var ids = [];
    field.forEach(function (car) { if (present(car.class_id) && ids.indexOf(car.class_id) < 0) ids.push(car.class_id); });
    var multi = ids.length >= 2;
    var slots = Cell.classSlots(cars);
    view.classSlots = slots;

    var g = gapsToMe(f, me, mem || {});
    view.gapWhy = g.why;
    view.gapClock = g.clock;
    var mePct = g.gme.lap_dist_pct;
    var grid = sess.state === 'grid';
    var meProg = progress(g.gme);
    var meKey = Cell.classKeyOf(me);

    var ahead = [];
    var behind = [];
    cars.forEach(function (car) {
      if (!car || car.idx === me.idx || car.is_pace_car === true || car.pit_status === 'out') return;
      var tow = car.pit_status === 'tow';
      if (F.hide_pit_cars && car.pit_status !== 'track' && !(tow && F.show_tow)) return;
      var use = car;
      if (!hasPct(car)) {
        var at = towed(car);
        if (at === null) return;
        use = Object.assign({}, car, { lap_dist_pct: at });
      }
      var gap = Object.prototype.hasOwnProperty.call(g.gaps, car.idx) && hasPct(car) ? g.gaps[car.idx] : null;
      var delta = gap !== null && isNum(g.clock) && g.clock > 0 ? gap / g.clock : mod1(use.lap_dist_pct - mePct + 0.5) - 0.5;
      var p = progress(use);
      var lapsRel = grid || p === null || meProg === null ? 0 : Math.round(p - meProg - delta) || 0;
      var e = { car: use, kind: 'car', gap: gap, delta: delta, lapsRel: lapsRel, sameClass: Cell.classKeyOf(car) === meKey };
      if (delta > 0) {
        e.side = 'ahead';
        ahead.push(e);
      } else {
        e.side = 'behind';
        behind.push(e);
      }
    });
    ahead.sort(function (x, y) { return x.delta - y.delta || x.car.idx - y.car.idx; });
    behind.sort(function (x, y) { return y.delta - x.delta || x.car.idx - y.car.idx; });

    var meE = { car: me, kind: 'me', side: 'me', gap: 0, delta: 0, lapsRel: 0, sameClass: true };
    var nA = Math.min(st.rows_ahead, ahead.length);
    var nB = Math.min(st.rows_behind, behind.length);
    var scroll = c.sample || c.moving ? 0 : Math.round(isNum(c.scroll) ? c.scroll : 0) || 0;
    var list;
    if (scroll !== 0) {
      var all = ahead.slice().reverse().concat([meE], behind);
      var len = nA + nB + 1;
      var start = Math.max(0, Math.min(all.length - len, ahead.length - nA + scroll));
      list = all.slice(start, start + len);
    } else {
      list = ahead.slice(0, nA).reverse().concat([meE], behind.slice(0, nB));
    }
    view.scrolled = scroll;

    var base = enabledColumns(st, kind);
    if (F.hide_single_class_bar && !multi) base = base.filter(function (k) { return k !== 'class_color'; });
    var seenKeys = {};
    list.forEach(function (e) {
      e.colour = classColourOf(e.car, slots, c.own);
      var key = Cell.classKeyOf(e.car);
      if (key && !seenKeys[key]) {
        seenKeys[key] = true;
        view.classesSeen.push({
          id: present(e.car.class_id) ? e.car.class_id : null, name: typeof e.car.class_name === 'string' ? e.car.class_name : '',
          matched: e.colour.token || e.colour.matched || '', slot: e.colour.slot
        });
      }
    });
    var clock = clockOf(f);
    if (c.flasher && F.off_track_flash && !c.sample) c.flasher.update(clock, cars);
    var o = {
      st: st, kind: kind, sample: !!c.sample, statusHold: c.statusHold, gapMode: view.gapMode, multi: multi,
      minusGains: !!c.deltaMinusGains, preGreen: sess.state === 'grid' || sess.state === 'pace', flasher: c.flasher,
      clock: clock
    };
    var rows = list.map(function (e) { return rowOf(e, me, o); });
    var cols = c.seen && typeof c.seen.filter === 'function'
      ? c.seen.filter(Cell.sessionKey(f), base, rows.map(function (r) { return r.cells; }))
      : base;
    // The mark after the name stands in for the Pit status column, so the columns never move.
    rows.forEach(function (r, i) {
      r.towMark = list[i].car.pit_status === 'tow' && F.show_tow === true && cols.indexOf('status') < 0;
    });
    view.columns = Cell.combine(cols, F, st.col_styles);
    cols.forEach(function (k) { view.styles[k] = Cell.columnStyle(st, k); });
    view.showColumnNames = F.column_names ||
      view.columns.filter(function (k) { return view.styles[k] !== 'pill'; }).length >= Features.AUTO_NAMES_AT;
    view.pitOn = rows.some(function (r) { return r.pit; });

    if (F.chase_flash) {
      var at = -1;
      rows.forEach(function (r, i) { if (r.kind === 'me') at = i; });
      if (at >= 0) {
        if (chaseOk(rows[at - 1], st)) rows[at - 1].chase = 'ahead';
        if (chaseOk(rows[at + 1], st)) rows[at + 1].chase = 'behind';
      }
    }
    view.rows = rows;
    view.header = barItems(st, 'header', kind, f, me, c);
    view.footer = barItems(st, 'footer', kind, f, me, c);
    if (mem && clock !== null) mem.good = { t: clock, sess: Cell.sessionKey(f), view: view };
    return view;
  }

  var RelativeLogic = {
    compute: compute, rowOf: rowOf, classColourOf: classColourOf, relGap: relGap, saneClock: saneClock, meTrust: meTrust, gapsToMe: gapsToMe, lapClock: lapClock,
    progress: progress, offFlasher: offFlasher, sessionKind: sessionKind, enabledColumns: enabledColumns, clockOf: clockOf,
    classSlots: Cell.classSlots, flagAlerter: Flags.flagAlerter, activeFlagKeys: Flags.activeFlagKeys,
    ALERT_KEYS: Flags.ALERT_KEYS, ALERT_NAMES: Flags.ALERT_NAMES, digiFlag: Flags.digiFlag, lapTime: Cell.lapTime,
    logoMark: Cell.logoMark, textOn: Cell.textOn, logoKey: Cell.logoKey, flagCode: Cell.flagCode,
    currentFlag: Flags.currentFlag, carHasBlue: Flags.carHasBlue,
    WHY: { off: WHY_OFF, noSession: WHY_NO_SESSION, noWatched: WHY_NO_WATCHED, notInCar: WHY_NOT_IN_CAR, inCar: IN_CAR_WHY },
    NO_LAP_DATA: NO_LAP_DATA
  };

  root.RelativeLogic = RelativeLogic;
  if (typeof module === 'object' && module.exports) module.exports = RelativeLogic;
})(typeof window !== 'undefined' ? window : globalThis);
