// What the Telemetry overlay and the stream pages' telemetry boxes share: the reference
// source (the core's list of stored references read now and then, the choice for the
// live track and car made on every frame, the chosen file fetched and checked), and the
// stream boxes themselves: a tracker with its own recorder and reference, the compact
// view of one box kind, and the screen-rate smoothing of the boxes' inputs rows.
// The Telemetry modules (logic, session, render and the reference module) are the
// page's: they are looked up when used, never loaded from here.
(function (root) {
  'use strict';

  var DEFAULT_PORT = 8775;
  var LIST_ROUTE = '/ombrik/telemetry/refs';
  var REF_ROUTE = '/ombrik/telemetry/ref/';
  var BOX_LIST_MS = 10000;
  var FPS_MS = 10000;
  var BACKSTOP_MS = 17;
  var UNREADABLE = 'the reference file could not be read';
  var KINDS = { tm_inputs: 'inputs', tm_brake: 'brake', tm_coach: 'coach', tm_pulse: 'pulse', tm_ribbon: 'ribbon' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function part(name) {
    var m = root[name];
    if (!m) throw new Error(name + ' is not loaded');
    return m;
  }

  function viewOf(kind) { return Object.prototype.hasOwnProperty.call(KINDS, kind) ? KINDS[kind] : 'brake'; }

  // The core's address: relative in a page the core serves itself (OBS), else loopback
  // on the `core` section's port.
  function coreBase(location, port) {
    var proto = isObj(location) && typeof location.protocol === 'string' ? location.protocol : '';
    if (proto === 'http:' || proto === 'https:') return '';
    var p = isNum(port) && port >= 1 && port <= 65535 && Math.round(port) === port ? port : DEFAULT_PORT;
    return 'http://127.0.0.1:' + p;
  }

  // The track and car of a frame, as the choice and the kept-best id read them.
  function sessionOf(frame) {
    var f = isObj(frame) ? frame : {};
    return { track_id: f.track_id, track_name: f.track_name, car_path: f.car_path, car_name: f.car_name,
      length_m: f.track_length_m };
  }

  function sessionKey(frame) {
    var f = isObj(frame) ? frame : {};
    var s = isObj(f.session) ? f.session : {};
    return [s.session_id, s.session_num, f.track_id, f.car_path].map(function (v) { return v === undefined ? '' : String(v); }).join('|');
  }

  function getJson(fetchFn, url) {
    return Promise.resolve(fetchFn(url, { cache: 'no-store' })).then(function (res) {
      if (!res || !res.ok) throw new Error('HTTP ' + (res ? res.status : '?'));
      return res.json();
    });
  }

  // env: fetch, base() (the core's address, or null while unknown), every (ms between
  // list reads), now(), report(notice) on each new choice, Ref() (the reference module).
  // A reference whose request failed is asked again at the next list read while it
  // stays chosen; a file that fails the check stays unread until the choice changes.
  function refSource(env) {
    var s = { list: [], listAt: -Infinity, listing: false, id: undefined, ref: null, why: 'no reference lap yet',
      fetching: false, retry: false, gen: 0, sess: 0, listed: false };

    function fetchRef(id) {
      var base = env.base();
      if (base === null || base === undefined) { s.retry = true; return; }
      var gen = s.gen;
      s.fetching = true;
      s.retry = false;
      getJson(env.fetch, base + REF_ROUTE + encodeURIComponent(id)).then(function (o) {
        if (gen !== s.gen) return;
        var ref = env.Ref().check(o);
        s.ref = ref;
        if (!ref) s.why = UNREADABLE;
      }, function () {
        if (gen !== s.gen) return;
        s.ref = null;
        s.why = UNREADABLE;
        s.retry = true;
      }).then(function () { if (gen === s.gen) s.fetching = false; });
    }

    function readList() {
      var base = env.base();
      if (base === null || base === undefined || s.listing) return;
      s.listing = true;
      s.listAt = env.now();
      // A list read for an earlier session is dropped; a change of choice meanwhile is not
      // a reason to.
      var sess = s.sess;
      getJson(env.fetch, base + LIST_ROUTE).then(function (o) {
        return isObj(o) && Array.isArray(o.refs) ? o.refs.filter(isObj) : [];
      }, function () { return []; }).then(function (list) {
        if (sess !== s.sess) return;
        s.listing = false;
        s.listed = true;
        s.list = list;
        if (s.retry && s.id && !s.fetching) fetchRef(s.id);
      });
    }

    function nameOf(id) {
      for (var i = 0; i < s.list.length; i++) if (s.list[i].id === id) return s.list[i].name || id;
      return id;
    }

    function tick(frame, pins) {
      if (env.now() - s.listAt >= env.every) readList();
      // Before the first list there is nothing to choose from: "no reference lap yet".
      if (!s.listed) return;
      var c = env.Ref().choose(s.list, sessionOf(frame), pins);
      var id = c && c.id ? c.id : null;
      if (id === s.id) return;
      s.id = id;
      s.gen++;
      s.ref = null;
      s.retry = false;
      s.fetching = false;
      s.why = id ? 'the reference is loading' : (c && c.why) || 'no reference for this track and car';
      if (typeof env.report === 'function') {
        env.report('telemetry: reference ' + (id ? nameOf(id) + ' (' + c.why + ')' : 'none: ' + s.why));
      }
      if (id) fetchRef(id);
    }

    return {
      tick: tick,
      // A new session: nothing chosen, the list asked again at once.
      reset: function () {
        s.gen++;
        s.sess++;
        s.id = undefined;
        s.ref = null;
        s.retry = false;
        s.fetching = false;
        s.listing = false;
        s.listed = false;
        s.listAt = -Infinity;
        s.why = 'no reference lap yet';
      },
      reread: function () { s.listAt = -Infinity; },
      ref: function () { return s.ref; },
      why: function () { return s.ref ? '' : s.why; },
      id: function () { return s.id || null; },
      list: function () { return s.list; },
      listAt: function () { return s.listAt; }
    };
  }

  // A stream page's tracker: its own recorder, reference list (read at most every 10 s)
  // and choice with the `telemetry` section's pins. base: the core's address (a text or
  // a function giving it, null while unknown); getSettings() -> the `telemetry` section.
  function create(base, getSettings, env) {
    var e = env || {};
    var Logic = part('TelemetryLogic');
    var rec = Logic.recorder();
    var key = null;
    var refs = refSource({
      fetch: e.fetch || function (u, o) { return root.fetch(u, o); },
      base: typeof base === 'function' ? base : function () { return base; },
      every: BOX_LIST_MS, now: e.now || function () { return Date.now(); }, report: e.report,
      Ref: function () { return part('OmbrikTelemetryRef'); }
    });
    function pins() {
      var st = typeof getSettings === 'function' ? getSettings() : null;
      return isObj(st) && isObj(st.pins) ? st.pins : {};
    }
    return {
      rec: rec, refs: refs,
      feed: function (frame) {
        if (!isObj(frame)) return null;
        var k = sessionKey(frame);
        if (key !== null && k !== key) {
          rec.reset();
          refs.reset();
        }
        key = k;
        var lap = rec.feed(frame);
        refs.tick(frame, pins());
        return lap;
      },
      view: function (kind, theme, frame, more) {
        return box(kind, frame, Object.assign({ ref: refs.ref(), refWhy: refs.why(), rec: rec, theme: theme,
          settings: typeof getSettings === 'function' ? getSettings() : null }, more));
      }
    };
  }

  // The compact stream view of one box kind: the overlay's When-to-show switches with
  // Visible counted on; dashes, never an error, without a reference or data.
  function box(kind, frame, ctx) {
    var c = isObj(ctx) ? ctx : {};
    var st = isObj(c.settings) ? c.settings : {};
    return part('TelemetrySession').build(st, c.theme || {}, {
      frame: frame || null, ref: c.ref || null, refWhy: c.refWhy, rec: c.rec || null, now: isNum(c.now) ? c.now : Date.now(),
      stream: true, streamWhen: st, view: viewOf(kind), layout: 'compact', inputsFrame: c.inputsFrame || null
    }).view;
  }

  // step() on every animation frame, with a timer as a backstop when the frames stop
  // (a hidden or covered window gets none). active() (optional) says whether to go on;
  // a loop that stopped for it starts again with wake(). env: raf, setTimeout,
  // clearTimeout (the page's own when left out).
  function screenLoop(step, env) {
    var e = env || {};
    var raf = e.raf || (root.requestAnimationFrame ? root.requestAnimationFrame.bind(root) : null);
    var setT = e.setTimeout || function (f, ms) { return root.setTimeout(f, ms); };
    var clearT = e.clearTimeout || function (id) { root.clearTimeout(id); };
    var rafPending = false;
    var timer = null;
    var running = false;
    var stopped = false;
    function run() {
      if (stopped) return;
      if (typeof e.active === 'function' && !e.active()) {
        running = false;
        if (timer !== null) clearT(timer);
        timer = null;
        return;
      }
      running = true;
      try { step(); } finally { kick(); }
    }
    function kick() {
      if (stopped) return;
      if (raf && !rafPending) {
        rafPending = true;
        raf(function () { rafPending = false; run(); });
      }
      if (timer !== null) clearT(timer);
      timer = setT(function () { timer = null; run(); }, BACKSTOP_MS);
    }
    run();
    return {
      wake: function () { if (!running && !stopped) run(); },
      running: function () { return running; },
      stop: function () {
        stopped = true;
        if (timer !== null) clearT(timer);
        timer = null;
      }
    };
  }

  // The boxes' screen-rate updates. feed: the page's feed client; T: a tracker from
  // `create`; list() -> the drawn boxes [{node, view, frame}]; report(notice) gets the
  // rate every 10 s when above 0. env: now, raf, setTimeout, clearTimeout, clock(sample)
  // (a playback clock the stream page may supply).
  function smooth(feed, T, theme, list, report, env) {
    var e = env || {};
    var Logic = part('TelemetryLogic');
    var Render = part('TelemetryRender');
    var Features = part('TelemetryFeatures');
    var now = e.now || function () { return Date.now(); };
    var changed = 0;
    var since = now();
    var rate = 0;
    if (feed && typeof feed.onInputs === 'function') feed.onInputs(function (q) { T.rec.fast(q); });

    function step() {
      var t = now();
      var fresh = feed && typeof feed.fast === 'function' ? feed.fast() : [];
      var units = isObj(theme) && theme.units === 'imperial' ? 'imperial' : 'metric';
      (typeof list === 'function' ? list() : []).forEach(function (b) {
        if (!b || !b.node || !isObj(b.view) || b.view.visible !== true) return;
        var f = typeof e.clock === 'function' ? e.clock(b.frame, fresh) : Logic.withFast(b.frame, fresh, t);
        var st = Features.normalize(isObj(b.settings) ? b.settings : {});
        var inputs = Logic.inputsOf(f, T.rec, st, units, false);
        var any = Render.tick(b.node, { inputs: inputs, flash: b.view.flash });
        if (b.view.ribbon) any = Render.ribbonTick(b.node, b.view.ribbon, Logic.ribbonShift(b.view.ribbon, T.rec.dist, t)) || any;
        if (any) changed++;
      });
      if (t - since >= FPS_MS) {
        rate = Math.round(changed / ((t - since) / 1000) * 10) / 10;
        if (rate > 0 && typeof report === 'function') report('telemetry: boxes fps ' + rate);
        changed = 0;
        since = t;
      }
    }

    var loop = screenLoop(step, e);
    return {
      fps: function () { return rate; },
      step: step,
      stop: function () { loop.stop(); }
    };
  }

  var OmbrikTelemetryBox = { KINDS: KINDS, viewOf: viewOf, create: create, box: box, smooth: smooth, refSource: refSource,
    coreBase: coreBase, getJson: getJson, screenLoop: screenLoop, sessionOf: sessionOf, sessionKey: sessionKey, UNREADABLE: UNREADABLE, LIST_ROUTE: LIST_ROUTE,
    REF_ROUTE: REF_ROUTE };

  root.OmbrikTelemetryBox = OmbrikTelemetryBox;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTelemetryBox;
})(typeof window !== 'undefined' ? window : globalThis);
