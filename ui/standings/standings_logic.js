// The Standings' pure logic: one feed frame, the section's settings and a small context
// give the view model the grid engine draws. Places, intervals and gaps to the leader
// are the core's own; this only chooses which cars show and how their rows read. Rows,
// the base view and the shared header chips are the tables' shared ones.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Features = root.StandingsFeatures || require('./standings_features.js');
  var Table = root.OmbrikTableLogic || require('../table/table_logic.js');

  var BATTLE_HEX = '#FF8A4C';
  var WHY_OFF = 'the Visible switch is off';
  var WHY_NO_SESSION = 'no iRacing session yet: nothing is drawn until a session starts';
  var WHY_NO_FIELD = 'no cars have a place yet';
  var SEP = { sep: true };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }
  function two(n) { return (n < 10 ? '0' : '') + n; }
  function pitLane(car) { return car.pit_status === 'pit_road' || car.pit_status === 'pit_stall'; }

  // The tables' session kinds with this section's name for qualifying.
  function sessionKind(t) {
    var k = Table.sessionKind(t);
    return k === 'qualify' ? 'quali' : k;
  }
  function tableKind(kind) { return kind === 'quali' ? 'qualify' : kind; }

  // ---- which cars show ----

  function byPlace(inClass) {
    return function (a, b) {
      var pa = inClass && Cell.classPlaceOf(a) !== null ? Cell.classPlaceOf(a) : Cell.placeOf(a);
      var pb = inClass && Cell.classPlaceOf(b) !== null ? Cell.classPlaceOf(b) : Cell.placeOf(b);
      return pa - pb || a.idx - b.idx;
    };
  }

  // Which of n ordered cars the class window keeps: with the focus car at m, the class
  // leaders and the cars round it (scroll moves the centre); without it, `top` cars
  // from the scroll row.
  function classWindow(n, m, s, st, top) {
    var keep = [];
    var i;
    for (i = 0; i < n; i++) keep.push(false);
    if (!n) return keep;
    if (m !== null && m >= 0) {
      var lead = Math.min(n, Features.LEADERS[st.class_leaders] || 0);
      for (i = 0; i < lead; i++) keep[i] = true;
      var c = clamp(m + s, 0, n - 1);
      for (i = Math.max(0, c - st.class_ahead); i <= Math.min(n - 1, c + st.class_behind); i++) keep[i] = true;
    } else {
      var s0 = clamp(s, 0, Math.max(0, n - top));
      for (i = s0; i < Math.min(n, s0 + top); i++) keep[i] = true;
    }
    return keep;
  }

  // The kept cars in list order; a skipped run between two kept cars becomes one divider.
  function withSeps(list, keep) {
    var out = [];
    var last = -1;
    list.forEach(function (car, i) {
      if (!keep[i]) return;
      if (last >= 0 && i > last + 1) out.push(SEP);
      out.push(car);
      last = i;
    });
    return out;
  }

  function chooseCars(field, slots, o) {
    var st = o.st;
    var F = st.features;
    var byClass = {};
    var loose = [];
    field.forEach(function (car) {
      var key = Cell.classKeyOf(car);
      var known = slots.some(function (sl) { return sl.key === key; });
      if (known) (byClass[key] = byClass[key] || []).push(car);
      else loose.push(car);
    });
    var overall = field.slice().sort(byPlace(false));

    // The scroll moves the focus car's class, or every list when there is no focus car.
    function classKeep(list, slot) {
      var m = -1;
      list.forEach(function (car, i) { if (car.idx === o.focusIdx) m = i; });
      if (F.show_all_cars) return list.map(function () { return true; });
      var top = slot ? Features.otherShown(st, slot.key, slot.name) : st.other_shown;
      var s = m >= 0 || o.focusIdx === null ? o.scroll : 0;
      return classWindow(list.length, m >= 0 ? m : null, s, st, top);
    }

    if (!o.multi) return withSeps(overall, classKeep(overall, null));
    var out = [];
    if (o.grouped) {
      slots.forEach(function (slot) {
        var list = (byClass[slot.key] || []).slice().sort(byPlace(true));
        var keep = classKeep(list, slot);
        var cars = withSeps(list, keep);
        if (!cars.length && !F.class_rows_hidden_hdr) return;
        if (F.class_headers || !cars.length) {
          out.push({ hdr: true, slot: slot, count: list.length, car: list[0] || null });
        }
        out = out.concat(cars);
      });
      // Cars of no known class follow the blocks, all of them.
      return out.concat(loose.slice().sort(byPlace(false)));
    }
    var kept = {};
    slots.forEach(function (slot) {
      var list = (byClass[slot.key] || []).slice().sort(byPlace(true));
      classKeep(list, slot).forEach(function (k, i) { if (k) kept[list[i].idx] = true; });
    });
    loose.forEach(function (car) { kept[car.idx] = true; });
    return withSeps(overall, overall.map(function (car) { return kept[car.idx] === true; }));
  }

  // ---- rows ----

  function carByPlace(field, place, inClass, classKey) {
    for (var i = 0; i < field.length; i++) {
      var c = field[i];
      if (inClass) {
        if (Cell.classKeyOf(c) === classKey && Cell.classPlaceOf(c) === place) return c;
      } else if (Cell.placeOf(c) === place) {
        return c;
      }
    }
    return null;
  }

  // A race car close behind the car of its class right ahead, both out of the pits
  // and within a lap of each other.
  function battleEligible(car, field, o) {
    if (!o.st.features.battle_flash || o.kind !== 'race' || pitLane(car)) return null;
    var iv = Cell.intervalOf(car, o.byClass);
    if (!iv || iv.laps !== undefined) return null;
    var key = Cell.classKeyOf(car);
    var place = o.byClass ? Cell.classPlaceOf(car) : Cell.placeOf(car);
    if (place === null || place < 2) return null;
    var ahead = carByPlace(field, place - 1, o.byClass, key);
    if (!ahead || Cell.classKeyOf(ahead) !== key || pitLane(ahead)) return null;
    var pa = Table.progress(ahead);
    var pc = Table.progress(car);
    if (pa === null || pc === null || Math.abs(pa - pc) >= 1) return null;
    return iv.s;
  }

  function gapOf(car, me) {
    if (!me || !isNum(me.ref_lap_s) || me.ref_lap_s <= 0) return null;
    var ok = function (c) { return isNum(c.lap_dist_pct) && c.lap_dist_pct >= 0; };
    if (!ok(car) || !ok(me)) return null;
    var a = Table.progress(car);
    var b = Table.progress(me);
    return a === null || b === null ? null : Math.abs(a - b) * me.ref_lap_s;
  }

  function carRow(car, me, field, o) {
    var isMe = !!me && car.idx === me.idx;
    var e = {
      car: car, kind: isMe ? 'me' : 'car', side: '', gap: isMe ? 0 : gapOf(car, me), lapsRel: 0, sameClass: true,
      colour: Table.classColourOf(car, o.slots, o.own)
    };
    var row = Table.rowOf(e, me || {}, o.row);
    var cells = row.cells;
    var place = o.byClass ? Cell.classPlaceOf(car) : Cell.placeOf(car);
    cells.pos = place !== null ? String(place) : '';
    cells.interval = Cell.intervalCell(car, o.byClass);
    cells.gap_leader = Cell.leaderGapCell(car, o.gapMode, o.byClass);
    if (!me) cells.lap_delta = null;
    if (o.battle) {
      var iv = battleEligible(car, field, o);
      if (o.battle(car.idx, iv, iv !== null, o.st.battle_gap_s) && cells.interval) {
        cells.interval = { text: cells.interval, battle: true, ms: o.battleMs, period: o.battleMs, ink: o.battleInk };
      }
    }
    row.side = '';
    row.away = car.pit_status === 'out';
    row.pit = row.pit || row.away;
    row.gapS = null;
    row.gapSigned = null;
    row.chase = '';
    row.flash = '';
    row.lap = '';
    return row;
  }

  function headerRow(h, o) {
    var name = h.slot.name || '';
    var colour = h.car ? Table.classColourOf(h.car, o.slots, o.own) : { token: '', color: '' };
    return {
      kind: 'classhdr', title: name || 'Class ' + h.slot.slot, count: h.count, classColor: colour.color,
      classToken: colour.token, key: h.slot.key
    };
  }

  // ---- header and footer ----

  function clockText(h, m) { return h + ':' + two(m); }

  function barItems(st, group, kind, f, field, me, ctx) {
    var s = isObj(f.session) ? f.session : {};
    var out = [];
    st[group].forEach(function (id) {
      var it = null;
      switch (id) {
        case 'hdr_session':
          it = { label: 'Session', value: typeof s.session_type === 'string' ? s.session_type : '' };
          break;
        case 'hdr_laps': {
          var leader = field.filter(function (c) { return Cell.placeOf(c) === 1; })[0] || null;
          var lap = leader && isNum(leader.lap) ? Math.max(0, Math.round(leader.lap)) : null;
          // Unlimited laps (32767) or time (604800 s) are no total to count towards.
          if (isNum(s.laps_total) && s.laps_total > 0 && s.laps_total < Cell.UNLIMITED_LAPS && lap !== null) {
            it = { label: 'Lap', value: lap + ' / ' + s.laps_total };
          } else if (isNum(s.time_remaining_s) && s.time_remaining_s >= 0 && s.time_remaining_s < Cell.UNLIMITED_S) {
            var left = Math.round(s.time_remaining_s);
            it = { label: 'To go', value: Math.floor(left / 60) + ':' + two(left % 60) };
          } else {
            it = { label: 'Lap', value: lap !== null ? String(lap) : '' };
          }
          break;
        }
        case 'hdr_clock': {
          var d = new Date(isNum(ctx.now) ? ctx.now : Date.now());
          it = { label: 'Clock', value: clockText(d.getHours(), d.getMinutes()) };
          break;
        }
        case 'hdr_simtime': {
          var tod = s.time_of_day_s;
          var sec = isNum(tod) && tod >= 0 ? Math.floor(tod % 86400) : null;
          it = { label: 'Sim', value: sec === null ? '' : clockText(Math.floor(sec / 3600), Math.floor(sec / 60) % 60) };
          break;
        }
        case 'ftr_cars': it = { label: 'Cars', value: String(field.length) }; break;
        case 'ftr_fastest': {
          var best = null;
          field.forEach(function (c) {
            if (isNum(c.best_lap_s) && c.best_lap_s > 0 && (best === null || c.best_lap_s < best)) best = c.best_lap_s;
          });
          it = { label: 'Fastest', value: best === null ? '' : Cell.lapTime(best) };
          break;
        }
        default: {
          // Flag, SOF, track, incidents and the condition chips read as on every table.
          // The section with only this item in the group, without copying the section.
          var one = Object.create(st);
          one[group] = [id];
          var shared = Table.barItems(one, group, tableKind(kind), f, me || {}, ctx);
          if (shared.length) out.push(shared[0]);
          return;
        }
      }
      if (!Table.itemActive(st, id, tableKind(kind)) || !it.value) return;
      it.id = id;
      out.push(it);
    });
    return out;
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
    var view = Table.baseView(st, c, tableKind(kind));
    view.sameWidth = false;
    view.numBadge = false;
    view.carCount = { shown: 0, total: 0 };
    view.dashMore = kind === 'quali' ? Cell.QUALI_DASH.slice() : null;
    var sess = f && isObj(f.session) ? f.session : {};
    var pq = kind !== 'race' && sess.order === 'best_lap';
    view.gapMode = kind === 'race' ? 'race' : pq ? 'pq' : '';
    var cars = f && Array.isArray(f.cars) ? f.cars : null;
    if (!F.visible) return Table.hidden(view, WHY_OFF);
    if (!f || f.type !== 'frame' || !cars) return Table.hidden(view, WHY_NO_SESSION);
    var carWhy = Registry.carWhy(f, F, true);
    if (carWhy) return Table.hidden(view, carWhy);

    var fidx = isNum(f.focus_idx) ? f.focus_idx
      : f.player_mode === 'spectating' && isNum(f.cam_car_idx) ? f.cam_car_idx : f.player_idx;
    var me = null;
    cars.forEach(function (car) { if (car && car.idx === fidx && car.is_pace_car !== true) me = car; });

    var mem = c.holdMem || null;
    var replayOn = isObj(f.replay) && f.replay.active === true;
    view.replay = replayOn && F.show_replay_tag;
    if (replayOn && mem && mem.good) {
      var t = Table.clockOf(f);
      if (mem.good.jump !== f.replay.jump || (t !== null && t < mem.good.t - 1)) mem.good = null;
      if (!me || me.pit_status === 'out') {
        var held = Table.heldView(mem, f);
        if (held) return held;
      }
    }

    var field = cars.filter(function (car) { return car && car.is_pace_car !== true && Cell.placeOf(car) !== null; });
    if (!field.length) return Table.hidden(view, WHY_NO_FIELD);
    var inField = function (idx) { return field.some(function (car) { return car.idx === idx; }); };
    var focusIdx = me ? me.idx : isNum(f.cam_car_idx) && inField(f.cam_car_idx) ? f.cam_car_idx : null;
    if (focusIdx !== null && !inField(focusIdx)) focusIdx = null;

    var slots = Cell.classSlots(cars);
    view.classSlots = slots;
    var multi = slots.length >= 2;
    var grouped = multi && (F.group_by_class || pq);
    var scroll = c.sample || c.moving ? 0 : Math.round(isNum(c.scroll) ? c.scroll : 0) || 0;
    view.scrolled = scroll;
    var o = {
      st: st, kind: kind, multi: multi, grouped: grouped, byClass: grouped || !multi, slots: slots, own: c.own,
      focusIdx: focusIdx, scroll: scroll, gapMode: view.gapMode, battle: c.sample ? Cell.battleTracker() : c.battle || null,
      battleMs: Cell.battleMs(st.battle_speed),
      battleInk: Cell.textOn(isObj(c.colors) && typeof c.colors.battle === 'string' ? c.colors.battle : BATTLE_HEX),
      row: {
        st: st, kind: tableKind(kind), sample: !!c.sample, statusHold: c.statusHold, gapMode: view.gapMode, multi: multi,
        minusGains: !!c.deltaMinusGains, preGreen: false, flasher: null, clock: Table.clockOf(f)
      }
    };

    var entries = chooseCars(field, slots, o);
    var rows = entries.map(function (e) {
      if (e === SEP) return { kind: 'sep' };
      if (e.hdr === true) return headerRow(e, o);
      return carRow(e, me, field, o);
    });
    var carRows = rows.filter(function (r) { return r.kind === 'car' || r.kind === 'me'; });

    var base = Table.enabledColumns(st, tableKind(kind));
    if (F.hide_single_class_bar && !multi) base = base.filter(function (k) { return k !== 'class_color'; });
    var cols = c.seen && typeof c.seen.filter === 'function'
      ? c.seen.filter(Cell.sessionKey(f), base, carRows.map(function (r) { return r.cells; }), view.dashMore || [])
      : base;
    // The mark after the name stands in for the Pit status column, so the columns never move.
    entries.forEach(function (e, i) {
      if (rows[i].kind === 'car' || rows[i].kind === 'me') {
        rows[i].towMark = e.pit_status === 'tow' && F.show_tow === true && cols.indexOf('status') < 0;
      }
    });
    view.columns = Cell.combine(cols, F, st.col_styles);
    cols.forEach(function (k) { view.styles[k] = Cell.columnStyle(st, k); });
    view.showColumnNames = F.column_names && view.columns.length >= 1;
    view.pitOn = carRows.some(function (r) { return r.pit; });
    view.rows = rows;
    view.carCount = { shown: carRows.length, total: field.length };
    view.header = barItems(st, 'header', kind, f, field, me, c);
    view.footer = barItems(st, 'footer', kind, f, field, me, c);
    if (mem && replayOn && me && me.pit_status !== 'out') {
      var gt = Table.clockOf(f);
      if (gt !== null) mem.good = { t: gt, sess: Cell.sessionKey(f), jump: f.replay.jump, view: view };
    }
    return view;
  }

  var StandingsLogic = {
    compute: compute, sessionKind: sessionKind, classWindow: classWindow,
    WHY: { off: WHY_OFF, noSession: WHY_NO_SESSION, noField: WHY_NO_FIELD }
  };

  root.StandingsLogic = StandingsLogic;
  if (typeof module === 'object' && module.exports) module.exports = StandingsLogic;
})(typeof window !== 'undefined' ? window : globalThis);
