// The G-Force overlay page: the shared overlay loop with the meter's session and
// drawing, the tracker fed with every frame (and the frame's own sample) and every input
// sample of the driver's car, redraws capped at 10 a second on frames and 30 a second on
// input samples plus a 200 ms tick, the last frame kept for 1.5 s, and the poll of the
// core's shared peak reset while shown. While input samples come, a frame's or the tick's
// redraw joins the next sample redraw, so the meter is drawn at most 30 times a second in
// all. Loaded last by gforce.html, it starts the page; outside a page it only hands out
// its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Pause = root.OmbrikPause || require('../runtime/overlay_pause.js');
  var Features = root.GForceFeatures || require('./gforce_features.js');
  var Logic = root.GForceLogic || require('./gforce_logic.js');
  var Session = root.GForceSession || require('./gforce_session.js');
  var Render = root.GForceRender || require('./gforce_render.js');

  var HOLD_MS = 1500;
  var TICK_MS = 200;
  var SAMPLE_HZ = 30;
  var FLOW_MS = 100;    // input samples count as coming this long after the last one

  function describe() { return { rows: 0, cars: 0, notice: 'gforce: shown' }; }

  // What of a view is signed for a redraw: the trail by its ends and length, not point by
  // point. A counted sample always adds a point of a later time, so the last point tells
  // a changed trail; stringifying a second of points 30 times a second was the dearest
  // part of a redraw's signature.
  function signView(view) {
    var trail = view && Array.isArray(view.trail) ? view.trail : null;
    if (!trail) return view;
    var out = Object.assign({}, view);
    out.trail = [trail.length, trail[0] || null, trail[trail.length - 1] || null];
    return out;
  }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var now = e.now || function () { return Date.now(); };
    var pause = e.pause || Pause;
    var ports = View.corePort(e.invoke || View.invoker({}, win));
    var settings = Features.defaults();
    var normalize = Registry.lastCall(Features.normalize);
    var writeVars = Theme.varsWriter(Render.cssVars);
    var tracker = Logic.tracker(function () { return settings; });
    var shown = false;
    var loop = null;
    var lastSample = -Infinity;
    var sampleDraw = pause.cap(function () { if (loop) loop.draw(); }, SAMPLE_HZ);

    var resets = Session.resetWatch({
      fetch: e.fetch || function (url, opts) { return win.fetch(url, opts); },
      now: now,
      url: function () { return Session.coreUrl(win.location, ports.port(), Session.STATE_ROUTE); },
      active: function () { return shown; },
      reset: function () {
        tracker.resetNow();
        if (loop) loop.redraw();
      }
    });

    function latestInput() {
      var list = loop ? loop.feed.fast() : [];
      return list.length ? list[list.length - 1] : null;
    }

    function build(raw, theme, opts) {
      settings = normalize(raw);
      var r = Session.build(raw, theme, Object.assign({}, opts, { mem: tracker.state(), input: latestInput() }));
      shown = !!(r && r.view && r.view.visible) && !opts.editing;
      resets.tick();
      return r;
    }

    function draw(result, host) {
      writeVars(host, result.colors, result.view);
      return Render.draw(host.ownerDocument, host, result.view, result.colors);
    }

    loop = View.run({
      kind: 'gforce',
      build: build,
      hash: Session.hash,
      draw: draw,
      describe: describe,
      signView: signView,
      hz: 10,
      tickMs: TICK_MS,
      holdMs: HOLD_MS,
      emptyOnHide: true,
      vars: function () { return {}; },
      resize: { min: 50, max: 250 },
      // Each redraw repaints the plot, and each repaint costs the window a whole picture.
      redraw: function (capped) {
        if (now() - lastSample <= FLOW_MS) sampleDraw();
        else capped();
      },
      onFrame: function (f) {
        tracker.frame(f);
        tracker.sample(f.lat_accel_ms2, f.long_accel_ms2, f.t);
      }
    }, Object.assign({}, e, { invoke: ports.invoke, now: now }));

    loop.feed.onInputs(function (msg) {
      if (msg.source === 'car') return;
      if (!tracker.sample(msg.lat_accel_ms2, msg.long_accel_ms2, msg.t)) return;
      lastSample = now();
      sampleDraw();
    });
    loop.tracker = tracker;
    return loop;
  }

  var GForceView = { start: start, describe: describe, signView: signView };

  root.GForceView = GForceView;
  if (typeof module === 'object' && module.exports) {
    module.exports = GForceView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'gforce') {
    GForceView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
