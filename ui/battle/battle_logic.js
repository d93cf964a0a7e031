// The Battle Card's reading of a frame: whether the card may show at all, the nearest
// eligible car ahead and behind within the threshold (by the Relative's own gap rule),
// the memories that keep a car's trend, hold a car that just left the range and make
// the end-of-lap pop-up, and the rows the card draws. Pure apart from the keepers the
// page holds and hands in.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Sectors = root.OmbrikSectors || require('../runtime/sectors_shared.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Table = root.OmbrikTableLogic || require('../table/table_logic.js');
  var Features = root.BattleFeatures || require('./battle_features.js');

  var EPS = 1e-9;
  var SKIPS_MAX = 12;
  var TREND_S = 0.01;
  var TREND_MIN_S = 0.5;
  var TREND_KEEP_S = 1.0;
  var MINUS = '\u2212';
  var DASH = '\u2013';
  var ARROW = { closing: '\u25B2', opening: '\u25BC' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pos(v) { return isNum(v) && v > 0; }
  function round3(v) { return Math.round(v * 1000) / 1000; }
  function inPits(c) { return !!c && (c.pit_status === 'pit_road' || c.pit_status === 'pit_stall'); }
  function onTrack(c) { return !!c && c.pit_status === 'track'; }

  var playerCar = Registry.playerCar;

  // A frame's classes, worked out once: the page reads the same frame when it arrives
  // and again when it draws.
  var lastSlots = { cars: null, slots: [] };
  function slotsOf(cars) {
    if (cars !== lastSlots.cars || !Array.isArray(cars)) lastSlots = { cars: cars, slots: Cell.classSlots(cars) };
    return lastSlots.slots;
  }

  // ---- may the card show ----

  function blockedWhy(frame, me) {
    if (!isObj(frame) || frame.type !== 'frame' || !Array.isArray(frame.cars)) return 'no iRacing session';
    if (frame.is_replay === true) return 'a replay is playing';
    if (frame.player_mode === 'garage' || frame.in_garage === true) return 'you are in the garage';
    if (!me) return 'you are not in a car';
    if (inPits(me)) return 'you are in the pits';
    var mode = frame.player_mode;
    if (mode !== undefined && mode !== null && mode !== 'in_car') return 'you are not driving (' + mode + ')';
    if (!onTrack(me)) return 'you are not on track';
    return '';
  }

  // ---- class speed ----

  function classTimes(frame) {
    var out = {};
    (isObj(frame) && Array.isArray(frame.cars) ? frame.cars : []).forEach(function (c) {
      if (!c || c.is_pace_car === true) return;
      var k = Cell.classKeyOf(c);
      var t = out[k] || (out[k] = { ref: null, est: null });
      if (pos(c.ref_lap_s) && (t.ref === null || c.ref_lap_s < t.ref)) t.ref = c.ref_lap_s;
      if (pos(c.est_lap_s) && (t.est === null || c.est_lap_s < t.est)) t.est = c.est_lap_s;
    });
    return out;
  }

  // Whether class k is faster than class m: true, false, or null when it cannot be told.
  function fasterThan(k, m, times, slots) {
    if (k === m) return false;
    var tk = times[k] || {};
    var tm = times[m] || {};
    var sk = slotOf(slots, k);
    var sm = slotOf(slots, m);
    if (sk !== null && sm !== null && tk.ref !== null && tk.ref !== undefined && tm.ref !== null && tm.ref !== undefined) {
      return sk < sm;
    }
    if (pos(tk.ref) && pos(tm.ref)) return tk.ref < tm.ref;
    if (pos(tk.est) && pos(tm.est)) return tk.est < tm.est;
    return null;
  }

  function slotOf(slots, key) {
    for (var i = 0; i < slots.length; i++) if (slots[i].key === key) return slots[i].slot;
    return null;
  }

  // ---- the nearest cars ----

  function lapsRelOf(race, me, car, g) {
    if (!race || !isNum(me.completed_laps) || !isNum(car.completed_laps)) return 0;
    var clock = pos(me.est_lap_s) ? me.est_lap_s : pos(me.ref_lap_s) ? me.ref_lap_s : null;
    var pm = Table.progress(me);
    var pc = Table.progress(car);
    if (clock === null || pm === null || pc === null) return 0;
    return Math.round((pc - pm) - g / clock) || 0;
  }

  function nearest(frame, me, st, skips) {
    var out = { ahead: null, behind: null };
    if (!me || !isObj(frame) || !Array.isArray(frame.cars)) return out;
    var F = st.features;
    var race = Table.sessionKind(frame) === 'race';
    var times = classTimes(frame);
    var slots = slotsOf(frame.cars);
    var mine = Cell.classKeyOf(me);
    var list = Array.isArray(skips) ? skips : [];
    function skip(car, g, why) {
      if (list.length >= SKIPS_MAX) return;
      list.push({ idx: car.idx, cls: car.class_id === undefined ? null : car.class_id,
        gap: g === null ? null : Math.round(g * 100) / 100, why: why });
    }
    frame.cars.forEach(function (car) {
      if (!car || car.idx === me.idx || car.is_pace_car === true) return;
      if (!onTrack(car)) {
        if (inPits(car)) skip(car, null, 'in_pits');
        return;
      }
      if (!isNum(car.lap_dist_pct) || car.lap_dist_pct < 0) return;
      var g = Table.relGap(me, car);
      var near = g !== null && Math.abs(g) <= st.gap_s + EPS;
      var key = Cell.classKeyOf(car);
      var faster = fasterThan(key, mine, times, slots);
      var why = '';
      if (F.show_classes) {
        if (st.hidden_class_keys.indexOf(key) >= 0) why = 'class_hidden';
        else if (F.faster_class_only && faster !== true) why = faster === null ? 'no_class_time' : 'not_faster_class';
      } else if (F.faster_class_only) {
        if (faster !== true) why = faster === null ? 'no_class_time' : 'not_faster_class';
      } else if (car.class_id !== me.class_id && st.watch !== 'any') {
        why = 'other_class';
      }
      if (why) {
        if (near) skip(car, g, why);
        return;
      }
      if (g === null || g === 0) {
        skip(car, g, 'no_gap');
        return;
      }
      var lapsRel = lapsRelOf(race, me, car, g);
      if (!F.faster_class_only && !F.show_classes && race && lapsRel !== 0) {
        if (near) skip(car, g, 'lapped');
        return;
      }
      var side = g > 0 ? 'ahead' : 'behind';
      if (!out[side] || Math.abs(g) < Math.abs(out[side].g)) {
        out[side] = { idx: car.idx, car: car, g: g, lapsRel: lapsRel, faster: faster === true };
      }
    });
    return out;
  }

  // ---- the keepers ----

  function trendKeeper() {
    var points = {};
    var trends = {};
    return {
      feed: function (idx, t, gap) {
        if (!isNum(t) || !isNum(gap)) return;
        var p = points[idx] || [];
        if (p.length && t < p[p.length - 1][0]) p = [];
        var a = Math.abs(gap);
        p.push([t, a]);
        while (p.length > 2 && t - p[1][0] >= TREND_KEEP_S) p.shift();
        points[idx] = p;
        if (t - p[0][0] >= TREND_MIN_S) {
          var d = a - p[0][1];
          if (d < -TREND_S) trends[idx] = 'closing';
          else if (d > TREND_S) trends[idx] = 'opening';
        }
      },
      get: function (idx) { return trends[idx] || ''; },
      reset: function () {
        points = {};
        trends = {};
      }
    };
  }

  function holder() {
    var mem = { ahead: null, behind: null };
    return {
      // near: the nearest cars per side; answers the cars shown per side.
      update: function (near, nowMs, gapS, hideAfterS, blocked) {
        var out = { ahead: null, behind: null };
        ['ahead', 'behind'].forEach(function (side) {
          var n = isObj(near) ? near[side] : null;
          if (!blocked && n && Math.abs(n.g) <= gapS + EPS) {
            mem[side] = { idx: n.idx, at: nowMs };
            out[side] = n;
          } else if (!blocked && n && mem[side] && mem[side].idx === n.idx && nowMs - mem[side].at < hideAfterS * 1000) {
            out[side] = n;
          } else {
            mem[side] = null;
          }
        });
        return out;
      },
      reset: function () { mem = { ahead: null, behind: null }; }
    };
  }

  function signed3(d) {
    var r = round3(d);
    if (r === 0) return '0.000';
    return (r > 0 ? '+' : MINUS) + Math.abs(r).toFixed(3);
  }

  // The pop-up's keeper. feed(o): o = {me, blocked, why, near, nowMs, popupGapS, popupTimeS};
  // answers the pop-up just made (for its log line) or null.
  function popupKeeper() {
    var lastCount = null;
    var gaps = {};
    var popup = null;

    function forget() {
      lastCount = null;
      gaps = {};
      popup = null;
    }

    function gapsOf(near) {
      var out = {};
      ['ahead', 'behind'].forEach(function (side) {
        var n = isObj(near) ? near[side] : null;
        if (n) out[n.idx] = Math.abs(n.g);
      });
      return out;
    }

    function feed(o) {
      var me = o.me;
      if (!me || o.blocked || o.why || !onTrack(me)) {
        forget();
        return null;
      }
      var count = me.completed_laps;
      if (!isNum(count)) return null;
      if (lastCount === null || count < lastCount) {
        lastCount = count;
        gaps = gapsOf(o.near);
        return null;
      }
      if (count === lastCount) return null;
      lastCount = count;
      var rows = [];
      var next = {};
      ['ahead', 'behind'].forEach(function (side) {
        var n = isObj(o.near) ? o.near[side] : null;
        if (!n) return;
        var g = Math.abs(n.g);
        next[n.idx] = g;
        if (g > o.popupGapS + EPS) return;
        var d = null;
        var src = 'none';
        if (Object.prototype.hasOwnProperty.call(gaps, n.idx)) {
          d = g - gaps[n.idx];
          src = 'gap';
        } else if (pos(me.last_lap_s) && pos(n.car.last_lap_s)) {
          d = side === 'ahead' ? me.last_lap_s - n.car.last_lap_s : n.car.last_lap_s - me.last_lap_s;
          src = 'laptime';
        }
        var r = d === null ? null : round3(d);
        var gained = r === null || r === 0 ? null : side === 'ahead' ? r < 0 : r > 0;
        rows.push({
          side: side, num: String(n.car.number === undefined ? '' : n.car.number), text: r === null ? DASH : signed3(r),
          word: gained === null ? '' : gained ? 'GAINED' : 'LOST', tone: gained === null ? 'even' : gained ? 'good' : 'bad',
          src: src
        });
      });
      gaps = next;
      if (!rows.length) return null;
      popup = { lap: count, rows: rows, until: o.nowMs + o.popupTimeS * 1000 };
      return popup;
    }

    return {
      feed: feed,
      current: function (nowMs) { return popup && nowMs < popup.until ? { lap: popup.lap, rows: popup.rows } : null; },
      reset: forget
    };
  }

  // ---- texts ----

  function shortName(name) {
    var s = typeof name === 'string' ? name.trim() : '';
    var words = s.split(/\s+/).filter(Boolean);
    if (words.length <= 1 || /^Car #/.test(s)) return s;
    return words[0].charAt(0).toUpperCase() + '. ' + words.slice(1).join(' ');
  }

  function gapText(g) { return isNum(g) ? Math.abs(g).toFixed(2) : ''; }

  function toneOf(side, trend) {
    if (!trend) return 'even';
    return (side === 'ahead') === (trend === 'closing') ? 'good' : 'bad';
  }

  function lapDiffText(theirs, mine) {
    if (!pos(theirs) || !pos(mine)) return { text: DASH, tone: 'none' };
    var d = round3(theirs - mine);
    if (d === 0) return { text: '0.000', tone: 'even' };
    return { text: signed3(d), tone: d > 0 ? 'good' : 'bad' };
  }

  // ---- sectors ----

  // What the chips need from the shared sector timing, for the driver's car.
  function sectorsOf(tracker, frame) {
    var starts = tracker && typeof tracker.starts === 'function' ? tracker.starts() : null;
    var me = playerCar(frame);
    if (!starts || !me) return null;
    var cur = tracker.now(me.idx);
    var last = tracker.lastLap(me.idx);
    return {
      starts: starts,
      mine: Sectors.lapSoFar(starts, cur),
      myLast: starts.map(function (_, i) { return last ? Sectors.sectorTime(last.table, starts, i) : null; }),
      at: cur && cur.started ? Sectors.sectorAt(starts, cur.pct) : -1,
      latest: function (idx) { return tracker.latest(idx); }
    };
  }

  function sectorChips(sec, idx, last4) {
    if (!isObj(sec) || !Array.isArray(sec.starts)) return [];
    var n = sec.starts.length;
    var theirs = typeof sec.latest === 'function' ? sec.latest(idx) : [];
    var at = isNum(sec.at) && sec.at >= 0 ? sec.at : 0;
    var list = [];
    if (last4 && n > 4) {
      for (var k = 4; k >= 1; k--) {
        var i = (at - k + n) % n;
        list.push([i, i < at ? sec.mine[i] : sec.myLast[i]]);
      }
    } else {
      for (var j = 0; j < n; j++) list.push([j, sec.mine[j]]);
    }
    return list.map(function (p) {
      var mine = p[1];
      var their = theirs ? theirs[p[0]] : null;
      var d = isNum(mine) && isNum(their) ? round3(mine - their) : null;
      return {
        label: 'S' + (p[0] + 1), text: Sectors.chipText(d),
        tone: d === null ? 'none' : d < 0 ? 'good' : d > 0 ? 'bad' : 'even'
      };
    });
  }

  // ---- compute ----

  function base(st, ctx) {
    var F = st.features;
    var size = F.use_general_size !== false && isNum(ctx.generalSize) ? ctx.generalSize : st.size_pct;
    var op = F.use_general_opacity !== false && isNum(ctx.generalOpacity) ? ctx.generalOpacity : st.opacity_pct;
    return {
      visible: false, show: false, why: '', scale: size / 100, opacity: op / 100, textScale: 1, bg: F.show_bg === true,
      outline: st.outline, rows: [], stacked: false,
      extras: { flag: F.show_flag === true, logo: F.show_logo === true, licIr: F.show_lic_ir === true,
        last: F.show_last_lap === true, sectors: F.show_sectors === true },
      skips: [], popup: null
    };
  }

  function classColor(car, slots, colors) {
    var c = isObj(colors) ? colors : {};
    var hex = typeof car.class_color === 'string' && /^#[0-9a-f]{6}$/i.test(car.class_color.trim())
      ? car.class_color.trim().toUpperCase() : '';
    if (!hex) {
      var slot = slotOf(slots, Cell.classKeyOf(car));
      hex = slot !== null && c[Tokens.slotToken(slot)] ? c[Tokens.slotToken(slot)] : c.accent || '#33D6FF';
    }
    var textToken = Cell.textOn(hex);
    return { color: hex, text: textToken && c[textToken] ? c[textToken] : textToken === 'num_text_dark' ? '#000000' : '#FFFFFF' };
  }

  function rowOf(side, n, st, ctx, me, slots) {
    var F = st.features;
    var car = n.car;
    var full = Cell.displayName(car.name, car.number);
    var cc = classColor(car, slots, ctx.colors);
    var trend = ctx.sample ? n.trend || '' : ctx.trend && typeof ctx.trend.get === 'function' ? ctx.trend.get(car.idx) : '';
    var place = pos(car.class_position) ? 'P' + car.class_position : pos(car.position) ? 'P' + car.position : '';
    var row = {
      side: side, idx: car.idx, pos: place, num: String(car.number === undefined ? '' : car.number), classColor: cc.color,
      numText: cc.text, name: shortName(full), fullName: full, flag: F.show_flag ? Cell.flagCode(car.country) : '',
      gap: gapText(n.g), gapS: round3(n.g), trend: trend, arrow: ARROW[trend] || '', tone: toneOf(side, trend),
      lapsRel: n.lapsRel, lap: n.lapsRel >= 1 ? 'ahead' : n.lapsRel <= -1 ? 'behind' : '', faster: n.faster === true,
      blink: F.faster_class_blink === true && n.faster === true
    };
    if (F.show_logo) {
      row.logo = Cell.logoMark(car.car_make);
      row.logoKey = Cell.logoKey(car.car_make);
    }
    if (F.show_lic_ir) {
      row.lic = Cell.licCell(car);
      row.ir = Cell.irCell(car, false);
    }
    if (F.show_last_lap) {
      row.last = { text: pos(car.last_lap_s) ? Cell.lapTime(car.last_lap_s) : DASH, diff: lapDiffText(car.last_lap_s, me.last_lap_s) };
    }
    if (F.show_sectors) row.sectors = sectorChips(ctx.sectors, car.idx, F.sectors_last4 === true);
    return row;
  }

  // A page computes every frame from the same section object until it changes.
  var settingsOf = Registry.lastCall(function (raw) { return Features.normalize(raw); });

  // ctx: theme, colors, now (ms), trend, hold, sectors, popup, sample, sampleNear,
  // samplePopup, generalSize, generalOpacity.
  function compute(frame, settings, ctx) {
    var c = isObj(ctx) ? ctx : {};
    var st = settingsOf(settings);
    var F = st.features;
    var view = base(st, c);
    if (F.visible !== true) {
      view.why = 'the Visible switch is off';
      return view;
    }
    if (!c.sample) {
      var why = Registry.whenWhy(frame, F, { car: true });
      if (why) {
        view.why = why;
        return view;
      }
    }
    var f = isObj(frame) ? frame : {};
    var me = playerCar(f);
    var blocked = c.sample ? '' : blockedWhy(frame, me);
    var near = c.sample ? (isObj(c.sampleNear) ? c.sampleNear : {}) : blocked ? {} : nearest(f, me, st, view.skips);
    var nowMs = isNum(c.now) ? c.now : 0;
    var shown;
    if (c.sample) shown = near;
    else if (c.hold && typeof c.hold.update === 'function') shown = c.hold.update(near, nowMs, st.gap_s, st.hide_after_s, !!blocked);
    else {
      shown = {};
      ['ahead', 'behind'].forEach(function (s) { if (near[s] && Math.abs(near[s].g) <= st.gap_s + EPS) shown[s] = near[s]; });
    }
    view.visible = true;
    var slots = slotsOf(f.cars);
    // The session's classes, for the settings page's class boxes.
    if (!c.sample) view.classSlots = slots;
    ['ahead', 'behind'].forEach(function (side) {
      if (!blocked && shown[side]) view.rows.push(rowOf(side, shown[side], st, c, me || {}, slots));
    });
    view.stacked = view.rows.length === 2;
    view.show = view.rows.length > 0;
    if (!view.show) view.why = blocked || 'no car within ' + st.gap_s + ' s';
    if (F.lap_popup) {
      view.popup = c.sample ? c.samplePopup || null : c.popup && typeof c.popup.current === 'function' ? c.popup.current(nowMs) : null;
    }
    return view;
  }

  var BattleLogic = {
    compute: compute, shortName: shortName, blockedWhy: blockedWhy, nearest: nearest, trendKeeper: trendKeeper,
    holder: holder, popupKeeper: popupKeeper, classTimes: classTimes, fasterThan: fasterThan, gapText: gapText,
    toneOf: toneOf, lapDiffText: lapDiffText, sectorsOf: sectorsOf, sectorChips: sectorChips, playerCar: playerCar,
    onTrack: onTrack, ARROW: ARROW
  };

  root.BattleLogic = BattleLogic;
  if (typeof module === 'object' && module.exports) module.exports = BattleLogic;
})(typeof window !== 'undefined' ? window : globalThis);
