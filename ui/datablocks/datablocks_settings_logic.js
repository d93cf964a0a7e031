// What the Data Blocks settings page does to the section, without any page element:
// the size guard, the takeover of what the shell saved meanwhile, new blocks and their
// first spots, presets (built-in and the user's own), the group line from the shell
// state, the field search, a block's own When to show, and the page's fixed texts.
(function (root) {
  'use strict';

  var Fields = root.OmbrikFields || require('../runtime/fields_shared.js');
  var Features = root.DataBlocksFeatures || require('./datablocks_features.js');
  var Logic = root.DataBlocksLogic || require('./datablocks_logic.js');
  var PREFIX = 'datablocks_';
  // The page's own limit, and the store's: a section of non-ASCII names can pass the one
  // and still fail the other.
  var CHARS_MAX = 30000;
  var BYTES_MAX = 32768;

  var T = {
    general: 'Every block is its own small overlay window, with its own eye in the Overlay Panel. Visible and When to ' +
      'show (on the right) apply to every block; a block can have its own When to show (Blocks tab). Up to 40 blocks.',
    tooBig: 'Not saved: too much for one settings section. Remove a saved preset or a block first.',
    full: 'You have 40 blocks, the most there can be. Remove one to add another.',
    none: 'No blocks yet. Add one from the list, or pick a preset.',
    again: 'Click the same preset again to replace your blocks with it.',
    mineFull: 'You have 6 presets of your own, the most there can be.',
    on: 'Data Blocks is on',
    offEye: 'Off. Click the eye to show your {} blocks',
    off: 'Data Blocks is off',
    show: 'Show Data Blocks',
    hide: 'Hide Data Blocks',
    search: 'Search {} fields',
    add: 'Add a block',
    yours: 'Your blocks \u00b7 {} of {}',
    selected: 'Selected block \u00b7 {}',
    unknown: '(not in this version)',
    mine: 'My preset {}',
    thisBlock: 'This block',
    same: 'Same as Data Blocks',
    shownEye: 'Shown. Click to hide.',
    hiddenEye: 'Hidden. Click to show.',
    remove: 'Remove this block',
    removePreset: 'Remove this preset',
    noMatch: 'No field matches.'
  };
  var FMT_NAMES = {
    d: 'Auto', d0: '0', d1: '0.0', d2: '0.00', d3: '0.000', lap: '1:58.412', lap1: '1:58.4', clock: '42:18', signed: '\u00b1',
    signed1: '\u00b10.0', signed2: '\u00b10.00'
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }
  function fill(text) {
    var args = Array.prototype.slice.call(arguments, 1);
    return args.reduce(function (s, a) { return s.replace('{}', String(a)); }, text);
  }

  function parse(raw) {
    if (typeof raw !== 'string') return raw;
    try { return JSON.parse(raw); } catch (e) { return null; }
  }

  // UTF-8 bytes of a text, counted by code point.
  function utf8Bytes(s) {
    var n = 0;
    for (var i = 0; i < s.length; i++) {
      var c = s.charCodeAt(i);
      if (c < 0x80) n += 1;
      else if (c < 0x800) n += 2;
      else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.length) { n += 4; i++; } else n += 3;
    }
    return n;
  }

  // The message that refuses a section too big to store, or "".
  function refuse(section) {
    var text = JSON.stringify(Features.normalize(section));
    return text.length > CHARS_MAX || utf8Bytes(text) > BYTES_MAX ? T.tooBig : '';
  }

  // The page's settings with the sizes and eyes the shell saved meanwhile; `changed` when
  // any of them differed. Every other key stays the page's.
  function takeOver(cur, saved) {
    var next = copy(cur);
    var theirs = Features.normalize(saved);
    var changed = false;
    (next.blocks || []).forEach(function (b) {
      var s = Features.byId(theirs, b.id);
      if (!s) return;
      if (s.size_pct !== b.size_pct) { b.size_pct = s.size_pct; changed = true; }
      if (s.shown !== b.shown) { b.shown = s.shown; changed = true; }
    });
    return { next: next, changed: changed };
  }

  // A new block's first spot: rows of eight, 160 px apart, 70 px between rows.
  function spot(count) { return [80 + (count % 8) * 160, 80 + Math.floor(count / 8) * 70]; }

  // The settings with one more block of `field`, and its id; null when there are 40.
  function addBlock(cur, field) {
    var blocks = Array.isArray(cur.blocks) ? cur.blocks : [];
    if (blocks.length >= Features.MAX) return null;
    var b = Features.newBlock(cur, field, spot(blocks.length));
    var next = copy(cur);
    next.blocks.push(b);
    return { next: next, id: b.id };
  }

  function removeBlock(cur, id) {
    var next = copy(cur);
    next.blocks = next.blocks.filter(function (b) { return b.id !== id; });
    return next;
  }

  // The settings with a preset's blocks in place of the user's (every one new and shown).
  function applyPreset(cur, id) {
    var blocks = Features.preset(id, cur);
    if (!blocks) return null;
    var next = copy(cur);
    next.blocks = blocks;
    return next;
  }

  // The settings with a copy of the blocks kept as the user's next preset; null at six.
  function saveMine(cur) {
    var mine = Array.isArray(cur.mine) ? cur.mine : [];
    if (mine.length >= Features.MINE_MAX) return null;
    var next = copy(cur);
    next.mine.push({ name: fill(T.mine, mine.length + 1), blocks: cur.blocks.map(Features.compact) });
    return next;
  }

  function editBlock(cur, id, fn) {
    var next = copy(cur);
    next.blocks.forEach(function (b) { if (b.id === id) fn(b); });
    return next;
  }

  // A new field takes the field's own format and short label again.
  function setField(b, field) {
    b.field = field;
    b.fmt = '';
    b.label_text = '';
    if (b.field2 === field) b.field2 = '';
  }

  // The group line and button from the shell state: whether the group is on, and how many
  // block windows run.
  function master(state, count) {
    var s = isObj(state) ? state : {};
    var on = isObj(s.settings) && s.settings.datablocks_enabled === true;
    var running = (Array.isArray(s.overlays) ? s.overlays : []).filter(function (r) {
      return isObj(r) && typeof r.name === 'string' && r.name.indexOf(PREFIX) === 0 &&
        (r.state === 'running' || r.state === 'restarting');
    }).length;
    var text = on ? T.on : count > 0 && running === 0 ? fill(T.offEye, count) : T.off;
    return { on: on, running: running, text: text, button: running > 0 ? T.hide : T.show };
  }

  function fold(s) {
    return String(s === undefined || s === null ? '' : s).normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
  }

  // Whether a field matches a search: its label, short label or id, in English or as
  // translated (`t`).
  function matches(def, query, t) {
    var q = fold(query).trim();
    if (!q) return true;
    var tr = typeof t === 'function' ? t : function (s) { return s; };
    return [def.label, def.short, def.id, tr(def.label), tr(def.short)].some(function (s) { return fold(s).indexOf(q) >= 0; });
  }

  // The eight switches of a block as drawn: its own value, else the section's.
  function whenRows(cur, b) {
    var own = isObj(b) && isObj(b.when) ? b.when : {};
    return Features.WHEN.map(function (id) {
      var mine = typeof own[id] === 'boolean';
      return { id: id, on: mine ? own[id] : cur.features[id] === true, own: mine };
    });
  }

  // A field's sample as the list shows it.
  function sampleText(def, units) {
    var v = Logic.blockView(Features.block({ field: def.id }), Fields.context(null, 0), { sample: true, units: units });
    return v.empty ? Fields.DASH : v.text + (v.unit ? ' ' + v.unit : '');
  }

  function unitChoices(def) {
    if (!def || !def.unit_kind) return null;
    return [['metric', Fields.convert(def.unit_kind, 0, 'metric').unit], ['imperial', Fields.convert(def.unit_kind, 0, 'imperial').unit],
      ['app', 'App setting']];
  }

  var DataBlocksSettingsLogic = {
    refuse: refuse, takeOver: takeOver, spot: spot, addBlock: addBlock, removeBlock: removeBlock, applyPreset: applyPreset,
    saveMine: saveMine, editBlock: editBlock, setField: setField, master: master, fold: fold, matches: matches,
    whenRows: whenRows, sampleText: sampleText, unitChoices: unitChoices, utf8Bytes: utf8Bytes, parse: parse, fill: fill,
    copy: copy, TEXT: T, FMT_NAMES: FMT_NAMES, CHARS_MAX: CHARS_MAX, BYTES_MAX: BYTES_MAX, PREFIX: PREFIX
  };

  root.DataBlocksSettingsLogic = DataBlocksSettingsLogic;
  if (typeof module === 'object' && module.exports) module.exports = DataBlocksSettingsLogic;
})(typeof window !== 'undefined' ? window : globalThis);
