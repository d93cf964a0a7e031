// The Pit Limiter box of the 16:9 and 9:16 stream pages: the same panel over the
// gameplay, on the stream page's own switch, with its own tracker and store, the shared
// When-to-show rule, size and opacity 1, and a fixed place per page shape.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Logic = root.PitLimiterLogic || require('./pitlimiter_logic.js');
  var Session = root.PitLimiterSession || require('./pitlimiter_session.js');
  var Render = root.PitLimiterRender || require('./pitlimiter_render.js');
  var View = root.PitLimiterView || require('./pitlimiter_view.js');

  var STORE_KEY = 'ombrik-pitlimiter-points-box';
  var READ_MS = 2000;
  var FLASH_MS = 40;
  // Where the box sits: 16:9 by the bottom left, its bottom kept at y 1040; 9:16 below
  // the page's top bar and clear of the captions.
  var SPOTS = { '16x9': { x: 40, zoom: 1.3, bottom: 1040, minTop: 40 }, '9x16': { x: 30, top: 300, zoom: 1.75 } };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function spotFor(kind, height) {
    var s = SPOTS[kind] || SPOTS['16x9'];
    var top = s.top !== undefined ? s.top : Math.max(s.minTop, s.bottom - height * s.zoom);
    return { x: s.x, y: top, zoom: s.zoom };
  }

  // env: now, setInterval, clearInterval, storage (the page's own when left out).
  function create(doc, pageEl, kind, readSection, env) {
    var e = env || {};
    var win = doc.defaultView || root;
    var now = e.now || function () { return Date.now(); };
    var every = e.setInterval || function (fn, ms) { return win.setInterval(fn, ms); };
    var stopEvery = e.clearInterval || function (id) { win.clearInterval(id); };
    var storage = e.storage || win.localStorage;
    var tracker = Logic.tracker(View.localStore(storage, STORE_KEY));
    var host = doc.createElement('div');
    host.className = 'pl-box';
    host.style.position = 'absolute';
    host.style.display = 'none';
    host.style.transformOrigin = '0 0';
    var panel = doc.createElement('div');
    host.appendChild(panel);
    pageEl.appendChild(host);
    var settings = null;
    var lastRead = -Infinity;
    var fed = null;
    var spot = spotFor(kind, 0);
    var timer = null;

    // A failed read keeps the settings read before.
    function read() {
      if (now() - lastRead < READ_MS || typeof readSection !== 'function') return;
      lastRead = now();
      Promise.resolve().then(function () { return readSection('pitlimiter'); }).then(function (raw) {
        var v = typeof raw === 'string' ? JSON.parse(raw) : raw;
        if (isObj(v)) settings = v;
      }).catch(function () { /* the settings stay as they were */ });
    }

    function flash(on) {
      if (on && timer === null) timer = every(function () { Render.tick(panel, now()); }, FLASH_MS);
      if (!on && timer !== null) {
        stopEvery(timer);
        timer = null;
      }
    }

    function hide() {
      host.style.display = 'none';
      flash(false);
    }

    // on: the stream page's switch; sample: draw the still (move mode without a session).
    function paint(on, frame, theme, sample) {
      read();
      if (!on) return hide();
      if (Registry.live(frame) && frame !== fed) {
        fed = frame;
        tracker.update(frame, now());
      }
      var th = Object.assign({}, isObj(theme) ? theme : {}, { overlay_size_pct: 100, overlay_opacity_pct: 100 });
      var raw = Object.assign({}, settings || {});
      raw.features = Object.assign({}, isObj(raw.features) ? raw.features : {}, { use_general_size: true, use_general_opacity: true });
      var useStill = !!sample && !Registry.live(frame);
      var r = Session.plainBuild(raw, th, {
        frame: useStill ? null : frame, tracker: tracker, sample: useStill ? 'to_box' : null, sharedWhen: true, now: now()
      });
      var view = r.view;
      if (view.visible !== true) return hide();
      Render.setVars(panel, Render.cssVars(r.colors, view));
      Render.draw(doc, panel, view);
      host.style.display = '';
      spot = spotFor(kind, panel.offsetHeight || 0);
      host.style.left = spot.x + 'px';
      host.style.top = spot.y + 'px';
      host.style.zoom = String(spot.zoom);
      flash(view.flash === true);
      return view;
    }

    return {
      paint: paint, host: host, spot: function () { return spot; }, tracker: tracker,
      stop: function () { flash(false); }
    };
  }

  var OmbrikPitBox = { create: create, spotFor: spotFor, STORE_KEY: STORE_KEY, READ_MS: READ_MS };

  root.OmbrikPitBox = OmbrikPitBox;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikPitBox;
})(typeof window !== 'undefined' ? window : globalThis);
