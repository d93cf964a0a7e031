// The `datablocks` section read field by field: the shared switches (Visible, When to
// show, the blocks' own background opacity), the colours and pill shape of every block,
// the user's saved presets and the blocks themselves, each one small overlay window of
// its own. Also the four built-in presets, new ids, the short form a preset keeps, and
// how a stream box finds its block.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Fields = root.OmbrikFields || require('../runtime/fields_shared.js');

  var MAX = 40;
  var MINE_MAX = 6;
  var SIZE_MIN = 50;
  var SIZE_MAX = 300;
  var NAME_MAX = 40;
  var LABEL_MAX = 32;
  var FMT_MAX = 12;
  var MAP_KEY_MAX = 64;
  var SIZE = { card: [150, 58], chip: [190, 30], value: [120, 44] };
  var STYLES = ['card', 'chip', 'value'];
  var STYLE_NAMES = { card: 'Card', chip: 'Chip', value: 'Value only' };
  var UNITS = ['app', 'metric', 'imperial'];
  var PILLS = ['round', 'square'];
  var WHEN = ['show_in_car', 'show_spotting', 'show_garage', 'show_spectating', 'show_practice', 'show_qualifying',
    'show_race', 'show_other'];
  var ID_RE = /^[a-z0-9]{1,24}$/;
  var FIELD_RE = /^[a-z0-9_]{1,48}$/;
  var HEX_RE = /^#[0-9A-Fa-f]{6}$/;
  // C0 and C1 control characters, and the line and paragraph separators.
  var CONTROL_RE = /[\u0000-\u001F\u007F-\u009F\u2028\u2029]/g;

  var RF = Registry.make({ FEATURES: [] });

  // [field, x, y, what differs from a new block of that field]
  var PRESETS = {
    race: [
      ['position', 700, 70], ['lap', 862, 70], ['time_left', 1024, 70],
      ['delta_best', 808, 590, { size_pct: 145, label_text: 'Delta to best' }],
      ['fuel_level', 1500, 820, { field2: 'fuel_laps', size_pct: 126 }], ['track_temp', 1710, 820],
      ['last_lap', 1500, 886, { size_pct: 126 }], ['tyre_compound', 1710, 886],
      ['flag', 60, 960, { style: 'chip' }], ['incidents', 60, 996, { style: 'chip' }]
    ],
    qualifying: [
      ['position', 760, 70], ['best_lap', 922, 70], ['time_left', 1104, 70], ['delta_best', 808, 590, { size_pct: 145 }],
      ['last_lap', 1500, 886, { size_pct: 126 }], ['track_temp', 1710, 886]
    ],
    streamer: [
      ['position', 60, 60], ['gap_ahead', 222, 60], ['gap_behind', 384, 60], ['last_lap', 60, 126, { size_pct: 126 }],
      ['irating', 262, 126], ['incidents', 394, 126]
    ],
    endurance: [
      ['time_left', 1500, 700], ['stint_laps', 1680, 700], ['fuel_level', 1500, 766, { field2: 'fuel_laps', size_pct: 126 }],
      ['fuel_to_finish', 1700, 766], ['tyre_compound', 1500, 832], ['pit_stops', 1700, 832], ['local_time', 1500, 898],
      ['last_lap', 1700, 898]
    ]
  };
  var PRESET_IDS = ['race', 'qualifying', 'streamer', 'endurance'];
  var PRESET_NAMES = { race: 'Race', qualifying: 'Qualifying', streamer: 'Streamer', endurance: 'Endurance' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function has(o, k) { return isObj(o) && Object.prototype.hasOwnProperty.call(o, k); }

  function cleanText(v, max) {
    if (typeof v !== 'string') return '';
    return Array.from(v.replace(CONTROL_RE, '')).slice(0, max).join('');
  }

  function numberOf(v) {
    if (isNum(v)) return v;
    if (typeof v === 'string' && v.trim() !== '' && isFinite(Number(v))) return Number(v);
    return null;
  }

  function colorsOf(raw) {
    var c = isObj(raw) ? raw : {};
    var out = {};
    ['value', 'label', 'bg'].forEach(function (k) {
      out[k] = typeof c[k] === 'string' && HEX_RE.test(c[k]) ? c[k].toUpperCase() : '';
    });
    var op = numberOf(c.bg_opacity);
    out.bg_opacity = op === null ? null : Math.max(0, Math.min(100, Math.round(op)));
    return out;
  }

  function fmtFor(field, fmt) {
    var f = cleanText(fmt, FMT_MAX);
    if (!f) return '';
    var def = Fields.get(field);
    if (!def) return f;
    return def.formats.indexOf(f) >= 0 && f !== def.formats[0] ? f : '';
  }

  // One block from what was saved, every key read on its own; `id` when the saved one
  // is not a valid id.
  function block(raw, id) {
    var r = isObj(raw) ? raw : {};
    var field = typeof r.field === 'string' && FIELD_RE.test(r.field) ? r.field : 'position';
    var out = {
      id: typeof r.id === 'string' && ID_RE.test(r.id) ? r.id : (typeof id === 'string' ? id : 'b1'),
      name: cleanText(r.name, NAME_MAX),
      shown: r.shown !== false,
      field: field,
      field2: typeof r.field2 === 'string' && FIELD_RE.test(r.field2) ? r.field2 : '',
      fmt: fmtFor(field, r.fmt),
      units: UNITS.indexOf(r.units) >= 0 ? r.units : 'app',
      icon: r.icon !== false,
      label: r.label !== false,
      label_text: cleanText(r.label_text, LABEL_MAX),
      style: STYLES.indexOf(r.style) >= 0 ? r.style : 'card',
      colors: colorsOf(r.colors),
      when: {},
      size_pct: 100
    };
    if (isObj(r.when)) WHEN.forEach(function (k) { if (typeof r.when[k] === 'boolean') out.when[k] = r.when[k]; });
    var size = numberOf(r.size_pct);
    if (size !== null) out.size_pct = Math.max(SIZE_MIN, Math.min(SIZE_MAX, Math.round(size)));
    if (PILLS.indexOf(r.pill_shape) >= 0) out.pill_shape = r.pill_shape;
    var start = Array.isArray(r.start) && r.start.length === 2 && isNum(r.start[0]) && isNum(r.start[1]) ? r.start
      : isNum(r.x) && isNum(r.y) ? [r.x, r.y] : null;
    if (start) out.start = [Math.round(start[0]), Math.round(start[1])];
    return out;
  }

  // The first "b<n>" no block of the holder uses, nor any id in `taken`.
  function newId(holder, taken) {
    var used = {};
    (isObj(holder) && Array.isArray(holder.blocks) ? holder.blocks : []).forEach(function (b) {
      if (isObj(b) && typeof b.id === 'string') used[b.id] = true;
    });
    (Array.isArray(taken) ? taken : []).forEach(function (id) { used[id] = true; });
    for (var n = 1; ; n++) if (!used['b' + n]) return 'b' + n;
  }

  function newBlock(holder, field, start) {
    var raw = { id: newId(holder), field: field };
    if (start) raw.start = start;
    return block(raw);
  }

  // The field and only what differs from a new block of that field; never the id or the eye.
  function compact(b) {
    var full = block(b);
    var fresh = block({ field: full.field });
    var out = { field: full.field };
    Object.keys(full).forEach(function (k) {
      if (k === 'id' || k === 'shown' || k === 'field') return;
      if (JSON.stringify(full[k]) !== JSON.stringify(fresh[k])) out[k] = full[k];
    });
    return out;
  }

  // Blocks from a list of raw blocks, with ids: saved ones that are free stay, the rest
  // get new ones (`fresh`: every block gets a new id). Duplicates keep the first; at most MAX.
  function blocksFrom(list, fresh, holder) {
    var out = [];
    var taken = [];
    var seen = {};
    (Array.isArray(list) ? list : []).forEach(function (raw, i) {
      if (out.length >= MAX || !isObj(raw)) return;
      var b = block(raw, 'b' + (i + 1));
      var valid = typeof raw.id === 'string' && ID_RE.test(raw.id);
      if (!fresh && valid && seen[b.id]) return;
      if (fresh || (!valid && seen[b.id])) b.id = newId(holder, taken);
      seen[b.id] = true;
      taken.push(b.id);
      out.push(b);
    });
    return out;
  }

  function presetRaw(id) {
    return (PRESETS[id] || []).map(function (p) { return Object.assign({ field: p[0], start: [p[1], p[2]] }, p[3] || {}); });
  }

  function normalize(raw) {
    var r = isObj(raw) ? raw : {};
    var base = RF.normalize(r);
    var out = {
      features: base.features,
      bg_opacity_pct: base.bg_opacity_pct,
      colors: colorsOf(r.colors),
      pill_shape: PILLS.indexOf(r.pill_shape) >= 0 ? r.pill_shape : 'round',
      mine: [],
      blocks: has(r, 'blocks') ? blocksFrom(r.blocks, false) : blocksFrom(presetRaw('race'), false),
      id_map: {}
    };
    (Array.isArray(r.mine) ? r.mine : []).slice(0, MINE_MAX).forEach(function (m, i) {
      var p = isObj(m) ? m : {};
      var name = cleanText(p.name, NAME_MAX);
      out.mine.push({
        name: name.trim() ? name : 'My preset ' + (i + 1),
        blocks: (Array.isArray(p.blocks) ? p.blocks : []).filter(isObj).slice(0, MAX).map(compact)
      });
    });
    if (isObj(r.id_map)) {
      Object.keys(r.id_map).forEach(function (k) {
        var v = r.id_map[k];
        if (k.length <= MAP_KEY_MAX && typeof v === 'string' && ID_RE.test(v)) out.id_map[k] = v;
      });
    }
    return out;
  }

  // A preset's blocks ("race" ... or "mine:<n>", n from 0) with ids new to the section,
  // each shown; null for an unknown preset.
  function preset(id, section) {
    var list = null;
    if (has(PRESETS, id)) list = presetRaw(id);
    var m = typeof id === 'string' ? /^mine:(\d+)$/.exec(id) : null;
    if (m) {
      var mine = normalize(section).mine[Number(m[1])];
      list = mine ? mine.blocks : null;
    }
    if (!list) return null;
    return blocksFrom(list.map(function (b) { return Object.assign({}, b, { shown: true }); }), true, section);
  }

  function byId(section, id) {
    var list = isObj(section) && Array.isArray(section.blocks) ? section.blocks : [];
    for (var i = 0; i < list.length; i++) if (isObj(list[i]) && list[i].id === id) return list[i];
    return null;
  }

  function sizeOf(b) {
    var base = SIZE[isObj(b) && has(SIZE, b.style) ? b.style : 'card'];
    var pct = isObj(b) && isNum(b.size_pct) ? b.size_pct : 100;
    return { w: Math.round(base[0] * pct / 100), h: Math.round(base[1] * pct / 100) };
  }

  function title(b) {
    if (!isObj(b)) return '';
    if (b.label_text) return b.label_text;
    if (b.name) return b.name;
    var def = Fields.get(b.field);
    return def ? def.label : String(b.field || '');
  }

  // A stream box's own holder of one block (id "box" unless it names one).
  function instance(raw) {
    var r = isObj(raw) ? raw : {};
    var holder = normalize({ blocks: [], colors: r.colors, pill_shape: r.pill_shape, features: r.features });
    var b = block(isObj(r.block) ? r.block : r, typeof r.id === 'string' && ID_RE.test(r.id) ? r.id : 'box');
    holder.blocks = [b];
    return holder;
  }

  // The block a saved stream box shows: by its `block_id` when the section has it and the
  // box names no legacy instance, else through the converted ids.
  function resolve(section, box) {
    var n = normalize(section);
    var b = isObj(box) ? box : {};
    var bid = typeof b.block_id === 'string' ? b.block_id : '';
    var inst = typeof b.inst_id === 'string' ? b.inst_id : '';
    if (!inst) return byId(n, bid);
    var mapped = n.id_map[inst + '/' + bid];
    return mapped ? byId(n, mapped) : null;
  }

  var DataBlocksFeatures = {
    FEATURES: RF.FEATURES, NUMBERS: RF.NUMBERS, ORDER: RF.ORDER, setOn: RF.setOn,
    normalize: normalize, defaults: function () { return normalize({}); },
    block: block, compact: compact, preset: preset, newId: newId, newBlock: newBlock, byId: byId, sizeOf: sizeOf,
    title: title, instance: instance, resolve: resolve, colorsOf: colorsOf, cleanText: cleanText,
    PRESETS: PRESETS, PRESET_IDS: PRESET_IDS, PRESET_NAMES: PRESET_NAMES, MAX: MAX, MINE_MAX: MINE_MAX, SIZE: SIZE,
    SIZE_MIN: SIZE_MIN, SIZE_MAX: SIZE_MAX, STYLES: STYLES, STYLE_NAMES: STYLE_NAMES, UNITS: UNITS, WHEN: WHEN,
    NAME_MAX: NAME_MAX, LABEL_MAX: LABEL_MAX,
    // The blocks and presets are written by the Data Blocks page and the shell only.
    OWN_PAGE_KEYS: ['blocks', 'mine', 'id_map']
  };

  root.DataBlocksFeatures = DataBlocksFeatures;
  if (typeof module === 'object' && module.exports) module.exports = DataBlocksFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
