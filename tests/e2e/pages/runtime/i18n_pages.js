// Every built page and overlay family in Spanish, in the engine we ship. Each page runs in
// a frame of this window with a stand-in shell, at the size its window opens with: an
// overlay in move mode, so it draws its own sample, with the stand-in race's longest
// driver and team names; a shell page with what the shell would tell it. It is drawn in
// English first and then switched to Spanish as the theme's language does. Then no text
// may be cut, run out of its box or out of the panel or the window, no label that the
// catalogue translates may stay English, and a page's own measure may not grow.

// The stand-in core's longest drivers' and team's names, and its shortest. A page is drawn
// in English with the shortest and in Spanish with the longest, as a race brings them: a
// window fitted to short names must grow for long ones.
var LONGEST = {
  drivers: ['Quentin Zielinski', 'Ximena Jovanovic', 'Quentin Lindqvist', 'Anders Zielinski', 'Gustav Jovanovic',
    'Bianca Lindqvist', 'Quentin Kowalski', 'Ximena Hartmann', 'Dmitri Castillo', 'Fatima Iglesias'],
  team: 'Monza Road Competition'
};
var SHORTEST = { drivers: ['Wen Xu', 'Uma Xu', 'Ivo Xu', 'Wim Xu', 'Zoe Xu'], team: 'Grid Works' };

var KEEP = ['km', 'h', 'mph', 'kph', 'm', 's', 'ms', 'L', 'l', 'gal', 'kg', 'lb', 'psi', 'kPa', 'bar', 'x', 'k', 'V',
  'C', 'F', 'rpm', 'kW', 'hp', 'Nm', 'iR', 'SOF', 'P2P', 'PIT', 'OUT', 'TOW', 'DNF', 'DQ'];

// What the shell says to Home, the settings pages and the panel: every overlay running.
var KINDS = [['relative', 'Relative'], ['standings', 'Standings'], ['fuel', 'Fuel Calculator'], ['flag', 'Flag'],
  ['delta', 'Delta'], ['battle', 'Battle Card'], ['wind', 'Wind'], ['telemetry', 'Telemetry'], ['datablocks', 'Data Blocks'],
  ['pitlimiter', 'Pit Limiter'], ['incidents', 'Incident tracker'], ['trackmap', 'Track Map'], ['rejoin', 'Track Rejoin'],
  ['blindspot', 'Blind Spot'], ['abs', 'ABS'], ['pitdash', 'Pit Dash'], ['trackstatus', 'Track Status'],
  ['radio', "Who's Talking"], ['gforce', 'G-Force'], ['heartrate', 'Heart Rate']];
var STATE = {
  version: '1.2.3', settings_status: 'loaded', log_file: '/tmp/shell.log', hidden_all: false, fresh_install: false,
  hotkeys: { hide_all: 'ok', move_all: 'ok', actions: { toggle_relative: 'ok' } },
  overlays: [{ name: 'core', state: 'running', restarts: 0, edit: false }].concat(KINDS.map(function (k) {
    return { name: k[0], state: 'running', restarts: 0, edit: false };
  })),
  settings: { relative_enabled: true, standings_enabled: true, incidents_enabled: true, datablocks_enabled: true,
    max_restarts: 5, restart_window_secs: 300, auto_restart: true, hotkey_hide_all: 'Ctrl+Shift+H',
    hotkey_move_all: 'Ctrl+Shift+M', action_keys: { toggle_relative: 'Ctrl+Shift+1' } }
};
var PANEL = {
  rev: 1, overlays: KINDS.map(function (k, i) {
    var row = { name: k[0], title: k[1], shown: true, enabled: true, real: 'on', state: 'running', picked: i === 0 };
    if (k[0] === 'datablocks') row.blocks = [{ name: 'datablocks_b1' }];
    return row;
  }),
  available: []
};
var SHELL = { get_state: STATE, panel_state: PANEL };
// The panel with every row on and waiting, each for a reason (the longest among them), in
// a work area shorter than its rows: the shell keeps the window inside it.
var WHY = ['the Visible switch is off', 'not near the pits', 'you are not in a car', 'no pit data', 'no session', 'its own']
  .concat(['in Practice', 'in Qualifying', 'in Race', 'in Warmup / other', 'in the car', 'in the garage', 'while spectating',
    'while spotting'].map(function (s) { return 'off track and Show ' + s + ' is off'; }));
