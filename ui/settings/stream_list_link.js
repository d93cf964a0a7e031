// The Relative's and the Standings' way to the stream boxes' own column lists: a line
// under the desktop column list and a button that opens the stream page settings with
// the first box of this overlay's kind picked out. The page to open is told through
// local storage, read once by that page when it loads.
(function (root) {
  'use strict';

  var KEY = 'ombrik.stream.focus';
  var FRESH_MS = 60000;
  var LOOK_MS = 50;
  var LOOKS = 40;
  var MARK_MS = 2000;
  var LINE = 'Stream column = what this overlay\'s own stream link (OBS browser source) shows. Your race view always ' +
    'shows every column. Stream Overlays and TikTok boxes have their own lists.';
  var BUTTON = 'Open the Streaming page';
  var TIP = 'Each Stream Overlays / TikTok box has its own "What to show on stream" list. Changing it never changes this list.';
  var KINDS = { relative: ['relative'], standings: ['standings_panel', 'standings'] };
  // The 16:9 column's boxes of a section that never saved its own.
  var BOX_DEFAULTS = ['standings', 'session', 'laps'];
  var PAGES = { stream_overlays: 'stream_overlays_settings.html', tiktok: 'tiktok_settings.html' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function parsed(raw) {
    if (isObj(raw)) return raw;
    try { var v = JSON.parse(raw); return isObj(v) ? v : {}; } catch (e) { return {}; }
  }
  function countOf(v, fallback, max) {
    var n = typeof v === 'number' && isFinite(v) ? Math.round(v) : fallback;
    return Math.max(0, Math.min(max, n));
  }
  function kindAt(list, i, fallback) {
    var b = Array.isArray(list) && isObj(list[i]) ? list[i] : {};
    return typeof b.kind === 'string' ? b.kind : fallback;
  }

  // Where the overlay's stream list is: the first 16:9 right-column box of its kinds, else
  // the first TikTok content box of them, else the 16:9 page's first box picker (not found).
  function target(name, so, tt) {
    var kinds = KINDS[name] || [];
    var s = isObj(so) ? so : {};
    var t = isObj(tt) ? tt : {};
    var i;
    var n = Math.max(1, countOf(s.right_boxes, 3, 3));
    for (i = 0; i < n; i++) {
      var k = kindAt(s.boxes, i, BOX_DEFAULTS[i]);
      if (kinds.indexOf(k) >= 0) return { page: 'stream_overlays', id: 'so-box' + (i + 1) + '-kind', kind: k, found: true };
    }
    var m = countOf(t.content_boxes, 0, 2);
    for (i = 0; i < m; i++) {
      var c = kindAt(t.cboxes, i, '');
      if (kinds.indexOf(c) >= 0) return { page: 'tiktok', id: 'tiktok-cbox' + (i + 1) + '-kind', kind: c, found: true };
    }
    return { page: 'stream_overlays', id: 'so-box1-kind', kind: '', found: false };
  }

  function safe(f) {
    try { return f(); } catch (e) { return null; }
  }

  // Reads both stream sections, leaves the target for the page, then asks the shell to
  // show that page; a refusal or failure navigates there. env: invoke, now, storage, go.
  function go(name, env) {
    function read(section) {
      return Promise.resolve().then(function () { return env.invoke('read_section', { name: section }); })
        .then(parsed, function () { return {}; });
    }
    return Promise.all([read('stream_overlays'), read('tiktok')]).then(function (both) {
      var t = target(name, both[0], both[1]);
      safe(function () {
        env.storage.setItem(KEY, JSON.stringify({ page: t.page, id: t.id, found: t.found, at: env.now() }));
      });
      return Promise.resolve().then(function () { return env.invoke('open_settings_page', { name: t.page }); })
        .then(function (ok) { return ok === true; }, function () { return false; })
        .then(function (shown) {
          if (!shown) env.go(PAGES[t.page]);
          return t;
        });
    });
  }

  function maker(doc) {
    return function (tag, cls, text) {
      var e = doc.createElement(tag);
      if (cls) e.className = cls;
      if (text !== undefined) e.textContent = text;
      return e;
    };
  }

  // The line and the button under the column list `list`. `el(tag, cls, text)` makes an
  // element (the list's document's when not given); `run` is the shell's invoke, or an
  // env as for go.
  function footer(list, name, el, run) {
    var make = el || maker(list.ownerDocument);
    var env = typeof run === 'function' ? pageEnv(root, run) : run;
    var box = make('div', 'rs-stream-link');
    box.appendChild(make('p', 'rs-note', LINE));
    var b = make('button', '', BUTTON);
    b.type = 'button';
    b.id = 'rs-stream-link';
    b.title = TIP;
    b.addEventListener('click', function () { go(name, env); });
    box.appendChild(b);
    list.appendChild(box);
    return box;
  }

  // On a stream page's settings: the target left for this page, if fresh, is taken once;
  // its element is looked for a while (the page builds after its settings load), then its
  // row is scrolled to the top and marked. env (the page's own when not given): storage,
  // now, setTimeout, document. True when the target was taken.
  function focusOnLoad(page, given) {
    var env = given || pageEnv(root, null);
    var raw = safe(function () { return env.storage.getItem(KEY); });
    var f = parsed(raw);
    var age = env.now() - Number(f.at);
    if (f.page !== page || typeof f.id !== 'string' || !(age >= 0 && age < FRESH_MS)) return false;
    safe(function () { env.storage.removeItem(KEY); });
    var left = LOOKS;
    function look() {
      var el = env.document.getElementById(f.id);
      if (!el) {
        if (--left > 0) env.setTimeout(look, LOOK_MS);
        return;
      }
      var row = (typeof el.closest === 'function' && el.closest('.so-box, .tiktok-cbox, .rs-line, label')) || el;
      if (typeof row.scrollIntoView === 'function') row.scrollIntoView({ block: 'start' });
      row.classList.add('rs-stream-focus');
      env.setTimeout(function () { row.classList.remove('rs-stream-focus'); }, MARK_MS);
    }
    look();
    return true;
  }

  // The page's own storage, clock, timers and navigation.
  function pageEnv(win, invoke) {
    return {
      invoke: invoke, storage: safe(function () { return win.localStorage; }), document: win.document,
      now: function () { return Date.now(); },
      setTimeout: function (fn, ms) { return win.setTimeout(fn, ms); },
      go: function (page) { win.location.href = page; }
    };
  }

  var OmbrikStreamListLink = {
    target: target, go: go, footer: footer, focusOnLoad: focusOnLoad, pageEnv: pageEnv,
    KEY: KEY, FRESH_MS: FRESH_MS, LOOK_MS: LOOK_MS, LOOKS: LOOKS, MARK_MS: MARK_MS, LINE: LINE, BUTTON: BUTTON, TIP: TIP
  };

  root.OmbrikStreamListLink = OmbrikStreamListLink;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikStreamListLink;
})(typeof window !== 'undefined' ? window : globalThis);
