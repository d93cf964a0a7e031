// The Pit Limiter's overlay page: the shared overlay loop with the tracker fed first on
// every new frame, a draw on every frame (no cap) and every 250 ms, the limiter-off
// flash on animation frames while it shows, the decision note on every change of what
// is shown and why, and the on-screen report (which also lifts the window) on every
// change between shown and hidden. Neither is sent in move mode. Loaded last by
// pitlimiter.html, it starts the page; outside a page it only hands out its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Pause = root.OmbrikPause || require('../runtime/overlay_pause.js');
  var Glass = root.OmbrikGlass || require('../runtime/glass_shared.js');
  var Logic = root.PitLimiterLogic || require('./pitlimiter_logic.js');
  var Session = root.PitLimiterSession || require('./pitlimiter_session.js');
  var Render = root.PitLimiterRender || require('./pitlimiter_render.js');

  var STORE_KEY = 'ombrik-pitlimiter-points';
  var IDLE_MS = 250;
  var FLASH_BACKSTOP_MS = 33;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // The learned points in one JSON object of local storage; a storage that cannot be
  // read or written behaves as empty.
  function localStore(storage, key) {
    function all() {
      try {
        var v = JSON.parse(storage.getItem(key) || '{}');
        return isObj(v) ? v : {};
      } catch (e) {
        return {};
      }
    }
    return {
      load: function (k) { var a = all(); return Object.prototype.hasOwnProperty.call(a, k) ? a[k] : null; },
      save: function (k, value) {
        var a = all();
        a[k] = value;
        try { storage.setItem(key, JSON.stringify(a)); } catch (e) { /* kept for this page only */ }
      }
    };
  }

  function describe(view) {
    var v = isObj(view) ? view : {};
    var shown = v.visible === true;
    return {
      rows: shown ? 1 : 0, cars: 0,
      notice: shown ? 'pitlimiter: ' + v.state + ' ' + (isObj(v.bar) ? v.bar.kind : 'none') : 'hidden: ' + String(v.why || '')
    };
  }

  // What of a view is drawn: the decision record moves with every frame and the flash
  // phase with the clock, neither is drawn by a redraw.
  function drawnOf(view) {
    var out = {};
    Object.keys(view).forEach(function (k) { if (k !== 'decision' && k !== 'flashOff') out[k] = view[k]; });
    return out;
  }

  // What a page reports of itself with the on-screen call.
  function pageText(wrap, panel) {
    var op = wrap && wrap.style && wrap.style.opacity !== '' ? wrap.style.opacity : '1';
    var hidden = !!(wrap && wrap.style && wrap.style.display === 'none');
    var w = 0;
    var h = 0;
    if (panel && typeof panel.getBoundingClientRect === 'function') {
      var r = panel.getBoundingClientRect();
      w = Math.round(r.width);
      h = Math.round(r.height);
    }
    return 'opacity=' + op + ' wrap_hidden=' + hidden + ' panel=' + w + 'x' + h;
  }

  // The notes and on-screen reports of a page: each decision change once, each change
  // between shown and hidden once; nothing while the overlay is being moved.
  function reporter(send) {
    var lastKey = null;
    var lastShown = false;
    return function (view, editing, page) {
      if (editing || !isObj(view)) return;
      var shown = view.visible === true;
      var key = JSON.stringify([shown, shown ? view.state : null, view.why || '']);
      if (key !== lastKey) {
        lastKey = key;
        Logic.decisionNotes(view).forEach(function (msg) { send('overlay_note', { msg: msg }); });
      }
      if (shown !== lastShown) {
        lastShown = shown;
        send('pitlimiter_onscreen', { shown: shown, state: shown ? String(view.state) : 'hidden', page: page() });
      }
    };
  }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var doc = e.document || win.document;
    var now = e.now || function () { return Date.now(); };
    var storage = e.storage || win.localStorage;
    var tracker = Logic.tracker(localStore(storage, STORE_KEY));
    var fed = null;
    var editing = false;
    var lastView = null;
    var loop = null;
    var flash = null;
    var wrap = e.wrap || doc.getElementById('wrap');
    var panel = e.panel || doc.getElementById('panel');

    function send(name, args) {
      if (loop) loop.invoke(name, args).catch(function () { /* a lost note or report is not retried */ });
    }
    var report = reporter(send);

    function build(settings, theme, opts) {
      var f = opts.frame;
      if (Registry.live(f) && f !== fed) {
        fed = f;
        tracker.update(f, now());
      }
      var r = Session.build(settings, theme, Object.assign({}, opts, { tracker: tracker }));
      lastView = r && r.view ? r.view : null;
      // After the loop has painted this view, so the report reads what is on screen.
      var v = lastView;
      var moving = editing;
      Promise.resolve().then(function () { report(v, moving, function () { return pageText(wrap, panel); }); });
      return r;
    }

    function flashing() { return !!(lastView && lastView.visible === true && lastView.flash === true) && !Pause.paused(); }

    function draw(result, host) {
      Render.setVars(host, Render.cssVars(result.colors, result.view));
      var d = Render.draw(host.ownerDocument, host, result.view);
      Render.tick(host, now());
      if (flash && flashing()) flash.kick();
      return d;
    }

    var glass = Glass.keeper(function (n, a) { return loop.invoke(n, a); }, null, null, 'pl-glass-fb');
    function keepGlass(host, view) {
      var v = view || {};
      glass(host, { visible: v.visible, glass: v.glassBlur === true, nobg: v.nobg === true });
    }

    loop = View.run({
      kind: 'pitlimiter',
      build: build,
      hash: Session.hash,
      draw: draw,
      describe: describe,
      signView: drawnOf,
      vars: function () { return {}; },
      hz: 1000,
      tickMs: IDLE_MS,
      emptyOnHide: true,
      glass: { keep: keepGlass },
      onEditing: function (on) { editing = on; }
    }, Object.assign({}, e, { now: now }));

    flash = Pause.frames(function () { Render.tick(panel, now()); }, flashing, FLASH_BACKSTOP_MS);
    loop.tracker = tracker;
    return loop;
  }

  var PitLimiterView = {
    start: start, describe: describe, drawnOf: drawnOf, reporter: reporter, localStore: localStore, pageText: pageText,
    STORE_KEY: STORE_KEY
  };

  root.PitLimiterView = PitLimiterView;
  if (typeof module === 'object' && module.exports) {
    module.exports = PitLimiterView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'pitlimiter') {
    PitLimiterView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
