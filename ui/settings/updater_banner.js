// The update banner of every shell page but Home (the settings pages, the New view, the
// overlay panel), and what Home's own card and banner share with it: one updater call at a
// time, the shared check stamp and the install steps. A page that loads this file in its
// markup gets the banner at its top (or in its `#updater-banner`) once the page is read.
(function (root) {
  'use strict';

  var R = root.OmbrikUpdaterRules || require('./updater_rules.js');
  var Changes = root.OmbrikChanges || require('../runtime/changes.js');

  var STATUS_MS = 15000;
  var LOOK_MS = 60000;
  var ASK_INSTALL = 'Ombrik will close, update and reopen.';
  // Home's page carries this mark in its markup: its own card draws its banner.
  var HOME_MARK = 'data-updater-home';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function parse(raw) {
    if (typeof raw !== 'string') return raw;
    try { return JSON.parse(raw); } catch (e) { return null; }
  }

  function call(invoke, name, args) {
    try {
      return Promise.resolve(invoke(name, args || {})).then(parse);
    } catch (e) {
      return Promise.reject(e);
    }
  }

  // The updater calls of one page. env: invoke, storage (local storage), now (ms), confirm,
  // page (the note's page name), onChange (after each call, to read the status again).
  // Only one call runs at a time: another asked for meanwhile is dropped (answers null).
  function session(env) {
    var busy = false;
    var now = env.now || function () { return Date.now(); };

    function op(name, args) {
      return call(env.invoke, 'updater_call', { op: name, args: JSON.stringify(args || {}) })
        .then(function (a) { return isObj(a) ? a : { ok: false, error: 'no_answer' }; },
          function () { return { ok: false, error: 'no_answer' }; });
    }

    // Runs fn(op) as the one call of the page; answers what it answers, or null when busy.
    function run(fn) {
      if (busy) return Promise.resolve(null);
      busy = true;
      var end = function (v) {
        busy = false;
        if (env.onChange) env.onChange();
        return v;
      };
      return Promise.resolve().then(function () { return fn(op); }).then(end, function () { return end({ ok: false }); });
    }

    function stamp() {
      try { return env.storage ? env.storage.getItem(R.CHECKED_KEY) : null; } catch (e) { return null; }
    }

    function due(kind) { return R.checkDue(stamp(), now(), kind); }

    // A check; its time goes into the stamp every shell window reads, before it is sent,
    // so that a window that looks meanwhile does not check too.
    function check() {
      if (busy) return Promise.resolve(null);
      markChecked();
      return run(function (o) { return o('check', {}); });
    }

    function markChecked() {
      try { if (env.storage) env.storage.setItem(R.CHECKED_KEY, String(now())); } catch (e) { /* no storage: checks stay per page */ }
    }

    function note(o, what) { return o('note', { what: what, page: env.page || 'home' }); }

    // Installs now ("now", asked first) or at the next launch ("next"), downloading first
    // when `s` is not downloaded yet. Answers the approve's answer, or null when it stopped.
    function install(s, when) {
      return run(function (o) {
        var fetched = s.state === 'ready' || s.state === 'pending_next' || s.state === 'pending_close'
          ? Promise.resolve(true)
          : o('download', {}).then(function (a) {
            if (a.ok !== true) return false;
            // Installed only once the updater itself says the download is ready.
            return call(env.invoke, 'updater_status', {}).then(R.status, function () { return R.status(null); })
              .then(function (x) { return x.state === 'ready'; });
          });
        return fetched.then(function (ready) {
          if (!ready) return null;
          return note(o, when === 'next' ? 'next_launch' : 'install_now').then(function () {
            if (when === 'next') return o('approve', { when: 'next' });
            if (env.confirm && !env.confirm(ASK_INSTALL)) return null;
            return o('approve', {});
          });
        });
      });
    }

    return { run: run, op: op, check: check, markChecked: markChecked, due: due, install: install, note: note, busy: function () { return busy; } };
  }

  // Draws the banner `b` (from R.banner) into `host`; answers the buttons by op.
  function draw(doc, host, b) {
    host.textContent = '';
    var el = function (tag, cls, txt) {
      var e = doc.createElement(tag);
      if (cls) e.className = cls;
      if (txt !== undefined) e.textContent = txt;
      return e;
    };
    var bar = el('div', 'updb' + (b.required ? ' updb-required' : ''));
    bar.id = 'updater-banner-bar';
    bar.appendChild(el('span', 'updb-tag', 'UPDATE'));
    bar.appendChild(el('span', 'updb-title', b.title));
    var ver = el('span', 'updb-version', '\u00b7 ' + b.version);
    ver.setAttribute('data-noi18n', '');
    bar.appendChild(ver);
    if (b.note) bar.appendChild(el('span', 'updb-note', b.note));
    var byOp = {};
    b.buttons.forEach(function (d) {
      var btn = el('button', 'updb-button', d.text);
      btn.type = 'button';
      btn.id = d.id;
      bar.appendChild(btn);
      byOp[d.op] = btn;
    });
    host.appendChild(bar);
    return byOp;
  }

  // The shared banner. env: invoke, document, host, page, storage, now, confirm, window
  // (for focus), setInterval / clearInterval, follow (fn, ms, topics; where the page has
  // the shell's change signal), fit (the element whose size the overlay panel's window
  // takes: `panel_fit` is sent whenever the banner comes or goes).
  // Answers {refresh, stop}, or null where it does nothing (on Home, without a host).
  function mount(env) {
    var doc = env.document;
    var host = env.host;
    if (!doc || !host || doc.documentElement.hasAttribute(HOME_MARK)) return null;
    var stopped = false;
    var shownKey = '';
    var reading = null;
    var S = session({ invoke: env.invoke, storage: env.storage, now: env.now, confirm: env.confirm, page: env.page,
      onChange: function () { refresh(); } });

    function fit() {
      if (!env.fit) return;
      var r = env.fit.getBoundingClientRect();
      call(env.invoke, 'panel_fit', { w: Math.ceil(r.width), h: Math.ceil(r.height) }).catch(function () {});
    }

    function show(s) {
      var b = R.banner(s, 'shared');
      var key = b ? [b.version, s.state].join(' ') : '';
      if (key === shownKey) return;
      var was = shownKey !== '';
      shownKey = key;
      if (!b) {
        host.textContent = '';
        host.hidden = true;
      } else {
        host.hidden = false;
        var buttons = draw(doc, host, b);
        Object.keys(buttons).forEach(function (o) {
          buttons[o].addEventListener('click', function () { S.install(s, o === 'next' ? 'next' : 'now'); });
        });
        if (!was) S.note(S.op, 'shown');
      }
      if (was !== !!b) fit();
    }

    // The status read; one at a time.
    function refresh() {
      if (stopped) return Promise.resolve(null);
      if (reading) return reading;
      reading = call(env.invoke, 'updater_status', {}).then(R.status, function () { return R.status(null); }).then(function (s) {
        reading = null;
        if (stopped) return s;
        if (s.state === 'off') { stop(); host.textContent = ''; host.hidden = true; return s; }
        show(s);
        return s;
      });
      return reading;
    }

    function look(kind) {
      if (!stopped && S.due(kind)) S.check();
    }

    // The status is read when the shell tells that the updater's state changed, so no
    // updater process runs while nothing does (on a timer only without the signal).
    var timers = [env.follow ? env.follow(refresh, STATUS_MS, ['updater']) : env.setInterval(refresh, STATUS_MS),
      env.setInterval(function () { look('hour'); }, LOOK_MS)];
    var onFocus = function () { look('focus'); };
    if (env.window) env.window.addEventListener('focus', onFocus);

    function stop() {
      if (stopped) return;
      stopped = true;
      timers.forEach(function (t) {
        if (t && typeof t.stop === 'function') t.stop();
        else env.clearInterval(t);
      });
      if (env.window) env.window.removeEventListener('focus', onFocus);
    }

    host.hidden = true;
    // The first read says whether updates are on at all; only then is a check looked at.
    var first = refresh().then(function (s) { if (s && s.state !== 'off') look('hour'); });
    return { refresh: refresh, ready: first, stop: stop };
  }

  // A shell page that loads this file in its markup: the banner goes into its
  // `#updater-banner`, else at the top of its body; the overlay panel's is fitted with its
  // `#wrap`. Outside the shell (no bridge) and on Home nothing is drawn.
  function autoStart(win) {
    var doc = win.document;
    var bridge = win.OmbrikBridge;
    if (!bridge || doc.documentElement.hasAttribute(HOME_MARK)) return null;
    var host = doc.getElementById('updater-banner');
    if (!host) {
      host = doc.createElement('div');
      host.id = 'updater-banner';
      doc.body.insertBefore(host, doc.body.firstChild);
    }
    var page = String(win.location.pathname || '').split('/').pop().replace(/\.html$/, '') || 'page';
    var storage = null;
    try { storage = win.localStorage; } catch (e) { storage = null; }
    // Where the page has them, the polls rest while the window is hidden (the overlay panel
    // mostly is) and catch up once it shows.
    // The updater's topic is followed through the page's change receiver.
    var plain = { setInterval: win.setInterval.bind(win), clearInterval: win.clearInterval.bind(win) };
    var changes = Changes.of(win);
    var timers = win.OmbrikVisibleTimers
      ? win.OmbrikVisibleTimers.create({ document: doc, setInterval: plain.setInterval, clearInterval: plain.clearInterval,
        changes: changes }) : plain;
    var follow = timers.follow || (changes ? function (fn, ms, topics) {
      return changes.follow(topics, function () { return fn(); });
    } : null);
    return mount({
      invoke: function (name, args) { return bridge.invoke(name, args); },
      document: doc, host: host, page: page, storage: storage, window: win,
      now: function () { return Date.now(); }, confirm: function (q) { return win.confirm(q); },
      setInterval: timers.setInterval, clearInterval: timers.clearInterval, follow: follow,
      fit: page === 'panel' ? doc.getElementById('wrap') : null
    });
  }

  var OmbrikUpdaterBanner = { session: session, draw: draw, mount: mount, autoStart: autoStart, ASK_INSTALL: ASK_INSTALL,
    HOME_MARK: HOME_MARK };
  root.OmbrikUpdaterBanner = OmbrikUpdaterBanner;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikUpdaterBanner;

  // Started only by a page's own markup, never when a test or another module loads it later.
  var doc = root.document;
  if (doc && doc.currentScript && doc.readyState === 'loading') {
    doc.addEventListener('DOMContentLoaded', function () { autoStart(root); });
  }
})(typeof window !== 'undefined' ? window : globalThis);
