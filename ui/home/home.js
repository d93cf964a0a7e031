// The control window's Home: the status of the core and every overlay, the overlay
// cards, presets, the all-overlay buttons and keys, the look values, this window's
// options and the restart policy. Every change is saved at once, one key per save.
(function (root) {
  'use strict';

  var R = root.OmbrikHomeRules || require('./home_rules.js');
  var Changes = root.OmbrikChanges || require('../runtime/changes.js');

  var POLL_MS = 1000;
  var NEWER_REFRESH_MS = 300;
  var CORE = 'core';
  var OBS_CARDS = {
    tiktok: { ids: ['tiktok'], note: 'In OBS: a Browser source of width 1080 and height 1920.' },
    chat: { ids: ['chat', 'chat-vertical'], note: 'In OBS: a Browser source; the second address is the vertical layout, 1080 wide.' },
    stream_overlays: { ids: ['stream_overlays'],
      note: 'In OBS: a Browser source of 1920 x 1080; for ultrawide add ?wide=1 and use 2560 x 1080.' }
  };
  var DESC = {
    relative: 'The cars just ahead of and behind you on track, with the gaps.',
    standings: 'The whole field by position, class by class.',
    fuel: 'Fuel left, use per lap and when to pit.',
    flag: 'The flag the race control shows right now.',
    tiktok: 'A vertical frame for TikTok streams, shown in OBS.',
    chat: 'Twitch, YouTube and TikTok chat in one list.',
    stream_overlays: 'The horizontal stream frame for OBS.',
    delta: 'Your lap time against the reference, as a bar.',
    battle: 'The car you are fighting with, only while it is close.',
    wind: 'Where the wind comes from, relative to your car.',
    telemetry: 'Your throttle, brake and steering against a reference lap.',
    pitlimiter: 'Your speed against the pit limit, and when to brake and go.',
    incidents: 'The incidents of this session, as they happen.',
    trackmap: 'The track with every car on it.',
    rejoin: 'A warning when a car is stopped ahead or you rejoin the track.',
    blindspot: 'Where the car beside you is.',
    abs: 'A label that lights up while ABS works.',
    pitdash: "Your car's controls, the pit menu and timing in one bar.",
    trackstatus: 'Wet or dry, the trend and rain.',
    radio: 'Who is on the radio right now.',
    gforce: 'The forces on your car.',
    heartrate: 'Your heart rate, from your sensor.'
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // Command answers come as JSON text or as values; unreadable text counts as none.
  function parse(raw) {
    if (typeof raw !== 'string') return raw;
    try { return JSON.parse(raw); } catch (e) { return null; }
  }

  function errorText(e) { return String(e && e.message ? e.message : e); }

  function setText(el, s) {
    if (el && el.textContent !== s) el.textContent = s;
  }

  function setClass(el, name, on) {
    if (el && el.classList.contains(name) !== on) el.classList.toggle(name, on);
  }

  function stateColour(el, cls) {
    ['ok', 'warn', 'bad', 'dim'].forEach(function (c) { setClass(el, c, c === cls); });
  }

  // ---- building the page ----

  function maker(doc) {
    return function h(tag, attrs, kids) {
      var el = doc.createElement(tag);
      var a = attrs || {};
      Object.keys(a).forEach(function (k) {
        if (k === 'text') el.textContent = a[k];
        else if (k === 'cls') el.className = a[k];
        else if (k in el && k !== 'list') el[k] = a[k];
        else el.setAttribute(k, a[k]);
      });
      (kids || []).forEach(function (c) { if (c) el.appendChild(c); });
      return el;
    };
  }

  function checkRow(h, id, label) {
    return h('label', { cls: 'check' }, [h('input', { type: 'checkbox', id: id }), h('span', { text: label })]);
  }

  function numberRow(h, id, label, min, max, step) {
    return h('label', { cls: 'field' }, [h('span', { text: label }),
      h('input', { type: 'number', id: id, min: String(min), max: String(max), step: String(step) })]);
  }

  // The key's state goes under its box, so the label keeps the width a long Spanish one needs.
  function keyRow(h, id, label) {
    return h('tr', { id: 'keyrow-' + id }, [h('td', { cls: 'key-label', text: label }),
      h('td', {}, [h('input', { type: 'text', cls: 'keytext', id: 'key-' + id, readOnly: true, size: 16,
        title: 'Click here, then press the key, combination or wheel / button-box button.' }),
        h('span', { cls: 'state dim', id: 'keystate-' + id, text: R.keyStateText('off') })]),
      h('td', {}, [h('button', { type: 'button', cls: 'seg', id: 'keyclear-' + id, 'data-i18n-ctx': 'keys', text: 'Clear' })])]);
  }

  function overlayCard(h, c, copyField) {
    var kids = [h('h2', { text: c.title }), h('p', { cls: 'desc', text: DESC[c.name] || '' }),
      h('div', { cls: 'buttons' }, [
        h('button', { type: 'button', id: 'show-' + c.name, text: 'Show ' + c.short }),
        h('button', { type: 'button', id: 'move-' + c.name, text: 'Move with the mouse' }),
        h('button', { type: 'button', id: 'settings-' + c.name, text: 'Settings' }),
        c.name === 'relative' ? h('button', { type: 'button', id: 'reset-relative', text: 'Reset Relative position' }) : null
      ]),
      h('p', { cls: 'hint', id: 'hint-' + c.name }),
      checkRow(h, 'start-' + c.name, 'Show the ' + c.title + ' when Ombrik starts')];
    var obs = OBS_CARDS[c.name];
    if (obs && copyField) {
      obs.ids.forEach(function (id) { kids.push(copyField(id)); });
      kids.push(h('p', { cls: 'desc', text: obs.note }));
    }
    // Mount points of the cards' parts that come with their own modules.
    if (c.name === 'chat') kids.push(h('div', { id: 'chat-sound-home', cls: 'mount' }));
    kids.push(h('div', { id: 'panel-home-' + c.name, cls: 'mount panel-home' }));
    return h('div', { cls: 'card overlay-card', id: 'card-' + c.name }, kids);
  }

  // Lays Home out inside `host`; answers the elements by id (the page's own lookup).
  function build(doc, host, copy) {
    var h = maker(doc);
    var fields = {};
    function copyField(id) {
      var f = copy.field(doc, R.obsAddress(null, id), 'obs-' + id);
      fields[id] = f;
      return f.row;
    }
    var parts = [];
    parts.push(h('header', { id: 'home-header' }, [
      h('div', { cls: 'brand' }, [h('img', { src: 'brand/ombrik-wordmark.png', width: 55, height: 40, alt: 'Ombrik' }),
        h('span', { id: 'version', cls: 'version' })]),
      h('p', { cls: 'intro', text: 'Every change is saved at once. The tabs open each overlay\'s settings in this window. ' +
        'Closing this window on Home stops Ombrik, the telemetry core and every overlay; closing it on a settings tab goes back to Home.' }),
      h('div', { id: 'home-tabs', cls: 'mount' })
    ]));
    parts.push(h('div', { id: 'updates-home', cls: 'mount' }));
    var statusRows = R.STATUS.map(function (s) {
      return h('tr', { id: 'status-' + s[0] }, [h('td', { text: s[1] }), h('td', { cls: 'state warn', id: 'state-' + s[0], text: '-' })]);
    });
    parts.push(h('div', { cls: 'card', id: 'status-card' }, [h('h2', { text: 'Status' }),
      h('table', {}, [h('tbody', { id: 'overlay-rows' }, statusRows)])]));
    // Ask the Engineer's card, then the New view's, come right under the status card.
    parts.push(h('div', { id: 'engineer-home', cls: 'mount' }));
    parts.push(h('div', { id: 'newview-home', cls: 'mount' }));
    parts.push(h('div', { id: 'panel-home', cls: 'mount' }));
    R.CARDS.forEach(function (c) {
      // The Data Blocks card is laid out by its own module.
      if (c.name === 'datablocks') parts.push(h('div', { id: 'datablocks-home', cls: 'mount' }));
      else parts.push(overlayCard(h, c, copyField));
    });
    parts.push(h('div', { cls: 'card', id: 'presets-card' }, [h('h2', { text: 'Presets' }),
      h('div', { cls: 'buttons' }, [h('button', { type: 'button', id: 'preset-export', text: 'Export preset' }),
        h('button', { type: 'button', id: 'preset-import', text: 'Import preset...' }),
        h('input', { type: 'file', id: 'preset-file', accept: '.ombrikpreset,.json', hidden: true })]),
      h('div', { id: 'preset-confirm', hidden: true }, [h('p', { id: 'preset-summary' }),
        h('div', { id: 'preset-outside', hidden: true }, [h('p', { cls: 'desc',
          text: 'This preset names addresses on other sites: your overlays would load pictures from them. They are left out unless you keep them.' }),
        h('ul', { id: 'preset-outside-list', 'data-noi18n': '' }), checkRow(h, 'preset-keep-outside', 'Keep these addresses')]),
        h('button', { type: 'button', id: 'preset-apply', text: 'Import and replace my layout' }),
        h('button', { type: 'button', id: 'preset-cancel', text: 'Cancel' })])]));
    var keyRows = R.SHELL_KEYS.map(function (k) { return keyRow(h, k[0], k[1]); })
      .concat(R.ACTION_KEYS.map(function (a) { return keyRow(h, a, R.ACTION_LABELS[a]); }));
    parts.push(h('div', { cls: 'card', id: 'all-card' }, [h('h2', { text: 'All overlays' }),
      h('div', { cls: 'buttons' }, [h('button', { type: 'button', id: 'hide-all', text: 'Hide all overlays' }),
        h('button', { type: 'button', id: 'move-all', text: 'Move all overlays' })]),
      h('table', { cls: 'keys' }, [h('tbody', { id: 'key-rows' }, keyRows)]),
      h('div', { cls: 'buttons' }, [h('button', { type: 'button', id: 'panel-open', text: 'Open the overlay panel' }),
        h('button', { type: 'button', id: 'setup-again-keys', text: 'Run setup again' })]),
      h('div', { id: 'streamdeck-home', cls: 'mount' })]));
    var units = h('select', { id: 'units' }, [h('option', { value: 'metric', text: 'Metric' }),
      h('option', { value: 'imperial', text: 'Imperial' })]);
    parts.push(h('div', { cls: 'card', id: 'look-card' }, [h('h2', { text: 'Look of every overlay' }),
      numberRow(h, 'text-scale', 'Text size', 0.7, 2, 0.1),
      numberRow(h, 'overlay-size', 'Overlay size (%)', 50, 200, 5),
      numberRow(h, 'overlay-opacity', 'Overlay opacity (%)', 20, 100, 5),
      h('label', { cls: 'field' }, [h('span', { text: 'Units' }), units])]));
    var lang = h('select', { id: 'language' }, [h('option', { value: 'en', text: 'English' }),
      h('option', { value: 'es', text: 'Español' })]);
    lang.setAttribute('data-noi18n', '');
    parts.push(h('div', { cls: 'card', id: 'window-card' }, [h('h2', { text: 'This window' }),
      h('label', { cls: 'field' }, [h('span', { text: 'Language' }), lang]),
      h('div', { cls: 'buttons' }, [h('button', { type: 'button', id: 'setup-again', text: 'Run setup again' })]),
      checkRow(h, 'control-on-top', 'Keep this window on top'),
      checkRow(h, 'minimize-to-tray', 'Minimize to tray (the overlays and the core keep running; the tray icon brings it back)')]));
    parts.push(h('div', { id: 'beta-home', cls: 'mount' }));
    parts.push(h('div', { cls: 'card', id: 'perf-card' }, [h('h2', { text: 'Performance' }),
      h('div', { cls: 'values' }, [
        h('div', {}, [h('span', { cls: 'label', text: 'Ombrik CPU (of the whole PC)' }),
          h('span', { cls: 'value', id: 'perf-cpu', 'data-noi18n': '', text: '...' })]),
        h('div', {}, [h('span', { cls: 'label', text: 'Ombrik memory' }),
          h('span', { cls: 'value', id: 'perf-mem', 'data-noi18n': '', text: '...' })])]),
      h('p', { cls: 'desc', id: 'perf-note', text: 'Read only. Ombrik and everything it runs: the overlay windows, their drawing ' +
        'and the telemetry core. Memory they share counts once. Refreshed every 3 seconds.' })]));
    parts.push(h('div', { cls: 'card', id: 'crash-card' }, [h('h2', { text: 'If something crashes' }),
      checkRow(h, 'auto-restart', 'Restart it automatically'),
      numberRow(h, 'max-restarts', 'Give up after this many restarts', 0, 20, 1),
      numberRow(h, 'restart-window', '... inside this many seconds', 10, 3600, 1)]));
    parts.push(h('div', { id: 'message', cls: 'message' }));
    parts.push(h('div', { id: 'core-note', cls: 'core-note', hidden: true }));
    parts.push(h('div', { id: 'settings-status', cls: 'status-line' }));
    parts.push(h('button', { type: 'button', id: 'quit-all', cls: 'quit', text: 'Stop everything and quit' }));
    parts.forEach(function (p) { host.appendChild(p); });
    return fields;
  }

  // ---- the page at work ----

  // Starts Home. `env`: invoke, document, host (the element Home is laid out in; the body
  // when absent), setTimeout / setInterval / clearTimeout / clearInterval, and the modules
  // it uses: copy (OmbrikCopy), and when present migrate, tabs, theme (OmbrikTheme),
  // i18n (setLang), wizard (OmbrikSetupWizard), keys (OmbrikKeys), keyBox (OmbrikKeyBox),
  // bindPopup (the keys popup's hook), perf, coreNote, panelHome, dataBlocksHome, newView
  // (OmbrikNewViewHook), chatSoundHome with chatBeep and chatHeard (the player's beep and its
  // sound outcomes), updaterHome and betaHome with storage (local storage), confirm, lang
  // and window, go (navigation).
  // Answers {tick, stop, state()}.
  function start(env) {
    var doc = env.document;
    var invoke = env.invoke;
    var host = env.host || doc.body;
    var byId = function (id) { return doc.getElementById(id); };
    var obsFields = build(doc, host, env.copy || root.OmbrikCopy);
    var cur = null;
    var filled = false;
    var lastTick = false;  // whether the last read of the state was taken
    var stopped = false;
    var chosenLang = null;
    var timers = [];
    var stoppers = [];
    var pendingPreset = null;
    var go = env.go || function (page) { root.location.href = page; };
    // The pollers (Home's own, the tab bar's, the Data Blocks card's, the core notice's,
    // the New view card's, the performance readout's) rest while the page is hidden and catch up once it is shown
    // again; their reads of the shell state on one signal share one call when the page's
    // invoke is its change receiver's.
    var VT = env.visibleTimers || root.OmbrikVisibleTimers;
    // With the shell's change signal (env.changes, the page's receiver, or env.onChange)
    // they follow it through the receiver, on no timer (without it, on their timers).
    var shown = VT ? VT.create({ document: doc, setInterval: env.setInterval, clearInterval: env.clearInterval,
      changes: env.changes, onChange: env.onChange, invoke: env.invoke })
      : { setInterval: env.setInterval, clearInterval: env.clearInterval, stop: function () {} };
    var follow = shown.follow || function (fn, ms) { return shown.setInterval(fn, ms); };
    stoppers.push(shown.stop);

    function say(text) { setText(byId('message'), text); }

    // ---- the key boxes ----

    var keyBoxes = {};
    function keyField(id) { return R.SHELL_KEYS.some(function (k) { return k[0] === id; }); }
    // Every other box's key, named as the user sees it.
    function otherKeys(id) {
      var s = isObj(cur) && isObj(cur.settings) ? cur.settings : {};
      return env.keyBox.othersOf(s, id, id);
    }
    function saveKey(id, text) {
      var patch = {};
      if (keyField(id)) patch[id] = text;
      else { patch.action_keys = {}; patch.action_keys[id] = text; }
      return call('save_settings', { json: JSON.stringify(patch) }).then(function (answer) {
        tick();
        return answer;
      });
    }
    function attachKeyBoxes() {
      var KB = env.keyBox;
      if (!KB) return;
      // A capture left running when Home goes away is given up.
      stoppers.push(function () { Object.keys(keyBoxes).forEach(function (id) { if (keyBoxes[id].waiting()) keyBoxes[id].stop(); }); });
      R.SHELL_KEYS.map(function (k) { return k[0]; }).concat(R.ACTION_KEYS).forEach(function (id) {
        var box = byId('key-' + id);
        if (!box) return;
        keyBoxes[id] = KB.attach(box, {
          inv: invoke, keys: env.keys, setInterval: env.setInterval, clearInterval: env.clearInterval,
          save: function (text) { return saveKey(id, text); },
          others: function () { return otherKeys(id); },
          say: function (ok, text) { say(text); }
        });
        byId('keyclear-' + id).addEventListener('click', function () {
          keyBoxes[id].stop();
          saveKey(id, '').then(function (a) {
            say(isObj(a) && a.ok === true ? 'Key cleared.' : 'Not saved: ' + (isObj(a) && a.error ? a.error : 'no answer') + '.');
          }, function (e) { say('Not saved: ' + errorText(e) + '.'); });
        });
      });
    }

    function call(name, args) {
      try {
        return Promise.resolve(invoke(name, args || {})).then(parse);
      } catch (e) {
        return Promise.reject(e);
      }
    }

    function savedSay(p) {
      return p.then(function (a) {
        if (isObj(a) && a.ok === true) { say('Saved.'); return true; }
        say('Not saved: ' + (isObj(a) && a.error ? a.error : 'no answer'));
        return false;
      }, function (e) { say('Not saved: ' + errorText(e)); return false; });
    }

    function saveShell(patch) { return savedSay(call('save_settings', { json: JSON.stringify(patch) })); }

    function saveTheme(key, value) {
      var patch = {};
      patch[key] = value;
      return savedSay(call('save_section', { name: 'theme', json: JSON.stringify(patch) }));
    }

    // ---- the poll ----

    function fillOnce(settings) {
      var focused = doc.activeElement;
      function check(id, v) {
        var el = byId(id);
        if (el && el !== focused && typeof v === 'boolean') el.checked = v;
      }
      function num(id, v) {
        var el = byId(id);
        if (el && el !== focused && typeof v === 'number') el.value = String(v);
      }
      R.CARDS.forEach(function (c) { check('start-' + c.name, settings[c.key]); });
      check('control-on-top', settings.control_on_top);
      check('minimize-to-tray', settings.minimize_to_tray);
      check('auto-restart', settings.auto_restart);
      num('max-restarts', settings.max_restarts);
      num('restart-window', settings.restart_window_secs);
      call('read_section', { name: 'core' }).then(showCore, function () {});
    }

    function paintKeys(state) {
      var hk = isObj(state.hotkeys) ? state.hotkeys : {};
      var acts = isObj(hk.actions) ? hk.actions : {};
      var s = isObj(state.settings) ? state.settings : {};
      var saved = isObj(s.action_keys) ? s.action_keys : {};
      var table = env.keys && isObj(env.keys.STATE_TEXT) ? env.keys.STATE_TEXT : null;
      function one(id, st, text) {
        var stEl = byId('keystate-' + id);
        setText(stEl, R.keyStateText(st, table));
        stateColour(stEl, R.keyStateClass(st));
        var box = keyBoxes[id];
        if (box) box.set(typeof text === 'string' ? text : '');
      }
      // get_state names the shell keys without their "hotkey_" prefix.
      R.SHELL_KEYS.forEach(function (k) { one(k[0], hk[k[0].replace(/^hotkey_/, '')], s[k[0]]); });
      R.ACTION_KEYS.forEach(function (a) { one(a, acts[a], saved[a]); });
    }

    function paint(state) {
      setText(byId('version'), 'v' + state.version);
      R.STATUS.forEach(function (s) {
        var r = R.row(state, s[0]);
        var el = byId('state-' + s[0]);
        setText(el, R.stateText(r));
        stateColour(el, R.stateClass(s[0], r));
      });
      // Move mode counts for every row, also the windows that have no card here.
      var anyEdit = (Array.isArray(state.overlays) ? state.overlays : []).some(function (r) { return isObj(r) && r.edit === true; });
      R.CARDS.forEach(function (c) {
        var r = R.row(state, c.name);
        var editing = !!(r && r.edit);
        setText(byId('show-' + c.name), (R.alive(r) ? 'Hide ' : 'Show ') + c.short);
        var move = byId('move-' + c.name);
        setText(move, editing ? 'Done moving' : 'Move with the mouse');
        setClass(move, 'on', editing);
        setText(byId('hint-' + c.name), editing
          ? 'Drag the ' + c.title + ' on your screen, then press Done. The position is saved when you let go.' : '');
      });
      var hidden = state.hidden_all === true;
      setText(byId('hide-all'), hidden ? 'Show all overlays' : 'Hide all overlays');
      setClass(byId('hide-all'), 'on', hidden);
      setText(byId('move-all'), anyEdit ? 'Done moving (all overlays)' : 'Move all overlays');
      setClass(byId('move-all'), 'on', anyEdit);
      paintKeys(state);
      setText(byId('settings-status'), 'Settings: ' + state.settings_status + '.  Log: ' + state.log_file);
    }

    // One read of the state at a time, once more after one asked during it, since that
    // answer may be from before the change the tick was asked for. Answers whether the
    // last read was taken.
    var ticks = Changes.gate(function () {
      if (stopped) return false;
      return call('get_state', {}).then(function (state) {
        lastTick = false;
        if (!isObj(state) || stopped) return;
        cur = state;
        paint(state);
        if (!filled && isObj(state.settings)) {
          filled = true;
          fillOnce(state.settings);
        }
        lastTick = true;
      }, function () { lastTick = false; });
    });
    function tick() {
      if (stopped) return Promise.resolve(false);
      return ticks.run().then(function () { return lastTick; });
    }

    function poll() {
      if (doc.hidden || doc.visibilityState === 'hidden') return null;
      return tick();
    }

    function later(fn, ms) { timers.push(env.setTimeout(fn, ms)); }

    // ---- the core's port and notice ----

    function showCore(core) {
      if (!isObj(core)) return;
      Object.keys(obsFields).forEach(function (id) {
        var url = R.obsAddress(core, id);
        if (obsFields[id].input.value !== url) obsFields[id].set(url);
      });
    }

    // ---- card actions ----

    function wire(id, type, fn) {
      var el = byId(id);
      if (el) el.addEventListener(type, function (ev) { fn(el, ev); });
    }

    function cardActions(c) {
      var refresh = c.newer ? function () { later(tick, NEWER_REFRESH_MS); } : tick;
      wire('show-' + c.name, 'click', function () {
        var on = !R.alive(R.row(cur, c.name));
        call('set_overlay', { name: c.name, on: on }).then(function () {}, function (e) { say(errorText(e)); }).then(refresh);
        if (c.name === 'telemetry') {
          byId('start-telemetry').checked = on;
          saveShell({ telemetry_enabled: on });
        }
      });
      wire('move-' + c.name, 'click', function () {
        var r = R.row(cur, c.name);
        if (!R.alive(r)) { say('Show the ' + c.title + ' first, then move it.'); return; }
        var editing = !!r.edit;
        call('overlay_edit', { name: c.name, on: !editing }).then(function (ok) {
          if (ok === false) say('The ' + c.title + ' is not ready yet.');
          else if (editing) say(c.newer ? 'Saved where you let go.' : 'Position saved.');
          else say(c.newer ? 'Drag it on your screen, then press Done.' : 'Drag the ' + c.title + ' on your screen, then press Done.');
        }, function (e) { say(errorText(e)); }).then(refresh);
      });
      wire('settings-' + c.name, 'click', function () {
        call('open_settings_page', { name: c.name }).then(function (ok) {
          if (ok === false) go(c.name + '_settings.html');
        }, function () { go(c.name + '_settings.html'); });
      });
      wire('start-' + c.name, 'change', function (el) {
        var patch = {};
        patch[c.key] = el.checked;
        saveShell(patch);
      });
    }

    function wireActions() {
      R.CARDS.forEach(function (c) { if (c.name !== 'datablocks') cardActions(c); });
      wire('reset-relative', 'click', function () {
        call('overlay_reset_position', { name: 'relative' }).then(function (a) {
          if (isObj(a) && a.ok === true) say('The Relative is back on your main monitor (' + a.x + ', ' + a.y + ').');
          else say('Not reset: ' + (isObj(a) && a.error ? a.error : 'no answer'));
        }, function (e) { say('Not reset: ' + errorText(e)); });
      });
      wire('hide-all', 'click', function () {
        call('overlays_hide_all', {}).then(function (hidden) {
          say(hidden ? 'All overlays are hidden (they keep running).' : 'All overlays are shown.');
        }, function (e) { say(errorText(e)); }).then(tick);
      });
      wire('move-all', 'click', function () {
        call('overlays_move_all', {}).then(function (on) {
          say(on ? 'Drag any overlay on your screen, then press the button (or the key) again. Each position is saved when you let go.'
            : 'Positions saved.');
        }, function (e) { say(errorText(e)); }).then(tick);
      });
      wire('panel-open', 'click', function () {
        call('panel_open', {}).then(function () {}, function (e) { say(errorText(e)); });
      });
      wire('setup-again', 'click', function () { openSetup(false); });
      wire('setup-again-keys', 'click', function () { openSetup(false); });
      ['control_on_top', 'minimize_to_tray', 'auto_restart'].forEach(function (key) {
        wire(key.replace(/_/g, '-'), 'change', function (el) {
          var patch = {};
          patch[key] = el.checked;
          saveShell(patch);
        });
      });
      [['max-restarts', 'max_restarts'], ['restart-window', 'restart_window_secs']].forEach(function (p) {
        wire(p[0], 'change', function (el) {
          var v = R.CLAMPS[p[1]](el.value);
          if (v === null) return;
          el.value = String(v);
          var patch = {};
          patch[p[1]] = v;
          saveShell(patch);
        });
      });
      [['overlay-size', 'overlay_size_pct'], ['overlay-opacity', 'overlay_opacity_pct']].forEach(function (p) {
        wire(p[0], 'change', function (el) {
          var v = R.CLAMPS[p[1]](el.value);
          el.value = String(v);
          saveTheme(p[1], v);
        });
      });
      wire('units', 'change', function (el) { saveTheme('units', R.CLAMPS.units(el.value)); });
      wire('text-scale', 'change', function (el) {
        var scale = env.theme ? env.theme.scaleFrom(R.numberOf(el.value)) : R.numberOf(el.value);
        if (isNaN(scale)) return;
        el.value = String(scale);
        if (env.theme) env.theme.apply(doc, scale);
        saveTheme('text_scale', scale);
      });
      wire('language', 'change', function (el) { setLanguage(el.value); });
      wirePresets();
      wire('quit-all', 'click', function (el) {
        el.disabled = true;
        call('quit_all', {}).then(function () {}, function () { /* the shell is ending anyway */ });
      });
    }

    // ---- presets ----

    function wirePresets() {
      var confirm = byId('preset-confirm');
      function close() { pendingPreset = null; confirm.hidden = true; }
      wire('preset-export', 'click', function () {
        var tr = env.translate || function (s) { return s; };
        call('preset_export', { title: tr('Export preset') }).then(function (a) {
          if (isObj(a) && a.ok === true) say('Preset saved: ' + a.file);
          else if (isObj(a) && a.cancelled) say('Nothing was saved.');
          else say('Not exported: ' + (isObj(a) && a.error ? a.error : 'no answer'));
        }, function (e) { say('Not exported: ' + errorText(e)); });
      });
      wire('preset-import', 'click', function () { byId('preset-file').click(); });
      wire('preset-file', 'change', function (el) {
        var file = el.files && el.files[0];
        el.value = '';
        if (file) file.text().then(previewPreset, function (e) { say('Not imported: ' + errorText(e) + '.'); });
      });
      wire('preset-apply', 'click', function () {
        var text = pendingPreset;
        close();
        if (text === null) return;
        call('preset_import', { text: text, keep_outside: byId('preset-keep-outside').checked }).then(function (a) {
          if (isObj(a) && a.ok === true) {
            say('Preset imported. Backup of your old settings: ' + a.backup +
              '. Overlays that are off now start where the preset put them when you show them.');
          } else say('Not imported: ' + (isObj(a) && a.error ? a.error : 'no answer') + '.');
        }, function (e) { say('Not imported: ' + errorText(e) + '.'); });
      });
      wire('preset-cancel', 'click', function () { close(); say('Nothing changed.'); });
    }

    function previewPreset(text) {
      return call('preset_preview', { text: text }).then(function (p) {
        if (!isObj(p) || p.ok !== true) {
          pendingPreset = null;
          byId('preset-confirm').hidden = true;
          say('Not imported: ' + (isObj(p) && p.error ? p.error : 'no answer') + '.');
          return;
        }
        pendingPreset = text;
        setText(byId('preset-summary'), R.presetSummary(p, env.translate));
        var outside = R.presetOutsideLines(p, env.translate);
        var list = byId('preset-outside-list');
        list.textContent = '';
        outside.forEach(function (line) { list.appendChild(maker(doc)('li', { text: line })); });
        byId('preset-keep-outside').checked = false;
        byId('preset-outside').hidden = outside.length === 0;
        byId('preset-confirm').hidden = false;
      }, function (e) { say('Not imported: ' + errorText(e) + '.'); });
    }

    // ---- language, setup and the start ----

    function setLanguage(code) {
      var c = code === 'es' ? 'es' : 'en';
      chosenLang = c;
      byId('language').value = c;
      return saveTheme('language', c).then(function () {
        if (env.i18n) return env.i18n.setLang(c);
        return c;
      });
    }

    function askLanguage() {
      var h = maker(doc);
      var old = byId('lang-question');
      if (old) old.remove();
      var box = h('div', { id: 'lang-question', cls: 'lang-question' }, [h('div', { cls: 'lang-card' }, [
        h('h1', { text: 'Choose your language \u00b7 Elige tu idioma' }),
        h('button', { type: 'button', id: 'lang-en', text: 'English' }),
        h('button', { type: 'button', id: 'lang-es', text: 'Espa\u00f1ol' })])]);
      box.setAttribute('data-noi18n', '');
      host.appendChild(box);
      ['en', 'es'].forEach(function (code) {
        byId('lang-' + code).addEventListener('click', function () {
          box.remove();
          setLanguage(code);
        });
      });
    }

    function fillTheme(theme) {
      var focused = doc.activeElement;
      function set(id, v) {
        var el = byId(id);
        if (el && el !== focused) el.value = String(v);
      }
      set('language', theme.language === 'es' ? 'es' : 'en');
      var scale = env.theme ? env.theme.apply(doc, theme.text_scale) : (typeof theme.text_scale === 'number' ? theme.text_scale : 1);
      set('text-scale', scale);
      set('overlay-size', R.CLAMPS.overlay_size_pct(theme.overlay_size_pct));
      set('overlay-opacity', R.CLAMPS.overlay_opacity_pct(theme.overlay_opacity_pct));
      set('units', R.CLAMPS.units(theme.units));
    }

    function openSetup(atStart, theme) {
      var w = env.wizard;
      if (!w) return false;
      var opts = {
        inv: invoke, document: doc, keys: env.keys, setTimeout: env.setTimeout, clearTimeout: env.clearTimeout,
        setInterval: env.setInterval, clearInterval: env.clearInterval,
        onLanguage: setLanguage,
        onDone: function () {
          tick();
          if (atStart) afterSetup(theme);
          else if (env.bindPopup) env.bindPopup(invoke);
        }
      };
      return atStart ? w.maybe(theme, opts) : (w.open(opts), true);
    }

    // What follows the setup at the start (or follows at once when it does not show).
    function afterSetup(theme) {
      // The key popup asking for the move-all and hide-all keys mounts here when it exists.
      if (env.bindPopup) env.bindPopup(invoke);
      var lang = chosenLang || theme.language;
      var fresh = isObj(cur) && cur.fresh_install === true;
      if (lang !== 'en' && lang !== 'es' && fresh) askLanguage();
      if (env.coreNote) stoppers.push(env.coreNote.start({ invoke: invoke, document: doc, setInterval: shown.setInterval,
        clearInterval: shown.clearInterval, follow: follow, onSection: showCore }));
      if (env.perf) {
        stoppers.push(env.perf.start(Object.assign({}, env, { invoke: invoke, setInterval: shown.setInterval,
          clearInterval: shown.clearInterval })));
      }
      // Mounted after the setup and the language question, which its automatic opening must not cover.
      if (env.newView) {
        var nv = env.newView.mount({ invoke: invoke, document: doc, host: byId('newview-home'),
          setInterval: shown.setInterval, clearInterval: shown.clearInterval, follow: follow });
        if (nv) stoppers.push(nv.stop);
      }
    }

    function mountParts() {
      if (env.tabs && typeof env.tabs.mount === 'function') {
        var t = env.tabs.mount({ current: 'home', host: byId('home-tabs'), invoke: invoke, setInterval: shown.setInterval,
          clearInterval: shown.clearInterval, follow: follow });
        var bar = t && (t.bar || t.el || t);
        if (bar && bar.nodeType === 1 && !bar.parentNode) byId('home-tabs').appendChild(bar);
      }
      // Before the panel's part, which adds its button to the Data Blocks card too.
      if (env.dataBlocksHome && typeof env.dataBlocksHome.mount === 'function') {
        var db = env.dataBlocksHome.mount({ invoke: invoke, document: doc, host: byId('datablocks-home'),
          setInterval: shown.setInterval, clearInterval: shown.clearInterval, follow: follow });
        if (db) stoppers.push(db.stop);
      }
      if (env.panelHome && typeof env.panelHome.mount === 'function') {
        env.panelHome.mount({ invoke: invoke, document: doc, host: byId('panel-home') });
      }
      // After the panel's part, which it refreshes while the switch is on.
      if (env.engineerHome && typeof env.engineerHome.mount === 'function') {
        var eh = env.engineerHome.mount({ invoke: invoke, document: doc, host: byId('engineer-home'), panelHome: env.panelHome,
          setInterval: shown.setInterval, clearInterval: shown.clearInterval, follow: follow });
        if (eh) stoppers.push(eh.stop);
      }
      if (env.streamdeckHome && typeof env.streamdeckHome.mount === 'function') {
        env.streamdeckHome.mount({ invoke: invoke, document: doc, host: byId('streamdeck-home') });
      }
      // The Updates card before the Presets card and its banner at the top; the Beta card
      // offers the old installer only once the Updates card says in-app updates are off.
      var updatesOn = Promise.resolve(false);
      if (env.updaterHome && typeof env.updaterHome.mount === 'function') {
        var uh = env.updaterHome.mount({ invoke: invoke, document: doc, host: byId('updates-home'), before: byId('presets-card'),
          storage: env.storage, confirm: env.confirm, lang: env.lang, window: env.window,
          setTimeout: env.setTimeout, clearTimeout: env.clearTimeout, setInterval: shown.setInterval, clearInterval: shown.clearInterval,
          follow: shown.follow });
        if (uh) { stoppers.push(uh.stop); updatesOn = uh.ready; }
      }
      if (env.betaHome && typeof env.betaHome.mount === 'function') {
        var bh = env.betaHome.mount({ invoke: invoke, document: doc, host: byId('beta-home'), heading: doc.querySelector('#home-header .brand'),
          updatesOn: updatesOn, confirm: env.confirm, setTimeout: env.setTimeout, clearTimeout: env.clearTimeout });
        if (bh) stoppers.push(bh.stop);
      }
      if (env.chatSoundHome && typeof env.chatSoundHome.mount === 'function') {
        var cs = env.chatSoundHome.mount({ invoke: invoke, document: doc, host: byId('chat-sound-home'), beep: env.chatBeep,
          heard: env.chatHeard, setInterval: shown.setInterval, clearInterval: shown.clearInterval, follow: follow });
        if (cs) stoppers.push(cs.stop);
      }
    }

    function begin() {
      mountParts();
      if (env.migrate) {
        var m = env.migrate;
        m.stampFresh(invoke).then(function () { return m.run(invoke); }).then(function (r) {
          if (r && r.changed) say(m.MESSAGE);
        }, function () {});
      }
      poll();
      var interval = follow(poll, POLL_MS, ['shell', 'settings']);
      stoppers.push(function () { shown.clearInterval(interval); });
      var theme = {};
      return call('read_section', { name: 'theme' }).then(function (t) {
        if (isObj(t)) theme = t;
        fillTheme(theme);
        return tick();
      }, function () { return tick(); }).then(function () {
        if (stopped) return;
        if (!openSetup(true, theme)) afterSetup(theme);
      });
    }

    wireActions();
    attachKeyBoxes();
    var ready = begin();

    return {
      tick: tick,
      ready: ready,
      state: function () { return cur; },
      stop: function () {
        stopped = true;
        timers.forEach(function (t) { env.clearTimeout(t); });
        stoppers.forEach(function (s) { if (typeof s === 'function') s(); });
      }
    };
  }

  var OmbrikHome = { build: build, start: start };
  root.OmbrikHome = OmbrikHome;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikHome;
})(typeof window !== 'undefined' ? window : globalThis);
