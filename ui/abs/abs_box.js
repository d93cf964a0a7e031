// The ABS box of the 16:9 and 9:16 stream pages: the same box at a fixed spot above the
// page, ignoring the pointer, on the stream page's own switch, with its own latch, the
// `abs` section read at most every 2 s, size and opacity 1, painted only when its view
// changed, and the idle sample in move mode without a session.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Session = root.AbsSession || require('./abs_session.js');
  var Render = root.AbsRender || require('./abs_render.js');

  var READ_MS = 2000;
  var LAYER = 49;
  var SPOTS = { '16x9': { x: 40, y: 540, zoom: 1.4 }, '9x16': { x: 30, y: 240, zoom: 2 } };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function spotFor(kind) { return SPOTS[kind] || SPOTS['16x9']; }

  // readSection(name) answers the section (an object or its JSON text, or a promise of
  // either). env: now (the page's clock when left out).
  function create(doc, container, kind, readSection, env) {
    var e = env || {};
    var now = e.now || function () { return Date.now(); };
    var spot = spotFor(kind);
    var host = doc.createElement('div');
    host.className = 'abs-box';
    host.style.position = 'absolute';
    host.style.left = spot.x + 'px';
    host.style.top = spot.y + 'px';
    host.style.zoom = String(spot.zoom);
    host.style.zIndex = String(LAYER);
    host.style.pointerEvents = 'none';
    host.style.display = 'none';
    container.appendChild(host);
    var latch = {};
    var settings = null;
    var lastRead = -Infinity;
    var reads = 0;
    var sig = null;

    // A failed read keeps the settings read before.
    function read() {
      if (now() - lastRead < READ_MS || typeof readSection !== 'function') return;
      lastRead = now();
      reads += 1;
      Promise.resolve().then(function () { return readSection('abs'); }).then(function (raw) {
        var v = typeof raw === 'string' ? JSON.parse(raw) : raw;
        if (isObj(v)) settings = v;
      }).catch(function () { /* the settings stay as they were */ });
    }

    function hide() {
      if (sig !== 'hidden') host.style.display = 'none';
      sig = 'hidden';
      return null;
    }

    // on: the stream page's switch; frame and input (the newest own-car input sample);
    // moving: the page is in move mode.
    function paint(on, frame, input, theme, moving) {
      read();
      if (!on) return hide();
      var th = Object.assign({}, isObj(theme) ? theme : {}, { overlay_size_pct: 100, overlay_opacity_pct: 100 });
      var raw = Object.assign({}, settings || {});
      raw.features = Object.assign({}, isObj(raw.features) ? raw.features : {}, { use_general_size: true, use_general_opacity: true });
      var still = !!moving && !Registry.live(frame);
      var r = Session.plainBuild(raw, th, {
        frame: still ? null : frame, input: input, brakeInput: input, latch: latch, sample: still ? 'idle' : null
      });
      var view = r.view;
      if (view.visible !== true) return hide();
      var next = JSON.stringify([view, r.colors]);
      if (next === sig) return view;
      sig = next;
      Render.setVars(host, Render.cssVars(r.colors, view));
      Render.draw(doc, host, view);
      host.style.display = '';
      return view;
    }

    return { paint: paint, host: host, latch: latch, reads: function () { return reads; }, spot: function () { return spot; } };
  }

  var OmbrikAbsBox = { create: create, spotFor: spotFor, READ_MS: READ_MS, LAYER: LAYER };

  root.OmbrikAbsBox = OmbrikAbsBox;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikAbsBox;
})(typeof window !== 'undefined' ? window : globalThis);
