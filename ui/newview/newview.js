// The New view's rules, without any page element: its overlay and page lists, the
// app-wide When-to-show rule and how an overlay follows it, the plans that save a
// change of the rule, what is happening now in the sim, and the search.
//
// The app rule lives only in the `newview` section. An overlay follows it while it is
// not marked Custom and its own eight switches equal the rule; an overlay whose
// switches were changed elsewhere (its classic page, the overlay panel) therefore
// simply reads as Custom, and nothing is rewritten until the user picks.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var SECTION = 'newview';
  var ENGINEER = 'ask_engineer';
  var MAX_HITS = 12;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function has(o, k) { return isObj(o) && Object.prototype.hasOwnProperty.call(o, k); }

  // `<base>/<base>_features.js` (or the file named) defines `<Base>Features` (or the global
  // named); the stream frame's registry is `stream_features`.
  function entry(name, title, desc, base, named, file) {
    var b = base || name;
    var global = named || b.split('_').map(function (p) { return p.charAt(0).toUpperCase() + p.slice(1); }).join('') + 'Features';
    return { name: name, title: title, desc: desc, file: file || b + '/' + b + '_features.js', features: global, start: name + '_enabled' };
  }

  var OVERLAYS = [
    entry('relative', 'Relative', 'Cars around you'),
    entry('standings', 'Standings', 'The full field'),
    entry('fuel', 'Fuel Calculator', 'Fuel and pit advice', null, null, 'runtime/fuel_features.js'),
    entry('flag', 'Flags', 'Session and car flags'),
    entry('delta', 'Delta', 'Lap and speed delta'),
    entry('telemetry', 'Telemetry', 'Pedals, steering, shift marker'),
    entry('battle', 'Battle Card', 'The car you are racing'),
    entry('wind', 'Wind', 'Wind speed and direction'),
    entry('chat', 'Multi Chat', 'Twitch, YouTube and TikTok'),
    entry('incidents', 'Incident Tracker', 'Contacts and replay jumps'),
    entry('datablocks', 'Data Blocks', 'Your own data tiles', null, 'DataBlocksFeatures'),
    entry('trackmap', 'Track Map', 'The track and the field', null, 'TrackMapFeatures'),
    entry('pitlimiter', 'Pit Limiter', 'Pit lane speed and tyres', null, 'PitLimiterFeatures'),
    entry('stream_overlays', 'Stream Overlays', '16:9 stream frame', 'stream'),
    entry('tiktok', 'TikTok Stream', '9:16 vertical frame', null, 'TikTokFeatures', 'stream/tiktok_features.js'),
    entry('rejoin', 'Track Rejoin', 'Safe to rejoin the track'),
    entry('blindspot', 'Blind Spot', 'Cars beside you', null, 'BlindSpotFeatures'),
    entry('abs', 'ABS', 'ABS active light'),
    entry('pitdash', 'Pit Dash', 'Pit stop dashboard', null, 'PitDashFeatures'),
    entry('trackstatus', 'Track Status', 'Track wetness and rain', null, 'TrackStatusFeatures'),
    entry('radio', "Who's Talking", 'Who is talking'),
    entry('gforce', 'G-Force', 'Cornering and braking forces', null, 'GForceFeatures'),
    entry('heartrate', 'Heart Rate', 'Your heart rate', null, 'HeartRateFeatures'),
    entry(ENGINEER, 'Engineer', 'Voice engineer')
  ];

  // Loaded one after the other when the window starts; a file that fails is passed over.
  var SCRIPTS = ['runtime/fields_shared.js', 'runtime/gamelogos_shared.js'].concat(OVERLAYS.map(function (o) { return o.file; }));

  var PAGES = [
    { id: 'home', title: 'Home' },
    { id: 'colors', title: 'Colors' },
    { id: 'display', title: 'Display' },
    { id: 'when', title: 'When to show' },
    { id: 'keys', title: 'Keys' },
    { id: 'stream', title: 'Stream' },
    { id: 'updates', title: 'Updates' }
  ];

  // The eight switches in their id order, with the short names used in summaries.
  var WHEN = [
    { id: 'show_in_car', label: 'In the car', line: 'Show it while you are driving.', short: 'In the car' },
    { id: 'show_garage', label: 'In the garage', line: 'Show it while the garage is open.', short: 'In the garage' },
    { id: 'show_spotting', label: 'While spotting', line: 'Show it while you are a spotter.', short: 'Spotting' },
    { id: 'show_spectating', label: 'While spectating', line: 'Show it while you watch another car.', short: 'Spectating' },
    { id: 'show_practice', label: 'In Practice', line: 'Show it in practice and testing.', short: 'Practice' },
    { id: 'show_qualifying', label: 'In Qualifying', line: 'Show it in qualifying.', short: 'Qualifying' },
    { id: 'show_race', label: 'In Race', line: 'Show it in a race.', short: 'Race' },
    { id: 'show_other', label: 'In Warmup / other', line: 'Show it in warmup or any other session type.', short: 'Warmup / other' }
  ];
  var WHEN_IDS = WHEN.map(function (w) { return w.id; });
  // The order the switches are drawn in.
  var WHEN_PAGE = ['show_in_car', 'show_spotting', 'show_garage', 'show_spectating',
    'show_practice', 'show_qualifying', 'show_race', 'show_other'];

  var PLACES = { in_car: 'In the car', garage: 'In the garage', spotting: 'Spotting', spectating: 'Spectating',
    out_of_car: 'Out of the car' };
  var SESSIONS = { practice: 'Practice', qualifying: 'Qualifying', race: 'Race' };

  function overlays(engineerOn) {
    return OVERLAYS.filter(function (o) { return o.name !== ENGINEER || engineerOn === true; });
  }

  function overlay(name) {
    for (var i = 0; i < OVERLAYS.length; i++) if (OVERLAYS[i].name === name) return OVERLAYS[i];
    return null;
  }

  function when(id) {
    for (var i = 0; i < WHEN.length; i++) if (WHEN[i].id === id) return WHEN[i];
    return null;
  }

  // ---- When to show ----

  function ruleOf(nv) {
    var saved = isObj(nv) && isObj(nv.when_rule) ? nv.when_rule : {};
    var out = {};
    WHEN_IDS.forEach(function (id) {
      out[id] = typeof saved[id] === 'boolean' ? saved[id] : Registry.WHEN_DEFAULTS[id] === true;
    });
    return out;
  }

  function switchesOf(RF, raw) {
    var n = RF.normalize(raw);
    var out = {};
    WHEN_IDS.forEach(function (id) { out[id] = !!(n.features && n.features[id] === true); });
    return out;
  }

  function marked(nv, name) {
    return isObj(nv) && isObj(nv.when_custom) && nv.when_custom[name] === true;
  }

  function same(a, b) {
    return WHEN_IDS.every(function (id) { return a[id] === b[id]; });
  }

  function follows(nv, name, RF, raw) {
    return !marked(nv, name) && same(switchesOf(RF, raw), ruleOf(nv));
  }

  // The short names of the switches that are on, or "Never".
  function summary(switches) {
    var on = WHEN.filter(function (w) { return isObj(switches) && switches[w.id] === true; });
    return on.length ? on.map(function (w) { return w.short; }).join(', ') : 'Never';
  }

  // The section as the classic page would save it with these switches: the registry's
  // own setter, one switch at a time, after its normalisation.
  function withSwitches(RF, raw, wanted) {
    var n = RF.normalize(raw);
    WHEN_IDS.forEach(function (id) {
      if (!has(wanted, id) || typeof wanted[id] !== 'boolean') return;
      if ((n.features && n.features[id] === true) !== wanted[id]) n = RF.setOn(n, null, id, wanted[id]);
    });
    return n;
  }

  // A section body as this window saves it: without the keys only the overlay's own page
  // writes (`OWN_PAGE_KEYS`: the data blocks themselves, which the shell also writes into
  // the section while this window is open).
  function bodyOf(RF, n) {
    var keys = isObj(RF) && Array.isArray(RF.OWN_PAGE_KEYS) ? RF.OWN_PAGE_KEYS : [];
    if (!keys.length) return n;
    var out = Object.assign({}, n);
    keys.forEach(function (k) { delete out[k]; });
    return out;
  }

  // A plan is the list of saves it needs, in order: { section, body }, where the body is
  // the keys laid over the section. `listed`: { name, RF, raw } of each listed overlay
  // whose registry is loaded.
  function planRule(nv, id, on, listed) {
    if (WHEN_IDS.indexOf(id) < 0) return [];
    var rule = ruleOf(nv);
    rule[id] = on === true;
    var saves = [{ section: SECTION, body: { when_rule: rule } }];
    (listed || []).forEach(function (o) {
      if (follows(nv, o.name, o.RF, o.raw)) saves.push({ section: o.name, body: bodyOf(o.RF, withSwitches(o.RF, o.raw, rule)) });
    });
    return saves;
  }

  function customWith(nv, name, on) {
    var c = Object.assign({}, isObj(nv) && isObj(nv.when_custom) ? nv.when_custom : {});
    if (on) c[name] = true;
    else delete c[name];
    return c;
  }

  function planCustom(nv, o, custom) {
    var saves = [{ section: SECTION, body: { when_custom: customWith(nv, o.name, custom === true) } }];
    if (custom !== true) {
      var rule = ruleOf(nv);
      if (!same(switchesOf(o.RF, o.raw), rule)) saves.push({ section: o.name, body: bodyOf(o.RF, withSwitches(o.RF, o.raw, rule)) });
    }
    return saves;
  }

  function planSwitch(nv, o, id, on) {
    if (WHEN_IDS.indexOf(id) < 0) return [];
    var saves = [];
    if (!marked(nv, o.name)) saves.push({ section: SECTION, body: { when_custom: customWith(nv, o.name, true) } });
    var wanted = {};
    wanted[id] = on === true;
    saves.push({ section: o.name, body: bodyOf(o.RF, withSwitches(o.RF, o.raw, wanted)) });
    return saves;
  }

  // ---- what is happening now ----

  function now(frame) {
    if (!isObj(frame) || frame.type !== 'frame') return null;
    var place;
    if (frame.in_garage === true) place = 'In the garage';
    else if (frame.is_spotting === true) place = 'Spotting';
    else place = has(PLACES, frame.player_mode) ? PLACES[frame.player_mode] : PLACES.in_car;
    var kind = Registry.sessionKind(frame);
    return { place: place, session: has(SESSIONS, kind) ? SESSIONS[kind] : 'Warmup / other', kind: kind || 'other' };
  }

  // ---- search ----

  function fold(s) {
    return String(s === undefined || s === null ? '' : s).normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
  }

  // Every place of the window a search can reach: { label, where, page, target }. A
  // page of null is a top-bar item (only flashed). `ctx`: overlays (the listed
  // entries), registry(name) (its `<Name>Features` or null), theme, and the modules of
  // the overlay pages and the Colors page when they are loaded.
  function searchIndex(ctx) {
    var c = isObj(ctx) ? ctx : {};
    var list = Array.isArray(c.overlays) ? c.overlays : overlays(false);
    var reg = typeof c.registry === 'function' ? c.registry : function () { return null; };
    var ovMod = has(c, 'overlayPages') ? c.overlayPages : root.OmbrikNewViewOverlay;
    var colorsMod = has(c, 'colors') ? c.colors : root.OmbrikNewViewColors;
    var out = [];
    function add(label, where, page, target) { out.push({ label: label, where: where, page: page, target: target || null }); }
    PAGES.forEach(function (p) { add(p.title, 'Page', p.id, null); });
    list.forEach(function (o) {
      add(o.title, 'Overlay', 'ov:' + o.name, null);
      if (reg(o.name)) add(o.title + ': when to show', 'When to show', 'when', 'nv-when-' + o.name);
    });
    WHEN_PAGE.forEach(function (id) { add(when(id).label, 'When to show: the app rule', 'when', 'nv-rule-' + id); });
    if (colorsMod && typeof colorsMod.searchEntries === 'function') {
      (colorsMod.searchEntries(c.theme) || []).forEach(function (e) { if (isObj(e)) out.push(e); });
    }
    add('Move all', 'Top bar', null, 'nv-top-move');
    add('Hide all', 'Top bar', null, 'nv-top-hide');
    add('Overlay Panel', 'Top bar', null, 'nv-top-panel');
    add('Language', 'Top bar', null, 'nv-top-lang');
    if (ovMod && typeof ovMod.searchEntries === 'function') {
      list.forEach(function (o) {
        var RF = reg(o.name);
        if (!RF) return;
        (ovMod.searchEntries(o.name, RF) || []).forEach(function (e) { if (isObj(e)) out.push(e); });
      });
    }
    return out;
  }

  // The hits for a query, best first, at most 12. `t` translates a page text (the
  // label or place as the user reads it); both languages match.
  function search(index, query, t) {
    var tr = typeof t === 'function' ? t : function (s) { return s; };
    var words = fold(query).split(/\s+/).filter(Boolean);
    if (!words.length) return [];
    var whole = words.join(' ');
    var hits = [];
    (index || []).forEach(function (e, i) {
      if (!isObj(e)) return;
      var label = fold(e.label);
      var tlabel = fold(tr(String(e.label || '')));
      var hay = [label, tlabel, fold(e.where), fold(tr(String(e.where || '')))].join('\n');
      if (!words.every(function (w) { return hay.indexOf(w) >= 0; })) return;
      var rank = label.indexOf(whole) === 0 || tlabel.indexOf(whole) === 0 ? 0
        : (label.indexOf(whole) >= 0 || tlabel.indexOf(whole) >= 0 ? 1 : 2);
      hits.push({ e: e, rank: rank, i: i });
    });
    hits.sort(function (a, b) { return a.rank - b.rank || a.i - b.i; });
    return hits.slice(0, MAX_HITS).map(function (h) { return h.e; });
  }

  var OmbrikNewView = {
    SECTION: SECTION, OVERLAYS: OVERLAYS, bodyOf: bodyOf, SCRIPTS: SCRIPTS, PAGES: PAGES, ENGINEER: ENGINEER,
    WHEN: WHEN, WHEN_IDS: WHEN_IDS, WHEN_PAGE: WHEN_PAGE, MAX_HITS: MAX_HITS,
    overlays: overlays, overlay: overlay, when: when,
    ruleOf: ruleOf, switchesOf: switchesOf, follows: follows, marked: marked, summary: summary,
    withSwitches: withSwitches, planRule: planRule, planCustom: planCustom, planSwitch: planSwitch,
    now: now, fold: fold, searchIndex: searchIndex, search: search
  };

  // ---- Colors: what a clicked colour edits, and the picker's changes as one save ----

  // Looked up on use, so the window's other rules load without the colour modules.
  function Theme() { return root.OmbrikTheme || require('../runtime/theme.js'); }
  function Tokens() { return root.OmbrikTokens || require('../runtime/colors_shared.js'); }

  // {main: key} for a main colour of the theme (gap_time is `gap`), else {token: id}.
  function colorTarget(id) { return Tokens().target(id); }

  // The changes ({target, color}, in order) laid one after the other over a working copy
  // of the theme, as the classic pages save each of them, gathered into one patch. A
  // change to the colour the target already shows is left out.
  function colorPatch(theme, changes) {
    var shown = Tokens().resolve(theme);
    var work = theme;
    var patch = {};
    var any = false;
    var list = Array.isArray(changes) ? changes : [];
    for (var i = 0; i < list.length; i++) {
      var c = isObj(list[i]) ? list[i] : {};
      var v = Theme().hex(c.color);
      if (v && v === Tokens().colorOf(theme, c.target, shown)) continue;
      var r = Tokens().setColor(work, c.target, c.color);
      if (!r.ok) return { ok: false, error: r.error, patch: {}, theme: theme };
      work = Theme().applyPatch(work, r.patch);
      Object.keys(r.patch).forEach(function (k) { patch[k] = r.patch[k]; });
      any = true;
    }
    if (!any) return { ok: false, error: 'Not changed.', patch: {}, theme: theme };
    return { ok: true, error: '', patch: patch, theme: work };
  }

  OmbrikNewView.colorTarget = colorTarget;
  OmbrikNewView.colorPatch = colorPatch;

  root.OmbrikNewView = OmbrikNewView;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikNewView;
})(typeof window !== 'undefined' ? window : globalThis);