var WAITING_SHELL = { get_state: STATE, panel_state: Object.assign({}, PANEL, {
  overlays: PANEL.overlays.map(function (row, i) {
    return Object.assign({}, row, { shown: false, real: 'waiting', why: WHY[i % WHY.length] });
  })
}) };
var WORK_AREA = [1920, 600];
// Home with the Beta card (its logo note: the pack is up to date) and the Updates card (its
// last check on a December morning).
var HOME_SHELL = Object.assign({
  beta_info: { beta: true, version: '1.2.3', commit: 'abc1234def', logo_pack_url: 'https://example.com/logos.zip', update_url: '',
    defaults: {} },
  tool_status: { done: true, ok: true, count: 10 },
  updater_status: { state: 'idle', available: null, current: '1.2.3', latest: '1.2.3', last_check: 1797500098, required: false,
    channel: 'beta', go_back: null, go_back_offer: false }
}, SHELL);
var HOME = [480, 660];
// The narrowest the control window is used at.
var HOME_NARROW = [465, 660];
var SETTINGS = [1340, 960];

// The samples with drivers in them (overlays in move mode and settings previews draw them).
var DEMOS = ['RelativeDemo', 'StandingsDemo', 'FuelDemo', 'IncidentsDemo', 'PitDashDemo', 'BattleDemo', 'TrackStatusDemo',
  'RadioDemo'];

// The fresh install's table layouts.
var TABLE = { relative: { layout_v: 127 }, standings: { layout_v: 127 } };

// The lines a table's header bar takes.
function headerLines(doc) {
  var bar = doc.querySelector('.rv-head');
  var chips = bar ? bar.querySelectorAll('.rv-chip') : [];
  var tops = {};
  Array.prototype.forEach.call(chips, function (c) { tops[Math.round(c.offsetTop)] = true; });
  return Object.keys(tops).length;
}

// A dry track, and with a bad connection the header's flag chip reads "Unstable connection".
function dryTrack(f) { f.session.track_wetness = 1; }
function badConnection(f) {
  dryTrack(f);
  f.session.connection_quality = 0;
}

// ---- checks of a page's own layout ----

// The lines an element's text takes.
function lines(el) {
  var r = el.ownerDocument.createRange();
  r.selectNodeContents(el);
  var tops = {};
  Array.prototype.forEach.call(r.getClientRects(), function (x) { if (x.width > 0) tops[Math.round(x.top)] = true; });
  return Object.keys(tops).length;
}

function overlap(a, b) {
  var x = a.getBoundingClientRect();
  var y = b.getBoundingClientRect();
  return x.left < y.right - 1 && y.left < x.right - 1 && x.top < y.bottom - 1 && y.top < x.bottom - 1;
}

// The page does not scroll sideways.
function noSideScroll(run) {
  var d = run.doc.documentElement;
  return d.scrollWidth > d.clientWidth + 1 ? ['the page scrolls sideways: ' + d.scrollWidth + ' in ' + d.clientWidth] : [];
}

// Home's header: the badge and "Report a bug" each on one line, neither over the other;
// a key's name on at most three lines; a moment in the page's own form.
function homeLayout(run) {
  var doc = run.doc;
  var out = [];
  var badge = doc.getElementById('beta-badge');
  var bug = doc.getElementById('beta-report-open');
  if (!badge || !bug) return ['no Beta badge or "Report a bug" in the header'];
  if (lines(badge) > 1 || lines(bug) > 1) out.push('the header wraps: badge ' + lines(badge) + ' lines, button ' + lines(bug));
  if (overlap(badge, bug)) out.push('the badge and "Report a bug" overlap');
  var keys = doc.querySelectorAll('#key-rows tr > td:first-child');
  if (!keys.length) out.push('no key rows');
  Array.prototype.forEach.call(keys, function (td) {
    if (lines(td) > 3) out.push('a key name on ' + lines(td) + ' lines: "' + td.textContent + '"');
  });
  var text = doc.body.innerText || '';
  if (/\d:\d\d:\d\d\s?[AP]M\b/.test(text) && run.win.OmbrikI18n.lang() === 'es') out.push('a moment in the English form');
  return out.concat(noSideScroll(run));
}

