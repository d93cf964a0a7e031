// The Stream Overlays page's pure logic: one feed frame, the page's section and a
// context give the page view (which state, the header, camera tag, footer, promo cards,
// the right column's boxes and the dock). Places, gaps, fuel, flags and the iRating
// change come from the shared modules and the hosted overlays' own logic, looked up
// when used.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Flags = root.OmbrikFlags || require('../runtime/flags_shared.js');
  var Table = root.OmbrikTableLogic || require('../table/table_logic.js');
  var Geom = root.StreamGeom || require('./stream_geom.js');
  var Features = root.StreamFeatures || require('./stream_features.js');
  var Items = root.StreamItems || require('./stream_items.js');
  var Standings = root.StreamStandings || require('./stream_standings.js');
  var Gate = root.OmbrikStreamGate || require('./stream_gate.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  var GAP = Geom.GAP;
  var DASH = '\u2014';
  var MIN_BOX_H = 40;
  var LAP_WAIT = 'Waiting for a completed lap';
  var PILLS = { race: 'LIVE', qualy: 'QUALY', spectate: 'SPECTATING', idle: 'IDLE', waiting: 'WAITING' };
  var LABELS = { qualy: 'QUALY', spectate: 'SPECTATING' };
  var SPONSOR_SLOTS = ['sponsor_1', 'sponsor_2', 'sponsor_3', 'sponsor_4', 'sponsor_5'];
  var BIG_ORDER = ['laps', 'refill', 'per', 'tank'];
  // Box header texts: title, then the subtitle (per view where it changes).
  var TITLES = {
    standings: ['Standings', 'Scrolling'], session: ['Session', 'Live session'], laps: ['Lap times', 'Your laps'],
    card: ['Data', ''], message: ['Message', ''], sponsors: ['Sponsors', ''], tm_inputs: ['Inputs', 'live'],
    tm_brake: ['Brake Coach', 'vs reference'], tm_coach: ['Gas & Brake Coach', 'vs reference'],
    tm_pulse: ['Track Pulse', 'vs reference'], tm_ribbon: ['Ghost Ribbon', 'vs reference'],
    chat: ['Multi Chat', 'Live'], datablock: ['Data Block', ''], incidents: ['Incidents', 'This session'],
    battle: ['Battle', 'Gap'], trackmap: ['Track Map', 'Live'], rejoin: ['Rejoin', 'Track ahead'],
    blindspot: ['Blind Spot', 'Spotter'], relative: ['Relative', 'Live'], standings_panel: ['Standings', 'Live'],
    fuel: ['Fuel', 'Calculator'], delta: ['Delta', 'Live'], wind: ['Wind', 'On your car'], pitdash: ['Pit Dash', 'Live'],
    trackstatus: ['Track Status', 'Live'], radio: ["Who's Talking", 'Live'], gforce: ['G-Force', 'Live'],
    heartrate: ['Heart Rate', 'Live']
  };
  var SUBS = {
    standings: { qualy: 'Timesheet', spectate: 'Watching' },
    session: { qualy: 'Qualifying', spectate: 'Watching' },
    laps: { spectate: 'Watching' }
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function has(o, k) { return isObj(o) && Object.prototype.hasOwnProperty.call(o, k); }

  function part(name) {
    var m = root[name];
    if (!m) throw new Error(name + ' is not loaded');
    return m;
  }

  var normalizeNow = Registry.lastCall(function (s) { return Features.normalize(s); });

  // ---- which view ----

  function spectating(frame) { return isObj(frame) && frame.player_mode === 'spectating'; }

  // The car the page is about: yours, or the camera car while spectating; never the pace car.
  function meOf(frame, spect) {
    if (!Registry.live(frame) || !Array.isArray(frame.cars)) return null;
    if (!spect && frame.player_mode === 'out_of_car') return null;
    var idx = spect ? frame.cam_car_idx : frame.player_idx;
    for (var i = 0; i < frame.cars.length; i++) {
      var c = frame.cars[i];
      if (c && c.idx === idx && c.is_pace_car !== true && c.pit_status !== 'out') return c;
    }
    return null;
  }

  function stateOf(section, frame, msWithout) { return viewOf(normalizeNow(section), frame, msWithout); }

  function viewOf(st, frame, msWithout) {
    if (st.mode !== 'auto') return st.mode;
    var spect = spectating(frame);
    if (!meOf(frame, spect)) return isNum(msWithout) && msWithout >= st.idle_after_s * 1000 ? 'idle' : 'waiting';
    if (spect) return 'spectate';
    var type = frame.session && typeof frame.session.session_type === 'string' ? frame.session.session_type : '';
    return type.toLowerCase().indexOf('qual') >= 0 ? 'qualy' : 'race';
  }

  // ---- the right column ----

  // Rects by weight (the last box takes the rest), then each box's own size shrinks or
  // grows it within its room, keeping its right edge; `shown` is the size it really got.
  function boxRects(column, boxes, sizes) {
    var list = Array.isArray(boxes) ? boxes : [];
    var n = list.length;
    if (!n) return [];
    var kinds = list.map(function (b) { return isObj(b) ? b.kind : b; });
    var total = kinds.reduce(function (a, k) { return a + Features.weightOf(k); }, 0);
    var avail = column.h - GAP * (n - 1);
    var y = column.y;
    var base = kinds.map(function (k, i) {
      var h = i < n - 1 ? Math.round(avail * Features.weightOf(k) / total) : column.y + column.h - y;
      var r = { x: column.x, y: y, w: column.w, h: h };
      y += h + GAP;
      return r;
    });
    var own = isObj(sizes) ? sizes : {};
    return base.map(function (r, i) {
      var want = isObj(own['box' + (i + 1)]) ? own['box' + (i + 1)] : {};
      var wPct = isNum(want.w) ? want.w : 100;
      var hPct = isNum(want.h) ? want.h : 100;
      var room = (i < n - 1 ? base[i + 1].y - GAP : column.y + column.h) - r.y;
      var h = Math.max(MIN_BOX_H, Math.min(room, Math.round(r.h * hPct / 100)));
      var w = Math.max(Math.round(column.w / 2), Math.min(column.w, Math.round(r.w * wPct / 100)));
      return {
        x: r.x + r.w - w, y: r.y, w: w, h: h,
        shown: { w: Math.round(w / r.w * 100), h: Math.round(h / r.h * 100) }
      };
    });
  }

  function titled(kind, view) {
    var t = TITLES[kind] || [Features.KIND_NAMES[kind] || '', ''];
    var sub = has(SUBS, kind) && has(SUBS[kind], view) ? SUBS[kind][view] : t[1];
    return { kind: kind, title: t[0], sub: sub, waiting: true };
  }

  // The items of a session, laps or card box; qualifying puts the best-lap delta second
  // in the session box. An item without a value shows its name and a dash.
  function itemsOf(box, ic) {
    var ids = box.items.slice();
    if (box.kind === 'session' && ic.view === 'qualy') {
      ids = ids.filter(function (id) { return id !== 'q_delta'; });
      ids.splice(1, 0, 'q_delta');
    }
    var any = false;
    var out = ids.map(function (id) {
      var it = Items.itemValue(id, ic);
      if (it) {
        any = true;
        return it;
      }
      return { id: id, label: Features.ITEM_NAMES[id], value: DASH, tone: '', empty: true };
    });
    return any ? out : null;
  }

  // A content box's view through the content-box module, fed by the page's tracker.
  // x.tiktok: built in its vertical form.
  function contentView(kind, box, c, x) {
    var CB = root.OmbrikContentBox;
    if (!CB) return null;
    return CB.view(kind, box, Object.assign({}, c.content || {}, {
      frame: x.frame, theme: c.theme || {}, sample: !!c.sample, now: c.now, tiktok: !!x.tiktok
    }));
  }

  // A Data Block box's subtitle: the last part of its label.
  function blockSub(cv) { return typeof cv.label === 'string' ? cv.label.split(' \u00b7 ').pop() : ''; }

  // A content box: its overlay's view through the content-box module; a Track Map or
  // Blind Spot box keeps one drawing per place on the page (`spot`, the box's id there).
  function contentBox(b, box, c, x, spot) {
    var cv = contentView(box.kind, box, c, x);
    if (!cv || cv.waiting) return b;
    if (box.kind === 'trackmap' || box.kind === 'blindspot') cv.slot = spot;
    if (box.kind === 'datablock' && typeof cv.label === 'string') b.sub = blockSub(cv);
    b.content = cv;
    b.waiting = false;
    return b;
  }

  // A layout slot's content box, while the page is live: its view with the header's
  // title and subtitle. The slot's element has no saved box of its own.
  function slotBox(kind, c, x, live) {
    if (!live) return { waiting: true };
    var cv = contentView(kind, { kind: kind }, c, x);
    if (!cv || cv.waiting) return { waiting: true };
    var t = TITLES[kind] || [Features.KIND_NAMES[kind] || '', ''];
    return Object.assign({}, cv, { title: t[0], sub: kind === 'datablock' ? blockSub(cv) : t[1] });
  }

  // A box's own background opacity: the page's panel fill (or the box's own colour) at
  // that opacity, held under the theme's glass cap; null keeps the page's.
  function panelBg(c, opacity, colour) {
    if (!isNum(opacity)) return null;
    var col = isObj(c.colors) ? c.colors : {};
    var op = Theme.effectiveBgOpacity(isObj(c.theme) ? c.theme : {}, opacity);
    return Theme.rgba(Theme.hex(colour) || Theme.hex(col.panel) || Theme.hex(col.bg) || '#141821', op / 100);
  }

  // The box's own "What to show on stream" list for its kind (already cleaned with the
  // section), or null.
  function ownList(box, kind) {
    var map = isObj(box.show_by_kind) ? box.show_by_kind : {};
    return isObj(map[kind]) ? map[kind] : null;
  }

  function fillBox(b, box, c, x, i) {
    var kind = box.kind;
    if (Features.CONTENT_KINDS.indexOf(kind) >= 0) return contentBox(b, box, c, x, 'so:box' + i);
    if (kind === 'message') {
      b.message = box.message;
      b.waiting = false;
    } else if (kind === 'sponsors') {
      b.sponsors = x.sponsors;
      b.waiting = false;
    } else if (kind === 'standings') {
      var own = ownList(box, kind);
      var sb = Standings.standingsBox(x.frame, own ? Standings.colsOf(own) : box.cols,
        own ? Object.assign({ list: own }, x.standingsCtx) : x.standingsCtx);
      if (sb) {
        b.standings = sb;
        b.waiting = false;
      }
    } else if (kind === 'session' || kind === 'laps' || kind === 'card') {
      var items = itemsOf(box, x.ic);
      if (items) {
        b.items = items;
        b.waiting = false;
      } else if (kind === 'laps') {
        // Telemetry flows; the lap times come with the first lap done.
        b.waitText = LAP_WAIT;
      }
    } else if (kind.indexOf('tm_') === 0) {
      var tm = c.telemetry && typeof c.telemetry.view === 'function'
        ? c.telemetry.view(kind, c.theme || {}, x.frame, { now: c.now }) : null;
      if (tm && tm.visible !== false) {
        b.tm = tm;
        b.waiting = false;
      }
    }
    return b;
  }

  function column(st, c, x, g, state) {
    var boxes = st.boxes.slice(0, st.right_boxes);
    var rects = boxRects(g.column, boxes, st.el_size.classic);
    return boxes.map(function (box, i) {
      var b = titled(box.kind, x.ic.view);
      b.rect = rects[i];
      var bg = panelBg(c, box.bg_opacity, '');
      if (bg) b.bg = bg;
      if (!Features.drawable(box.kind)) b.later = true;
      else if (state === 'live' && gateHolds(x, box.kind, 'so:box' + i + ' ' + box.kind)) b.gated = Gate.noData(box.no_data);
      else if (state === 'live') {
        try {
          fillBox(b, box, c, x, i);
        } catch (e) {
          b.waiting = true;
        }
      }
      return b;
    });
  }

  // ---- the gate: a data box or the dock follows its overlay's When-to-show rule ----

  function gateOf(st, frame, c) {
    var on = Gate.active({ preview: c.preview, sample: c.sample, editing: c.editing, sections: c.gated });
    return { on: on, sections: c.gated, features: st.features, mem: c.gateMem, now: c.now, frame: frame };
  }

  // True once "not now" has held for the hold time on this key.
  function gateHolds(x, kind, key) {
    var g = x.gate;
    if (!g || !g.on) return false;
    return !!Gate.hold(g.mem, key, Gate.why(kind, g.frame, g.sections, g.features), g.now);
  }

  // ---- the dock ----

  function perSide(dockW) { return dockW >= 1700 ? 3 : dockW >= 1300 ? 2 : 1; }

  function placeOf(car) {
    var p = Cell.classPlaceOf(car);
    if (p === null) p = Cell.placeOf(car);
    return p === null ? '' : 'P' + p;
  }

  // The Relative's fresh section, made once per count and flag switch: its logic
  // normalises a section once per object.
  var relSections = {};
  function relSection(n, penaltyFlags) {
    var key = n + ':' + penaltyFlags;
    if (relSections[key]) return relSections[key];
    var st = part('RelativeFeatures').fresh();
    Registry.WHEN_IDS.forEach(function (id) { st.features[id] = true; });
    st.features.num_driver_flag = penaltyFlags;
    st.rows_ahead = n;
    st.rows_behind = n;
    relSections[key] = st;
    return st;
  }

  // Up to n cars each side of yours, from the Relative's own rows at its defaults.
  function relative(frame, n, c) {
    var st = relSection(n, c.penaltyFlags !== false);
    var v = part('RelativeLogic').compute(frame, st, {
      gapMem: c.relMem || {}, decimals: c.decimals, units: c.units, own: c.own, sample: !!c.sample
    });
    if (!v || v.visible === false || !Array.isArray(v.rows)) return [];
    var byIdx = {};
    frame.cars.forEach(function (car) { if (car) byIdx[car.idx] = car; });
    var multi = Array.isArray(v.classSlots) && v.classSlots.length >= 2;
    return v.rows.filter(function (r) { return r.kind === 'car' || r.kind === 'me'; }).map(function (r) {
      var car = byIdx[r.idx] || {};
      var gap = r.cells.gap;
      var cell = {
        side: r.side, idx: r.idx, pos: placeOf(car), name: r.cells.name || '', flag: r.cells.flag || '',
        gap: gap === null || gap === undefined ? '' : typeof gap === 'string' ? gap : gap.text,
        tone: isObj(gap) ? gap.tone || '' : ''
      };
      if (r.penalty) cell.penalty = r.penalty;
      if (multi) {
        cell.classColor = r.classColor;
        cell.classToken = r.classToken;
        cell.className = typeof car.class_name === 'string' ? car.class_name : '';
      }
      return cell;
    });
  }

  // The nearest car ahead and behind and yours carry their word and place; an empty
  // nearest slot shows its word alone.
  function dockCars(rows, spect) {
    var ahead = rows.filter(function (r) { return r.side === 'ahead'; });
    var me = rows.filter(function (r) { return r.side === 'me'; });
    var behind = rows.filter(function (r) { return r.side === 'behind'; });
    if (!me.length) return [];
    function lane(word, r) { return r.pos ? word + ' \u00b7 ' + r.pos : word; }
    ahead.forEach(function (r, i) { r.lane = i === ahead.length - 1 ? lane('Ahead', r) : r.pos; });
    behind.forEach(function (r, i) { r.lane = i === 0 ? lane('Behind', r) : r.pos; });
    me[0].lane = lane(spect ? 'Watching' : 'You', me[0]);
    if (!ahead.length) ahead = [{ side: 'ahead', empty: true, lane: 'Ahead' }];
    if (!behind.length) behind = [{ side: 'behind', empty: true, lane: 'Behind' }];
    return ahead.concat(me, behind);
  }

  function pill(id, label, value, more) { return Object.assign({ id: id, label: label, value: value }, more || {}); }

  function dockPills(st, c, x) {
    var F = st.features;
    var frame = x.frame;
    var s = frame.session || {};
    var fuel = x.ic.fuel;
    var pills = fuel ? fuel.hdr.map(function (h) { return pill(h.icon, h.label, h.value); })
      : [pill('lap', 'Lap', (Items.itemValue('hdr_lap', x.ic) || { value: DASH }).value)];
    var extra = [];
    if (F.show_sof && isNum(s.sof) && s.sof > 0) extra.push(pill('sof', 'SOF', Cell.kfmt(s.sof)));
    if (F.show_wind && root.OmbrikWindChip) {
      var w = root.OmbrikWindChip.chip(frame, c.theme || {}, c.windMem || {}, !!c.sample);
      extra.push(pill('wind', 'Wind', w.v, { title: w.title }));
    }
    var at = -1;
    pills.forEach(function (p, i) { if (p.label === 'Stops') at = i; });
    if (at < 0) at = pills.length;
    pills = pills.slice(0, at).concat(extra, pills.slice(at));
    if (F.show_track) {
      var t = Items.temp(s.track_temp_c, c.units);
      if (t) pills.push(pill('track', 'Track', t));
      var wet = Items.weather(s);
      if (wet) pills.push(pill('weather', '', wet, { tone: wet.toLowerCase() }));
    }
    if (x.ic.view === 'qualy') {
      ['q_delta', 'hdr_laps'].forEach(function (id) {
        var it = Items.itemValue(id, x.ic);
        if (it) pills.push(pill(id, it.label, it.value, { tone: it.tone }));
      });
    }
    if (fuel) {
      BIG_ORDER.forEach(function (id) {
        fuel.big.forEach(function (b) {
          if (b.id === id && b.value !== '' && b.value !== DASH) {
            pills.push(pill(b.id, b.label, b.value, { unit: b.unit || '', tone: b.tone || '' }));
          }
        });
      });
    }
    return pills;
  }

  function irBox(st, me, view) {
    if (!st.features.show_ir || (view !== 'race' && view !== 'qualy')) return null;
    if (view === 'qualy' && !isNum(me.irating_change)) return null;
    var n = isNum(me.irating_change) ? Math.round(me.irating_change) || 0 : 0;
    return { text: n > 0 ? '+' + n : String(n), dir: n > 0 ? 'up' : n < 0 ? 'down' : 'even' };
  }

  function dockOf(st, c, x, g, state) {
    if (state === 'idle') return { promo: true };
    if (state !== 'live') return { waiting: true };
    if (gateHolds(x, 'dock', 'dock')) return { waiting: true, gated: Gate.noData(st.dock_no_data) };
    var F = st.features;
    var me = x.me;
    var view = x.ic.view;
    var slots = Cell.classSlots(x.frame.cars);
    var colour = Table.classColourOf(me, slots, c.own);
    var cp = Cell.classPlaceOf(me);
    var dock = {
      waiting: false,
      pos: cp !== null ? 'P' + cp + ' / ' + Cell.classCount(x.frame.cars, me.class_id) : placeOf(me),
      cls: typeof me.class_name === 'string' ? me.class_name : '',
      clsTok: colour.token || colour.matched || 'cls_1',
      clsColor: colour.color || '',
      label: LABELS[view] || '',
      flag: null,
      pills: dockPills(st, c, x),
      line: x.ic.fuel ? x.ic.fuel.line : null,
      perSide: perSide(g.dock.w),
      cars: dockCars(relative(x.frame, perSide(g.dock.w), Object.assign({}, c, { penaltyFlags: F.num_driver_flag })),
        view === 'spectate'),
      ir: irBox(st, me, view)
    };
    if (F.show_flag) {
      var fs = Flags.flagState(c.flagAlerter || null, x.frame, me, Flags.HOLD.def,
        c.sample ? c.sampleFlag || 'yellow' : undefined);
      if (fs) dock.flag = { key: fs.key, label: fs.label, art: fs.art, flash: fs.key === 'caution' && F.animate };
    }
    return dock;
  }

  // ---- header, camera tag, footer, promo ----

  function nameOf(car) { return car ? Cell.displayName(car.name, car.number) : ''; }

  function camTag(st, me, spect) {
    if (!st.features.show_cam_tag) return null;
    if (spect && me) return { text: 'SPECTATING \u00b7 ' + nameOf(me), flag: Cell.flagCode(me.country) };
    if (st.cam_name) return { text: st.cam_name, flag: '' };
    var n = nameOf(me);
    return n ? { text: n, flag: Cell.flagCode(me.country) } : null;
  }

  function socialsOf(st) {
    return Features.SOCIALS.filter(function (k) { return st.socials[k]; }).map(function (k) {
      return { id: k, name: Features.SOCIAL_NAMES[k], handle: st.socials[k] };
    });
  }

  // sponsors: the filled sponsor slots the page has pictures or addresses for.
  function promoCards(st, sponsors, now) {
    var cards = [];
    if (st.follow || st.handle) cards.push({ kind: 'follow', kicker: 'Between races', text: st.follow, handle: st.handle });
    var socials = socialsOf(st);
    if (socials.length) cards.push({ kind: 'socials', kicker: 'Find me on', socials: socials });
    var logos = Array.isArray(sponsors) ? sponsors : [];
    if (logos.length) cards.push({ kind: 'sponsors', kicker: 'Thanks to', sponsors: logos });
    if (st.promo_message) cards.push({ kind: 'message', text: st.promo_message });
    var every = st.promo_every_s * 1000;
    var at = cards.length ? Math.floor((isNum(now) ? now : 0) / every) % cards.length : -1;
    return { cards: cards, at: at };
  }

  function sponsorsOf(list) {
    return (Array.isArray(list) ? list : []).filter(function (s) {
      return isObj(s) && SPONSOR_SLOTS.indexOf(s.slot) >= 0 && typeof s.src === 'string' && s.src !== '';
    });
  }

  // ---- compute ----

  function sizes(st, c) {
    if (c.obs) return { scale: 1, opacity: 1 };
    var F = st.features;
    var size = F.use_general_size ? (isNum(c.generalSize) ? c.generalSize : 100)
      : isNum(c.liveSizePct) ? c.liveSizePct : st.size_pct;
    var op = F.use_general_opacity ? (isNum(c.generalOpacity) ? c.generalOpacity : 100) : st.opacity_pct;
    return { scale: Math.round(size) / 100, opacity: Math.round(op) / 100 };
  }

  function visibility(st, frame, c) {
    if (c.obs) return '';
    if (c.preview) return st.features.visible ? '' : 'the Visible switch is off';
    return Registry.whenWhy(frame, st.features, {});
  }

  // ctx: theme, units, decimals, deltaMinusGains, own, colors, fuel (the Fuel
  // Calculator's section), fuelTrack, fuelLatch, steadyMem, generalSize, generalOpacity,
  // liveSizePct, flagAlerter, sampleFlag, now, msWithout, wide, aspect, sample, preview,
  // obs, telemetry (the Telemetry box tracker), sponsors, relMem, windMem, content (the
  // content-box tracker's ctx()), editing, gated (the gated overlays' sections by name) and
  // gateMem (the gate's memory, kept by the page).
  function compute(frame, section, ctx) {
    var c = isObj(ctx) ? ctx : {};
    var st = normalizeNow(section);
    var F = st.features;
    var spect = spectating(frame);
    var view = viewOf(st, frame, c.msWithout);
    var me = view === 'idle' || view === 'waiting' ? null : meOf(frame, spect);
    var state = view === 'idle' ? 'idle' : me ? 'live' : 'waiting';
    var g = c.wide ? Geom.geom(true, st.box_w_pct) : Geom.geom(c.aspect || st.aspect, st.box_w_pct);
    var sz = sizes(st, c);
    var why = visibility(st, frame, c);
    var live = state === 'live';
    var sponsors = sponsorsOf(c.sponsors);
    var fuel = live && !spect && F.show_fuel
      ? Items.fuelCompact(frame, c.fuel, { units: c.units, sample: c.sample, track: c.fuelTrack, latch: c.fuelLatch,
        steadyMem: c.steadyMem }) : null;
    var x = {
      frame: frame, me: me, sponsors: sponsors, gate: gateOf(st, frame, c),
      ic: { frame: frame, me: me, view: view, spectating: spect, units: c.units, fuel: fuel },
      standingsCtx: {
        decimals: c.decimals, units: c.units, deltaMinusGains: c.deltaMinusGains, own: c.own, colors: c.colors,
        sample: c.sample, now: c.now, penaltyFlags: F.num_driver_flag
      }
    };
    var pill = live || view === 'idle' || view === 'waiting' ? PILLS[view] : PILLS.waiting;
    var boxes = state === 'idle' ? [] : column(st, c, x, g, state);
    var out = withLayout({
      visible: !why, why: why, state: state, view: view, pill: pill, label: live ? LABELS[view] || '' : '',
      scale: sz.scale, opacity: sz.opacity, geom: g, wide: !!c.wide, portrait: g.portrait,
      layout: g.portrait ? 'classic' : st.layout, animate: F.animate, inPlace: st.in_place_updates,
      obs: !!c.obs, preview: !!c.preview, sample: !!c.sample, relCols: st.rel_cols.slice(),
      header: {
        pill: pill, live: live, title: st.title, handle: st.handle, follow: st.follow,
        driverLogo: F.show_driver_header, teamLogo: F.show_team_header, logoPx: st.header_logo_px
      },
      camTag: camTag(st, me, spect),
      footer: {
        name: st.footer_name || nameOf(me), handle: st.footer_handle || st.handle, socials: socialsOf(st),
        tagline: st.tagline, sponsorStrip: F.show_sponsor_strip, stripPx: st.strip_px, sponsors: sponsors
      },
      promo: promoCards(st, sponsors, c.now),
      boxes: boxes,
      dock: dockOf(st, c, x, g, state)
    }, st, c, x);
    return liveCount(out, x.gate.on);
  }

  // The data boxes that are really live (not a message, not sponsors). While the gate
  // holds every one of them and the dock back, nothing is live to show: the page says so
  // and the branding strip stays off.
  function liveCount(view, gateOn) {
    var list = Array.isArray(view.boxes) ? view.boxes : [];
    view.liveBoxes = list.filter(function (b) {
      return !b.waiting && !b.gated && b.kind !== 'message' && b.kind !== 'sponsors';
    }).length;
    view.noLiveData = !!gateOn && view.liveBoxes === 0 && isObj(view.dock) && !!view.dock.gated;
    return view;
  }

  // Layout regions, where the page loads their module: page parts in the column and the
  // Classic look's slots over the dock, their content boxes fed by the page's tracker.
  function withLayout(view, st, c, x) {
    var Layout = root.OmbrikStreamLayout;
    if (!Layout) return view;
    var cbs = slotParts(c, x, function () { return view.state === 'live'; });
    cbs.panelBg = function (opacity, colour) { return panelBg(c, opacity, colour); };
    return Layout.page16(view, st, cbs);
  }

  // What the layout slots of both pages show: a content box titled as the page's boxes,
  // while `live()` holds, and a Telemetry view. x.frame: the page's car; x.tiktok: the
  // vertical form.
  function slotParts(c, x, live) {
    return {
      contentBox: function (kind) { return slotBox(kind, c, x, live()); },
      telemetry: function (kind) {
        var T = c.telemetry;
        return T && typeof T.view === 'function' ? T.view(kind, c.theme || {}, x.frame, { now: c.now }) : null;
      }
    };
  }

  var StreamLogic = {
    compute: compute, geom: Geom.geom, boxRects: boxRects, stateOf: stateOf, meOf: meOf, itemValue: Items.itemValue,
    standingsBox: Standings.standingsBox, relative: relative, fuelCompact: Items.fuelCompact, promoCards: promoCards,
    perSide: perSide, sizes: sizes, visibility: visibility, PILLS: PILLS,
    // The steps the TikTok page shares: a box's titles, a content box's view, the gate.
    titled: titled, contentBox: contentBox, gateOf: gateOf, gateHolds: gateHolds, slotParts: slotParts
  };

  root.StreamLogic = StreamLogic;
  if (typeof module === 'object' && module.exports) module.exports = StreamLogic;
})(typeof window !== 'undefined' ? window : globalThis);
