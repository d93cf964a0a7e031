// A content box: one box of a stream page that shows another overlay, built by that
// overlay's own session and drawn by its own renderer, smaller, in the page's theme and
// zoomed to fit. The hosted families are reached through their page globals when used;
// their sections are only read. Also here: the kinds and their names, the Data Block
// picker's list and the page tracker (stream_box_tracker) under its own names.
(function (root) {
  'use strict';

  var Tracker = root.OmbrikBoxTracker || require('./stream_box_tracker.js');

  // kind, picker name, title, subtitle, weight, source section
  var TABLE = [
    ['chat', 'Multi Chat', 'Multi Chat', 'Live', 2, 'chat'],
    ['datablock', 'Data Block', 'Data Block', '', 1, 'datablocks'],
    ['incidents', 'Incident tracker', 'Incidents', 'This session', 2, 'incidents'],
    ['battle', 'Battle card', 'Battle', 'Gap', 1, 'battle'],
    ['trackmap', 'Track Map', 'Track Map', 'Live', 2, 'trackmap'],
    ['rejoin', 'Track Rejoin', 'Rejoin', 'Track ahead', 1, 'rejoin'],
    ['blindspot', 'Blind Spot', 'Blind Spot', 'Spotter', 1, 'blindspot'],
    ['relative', 'Relative', 'Relative', 'Live', 2, 'relative'],
    ['standings_panel', 'Standings (the Standings look)', 'Standings', 'Live', 2, 'standings'],
    ['fuel', 'Fuel Calculator', 'Fuel', 'Calculator', 1, 'fuel'],
    ['delta', 'Delta', 'Delta', 'Live', 1, 'delta'],
    ['wind', 'Wind', 'Wind', 'On your car', 1, 'wind'],
    ['pitdash', 'Pit Dash', 'Pit Dash', 'Live', 1, 'pitdash'],
    ['trackstatus', 'Track Status', 'Track Status', 'Live', 1, 'trackstatus'],
    ['radio', "Who's Talking", "Who's Talking", 'Live', 1, 'radio'],
    ['gforce', 'G-Force', 'G-Force', 'Live', 1, 'gforce'],
    ['heartrate', 'Heart Rate', 'Heart Rate', 'Live', 1, 'heartrate']
  ];
  var KINDS = TABLE.map(function (r) { return r[0]; });
  var NAMES = {};
  var TITLES = {};
  var WEIGHT = {};
  var SOURCE = {};
  TABLE.forEach(function (r) {
    NAMES[r[0]] = r[1];
    TITLES[r[0]] = [r[2], r[3]];
    WEIGHT[r[0]] = r[4];
    SOURCE[r[0]] = r[5];
  });
  var EMPTY = {
    chat: 'No messages yet',
    incidents: 'No incidents yet',
    gone: 'This Data Block is gone. Pick another one in this box, or add it back in Data Blocks settings.',
    none: 'No Data Blocks yet. Add one in Data Blocks settings.'
  };
  // The panel kinds: their session, renderer and the renderer's root class.
  var PANELS = {
    relative: ['RelativeSession', 'RelativeRender', 'ov'],
    standings_panel: ['StandingsSession', 'OmbrikTableRender', 'ov'],
    fuel: ['FuelSession', 'FuelRender', 'ov'],
    delta: ['DeltaSession', 'DeltaRender', 'dl'],
    wind: ['WindSession', 'WindRender', 'wd'],
    trackstatus: ['TrackStatusSession', 'TrackStatusRender', 'ts'],
    radio: ['RadioSession', 'RadioRender', 'rd'],
    gforce: ['GForceSession', 'GForceRender', 'gf'],
    heartrate: ['HeartRateSession', 'HeartRateRender', 'hr']
  };
  var TABLES = { relative: true, standings_panel: true };
  var TABLE_HOSTS = Object.keys(TABLES).map(function (k) { return 'cbx-' + k; });
  var PLACE = ['visible', 'show_in_car', 'show_spotting', 'show_garage', 'show_spectating'];
  var ZOOM_MIN = 0.1;
  var MAP_RATIO = 2;
  var MAP_MAX = 3;
  var BLOCK_MAX = 2;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function live(f) { return isObj(f) && Array.isArray(f.cars) && isObj(f.session); }
  function part(name) {
    var m = root[name];
    if (!m) throw new Error(name + ' is not loaded');
    return m;
  }
  function isKind(kind) { return KINDS.indexOf(kind) >= 0; }

  var pageSections = {};
  function setSections(s) { pageSections = isObj(s) ? s : {}; }
  function sections() { return pageSections; }

  // The section with its place switches on: the stream page's own rule decides instead.
  function placed(section, more) {
    var st = Object.assign({}, isObj(section) ? section : {});
    st.features = Object.assign({}, isObj(st.features) ? st.features : {});
    PLACE.forEach(function (k) { st.features[k] = true; });
    return Object.assign(st, more || {});
  }

  function shown(section) { return placed(section, null); }

  // The box's own "What to show on stream" list laid over the desktop section, when the
  // page has that module.
  function listed(kind, box, section) {
    var S = root.OmbrikBoxShow;
    var own = isObj(box) && isObj(box.show_by_kind) ? box.show_by_kind[kind] : null;
    if (!S || !isObj(own)) return { section: section, empty: false };
    return { section: S.apply(kind, own, section), empty: !!S.empty(kind, own) };
  }

  var WAIT = { waiting: true };
  function hidden(v) { return !isObj(v) || v.visible === false; }
  function made(kind, r, more) { return Object.assign({ kind: kind, v: r.view, colors: r.colors }, more || {}); }

  function panelView(kind, box, c, o) {
    var L = listed(kind, box, c.section);
    if (L.empty) return WAIT;
    var spec = PANELS[kind];
    var r = part(spec[0]).build(shown(L.section), c.theme, Object.assign({}, o, { reading: c.x.hr, stats: c.x.hrStats }));
    if (!r || hidden(r.view)) return WAIT;
    r.view.scale = 1;
    r.view.opacity = 1;
    return made(kind, r, { cls: spec[2] });
  }

  function chatView(box, c, o) {
    var r = part('ChatSession').build(c.section, c.theme, Object.assign({}, o, { chat: c.x.chat, layout: 'side' }));
    if (!r || !isObj(r.view)) return WAIT;
    r.view.scale = 1;
    r.view.opacity = 1;
    if (!o.sample && (!Array.isArray(r.view.lines) || !r.view.lines.length)) return { kind: 'chat', empty: EMPTY.chat };
    return made('chat', r);
  }

  function incidentsView(c, o) {
    var I = part('IncidentsLogic');
    var st = placed(c.section, null);
    st.features.live_popup = false;
    var tr = c.x.inc || I.tracker().state;
    var r = part('IncidentsSession').build(st, c.theme, Object.assign({}, o, { tracker: tr, open: true }));
    if (!r || hidden(r.view)) return WAIT;
    if (!o.sample && Array.isArray(r.view.entries) && !r.view.entries.length) return { kind: 'incidents', empty: EMPTY.incidents };
    r.view.expanded = true;
    r.view.note = null;
    return made('incidents', r);
  }

  function battleView(c, o) {
    var x = c.x;
    var r = part('BattleSession').build(c.section, c.theme, Object.assign({}, o, {
      trend: x.trend, hold: x.hold, popup: x.bpop, sectors: typeof x.bsec === 'function' && o.frame ? x.bsec(o.frame) : null
    }));
    // No car close enough and no pop-up: the box waits, it never makes a card up.
    if (!r || hidden(r.view) || (!r.view.show && !r.view.popup)) return WAIT;
    return made('battle', r);
  }

  function mapView(c, o) {
    var r = part('TrackMapSession').build(shown(c.section), c.theme,
      Object.assign({}, o, { track: c.x.track, logo: c.x.tmLogo }));
    if (!r || hidden(r.view)) return WAIT;
    r.view.nobg = true;
    return made('trackmap', r);
  }

  function rejoinView(c, o) {
    var r = part('RejoinSession').build(shown(c.section), c.theme,
      Object.assign({}, o, { tracker: c.x.rj, sample: o.sample ? 'hazard' : false }));
    if (!r || hidden(r.view) || r.view.show === false) return WAIT;
    return made('rejoin', r);
  }

  function blindView(c, o) {
    var st = shown(c.section);
    var r = part('BlindSpotSession').build(st, c.theme, Object.assign({}, o, { sample: o.sample ? 'one' : false }));
    if (!r || hidden(r.view)) return WAIT;
    // The box's own walls drawing takes the frame (and the section to build again with).
    return made('blindspot', r, { frame: o.frame, section: st, theme: c.theme });
  }

  function pitView(box, c, o) {
    var L = listed('pitdash', box, c.section);
    if (L.empty) return WAIT;
    var st = shown(L.section);
    st.features.view_pit = false;
    st.features.view_timing = false;
    st.start_view = 'drive';
    var r = part('PitDashSession').build(st, c.theme, Object.assign({}, o, { model: c.x.pdModel, state: c.x.pd }));
    if (!r || hidden(r.view)) return WAIT;
    r.view.stream = true;
    r.view.vertical = !!c.tiktok;
    r.view.focus = false;
    return made('pitdash', r);
  }

  // A Data Block: a field picked for this box, else the saved block (kept by id while it
  // is gone), else the first; shown even when its own window is hidden.
  function blockView(box, c, o) {
    var DF = part('DataBlocksFeatures');
    var Fields = root.OmbrikFields;
    var n = DF.normalize(c.section);
    var b = isObj(box) ? box : {};
    var holder;
    var label;
    if (b.field && Fields && Fields.get(b.field)) {
      holder = DF.instance({ block: { field: b.field }, colors: n.colors, pill_shape: n.pill_shape });
      label = Fields.get(b.field).label;
    } else {
      if (!n.blocks.length) return { kind: 'datablock', empty: EMPTY.none };
      var blk = b.block_id || b.inst_id ? DF.resolve(n, b) : n.blocks[0];
      if (!blk) return { kind: 'datablock', empty: EMPTY.gone };
      holder = DF.instance({ block: Object.assign({}, blk, { shown: true }), id: blk.id, colors: n.colors,
        pill_shape: n.pill_shape, features: n.features });
      label = DF.title(blk);
    }
    holder.features = Object.assign({}, holder.features, { visible: true });
    var one = holder.blocks[0];
    var r = part('DataBlocksSession').build(holder, c.theme, Object.assign({}, o, { block: one.id, moving: true }));
    if (!r || hidden(r.view) || !r.view.block) return WAIT;
    return made('datablock', r, { label: label, rect: DF.sizeOf(one) });
  }

  // kind, saved box, context {frame, theme, sample, now, tiktok, and the tracker's ctx()}.
  function view(kind, box, context) {
    if (!isKind(kind)) return null;
    var ctx = isObj(context) ? context : {};
    var sample = !!ctx.sample;
    var frame = sample ? null : live(ctx.frame) ? ctx.frame : null;
    var secs = isObj(ctx.sections) ? ctx.sections : pageSections;
    var c = { theme: isObj(ctx.theme) ? ctx.theme : {}, x: ctx, tiktok: !!ctx.tiktok, section: secs[SOURCE[kind]] || {} };
    var o = { frame: frame, now: isNum(ctx.now) ? ctx.now : 0, sample: sample };
    if (!sample && !frame && kind !== 'chat') return WAIT;
    try {
      var out;
      if (PANELS[kind]) out = panelView(kind, box, c, o);
      else if (kind === 'chat') out = chatView(box, c, o);
      else if (kind === 'incidents') out = incidentsView(c, o);
      else if (kind === 'battle') out = battleView(c, o);
      else if (kind === 'trackmap') out = mapView(c, o);
      else if (kind === 'rejoin') out = rejoinView(c, o);
      else if (kind === 'blindspot') out = blindView(c, o);
      else if (kind === 'pitdash') out = pitView(box, c, o);
      else out = blockView(box, c, o);
      return out === WAIT ? { waiting: true } : out;
    } catch (err) {
      return { waiting: true };
    }
  }

  // ---- drawing ----

  function setVars(node, vars) {
    if (!isObj(vars)) return;
    Object.keys(vars).forEach(function (k) { node.style.setProperty(k, String(vars[k])); });
  }

  function gridVars(node, v) {
    var G = root.OmbrikGrid;
    if (G && typeof G.cssVars === 'function') setVars(node, G.cssVars(v.colors || {}, { bgOpacity: v.v && v.v.bgOpacity }));
  }

  function drawPanel(doc, inner, v) {
    var spec = PANELS[v.kind];
    var R = part(spec[1]);
    var panel = doc.createElement('div');
    panel.className = spec[2];
    inner.appendChild(panel);
    if (TABLES[v.kind]) {
      R.draw({ view: v.v, colors: v.colors }, panel);
      return;
    }
    if (typeof R.cssVars === 'function') setVars(panel, R.cssVars(v.colors, v.v));
    R.draw(doc, panel, v.v, v.kind === 'wind' ? Date.now() : v.colors, v.colors);
  }

  // The incident list never takes a click on a stream.
  function untapped(node) {
    Array.prototype.forEach.call(node.querySelectorAll('[title], [class*="jump"], [class*="toggle"]'), function (n) {
      n.removeAttribute('title');
      Array.prototype.slice.call(n.classList).forEach(function (k) { if (/jump|toggle/.test(k)) n.classList.remove(k); });
    });
  }

  function drawMap(doc, inner, v, box) {
    var M = root.OmbrikStreamMap && root.OmbrikStreamMap.page;
    if (v.slot && M) {
      inner.classList.add('cbx-live');
      M.attach(doc, inner, v.slot, v, box);
      return;
    }
    var R = part('TrackMapRender');
    setVars(inner, R.cssVars(v.colors, v.v));
    R.draw(doc, inner, v.v, { colors: v.colors, now: Date.now(), ratio: MAP_RATIO, bare: true });
  }

  // One persistent walls drawing per box id: its tracker keeps the frames.
  var spots = {};
  function drawBlind(doc, inner, v, box) {
    var R = part('BlindSpotRender');
    var key = v.slot || '';
    var at = key && spots[key];
    if (!at || at.doc !== doc) {
      at = { doc: doc, node: doc.createElement('div') };
      at.drawing = R.streamAttach(doc, at.node, box ? { w: box.w, h: box.h } : null);
      if (key) spots[key] = at;
    }
    inner.appendChild(at.node);
    var L = root.BlindSpotLogic;
    var r = { view: v.v, colors: v.colors };
    if (v.frame && L && typeof L.sampleOfFrame === 'function') {
      var t = Date.now();
      at.drawing.tracker.step(L.sampleOfFrame(v.frame), t);
      r = part('BlindSpotSession').build(v.section, v.theme, { frame: v.frame, snap: at.drawing.tracker.snapshot(t) });
    }
    at.drawing.draw(r.view, r.colors);
  }

  function drawBlock(doc, inner, v) {
    var layer = doc.createElement('div');
    layer.className = 'cbx-block';
    layer.style.width = v.rect.w + 'px';
    layer.style.height = v.rect.h + 'px';
    inner.appendChild(layer);
    var R = part('DataBlocksRender');
    setVars(layer, R.colorVars(v.colors));
    R.draw(doc, layer, v.v);
  }

  // body: the box's body element; v: a view of `view`; box: the body's size {w, h}.
  function draw(doc, body, v, box) {
    var host = doc.createElement('div');
    host.className = 'cbx cbx-' + v.kind;
    var inner = doc.createElement('div');
    inner.className = 'cbx-in';
    host.appendChild(inner);
    body.appendChild(host);
    if (typeof v.empty === 'string') {
      inner.textContent = v.empty;
      host.classList.add('cbx-empty');
      return host;
    }
    try {
      gridVars(host, v);
      if (PANELS[v.kind]) drawPanel(doc, inner, v);
      else if (v.kind === 'trackmap') drawMap(doc, inner, v, box);
      else if (v.kind === 'blindspot') drawBlind(doc, inner, v, box);
      else if (v.kind === 'datablock') drawBlock(doc, inner, v);
      else if (v.kind === 'incidents') {
        var list = inner.appendChild(doc.createElement('div'));
        list.className = 'inc-panel';
        part('IncidentsRender').draw({ view: v.v, colors: v.colors }, list);
        untapped(list);
      } else {
        var R = part({ chat: 'ChatRender', battle: 'BattleRender', rejoin: 'RejoinRender', pitdash: 'PitDashRender' }[v.kind]);
        if (typeof R.cssVars === 'function') setVars(inner, R.cssVars(v.colors, v.v));
        R.draw(doc, inner, v.v, {});
        if (v.kind === 'pitdash') Array.prototype.forEach.call(inner.querySelectorAll('.pd-pit'), function (n) { n.remove(); });
      }
    } catch (err) {
      inner.textContent = '';
    }
    return host;
  }

  // The inner element zoomed to its box: never below 0.1, never above `largest`.
  function fit(host, inner, largest) {
    var max = isNum(largest) && largest > 0 ? largest : 1;
    inner.style.zoom = '';
    var bw = host.clientWidth;
    var bh = host.clientHeight;
    var cw = inner.scrollWidth;
    var ch = inner.scrollHeight;
    if (!(bw > 0 && bh > 0 && cw > 0 && ch > 0)) return 1;
    var z = Math.max(ZOOM_MIN, Math.floor(Math.min(max, bw / cw, bh / ch) * 100) / 100);
    if (z !== 1) inner.style.zoom = String(z);
    return z;
  }

  // The rows of a drawn table, the farthest from yours first (from the bottom up when yours
  // is not among them).
  function dropOrder(inner) {
    var rows = Array.prototype.filter.call(inner.querySelectorAll('.rv-body > *'), function (r) {
      return !r.classList.contains('rv-sizer');
    });
    var me = -1;
    rows.forEach(function (r, i) { if (me < 0 && r.classList.contains('rv-me')) me = i; });
    var at = rows.map(function (r, i) { return i; });
    at.sort(function (a, b) {
      var da = me < 0 ? a : Math.abs(a - me);
      var db = me < 0 ? b : Math.abs(b - me);
      return db - da || b - a;
    });
    return at.map(function (i) { return rows[i]; });
  }

  // A table (the Relative, the Standings) fills its box's width, so a stream can read it;
  // the rows that then do not fit its height are left out, the farthest from yours first.
  // Only a table that would still not fit with one row left is zoomed down to its height.
  function fitTable(host, inner) {
    inner.style.zoom = '';
    var order = dropOrder(inner);
    order.forEach(function (r) { if (r.style.display === 'none') r.style.display = ''; });
    var bw = host.clientWidth;
    var bh = host.clientHeight;
    if (!(bw > 0 && bh > 0 && inner.scrollWidth > 0 && inner.scrollHeight > 0)) return 1;
    var z = Math.min(1, bw / inner.scrollWidth);
    var left = order.length;
    while (left > 1 && inner.scrollHeight * z > bh + 0.5) {
      // The rows are about one height: as many as the excess are taken out at once, then
      // one by one (a left-out row may narrow the table and so change the zoom).
      var rowH = order[order.length - 1].offsetHeight || 1;
      var n = Math.max(1, Math.min(left - 1, Math.floor((inner.scrollHeight * z - bh) / (rowH * z))));
      for (var i = 0; i < n; i++) order[order.length - left + i].style.display = 'none';
      left -= n;
      z = Math.min(1, bw / inner.scrollWidth);
    }
    z = Math.max(ZOOM_MIN, Math.floor(Math.min(z, bh / inner.scrollHeight) * 100) / 100);
    if (z !== 1) inner.style.zoom = String(z);
    return z;
  }

  // Every content box of a page zoomed to its box; empty and live Track Map boxes stay.
  function fitAll(page) {
    Array.prototype.forEach.call(page.querySelectorAll('.cbx'), function (host) {
      if (host.classList.contains('cbx-empty') || host.querySelector('.cbx-live')) return;
      var inner = host.querySelector('.cbx-in');
      if (!inner) return;
      if (TABLE_HOSTS.some(function (c) { return host.classList.contains(c); })) {
        fitTable(host, inner);
        return;
      }
      var largest = host.classList.contains('cbx-datablock') ? BLOCK_MAX : host.classList.contains('cbx-trackmap') ? MAP_MAX : 1;
      fit(host, inner, largest);
    });
  }

  // Every block of the Data Blocks section, for the box's picker.
  function blockList(section) {
    var DF = root.DataBlocksFeatures;
    if (!DF) return [];
    return DF.normalize(section).blocks.map(function (b) {
      return { block: b.id, label: DF.title(b) + (b.shown === false ? ' (hidden)' : '') };
    });
  }

  function sweepSpots(kept) {
    Object.keys(spots).forEach(function (k) { if (!kept[k]) delete spots[k]; });
  }

  var OmbrikContentBox = {
    view: view, draw: draw, fit: fit, fitTable: fitTable, fitAll: fitAll, create: Tracker.create, watch: Tracker.watch, blockList: blockList,
    isKind: isKind, setSections: setSections, sections: sections, sweepSpots: sweepSpots, KINDS: KINDS, NAMES: NAMES,
    TITLES: TITLES, WEIGHT: WEIGHT, EMPTY: EMPTY, SOURCE: SOURCE
  };

  root.OmbrikContentBox = OmbrikContentBox;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikContentBox;
})(typeof window !== 'undefined' ? window : globalThis);
