// The Pit Dash's overlay page: the shared overlay loop with the Pit Dash's session and
// bar; every feed frame also feeds the sector tracker, the page's own Fuel view (a stop
// tracker and a refill latch, without the steady rule) and the stint clock and
// auto-switch; the core's pit-dash state polled every 150 ms while the page is not
// paused; and the page hook `OmbrikPitDash` for the keys, each want sent to the core at
// once (never from an OBS page). Loaded last by pitdash.html, it starts the page;
// outside a page it only hands out its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Pause = root.OmbrikPause || require('../runtime/overlay_pause.js');
  var Glass = root.OmbrikGlass || require('../runtime/glass_shared.js');
  var Sectors = root.OmbrikSectors || require('../runtime/sectors_shared.js');
  var Fuel = root.FuelLogic || require('../runtime/fuel_logic.js');
  var FuelFeatures = root.FuelFeatures || require('../runtime/fuel_features.js');
  var Logic = root.PitDashLogic || require('./pitdash_logic.js');
  var Session = root.PitDashSession || require('./pitdash_session.js');
  var Render = root.PitDashRender || require('./pitdash_render.js');

  var IDLE_MS = 250;
  var LIVE_MS = 1500;   // a feed frame this recent: the sim runs and its pit menu may change
  var CORNER = 8;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function parsed(raw) {
    if (isObj(raw)) return raw;
    try {
      var v = JSON.parse(raw);
      return isObj(v) ? v : {};
    } catch (e) {
      return {};
    }
  }

  function describe(view) {
    var v = isObj(view) ? view : {};
    return { rows: 1, cars: 0, notice: 'pitdash_' + String(v.mode) };
  }

  // What of a view is drawn: everything but the note's and popup's own clocks are in it.
  function drawnOf(view) { return view; }

  // The bar's rectangle with its own 8 px corners, for the glass.
  function barRects(panel) { return [Glass.rects(panel, CORNER)].filter(Boolean); }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var now = e.now || function () { return Date.now(); };
    var fetcher = e.fetch || function (url, opts) { return win.fetch(url, opts); };
    var inner = View.invoker(e, win);
    var obs = !!win.__OMBRIK_OBS__;
    var port = null;
    var fuelSettings = FuelFeatures.normalize({});
    var settings = null;
    var theme = {};
    var model = null;
    var lastFrame = null;
    var fuelView = null;
    var tracker = Fuel.tracker();
    var latch = Fuel.refillLatch();
    var sectors = Sectors.tracker();
    var loop = null;
    var shown = false;
    var editing = false;
    var lastFrameAt = -Infinity;
    var keyAt = -Infinity;
    var timer = null;
    var stopped = false;

    // The state is asked every 150 ms only while something moves: the sim's frames come,
    // a key was pressed (until the dialled amount's hold is over and a little more), or the
    // bar is being moved; and then while the bar is shown, moved or fed. A paused page
    // (hidden by hide all) asks nothing. With nothing moving the core's pit state stays as
    // it is, and no timer runs.
    function moving() {
      var t = now();
      return editing || t - lastFrameAt <= LIVE_MS || t - keyAt <= Logic.EDIT_HOLD_MS + LIVE_MS;
    }
    function pollTick() {
      if (!moving()) {
        win.clearInterval(timer);
        timer = null;
        return;
      }
      if (!Pause.paused() && (shown || editing || lastFrame)) poll.tick();
    }
    function wake() {
      if (timer === null && !stopped) timer = win.setInterval(pollTick, Session.POLL_MS);
    }

    // Every read of the `core` section gives the port a restarted core listens on, and
    // reads the Fuel Calculator's section again (its Apply choice picks USE's amount; the
    // page's receiver reads it anew only when a change named it).
    function invoke(name, args) {
      var p = inner(name, args);
      if (name !== 'read_section' || !isObj(args) || args.name !== 'core') return p;
      return p.then(function (raw) {
        var core = parsed(raw);
        var was = port;
        port = typeof core.port === 'number' ? core.port : null;
        // The state as it is now, once when the port is learnt, whatever moves.
        if (port !== null && port !== was && !Pause.paused()) poll.tick();
        return inner('read_section', { name: 'fuel' }).then(function (f) { fuelSettings = FuelFeatures.normalize(parsed(f)); },
          function () { /* the last Fuel settings stay */ }).then(function () { return raw; });
      });
    }

    function modelFor(s) {
      if (!model) model = Logic.model(s);
      return model;
    }

    function units() { return Logic.unitsOf(poll.state(), lastFrame, theme.units === 'imperial' ? 'imperial' : 'metric'); }

    var poll = Session.poller({
      fetch: fetcher,
      now: now,
      every: function () { return Session.POLL_MS; },
      url: function () { return Session.stateUrl(win.location, port); },
      // An answer the same as the last one changes nothing drawn unless the sim's pit
      // menu is taken again (the driver's own dialling is held for a moment).
      changed: function (same) {
        var st = poll.state();
        var moved = !same;
        if (model && st) {
          var before = JSON.stringify(model.pit);
          Logic.syncPit(model, st, units(), now());
          if (Logic.onChange(model, st.changed, settings ? settings.features : null, now())) moved = true;
          if (JSON.stringify(model.pit) !== before) moved = true;
        }
        if (moved && loop) loop.redraw();
      }
    });

    // The sector clock and the stop tracker take every frame; the Fuel view and the
    // model's per-frame steps wait while the page is paused (nothing is drawn then).
    function onFrame(msg) {
      if (!Registry.live(msg)) return;
      lastFrame = msg;
      lastFrameAt = now();
      wake();
      sectors.feed(msg);
      tracker.feed(msg);
      if (Pause.paused()) return;
      try {
        fuelView = Fuel.compute(msg, fuelSettings, { units: theme.units, track: tracker.state(), latch: latch });
      } catch (err) {
        fuelView = null;
      }
      if (model && settings) Logic.follow(model, msg, settings, Logic.fuelPlan(msg, units()));
    }

    function build(s, th, opts) {
      settings = s;
      theme = isObj(th) ? th : {};
      var m = modelFor(s);
      var r = Session.build(s, th, Object.assign({}, opts, {
        model: m, state: poll.state(), fuelView: fuelView, fuelSettings: fuelSettings, sectors: sectors
      }));
      shown = !!(r && r.view && r.view.visible !== false);
      return r;
    }

    function draw(result, host) {
      Render.setVars(host, Render.cssVars(result.colors, result.view));
      return Render.draw(host.ownerDocument, host, result.view);
    }

    function send(want) {
      if (obs) return;
      var url = Session.cmdUrl(win.location, port, want);
      if (!url) return;
      try {
        Promise.resolve(fetcher(url, { cache: 'no-store' })).catch(function () { /* the badge shows nothing new */ });
      } catch (err) { /* the same */ }
    }

    // A key of the overlay's `pitdash` line: the model changes, the want goes out at once.
    function hook(key) {
      if (!settings) return null;
      var m = modelFor(settings);
      var u = units();
      var fin = Logic.finishAmount(fuelView, Logic.fuelPlan(lastFrame, u), fuelSettings, u);
      var want = Logic.op(m, String(key), {
        settings: settings, state: poll.state(), units: u, finish: fin.amount, fromFuel: fin.fromFuel, now: now()
      });
      if (want) send(want);
      keyAt = now();
      wake();
      if (loop) loop.draw();
      return want;
    }

    var glass = Glass.keeper(function (n, a) { return loop.invoke(n, a); }, barRects, null, 'pd-glass');
    function keepGlass(host, view) {
      var v = view || {};
      glass(host, { visible: v.visible, glass: v.glassBlur === true, nobg: v.nobg === true });
    }

    loop = View.run({
      kind: 'pitdash',
      build: build,
      hash: Session.hash,
      draw: draw,
      describe: describe,
      signView: drawnOf,
      vars: function () { return {}; },
      hz: 20,
      tickMs: IDLE_MS,
      emptyOnHide: true,
      onFrame: onFrame,
      onEditing: function (on) {
        editing = on;
        if (on) wake();
      },
      glass: { keep: keepGlass }
    }, Object.assign({}, e, { invoke: invoke, now: now, changes: View.receiver(e, win) }));

    var stop = loop.stop;
    loop.stop = function () {
      stopped = true;
      if (timer !== null) win.clearInterval(timer);
      timer = null;
      stop();
    };
    win.OmbrikPitDash = hook;
    loop.hook = hook;
    loop.poll = poll;
    loop.model = function () { return model; };
    return loop;
  }

  var PitDashView = { start: start, describe: describe, drawnOf: drawnOf, barRects: barRects };

  root.PitDashView = PitDashView;
  if (typeof module === 'object' && module.exports) {
    module.exports = PitDashView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'pitdash') {
    PitDashView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
