// Layout regions of the stream pages' Classic look: a region split into slots, each showing
// an element (an overlay's content box, a Telemetry view or a part of the page) scaled to
// fit, with the no-overlap guard, presets, saved layouts and the settings operations. Pure:
// every call takes one page's section and answers for that page only.
(function (root) {
  'use strict';

  var GAP = 12;
  var MIN_SIDE = 120;
  var MIN_SCALE = 0.6;
  var MAX_SCALE = 1.5;
  var MAX_SAVED = 20;
  var NAME_MAX = 40;
  var LOOK_RE = /^[a-z0-9]{1,12}$/;
  var NAME_DROP_RE = /[\u0000-\u001F\u007F-\u009F\u2028\u2029<>]/g;
  var CLASSIC = 'classic';
  var SMALL_BOX = 'Too small to read in this box: pick a larger box';
  var SMALL_SIZE = 'Too small at this size';

  function rect(x, y, w, h) { return { x: x, y: y, w: w, h: h }; }
  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function clone(v) { return v === undefined ? undefined : JSON.parse(JSON.stringify(v)); }
  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }

  // id, name, category, natural size (null: the page's own rect of that part), how it is drawn.
  var ELEMENTS = [
    ['relative', 'Relative', 'race', [280, 240], { cb: 'relative' }],
    ['standings', 'Standings', 'race', [280, 240], { cb: 'standings_panel' }],
    ['fuel', 'Fuel', 'car', [280, 120], { cb: 'fuel' }],
    ['flag', 'Flag', 'race', [160, 80], { page: 'flag' }],
    ['chat', 'Multi Chat', 'stream', [280, 240], { cb: 'chat' }],
    ['delta', 'Delta', 'car', [280, 120], { cb: 'delta' }],
    ['battle', 'Battle Card', 'race', [280, 120], { cb: 'battle' }],
    ['wind', 'Wind', 'track', [160, 120], { cb: 'wind' }],
    ['trackmap', 'Track Map', 'track', [280, 240], { cb: 'trackmap' }],
    ['tm_inputs', 'Telemetry: Inputs', 'car', [440, 150], { tm: 'inputs' }],
    ['tm_brake', 'Telemetry: Brake Coach', 'car', [440, 150], { tm: 'brake' }],
    ['tm_coach', 'Telemetry: Gas & Brake Coach', 'car', [440, 150], { tm: 'coach' }],
    ['tm_pulse', 'Telemetry: Track Pulse', 'car', [440, 150], { tm: 'pulse' }],
    ['tm_ribbon', 'Telemetry: Ghost Ribbon', 'car', [440, 150], { tm: 'ribbon' }],
    ['datablock', 'Data Blocks', 'car', [200, 120], { cb: 'datablock' }],
    ['pitlimiter', 'Pit Limiter', 'car', [200, 120], { page: 'pitlimiter' }],
    ['incidents', 'Incident tracker', 'race', [280, 240], { cb: 'incidents' }],
    ['rejoin', 'Track Rejoin', 'race', [280, 120], { cb: 'rejoin' }],
    ['blindspot', 'Blind Spot', 'race', [200, 120], { cb: 'blindspot' }],
    ['abs', 'ABS', 'car', [160, 80], { page: 'abs' }],
    ['pitdash', 'Pit Dash', 'car', [280, 120], { cb: 'pitdash' }],
    ['trackstatus', 'Track Status', 'track', [280, 120], { cb: 'trackstatus' }],
    ['radio', "Who's Talking", 'stream', [240, 120], { cb: 'radio' }],
    ['gforce', 'G-Force', 'car', [160, 120], { cb: 'gforce' }],
    ['heartrate', 'Heart Rate', 'stream', [160, 120], { cb: 'heartrate' }],
    ['header', 'Header', 'page', null, { page: 'header' }],
    ['footer', 'Footer', 'page', null, { page: 'footer' }],
    ['raceinfo', 'Race info', 'page', null, { page: 'raceinfo' }],
    ['irating', 'iRating', 'page', null, { page: 'irating' }],
    ['session', 'Session info', 'page', [280, 120], { own: true }],
    ['laps', 'Lap times', 'page', [280, 120], { own: true }],
    ['standings_panel', 'Standings (the Standings look)', 'race', [280, 240], { own: true }],
    ['card', 'Data card', 'page', [280, 120], { own: true }],
    ['message', 'Custom message', 'page', [280, 120], { own: true }],
    ['sponsors', 'Sponsors', 'page', [280, 120], { own: true }]
  ].map(function (e) {
    return Object.freeze({
      id: e[0], name: e[1], cat: e[2], nat: e[3] ? { w: e[3][0], h: e[3][1] } : null, draw: Object.freeze(e[4]),
      only16: !!e[4].own
    });
  });
  var BY_ID = {};
  ELEMENTS.forEach(function (e) { BY_ID[e.id] = e; });
  var CATEGORIES = [['all', 'All'], ['race', 'Race'], ['car', 'Car'], ['track', 'Track'], ['stream', 'Stream'],
    ['page', 'Page']];

  function region(id, name, r, dir, weighted, single, backed) {
    return { id: id, name: name, rect: r, dir: dir, weighted: weighted, backed: backed,
      single: single.map(function (s) { return { el: s[0], rect: s[1] }; }) };
  }

  var PAGES = {
    tiktok: {
      regions: [
        region('right', 'Right-side boxes', rect(713, 296, 337, 340), 'v', false,
          [['standings', rect(713, 296, 337, 340)]], false),
        region('strip', 'Bottom strip', rect(30, 648, 870, 204), 'h', false,
          [['raceinfo', rect(30, 648, 704, 204)], ['irating', rect(746, 648, 154, 204)]], false)
      ],
      chrome: { header: rect(30, 228, 1020, 56), footer: rect(30, 1348, 1020, 140), raceinfo: rect(30, 648, 704, 204),
        irating: rect(746, 648, 154, 204) },
      camera: rect(30, 296, 663, 340), game: rect(30, 864, 1020, 472), over: { x: 30, w: 858 },
      zones: [['top_ui', rect(0, 0, 1080, 220)], ['buttons', rect(900, 640, 180, 1010)],
        ['captions', rect(0, 1500, 1080, 420)]]
    },
    stream: {
      regions: [
        region('column', 'Right column', rect(1536, 299, 368, 541), 'v', true,
          [['standings', rect(1536, 299, 368, 259)], ['session', rect(1536, 570, 368, 129)],
            ['laps', rect(1536, 711, 368, 129)]], true),
        region('dock', 'Bottom strip', rect(16, 852, 1888, 148), 'h', false,
          [['raceinfo', rect(16, 852, 1740, 148)], ['irating', rect(1768, 852, 136, 148)]], false)
      ],
      chrome: { header: rect(16, 16, 1888, 52), footer: rect(16, 1012, 1888, 52), raceinfo: rect(16, 852, 1740, 148),
        irating: rect(1768, 852, 136, 148) },
      camera: rect(1536, 80, 368, 207), game: rect(16, 80, 1508, 760), over: { x: 16, w: 1508 }, zones: []
    }
  };

  var PRESETS = [
    ['race', 'Race', null, null],
    ['battle', 'Battle focus', ['battle', 'relative'], ['gforce', 'wind', 'delta']],
    ['chill', 'Chill', ['trackmap'], ['datablock', 'heartrate', 'wind']],
    ['chat', 'Chat', ['chat'], ['heartrate', 'radio', 'datablock']]
  ];

  function page(family) { return family === 'tiktok' ? PAGES.tiktok : PAGES.stream; }
  function regionOf(family, id) {
    var list = page(family).regions;
    for (var i = 0; i < list.length; i++) if (list[i].id === id) return list[i];
    return null;
  }

  function allowed(family, el) {
    var e = BY_ID[el];
    return !!e && !(e.only16 && family === 'tiktok');
  }

  function elements(family) {
    return ELEMENTS.filter(function (e) { return allowed(family, e.id); }).map(function (e) {
      return { id: e.id, name: e.name, cat: e.cat };
    });
  }

  function natOf(family, el) {
    var e = BY_ID[el];
    if (!e) return null;
    if (e.nat) return e.nat;
    var r = page(family).chrome[el];
    return { w: r.w, h: r.h };
  }

  function weightOf(family, el) {
    var n = natOf(family, el);
    return n && n.h >= 240 ? 2 : 1;
  }

  // Boxes follow each other along the region with gaps; the last takes the rest.
  function split(reg, n, weights) {
    if (!reg || !isNum(n) || n < 1) return null;
    var r = reg.rect;
    var vertical = reg.dir === 'v';
    var len = vertical ? r.h : r.w;
    var avail = len - GAP * (n - 1);
    if (avail <= 0) return null;
    var ws = [];
    for (var i = 0; i < n; i++) ws.push(weights && isNum(weights[i]) && weights[i] > 0 ? weights[i] : 1);
    var sum = ws.reduce(function (a, b) { return a + b; }, 0);
    var out = [];
    var at = vertical ? r.y : r.x;
    var end = at + len;
    for (var k = 0; k < n; k++) {
      var size = k < n - 1 ? Math.round(avail * ws[k] / sum) : end - at;
      var box = vertical ? rect(r.x, at, r.w, size) : rect(at, r.y, size, r.h);
      if (box.w < MIN_SIDE || box.h < MIN_SIDE) return null;
      out.push(box);
      at += size + GAP;
    }
    return out;
  }

  function withRect(reg, real) {
    return real && isNum(real.w) ? Object.assign({}, reg, { rect: real }) : reg;
  }

  function canSplit(family, id, n) {
    var reg = regionOf(family, id);
    return !!reg && split(reg, n) !== null;
  }

  // The rects of a region holding these elements; real: the page's own rect for it.
  function boxesOf(family, id, els, real) {
    var reg = regionOf(family, id);
    if (!reg || !els.length) return null;
    var r = withRect(reg, real);
    if (reg.weighted && els.length === reg.single.length) {
      if (r === reg) return reg.single.map(function (s) { return Object.assign({}, s.rect); });
      return split(r, els.length, reg.single.map(function (s) { return weightOf(family, s.el); }));
    }
    if (reg.weighted) return split(r, els.length, els.map(function (el) { return weightOf(family, el); }));
    if (els.length === 1) return [Object.assign({}, r.rect)];
    return split(r, els.length);
  }

  function round3(v) { return Math.round(v * 1000) / 1000; }

  // How an element draws in a box at the box's stream size: kept to its box's top and
  // right edges, never past the box, and readable only from 60 %.
  function fit(family, el, box, size) {
    var nat = natOf(family, el);
    if (!nat || !box) return { ok: false, scale: 0, pct: 0, nat: nat, draw: null, inner: null, reason: 'unknown' };
    var s = isObj(size) ? size : {};
    var sw = clamp(isNum(s.w) ? s.w : 100, 50, 100);
    var sh = clamp(isNum(s.h) ? s.h : 100, 50, 100);
    var dw = Math.round(box.w * sw / 100);
    var dh = Math.round(box.h * sh / 100);
    var raw = Math.min(box.w / nat.w, box.h / nat.h);
    var scale = Math.min(MAX_SCALE, dw / nat.w, dh / nat.h);
    var ok = raw >= MIN_SCALE && scale >= MIN_SCALE;
    var sc = round3(scale);
    return {
      ok: ok, scale: sc, pct: Math.round(scale * 100), nat: { w: nat.w, h: nat.h },
      draw: rect(box.x + box.w - dw, box.y, dw, dh),
      inner: sc > 0 ? { w: Math.round(dw / sc), h: Math.round(dh / sc) } : { w: 0, h: 0 },
      reason: ok ? '' : raw < MIN_SCALE ? SMALL_BOX : SMALL_SIZE
    };
  }

  // ---- cleaning ----

  function color(v) {
    if (typeof v !== 'string') return null;
    var m = /^#?([0-9A-Fa-f]{6})$/.exec(v.trim());
    return m ? '#' + m[1].toUpperCase() : null;
  }

  function colorsOf(raw) {
    var out = {};
    if (!isObj(raw)) return out;
    ['bg', 'text', 'accent'].forEach(function (k) {
      var c = color(raw[k]);
      if (c) out[k] = c;
    });
    return out;
  }

  function opacityOf(v) { return isNum(v) ? clamp(Math.round(v), 0, 100) : null; }

  function sizeOf(raw) {
    var r = isObj(raw) ? raw : {};
    return {
      w: isNum(r.w) ? clamp(Math.round(r.w), 50, 150) : 100,
      h: isNum(r.h) ? clamp(Math.round(r.h), 50, 150) : 100
    };
  }

  function defaultEl(reg, i, n) {
    var s = reg.single;
    if (n === 1) return s[0].el;
    if (i < s.length) return s[i].el;
    return s[s.length - 1].el === 'irating' ? 'delta' : s[0].el;
  }

  function splitOf(v) { return v === 1 || v === 2 || v === 3 ? v : 1; }

  // One region's entry, field by field; a box whose saved element is not allowed or
  // does not fit goes back to its default and is marked.
  function cleanEntry(family, reg, raw, real) {
    var r = isObj(raw) ? raw : {};
    var saved = Array.isArray(r.boxes) ? r.boxes : [];
    var n = splitOf(r.split);
    var picks = [];
    var els;
    var rects;
    for (;;) {
      picks = [];
      for (var i = 0; i < n; i++) {
        var b = isObj(saved[i]) ? saved[i] : {};
        var def = defaultEl(reg, i, n);
        var ok = typeof b.el === 'string' && allowed(family, b.el);
        // A mark from an earlier cleaning stays until the box is chosen again.
        var fell = (typeof b.el === 'string' && !ok && b.el !== def) || (b.fell === true && (!ok || b.el === def));
        picks.push({ b: b, def: def, el: ok ? b.el : def, fell: fell });
      }
      els = picks.map(function (p) { return p.el; });
      rects = boxesOf(family, reg.id, els, real);
      if (rects || n === 1) break;
      n = 1;
    }
    return {
      split: n,
      boxes: picks.map(function (p, k) {
        var size = sizeOf(p.b.size);
        var box = { el: p.el, bg_opacity: opacityOf(p.b.bg_opacity), colors: colorsOf(p.b.colors), size: size };
        if (p.el !== p.def && rects && !fit(family, p.el, rects[k], size).ok) {
          box.el = p.def;
          p.fell = true;
        }
        if (p.fell) box.fell = true;
        return box;
      })
    };
  }

  // Only a one-element region's single layout can be written as an entry; it is not kept.
  function isSingle(reg, e) {
    if (reg.single.length !== 1 || e.split !== 1) return false;
    var b = e.boxes[0];
    return b.el === reg.single[0].el && b.size.w === 100 && b.size.h === 100 && b.bg_opacity === null &&
      !Object.keys(b.colors).length;
  }

  // Cleaned region entries of one look; withBacked: the 16:9 column too (saved layouts).
  function cleanLook(family, raw, withBacked) {
    var out = {};
    if (!isObj(raw)) return out;
    page(family).regions.forEach(function (reg) {
      if ((reg.backed && !withBacked) || !isObj(raw[reg.id])) return;
      var e = cleanEntry(family, reg, raw[reg.id]);
      if (!isSingle(reg, e)) out[reg.id] = e;
    });
    return out;
  }

  function cleanRegions(family, raw) {
    var out = {};
    if (!isObj(raw)) return out;
    Object.keys(raw).forEach(function (look) {
      if (!LOOK_RE.test(look)) return;
      var l = cleanLook(family, raw[look], false);
      if (Object.keys(l).length) out[look] = l;
    });
    return out;
  }

  function cleanName(v) {
    var s = typeof v === 'string' ? v.replace(NAME_DROP_RE, '').trim() : '';
    s = Array.from(s).slice(0, NAME_MAX).join('').trim();
    return s || 'My layout';
  }

  function cleanSaved(family, raw) {
    if (!Array.isArray(raw)) return [];
    return raw.filter(isObj).slice(0, MAX_SAVED).map(function (l) {
      return { name: cleanName(l.name), regions: cleanLook(family, l.regions, true), over: l.over === true };
    });
  }

  function isTikTok(family) { return family === 'tiktok'; }
  function savedFeatures(raw) { return isObj(raw) && isObj(raw.features) ? raw.features : {}; }
  function hasSwitch(raw) { return Object.prototype.hasOwnProperty.call(savedFeatures(raw), 'allow_over_gameplay'); }

  // Whether a section saved before the gameplay switch existed turns it on.
  function migrationOn(family, raw) {
    var r = isObj(raw) ? raw : {};
    if (isTikTok(family)) {
      if (hasSwitch(r)) return false;
      var tm = r.telemetry_box;
      return r.content_boxes === 1 || r.content_boxes === 2 || (typeof tm === 'string' && tm !== '' && tm !== 'none');
    }
    if (r.allow_over_gameplay_legacy === true) return true;
    return r.allow_over_gameplay_legacy !== false && !hasSwitch(r) && Object.keys(r).length > 0;
  }

  function fixSection(family, out, raw) {
    var r = isObj(raw) ? raw : {};
    out.layout_v2_enabled = r.layout_v2_enabled !== false;
    out.regions = cleanRegions(family, r.regions);
    out.custom_layouts = cleanSaved(family, r.custom_layouts);
    if (!isObj(out.features)) out.features = {};
    if (isTikTok(family)) {
      if (!hasSwitch(r)) out.features.allow_over_gameplay = migrationOn(family, r);
    } else {
      out.allow_over_gameplay_legacy = migrationOn(family, r);
    }
    return out;
  }

  function switchOn(section) { return isObj(section) && isObj(section.features) && section.features.allow_over_gameplay === true; }

  // On the 16:9 page a section from before the switch keeps its boxes over the game in
  // the looks that always had them there.
  function overAllowed(family, section) {
    if (switchOn(section)) return true;
    if (isTikTok(family) || !isObj(section) || section.allow_over_gameplay_legacy !== true) return false;
    return ['hud', 'tv', 'minimal'].indexOf(section.layout) >= 0;
  }

  // ---- slots and the guard ----

  function layerOn(section) { return isObj(section) && section.layout_v2_enabled !== false; }
  function lookOf(section, look) { return isObj(section) && isObj(section.regions) && isObj(section.regions[look]) ? section.regions[look] : {}; }

  // real: the page's own rects of its regions by id (a wider dock).
  function slots(family, section, look, real) {
    if (!layerOn(section) || look !== CLASSIC) return [];
    var rr = isObj(real) ? real : {};
    var entries = lookOf(section, look);
    var out = [];
    page(family).regions.forEach(function (reg) {
      if (reg.backed || !isObj(entries[reg.id])) return;
      if (isTikTok(family) && reg.id === 'right' && section.standings_mode === 'ticker') return;
      var e = cleanEntry(family, reg, entries[reg.id], rr[reg.id]);
      var rects = boxesOf(family, reg.id, e.boxes.map(function (b) { return b.el; }), rr[reg.id]);
      var area = withRect(reg, rr[reg.id]).rect;
      e.boxes.forEach(function (box, i) {
        out.push({ region: reg.id, i: i, rect: rects[i], area: area, el: box.el, box: box,
          fit: fit(family, box.el, rects[i], box.size) });
      });
    });
    return out;
  }

  // The region ids whose own drawing the slots replace.
  function replaced(list) {
    var out = [];
    (list || []).forEach(function (s) { if (out.indexOf(s.region) < 0) out.push(s.region); });
    return out;
  }

  function touch(a, b) {
    return Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x) > 0 && Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y) > 0;
  }
  function inside(a, b) { return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h; }

  // [id, reason] for every problem; extra: the page's other boxes (content boxes).
  function guard(family, list, over, extra) {
    var p = page(family);
    var out = [];
    var all = (list || []).map(function (s) { return { id: s.region + ':' + s.i, r: s.rect, slot: s }; });
    (extra || []).forEach(function (r, i) { all.push({ id: 'extra:' + i, r: r }); });
    all.forEach(function (a) {
      var s = a.slot;
      if (s && s.area && !inside(a.r, s.area)) out.push([a.id, 'outside its region']);
      if (s && s.fit && s.fit.draw && !inside(s.fit.draw, a.r)) out.push([a.id, 'spills out of its box']);
      if (touch(a.r, p.camera)) out.push([a.id, 'camera']);
      p.zones.forEach(function (z) { if (touch(a.r, z[1])) out.push([a.id, z[0]]); });
      var excused = !s && over && a.r.x >= p.over.x && a.r.x + a.r.w <= p.over.x + p.over.w;
      if (touch(a.r, p.game) && !excused) out.push([a.id, 'gameplay']);
    });
    for (var i = 0; i < all.length; i++) {
      for (var j = i + 1; j < all.length; j++) {
        if (touch(all[i].r, all[j].r)) out.push([all[i].id + '/' + all[j].id, 'overlap']);
      }
    }
    return out;
  }

  // ---- the 16:9 column, backed by the page's own box keys ----

  var COLUMN = 'column';

  function columnOf(section) {
    var s = isObj(section) ? section : {};
    var n = clamp(isNum(s.right_boxes) ? Math.round(s.right_boxes) : 3, 1, 3);
    var reg = regionOf('stream', COLUMN);
    var saved = Array.isArray(s.boxes) ? s.boxes : [];
    var sizes = isObj(s.el_size) && isObj(s.el_size.classic) ? s.el_size.classic : {};
    var boxes = [];
    for (var i = 0; i < n; i++) {
      var b = isObj(saved[i]) ? saved[i] : {};
      boxes.push({
        el: allowed('stream', b.kind) ? b.kind : reg.single[i].el, bg_opacity: opacityOf(b.bg_opacity), colors: {},
        size: sizeOf(sizes['box' + (i + 1)])
      });
    }
    return { split: n, boxes: boxes };
  }

  function columnPatch(section, entry) {
    var s = isObj(section) ? section : {};
    var e = isObj(entry) ? entry : singleEntry(regionOf('stream', COLUMN));
    var boxes = (Array.isArray(s.boxes) ? s.boxes : []).map(function (b) { return clone(b); });
    var elSize = isObj(s.el_size) ? clone(s.el_size) : {};
    var sizes = isObj(elSize.classic) ? elSize.classic : {};
    var list = Array.isArray(e.boxes) ? e.boxes : [];
    list.forEach(function (b, i) {
      if (!isObj(b) || i > 2) return;
      var cur = isObj(boxes[i]) ? boxes[i] : {};
      if (cur.kind !== b.el) cur = { kind: b.el };
      var op = opacityOf(b.bg_opacity);
      if (b.bg_opacity !== undefined && op !== opacityOf(cur.bg_opacity)) cur.bg_opacity = op;
      boxes[i] = cur;
      var size = sizeOf(b.size);
      var one = {};
      if (size.w !== 100) one.w = size.w;
      if (size.h !== 100) one.h = size.h;
      if (Object.keys(one).length) sizes['box' + (i + 1)] = one;
      else delete sizes['box' + (i + 1)];
    });
    if (Object.keys(sizes).length) elSize.classic = sizes;
    else delete elSize.classic;
    return { right_boxes: splitOf(e.split), boxes: boxes, el_size: elSize };
  }

  function withLook(regions, look, entries) {
    var out = clone(isObj(regions) ? regions : {});
    if (Object.keys(entries).length) out[look] = entries;
    else delete out[look];
    return out;
  }

  function view16(section) {
    var s = Object.assign({}, section);
    var classic = Object.assign({}, lookOf(section, CLASSIC));
    classic[COLUMN] = columnOf(section);
    s.regions = withLook(s.regions, CLASSIC, classic);
    return s;
  }

  function unview16(section, regions) {
    var classic = Object.assign({}, isObj(regions) && isObj(regions[CLASSIC]) ? regions[CLASSIC] : {});
    var col = classic[COLUMN];
    delete classic[COLUMN];
    var patch = columnPatch(section, col);
    patch.regions = withLook(regions, CLASSIC, classic);
    return patch;
  }

  // ---- settings operations: each answers a new regions object, or null when refused ----

  function singleEntry(reg) {
    return {
      split: reg.single.length,
      boxes: reg.single.map(function (s) { return { el: s.el, bg_opacity: null, colors: {}, size: { w: 100, h: 100 } }; })
    };
  }

  // A region's entry as the card shows it: the saved one or its single layout.
  function current(family, section, look, id) {
    var reg = regionOf(family, id);
    if (!reg) return null;
    var raw = lookOf(section, look)[id];
    if (!isObj(raw)) return Object.assign(singleEntry(reg), { single: true, rects: reg.single.map(function (s) { return s.rect; }) });
    var e = cleanEntry(family, reg, raw);
    e.rects = boxesOf(family, id, e.boxes.map(function (b) { return b.el; }));
    return e;
  }

  function plain(box) {
    var b = Object.assign({}, box);
    delete b.fell;
    return b;
  }

  function store(family, section, look, id, entry) {
    var reg = regionOf(family, id);
    var entries = Object.assign({}, lookOf(section, look));
    if (entry) {
      var e = cleanEntry(family, reg, entry);
      e.boxes = e.boxes.map(plain);
      if (isSingle(reg, e)) delete entries[id];
      else entries[id] = e;
    } else {
      delete entries[id];
    }
    return withLook(isObj(section) ? section.regions : {}, look, entries);
  }

  function doSplit(family, section, look, id, n) {
    var reg = regionOf(family, id);
    if (!reg || split(reg, n) === null) return null;
    var cur = current(family, section, look, id);
    var boxes = [];
    for (var i = 0; i < n; i++) boxes.push(cur.boxes[i] ? plain(cur.boxes[i]) : { el: defaultEl(reg, i, n) });
    var rects = boxesOf(family, id, boxes.map(function (b) { return b.el; }));
    boxes = boxes.map(function (b, k) {
      return fit(family, b.el, rects[k], b.size).ok ? b : { el: defaultEl(reg, k, n) };
    });
    return store(family, section, look, id, { split: n, boxes: boxes });
  }

  function backToSingle(family, section, look, id) {
    return regionOf(family, id) ? store(family, section, look, id, null) : null;
  }

  function setBox(family, section, look, id, at, patch) {
    var reg = regionOf(family, id);
    var cur = reg ? current(family, section, look, id) : null;
    if (!cur || !isNum(at) || at < 0 || at >= cur.boxes.length || !isObj(patch)) return null;
    var boxes = cur.boxes.map(plain);
    var b = Object.assign({}, boxes[at], clone(patch));
    if (patch.el !== undefined) {
      if (!allowed(family, patch.el)) return null;
      boxes[at] = b;
      var rects = boxesOf(family, id, boxes.map(function (x) { return x.el; }));
      if (!rects || !fit(family, b.el, rects[at], sizeOf(b.size)).ok) return null;
    }
    boxes[at] = b;
    return store(family, section, look, id, { split: cur.split, boxes: boxes });
  }

  function presetEntries(family, els) {
    var out = {};
    page(family).regions.forEach(function (reg, k) {
      var list = els[k];
      if (!list) return;
      var e = cleanEntry(family, reg, { split: list.length, boxes: list.map(function (el) { return { el: el }; }) });
      e.boxes = e.boxes.map(plain);
      if (!isSingle(reg, e)) out[reg.id] = e;
    });
    return out;
  }

  // Built-in presets fill Classic's regions; they never touch the gameplay switch.
  function applyPreset(family, section, name) {
    var p = PRESETS.filter(function (x) { return x[0] === name; })[0];
    if (!p) return null;
    return withLook(isObj(section) ? section.regions : {}, CLASSIC, presetEntries(family, [p[2], p[3]]));
  }

  function applyCustom(family, section, name) {
    var list = isObj(section) && Array.isArray(section.custom_layouts) ? section.custom_layouts : [];
    var l = list.filter(function (x) { return isObj(x) && x.name === name; })[0];
    if (!l) return null;
    if (l.over === true && !switchOn(section)) return { needsSwitch: true };
    return { regions: withLook(section.regions, CLASSIC, cleanLook(family, l.regions, true)) };
  }

  function saveLayout(family, section, name) {
    var s = isTikTok(family) ? section : view16(section);
    var n = cleanName(name);
    var list = isObj(section) && Array.isArray(section.custom_layouts) ? section.custom_layouts : [];
    var keep = list.filter(function (x) { return isObj(x) && x.name !== n; });
    return [{ name: n, regions: clone(lookOf(s, CLASSIC)), over: switchOn(section) }].concat(keep).slice(0, MAX_SAVED);
  }

  // One line per box of every region of the look, with its fit.
  function table(family, section, look) {
    var lines = [];
    page(family).regions.forEach(function (reg) {
      var e = current(family, section, look, reg.id);
      e.boxes.forEach(function (b, i) {
        var f = fit(family, b.el, e.rects && e.rects[i], b.size);
        lines.push({ region: reg.id, regionName: reg.name, box: i + 1, el: b.el, name: BY_ID[b.el].name, ok: f.ok, pct: f.pct });
      });
    });
    return lines;
  }

  // ---- slot views ----

  // cbs: contentBox(kind), telemetry(kind), panelBg(opacity, colour), rects (region id -> rect).
  function slotView(s, cbs) {
    var e = BY_ID[s.el];
    var f = s.fit;
    var v = { region: s.region, i: s.i, el: s.el, name: e.name, rect: s.rect, ok: f.ok, draw: f.draw, scale: f.scale,
      inner: f.inner, reason: f.reason };
    if (!f.ok) return v;
    if (e.draw.cb) {
      var cb = typeof cbs.contentBox === 'function' ? cbs.contentBox(e.draw.cb) : null;
      if (cb && !cb.waiting) {
        v.cb = cb;
        if (e.draw.cb === 'trackmap' || e.draw.cb === 'blindspot') v.cb = Object.assign({}, cb, { slot: 'sl:' + s.region + ':' + s.i });
      } else {
        v.waiting = true;
      }
    } else if (e.draw.tm) {
      var tm = typeof cbs.telemetry === 'function' ? cbs.telemetry('tm_' + e.draw.tm) : null;
      if (tm && tm.visible !== false && !tm.hidden) v.tm = tm;
      else v.waiting = true;
    } else if (e.draw.page) {
      v.page = e.draw.page;
    } else {
      v.waiting = true;
    }
    var box = s.box;
    if (box.bg_opacity !== null && typeof cbs.panelBg === 'function') v.bg = cbs.panelBg(box.bg_opacity, box.colors.bg || '');
    v.colors = Object.assign({}, box.colors);
    return v;
  }

  function realRects(cbs) {
    var r = cbs && cbs.rects;
    return typeof r === 'function' ? r() : isObj(r) ? r : {};
  }

  function pageView(family, section, look, view, cbs) {
    var c = isObj(cbs) ? cbs : {};
    var list = slots(family, section, look, realRects(c));
    view.slots = list.map(function (s) { return slotView(s, c); });
    view.slotsReplace = replaced(list);
    return view;
  }

  // The content-box kinds the slots of a look draw (those that fit), so the page's
  // tracker serves them as it serves its boxes.
  function slotKinds(family, section, look) {
    var out = [];
    slots(family, section, look, {}).forEach(function (s) {
      var cb = s.fit.ok ? BY_ID[s.el].draw.cb : null;
      if (cb && out.indexOf(cb) < 0) out.push(cb);
    });
    return out;
  }

  // The 16:9 page's one call from its compute.
  function page16(view, section, cbs) {
    if (!isObj(view) || !layerOn(section)) return view;
    try {
      var look = view.layout || section.layout;
      if (look !== CLASSIC && !overAllowed('stream', section)) view.boxes = [];
      (view.boxes || []).forEach(function (b) {
        var e = BY_ID[b.kind];
        if (!e || !e.draw.page) return;
        b.title = e.name;
        b.sub = '';
        b.page = e.draw.page;
        b.waiting = false;
      });
      var flag = isObj(view.dock) ? view.dock.flag || null : null;
      if (look === CLASSIC && view.visible !== false && view.state !== 'idle' && !view.portrait) {
        var c = Object.assign({}, cbs);
        var rects = Object.assign({}, realRects(c));
        if (view.geom && view.geom.dock) rects.dock = view.geom.dock;
        c.rects = rects;
        pageView('stream', section, CLASSIC, view, c);
      }
      (view.slots || []).concat(view.boxes || []).forEach(function (x) {
        if (x.page === 'flag') x.flag = flag;
      });
    } catch (err) {
      delete view.slots;
      delete view.slotsReplace;
    }
    return view;
  }

  var OmbrikStreamLayout = {
    GAP: GAP, MIN_SIDE: MIN_SIDE, MIN_SCALE: MIN_SCALE, MAX_SCALE: MAX_SCALE, MAX_SAVED: MAX_SAVED,
    ELEMENTS: ELEMENTS, CATEGORIES: CATEGORIES, PRESETS: PRESETS.map(function (p) { return { id: p[0], name: p[1] }; }),
    regions: function (family) { return page(family).regions; },
    region: regionOf, elements: elements, allowed: allowed, element: function (id) { return BY_ID[id] || null; },
    split: split, canSplit: canSplit, boxesOf: boxesOf, fit: fit, weightOf: weightOf,
    fixSection: fixSection, migrationOn: migrationOn, overAllowed: overAllowed,
    slots: slots, replaced: replaced, guard: guard,
    doSplit: doSplit, backToSingle: backToSingle, setBox: setBox, applyPreset: applyPreset, applyCustom: applyCustom,
    saveLayout: saveLayout, current: current, table: table, cleanName: cleanName,
    columnOf: columnOf, columnPatch: columnPatch, view16: view16, unview16: unview16,
    pageView: pageView, page16: page16, slotKinds: slotKinds
  };

  root.OmbrikStreamLayout = OmbrikStreamLayout;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikStreamLayout;
})(typeof window !== 'undefined' ? window : globalThis);
