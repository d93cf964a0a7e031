// The Relative's pure logic: one feed frame, the section's settings and a small context
// give the view model the grid engine draws. It also owns the one "gap to me" rule that
// the other overlays call, so their numbers always equal the Relative's.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Flags = root.OmbrikFlags || require('../runtime/flags_shared.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.RelativeFeatures || require('./relative_features.js');

  var DASH = '\u2014';
  var EN_DASH = '\u2013';
  var HOLD_S = 2;
  var FLASH_PHASE_S = 0.25;
  var DQ_BIT = 0x20000;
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

  // ---- the gap rule ----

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

  function clockOf(frame) {
    var f = isObj(frame) ? frame : {};
    var rp = f.replay;
    if (isObj(rp) && rp.active === true && isNum(rp.session_time)) return rp.session_time;
    return isNum(f.t) ? f.t : null;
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

  // ---- progress and the off-track flasher ----

  function progress(car) {
    if (!car || !isNum(car.lap_dist_pct)) return null;
    if (car.lap === 0 && car.lap_dist_pct > 0.5) return car.lap_dist_pct - 1;
    return isNum(car.completed_laps) ? car.completed_laps + car.lap_dist_pct : null;
  }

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

  // ---- settings per session ----

  // Heats and features are races, as the settings engine says; the rest by this
  // overlay's own words, where a warm-up counts as practice.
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

  // ---- rows ----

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
    c.num = present(car.number) ? '#' + car.number : null;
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
    c.joker = isNum(car.joker_taken) || isNum(car.joker_left)
      ? (isNum(car.joker_taken) ? String(Math.round(car.joker_taken)) : EN_DASH) + '/' +
        (isNum(car.joker_left) ? String(Math.round(car.joker_left)) : EN_DASH)
      : null;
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

  // One table row, shared with the Standings. e: {car, kind ('me' or 'car'), side, gap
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

  function chaseOk(row, st) {
    return !!row && row.kind === 'car' && !row.pit && row.sameClass && row.lapsRel === 0 && row.gapS !== null &&
      row.gapS <= st.chase_gap_s;
  }

  // ---- header and footer ----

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

  // ---- compute ----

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

  function compute(frame, settings, ctx) {
    var c = ctx || {};
    var st = Features.normalize(settings);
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
    // The Standings builds its base view, shared header chips and hidden or held views with these.
    baseView: baseView, barItems: barItems, itemActive: active, hidden: hidden,
    heldView: heldView,
    WHY: { off: WHY_OFF, noSession: WHY_NO_SESSION, noWatched: WHY_NO_WATCHED, notInCar: WHY_NOT_IN_CAR, inCar: IN_CAR_WHY },
    NO_LAP_DATA: NO_LAP_DATA
  };

  root.RelativeLogic = RelativeLogic;
  if (typeof module === 'object' && module.exports) module.exports = RelativeLogic;
})(typeof window !== 'undefined' ? window : globalThis);
