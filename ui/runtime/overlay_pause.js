// Pause and redraw capping for an overlay window: while hide all hides the window
// (or it is minimised) its animation frames wait and its interval timers are not armed
// (one it keeps for work that goes on unseen runs once a second), and under hide all its
// CSS animations stand still (`data-ombrik-paused` on the root, runtime/theme.css); while a drag or corner
// resize runs, slow timers and capped redraws are owed and run once at the release.
//
// One instance per window (`OmbrikPause`); `create(env)` makes another for tests, with
// env {now, setTimeout, clearTimeout}. Nothing is touched at load: `install(win)` does it.
(function (root) {
  'use strict';

  var HEART_MS = 1000;   // a timer kept while the window is paused runs at most this often
  var SLOW_MS = 100;     // timers at least this slow wait for the end of a drag
  var CAP_HZ = 10;
  var FRAME_MS = 16;     // one display frame

  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // How long the frame loop may go without an animation frame before the backstop
  // steps it itself: a transparent topmost window may get no frames at all.
  function stallOf(backstop) {
    if (backstop === 17) return 50;
    if (backstop === 33) return 60;
    if (backstop === 40) return 100;
    return backstop * 2;
  }

  function create(env) {
    env = env || {};
    var now = env.now || function () { return Date.now(); };
    var later = env.setTimeout || function (fn, ms) { return root.setTimeout(fn, ms); };
    var cancel = env.clearTimeout || function (id) { root.clearTimeout(id); };

    var win = null;         // the installed window
    var hidden = false;     // hidden by hide all
    var drag = false;
    var owed = new Map();   // key -> function owed to the end of the drag
    var intervals = new Map();  // id -> a wrapped interval timer
    var waiting = [];       // animation frames asked for while paused: {id, cb}
    var nextQueued = 0;
    var raf = null;         // the window's own animation-frame request
    var cancelRaf = null;
    var watchers = [];      // {fn(paused), told}: told when the window is paused or shown

    function visibleState() {
      var doc = win ? win.document : root.document;
      return doc && doc.visibilityState === 'hidden';
    }

    function paused() { return hidden || !!visibleState(); }

    function flushFrames() {
      if (paused() || !raf || waiting.length === 0) return;
      var list = waiting;
      waiting = [];
      list.forEach(function (w) { raf(w.cb); });
    }

    function owe(key, fn) { owed.set(key, fn); }

    // The theme stands the page's CSS animations still while this is on.
    function markPaused() {
      var el = win && win.document && win.document.documentElement;
      if (!el || typeof el.setAttribute !== 'function') return;
      if (hidden) el.setAttribute('data-ombrik-paused', '');
      else el.removeAttribute('data-ombrik-paused');
    }

    function set(on) {
      hidden = !!on;
      markPaused();
      if (!hidden) {
        flushFrames();
        resumeIntervals();
      } else {
        restIntervals();
      }
      tell();
      return hidden;
    }

    // Whoever polls the shell asks less, or nothing, while the window is paused, and
    // asks again at once when it is shown: each is told when the state flips.
    function tell() {
      var p = paused();
      watchers.slice().forEach(function (w) {
        if (w.told === p) return;
        w.told = p;
        try { w.fn(p); } catch (e) { /* one watcher's fault does not stop the others */ }
      });
    }

    // fn(paused) on every change from the state at the call; answers the function that
    // stops telling it.
    function onChange(fn) {
      var w = { fn: fn, told: paused() };
      watchers.push(w);
      return function () { watchers = watchers.filter(function (x) { return x !== w; }); };
    }

    function dragging(on) {
      var was = drag;
      drag = !!on;
      if (was && !drag) {
        var list = Array.from(owed.values());
        owed.clear();
        list.forEach(function (fn) {
          try { fn(); } catch (e) { /* one owed call's fault does not stop the others */ }
        });
      }
      return drag;
    }

    function isDragging() { return drag; }

    // fn at most hz times a second: a call inside the gap runs at its end with the
    // newest arguments, which are never lost; during a drag the newest call is owed.
    function cap(fn, hz) {
      var gap = 1000 / (isNum(hz) && hz > 0 ? hz : CAP_HZ);
      var last = -Infinity;
      var timer = null;
      var args = null;
      var key = {};

      function fire() {
        timer = null;
        if (args === null) return;
        if (drag) {
          owe(key, fire);
          return;
        }
        var a = args;
        args = null;
        last = now();
        fn.apply(null, a);
      }

      return function capped() {
        args = Array.prototype.slice.call(arguments);
        if (drag) {
          owe(key, fire);
          return;
        }
        if (timer !== null) return;
        var wait = last + gap - now();
        if (wait <= 0) fire();
        else timer = later(fire, wait);
      };
    }

    function wrapFrames(w) {
      var own = w.requestAnimationFrame;
      var ownCancel = w.cancelAnimationFrame;
      if (typeof own !== 'function') return;
      raf = own.bind(w);
      cancelRaf = typeof ownCancel === 'function' ? ownCancel.bind(w) : null;
      w.requestAnimationFrame = function (cb) {
        if (!paused()) return raf(cb);
        nextQueued -= 1;      // negative ids never clash with the engine's own
        waiting.push({ id: nextQueued, cb: cb });
        return nextQueued;
      };
      w.cancelAnimationFrame = function (id) {
        if (id < 0) {
          waiting = waiting.filter(function (x) { return x.id !== id; });
          return;
        }
        if (cancelRaf) cancelRaf(id);
      };
    }

    // While the window is paused no timer of the page is armed: whatever it would do
    // cannot be seen, and each tick would wake the page. A timer the page keeps (`keep`)
    // for work that goes on unseen runs at most once a second then. Shown again, each is
    // armed at its own period (the view loop draws at once itself). Its id stays the first
    // one the window gave, which the window never gives again.
    function wrapIntervals(w) {
      var own = w.setInterval;
      var ownClear = w.clearInterval;
      if (typeof own !== 'function') return;
      own = own.bind(w);
      var ownClearB = typeof ownClear === 'function' ? ownClear.bind(w) : function () {};
      var nextId = 0;
      w.setInterval = function (fn, ms) {
        if (typeof fn !== 'function') return own.apply(null, arguments);
        var extra = Array.prototype.slice.call(arguments, 2);
        var period = isNum(Number(ms)) ? Number(ms) : 0;
        // pace: 'own' (its period), 'slow' (kept while paused) or 'off'
        var t = { id: null, under: null, pace: 'off', kept: false };
        function run() { fn.apply(w, extra); }
        function arm(pace) {
          if (t.under !== null) ownClearB(t.under);
          t.under = pace === 'off' ? null : own(tick, pace === 'slow' ? Math.max(period, HEART_MS) : ms);
          t.pace = pace;
        }
        function tick() {
          if (drag && period >= SLOW_MS) {
            owe(t.id, run);
            return;
          }
          // A tick already on its way when the window was paused.
          if (paused() && t.pace === 'own') {
            t.rest();
            if (t.pace === 'off') return;
          }
          run();
        }
        t.rest = function () { if (t.pace !== (t.kept ? 'slow' : 'off')) arm(t.kept ? 'slow' : 'off'); };
        t.resume = function () { if (t.pace !== 'own') arm('own'); };
        if (!paused()) arm('own');
        // A timer set while paused has no id of the window's yet: it gets one of its own,
        // below zero, which the window never gives.
        t.id = t.under !== null ? t.under : --nextId;
        intervals.set(t.id, t);
        return t.id;
      };
      w.clearInterval = function (id) {
        owed.delete(id);
        var t = intervals.get(id);
        intervals.delete(id);
        if (t) {
          t.kept = false;
          t.rest();
        } else {
          ownClearB(id);
        }
      };
    }

    // The interval timer `id` of the window goes on while the window is paused, at most
    // once a second; answers whether there is such a timer.
    function keep(id) {
      var t = intervals.get(id);
      if (!t) return false;
      t.kept = true;
      if (paused()) t.rest();
      return true;
    }

    // Paused: every timer of the page disarmed; shown again: every one at its own period.
    function restIntervals() {
      if (!paused()) return;
      intervals.forEach(function (t) { t.rest(); });
    }

    function resumeIntervals() {
      if (paused()) return;
      intervals.forEach(function (t) { t.resume(); });
    }

    function install(w) {
      if (!w || !w.__OMBRIK || win || w.__ombrikPauseInstalled) return false;
      win = w;
      w.__ombrikPauseInstalled = true;
      wrapFrames(w);
      wrapIntervals(w);
      if (w.document && typeof w.document.addEventListener === 'function') {
        w.document.addEventListener('visibilitychange', function () {
          flushFrames();
          restIntervals();
          resumeIntervals();
          tell();
        });
      }
      return true;
    }

    // step() on every animation frame while active(); no frame is asked for while it
    // is not. A backstop timer restarts the loop and steps it when frames stall. With
    // `gapMs`, the next frame is asked for only that long after a step, so the page is
    // not woken on the display frames in between (each costs a frame's work even when
    // the step would change nothing).
    function frames(step, active, backstopMs, gapMs) {
      var w = win || root;
      var every = Math.max(10, isNum(backstopMs) ? backstopMs : 50);
      var gap = isNum(gapMs) && gapMs > 0 ? gapMs : 0;
      var stall = Math.max(stallOf(every), 2 * gap);
      var asked = false;
      var waiting = null;   // the timer that asks for the frame after the gap
      var lastStep = now();
      var stopped = false;

      function onFrame() {
        asked = false;
        if (stopped || !active()) return;
        // A frame asked for before the window was paused waits with the others.
        if (paused()) {
          ask();
          return;
        }
        lastStep = now();
        step();
        ask();
      }
      function request() {
        waiting = null;
        if (stopped || !active()) {
          asked = false;
          return;
        }
        w.requestAnimationFrame(onFrame);
      }
      function ask() {
        if (asked || stopped || !active()) return;
        asked = true;
        // The frame comes up to a display frame after it is asked for.
        var wait = gap ? lastStep + gap - FRAME_MS - now() : 0;
        if (wait > 0) waiting = later(request, wait);
        else w.requestAnimationFrame(onFrame);
      }
      // active() is asked only where it decides something: ask() asks it itself, and a
      // frame already asked for that has not stalled needs no answer (it can cost). While
      // the window is paused the frames wait, and nothing is stepped in their place.
      var timer = w.setInterval(function () {
        if (stopped || paused()) return;
        if (!asked) {
          ask();
        } else if (now() - lastStep >= stall && active()) {
          lastStep = now();
          step();
        }
      }, every);
      ask();
      return {
        kick: ask,
        stop: function () {
          stopped = true;
          w.clearInterval(timer);
          if (waiting !== null) cancel(waiting);
        }
      };
    }

    return {
      HEART_MS: HEART_MS,
      install: install, set: set, paused: paused, onChange: onChange, cap: cap, frames: frames,
      dragging: dragging, isDragging: isDragging, keep: keep, create: create
    };
  }

  var OmbrikPause = create();
  root.OmbrikPause = OmbrikPause;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikPause;
})(typeof window !== 'undefined' ? window : globalThis);
