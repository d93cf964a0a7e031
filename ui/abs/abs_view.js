// The ABS overlay page: the shared overlay loop with the ABS session and drawing, frames
// redrawn at most 20 times a second and every own-car input sample at once, a 250 ms
// tick, the latch of a car without an ABS level kept for the page, and the window fit:
// asked only when the box's size changes, and during a corner resize once at the start
// for the largest size and once at the release, with nothing smaller asked for 4 s after
// it. Loaded last by abs.html, it starts the page; outside a page it only hands out its
// parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Resize = root.OmbrikOverlayResize || require('../runtime/overlay_resize.js');
  var Logic = root.AbsLogic || require('./abs_logic.js');
  var Session = root.AbsSession || require('./abs_session.js');
  var Render = root.AbsRender || require('./abs_render.js');

  var TICK_MS = 250;
  var FIT_PAD = 8;
  var GROW_HOLD_MS = 4000;
  var SIZE_MAX = 250;
  var NO_CONTROL = 'abs_no_abs_control';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function describe(view) {
    var v = isObj(view) ? view : {};
    return { rows: 0, cars: 0, notice: 'abs_' + (v.active ? 'active' : 'idle'), quiet: v.silent ? NO_CONTROL : undefined };
  }

  // The newest own-car input sample of `list` that passes `keep`, or null.
  function newest(list, keep) {
    for (var i = (list || []).length - 1; i >= 0; i--) {
      var m = list[i];
      if (isObj(m) && m.source !== 'car' && keep(m)) return m;
    }
    return null;
  }
  function hasBrake(m) { return isObj(m.inputs) && isNum(m.inputs.brake); }

  // The window fit of the box. env: invoke(name, args), panel, win, now, busy() (a corner
  // drag runs), setTimeout.
  function fitter(env) {
    var last = null;        // the last size asked: {w, h}
    var held = false;       // fitted for the largest size while a drag runs
    var releasedAt = -Infinity;
    var lastView = null;
    var lastKey = null;
    var later = null;

    function measure(view, grow) {
      var z = isNum(view.scale) && view.scale > 0 ? view.scale : 1;
      var r = Resize.pageRect(env.panel, z);
      if (!r) return null;
      var cs = env.win.getComputedStyle(env.panel);
      var right = r.right + (parseFloat(cs.marginRight) || 0) * z;
      var bottom = r.bottom + (parseFloat(cs.marginBottom) || 0) * z;
      var w = Math.ceil(right * grow + FIT_PAD);
      var h = Math.ceil(bottom * grow + FIT_PAD);
      return { w: w, h: h, inset: [Math.max(0, r.left), Math.max(0, r.top), Math.max(0, w - r.right), Math.max(0, h - r.bottom)] };
    }

    function ask(m) {
      last = { w: m.w, h: m.h };
      env.invoke('overlay_fit', { cssW: m.w, cssH: m.h, inset: m.inset }).catch(function () { /* the window stays */ });
    }

    // force: measure again although the box's shape (layout and size) is the same.
    function fit(view, force) {
      if (!isObj(view)) return;
      lastView = view;
      var busy = env.busy();
      var key = view.layout + '|' + view.scale;
      if (!busy && !held && !force && key === lastKey) return;
      lastKey = key;
      if (busy) {
        if (held) return;
        held = true;
        var z = isNum(view.scale) && view.scale > 0 ? view.scale : 1;
        var big = measure(view, Math.max(1, SIZE_MAX / 100 / z));
        if (big) ask(big);
        return;
      }
      var m = measure(view, 1);
      if (!m) return;
      if (held) {
        held = false;
        releasedAt = env.now();
        ask(m);
        // Once the hold is over the box gets its own size back, even if nothing else changes.
        if (later !== null) env.clearTimeout(later);
        later = env.setTimeout(function () {
          later = null;
          if (lastView) fit(lastView, true);
        }, GROW_HOLD_MS + 50);
        return;
      }
      if (last && env.now() - releasedAt < GROW_HOLD_MS) {
        m.w = Math.max(m.w, last.w);
        m.h = Math.max(m.h, last.h);
      }
      if (last && last.w === m.w && last.h === m.h) return;
      ask(m);
    }

    return {
      fit: fit, last: function () { return last; },
      forget: function () {
        last = null;
        lastKey = null;
      }
    };
  }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var doc = e.document || win.document;
    var now = e.now || function () { return Date.now(); };
    var panel = e.panel || doc.getElementById('panel');
    var latch = {};
    var loop = null;
    var sizer = null;

    function build(raw, theme, opts) {
      var list = loop ? loop.feed.fast() : [];
      return Session.build(raw, theme, Object.assign({}, opts, {
        latch: latch, input: newest(list, Logic.carriesAbs), brakeInput: newest(list, hasBrake)
      }));
    }

    // The colours and background are set again only when they change, never per sample.
    var look = null;
    function draw(result, host) {
      var key = JSON.stringify([result.colors, result.view.bgPct]);
      if (key !== look) {
        Render.setVars(host, Render.cssVars(result.colors, result.view));
        look = key;
      }
      return Render.draw(host.ownerDocument, host, result.view);
    }

    loop = View.run({
      kind: 'abs',
      build: build,
      hash: Session.hash,
      draw: draw,
      describe: describe,
      hz: 20,
      tickMs: TICK_MS,
      emptyOnHide: true,
      vars: function () { return {}; },
      resize: { min: 50, max: SIZE_MAX },
      fit: function (view) { sizer.fit(view); },
      onHide: function () { sizer.forget(); }
    }, Object.assign({}, e, { now: now }));

    sizer = fitter({
      invoke: loop.invoke, panel: panel, win: win, now: now,
      busy: function () { return !!(loop.resize && loop.resize.busy()); },
      setTimeout: function (fn, ms) { return win.setTimeout(fn, ms); },
      clearTimeout: function (id) { win.clearTimeout(id); }
    });

    loop.feed.onInputs(function (msg) {
      if (isObj(msg) && msg.source !== 'car') loop.draw();
    });
    loop.latch = latch;
    return loop;
  }

  var AbsView = { start: start, describe: describe, fitter: fitter, newest: newest, NO_CONTROL: NO_CONTROL };

  root.AbsView = AbsView;
  if (typeof module === 'object' && module.exports) {
    module.exports = AbsView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'abs') {
    AbsView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
