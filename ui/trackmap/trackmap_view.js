// The Track Map's overlay page: the shared overlay loop (full frames at most 10 a
// second, a draw every 500 ms, the window fitted to the panel) with the core's track
// state asked every 2 s and at once for a new track and car, the marker picture asked
// when its name changes, the core's 60 Hz car places kept as samples, and the moving
// layer brought up to date every other display frame at most while the map shows, on
// the frames where something on it moved. Reports once a second, a note
// for each label solve. Loaded last by trackmap.html, it starts the page; outside a page
// it only hands out its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Pause = root.OmbrikPause || require('../runtime/overlay_pause.js');
  var Glass = root.OmbrikGlass || require('../runtime/glass_shared.js');
  var Features = root.TrackMapFeatures || require('./trackmap_features.js');
  var Logic = root.TrackMapLogic || require('./trackmap_logic.js');
  var Session = root.TrackMapSession || require('./trackmap_session.js');
  var Render = root.TrackMapRender || require('./trackmap_render.js');

  var CARS_FRESH_MS = 1000;
  var FRAME_BACKSTOP_MS = 33;
  var MOVE_MIN_MS = 25;   // under two display frames: two steps never fall on neighbouring frames
  var MOVE_GAP_MS = 33;   // the next frame is asked for this long after a step

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // The cars' recent places: from the core's car messages while they come, else from
  // the frames.
  function carSamples(now) {
    var samples = {};
    var lastCars = -Infinity;
    var lastFrame = null;
    return {
      cars: function (msg) {
        if (!isObj(msg) || !Array.isArray(msg.cars)) return;
        var at = isNum(msg.at) ? msg.at : now();
        lastCars = now();
        msg.cars.forEach(function (c) {
          if (Array.isArray(c) && isNum(c[0]) && isNum(c[1])) samples[c[0]] = Logic.addSample(samples[c[0]], at, Logic.wrap1(c[1]));
        });
      },
      frame: function (frame) {
        if (!Registry.live(frame) || frame === lastFrame) return;
        lastFrame = frame;
        if (this.live()) return;
        var at = now();
        (Array.isArray(frame.cars) ? frame.cars : []).forEach(function (c) {
          if (isObj(c) && isNum(c.idx) && isNum(c.lap_dist_pct)) samples[c.idx] = Logic.addSample(samples[c.idx], at, Logic.wrap1(c.lap_dist_pct));
        });
      },
      live: function () { return now() - lastCars <= CARS_FRESH_MS; },
      pos: function (car) { return Logic.interp(samples[car.idx], now()); }
    };
  }

  function notice(view, cars60, solves) {
    return 'trackmap: ' + view.cars.length + ' cars' + (view.learned ? '' : ' (circle)') + (cars60 ? '+cars60' : '') +
      ' labels re-solved ' + solves;
  }

  // What of a view has the page painted again: the cars, the driver and the ghost move
  // on every display frame without it.
  function drawnOf(view) {
    var out = {};
    Object.keys(view).forEach(function (k) {
      if (k === 'cars' || k === 'me' || k === 'ghost') return;
      out[k] = k === 'logo' && typeof view.logo === 'string' ? view.logo.length + ':' + Registry.fnv1a(view.logo)
        : k === 'outline' ? [view.outline.length, view.outline[0], view.outline[128]] : view[k];
    });
    return out;
  }

  function solveNote(n) {
    return 'trackmap: trackmap_labels_solved reason=' + n.reasons.join('+') + ' labels=' + n.placed + ' left_out=' + n.leftOut;
  }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var doc = e.document || win.document;
    var now = e.now || function () { return Date.now(); };
    var fetchFn = e.fetch || function (url, opts) { return win.fetch(url, opts); };
    var obs = !!win.__OMBRIK_OBS__;
    var panel = e.panel || doc.getElementById('panel');
    var loop = null;
    var latest = null;
    var shown = false;
    var lastSolves = 0;

    var ports = View.corePort(View.invoker(e, win));
    var invoke = ports.invoke;
    function quiet(name, args) { if (loop && !obs) loop.invoke(name, args).catch(function () {}); }

    var changed = function () { if (loop) loop.redraw(); };
    var states = Session.stateKeeper({ fetch: fetchFn, now: now, location: win.location, changed: changed });
    var pictures = Session.pictureKeeper({ fetch: fetchFn, location: win.location, changed: changed });
    var samples = carSamples(now);

    function build(settings, theme, opts) {
      var f = opts.frame;
      samples.frame(f);
      var st = Registry.live(f) ? states.forFrame(f, ports.port()) : null;
      // The picture is asked only while it is the marker.
      var n = Features.normalize(settings);
      var logo = pictures.forName(n.marker === 'logo' ? n.logo_name : '', ports.port());
      var r = Session.build(settings, theme, Object.assign({}, opts, { track: st, logo: logo }));
      latest = r && r.view ? r.view : null;
      shown = !!latest && latest.visible !== false;
      return r;
    }

    function pos(car) {
      if (latest && latest.sample) return car.pct;
      var p = samples.pos(car);
      return isNum(p) ? p : car.pct;
    }

    function draw(result, host) {
      Render.setVars(host, Render.cssVars(result.colors, result.view));
      var d = Render.draw(host.ownerDocument, host, result.view, { colors: result.colors, now: now(), pos: pos });
      notes();
      if (frames) frames.kick();
      return d;
    }

    function notes() {
      Render.labelStats(panel).notes.forEach(function (n) { quiet('overlay_note', { msg: solveNote(n) }); });
    }

    function describe(view) {
      var stats = Render.labelStats(panel);
      stats.notes.forEach(function (n) { quiet('overlay_note', { msg: solveNote(n) }); });
      var solves = stats.solves - lastSolves;
      lastSolves = stats.solves;
      var v = isObj(view) ? view : { cars: [] };
      return { rows: v.visible !== false ? v.cars.length : 0, cars: v.cars.length, notice: notice(v, samples.live(), solves) };
    }

    var glass = Glass.keeper(function (n, a) { return loop.invoke(n, a); }, null, null, 'tm-glass-fb');
    function keepGlass(host, view) {
      var v = view || {};
      glass(host, { visible: v.visible, glass: v.glassBlur === true, nobg: v.nobg === true });
    }

    loop = View.run({
      kind: 'trackmap',
      build: build,
      hash: Session.hash,
      draw: draw,
      describe: describe,
      signView: drawnOf,
      vars: function () { return {}; },
      hz: 10,
      tick500: true,
      // Without a settings stamp (an OBS page) the sections are read every second.
      noStampMs: 1000,
      glass: { keep: keepGlass },
      resize: obs ? null : { min: 50, max: 250 }
    }, Object.assign({}, e, { invoke: invoke, now: now, changes: View.receiver(e, win) }));

    loop.feed.onCars(function (msg) { samples.cars(msg); });

    // A display frame is asked for only when the moving layer is due (something on it
    // moved by half a pixel or changed): each frame wakes the page and runs the engine's
    // frame work even when nothing is drawn.
    function wanted() { return shown && !!latest && !Pause.paused() && Render.due(panel, now(), pos, latest); }
    // Every other display frame at most: a car moves well under a pixel in that time,
    // and each repaint of the layer costs the window a whole picture without a GPU.
    var lastMove = -Infinity;
    var frames = Pause.frames(function () {
      var t = now();
      if (!latest || t - lastMove < MOVE_MIN_MS) return;
      lastMove = t;
      Render.tick(panel, t, pos, latest);
    }, wanted, FRAME_BACKSTOP_MS, MOVE_GAP_MS);
    loop.frames = frames;
    return loop;
  }

  var TrackMapView = {
    start: start, carSamples: carSamples, notice: notice, drawnOf: drawnOf, solveNote: solveNote
  };

  root.TrackMapView = TrackMapView;
  if (typeof module === 'object' && module.exports) {
    module.exports = TrackMapView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'trackmap') {
    TrackMapView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