// The panel's rows: each name and each reason on one line, and the rows that do not fit
// the window reached by scrolling.
function panelRows(run) {
  var out = [];
  var texts = run.doc.querySelectorAll('#list .title, #list .sub');
  if (!texts.length) return ['no rows'];
  Array.prototype.forEach.call(texts, function (el) {
    if (lines(el) > 1) out.push('on ' + lines(el) + ' lines: "' + el.textContent + '"');
  });
  var list = run.doc.getElementById('list');
  var cs = run.win.getComputedStyle(list);
  if (list.scrollHeight > list.clientHeight + 1 && cs.overflowY !== 'auto' && cs.overflowY !== 'scroll') {
    out.push('rows out of the window with no way to scroll to them');
  }
  return out;
}

// The alert sounds' rows: each on one line, its Test button beside its sound.
function alertRows(run) {
  var rows = run.doc.querySelectorAll('.chat-al-event');
  if (!rows.length) return ['no alert rows'];
  var out = [];
  Array.prototype.forEach.call(rows, function (row) {
    var first = row.firstElementChild.getBoundingClientRect();
    var off = Array.prototype.filter.call(row.children, function (c) { return c.getBoundingClientRect().top >= first.bottom; });
    if (off.length) out.push('a line of its own in the row "' + row.firstElementChild.textContent + '"');
  });
  return out;
}

// ---- the leftovers a newcomer met in Spanish, each a row below ----

// Home with an update on offer, its notes in both languages.
var NOTES = { en: 'Faster start.', es: 'Arranque m\u00e1s r\u00e1pido.' };
var OFFER_SHELL = Object.assign({}, HOME_SHELL, {
  updater_status: Object.assign({}, HOME_SHELL.updater_status, { state: 'available', available: '1.2.4', latest: '1.2.4',
    notes_en: NOTES.en, notes_es: NOTES.es })
});

// The Updates card shows the release notes in the page's language only.
function notesInLanguage(run) {
  var notes = run.doc.querySelectorAll('#upd-notes p');
  var lang = run.win.OmbrikI18n.lang();
  var texts = Array.prototype.map.call(notes, function (p) { return p.textContent; });
  return texts.length === 1 && texts[0] === NOTES[lang] ? [] : ['the release notes in ' + lang + ': ' + JSON.stringify(texts)];
}

// What a box that cuts takes off the top or the bottom of its text (an accent over a
// capital: "CONEXIÓN" read as "CONEXION").
function cutAboveOrBelow(run, sel) {
  var out = [];
  Array.prototype.forEach.call(run.doc.querySelectorAll(sel), function (el) {
    var c = cutter(el, run.win);
    if (!c || c === 'scroll') return;
    var range = run.doc.createRange();
    range.selectNodeContents(el);
    var cr = rectIn(c, c.getBoundingClientRect(), run.win);
    Array.prototype.forEach.call(range.getClientRects(), function (x) {
      var r = rectIn(el, x, run.win);
      if (x.width && (r.top < cr.top - 1 || r.bottom > cr.bottom + 1)) {
        out.push('"' + el.textContent + '" cut at its ' + (r.top < cr.top - 1 ? 'top' : 'bottom') + ' by ' + nameOf(c));
      }
    });
  });
  return out;
}
function flagBlockWhole(run) { return cutAboveOrBelow(run, '.db-text'); }

// The TikTok strip's flag chip says the whole of what its flag is.
function flagChipWhole(run) {
  var chip = run.doc.querySelector('.tt-flagpill');
  if (!chip) return ['no flag chip'];
  var whole = run.win.OmbrikI18n.t('Unstable connection');
  return chip.textContent.trim() === whole ? [] : ['the flag chip reads "' + chip.textContent.trim() + '", not "' + whole + '"'];
}

// Each OBS address whole in its field.
function addressesWhole(run) {
  var fields = run.doc.querySelectorAll('input[id^="obs-url-"]');
  if (!fields.length) return ['no address fields'];
  var out = [];
  Array.prototype.forEach.call(fields, function (f) {
    if (f.scrollWidth > f.clientWidth) out.push('the address is cut in ' + f.id + ': ' + f.scrollWidth + ' in ' + f.clientWidth);
  });
  return out;
}

// The Telemetry window where the demo puts it (its top at 746 on a 1080 screen): the room
// below it is 334 high.
var DEMO_TELEMETRY_ROOM = [1912, 334];

