// The stream page's scrolling standings box: the Standings overlay's own rows, with
// the box's columns, every car, no grouping or headers, flashing off, each shown cell
// turned into text, and the car the page is about pinned below. The Standings modules
// are the page's: looked up when used.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var DASH = '\u2014';
  var HEADS = {
    pos: 'P', name: 'Driver', gap_leader: 'Gap', pos_gain: '+/-', interval: 'Int', gap: 'Gap', last_lap: 'Last',
    best_lap: 'Best', num: '#', irating: 'iR', license: 'Lic', tyre: 'Tyre', pit_stops: 'Stops', pit_lap: 'Pit',
    pit_time: 'Pit t', pit_since: 'Stint', incidents: 'Inc', team: 'Team', lap_delta: 'Delta', lap_delta_3: '3\u0394',
    avg_five: 'Avg5', avg_ten: 'Avg10', pit_box: 'Box', push_pass: 'P2P', joker: 'Jkr', ir_change: 'iR+/-'
  };
  var OFF = ['column_names', 'group_by_class', 'class_headers', 'battle_flash', 'flash_pit_pills', 'combine_pos_num',
    'combine_lic_ir', 'combine_pit'];
  var ON = ['show_all_cars', 'highlight_me', 'irating_change'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function part(name) {
    var m = root[name];
    if (!m) throw new Error(name + ' is not loaded');
    return m;
  }

  function toneOf(v) {
    if (v.tone) return v.tone;
    var dir = isObj(v.change) ? v.change.dir : v.dir;
    return dir === 'up' ? 'gained' : dir === 'down' ? 'lost' : '';
  }

  // One shown cell as text: a missing value is a dash (the name stays empty).
  function cellText(key, v, row) {
    if (v === null || v === undefined || v === '' || v === false) return { text: key === 'name' ? '' : DASH };
    switch (key) {
      case 'flag': return { text: '', flag: String(v) };
      case 'class_color': return { text: '', color: row.classColor || '', token: row.classToken || '' };
      case 'tyre': return { text: v.letter + (v.laps !== null && v.laps !== undefined ? ' ' + v.laps + 'L' : ''), tok: v.token || 'tyre_' + v.c };
      case 'lap_delta_3': return { text: v.text, parts: v.slots.map(function (s) { return { text: s.text, tone: s.tone }; }) };
      case 'irating': return { text: v.text + (isObj(v.change) ? ' ' + v.change.text : ''), tone: toneOf(v) };
      case 'status': return { text: v.text, tone: v.kind };
      default:
        if (typeof v === 'string' || typeof v === 'number') return { text: String(v) };
        return { text: typeof v.text === 'string' ? v.text : DASH, tone: toneOf(v) };
    }
  }

  // The Standings section the box computes with (made again only when the columns change:
  // its logic normalises a section once per object): the chosen columns on in every session
  // kind and first in the order, its layout stamps current so no migration runs.
  var made = { key: null, section: null };
  function sectionOf(cols, penaltyFlags, list) {
    var own = isObj(list) ? [list.sessions, list.col_styles] : null;
    var key = JSON.stringify([cols, penaltyFlags !== false, own]);
    if (made.key !== key) made = { key: key, section: build(cols, penaltyFlags, list) };
    return made.section;
  }

  // The columns of a box's own list: its content rows that are on, in order.
  function colsOf(list) {
    var f = isObj(list) && isObj(list.features) ? list.features : {};
    var content = isObj(list) && Array.isArray(list.content) ? list.content : [];
    return content.filter(function (id) { return f[id] === true && id.indexOf('col_') === 0; }).map(function (id) { return id.slice(4); });
  }

  // list: the box's own list, whose sessions and column styles win.
  function build(cols, penaltyFlags, list) {
    var SF = part('StandingsFeatures');
    var features = {};
    Registry.WHEN_IDS.forEach(function (id) { features[id] = true; });
    OFF.forEach(function (id) { features[id] = false; });
    ON.forEach(function (id) { features[id] = true; });
    features.num_driver_flag = penaltyFlags !== false;
    var sessions = {};
    SF.COLUMNS.forEach(function (k) {
      var on = cols.indexOf(k) >= 0;
      features['col_' + k] = on;
      if (on) sessions['col_' + k] = { race: true, quali: true, practice: true };
    });
    var rest = SF.COLUMNS.filter(function (k) { return cols.indexOf(k) < 0; });
    var own = isObj(list) && isObj(list.sessions) ? list.sessions : {};
    Object.keys(sessions).forEach(function (id) { if (isObj(own[id])) sessions[id] = Object.assign(sessions[id], own[id]); });
    return {
      features: features, sessions: sessions, col_styles: isObj(list) && isObj(list.col_styles) ? list.col_styles : {}, content: cols.concat(rest).map(function (k) { return 'col_' + k; }),
      layout_v: SF.LAYOUT_V, quali_v: SF.QUALI_V, irq_v: SF.IRQ_V
    };
  }

  // cols: the box's columns; ctx: decimals, units, deltaMinusGains, own, colors, sample,
  // penaltyFlags, list (the box's own list). -> {cols: [{key, head}], rows, pinned} or null (the box waits).
  function standingsBox(frame, cols, ctx) {
    var c = isObj(ctx) ? ctx : {};
    if (!Array.isArray(cols) || !cols.length) return null;
    var v = part('StandingsLogic').compute(frame, sectionOf(cols, c.penaltyFlags, c.list), {
      decimals: c.decimals, units: c.units, deltaMinusGains: !!c.deltaMinusGains, own: c.own, colors: c.colors,
      sample: !!c.sample, now: c.now
    });
    if (!v || v.visible === false) return null;
    var shown = v.columns.filter(function (k) { return cols.indexOf(k) >= 0; });
    var rows = [];
    var pinned = null;
    v.rows.forEach(function (r) {
      if (r.kind !== 'car' && r.kind !== 'me') return;
      var out = { idx: r.idx, me: r.kind === 'me', classColor: r.classColor, classToken: r.classToken, cells: {} };
      shown.forEach(function (k) { out.cells[k] = cellText(k, r.cells[k], r); });
      if (out.cells.name && r.cells.status && r.cells.status.kind === 'tow') out.cells.name.tag = 'TOW';
      if (r.penalty) out.penalty = r.penalty;
      rows.push(out);
      if (out.me) pinned = out;
    });
    if (!rows.length) return null;
    return { cols: shown.map(function (k) { return { key: k, head: HEADS[k] || '' }; }), rows: rows, pinned: pinned };
  }

  var StreamStandings = { standingsBox: standingsBox, cellText: cellText, colsOf: colsOf, HEADS: HEADS };

  root.StreamStandings = StreamStandings;
  if (typeof module === 'object' && module.exports) module.exports = StreamStandings;
})(typeof window !== 'undefined' ? window : globalThis);
