// Home's rules without the page: the overlay cards' table, the state texts and their
// colours, the clamps of the number fields, the preset summary, the core notice and the
// OBS addresses. Everything here is pure, so the page and node share it.
(function (root) {
  'use strict';

  var Tabs = root.OmbrikTabs || require('../settings/settings_tabs.js');
  var Keys = root.OmbrikKeys || require('../runtime/keys_shared.js');
  var CoreNote = root.OmbrikCoreNote || require('../settings/core_note.js');

  function card(name, title, shortName, newer) {
    return { name: name, title: title, short: shortName || title, key: name + '_enabled', newer: !!newer };
  }

  // The overlay cards, top to bottom. `short` is the name in the Show / Hide texts;
  // `newer` cards follow the newer cards' wording and refresh.
  var CARDS = [
    card('relative', 'Relative'), card('standings', 'Standings'), card('fuel', 'Fuel Calculator'),
    card('flag', 'Flag'), card('tiktok', 'TikTok Stream', 'TikTok'), card('chat', 'Multi Chat'),
    card('stream_overlays', 'Stream Overlays'), card('delta', 'Delta'), card('battle', 'Battle Card'),
    card('wind', 'Wind'), card('telemetry', 'Telemetry'), card('datablocks', 'Data Blocks'),
    card('pitlimiter', 'Pit Limiter', null, true), card('incidents', 'Incident tracker', null, true),
    card('trackmap', 'Track Map', null, true), card('rejoin', 'Track Rejoin', null, true),
    card('blindspot', 'Blind Spot', null, true), card('abs', 'ABS', null, true), card('pitdash', 'Pit Dash', null, true),
    card('trackstatus', 'Track Status', null, true), card('radio', "Who's Talking", null, true),
    card('gforce', 'G-Force', null, true), card('heartrate', 'Heart Rate', null, true)
  ];

  // The status card: the core first, then every overlay under its own label.
  var STATUS = [
    ['core', 'Telemetry core'], ['relative', 'Relative overlay'], ['standings', 'Standings overlay'],
    ['fuel', 'Fuel Calculator'], ['flag', 'Flag overlay'], ['tiktok', 'TikTok Stream'], ['chat', 'Multi Chat overlay'],
    ['stream_overlays', 'Stream Overlays'], ['delta', 'Delta overlay'], ['battle', 'Battle Card'], ['wind', 'Wind'],
    ['telemetry', 'Telemetry'], ['datablocks', 'Data Blocks'], ['pitlimiter', 'Pit Limiter'],
    ['incidents', 'Incident tracker'], ['trackmap', 'Track Map'], ['rejoin', 'Track Rejoin'],
    ['blindspot', 'Blind Spot'], ['abs', 'ABS'], ['pitdash', 'Pit Dash'], ['trackstatus', 'Track Status'],
    ['radio', "Who's Talking"], ['gforce', 'G-Force'], ['heartrate', 'Heart Rate']
  ];

  // The six shell keys of the All overlays card (named as the user sees them everywhere),
  // then the actions that get a box there.
  var SHELL_KEYS = Keys.SHELL_KEYS;
  var ACTION_KEYS = [
    'toggle_relative', 'toggle_standings', 'toggle_fuel', 'toggle_flag', 'toggle_chat', 'toggle_delta',
    'toggle_battle', 'toggle_wind', 'toggle_telemetry', 'panel', 'overlay_next', 'overlay_prev',
    'overlay_toggle_selected', 'relative_scroll_down', 'relative_scroll_up', 'relative_scroll_reset',
    'toggle_pitdash', 'pitdash_view', 'pitdash_next', 'pitdash_prev', 'pitdash_inc', 'pitdash_dec',
    'pitdash_toggle', 'pitdash_use_finish', 'pitdash_clear'
  ];
  var ACTION_LABELS = Keys.ACTION_LABELS;

  // What each binding state reads on a key box, until the key module brings its own.
  var KEY_STATE_TEXT = {
    off: 'no key', invalid: 'not a usable key', on: 'works', shared: 'works (another program uses it too)',
    taken: 'could not be set up', pending: '...'
  };

  var GAVE_UP = 'gave up (see the log)';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // The row of that name in a `get_state` answer, or null.
  function row(state, name) {
    var list = isObj(state) && Array.isArray(state.overlays) ? state.overlays : [];
    for (var i = 0; i < list.length; i++) if (isObj(list[i]) && list[i].name === name) return list[i];
    return null;
  }

  function alive(r) { return !!r && (r.state === 'running' || r.state === 'restarting'); }

  function stateText(r) {
    if (!isObj(r)) return '-';
    var s = r.state === 'gave_up' ? GAVE_UP : String(r.state);
    if (isNum(r.restarts) && r.restarts > 0) s += ' (restarts: ' + r.restarts + ')';
    return s;
  }

  // 'ok', 'warn' or 'bad': only the core can read bad, when it gave up.
  function stateClass(name, r) {
    var st = isObj(r) ? r.state : null;
    if (st === 'running') return 'ok';
    return name === 'core' && st === 'gave_up' ? 'bad' : 'warn';
  }

  function keyStateClass(st) {
    if (st === 'on') return 'ok';
    if (st === 'shared') return 'warn';
    return st === 'taken' || st === 'invalid' ? 'bad' : 'dim';
  }

  function keyStateText(st, table) {
    var t = isObj(table) ? table : KEY_STATE_TEXT;
    return Object.prototype.hasOwnProperty.call(t, st) ? t[st] : t.off;
  }

  // A field's text as a number; an empty or unreadable text is none.
  function numberOf(v) {
    if (isNum(v)) return v;
    if (typeof v !== 'string' || v.trim() === '') return NaN;
    var n = Number(v);
    return isFinite(n) ? n : NaN;
  }

  // The nearest whole number inside lo..hi, or `fallback` (null: ignore) when not a number.
  function clampWhole(v, lo, hi, fallback) {
    var n = numberOf(v);
    if (isNaN(n)) return fallback === undefined ? null : fallback;
    return Math.min(hi, Math.max(lo, Math.round(n)));
  }

  var CLAMPS = {
    max_restarts: function (v) { return clampWhole(v, 0, 20); },
    restart_window_secs: function (v) { return clampWhole(v, 10, 3600); },
    overlay_size_pct: function (v) { return clampWhole(v, 50, 200, 100); },
    overlay_opacity_pct: function (v) { return clampWhole(v, 20, 100, 100); },
    units: function (v) { return v === 'imperial' ? 'imperial' : 'metric'; }
  };

  // One place per overlay in a preview's `places` (its `_x` keys).
  function placeCount(places) {
    if (!isObj(places)) return 0;
    return Object.keys(places).filter(function (k) { return /_x$/.test(k); }).length;
  }

  // What a preset's section is called: the theme, or the overlay's name on its card; a
  // section without one by its own name.
  function sectionName(name) {
    if (name === 'theme') return 'Theme';
    for (var i = 0; i < CARDS.length; i++) if (CARDS[i].name === name) return CARDS[i].title;
    return name;
  }

  // `tr` translates each section's name (the sentence around them is translated whole).
  function presetSummary(preview, tr) {
    var p = isObj(preview) ? preview : {};
    var t = typeof tr === 'function' ? tr : function (s) { return s; };
    var names = Array.isArray(p.sections) ? p.sections.map(function (n) { return t(sectionName(String(n))); }) : [];
    var n = placeCount(p.places);
    var m = isNum(p.monitors) ? p.monitors : 0;
    var s = 'This preset changes: ' + names.join(', ');
    if (n !== 0) s += '; the place of ' + n + ' overlays (fitted to your ' + m + ' monitor' + (m === 1 ? '' : 's') + ')';
    return s + '. Your current settings are backed up first.';
  }

  // The addresses elsewhere that a preset names (the preview's `outside`), one line each:
  // the section, the member and the address, as the user decides whether to keep them.
  function presetOutsideLines(preview, tr) {
    var p = isObj(preview) ? preview : {};
    var t = typeof tr === 'function' ? tr : function (s) { return s; };
    return (Array.isArray(p.outside) ? p.outside : []).filter(isObj).map(function (o) {
      return t(sectionName(String(o.section))) + ' \u00b7 ' + String(o.member) + ': ' + String(o.address);
    });
  }

  // The OBS address of an overlay page (or of one of its variants, such as
  // `chat-vertical`) on the core's port from the `core` section.
  function obsAddress(core, id) {
    var rows = Tabs.obsRows(isObj(core) ? core.port : undefined);
    for (var i = 0; i < rows.length; i++) if (rows[i].id === id) return rows[i].url;
    return '';
  }

  var OmbrikHomeRules = {
    CARDS: CARDS, STATUS: STATUS, SHELL_KEYS: SHELL_KEYS, ACTION_KEYS: ACTION_KEYS, ACTION_LABELS: ACTION_LABELS,
    KEY_STATE_TEXT: KEY_STATE_TEXT,
    CLAMPS: CLAMPS, row: row, alive: alive, stateText: stateText, stateClass: stateClass,
    keyStateClass: keyStateClass, keyStateText: keyStateText, numberOf: numberOf, placeCount: placeCount,
    presetSummary: presetSummary, presetOutsideLines: presetOutsideLines, coreNotice: CoreNote.notice,
    obsAddress: obsAddress
  };
  root.OmbrikHomeRules = OmbrikHomeRules;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikHomeRules;
})(typeof window !== 'undefined' ? window : globalThis);