// page; size: the window's size (else an overlay, whose window is fitted to what it draws);
// sections; shell: more commands' answers; room: the work area the shell keeps a fitted window in (and answers as the
// room); sample(frame): more of a sample; demoFlag: the TikTok sample's flag; names: in Spanish
// (else the longest); samples: a field's sample value by its id, for a data block; measure(document): a number the Spanish page may not raise; box: what
// holds the picture of a window fitted to it (an overlay's #wrap); block: a data block's
// name (the Race preset's: the time left, the fuel with its laps, the flag chip); layout(run):
// faults of the page's own layout, in both languages; spoken: the texts of these elements are
// the program's own words and are checked though they are marked as the feed's.
var CHAT_EVENTS = { chat: { features: { events: true } } };
// The Multi Chat with its gift cards, as the demo shows it.
var CHAT_CARDS = { chat: { features: { events: true, gift_fx: true } } };
var PAGES = [
  { page: 'relative.html', sections: TABLE, sample: badConnection, measure: headerLines },
  { page: 'relative.html', what: 'narrowest', sections: TABLE, sample: dryTrack, names: SHORTEST, measure: headerLines },
  { page: 'standings.html', sections: TABLE, sample: badConnection, measure: headerLines },
  { page: 'fuel.html' },
  { page: 'datablocks.html', block: 'datablocks_b3' },
  { page: 'datablocks.html', block: 'datablocks_b5', spoken: ['.db-second'] },
  { page: 'datablocks.html', block: 'datablocks_b9' },
  { page: 'datablocks.html', what: 'unstable connection', block: 'datablocks_b9', samples: { flag: 'connection' },
    layout: flagBlockWhole },
  { page: 'heartrate.html' },
  { page: 'incidents.html' },
  { page: 'pitlimiter.html' },
  { page: 'wind.html' },
  { page: 'gforce.html' },
  { page: 'flag.html' },
  { page: 'blindspot.html' },
  { page: 'pitdash.html' },
  { page: 'delta.html' },
  { page: 'battle.html' },
  { page: 'telemetry.html' },
  { page: 'telemetry.html', what: "the approach view in the demo's place", room: DEMO_TELEMETRY_ROOM },
  { page: 'trackmap.html' },
  { page: 'abs.html' },
  { page: 'rejoin.html' },
  { page: 'trackstatus.html' },
  { page: 'radio.html' },
  { page: 'chat.html', sections: CHAT_EVENTS, spoken: ['.ch-k-follow .ch-text', '.ch-k-gift .ch-text'] },
  { page: 'stream_overlays.html' },
  { page: 'tiktok.html', spoken: ['.tt-fltext'] },
  { page: 'tiktok.html', what: 'unstable connection', demoFlag: 'connection', layout: flagChipWhole },
  { page: 'ask_engineer.html', spoken: ['.ae-eng', '.ae-state', '.ae-cell-label'] },
  { page: 'index.html', size: HOME, shell: HOME_SHELL, layout: homeLayout, spoken: ['#beta-logos'] },
  { page: 'index.html', what: 'narrowest', size: HOME_NARROW, shell: HOME_SHELL, layout: homeLayout },
  { page: 'index.html', what: 'an update on offer', size: HOME, shell: OFFER_SHELL, layout: notesInLanguage },
  // The Streaming tab as the control window shows it.
  { page: 'streaming_settings.html', size: HOME_NARROW, shell: SHELL, layout: addressesWhole },
  { page: 'panel.html', size: [250, 100], shell: SHELL, box: '#wrap', layout: panelRows },
  { page: 'panel.html', what: 'rows waiting', size: [250, 100], shell: WAITING_SHELL, box: '#wrap', room: WORK_AREA,
    layout: panelRows },
  { page: 'move_hint.html', size: [600, 52], shell: SHELL },
  { page: 'newview.html', size: SETTINGS, shell: SHELL, sections: { newview: { on: true } } }
].concat(KINDS.map(function (k) {
  return { page: k[0] + '_settings.html', size: SETTINGS, shell: SHELL, sections: k[0] in TABLE ? TABLE : {} };
})).concat([{ page: 'chat_settings.html', size: SETTINGS, shell: SHELL, sections: CHAT_CARDS, layout: alertRows,
  spoken: ['.ch-k-follow .ch-text', '.ch-k-gift .ch-text', '.ch-card-text'] }]);

// A file of ui/, as the pages read them.
function uiText(file) {
  return new Promise(function (resolve, reject) {
    var x = new XMLHttpRequest();
    x.open('GET', file);
    x.onload = function () { if (x.responseText) resolve(x.responseText); else reject(new Error(file + ' is empty')); };
    x.onerror = function () { reject(new Error(file + ' could not be read')); };
    x.send();
  });
}
var catalogue = null;
function spanishCatalogue() {
  if (!catalogue) catalogue = uiText('i18n/es.json').then(JSON.parse);
  return catalogue;
}

