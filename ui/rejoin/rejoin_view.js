// The Track Rejoin overlay page: the shared overlay loop with the strip's session and
// drawing, every frame fed to the tracker and redrawn at most 20 times a second, a
// 250 ms tick (the fade), the window fitted to the strip plus 12 px wide and 14 px high,
// a tone when a hazard (660 Hz) or Yield (880 Hz) starts with the sound on, and the
// `rejoin_me` note while the driver is off or being helped: at most 10 a second, and at
// once on a change of state. Loaded last by rejoin.html, it starts the page; outside a
// page it only hands out its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Tone = root.OmbrikTone || require('../runtime/tone_shared.js');
  var Features = root.RejoinFeatures || require('./rejoin_features.js');
  var Logic = root.RejoinLogic || require('./rejoin_logic.js');
  var Session = root.RejoinSession || require('./rejoin_session.js');
  var Render = root.RejoinRender || require('./rejoin_render.js');

  var TICK_MS = 250;
  var NOTE_MS = 100;
  var TONE = { gain: 0.08, ms: 120 };
  var FIT_W = 12;
  var FIT_H = 14;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function describe(view) {
    var v = isObj(view) ? view : {};
    var words = [v.word, v.text].filter(function (s) { return !!s; }).join(' ');
    return { rows: 0, cars: 0, notice: 'rejoin_' + v.mode + (words ? ' ' + words : '') + ' |lit=' + v.lit };
  }

  // The `rejoin_me` notes: send(msg) at most once per 100 ms, but at once when the
  // state part of the line (everything but the numbers) changed.
  function noter(send, now) {
    var lastAt = -Infinity;
    var lastState = null;
    return function (m, view) {
      var o = m.me;
      if (!o.off && !o.help) {
        lastState = null;
        return false;
      }
      var line = Logic.meNote(m, view);
      var state = line.replace(/ (pct|speed|yaw_rate)=\S+/g, '');
      var t = now();
      if (state === lastState && t - lastAt < NOTE_MS) return false;
      lastAt = t;
      lastState = state;
      send(line);
      return true;
    };
  }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var now = e.now || function () { return Date.now(); };
    var settings = Features.defaults();
    var tracker = Logic.tracker(function () { return settings; });
    var tones = Logic.toneWatch();
    var play = e.tone || Tone.webTone(win, TONE);
    var loop = null;
    var note = noter(function (msg) {
      if (loop) loop.invoke('overlay_note', { msg: msg }).catch(function () { /* a lost note is not sent again */ });
    }, now);
    var fedFrames = -1;

    function build(raw, theme, opts) {
      settings = Features.normalize(raw);
      var r = Session.build(raw, theme, Object.assign({}, opts, { tracker: tracker, now: now() }));
      var v = r && r.view;
      if (!opts.editing) {
        var hz = tones(v);
        if (hz && settings.features.sound) play(hz);
        var m = tracker.mem();
        if (m.frames !== fedFrames) {
          fedFrames = m.frames;
          note(m, v);
        }
      }
      return r;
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
      kind: 'rejoin',
      build: build,
      hash: Session.hash,
      draw: draw,
      describe: describe,
      hz: 20,
      tickMs: TICK_MS,
      emptyOnHide: true,
      fitPad: FIT_W,
      fitPadY: FIT_H,
      vars: function () { return {}; },
      resize: { min: 50, max: 250 },
      onFrame: function (f) { tracker.frame(f); }
    }, Object.assign({}, e, { now: now }));
    loop.tracker = tracker;
    return loop;
  }

  var RejoinView = { start: start, describe: describe, noter: noter, TONE: TONE, FIT_W: FIT_W, FIT_H: FIT_H };

  root.RejoinView = RejoinView;
  if (typeof module === 'object' && module.exports) {
    module.exports = RejoinView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'rejoin') {
    RejoinView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
