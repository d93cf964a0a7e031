// The live-feed client every overlay page shares: one WebSocket to the core on
// loopback, the newest frame, short queues of the fast samples, reconnection, a
// near-idle path while the window is hidden (in an overlay window no socket at all:
// `rest()` and `wake()`, which `restWhilePaused` follows the window with), and a place check of the window after a reconnect or
// a new session.
//
// What it needs from the page comes in through `create`: the socket maker, and in
// `env` the clock, the paused test, the bridge's invoke and whether this is an
// overlay window. Left out, they are the page's own (read when used, never at load).
(function (root) {
  'use strict';

  var STALE_MS = 3000;      // a frame older than this reads as no frame
  var FAST_MS = 250;        // fast samples older than this are not handed out
  var RECONNECT_MS = 1000;
  var KIND_SPAN = 120;      // the kind is looked for in this many characters
  var DEFAULT_PORT = 8775;
  var QUEUE_MAX = { inputs: 16, cars: 4, spotter: 6 };
  var KIND_RE = /"type"\s*:\s*"([a-z_]+)"/;
  // An input sample in the core's own form, its kind the first key, so that it is
  // known for one without parsing.
  var INPUTS_RE = /^\s*\{\s*"type"\s*:\s*"inputs"/;

  // The kind of a message read without parsing it; '' when there is none.
  function kindOf(text) {
    if (typeof text !== 'string') return '';
    var m = KIND_RE.exec(text.length > KIND_SPAN ? text.slice(0, KIND_SPAN) : text);
    return m ? m[1] : '';
  }

  function pageClock() {
    return {
      now: function () { return Date.now(); },
      setTimeout: function (fn, ms) { return root.setTimeout(fn, ms); },
      clearTimeout: function (id) { root.clearTimeout(id); }
    };
  }

  function pagePaused() {
    var p = root.OmbrikPause;
    return !!(p && typeof p.paused === 'function' && p.paused());
  }

  function pageInvoke() {
    var b = root.OmbrikBridge;
    return b && typeof b.invoke === 'function' ? b.invoke.bind(b) : null;
  }

  function sessionKey(frame) {
    var s = frame.session;
    if (!s || typeof s !== 'object') return null;
    return String(s.session_id) + '|' + String(s.session_num) + '|' + String(s.session_type);
  }

  // An input sample kept as its text until a page reads the queue: most pages read
  // none, and parsing sixty a second cost them more than the rest of their work.
  function Held(text, at) {
    this.text = text;
    this.at = at;
  }

  // A held sample parsed and stamped with its arrival; null when it does not parse.
  function parseHeld(h) {
    var msg;
    try { msg = JSON.parse(h.text); } catch (e) { return null; }
    if (!msg || typeof msg !== 'object' || msg.type !== 'inputs') return null;
    msg.at = h.at;
    return msg;
  }

  function portOf(p) {
    if (typeof p !== 'number' && typeof p !== 'string') return null;
    if (typeof p === 'string' && p.trim() === '') return null;
    var n = Math.round(Number(p));
    return isFinite(n) && n >= 1 && n <= 65535 ? n : null;
  }

  function create(onFrame, WS, env) {
    env = env || {};
    var clock = env.clock || pageClock();
    var paused = env.paused || pagePaused;
    var Maker = WS || root.WebSocket;

    var port = DEFAULT_PORT;
    var sock = null;
    var closed = false;
    var started = false;
    var resting = false;  // the socket is closed until `wake()`
    var restAge = 0;      // how old the newest frame was when the socket was closed
    var retry = null;
    var last = null;      // the newest parsed frame
    var at = 0;           // when the newest frame arrived
    var raw = null;       // the newest frame's text, held unparsed while paused
    var sessKey = null;
    var opened = 0;
    var queues = { inputs: [], cars: [], spotter: [] };
    var callbacks = { inputs: null, cars: null, spotter: null };

    function inOverlay() {
      return env.overlay !== undefined ? !!env.overlay : !!root.__OMBRIK;
    }

    // Only an overlay window with the bridge asks; its process throttles the checks.
    function askPlaceCheck(source) {
      if (!inOverlay()) return;
      var invoke = env.invoke || pageInvoke();
      if (!invoke) return;
      try {
        var p = invoke('overlay_place_check', { source: source });
        if (p && typeof p.then === 'function') p.then(null, function () {});
      } catch (e) { /* a failed check changes nothing here */ }
    }

    function later() {
      if (closed || resting || retry !== null) return;
      retry = clock.setTimeout(function () {
        retry = null;
        connect();
      }, RECONNECT_MS);
    }

    function cancelRetry() {
      if (retry === null) return;
      clock.clearTimeout(retry);
      retry = null;
    }

    // Forgotten first, so its close does not start a second connection.
    function dropSocket() {
      var old = sock;
      sock = null;
      if (old) {
        try { old.close(); } catch (e) { /* already closing */ }
      }
    }

    function connect() {
      if (closed || resting || !Maker) return;
      cancelRetry();
      dropSocket();
      var s;
      try {
        s = new Maker('ws://127.0.0.1:' + port + '/');
      } catch (e) {
        later();
        return;
      }
      sock = s;
      s.onopen = function () {
        if (s !== sock) return;
        opened += 1;
        if (opened > 1) askPlaceCheck('reconnect');
      };
      s.onerror = function () {
        try { s.close(); } catch (e) { /* already closing */ }
      };
      s.onclose = function () {
        if (s !== sock) return;
        sock = null;
        later();
      };
      s.onmessage = function (ev) {
        if (s === sock) handle(ev && ev.data);
      };
    }

    function enqueue(kind, item) {
      var q = queues[kind];
      q.push(item);
      if (q.length > QUEUE_MAX[kind]) q.splice(0, q.length - QUEUE_MAX[kind]);
    }

    function push(kind, msg) {
      msg.at = clock.now();
      enqueue(kind, msg);
      if (callbacks[kind]) callbacks[kind](msg);
    }

    function handle(text) {
      if (typeof text === 'string' && paused()) {
        var kind = kindOf(text);
        if (kind === 'frame') {
          raw = text;
          at = clock.now();
          last = null;
          return;
        }
        if (QUEUE_MAX.hasOwnProperty(kind)) return;
      }
      // Parsed when the page reads it: at once for a callback, else when `fast()` asks.
      if (!callbacks.inputs && typeof text === 'string' && INPUTS_RE.test(text)) {
        enqueue('inputs', new Held(text, clock.now()));
        return;
      }
      var msg;
      try { msg = JSON.parse(text); } catch (e) { return; }
      if (!msg || typeof msg !== 'object') return;
      if (msg.type === 'frame') {
        // The held text is dropped only here, when a newer frame replaces it: a
        // sample arriving first after the window is shown must not blank the frame.
        raw = null;
        var key = sessionKey(msg);
        if (key !== null) {
          if (sessKey !== null && key !== sessKey) askPlaceCheck('session_change');
          sessKey = key;
        }
        last = msg;
        at = clock.now();
        if (onFrame) onFrame(msg);
      } else if (QUEUE_MAX.hasOwnProperty(msg.type)) {
        push(msg.type, msg);
      }
    }

    // A held sample still fresh is parsed here, once: the parsed one takes its place.
    function fresh(kind) {
      var now = clock.now();
      var q = queues[kind];
      var lost = false;
      for (var i = 0; i < q.length; i++) {
        if (!(q[i] instanceof Held) || now - q[i].at > FAST_MS) continue;
        q[i] = parseHeld(q[i]);
        if (!q[i]) lost = true;
      }
      if (lost) q = queues[kind] = q.filter(Boolean);
      return q.filter(function (m) { return now - m.at <= FAST_MS; });
    }

    return {
      start: function () {
        started = true;
        connect();
      },
      setPort: function (p) {
        var n = portOf(p);
        if (n === null || n === port) return;
        port = n;
        if (started) connect();
      },
      frame: function () {
        if (raw !== null) {
          var text = raw;
          raw = null;
          try { last = JSON.parse(text); } catch (e) { last = null; }
        }
        if (!last || typeof last !== 'object') return null;
        return clock.now() - at <= STALE_MS ? last : null;
      },
      fast: function () { return fresh('inputs'); },
      cars: function () { return fresh('cars'); },
      spotter: function () { return fresh('spotter'); },
      onInputs: function (cb) { callbacks.inputs = cb || null; },
      onCars: function (cb) { callbacks.cars = cb || null; },
      onSpotter: function (cb) { callbacks.spotter = cb || null; },
      // No socket until `wake()`: the newest frame grows stale as it would with the
      // core away, and the first frame after waking replaces it.
      rest: function () {
        if (closed || resting) return;
        resting = true;
        restAge = clock.now() - at;
        cancelRetry();
        dropSocket();
      },
      // The time at rest does not age the newest frame: a page shown again keeps what it
      // showed until the first frame after waking replaces it, and a frame that was
      // already stale stays so.
      wake: function () {
        if (!resting) return;
        resting = false;
        at = clock.now() - restAge;
        if (started) connect();
      },
      close: function () {
        closed = true;
        cancelRetry();
        dropSocket();
      }
    };
  }

  // An overlay window's feed closed while the window is paused (hidden by hide all or
  // minimised) and opened again the moment it is shown: nothing it brings could be seen,
  // and the first frame after it is the newest state. `pause` is the window's
  // OmbrikPause; answers the function that stops following it.
  function restWhilePaused(feed, pause) {
    if (!pause || typeof pause.onChange !== 'function') return function () {};
    if (pause.paused()) feed.rest();
    return pause.onChange(function (p) {
      if (p) feed.rest();
      else feed.wake();
    });
  }

  var OmbrikFeed = { create: create, kindOf: kindOf, restWhilePaused: restWhilePaused, STALE_MS: STALE_MS };

  root.OmbrikFeed = OmbrikFeed;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikFeed;
})(typeof window !== 'undefined' ? window : globalThis);