// The sample's drivers (anything with a name and a car number or index, but the driver's
// own car and the pace car) get the names given, by their car, and their teams the team's.
function renamed(v, names, depth) {
  if (depth > 6 || !v || typeof v !== 'object') return v;
  if (Array.isArray(v)) { v.forEach(function (x) { renamed(x, names, depth + 1); }); return v; }
  var car = typeof v.idx === 'number' ? v.idx : parseInt(v.number, 10);
  if (typeof v.name === 'string' && isFinite(car) && v.name !== 'You' && !v.is_pace_car && !v.pace) {
    v.name = names.drivers[Math.abs(car) % names.drivers.length];
    if (typeof v.team_name === 'string') v.team_name = names.team;
    if (typeof v.team === 'string' && v.team) v.team = names.team;
  }
  Object.keys(v).forEach(function (k) { if (k !== 'name') renamed(v[k], names, depth + 1); });
  return v;
}

// The demo module, caught as it is set: every answer of its functions renamed with the
// run's names of the moment.
function renameDemo(win, global, run, sample) {
  var held;
  Object.defineProperty(win, global, {
    configurable: true,
    get: function () { return held; },
    set: function (demo) {
      held = demo;
      Object.keys(demo || {}).forEach(function (k) {
        var fn = demo[k];
        if (typeof fn !== 'function') return;
        demo[k] = function () {
          var out = renamed(fn.apply(demo, arguments), run.names, 0);
          if (sample && out && out.session) sample(out);
          return out;
        };
      });
    }
  });
}

// The TikTok sample, caught as it is set: its flag is the one given.
function flagDemo(win, flag) {
  var held;
  Object.defineProperty(win, 'TikTokDemo', {
    configurable: true,
    get: function () { return held; },
    set: function (demo) { held = Object.assign({}, demo, { FLAG: flag }); }
  });
}

// The field registry, caught as it is set: the fields named in `samples` draw that sample.
function sampleFields(win, samples) {
  var held;
  Object.defineProperty(win, 'OmbrikFields', {
    configurable: true,
    get: function () { return held; },
    set: function (fields) {
      held = fields;
      var get = fields.get;
      fields.get = function (id) {
        var def = get.apply(fields, arguments);
        return def && Object.prototype.hasOwnProperty.call(samples, id) ? Object.assign({}, def, { sample: samples[id] }) : def;
      };
    }
  });
}

// Opens a row's page in a frame of its own, with the stand-in shell behind its bridge.
function open(row) {
  var frame = document.createElement('iframe');
  var size = row.size || [300, 200];
  frame.style.cssText = 'position: absolute; left: 0; top: 0; border: 0; background: transparent;' +
    'width: ' + size[0] + 'px; height: ' + size[1] + 'px;';
  var overlay = !row.size;
  var name = row.page.replace(/(_settings)?\.html$/, '');
  var sections = Object.assign({ theme: { language: 'en', setup_v1_done: true }, core: { port: 1 } }, row.sections || {});
  var run = { row: row, english: {}, frame: frame, overlay: overlay, fits: 0, stamp: 1, sections: sections, names: SHORTEST };
  var room = row.room || [Infinity, Infinity];
  var fitted = function (w, h) {
    frame.style.width = Math.min(w, room[0]) + 'px';
    frame.style.height = Math.min(h, room[1]) + 'px';
    run.fits++;
  };
  var shell = Object.assign({}, row.shell || {});
  function invoke(cmd, args) {
    switch (cmd) {
      case 'settings_stamp': return Promise.resolve(run.stamp);
      case 'read_section': return Promise.resolve(JSON.stringify(sections[args.name] || {}));
      case 'overlay_edit_state': return Promise.resolve(overlay);
      case 'overlay_room': return Promise.resolve(JSON.stringify(row.room || [1900, 1060]));
      case 'overlay_fit': fitted(args.cssW, args.cssH); return Promise.resolve(JSON.stringify(row.room || [1900, 1060]));
      case 'panel_fit': fitted(args.w, args.h); return Promise.resolve(true);
      case 'read_logo': return Promise.resolve('');
      case 'overlay_glass': case 'overlay_locked': return Promise.resolve(false);
      default:
        return Promise.resolve(Object.prototype.hasOwnProperty.call(shell, cmd) ? JSON.parse(JSON.stringify(shell[cmd])) : null);
    }
  }
  // Runs in the frame before its page's scripts.
  function prepare(win) {
    win.OmbrikBridge = { invoke: invoke };
    if (overlay) win.__OMBRIK = { name: row.block || name, instance: 1, version: '1.2.3' };
    var Sock = function () {};
    Sock.prototype.close = function () {};
    Sock.prototype.send = function () {};
    win.WebSocket = Sock;
    DEMOS.forEach(function (d) { renameDemo(win, d, run, row.sample); });
    if (row.demoFlag) flagDemo(win, row.demoFlag);
    if (row.samples) sampleFields(win, row.samples);
  }
  return uiText(row.page).then(function (html) {
    return pageTest.pageFrame(frame, html, prepare);
  }).then(function () {
    run.win = frame.contentWindow;
    run.doc = frame.contentDocument;
    run.box = overlay || row.box ? run.doc.querySelector(row.box || '#wrap') : null;
    return run;
  });
}

