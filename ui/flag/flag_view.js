// The Flag's overlay page: the shared overlay loop with the Flag's session and drawing
// (a flag memory per session, redraws capped at 10 a second plus a 500 ms tick, the raw
// flag words never forcing a redraw), the clock that paints a new picture on every
// animation frame while the flag moves (a 40 ms timer, armed only then, paints one when no
// frame came for 100 ms) and stops when it goes, and the motion check: once per flag, 3 s
// after it came up (and every second with the motion log on), a note of how it was drawn
// goes to `overlay_motion`. Loaded last by flag.html, it starts the page; outside a page it only
// hands out its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Pause = root.OmbrikPause || require('../runtime/overlay_pause.js');
  var Logic = root.FlagLogic || require('./flag_logic.js');
  var Session = root.FlagSession || require('./flag_session.js');
  var Render = root.FlagRender || require('./flag_render.js');

  var TICK_MS = 500;
  var BACKSTOP_MS = 40;
  var STALL_MS = 100;
  var CHECK_MS = 1000;
  var FIRST_NOTE_MS = 3000;
  var GPU_MAX = 90;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function describe(view) {
    var v = isObj(view) ? view : {};
    return { rows: 0, cars: 0, notice: 'flag: ' + v.key + (v.placeholder ? ' (placeholder)' : '') + ' | ' + v.mode + ' ' + v.style };
  }

  // The raw words the flag was read from, after the notice.
  function tail(view) {
    var r = isObj(view) && isObj(view.raw) ? view.raw : {};
    return ' | bits=' + (r.bits || '-') + ',car=' + (r.car || '-') + ',state=' + (r.state || '-') + ',leader_laps=' + (r.leader || '-');
  }

  // What of a view is drawn: the raw words are not.
  function drawnOf(view) {
    var out = {};
    Object.keys(view).forEach(function (k) { if (k !== 'raw') out[k] = view[k]; });
    return out;
  }

  // The renderer of the machine's WebGL, for the motion note; "unknown" without one.
  function gpuName(doc) {
    try {
      var gl = doc.createElement('canvas').getContext('webgl');
      if (!gl) return 'unknown';
      var ext = gl.getExtension('WEBGL_debug_renderer_info');
      var name = String(gl.getParameter(ext ? ext.UNMASKED_RENDERER_WEBGL : gl.RENDERER) || 'unknown');
      return name.slice(0, GPU_MAX);
    } catch (e) {
      return 'unknown';
    }
  }

  // The note of how one flag has been drawn since it came up. m: key, look, mode, anim,
  // pictures, seconds, frames, ticks, running, different, looks, visibility, reduced,
  // gpu, error.
  function motionNote(m) {
    var s = Math.max(m.seconds, 0.001);
    var note = 'flag motion: ' + m.key + ' ' + m.look + ' ' + m.mode + ' anim ' + (m.anim ? 'on' : 'off') + ' | ' +
      m.pictures + ' pictures in ' + m.seconds.toFixed(1) + ' s (animation frames ' + Math.round(m.frames / s) +
      '/s, backstop timer ' + Math.round(m.ticks / s) + '/s), clock ' + (m.running ? 'running' : 'stopped') +
      ' | different pictures: ' + m.different + ' in ' + m.looks + ' looks (1 a second) | page ' + m.visibility +
      ', reduced motion: ' + (m.reduced ? 'reduce (ignored)' : 'no-preference') + ', GPU: ' + m.gpu;
    return m.error ? note + ' | draw error: ' + m.error : note;
  }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var doc = e.document || win.document;
    var now = e.now || function () { return Date.now(); };
    var panel = e.panel || doc.getElementById('panel');
    var memory = Session.memory();
    var shown = null;       // the view on screen, null while nothing is
    var loop = null;
    var up = null;          // the flag up now: its counts for the motion check
    var asked = false;
    var lastFrameAt = 0;
    var gpu = null;
    var total = 0;          // pictures the clock painted since the page started

    function build(settings, theme, opts) {
      var r = Session.build(settings, theme, Object.assign({}, opts, { alerter: memory.of(opts.frame) }));
      var v = r && r.view;
      if (!v || !v.visible) {
        if (shown) Render.clear(panel);
        shown = null;
        up = null;
      }
      return r;
    }

    function running() { return !!shown && Logic.moving(shown) && !Pause.paused(); }

    function picture(kind) {
      if (!shown || !Render.paint(panel, now())) return;
      total += 1;
      if (up) {
        up.pictures += 1;
        if (kind === 'frame') up.frames += 1;
        if (kind === 'tick') up.ticks += 1;
      }
    }

    function onFrame() {
      asked = false;
      if (!running()) return;
      lastFrameAt = now();
      picture('frame');
      ask();
    }
    function ask() {
      if (asked || !running()) return;
      asked = true;
      armBackstop();
      win.requestAnimationFrame(onFrame);
    }

    // The backstop runs only while the flag moves: a still flag, none, or a hidden window
    // keeps no timer, and the next draw that moves arms it again.
    var backstop = null;
    function armBackstop() {
      if (backstop === null) backstop = win.setInterval(stall, BACKSTOP_MS);
    }
    function stall() {
      if (!running()) {
        win.clearInterval(backstop);
        backstop = null;
        return;
      }
      if (now() - lastFrameAt >= STALL_MS) {
        lastFrameAt = now();
        picture('tick');
        asked = false;
        ask();
      }
    }

    // The motion check runs while a flag shows until its note is sent (with the motion log
    // on, as long as the flag shows).
    var checking = null;
    function armCheck() {
      if (checking === null) checking = win.setInterval(check, CHECK_MS);
    }
    function checkDone() {
      if (checking === null) return;
      win.clearInterval(checking);
      checking = null;
    }

    function draw(result, host) {
      var v = result.view;
      var key = JSON.stringify([v.key, v.mode, v.style, v.placeholder]);
      if (!up || up.id !== key) {
        up = { id: key, at: now(), pictures: 0, frames: 0, ticks: 0, prints: {}, different: 0, looks: 0, noted: false };
        asked = false;
      }
      shown = v;
      if (!v.placeholder && (!up.noted || v.motionLog === true)) armCheck();
      var d = Render.draw(host.ownerDocument, host, v, now());
      up.pictures += 1;
      lastFrameAt = now();
      ask();
      return d;
    }

    function send(note) {
      if (loop) loop.invoke('overlay_motion', { note: note }).catch(function () { /* a lost note is not sent again */ });
    }

    // Once a second while a flag shows: a fingerprint of the picture, and the note when due.
    function check() {
      if (!shown || !up || shown.placeholder) {
        checkDone();
        return;
      }
      var print = null;
      try { print = Render.fingerprint(panel); } catch (err) { print = null; }
      if (print !== null) {
        up.looks += 1;
        if (!up.prints[print]) {
          up.prints[print] = true;
          up.different += 1;
        }
      }
      var age = now() - up.at;
      var logAll = shown.motionLog === true;
      if ((age >= FIRST_NOTE_MS && !up.noted) || logAll) {
        up.noted = true;
        if (gpu === null) gpu = gpuName(doc);
        var st = panel.__flag;
        var reduced = false;
        try { reduced = !!(win.matchMedia && win.matchMedia('(prefers-reduced-motion: reduce)').matches); } catch (err) { reduced = false; }
        send(motionNote({
          key: shown.key, look: shown.style === 'digi' ? 'led' : 'wave', mode: shown.mode, anim: shown.anim,
          pictures: up.pictures, seconds: age / 1000, frames: up.frames, ticks: up.ticks, running: running(),
          different: up.different, looks: up.looks, visibility: doc.visibilityState || 'unknown', reduced: reduced, gpu: gpu,
          error: st && st.errors.length ? st.errors[0] : ''
        }));
      }
      if (up.noted && !logAll) checkDone();
    }

    loop = View.run({
      kind: 'flag',
      build: build,
      hash: Session.hash,
      draw: draw,
      describe: describe,
      tail: tail,
      signView: drawnOf,
      vars: function () { return {}; },
      hz: 10,
      tickMs: TICK_MS,
      emptyOnHide: true,
      resize: { min: 50, max: 200 }
    }, Object.assign({}, e, { now: now }));

    var stopLoop = loop.stop;
    loop.stop = function () {
      if (backstop !== null) win.clearInterval(backstop);
      backstop = null;
      checkDone();
      shown = null;
      stopLoop();
    };
    loop.clock = { running: running, pictures: function () { return total; } };
    return loop;
  }

  var FlagView = { start: start, describe: describe, tail: tail, drawnOf: drawnOf, motionNote: motionNote };

  root.FlagView = FlagView;
  if (typeof module === 'object' && module.exports) {
    module.exports = FlagView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'flag') {
    FlagView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
