// The first-run setup laid over Home: language, controls, the essential binds, clashes
// and a summary. Skipping writes nothing; a key is saved only when the user presses one;
// finishing or closing saves only the completion mark in the theme.
(function (root) {
  'use strict';

  var S = root.OmbrikSetup || require('./setup_logic.js');

  var POLL_MS = 80;
  var CAPTURE_MS = 10000;
  var LANG_CARDS = [
    { code: 'es', name: 'Espa\u00f1ol', note: 'Se usar\u00e1 en toda la app' },
    { code: 'en', name: 'English', note: 'Used across the whole app' }
  ];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function parse(raw) {
    if (typeof raw !== 'string') return raw;
    try { return JSON.parse(raw); } catch (e) { return null; }
  }

  function errorText(e) { return String(e && e.message ? e.message : e); }

  // Opens the setup. `opts`: inv (the invoke), onLanguage (code), onDone, and for tests
  // or other pages document, keys (the key module), setTimeout / clearTimeout /
  // setInterval / clearInterval. Answers {close, state()}.
  function open(opts) {
    var o = opts || {};
    var doc = o.document || root.document;
    var K = o.keys || root.OmbrikKeys || S.PLAIN_KEYS;
    var timers = {
      setTimeout: o.setTimeout || root.setTimeout.bind(root), clearTimeout: o.clearTimeout || root.clearTimeout.bind(root),
      setInterval: o.setInterval || root.setInterval.bind(root), clearInterval: o.clearInterval || root.clearInterval.bind(root)
    };
    var st = {
      step: 0, lang: 'en', devices: [], used: {}, keys: S.current({}), before: S.current({}), skipped: {}, tested: {},
      waiting: null, testing: null, more: false, kept: {}, unsaved: {}, closed: false
    };
    // The keyboard is on before the device list arrives, so closing early keeps it.
    S.cards([]).forEach(function (c) { st.used[c.kind] = c.on; });
    var cap = null; // the capture in progress: {poll, timeout, busy}

    function raw(name, args) {
      try {
        return Promise.resolve(o.inv(name, args || {}));
      } catch (e) {
        return Promise.reject(e);
      }
    }
    // Answers that are JSON text (get_state, read_section, save_*) read as values.
    function call(name, args) { return raw(name, args).then(parse); }
    function note(msg) { call('ui_note', { msg: 'setup: ' + msg }).then(null, function () {}); }

    var old = doc.getElementById('setup-wizard');
    if (old) old.remove();

    function h(tag, attrs, kids) {
      var el = doc.createElement(tag);
      var a = attrs || {};
      Object.keys(a).forEach(function (k) {
        if (k === 'text') el.textContent = a[k];
        else if (k === 'cls') el.className = a[k];
        else if (k === 'click') el.addEventListener('click', a[k]);
        else if (k in el) el[k] = a[k];
        else el.setAttribute(k, a[k]);
      });
      (kids || []).forEach(function (c) { if (c) el.appendChild(c); });
      return el;
    }

    var stepEl = h('span', { id: 'setup-step', cls: 'setup-step' });
    var dots = h('div', { cls: 'setup-dots' }, S.STEPS.map(function (s, i) {
      return h('span', { cls: 'setup-dot', title: S.STEP_TITLES[i] });
    }));
    var body = h('div', { id: 'setup-body', cls: 'setup-body' });
    var buttons = h('div', { id: 'setup-buttons', cls: 'setup-buttons' });
    var box = h('div', { id: 'setup-wizard', cls: 'setup-overlay' }, [h('div', { cls: 'setup-card' }, [
      h('div', { cls: 'setup-head' }, [h('img', { src: 'brand/ombrik-wordmark.png', width: 55, height: 40, alt: 'Ombrik' }),
        h('span', { cls: 'setup-title', text: 'Initial setup' }), stepEl,
        h('button', { type: 'button', id: 'setup-close', cls: 'setup-close', text: '\u00d7', click: function () { finish('closed'); } })]),
      dots, body, buttons])]);
    (doc.body || doc.documentElement).appendChild(box);

    // ---- key capture ----

    function onKeyDown(e) {
      var t = K.fromEvent(e);
      if (!t) return;
      if (e.preventDefault) e.preventDefault();
      got(t);
    }

    function stopCapture(why, key) {
      if (!cap) return false;
      timers.clearInterval(cap.poll);
      timers.clearTimeout(cap.timeout);
      doc.removeEventListener('keydown', onKeyDown, true);
      cap = null;
      st.waiting = null;
      st.testing = null;
      call('key_capture_stop', { why: why, key: key || '' }).then(null, function () {});
      return true;
    }

    function capture(id, test) {
      stopCapture('switch', '');
      if (test) st.testing = id;
      else st.waiting = id;
      delete st.unsaved[id];
      var c = { busy: false };
      cap = c;
      call('key_capture_start', {}).then(null, function () {});
      c.poll = timers.setInterval(function () {
        if (c.busy || cap !== c) return;
        c.busy = true;
        raw('key_capture_poll', {}).then(function (t) {
          c.busy = false;
          if (cap === c && typeof t === 'string' && t !== '') got(t);
        }, function () { c.busy = false; });
      }, POLL_MS);
      c.timeout = timers.setTimeout(function () {
        if (cap !== c) return;
        stopCapture('timeout', '');
        render();
      }, CAPTURE_MS);
      doc.addEventListener('keydown', onKeyDown, true);
      render();
    }

    function got(key) {
      var id = st.testing || st.waiting;
      if (!id || !cap) return;
      if (st.testing) {
        var works = S.same(key, st.keys[id], K);
        stopCapture('test', key);
        st.tested[id] = works;
        note('test_' + id + '=' + (works ? 'works' : 'other_key'));
      } else if (K.problem(key)) {
        stopCapture('refused', key);
      } else {
        stopCapture('captured', key);
        var before = st.keys[id];
        st.keys[id] = key;
        delete st.skipped[id];
        delete st.tested[id];
        delete st.kept[id];
        saveBind(id, key, before);
      }
      render();
    }

    // A key the shell did not save goes back to the one before, so neither the row nor
    // the summary shows a bind that does not exist; the row says why.
    function saveBind(id, key, before) {
      call('save_settings', { json: JSON.stringify(S.patchFor(id, key)) }).then(function (a) {
        if (isObj(a) && a.ok === true) { note('bind_' + id + '=set'); return; }
        throw new Error(isObj(a) && a.error ? a.error : 'no answer');
      }).then(null, function (e) {
        if (st.keys[id] !== key) return;
        st.keys[id] = before;
        st.unsaved[id] = 'Not saved: ' + errorText(e);
        render();
      });
    }

    // ---- steps ----

    function go(step) {
      stopCapture('step', '');
      st.step = step;
      render();
    }

    function button(id, label, fn, disabled) {
      return h('button', { type: 'button', id: id, text: label, disabled: !!disabled, click: fn });
    }

    function skipButton() { return button('setup-skip', 'Skip', function () { go(S.next(st.step, st.keys, K)); }); }
    function backButton() { return button('setup-back', 'Back', function () { go(S.back(st.step, st.keys, K)); }); }
    function continueButton() {
      return button('setup-continue', 'Continue', function () { go(S.next(st.step, st.keys, K)); });
    }

    function languageStep() {
      return [[h('h2', { text: 'Language' }), h('p', { text: 'Choose the language for Ombrik.' }),
        h('div', { cls: 'setup-cards', 'data-noi18n': '' }, LANG_CARDS.map(function (c) {
          return h('button', { type: 'button', id: 'setup-lang-' + c.code, cls: 'setup-choice' + (st.lang === c.code ? ' on' : ''),
            click: function () {
              st.lang = c.code;
              if (typeof o.onLanguage === 'function') o.onLanguage(c.code);
              note('language ' + c.code);
              render();
            } }, [h('strong', { text: c.name }), h('span', { text: c.note })]);
        })),
        h('p', { cls: 'setup-dim', text: 'You can change this later in Settings.' })], [skipButton(), continueButton()]];
    }

    function controlsStep() {
      var list = S.cards(st.devices).map(function (c) {
        var sw = h('input', { type: 'checkbox', id: 'setup-use-' + c.kind, checked: st.used[c.kind] === true });
        sw.addEventListener('change', function () { st.used[c.kind] = sw.checked; });
        return h('div', { cls: 'setup-device', id: 'setup-device-' + c.kind }, [h('strong', { text: c.label }),
          h('span', { cls: 'setup-dim', text: c.names.join(', ') }),
          h('span', { cls: 'setup-found', text: c.found ? 'Detected' : 'Not found' }), sw]);
      });
      return [[h('h2', { text: 'Your controls' }),
        h('p', { text: 'Ombrik found these devices. Turn on the ones you\u2019ll use. Any brand is fine.' }),
        h('div', { cls: 'setup-devices' }, list)], [backButton(), skipButton(), continueButton()]];
    }

    function bindRow(b) {
      var id = b.id;
      var key = st.keys[id];
      var keyText = st.waiting === id ? 'Press a button\u2026' : st.testing === id ? 'Press it now\u2026'
        : st.skipped[id] ? 'Skipped' : (key || 'Press a button\u2026');
      var pill = st.unsaved[id] || (id in st.tested ? (st.tested[id] ? 'works' : 'another key was pressed') : '');
      var good = !st.unsaved[id] && st.tested[id] === true;
      return h('div', { cls: 'setup-bind', id: 'setup-bind-' + id }, [h('span', { text: b.label }),
        h('span', { cls: 'setup-pill' + (pill ? (good ? ' ok' : ' bad') : ''), id: 'setup-pill-' + id, text: pill }),
        button('setup-key-' + id, keyText, function () { capture(id, false); }),
        button('setup-skip-' + id, 'Skip', function () {
          if (st.waiting === id || st.testing === id) stopCapture('skip', '');
          if (st.skipped[id]) delete st.skipped[id];
          else st.skipped[id] = true;
          render();
        }),
        button('setup-test-' + id, 'Test it', function () { capture(id, true); }, !key || st.skipped[id])]);
    }

    function bindsStep() {
      var more = [button('setup-more', 'Add more', function () { st.more = !st.more; render(); })];
      if (st.more) {
        more.push(h('p', { cls: 'setup-dim', text: 'Optional. Handy for Standings and Relative.' }));
        S.MORE.forEach(function (b) { more.push(bindRow(b)); });
      }
      return [[h('h2', { text: 'Essential binds' }),
        h('p', { text: 'Press a button on your wheel, button box or keyboard for each one. You can skip any of them.' })]
        .concat(S.BINDS.map(bindRow), more), [backButton(), skipButton(), continueButton()]];
    }

    function conflictStep() {
      var open = S.conflicts(st.keys, [], K).filter(function (c) { return !st.kept[c.id]; });
      var rows = open.map(function (c) {
        return h('div', { cls: 'setup-warning', id: 'setup-conflict-' + c.id }, [h('strong', { text: c.label }),
          h('span', { cls: 'setup-keytext', text: c.key }), h('p', { text: c.warning }),
          h('p', { cls: 'setup-dim', text: 'If you keep it, both will react to the same key. You can change it now or later in Settings \u203a Keybinds.' }),
          button('setup-keep-' + c.id, 'Keep anyway', function () {
            st.kept[c.id] = true;
            note('kept ' + c.id);
            render();
          }),
          button('setup-change-' + c.id, 'Change', function () {
            go(S.STEPS.indexOf('binds'));
            if (S.MORE.some(function (b) { return b.id === c.id; })) st.more = true;
            capture(c.id, false);
          })]);
      });
      if (!rows.length) rows.push(h('p', { text: 'No more clashes.' }));
      return [[h('h2', { text: 'This shortcut is already in use' }),
        h('p', { text: 'Ombrik warns you when another app already uses the same combination.' })].concat(rows),
        [backButton(), button('setup-continue', 'Continue', function () { go(S.STEPS.indexOf('done')); })]];
    }

    function doneStep() {
      var rows = S.summary(st.keys, st, K).map(function (r) {
        var pill = r.state === 'warn' ? r.tag : r.state === 'tested' ? 'works' : r.state === 'skipped' ? 'Skipped' : 'set';
        return h('div', { cls: 'setup-bind', id: 'setup-sum-' + r.id }, [h('span', { text: r.label }),
          h('span', { cls: 'setup-keytext', text: r.key }), h('span', { cls: 'setup-pill ' + r.state, text: pill })]);
      });
      return [[h('div', { cls: 'setup-check', text: '\u2713' }), h('h2', { text: 'You\u2019re ready' }),
        h('p', { text: 'Your binds are set like this:' }), h('div', { id: 'setup-summary' }, rows),
        h('p', { cls: 'setup-dim', text: 'Change anytime in Settings \u203a Keybinds.' })],
        [backButton(), button('setup-finish', 'Get started', function () { finish('done'); })]];
    }

    var STEP_VIEWS = [languageStep, controlsStep, bindsStep, conflictStep, doneStep];

    function render() {
      if (st.closed) return;
      var view = STEP_VIEWS[st.step]();
      stepEl.textContent = (st.step + 1) + ' / ' + S.STEPS.length;
      Array.prototype.forEach.call(dots.children, function (d, i) { d.classList.toggle('on', i === st.step); });
      while (body.firstChild) body.removeChild(body.firstChild);
      while (buttons.firstChild) buttons.removeChild(buttons.firstChild);
      view[0].forEach(function (el) { body.appendChild(el); });
      view[1].forEach(function (el) { buttons.appendChild(el); });
    }

    function finish(how) {
      if (st.closed) return;
      stopCapture('close', '');
      note(how);
      st.closed = true;
      box.remove();
      call('save_section', { name: 'theme', json: JSON.stringify(S.donePatch(st.used)) }).then(null, function () {})
        .then(function () { if (typeof o.onDone === 'function') o.onDone(); });
    }

    // ---- loading ----

    render();
    var loads = [
      call('read_section', { name: 'theme' }).then(function (t) {
        if (isObj(t)) st.lang = t.language === 'es' ? 'es' : 'en';
      }, function () {}),
      call('get_state', {}).then(function (s) {
        if (isObj(s) && isObj(s.settings)) {
          st.keys = S.current(s.settings);
          st.before = S.current(s.settings);
        }
      }, function () {}),
      call('input_devices', {}).then(function (d) { st.devices = Array.isArray(d) ? d : []; }, function () {})
        .then(function () { S.cards(st.devices).forEach(function (c) { st.used[c.kind] = c.on; }); })
    ];
    var ready = Promise.all(loads).then(function () { render(); });

    return { close: function () { finish('closed'); }, state: function () { return st; }, ready: ready };
  }

  // Opens the setup when the theme section says it has not been done; answers whether it did.
  function maybe(theme, opts) {
    if (!S.shouldShow(theme)) return false;
    open(opts);
    return true;
  }

  var OmbrikSetupWizard = { open: open, maybe: maybe };
  root.OmbrikSetupWizard = OmbrikSetupWizard;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikSetupWizard;
})(typeof window !== 'undefined' ? window : globalThis);