// ---- what is checked ----

function worthText(s) { return /[A-Za-z]{2}/.test(s) || /^[A-Z]$/.test(s); }
function keepWord(w) { return KEEP.indexOf(w) >= 0 || /^(?:P\d*|S\d+|Avg\d+)$/.test(w) || /\d/.test(w); }

// Whether a shown text is English the catalogue would put in Spanish: the text itself, or
// a label written in capitals whose plain form is a key (unless the catalogue keeps the
// capitals as they are, or they are a unit, a keep-word or a number).
function leftInEnglish(s, t, es, spanish) {
  var kept = Object.prototype.hasOwnProperty.call(es, s) && (es[s] === s || es[s] === '');
  if (!worthText(s) || spanish.has(s) || kept) return false;
  if (t(s) !== s) return true;
  if (s !== s.toUpperCase() || !/[A-Z]{2}/.test(s) || s.split(/[^A-Za-z0-9]+/).filter(Boolean).every(keepWord)) return false;
  var low = s.toLowerCase();
  return [low.charAt(0).toUpperCase() + low.slice(1), low.replace(/\b[a-z]/g, function (c) { return c.toUpperCase(); })]
    .some(function (f) { return t(f) !== f; });
}

function hidden(el, win) {
  for (var n = el; n && n.nodeType === 1; n = n.parentElement) {
    var cs = win.getComputedStyle(n);
    if (cs.display === 'none' || cs.visibility === 'hidden' || cs.opacity === '0') return true;
  }
  return false;
}

// Chromium 102 gives the rectangles inside a CSS zoom in the zoomed element's own pixels.
function rectIn(el, r, win) {
  var z = 1;
  for (var n = el; n && n.nodeType === 1; n = n.parentElement) z *= parseFloat(win.getComputedStyle(n).zoom) || 1;
  return { left: r.left * z, right: r.right * z, top: r.top * z, bottom: r.bottom * z };
}

// The nearest box that cuts what runs out of it; 'scroll' for a scroller (what runs out of
// it is reached by scrolling).
function cutter(el, win) {
  for (var n = el.parentElement; n && n.nodeType === 1; n = n.parentElement) {
    var cs = win.getComputedStyle(n);
    if (cs.display === 'inline') continue;
    if (cs.overflowX === 'auto' || cs.overflowX === 'scroll') return 'scroll';
    if (cs.overflowX !== 'visible') return n;
  }
  return null;
}

function outside(r, box) {
  return r.left < box.left - 1 || r.right > box.right + 1 || r.top < box.top - 1 || r.bottom > box.bottom + 1;
}
function sideways(r, box) { return r.left < box.left - 1 || r.right > box.right + 1; }

// Whether a box that scrolls up and down holds the element (what is below or above it is
// reached by scrolling).
function inVerticalScroller(el, win) {
  for (var n = el.parentElement; n && n.nodeType === 1; n = n.parentElement) {
    var y = win.getComputedStyle(n).overflowY;
    if (y === 'auto' || y === 'scroll') return true;
  }
  return false;
}

function nameOf(el) {
  var cls = typeof el.className === 'string' && el.className.trim() ? '.' + el.className.trim().split(/\s+/).join('.') : '';
  return el.tagName.toLowerCase() + cls + (el.id ? '#' + el.id : '');
}

