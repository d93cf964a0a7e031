// The Wind's overlay page: the shared overlay loop with the Wind's session and
// instrument, redraws capped at 10 a second plus a 200 ms tick, the last frame kept for
// 1.5 s after the feed drops, the easing on animation frames (a 40 ms timer as backstop,
// one frame every 50 ms, a redraw taking that step with it) only while the instrument
// is shown and something on it moves, and corner resizing of its size. Loaded last by
// wind.html, it starts the page; outside a page it only hands out its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Pause = root.OmbrikPause || require('../runtime/overlay_pause.js');
  var Session = root.WindSession || require('./wind_session.js');
  var Render = root.WindRender || require('./wind_render.js');

  var HOLD_MS = 1500;
  var TICK_MS = 200;
  var BACKSTOP_MS = 40;
  // The streaks never stop while there is wind: moved on every display frame, the
  // instrument is repainted 60 times a second, which under software rendering cost 2.4
  // times what the engine needs for a nine-row table (1.8 times at 30 a second). A
  // streak moves at most 3 px in 50 ms; no frame is asked for in between.
  var STEP_MS = 50;
  // A redraw takes the animation's step with it; a step of its own within this long
  // after it would be one more picture for about the same moment.
  var AFTER_DRAW_MS = 45;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The report's notice of a shown view: the speed, the unit and the condition.
  function describe(view) {
    var v = isObj(view) ? view : {};
    return { rows: 0, cars: 0, notice: 'wind: ' + (v.solved ? v.speed + ' ' + v.unit + ' ' + v.condition : 'no wind data') };
  }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var doc = e.document || win.document;
    var now = e.now || function () { return Date.now(); };
    var panel = e.panel || doc.getElementById('panel');
    var shown = false;
    var anim = null;
    var drawStep = -Infinity;
    // Whether the last step moved anything: with no streaks and the angles on their
    // targets a step would draw nothing, so no frame is asked for until a redraw.
    var moving = true;
    var writeVars = Theme.varsWriter(Render.cssVars);

    function draw(result, host) {
      writeVars(host, result.colors, result.view);
      var d = Render.draw(host.ownerDocument, host, result.view, now(), result.colors);
      drawStep = now();
      moving = Render.tick(host, drawStep);
      shown = true;
      if (anim) anim.kick();
      return d;
    }

    var loop = View.run({
      kind: 'wind',
      build: function (settings, theme, opts) {
        var r = Session.build(settings, theme, opts);
        shown = !!(r && r.view && r.view.visible);
        return r;
      },
      hash: Session.hash,
      draw: draw,
      describe: describe,
      hz: 10,
      tickMs: TICK_MS,
      holdMs: HOLD_MS,
      emptyOnHide: true,
      vars: function () { return {}; },
      resize: { min: 50, max: 250 }
    }, Object.assign({}, e, { now: now }));

    function step() {
      var t = now();
      if (t - drawStep >= AFTER_DRAW_MS) moving = Render.tick(panel, t);
    }

    anim = Pause.frames(step, function () { return shown && moving && !Pause.paused(); },
      BACKSTOP_MS, STEP_MS);
    loop.animation = anim;
    return loop;
  }

  var WindView = { start: start, describe: describe };

  root.WindView = WindView;
  if (typeof module === 'object' && module.exports) {
    module.exports = WindView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'wind') {
    WindView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
