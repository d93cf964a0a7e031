// Each stream box's own "What to show on stream" list, kept apart from the desktop
// overlay's: a column list (rows on or off, their order, sessions, styles) for the
// Relative and Standings, one switch per display field for the panels, an item list for
// the page's own item boxes. Without a list the box mirrors the desktop overlay; the
// lists come from each hosted overlay's own registry, looked up when used.
(function (root) {
  'use strict';

  var V = 1;
  var MAP_MAX = 30;
  var COLUMNS = { relative: 'RelativeFeatures', standings_panel: 'StandingsFeatures', standings: 'StandingsFeatures' };
  var FIELDS = {
    fuel: 'FuelFeatures', delta: 'DeltaFeatures', wind: 'WindFeatures', trackstatus: 'TrackStatusFeatures',
    radio: 'RadioFeatures', gforce: 'GForceFeatures', heartrate: 'HeartRateFeatures', pitdash: 'PitDashFeatures'
  };
  var SECTION = {
    relative: 'relative', standings_panel: 'standings', standings: 'standings', fuel: 'fuel', delta: 'delta', wind: 'wind',
    trackstatus: 'trackstatus', radio: 'radio', gforce: 'gforce', heartrate: 'heartrate', pitdash: 'pitdash'
  };
  var ITEMS = ['session', 'laps', 'card'];
  var GROUPS = ['content', 'header', 'footer'];
  var SESSION_KEYS = ['race', 'quali', 'practice'];
  // The layout stamps a column registry may have: set to its current ones, a list that is
  // already current never goes through a layout migration.
  var STAMPS = [['layout_v', 'LAYOUT_V'], ['quali_v', 'QUALI_V'], ['irq_v', 'IRQ_V']];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function has(o, k) { return isObj(o) && Object.prototype.hasOwnProperty.call(o, k); }
  function copy(v) { return v === undefined ? undefined : JSON.parse(JSON.stringify(v)); }

  function typeOf(kind) {
    if (has(COLUMNS, kind)) return 'columns';
    if (has(FIELDS, kind)) return 'fields';
    return ITEMS.indexOf(kind) >= 0 ? 'items' : 'none';
  }

  function registry(kind) {
    var name = has(COLUMNS, kind) ? COLUMNS[kind] : has(FIELDS, kind) ? FIELDS[kind] : null;
    return name && root[name] ? root[name] : null;
  }

  function sectionOf(kind) { return has(SECTION, kind) ? SECTION[kind] : null; }

  function fieldGroup(kind) { return kind === 'pitdash' ? 'drive' : 'display'; }

  // The ids a list holds: rows by group for columns, switches for fields.
  function listIds(kind) {
    var R = registry(kind);
    var type = typeOf(kind);
    if (!R) return null;
    if (type === 'columns') {
      var out = {};
      GROUPS.forEach(function (g) { out[g] = (R.ORDER && R.ORDER[g] || []).slice(); });
      return out;
    }
    return R.FEATURES.filter(function (f) { return f.group === fieldGroup(kind); }).map(function (f) { return f.id; });
  }

  function rowIds(kind) {
    var ids = listIds(kind);
    return ids ? ids.content.concat(ids.header, ids.footer) : [];
  }

  // The list keys of a normalised column section, filtered to its row ids; the Relative
  // and Standings pages' own "Stream" ticks stay with those pages.
  function columnList(kind, n, styles) {
    var rows = rowIds(kind);
    var out = { v: V, features: {}, sessions: {}, col_styles: styles ? copy(n.col_styles) : {} };
    rows.forEach(function (id) {
      if (typeof n.features[id] === 'boolean') out.features[id] = n.features[id];
      if (isObj(n.sessions[id])) out.sessions[id] = sessionOf(n.sessions[id]);
    });
    GROUPS.forEach(function (g) { out[g] = n[g].filter(function (id) { return rows.indexOf(id) >= 0; }); });
    return out;
  }

  function sessionOf(s) {
    var o = {};
    SESSION_KEYS.forEach(function (k) { if (typeof s[k] === 'boolean') o[k] = s[k]; });
    return o;
  }

  function stamped(R, raw) {
    var n = Object.assign({}, raw);
    STAMPS.forEach(function (s) { if (typeof R[s[1]] === 'number') n[s[0]] = R[s[1]]; });
    return n;
  }

  // A saved list cleaned for its kind, or null when there is none. Where its overlay's
  // registry is not loaded the list is kept as saved, so no page's save ever drops it.
  function fix(kind, raw, itemIds) {
    var type = typeOf(kind);
    if (!isObj(raw) || type === 'none') return null;
    if (type === 'items') {
      if (!Array.isArray(raw.items)) return null;
      var known = Array.isArray(itemIds) ? itemIds : [];
      var items = [];
      raw.items.forEach(function (id) { if (known.indexOf(id) >= 0 && items.indexOf(id) < 0) items.push(id); });
      return { v: V, items: items };
    }
    var R = registry(kind);
    if (!R) return copy(raw);
    if (type === 'fields') {
      var ids = listIds(kind);
      var saved = isObj(raw.features) ? raw.features : {};
      var f = {};
      ids.forEach(function (id) { if (typeof saved[id] === 'boolean') f[id] = saved[id]; });
      return { v: V, features: f };
    }
    var out = columnList(kind, R.normalize(stamped(R, raw)), isObj(raw.col_styles));
    if (raw.from_cols === true) out.from_cols = true;
    return out;
  }

  // The 16:9 scrolling standings box's starting list from its older column keys: those
  // columns on in every session, in their order, header and footer empty.
  function fromCols(columns) {
    var R = registry('standings');
    if (!R) return null;
    var keys = (Array.isArray(columns) ? columns : []).filter(function (k, i, a) {
      return typeof k === 'string' && a.indexOf(k) === i;
    });
    var on = keys.map(function (k) { return 'col_' + k; });
    var n = R.normalize(stamped(R, {}));
    var out = columnList('standings', n, false);
    Object.keys(out.features).forEach(function (id) { out.features[id] = on.indexOf(id) >= 0; });
    on = on.filter(function (id) { return out.content.indexOf(id) >= 0; });
    out.content = on.concat(out.content.filter(function (id) { return on.indexOf(id) < 0; }));
    Object.keys(out.sessions).forEach(function (id) { out.sessions[id] = { race: true, quali: true, practice: true }; });
    out.from_cols = true;
    return out;
  }

  // A box's lists by kind. A box saved before there were lists gets its standings list
  // from its older columns once; from then on the map carries its version.
  function fixMap(raw, box) {
    var out = { v: V };
    var r = isObj(raw) ? raw : {};
    var b = isObj(box) ? box : {};
    var n = 0;
    Object.keys(r).forEach(function (kind) {
      if (n >= MAP_MAX || typeOf(kind) === 'none') return;
      var list = fix(kind, r[kind], itemIdsOf(kind));
      if (!list) return;
      out[kind] = list;
      n++;
    });
    if (r.v !== V && b.kind === 'standings' && !out.standings && Array.isArray(b.cols) && b.cols.length) {
      var start = fromCols(b.cols);
      if (start) out.standings = start;
    }
    return out;
  }

  function itemIdsOf(kind) {
    var F = root.StreamFeatures;
    return ITEMS.indexOf(kind) >= 0 && F ? F.ITEMS : [];
  }

  // The desktop overlay's lists now, as a box list.
  function copyDesktop(kind, desktop, itemIds) {
    var type = typeOf(kind);
    if (type === 'items') return fix(kind, { items: isObj(desktop) && Array.isArray(desktop.items) ? desktop.items : [] }, itemIds);
    var R = registry(kind);
    if (!R) return null;
    var n = R.normalize(isObj(desktop) ? desktop : {});
    if (type === 'fields') {
      var f = {};
      listIds(kind).forEach(function (id) { f[id] = n.features[id] === true; });
      return { v: V, features: f };
    }
    return type === 'columns' ? columnList(kind, n, true) : null;
  }

  // The list a box edits: its own, else the desktop overlay's.
  function current(kind, own, desktop, itemIds) {
    return fix(kind, own, itemIds) || copyDesktop(kind, desktop, itemIds);
  }

  function dropStream(sessions) {
    if (!isObj(sessions)) return {};
    var out = {};
    Object.keys(sessions).forEach(function (id) {
      out[id] = isObj(sessions[id]) ? sessionOf(sessions[id]) : sessions[id];
    });
    return out;
  }

  // The section the box draws with: the desktop section with the box's switches laid over
  // it, and for columns its row orders, sessions and styles; every other key (colours,
  // sizes, the theme) stays the desktop's.
  function apply(kind, own, desktop) {
    var out = copy(isObj(desktop) ? desktop : {});
    var type = typeOf(kind);
    if (type === 'columns') out.sessions = dropStream(out.sessions);
    if (!isObj(own) || (type !== 'columns' && type !== 'fields')) return out;
    out.features = Object.assign({}, isObj(out.features) ? out.features : {}, isObj(own.features) ? own.features : {});
    if (type !== 'columns') return out;
    GROUPS.forEach(function (g) { if (Array.isArray(own[g])) out[g] = own[g].slice(); });
    var sessions = isObj(own.sessions) ? own.sessions : {};
    Object.keys(sessions).forEach(function (id) {
      out.sessions[id] = Object.assign({}, isObj(out.sessions[id]) ? out.sessions[id] : {}, sessionOf(sessions[id]));
    });
    out.col_styles = Object.assign({}, isObj(out.col_styles) ? out.col_styles : {}, isObj(own.col_styles) ? own.col_styles : {});
    // Stamped as current, so the overlay's logic does not migrate the box's lists again.
    var R = registry(kind);
    return R ? stamped(R, out) : out;
  }

  // A list that shows nothing, so the box waits instead of drawing an empty frame.
  function empty(kind, own) {
    if (!isObj(own)) return false;
    var type = typeOf(kind);
    if (type === 'items') return Array.isArray(own.items) && own.items.length === 0;
    var f = isObj(own.features) ? own.features : {};
    if (type === 'fields') {
      var ids = Object.keys(f);
      return ids.length > 0 && ids.every(function (id) { return f[id] === false; });
    }
    if (type === 'columns') {
      return !(Array.isArray(own.content) ? own.content : []).some(function (id) { return f[id] === true; });
    }
    return false;
  }

  // ---- ordered id lists (item lists, the dock's parts) ----

  // `id` shown at the end or hidden; an id in `keep` cannot be hidden.
  function setShown(list, id, on, keep) {
    var at = list.indexOf(id);
    if (on) return at >= 0 ? list.slice() : list.concat([id]);
    if (at < 0 || (keep || []).indexOf(id) >= 0) return list.slice();
    return list.filter(function (x) { return x !== id; });
  }

  function nudge(list, id, dir) {
    var at = list.indexOf(id);
    var to = at + dir;
    if (at < 0 || to < 0 || to >= list.length) return list.slice();
    var out = list.slice();
    out.splice(at, 1);
    out.splice(to, 0, id);
    return out;
  }

  // `id` put before `before`, or at the end when `before` is null; a hidden id is shown.
  function moveBefore(list, id, before) {
    var out = list.filter(function (x) { return x !== id; });
    var at = before === null ? -1 : out.indexOf(before);
    if (at < 0) out.push(id);
    else out.splice(at, 0, id);
    return out;
  }

  var OmbrikBoxShow = {
    typeOf: typeOf, fix: fix, fixMap: fixMap, fromCols: fromCols, current: current, copyDesktop: copyDesktop, apply: apply,
    empty: empty, listIds: listIds, setShown: setShown, nudge: nudge, moveBefore: moveBefore, registry: registry, sectionOf: sectionOf, V: V, MAP_MAX: MAP_MAX
  };

  root.OmbrikBoxShow = OmbrikBoxShow;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikBoxShow;
})(typeof window !== 'undefined' ? window : globalThis);