// The words of a text that the catalogue puts in Spanish and that stayed as they are (a
// word that is Spanish too, as "Logos", does not count).
function englishWords(s, es, spanishWords) {
  return (s.match(/[A-Za-z']+/g) || []).filter(function (w) {
    return Object.prototype.hasOwnProperty.call(es, w) && es[w] && es[w] !== w && !spanishWords.has(w);
  });
}

// The program's own words among what a page marks as the feed's: each such element is
// there and shows none of the catalogue's English.
function spokenFaults(run, es, spanish) {
  var t = run.win.OmbrikI18n.t;
  var spanishWords = new Set();
  spanish.forEach(function (v) { (v.match(/[A-Za-z\u00C0-\u024F']+/g) || []).forEach(function (w) { spanishWords.add(w); }); });
  var out = [];
  (run.row.spoken || []).forEach(function (sel) {
    var els = run.doc.querySelectorAll(sel);
    var english = run.english[sel] || [];
    if (!els.length) out.push('nothing shown at ' + sel);
    Array.prototype.forEach.call(els, function (el, i) {
      var s = el.textContent.trim();
      var left = englishWords(s, es, spanishWords);
      // Words the catalogue lacks stay as they were drawn in English.
      if (leftInEnglish(s, t, es, spanish) || left.length || s === english[i]) out.push('left in English at ' + sel + ': "' + s + '"');
    });
  });
  return out;
}

// The texts of a row's own words as drawn in English.
function spokenTexts(run) {
  var out = {};
  (run.row.spoken || []).forEach(function (sel) {
    out[sel] = Array.prototype.map.call(run.doc.querySelectorAll(sel), function (el) { return el.textContent.trim(); });
  });
  return out;
}

// What of a box that cuts runs out of it as drawn, cut by it and by nothing inside it. A part
// zoomed down to fit still counts its own width in the box's scroll width: only the drawn
// edges tell.
function outOf(c, win) {
  var cr = rectIn(c, c.getBoundingClientRect(), win);
  var all = c.querySelectorAll('*');
  for (var i = 0; i < all.length; i++) {
    var r = all[i].getBoundingClientRect();
    if (!r.width || cutter(all[i], win) !== c) continue;
    var z = rectIn(all[i], r, win);
    if (z.right > cr.right + 1 || z.left < cr.left - 1) return nameOf(all[i]);
  }
  return '';
}

// Every fault of the page as it is now, one line each.
function faults(run, es, spanish) {
  var win = run.win;
  var doc = run.doc;
  var t = win.OmbrikI18n.t;
  var view = { left: 0, top: 0, right: win.innerWidth, bottom: run.box ? win.innerHeight : Infinity };
  var box = run.box ? rectIn(run.box, run.box.getBoundingClientRect(), win) : null;
  var out = [];
  if (box && outside(box, view)) out.push('the picture runs out of its window');
  var seen = new Set();
  var walk = doc.createTreeWalker(doc.body, 4);
  for (var node = walk.nextNode(); node; node = walk.nextNode()) {
    var s = node.data.trim();
    var el = node.parentElement;
    if (!/\p{L}/u.test(s) || !el || el.closest('script,style,title,option,select,textarea') || hidden(el, win)) continue;
    var range = doc.createRange();
    range.selectNodeContents(node);
    var rr = range.getBoundingClientRect();
    if (!rr.width) continue;
    var r = rectIn(el, rr, win);
    var what = '"' + s.slice(0, 60) + '" (' + nameOf(el) + ')';
    var cs = win.getComputedStyle(el);
    var scrolls = cs.overflowX === 'auto' || cs.overflowX === 'scroll';
    if (!seen.has(el) && !scrolls && cs.display !== 'inline' && el instanceof win.HTMLElement && el.clientWidth > 0 &&
        el.scrollWidth > el.clientWidth + 1) {
      out.push('cut or out of its box: ' + what);
    }
    seen.add(el);
    var c = cutter(el, win);
    if (c !== 'scroll') {
      var cr = c ? rectIn(c, c.getBoundingClientRect(), win) : null;
      if (cr && (r.left < cr.left - 1 || r.right > cr.right + 1)) out.push('cut by ' + nameOf(c) + ': ' + what);
      // What holds the text cuts nothing else either (a button pushed out beside it).
      if (c && !seen.has(c) && c.scrollWidth > c.clientWidth + 1 && outOf(c, win)) {
        out.push('runs out of ' + nameOf(c) + ' beside ' + what + ': ' + outOf(c, win));
      }
      if (c) seen.add(c);
      var out1 = inVerticalScroller(el, win) ? sideways : outside;
      if (box && out1(r, box)) out.push('out of the panel: ' + what);
      if (out1(r, view)) out.push('out of the window: ' + what);
    }
    if (!el.closest('[data-noi18n],code') && leftInEnglish(s, t, es, spanish)) out.push('left in English: ' + what);
    // A car is "coche" throughout.
    if (/(^|[^\p{L}])autos?($|[^\p{L}])/u.test(s)) out.push('a car called "auto": ' + what);
  }
  return out.concat(spokenFaults(run, es, spanish), run.row.layout ? run.row.layout(run) : []);
}

// An overlay has drawn once its window is fitted to it; a shell page once it shows text.
function drawn(run) {
  return run.box ? run.fits > 0 : !!run.doc.body && /\p{L}/u.test(run.doc.body.innerText || '');
}

// Whether every drawing loop of an overlay (its family's `View.page`, or that page's
// `loop`) has painted since its picture was last dropped.
function painted(run) {
  return Object.keys(run.win).filter(function (k) { return /View$/.test(k) && run.win[k] && run.win[k].page; })
    .map(function (k) { var p = run.win[k].page; return typeof p.state === 'function' ? p : p.loop; })
    .every(function (loop) { return !loop || typeof loop.state !== 'function' || loop.state().sig !== null; });
}

// Whether the page shows a driver of `names` (by the last name, which short forms keep).
function shows(run, names) {
  var text = run.doc.body ? run.doc.body.innerText || '' : '';
  return names.drivers.some(function (d) { return text.indexOf(d.split(' ').pop()) >= 0; });
}

// Polls `cond` until it holds; after `ms` rejects with what `why()` says then.
function until(cond, ms, why) {
  var limit = Date.now() + ms;
  return new Promise(function (resolve, reject) {
    (function poll() {
      var ok;
      try { ok = cond(); } catch (e) { reject(e); return; }
      if (ok) { resolve(); return; }
      if (Date.now() > limit) { reject(new Error(why())); return; }
      setTimeout(poll, 50);
    })();
  });
}

PAGES.forEach(function (row) {
  var title = row.page + (row.block ? ' ' + row.block : '') + (row.what ? ' (' + row.what + ')' : '');
  pageTest.test(title + ' fits in Spanish', function (t) {
    var run;
    var es;
    var spanish;
    var english = null;
    var named = false;
    var last = [];
    return spanishCatalogue().then(function (cat) {
      es = cat;
      spanish = new Set(Object.keys(es).map(function (k) { return es[k]; }).filter(function (v) { return v; }));
      return open(row);
    }).then(function (r) {
      run = r;
      return until(function () { return drawn(run); }, 15000, function () { return 'nothing drawn in English'; });
    }).then(function () {
      // A page's own layout holds in English too (where its window is narrow, it is first).
      if (row.layout) {
        return until(function () { last = row.layout(run); return last.length === 0; }, 8000, function () {
          return 'in English: ' + last.join('\n');
        });
      }
      return null;
    }).then(function () {
      // The row's own words are there in English before the switch.
      return until(function () {
        run.english = spokenTexts(run);
        return (row.spoken || []).every(function (sel) { return run.english[sel].length > 0; });
      }, 8000, function () { return 'in English: nothing shown at ' + JSON.stringify(run.english); });
    }).then(function () {
      if (row.measure) english = row.measure(run.doc);
      named = shows(run, SHORTEST);
      run.names = row.names || LONGEST;
      run.sections.theme = Object.assign({}, run.sections.theme, { language: 'es' });
      run.stamp++;
      return run.win.OmbrikI18n.setLang('es');
    }).then(function (lang) {
      t.equal(lang, 'es', 'the language');
      // An overlay's loop has painted again, with the new names where it shows names.
      return until(function () { return (!run.overlay || painted(run)) && (!named || shows(run, run.names)); }, 10000,
        function () { return 'not drawn again in Spanish'; });
    }).then(function () {
      // Then the page settles in Spanish (its window fitted to what it draws now).
      return until(function () {
        last = faults(run, es, spanish);
        if (row.measure && row.measure(run.doc) > english) last.push('measures ' + row.measure(run.doc) + ', in English ' + english);
        return last.length === 0;
      }, 8000, function () { return last.join('\n'); });
    }).then(function () {
      run.frame.remove();
    }, function (e) {
      if (run) run.frame.remove();
      throw e;
    });
  });
});
