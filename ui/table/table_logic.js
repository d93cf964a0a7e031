// What the table overlays share of their pure logic: the session kind, a car's
// progress and class colour, one table row, the header and footer chips, the base,
// hidden and held views and the columns a session shows. Each family's logic builds
// its own view model from these.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Flags = root.OmbrikFlags || require('../runtime/flags_shared.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');

  var DASH = '\u2014';
  var EN_DASH = '\u2013';
  // How long a good view is drawn again while the focus car has no lap distance.
  var HOLD_S = 2;
  var DQ_BIT = 0x20000;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function present(v) { return v !== undefined && v !== null && v !== ''; }

  function clockOf(frame) {
    var f = isObj(frame) ? frame : {};
    var rp = f.replay;
    if (isObj(rp) && rp.active === true && isNum(rp.session_time)) return rp.session_time;
    return isNum(f.t) ? f.t : null;
  }

  function progress(car) {
    if (!car || !isNum(car.lap_dist_pct)) return null;
    if (car.lap === 0 && car.lap_dist_pct > 0.5) return car.lap_dist_pct - 1;
    return isNum(car.completed_laps) ? car.completed_laps + car.lap_dist_pct : null;
  }

  function mod1(x) { return ((x % 1) + 1) % 1; }
  function hasPct(car) { return isNum(car.lap_dist_pct) && car.lap_dist_pct >= 0; }

  // ---- the gap to me: the Relative's rule, which every overlay calls ----

  function lapClock(car) {
    if (!car) return null;
    if (isNum(car.est_lap_s) && car.est_lap_s > 0) return car.est_lap_s;
    if (isNum(car.ref_lap_s) && car.ref_lap_s > 0) return car.ref_lap_s;
    return null;
  }

  function relGap(me, car, opts) {
    if (!me || !car) return null;
    var o = opts || {};
    var lm = isNum(o.lm) && o.lm > 0 ? o.lm : lapClock(me);
    if (lm === null) return null;
    var lc = lapClock(car);
    var a = me.est_time_s;
    var b = car.est_time_s;
    var untrusted = car.is_off_track === true || (isNum(car.lap_dist_pct) && car.lap_dist_pct < 0);
    if (o.mePct || untrusted || !isNum(a) || !isNum(b) || lc === null) {
      if (!isNum(car.lap_dist_pct) || !isNum(me.lap_dist_pct)) return null;
      return (mod1(car.lap_dist_pct - me.lap_dist_pct + 0.5) - 0.5) * lm;
    }
    var g = (b / lc - a / lm) * lm;
    // Wrapped to half a lap either way; exactly half a lap comes out behind.
    return g - lm * Math.floor(g / lm + 0.5);
  }

  function saneClock(me, cars) {
    if (!me) return null;
    var own = lapClock(me);
    var list = [];
    (Array.isArray(cars) ? cars : []).forEach(function (c) {
      if (!c || c.is_pace_car === true || c.idx === me.idx || c.class_id !== me.class_id) return;
      var lc = lapClock(c);
      if (lc !== null) list.push(lc);
    });
    if (!list.length) return own;
    list.sort(function (x, y) { return x - y; });
    var med = list[Math.floor(list.length / 2)];
    return own !== null && own >= 0.6 * med && own <= 1.6 * med ? own : med;
  }

  function meTrust(mem, frame, me, lm) {
    var f = isObj(frame) ? frame : {};
    var t = clockOf(f);
    var why = '';
    var pct = me.lap_dist_pct;
    if ((isNum(f.player_idx) && me.idx === f.player_idx && f.player_track_surface === 0) || me.is_off_track === true) {
      why = 'off_track';
    } else if (!hasPct(me)) {
      why = 'no_lap_distance';
    } else if (mem && mem.last && t !== null && isNum(me.est_time_s) && isNum(mem.last.est) && isNum(lm) && lm > 0) {
      var dt = t - mem.last.t;
      var dp = pct - mem.last.pct;
      if (dp < -0.5) dp += 1;
      else if (dp > 0.5) dp -= 1;
      var de = me.est_time_s - mem.last.est;
      if (dt > 0 && dt < 1 && Math.abs(de - dp * lm) > 2 && Math.abs(de) < 0.5 * lm) why = 'est_jump';
    }
    if (mem) {
      if (t !== null && hasPct(me)) mem.last = { t: t, est: isNum(me.est_time_s) ? me.est_time_s : null, pct: pct };
      if (why) {
        if (t !== null) mem.badUntil = t + 1;
      } else if (t !== null && isNum(mem.badUntil) && t < mem.badUntil) {
        why = 'settling';
      }
    }
    return why;
  }

  // A replay that jumps, changes the watched car or runs back starts the memory afresh.
  function replayReset(mem, frame, focusIdx) {
    if (!mem) return false;
    var rp = isObj(frame) && isObj(frame.replay) ? frame.replay : null;
    var active = !!rp && rp.active === true;
    var rt = active && isNum(rp.session_time) ? rp.session_time : null;
    var jump = rp ? rp.jump : undefined;
    var fresh = false;
    if (active && mem.seenRp) {
      fresh = mem.rpFocus !== focusIdx || mem.rpJump !== jump || (rt !== null && isNum(mem.rpT) && rt < mem.rpT - 1);
    }
    if (fresh) {
      mem.last = null;
      mem.badUntil = null;
      mem.good = null;
    }
    mem.seenRp = true;
    mem.rpFocus = focusIdx;
    mem.rpJump = jump;
    mem.rpT = rt;
    return fresh;
  }

  function gapsToMe(frame, me, mem) {
    var m = mem || {};
    var f = isObj(frame) ? frame : {};
    var cars = Array.isArray(f.cars) ? f.cars : [];
    replayReset(m, f, me.idx);
    var clock = saneClock(me, cars);
    var why = meTrust(m, f, me, clock);
    var key = Cell.sessionKey(f);
    if (m.sess !== key) {
      m.sess = key;
      m.last = null;
      m.badUntil = null;
      why = meTrust(m, f, me, clock);
    }
    var gme = me;
    if (why && !hasPct(me) && m.last) gme = Object.assign({}, me, { lap_dist_pct: m.last.pct });
    var gaps = {};
    cars.forEach(function (c) {
      if (!c || c.idx === me.idx || c.is_pace_car === true || c.pit_status === 'out' || !isNum(c.lap_dist_pct)) return;
      var g = relGap(gme, c, { mePct: !!why, lm: clock });
      if (g !== null && isNum(clock) && Math.abs(g) > clock / 2) g = g > 0 ? clock / 2 : -clock / 2;
      gaps[c.idx] = g;
    });
    return { gaps: gaps, mode: why ? 'lap_distance' : 'est_time', why: why, clock: clock, gme: gme };
  }

  // Heats and features are races, as the settings engine says; the rest by the
  // tables' own words, where a warm-up counts as practice.
  function sessionKind(t) {
    var type = isObj(t) ? (isObj(t.session) ? t.session.session_type : t.session_type) : t;
    var k = typeof type === 'string' ? type.trim().toLowerCase() : '';
    if (!k) return 'unknown';
    if (Registry.sessionKind({ session: { session_type: k } }) === 'race') return 'race';
    if (k.indexOf('race') >= 0) return 'race';
    if (k.indexOf('qual') >= 0) return 'qualify';
    if (k.indexOf('practice') >= 0 || k.indexOf('warm') >= 0 || k.indexOf('test') >= 0) return 'practice';
    return 'unknown';
  }

  var TICK = { race: 'race', qualify: 'quali', practice: 'practice' };

  function active(st, id, kind) {
    if (!st.features || st.features[id] !== true) return false;
    if (!TICK[kind]) return true;
    var s = st.sessions && st.sessions[id];
    return !s || s[TICK[kind]] !== false;
  }

  function enabledColumns(st, kind) {
    return st.content.filter(function (id) { return active(st, id, kind); }).map(function (id) { return id.slice(4); });
  }

  function classColourOf(car, slots, own) {
    var key = Cell.classKeyOf(car);
    var slot = null;
    for (var i = 0; i < slots.length; i++) if (slots[i].key === key) slot = slots[i].slot;
    var token = slot !== null ? Tokens.slotToken(slot) : '';
    var hex = typeof car.class_color === 'string' && /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.test(car.class_color.trim())
      ? car.class_color.trim() : '';
    if (token && isObj(own) && present(own[token])) return { token: token, color: '', slot: slot };
    if (hex) return { token: '', color: hex, slot: slot, matched: token };
    return { token: token, color: '', slot: slot };
  }

  function statusOf(car) {
    if (isNum(car.flags) && ((car.flags >>> 0) & DQ_BIT)) return { text: 'DQ', kind: 'dq' };
    if (car.pit_status === 'pit_road' || car.pit_status === 'pit_stall') return { text: 'PIT', kind: 'pit' };
    if (car.pit_status === 'tow') return { text: 'TOW', kind: 'tow' };
    if (Cell.isOutLap(car)) return { text: 'OUT', kind: 'out' };
    return null;
  }

  function count(v, suffix) { return isNum(v) ? (Math.round(v) || 0) + (suffix || '') : null; }

  function cellsOf(e, me, o) {
    var car = e.car;
    var F = o.st.features;
    var c = {};
    var cp = Cell.classPlaceOf(car);
    c.pos = cp !== null ? String(cp) : o.preGreen ? EN_DASH : '';
    c.class_color = e.colour.token || e.colour.color ? true : null;
    c.num = Cell.plain(car.number) ? '#' + Cell.plain(car.number) : null;
    c.logo = Cell.logoMark(car.car_make) || null;
    c.flag = Cell.flagCode(car.country) || null;
    c.name = Cell.displayName(car.name, car.number) || null;
    var status = statusOf(car);
    if (!o.sample && typeof o.statusHold === 'function') status = o.statusHold(car.idx, status);
    c.status = status;
    c.license = Cell.licCell(car);
    c.irating = Cell.irCell(car, F.irating_change === true && TICK[o.kind] !== undefined);
    c.tyre = Cell.tyreCell(car);
    c.pit_time = Cell.pitTimeCell(car);
    c.pit_lap = Cell.pitLapCell(car);
    c.pit_since = Cell.stintCell(car);
    c.interval = Cell.intervalCell(car, true);
    c.gap_leader = Cell.leaderGapCell(car, o.gapMode, true);
    c.lap_delta = Cell.deltaCell(car.last_lap_s, me.last_lap_s, o.minusGains);
    c.lap_delta_3 = Cell.delta3Cell(car, me, o.minusGains);
    c.pos_gain = Cell.posGainCell(car, o.multi, o.gapMode === 'race');
    c.ir_change = Cell.irChangeCell(car);
    c.last_lap = Cell.lapTime(car.last_lap_s) || null;
    c.best_lap = Cell.lapTime(car.best_lap_s) || null;
    c.avg_five = Cell.lapTime(car.avg_lap_5_s) || null;
    c.avg_ten = Cell.lapTime(car.avg_lap_10_s) || null;
    c.pit_stops = count(car.pit_stops);
    c.incidents = count(car.incident_count, 'x');
    c.team = typeof car.team_name === 'string' && car.team_name ? car.team_name : null;
    c.pit_box = isNum(car.pit_box_s) ? Cell.secs(car.pit_box_s) : null;
    c.push_pass = isNum(car.p2p_left) ? (Math.round(car.p2p_left) || 0) + (car.p2p_active === true ? ' \u25B8' : '') : null;
    c.joker = (isNum(car.joker_taken) ? String(Math.round(car.joker_taken)) : EN_DASH) + '/' +
      (isNum(car.joker_left) ? String(Math.round(car.joker_left)) : EN_DASH);
    if (e.kind === 'me') {
      c.gap = { text: Cell.secs(0), tone: 'me' };
    } else if (e.gap === null) {
      c.gap = null;
    } else {
      var abs = Math.abs(e.gap);
      var tone = '';
      if (F.gap_coloring && e.sameClass && e.lapsRel === 0) {
        if (e.side === 'behind') tone = abs <= o.st.close_gap_s ? 'bad' : abs <= o.st.warn_gap_s ? 'warn' : '';
        else tone = abs <= o.st.warn_gap_s ? 'good' : '';
      }
      c.gap = tone ? { text: Cell.secs(abs), tone: tone } : Cell.secs(abs);
    }
    return c;
  }

  // One table row. e: {car, kind ('me' or 'car'), side, gap
  // (signed s or null), delta, lapsRel, sameClass, colour (classColourOf)}; o: {st (the
  // normalised section), kind (session kind), sample, statusHold, gapMode, multi,
  // minusGains, preGreen, flasher, clock}.
  function rowOf(e, me, o) {
    var car = e.car;
    var F = o.st.features;
    var cells = cellsOf(e, me, o);
    var tow = car.pit_status === 'tow';
    var lap = '';
    if (F.lap_coloring && e.kind !== 'me') lap = e.lapsRel >= 1 ? 'ahead' : e.lapsRel <= -1 ? 'behind' : '';
    var flash = '';
    if (F.off_track_flash) {
      if (o.sample) flash = car.is_off_track === true ? 'on' : '';
      else if (o.flasher) flash = o.flasher.state(car.idx, o.clock, o.st.off_flash_s);
    }
    var colour = e.colour;
    var row = {
      kind: e.kind, side: e.side, idx: car.idx, cells: cells,
      pit: car.pit_status === 'pit_road' || car.pit_status === 'pit_stall' || tow,
      towMark: false,
      tint: F.column_tints === true,
      tintPaint: colour.token ? 'var(--c-' + colour.token + ')' : Cell.tintFallback(colour.color, false) || colour.color,
      badgeText: Cell.textOn(colour.color) || 'num_text_light',
      logoKey: Cell.logoKey(car.car_make), classColor: colour.color, classToken: colour.token,
      lapsRel: e.lapsRel, gapS: e.gap === null ? null : Math.abs(e.gap), gapSigned: e.gap, delta: e.delta,
      sameClass: e.sameClass, chase: '', flash: flash, lap: lap
    };
    var pen = F.num_driver_flag ? Flags.driverFlagOf(car.flags) : '';
    if (pen) row.penalty = pen;
    return row;
  }

  // A session's lap count, when it has one: the sim sends 32767 for unlimited laps.
  function lapsSet(n) { return isNum(n) && n > 0 && n < Cell.UNLIMITED_LAPS; }

  function barItems(st, group, kind, frame, me, ctx) {
    var s = isObj(frame.session) ? frame.session : {};
    var cars = Array.isArray(frame.cars) ? frame.cars : [];
    var out = [];
    st[group].forEach(function (id) {
      if (!active(st, id, kind)) return;
      var it = null;
      switch (id) {
        case 'hdr_lap':
          it = { label: 'Lap', value: isNum(me.lap) ? me.lap + (lapsSet(s.laps_total) ? ' / ' + s.laps_total : '') : DASH };
          break;
        case 'hdr_sof': it = { label: 'SOF', value: Cell.kfmt(s.sof) }; break;
        case 'hdr_pos': {
          var cp = Cell.classPlaceOf(me);
          var pre = s.state === 'grid' || s.state === 'pace';
          it = { label: 'P', value: pre ? EN_DASH : cp !== null ? cp + ' / ' + Cell.classCount(cars, me.class_id) : '' };
          break;
        }
        case 'hdr_track':
          it = { label: 'Track', value: !isNum(s.track_temp_c) ? '' : ctx.units === 'imperial'
            ? (Math.round(s.track_temp_c * 9 / 5 + 32) || 0) + '\u00B0F' : (Math.round(s.track_temp_c) || 0) + '\u00B0C' };
          break;
        case 'hdr_togo': it = { label: 'To go', value: Cell.toGoText(frame) || DASH }; break;
        case 'hdr_flag': {
          if (!st.features.show_flags) return;
          var fl = Flags.currentFlag(s.flags, me.flags, s.connection_quality);
          if (!fl) return;
          it = { label: 'Flag', value: fl.text, flag: fl.key };
          if (ctx.flagStyle === 'digi' && fl.key) it.digi = fl.key;
          break;
        }
        case 'hdr_inc': it = { label: 'Inc', value: count(me.incident_count, 'x') || '' }; break;
        case 'ftr_last': it = { label: 'Last', value: Cell.lapTime(me.last_lap_s) }; break;
        case 'ftr_best': it = { label: 'Best', value: Cell.lapTime(me.best_lap_s) }; break;
        default: {
          var cond = Cell.CONDITION_FEATURES.filter(function (f) { return f.id === id; })[0];
          if (cond) it = { label: cond.label, value: Cell.conditionValue(id, s, ctx.units) };
        }
      }
      if (!it || (!present(it.value) && !it.flag)) return;
      it.id = id;
      out.push(it);
    });
    return out;
  }

  function pctOr(v, d) { return isNum(v) ? v : d; }

  function baseView(st, ctx, kind) {
    var F = st.features;
    var sizePct = F.use_general_size ? pctOr(ctx.generalSize, 100) : st.size_pct;
    var opPct = F.use_general_opacity ? pctOr(ctx.generalOpacity, 100) : st.opacity_pct;
    // Row, divider and highlight strengths go to the grid engine in percent.
    return {
      visible: true, show: true, notice: '', why: '', columns: [], styles: {},
      showColumnNames: false, sameWidth: F.same_width, autoFit: F.auto_fit_driver, compact: F.compact_mode,
      widthCap: st.overlay_width_px, colWidths: st.col_widths, rowOpacity: st.row_opacity_pct,
      dividerOpacity: st.divider_opacity_pct, dividerPx: st.divider_px,
      meStrength: st.me_strength_pct, meText: F.me_text_color, meBarPx: st.me_bar_px, boldMe: F.bold_me_name,
      flagStyle: ctx.flagStyle === 'digi' ? 'digi' : 'regular', logoPct: st.logo_size_pct,
      maxWidth: isNum(ctx.maxWidth) ? ctx.maxWidth : null, highlight: F.highlight_me,
      scale: Math.round(sizePct) / 100,
      textScale: F.use_general_text ? pctOr(ctx.generalText, 1) : st.text_pct / 100,
      opacity: opPct / 100, header: [], footer: [], rows: [], replay: false,
      tint: { on: F.column_tints, pct: st.class_tint_pct }, numBadge: F.show_number_badge, barPx: st.class_bar_px,
      digiPx: st.digi_flag_px, gapMode: '', gapWhy: '', gapClock: null, gapDebug: null, scrolled: 0,
      combine: { combine_pos_num: F.combine_pos_num, combine_lic_ir: F.combine_lic_ir, combine_pit: F.combine_pit },
      sizer: { irChange: F.irating_change && TICK[kind] !== undefined, leader: true },
      flashPit: F.flash_pit_pills, pitOn: false, classesSeen: [], classSlots: [], unmatchedClasses: []
    };
  }

  function hidden(view, why) {
    view.visible = false;
    view.show = false;
    view.why = why;
    return view;
  }

  function heldView(mem, frame) {
    if (!mem || !mem.good) return null;
    var t = clockOf(frame);
    var age = t === null ? NaN : t - mem.good.t;
    return mem.good.sess === Cell.sessionKey(frame) && age >= 0 && age <= HOLD_S ? mem.good.view : null;
  }

  var OmbrikTableLogic = {
    sessionKind: sessionKind, progress: progress, clockOf: clockOf, lapClock: lapClock, relGap: relGap, saneClock: saneClock,
    meTrust: meTrust, replayReset: replayReset, gapsToMe: gapsToMe, classColourOf: classColourOf, rowOf: rowOf,
    barItems: barItems, itemActive: active, enabledColumns: enabledColumns, baseView: baseView, hidden: hidden,
    heldView: heldView, TICK: TICK, HOLD_S: HOLD_S
  };

  root.OmbrikTableLogic = OmbrikTableLogic;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTableLogic;
})(typeof window !== 'undefined' ? window : globalThis);
