// The TikTok page's pure logic: one feed frame, the `tiktok` section and a context give
// the page view of the vertical frame (which view, header, camera tag, the race strip
// with the cars around you, the top 10 or the timesheet, the iRating square, the footer,
// the Telemetry box and the content boxes' rects). Places, gaps, fuel, flags and the
// iRating change come from the shared cells and the hosted overlays' own logic, through
// the 16:9 page's helpers.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Flags = root.OmbrikFlags || require('../runtime/flags_shared.js');
  var Table = root.OmbrikTableLogic || require('../table/table_logic.js');
  var Geom = root.StreamGeom || require('./stream_geom.js');
  var Features = root.TikTokFeatures || require('./tiktok_features.js');
  var Items = root.StreamItems || require('./stream_items.js');
  var Stream = root.StreamLogic || require('./stream_logic.js');
  var Gate = root.OmbrikStreamGate || require('./stream_gate.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  var GEOM = Geom.GEOM;
  var GAP = Geom.GAP;
  var TOP = 10;
  var DASH = '\u2014';
  var UNKNOWN_SOF = '\u2013';
  var MIN_BOX_H = 120;
  var MIN_BOX_W = 280;
  var BAND_X = 30;
  var BAND_W = 858;
  var PILLS = { race: 'LIVE', qualy: 'QUALY', spectate: 'SPECTATING', idle: 'IDLE' };
  var LABELS = { qualy: 'QUALIFYING', spectate: 'SPECTATING' };
  // The strip's flag words. A bad connection keeps its whole name: "Connection" alone does
  // not say that anything is wrong with it.
  var SHORT = {
    green: 'Green', yellow: 'Yellow', yellow_waving: 'Waving', caution: 'Caution', debris: 'Debris', blue: 'Blue',
    white: 'White', checkered: 'Checkered', black: 'Black', slowdown: 'Warning', meatball: 'Meatball', dq: 'DQ',
    connection: 'Unstable connection', red: 'Red'
  };
  // The content boxes' band per look: top, bottom, the most a box may take at 100 %.
  var BANDS = {
    classic: { top: GEOM.side.game.y + GAP, bottom: GEOM.side.game.y + GEOM.side.game.h - GAP, most: Infinity },
    floating: { top: 596, bottom: 1112, most: 300 },
    split: { top: 1112, bottom: 1488, most: 300 },
    bignum: { top: 1156, bottom: 1488, most: 300 }
  };
  var BIG_ORDER = ['laps', 'refill', 'per', 'tank'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function str(v) { return typeof v === 'string' ? v : ''; }
  function present(v) { return v !== undefined && v !== null && v !== '' && v !== DASH; }

  var normalizeNow = Registry.lastCall(function (s) { return Features.normalize(s); });

  // ---- which view ----

  function spectating(frame) { return isObj(frame) && frame.player_mode === 'spectating'; }
  function meOf(frame) { return Stream.meOf(frame, spectating(frame)); }
  function isQualySession(frame) {
    return isObj(frame) && isObj(frame.session) && /qual/i.test(str(frame.session.session_type));
  }

  // A forced view wins; Auto: no car is idle (this page has no separate waiting state).
  function viewOf(st, frame) {
    if (st.idle_mode !== 'auto') return st.idle_mode;
    if (!meOf(frame)) return 'idle';
    if (spectating(frame)) return 'spectate';
    return isQualySession(frame) ? 'qualy' : 'race';
  }

  function stateOf(section, frame) { return viewOf(normalizeNow(section), frame); }
  function isLive(view) { return isObj(view) && view.state === 'live'; }

  // ---- strength of field ----

  // The session's, else the rounded average iRating of the real drivers (your class in
  // a multiclass field); 0 when there is none.
  function sofOf(frame, me) {
    var s = isObj(frame) && isObj(frame.session) ? frame.session : {};
    if (isNum(s.sof) && s.sof > 0) return Math.round(s.sof);
    var cars = (isObj(frame) && Array.isArray(frame.cars) ? frame.cars : []).filter(function (c) {
      return isObj(c) && c.is_pace_car !== true && c.is_spectator !== true && isNum(c.irating) && c.irating > 0;
    });
    if (me && Cell.classSlots(frame.cars).length >= 2) cars = cars.filter(function (c) { return c.class_id === me.class_id; });
    if (!cars.length) return 0;
    return Math.round(cars.reduce(function (a, c) { return a + c.irating; }, 0) / cars.length);
  }

  // ---- fuel ----

  function fuelCompact(frame, fuelSection, ctx) { return Items.fuelCompact(frame, fuelSection, ctx); }

  function bigOf(fuel, id) {
    var big = isObj(fuel) && Array.isArray(fuel.big) ? fuel.big : [];
    for (var i = 0; i < big.length; i++) if (big[i].id === id) return big[i];
    return null;
  }

  function pitText(line) {
    if (!isObj(line)) return '';
    if (line.kind === 'late') return 'NOW';
    if (line.kind === 'next') return 'next lap';
    if (line.kind === 'none') return 'no stop';
    if (line.kind !== 'pit' && line.kind !== 'open') return '';
    var segs = Array.isArray(line.segs) ? line.segs : [];
    for (var i = 0; i < segs.length; i++) if (str(segs[i].value)) return segs[i].value.replace(/Lap /g, 'L');
    return '';
  }

  // The one-line summary under the fuel pills: laps left, fuel to add, fuel in the tank
  // and the pit text; null when none of laps, fuel to add and pit text is there.
  function fuelLine(fuel) {
    if (!isObj(fuel)) return null;
    var laps = bigOf(fuel, 'laps');
    var add = bigOf(fuel, 'refill');
    var tank = bigOf(fuel, 'tank');
    var out = {
      laps: laps && present(laps.value) ? String(laps.value) : '',
      add: add && present(add.value) ? (add.tone === 'pit' ? '+' : '') + add.value + (add.unit ? ' ' + add.unit : '') : '',
      tank: tank && present(tank.value) ? tank.value + (tank.unit ? ' ' + tank.unit : '') : '',
      pit: pitText(fuel.line)
    };
    if (!out.laps && !out.add && !out.pit) return null;
    out.text = [out.laps ? out.laps + ' laps' : '', out.add, out.tank, out.pit].filter(Boolean).join(' \u00b7 ');
    return out;
  }

  function fuelPills(fuel) {
    var out = [];
    BIG_ORDER.forEach(function (id) {
      var b = bigOf(fuel, id);
      if (b && present(b.value)) out.push({ id: b.id, label: b.label, value: String(b.value), unit: b.unit || '', tone: b.tone || '' });
    });
    return out;
  }

  function conditions(frame, units) {
    var s = isObj(frame) && isObj(frame.session) ? frame.session : {};
    var out = [];
    var t = Items.temp(s.track_temp_c, units);
    if (t) out.push({ id: 'track', label: 'Track', value: t });
    var wet = Items.weather(s);
    if (wet) out.push({ id: 'weather', label: '', value: wet, tone: wet.toLowerCase() });
    return out;
  }

  // ---- the top 10 ----

  function timesheetOf(view, frame) { return view === 'qualy' || isQualySession(frame); }

  function oneDecimal(s) { return (Math.round(s * 10) / 10).toFixed(1); }

  // Cars with an official place, not the pace car, by place, the first ten; a timesheet
  // gives best laps and the gap to the leader's best, otherwise the leader gap and the
  // places gained.
  function standings(frame, section, ctx) {
    var st = normalizeNow(section);
    var c = isObj(ctx) ? ctx : {};
    var view = c.view || viewOf(st, frame);
    var cars = (isObj(frame) && Array.isArray(frame.cars) ? frame.cars : []).filter(function (car) {
      return isObj(car) && car.is_pace_car !== true && Cell.placeOf(car) !== null;
    }).sort(function (a, b) { return a.position - b.position; }).slice(0, TOP);
    var slots = Cell.classSlots(frame && frame.cars);
    var multi = slots.length >= 2;
    var sheet = timesheetOf(view, frame);
    var me = c.me || meOf(frame);
    var race = !sheet && isObj(frame.session) && /race/i.test(str(frame.session.session_type));
    var leadBest = cars.length && isNum(cars[0].best_lap_s) && cars[0].best_lap_s > 0 ? cars[0].best_lap_s : null;
    var on = {};
    st.standings_fields.forEach(function (f) { on[f] = true; });
    var rows = cars.map(function (car, i) {
      var first = i === 0;
      var colour = Table.classColourOf(car, slots, c.own);
      var row = {
        idx: car.idx, place: car.position, pos: on.pos ? String(car.position) : '', name: Cell.displayName(car.name, car.number),
        flag: on.flag ? Cell.flagCode(car.country) : '', penalty: '', gap: '', gain: '', tone: '', best: '',
        leader: first, me: !!me && car.idx === me.idx, classToken: colour.token || colour.matched || 'cls_1',
        classColor: colour.color || '', multi: multi
      };
      if (on.penalty && st.features.num_driver_flag) row.penalty = Flags.driverFlagOf(car.flags) || '';
      var hasBest = isNum(car.best_lap_s) && car.best_lap_s > 0;
      if (sheet) {
        if (on.gain) row.best = hasBest ? Cell.lapTime(car.best_lap_s) : '';
        if (on.gap && !first && hasBest && leadBest !== null) row.gap = oneDecimal(Math.max(0, car.best_lap_s - leadBest));
      } else {
        var gap = first ? null : Cell.leaderGapCell(car, race ? 'race' : 'pq', false);
        if (on.gap && gap && gap !== 'Leader') row.gap = gap;
        var gain = on.gain ? Cell.posGainCell(car, false, race) : null;
        if (gain) {
          row.gain = gain.text;
          row.tone = gain.tone;
        }
      }
      return row;
    });
    return { timesheet: sheet, rows: rows, multi: multi };
  }

  // ---- content boxes ----

  function overlaps(a, top, bottom) { return a.y < bottom && a.y + a.h > top; }

  // The band of a look for the content boxes, moved off the branding strip while a
  // session runs.
  function bandOf(look, o) {
    var b = BANDS[look] || BANDS.classic;
    var top = b.top;
    var bottom = look === 'classic' && o.tm ? GEOM.tm.y - GAP : b.bottom;
    var s = o.live ? o.strip : null;
    if (isObj(s) && isNum(s.y) && isNum(s.h) && overlaps(s, top, bottom)) {
      var above = s.y - top;
      var below = bottom - (s.y + s.h);
      if (s.y <= top + 1 || above < below) top = s.y + s.h + GAP;
      else bottom = s.y - GAP;
    }
    return { top: top, bottom: bottom, most: b.most };
  }

  // Boxes of one try with k boxes: heights within the room, or null when one is under
  // the least height.
  function tryBoxes(k, band, st, own) {
    var room = band.bottom - band.top - GAP * (k - 1);
    var share = Math.min(band.most, Math.floor(room / k));
    if (share < MIN_BOX_H) return null;
    var base = Math.max(MIN_BOX_H, Math.floor(share * st.box_h_pct / 100));
    var boxes = [];
    for (var i = 0; i < k; i++) {
      var want = isObj(own['cbox' + (i + 1)]) ? own['cbox' + (i + 1)] : {};
      var h = Math.max(MIN_BOX_H, Math.floor(base * (isNum(want.h) ? want.h : 100) / 100));
      var w = Math.max(MIN_BOX_W, Math.min(BAND_W, Math.floor(BAND_W * (isNum(want.w) ? want.w : 100) / 100)));
      boxes.push({ h: h, w: w, grow: Math.max(0, h - base) });
    }
    var total = boxes.reduce(function (a, b) { return a + b.h; }, 0);
    if (total > room) {
      // Each box's own growth gives way first, in proportion; then all shrink alike.
      var grown = boxes.reduce(function (a, b) { return a + b.grow; }, 0);
      var over = total - room;
      if (grown > 0) boxes.forEach(function (b) { b.h -= Math.min(b.grow, Math.ceil(over * b.grow / grown)); });
      total = boxes.reduce(function (a, b) { return a + b.h; }, 0);
      if (total > room) boxes.forEach(function (b) { b.h = Math.floor(b.h * room / total); });
    }
    if (boxes.some(function (b) { return b.h < MIN_BOX_H; })) return null;
    var y = band.bottom;
    return boxes.map(function (b, i) {
      y -= b.h;
      var r = {
        index: i + 1, id: 'cbox' + (i + 1), x: BAND_X, y: y, w: b.w, h: b.h,
        shown: { w: Math.round(b.w / BAND_W * 100), h: Math.round(b.h / share * 100) }
      };
      y -= GAP;
      return r;
    });
  }

  // The rects of the first `content_boxes` boxes, placed bottom-up in the look's band at
  // x 30; one box fewer when they do not fit, none rather than an overlap.
  // o: look, tm (a Telemetry box is shown), live, strip (the branding strip's rect).
  function cboxRects(section, opts) {
    var st = normalizeNow(section);
    var o = isObj(opts) ? opts : {};
    var look = BANDS[o.look] ? o.look : st.layout;
    var band = bandOf(look, o);
    var own = isObj(st.el_size[look]) ? st.el_size[look] : {};
    for (var k = st.content_boxes; k >= 1; k--) {
      var got = tryBoxes(k, band, st, own);
      if (got) return got;
    }
    return [];
  }

  // The branding strip's rect in a look, where its module is loaded and it is on; the
  // content boxes' band keeps clear of it.
  function brandRect(st, look, tm) {
    var B = root.OmbrikBrandStrip;
    if (!B || st.brand_strip_on === false) return null;
    return B.place('tiktok', { layout: look, telemetry: tm }, st.brand_strip_pos, st.brand_strip_xy);
  }

  // Each placed box with its content (as the 16:9 column's content boxes, in the vertical
  // form), held back by its overlay's When-to-show rule; a box with its own opacity gets
  // its panel background.
  function fillCboxes(rects, st, c, x) {
    return rects.map(function (r) {
      var box = st.cboxes[r.index - 1];
      var b = Object.assign(Stream.titled(box.kind, x.ic.view), { rect: r, id: 'tt:cbox' + r.index });
      if (box.bg_opacity !== null && c.colors && c.colors.panel) {
        b.bg = Theme.panelGradient(c.colors.panel, Theme.effectiveBgOpacity(c.theme || {}, box.bg_opacity));
      }
      if (Stream.gateHolds(x, box.kind, b.id + ' ' + box.kind)) {
        b.gated = Gate.noData(box.no_data);
        return b;
      }
      try {
        return Stream.contentBox(b, box, c, x, b.id);
      } catch (e) {
        b.waiting = true;
        return b;
      }
    });
  }

  // ---- the strip ----

  function neighbours(frame, c, penaltyFlags) {
    var rows = Stream.relative(frame, 1, Object.assign({}, c, { penaltyFlags: penaltyFlags }));
    function side(s) { return rows.filter(function (r) { return r.side === s; }); }
    var ahead = side('ahead');
    var behind = side('behind');
    return { ahead: ahead.length ? ahead[ahead.length - 1] : null, you: side('me')[0] || null, behind: behind[0] || null };
  }

  function chip(id, label, value, more) { return Object.assign({ id: id, label: label, value: value }, more || {}); }

  function chips(st, frame, me, fuel, c) {
    var F = st.features;
    var list = fuel ? fuel.hdr.map(function (h) { return chip(h.icon, h.label, h.value); })
      : [chip('lap', 'Lap', (Items.itemValue('hdr_lap', { frame: frame, me: me }) || { value: DASH }).value)];
    if (!F.show_lap) list = list.filter(function (p) { return p.label !== 'Lap'; });
    var extra = [];
    if (F.show_sof) {
      var sof = sofOf(frame, me);
      extra.push(chip('sof', 'SOF', sof > 0 ? Cell.kfmt(sof) : UNKNOWN_SOF));
    }
    if (F.show_wind && root.OmbrikWindChip) {
      var w = root.OmbrikWindChip.chip(frame, c.theme || {}, c.windMem || {}, !!c.sample);
      extra.push(chip('wind', 'Wind', w.v, { title: w.title }));
    }
    var at = list.length;
    list.forEach(function (p, i) { if (p.label === 'Stops') at = i; });
    return list.slice(0, at).concat(extra, list.slice(at));
  }

  // The Fuel Calculator's lap, else the lap and the total (when the session has one).
  function lapText(st, frame, me, fuel) {
    if (!st.features.show_lap) return '';
    var fromFuel = fuel ? fuel.hdr.filter(function (h) { return h.label === 'Lap'; })[0] : null;
    if (fromFuel && present(fromFuel.value)) return 'Lap ' + fromFuel.value;
    var it = Items.itemValue('hdr_lap', { frame: frame, me: me });
    return it ? 'Lap ' + it.value : '';
  }

  function flagOf(st, frame, me, c) {
    if (!st.features.show_flag) return null;
    var fs = Flags.flagState(c.flagAlerter || null, frame, me, Flags.HOLD.def, c.sample ? c.sampleFlag || 'yellow' : undefined);
    if (!fs) return null;
    var word = SHORT[fs.key] || fs.label;
    return {
      key: fs.key, art: fs.art, word: word, label: fs.label, text: word.length <= 6 ? 'Flag ' + word : word,
      flash: fs.key === 'caution' && st.features.animate
    };
  }

  function irOf(st, me, view) {
    if (!st.features.show_ir || (view !== 'race' && view !== 'qualy')) return null;
    if (view === 'qualy' && !isNum(me.irating_change)) return null;
    var n = isNum(me.irating_change) ? Math.round(me.irating_change) || 0 : 0;
    return { text: n > 0 ? '+' + n : n < 0 ? String(n) : '', dir: n > 0 ? 'up' : n < 0 ? 'down' : 'even' };
  }

  function qualyCells(frame, me, view) {
    var ic = { frame: frame, me: me, view: view, spectating: view === 'spectate' };
    var delta = Items.itemValue('q_delta', ic);
    var left = Items.itemValue('hdr_laps', ic);
    return {
      delta: delta ? { value: delta.value, tone: delta.tone } : null,
      best: { name: Cell.displayName(me.name, me.number), flag: Cell.flagCode(me.country),
        value: isNum(me.best_lap_s) && me.best_lap_s > 0 ? Cell.lapTime(me.best_lap_s) : '' },
      left: left ? { label: left.label, value: left.value } : null
    };
  }

  function stripOf(st, frame, me, view, c) {
    var F = st.features;
    var spect = view === 'spectate';
    var slots = Cell.classSlots(frame.cars);
    var colour = Table.classColourOf(me, slots, c.own);
    var cp = Cell.classPlaceOf(me);
    var fuel = F.show_fuel && !spect ? fuelCompact(frame, c.fuel, {
      units: c.units, sample: c.sample, track: c.fuelTrack, latch: c.fuelLatch, steadyMem: c.steadyMem
    }) : null;
    var line = fuelLine(fuel);
    var around = neighbours(frame, c, F.num_driver_flag);
    var strip = {
      waiting: false,
      pos: cp !== null ? 'P' + cp + ' / ' + Cell.classCount(frame.cars, me.class_id) : 'P' + (Cell.placeOf(me) || ''),
      cls: str(me.class_name), clsTok: colour.token || colour.matched || 'cls_1', clsColor: colour.color || '',
      label: LABELS[view] || '',
      lap: lapText(st, frame, me, fuel),
      chips: chips(st, frame, me, fuel, c),
      flag: flagOf(st, frame, me, c),
      lane: spect ? 'Watching' : 'You',
      fuel: fuel ? { pills: fuelPills(fuel), line: fuel.line } : null,
      fuelLine: line,
      conditions: F.show_track ? conditions(frame, c.units) : [],
      ir: irOf(st, me, view)
    };
    if (view === 'qualy') strip.qualy = qualyCells(frame, me, view);
    else strip.cars = { ahead: around.ahead, you: around.you, behind: around.behind };
    return strip;
  }

  // ---- header, footer, promo ----

  function socialsOf(st) {
    return Features.SOCIALS.filter(function (k) { return st.socials[k]; }).map(function (k) {
      return { id: k, name: Features.SOCIAL_NAMES[k], handle: st.socials[k] };
    });
  }

  function footerOf(st, me, sponsors) {
    var F = st.features;
    var socials = socialsOf(st);
    var handle = st.footer_handle || st.handle;
    return {
      name: st.footer_name || (me ? Cell.displayName(me.name, me.number) : ''), handle: handle, tagline: st.tagline,
      socials: socials, fit: socials.length ? 'max' : handle || st.tagline ? 'mid' : 'min',
      driverLogo: F.show_driver_footer, teamLogo: F.show_team_footer, sponsorStrip: F.show_sponsor_strip,
      stripPx: st.strip_px, sponsors: sponsors
    };
  }

  // The side panel's promo while idle: the sponsors, the message, and the follow card
  // only when neither is there.
  function sidePromo(st, sponsors) {
    var out = { sponsors: sponsors, message: st.promo_message, follow: null };
    if (!sponsors.length && !st.promo_message) out.follow = { text: st.follow, handle: st.handle };
    return out;
  }

  function sponsorsOf(list) {
    return (Array.isArray(list) ? list : []).filter(function (s) {
      return isObj(s) && /^sponsor_[1-5]$/.test(s.slot) && typeof s.src === 'string' && s.src !== '';
    });
  }

  function camTag(st, me, spect) {
    if (!st.features.show_cam_tag) return null;
    var name = me ? Cell.displayName(me.name, me.number) : '';
    if (spect && me) return { text: 'SPECTATING \u00b7 ' + name, flag: Cell.flagCode(me.country) };
    if (st.cam_name) return { text: st.cam_name, flag: '' };
    return name ? { text: name, flag: Cell.flagCode(me.country) } : null;
  }

  function tmBox(st, frame, c) {
    if (st.telemetry_box === 'none') return null;
    var box = { kind: st.telemetry_box, rect: GEOM.tm, waiting: true };
    var tm = c.telemetry && typeof c.telemetry.view === 'function'
      ? c.telemetry.view('tm_' + st.telemetry_box, c.theme || {}, frame, { now: c.now }) : null;
    if (tm && tm.visible === false) return null;
    if (tm) {
      box.tm = tm;
      box.waiting = false;
    }
    return box;
  }

  // ---- compute ----

  // ctx: as the 16:9 page's (theme, units, decimals, own, colors, fuel, fuelTrack,
  // fuelLatch, steadyMem, generalSize, generalOpacity, liveSizePct, flagAlerter,
  // sampleFlag, now, sample, preview, obs, telemetry, sponsors, relMem, windMem, content,
  // editing, gated, gateMem) and brandStrip (the branding strip's rect for the look, null
  // when it is not drawn; found from the section when not given).
  function compute(frame, section, ctx) {
    var c = isObj(ctx) ? ctx : {};
    var st = normalizeNow(section);
    var F = st.features;
    var view = viewOf(st, frame);
    var state = view === 'idle' ? 'idle' : 'live';
    var me = state === 'live' ? meOf(frame) : null;
    var spect = view === 'spectate';
    var sz = Stream.sizes(st, c);
    var why = Stream.visibility(st, frame, c);
    var sponsors = sponsorsOf(c.sponsors);
    var mode = st.standings_mode;
    var rects = mode === 'ticker' ? GEOM.ticker : GEOM.side;
    var out = {
      visible: !why, why: why, state: state, view: view, pill: PILLS[view], label: me ? LABELS[view] || '' : '',
      scale: sz.scale, opacity: sz.opacity, geom: GEOM, mode: mode, rects: rects, layout: st.layout, animate: F.animate,
      inPlace: st.in_place_updates, obs: !!c.obs, preview: !!c.preview, sample: !!c.sample,
      header: {
        pill: PILLS[view], live: state === 'live', title: st.title, handle: st.handle, follow: st.follow,
        driverLogo: F.show_driver_header, teamLogo: F.show_team_header, logoPx: st.header_logo_px
      },
      camTag: camTag(st, me, spect),
      footer: footerOf(st, me, sponsors),
      promo: Stream.promoCards(st, sponsors, c.now),
      sidePromo: sidePromo(st, sponsors),
      strip: null, standings: null, tm: null, cboxes: [], slots: []
    };
    if (state === 'idle') {
      out.strip = { promo: true };
      return out;
    }
    var x = { frame: frame, tiktok: true, gate: Stream.gateOf(st, frame, c), ic: { view: view } };
    if (!me || !isObj(frame)) {
      out.strip = { waiting: true };
      out.cboxes = cboxRects(st, { look: st.layout, live: false }).map(function (r) {
        return Object.assign(Stream.titled(st.cboxes[r.index - 1].kind, view), { rect: r, id: 'tt:cbox' + r.index });
      });
      return out;
    }
    out.strip = Stream.gateHolds(x, 'strip', 'strip') ? { waiting: true, gated: Gate.noData(st.strip_no_data) }
      : stripOf(st, frame, me, view, c);
    var top = standings(frame, st, { view: view, me: me, own: c.own });
    out.standings = {
      title: top.timesheet ? 'Timesheet' : 'Top 10',
      sub: spect ? 'Watching' : top.timesheet ? 'Best lap' : 'Standings',
      timesheet: top.timesheet, multi: top.multi, rows: top.rows
    };
    if (Stream.gateHolds(x, 'standings', 'standings')) {
      out.standings = Object.assign(out.standings, { rows: [], gated: Gate.noData(st.standings_no_data) });
    }
    out.tm = tmBox(st, frame, c);
    if (out.tm && Stream.gateHolds(x, 'tm_' + st.telemetry_box, 'tm')) out.tm = null;
    out.telemetry = !!out.tm;
    var brand = c.brandStrip !== undefined ? c.brandStrip : brandRect(st, st.layout, out.telemetry);
    out.cboxes = fillCboxes(cboxRects(st, { look: st.layout, live: true, tm: out.telemetry, strip: brand }), st, c, x);
    out.noLiveData = liveParts(out) === 0;
    return out;
  }

  // The parts showing live data: the strip, the top 10, the Telemetry box and every live
  // content box but chat. With none the branding strip is not drawn.
  function liveParts(v) {
    var n = 0;
    if (isObj(v.strip) && !v.strip.waiting) n++;
    if (isObj(v.standings) && v.standings.rows.length) n++;
    if (v.tm && !v.tm.waiting) n++;
    v.cboxes.forEach(function (b) { if (b.content && b.kind !== 'chat') n++; });
    return n;
  }

  var TikTokLogic = {
    compute: compute, stateOf: stateOf, meOf: meOf, isLive: isLive, neighbours: neighbours, fuelCompact: fuelCompact,
    fuelLine: fuelLine, standings: standings, conditions: conditions, promoCards: Stream.promoCards, cboxRects: cboxRects,
    sofOf: sofOf, liveParts: liveParts, GEOM: GEOM, SHORT: SHORT, TOP: TOP, BANDS: BANDS
  };

  root.TikTokLogic = TikTokLogic;
  if (typeof module === 'object' && module.exports) module.exports = TikTokLogic;
})(typeof window !== 'undefined' ? window : globalThis);
