// The Stream Overlays settings page's edits, without page elements: the content choices
// of a right-column box, its lists (standings columns, items) and the dock's car-cell
// parts as ordered lists, each box's own size and the size it really gets, and Reset.
// Every edit returns a new section; nothing here saves.
(function (root) {
  'use strict';

  var Features = root.StreamFeatures || require('./stream_features.js');
  var Columns = root.OmbrikColumns || require('../table/columns_shared.js');
  var Geom = root.StreamGeom || require('./stream_geom.js');
  var Show = root.OmbrikBoxShow || require('./stream_box_show.js');

  var SIZE_MIN = 50;
  var SIZE_MAX = 150;
  var ITEM_KINDS = ['session', 'laps', 'card'];
  // What Reset puts back to a fresh section's; texts, socials, logos and switches stay.
  var RESET_KEYS = ['right_boxes', 'boxes', 'aspect', 'rel_cols', 'theme', 'bg_opacity', 'mode', 'el_size',
    'color_bg', 'color_panel', 'color_accent'];
  var REL_NAMES = { class_color: 'Class color', lane: 'Ahead / You / Behind', flag: 'Country flag', name: 'Driver name',
    gap: 'Gap' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }

  // The kinds a box can be switched to: those the page draws, in picker order; a saved
  // kind it cannot draw yet is kept and offered only as the current choice.
  function kindOptions(current) {
    return Features.KINDS.filter(function (k) { return Features.drawable(k) || k === current; })
      .map(function (k) { return [k, Features.KIND_NAMES[k]]; });
  }

  // A box that changes kind starts with the new kind's items, so a laps box does not keep
  // the session box's rows.
  function setKind(cur, i, kind) {
    var next = copy(cur);
    var b = next.boxes[i];
    if (!b || b.kind === kind || Features.KINDS.indexOf(kind) < 0) return next;
    b.kind = kind;
    b.items = Features.itemDefaults(kind);
    return next;
  }

  // Which list a box edits: the standings its columns, the item boxes their items.
  function listKey(kind) {
    if (kind === 'standings') return 'cols';
    return ITEM_KINDS.indexOf(kind) >= 0 ? 'items' : null;
  }

  // where: {rel: true} or {box: i, key: 'cols' | 'items'}.
  function listOf(cur, where) {
    if (where.rel) return cur.rel_cols.slice();
    return cur.boxes[where.box][where.key].slice();
  }

  function withList(cur, where, list) {
    var next = copy(cur);
    if (where.rel) next.rel_cols = list.slice();
    else next.boxes[where.box][where.key] = list.slice();
    return next;
  }

  // Every id of a list in its picker order, with its name.
  function choices(where) {
    if (where.rel) return Features.REL_COLS.map(function (id) { return [id, REL_NAMES[id]]; });
    if (where.key === 'items') return Features.ITEMS.map(function (id) { return [id, Features.ITEM_NAMES[id]]; });
    return Columns.DEFS.map(function (d) { return [d.key, d.name]; });
  }

  // The ids that cannot be switched off: the dock always names the driver.
  function locked(where) { return where.rel ? ['name'] : []; }

  // One saved key of box i.
  function setBoxKey(cur, i, key, value) {
    var next = copy(cur);
    if (next.boxes[i]) next.boxes[i][key] = value;
    return next;
  }

  // Box i's own list for `kind`, or none (null): the box follows the desktop overlay.
  function setShow(cur, i, kind, list) {
    var next = copy(cur);
    var b = next.boxes[i];
    if (!b) return next;
    b.show_by_kind = isObj(b.show_by_kind) ? b.show_by_kind : {};
    if (list) b.show_by_kind[kind] = copy(list);
    else delete b.show_by_kind[kind];
    return next;
  }

  // ---- sizes ----

  function boxSize(cur, i) {
    var own = isObj(cur.el_size) && isObj(cur.el_size.classic) ? cur.el_size.classic['box' + (i + 1)] : null;
    return { w: isObj(own) && typeof own.w === 'number' ? own.w : 100, h: isObj(own) && typeof own.h === 'number' ? own.h : 100 };
  }

  function setBoxSize(cur, i, dim, pct) {
    var next = copy(cur);
    var n = Math.round(Number(pct));
    var v = isFinite(n) ? Math.max(SIZE_MIN, Math.min(SIZE_MAX, n)) : 100;
    next.el_size = isObj(next.el_size) ? next.el_size : {};
    var looks = next.el_size;
    looks.classic = isObj(looks.classic) ? looks.classic : {};
    var id = 'box' + (i + 1);
    var one = Object.assign({}, looks.classic[id]);
    if (v === 100) delete one[dim];
    else one[dim] = v;
    if (Object.keys(one).length) looks.classic[id] = one;
    else delete looks.classic[id];
    if (!Object.keys(looks.classic).length) delete looks.classic;
    return next;
  }

  // Per shown box, the size it really gets on the chosen page size, in percent.
  function shownSizes(cur, Logic) {
    var L = Logic || root.StreamLogic || require('./stream_logic.js');
    var column = Geom.geom(cur.aspect, cur.box_w_pct).column;
    var boxes = cur.boxes.slice(0, cur.right_boxes);
    var sizes = isObj(cur.el_size) && isObj(cur.el_size.classic) ? cur.el_size.classic : {};
    return L.boxRects(column, boxes, sizes).map(function (r) { return r.shown; });
  }

  // "shown at <n> %" for a box size the column could not give, else empty.
  function shownNote(want, got) { return want === got ? '' : 'shown at ' + got + ' %'; }

  function reset(cur) {
    var fresh = Features.normalize({});
    var next = copy(cur);
    RESET_KEYS.forEach(function (k) { next[k] = copy(fresh[k]); });
    return next;
  }

  var StreamSettingsEdit = {
    kindOptions: kindOptions, setKind: setKind, listKey: listKey, listOf: listOf, withList: withList, choices: choices,
    locked: locked, setShown: Show.setShown, nudge: Show.nudge, moveBefore: Show.moveBefore, boxSize: boxSize,
    setBoxSize: setBoxSize, shownSizes: shownSizes, shownNote: shownNote, setBoxKey: setBoxKey, setShow: setShow, reset: reset,
    RESET_KEYS: RESET_KEYS, REL_NAMES: REL_NAMES
  };

  root.StreamSettingsEdit = StreamSettingsEdit;
  if (typeof module === 'object' && module.exports) module.exports = StreamSettingsEdit;
})(typeof window !== 'undefined' ? window : globalThis);
