// The stream pages' loop, once for both: read the page's settings, take the core's feed,
// build the page view with the page's session module, draw it (in place when only live
// values changed, else rebuilt), fit the window, report, and keep the hosted boxes
// (Pit Limiter, ABS, Telemetry) going. It runs in the overlay window (with the process's
// bridge) and as an OBS source (served by the core, no bridge). Each page hands its
// parameter table; the 16:9 page's is `PAGE`. Loaded last by stream_overlays.html, it
// starts that page; outside a page it only hands out its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Feed = root.OmbrikFeed || require('../runtime/feed_shared.js');
  var Pause = root.OmbrikPause || require('../runtime/overlay_pause.js');
  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Flags = root.OmbrikFlags || require('../runtime/flags_shared.js');
  var Glass = root.OmbrikGlass || require('../runtime/glass_shared.js');
  var Resize = root.OmbrikOverlayResize || require('../runtime/overlay_resize.js');
  var Twin = root.OmbrikStreamTwin || require('./stream_twin.js');
  var Fit = root.StreamFit || require('./stream_fit.js');
  var Extras = root.OmbrikStreamExtras || require('./stream_extras.js');

  var STALE_MS = 1500;
  var TICK_MS = 500;
  var EDIT_MS = 300;
  var GATED_MS = 3000;
  var BOXES_MS = 250;
  var REPORT_MS = 1000;
  var READ_MS = { window: 400, obs: 1000 };
  var GLASS_MAX = 64;
  var CORNER = 12;
  var CLOCKS = ['--so-t', '--tt-t', '--mv-t'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function parsed(raw) {
    if (isObj(raw)) return raw;
    var v = JSON.parse(raw);
    if (!isObj(v)) throw new Error('not a section');
    return v;
  }

  function part(name) {
    var m = root[name];
    if (!m) throw new Error(name + ' is not loaded');
    return m;
  }

  function boxesOf(view) { return isObj(view) && Array.isArray(view.boxes) ? view.boxes : []; }
  function geomOf(view) { return isObj(view) && isObj(view.geom) ? view.geom : {}; }
  function pageZoom(view) {
    var g = geomOf(view);
    return (isNum(view.scale) && view.scale > 0 ? view.scale : 1) * (isNum(g.zoom) && g.zoom > 0 ? g.zoom : 1);
  }

  function sessionKey(frame) {
    var s = isObj(frame) && isObj(frame.session) ? frame.session : null;
    if (!s) return null;
    return [s.session_id, s.session_num, s.session_type, s.change].map(function (v) { return v === undefined ? '' : String(v); }).join('|');
  }

  // ---- the 16:9 page ----

  function boxPart(b) {
    return b.kind + ' ' + (b.later ? 'waiting(later)' : b.waiting ? 'waiting' : 'shown');
  }

  var PAGE = {
    section: 'stream_overlays',
    kind: 'stream_overlays',
    session: 'StreamSession',
    render: 'StreamRender',
    form: '16x9',
    tint: 'so',
    // The renderer's drawing: its panels, Telemetry boxes, standings box and cells, and
    // the rows it fits itself.
    fit: {
      tm: '.so-tm', standings: '.so-stand', cell: '.so-c', own: '.so-fit, .pr-fit',
      colOf: function (cell) {
        var m = /(?:^|\s)so-c-([a-z0-9_]+)/.exec(cell.className);
        return m ? m[1] : '';
      }
    },
    panels: '.so-panel',
    tmNodes: '.so-tm',
    // The Relative's section and those of the shown right-column boxes.
    gated: function () { return ['relative']; },
    telemetry: function (view) { return boxesOf(view).some(function (b) { return String(b.kind).indexOf('tm_') === 0; }); },
    trackMap: function (view) { return boxesOf(view).some(function (b) { return b.kind === 'trackmap'; }); },
    size: function (view) {
      var g = geomOf(view);
      var z = pageZoom(view);
      return [Math.ceil((g.W || 1920) * z), Math.ceil((g.H || 1080) * z)];
    },
    describe: function (view) {
      return { rows: boxesOf(view).length, notice: 'stream_overlays: ' + view.view + (view.wide ? ' wide' : '') };
    },
    parts: function (view) {
      var d = isObj(view.dock) ? view.dock : {};
      return boxesOf(view).map(boxPart).concat('dock ' + (d.promo ? 'promo' : d.waiting ? 'waiting' : 'shown'));
    },
    // The page's car: yours, or the camera car while spectating.
    hasCar: function (frame) {
      var L = root.StreamLogic;
      return !!(L && isObj(frame) && L.meOf(frame, frame.player_mode === 'spectating'));
    },
    // The class colours on the standings rows and the dock's car cells (by car index).
    tintRows: function (host, view, frame) {
      var rows = {};
      boxesOf(view).forEach(function (b) {
        if (b.standings) Extras.carry(b.standings.rows, b.standings, frame).forEach(function (r) { rows[r.idx] = r; });
      });
      var cars = {};
      var d = isObj(view.dock) && Array.isArray(view.dock.cars) ? view.dock.cars : [];
      Extras.carry(d.map(function (c) { return Object.assign({ me: c.side === 'me' }, c); }), null, frame)
        .forEach(function (c) { cars[c.idx] = c; });
      Array.prototype.forEach.call(host.querySelectorAll('.so-srow[data-idx]'), function (el) {
        Extras.row(el, rows[el.getAttribute('data-idx')]);
      });
      Array.prototype.forEach.call(host.querySelectorAll('.so-car[data-idx]'), function (el) {
        Extras.row(el, cars[el.getAttribute('data-idx')]);
      });
    },
    switches: function (section) {
      var f = isObj(section) && isObj(section.features) ? section.features : {};
      return { pit: f.show_pitlimiter === true, abs: f.show_abs === true };
    },
    address: function (loc) {
      var q = loc && typeof loc.search === 'string' ? loc.search : '';
      var m = /[?&]aspect=([^&]*)/.exec(q);
      return { wide: /[?&]wide=1(&|$)/.test(q), aspect: m ? decodeURIComponent(m[1]) : null };
    }
  };

  // What makes an in-place update impossible when it changes.
  function frameOf(result) {
    var v = result.view;
    var g = geomOf(v);
    return JSON.stringify([result.colors, v.scale, g.zoom, v.opacity, v.textScale, g.W, g.H, Extras.settings()]);
  }

  // page: the parameter table; env: invoke, window, document, WebSocket, now, setTimeout /
  // clearTimeout (the stale redraw), pause, obs, wrap / page / layer (the page's elements),
  // fetch.
  function start(page, env) {
    var P = page || PAGE;
    var e = env || {};
    var win = e.window || root;
    var doc = e.document || win.document;
    var now = e.now || function () { return Date.now(); };
    var pause = e.pause || Pause;
    var obs = e.obs !== undefined ? !!e.obs : !!win.__OMBRIK_OBS__;
    var invoke = View.invoker(e, win);
    var prefix = P.kind + ': ';
    function quiet(name, args) { return invoke(name, args).catch(function () { return undefined; }); }
    function read(name) { return invoke('read_section', { name: name }).then(parsed); }

    var wrap = e.wrap || doc.getElementById('wrap');
    var pageEl = e.page || doc.getElementById('page');
    var layer = e.layer || doc.getElementById('layer');
    var addr = P.address(win.location);
    var startedAt = now();
    var st = { settings: null, theme: {}, fuel: {}, telemetry: {}, gated: {}, port: null, hash: null, ready: false };
    var gatedAt = -Infinity;
    var editing = false;
    var sig = null;
    var lastGood = null;
    var painted = null;      // the result on the page now
    var lastReport = -Infinity;
    var errSeen = {};
    var notesSeen = {};
    var sessKey = null;
    var alerter = Flags.flagAlerter();
    var carSeenAt = startedAt;
    var frameAt = -Infinity;
    var timers = [];
    var stopped = false;
    var mem = { rel: {}, wind: {}, steady: {} };
    var fuelTrack = root.FuelLogic ? root.FuelLogic.tracker() : null;
    var fuelLatch = root.FuelLogic ? root.FuelLogic.refillLatch() : null;
    var tracker = null;
    var smooth = null;
    var drawnFrame = null;
    var boxes = { pit: null, abs: null };
    var stats = { rebuilds: 0, inPlace: 0, same: 0 };

    if (win.__OMBRIK) pause.install(win);

    var resize = !obs ? Resize.create({
      inv: function (n, a) { return invoke(n, a); }, name: P.section, wrap: pageEl, panel: pageEl,
      min: 20, max: 100, width: false, doc: doc, win: win, now: now,
      pct: function () { return painted ? Math.round((painted.view.scale || 1) * 100) : null; },
      redraw: function () { draw(); },
      refit: function () { sig = null; draw(); }
    }) : null;

    var capped = pause.cap(function () { draw(); }, 20);
    // Drawn again the moment the newest frame goes stale, not at the next tick: a stopped
    // feed leaves no old picture for longer than the staleness allows.
    var later = e.setTimeout || function (f, ms) { return win.setTimeout(f, ms); };
    var unlater = e.clearTimeout || function (id) { win.clearTimeout(id); };
    var staleTimer = null;
    function armStale() {
      if (staleTimer !== null) unlater(staleTimer);
      staleTimer = later(function () { staleTimer = null; draw(); }, STALE_MS + 1);
    }
    var feed = Feed.create(function (msg) {
      frameAt = now();
      if (fuelTrack && Registry.live(msg)) fuelTrack.feed(msg);
      armStale();
      capped();
    }, e.WebSocket, {
      invoke: function (n, a) { return invoke(n, a); }, overlay: !obs,
      clock: { now: now, setTimeout: function (fn, ms) { return win.setTimeout(fn, ms); },
        clearTimeout: function (id) { win.clearTimeout(id); } }
    });
    var feedStarted = false;

    var glass = !obs ? Glass.keeper(function (n, a) { return invoke(n, a); }, function () {
      var z = painted ? pageZoom(painted.view) : 1;
      var one = function (x) { return Math.round(x * 10) / 10; };
      return Array.prototype.slice.call(pageEl.querySelectorAll(P.panels), 0, GLASS_MAX).map(function (el) {
        var r = Resize.pageRect(el, z);
        return r && r.width > 0 && r.height > 0 ? [one(r.left), one(r.top), one(r.width), one(r.height), one(CORNER * z)] : null;
      }).filter(Boolean);
    }, { now: now, setTimeout: function (f, ms) { return win.setTimeout(f, ms); }, clearTimeout: function (id) { win.clearTimeout(id); } }) : null;

    function keepGlass(view) {
      if (glass) glass(pageEl, { visible: !!(view && view.visible), glass: !!(view && view.glass === true), nobg: false });
    }

    // ---- reading ----

    function telemetryBase() {
      var T = root.OmbrikTelemetryBox;
      return T ? T.coreBase(win.location, st.port) : null;
    }

    function readPass() {
      var t = now();
      var gatedDue = t - gatedAt >= GATED_MS;
      var p = read(P.section).then(function (s) { st.settings = s; }, function () { /* the last settings stay */ })
        .then(function () { return read('theme').then(function (th) { st.theme = th; }, function () {}); })
        .then(function () { return read('fuel').then(function (f) { st.fuel = f; }, function () { st.fuel = {}; }); })
        .then(function () {
          return read('core').then(function (c) {
            st.port = isNum(c.port) ? c.port : null;
          }, function () {}).then(function () {
            feed.setPort(st.port);
            if (!feedStarted && !stopped) {
              feedStarted = true;
              feed.start();
            }
          });
        })
        .then(function () {
          if (!painted || !P.telemetry(painted.view)) return null;
          return read('telemetry').then(function (s) { st.telemetry = s; }, function () {});
        })
        .then(function () {
          if (!gatedDue) return null;
          gatedAt = t;
          return P.gated(painted && painted.view).reduce(function (q, name) {
            return q.then(function () { return read(name).then(function (s) { st.gated[name] = s; }, function () {}); });
          }, Promise.resolve());
        });
      return p.then(function () {
        if (!st.settings) return;
        var S = part(P.session);
        var h = S.hash(st.settings, st.theme);
        if (h !== st.hash) {
          st.hash = h;
          if (!obs) quiet('overlay_settings_applied', { hash: h, tMs: now() });
        }
        st.ready = true;
        draw();
      }).catch(fail);
    }

    // ---- the hosted boxes ----

    function telemetryTracker() {
      if (tracker || !root.OmbrikTelemetryBox) return tracker;
      tracker = root.OmbrikTelemetryBox.create(telemetryBase, function () { return st.telemetry; }, { now: now, fetch: e.fetch });
      return tracker;
    }

    // The Telemetry boxes drawn at the display's rate, on the smooth playback clock.
    function smoothBoxes() {
      var TB = root.OmbrikTelemetryBox;
      if (smooth || !tracker || !TB || !root.TelemetryLogic) return;
      var Logic = root.TelemetryLogic;
      var Playback = root.OmbrikTmPlayback;
      smooth = TB.smooth(feed, tracker, st.theme, function () {
        if (pause.paused()) return [];
        var nodes = P.tmNodes ? pageEl.querySelectorAll(P.tmNodes) : [];
        var view = painted && painted.view;
        var shown = P.tmBoxes ? P.tmBoxes(view) : boxesOf(view).filter(function (b) { return !!b.tm; });
        return shown.map(function (b, i) {
          return { node: nodes[i] || null, view: b.tm, frame: drawnFrame, settings: st.telemetry };
        });
      }, function () {
        quiet('overlay_note', { msg: prefix + 'telemetry fps ' + smooth.fps() });
      }, {
        now: now,
        clock: function (frame, fresh) {
          var t = now();
          return (Playback && Playback.frame(Logic, frame, fresh, t)) || Logic.withFast(frame, fresh, t);
        }
      });
    }

    function paintBoxes() {
      if (!st.ready || pause.paused()) return;
      var on = P.switches(st.settings);
      var frame = liveFrame();
      var sample = Registry.useSample({ editing: editing, frame: frame });
      guarded('pit', function () {
        if (!boxes.pit && root.OmbrikPitBox) boxes.pit = root.OmbrikPitBox.create(doc, layer, P.form, read, { now: now });
        if (boxes.pit) boxes.pit.paint(on.pit, frame, st.theme, sample);
      });
      guarded('abs', function () {
        if (!boxes.abs && root.OmbrikAbsBox) boxes.abs = root.OmbrikAbsBox.create(doc, layer, P.form, read, { now: now });
        var fast = feed.fast().filter(function (q) { return q && q.source !== 'car'; });
        if (boxes.abs) boxes.abs.paint(on.abs, frame, fast.length ? fast[fast.length - 1] : null, st.theme, editing);
      });
    }

    function guarded(what, fn) {
      try { fn(); } catch (err) { logError(err); }
    }

    // ---- drawing ----

    function liveFrame() {
      var f = feed.frame();
      return f && now() - frameAt <= STALE_MS ? f : null;
    }

    function logError(err) {
      var line = View.errorLine(P.kind, err);
      if (errSeen[line.msg]) return;
      errSeen[line.msg] = true;
      if (!obs) quiet('overlay_error', { msg: line.line });
    }

    function fail(err) {
      sig = null;
      logError(err);
      if (now() - frameAt > STALE_MS) {
        // A frozen feed never leaves an old picture on the stream.
        lastGood = null;
        painted = null;
        pageEl.textContent = '';
        return;
      }
      if (lastGood) {
        try { paint(lastGood); } catch (e2) { /* the picture on screen stays as it is */ }
      }
    }

    function note(view, frame) {
      var s = isObj(frame) && isObj(frame.session) ? frame.session : {};
      var base = ['state=' + view.state, 'view=' + view.view, 'player_mode=' + (frame ? frame.player_mode : ''),
        'is_replay=' + !!(frame && frame.is_replay), 'session=' + (s.session_num === undefined ? '' : s.session_num) + '/' +
        (s.change === undefined ? '' : s.change)].concat(P.parts(view)).join(' ');
      // A line is told once; the frame's age alone does not make it another.
      if (notesSeen[base]) return;
      notesSeen[base] = true;
      var age = frame ? Math.round(now() - frameAt) : -1;
      quiet('overlay_note', { msg: prefix + base + ' age_ms=' + age });
    }

    function drawInto(host, result) {
      var Render = part(P.render);
      var out = Render.draw(doc, host, result.view, {}, now());
      // The renderer sets the page's classes: the page's own go on after it.
      Extras.paint(host, P.tint);
      if (typeof P.tintRows === 'function') P.tintRows(host, result.view, result.frame || drawnFrame);
      host.classList.toggle('editing', editing);
      Fit.run(host, P.fit, Extras.zoom16);
      return out;
    }

    function setVars(vars) {
      if (!isObj(vars)) return;
      Object.keys(vars).forEach(function (k) {
        if (pageEl.style.getPropertyValue(k) !== String(vars[k])) pageEl.style.setProperty(k, String(vars[k]));
      });
    }

    function fitWindow(view) {
      if (obs) return;
      var wh = P.size(view);
      quiet('overlay_fit', { cssW: wh[0], cssH: wh[1], inset: [0, 0, 0, 0] });
    }

    // Rebuild: the page drawn from nothing.
    function paint(result) {
      var view = result.view;
      painted = result;
      if (!view || view.visible === false) {
        wrap.style.display = 'none';
        pageEl.textContent = '';
        keepGlass(view);
        return;
      }
      wrap.style.display = '';
      setVars(part(P.render).cssVars(result.colors, view));
      Theme.apply(doc, view.textScale);
      var z = String(pageZoom(view));
      if (pageEl.style.zoom !== z) pageEl.style.zoom = z;
      if (layer && layer.style.zoom !== z) layer.style.zoom = z;
      var o = String(isNum(view.opacity) ? view.opacity : 1);
      if (pageEl.style.opacity !== o) pageEl.style.opacity = o;
      drawInto(pageEl, result);
      stats.rebuilds++;
      keepGlass(view);
      fitWindow(view);
    }

    function canInPlace(result) {
      var v = result.view;
      var last = painted && painted.view;
      return v.inPlace !== false && !editing && !!lastGood && !!last && last.visible !== false && v.visible !== false &&
        !P.trackMap(v) && !P.trackMap(last) && frameOf(result) === frameOf(painted);
    }

    // The new picture drawn into a twin and copied over as texts, tooltips and styles;
    // false when it needs a rebuild.
    function inPlace(result) {
      var Render = part(P.render);
      var twin = Twin.twinOf(pageEl);
      try {
        if (typeof Render.setMemory === 'function') Render.setMemory(twin, Render.memory(pageEl));
        drawInto(twin, result);
        var ch = Twin.compare(pageEl, twin, CLOCKS);
        if (!ch) return false;
        Twin.apply(ch, CLOCKS);
        if (typeof Render.setMemory === 'function') Render.setMemory(pageEl, Render.memory(twin));
        painted = result;
        stats.inPlace++;
        keepGlass(result.view);
        return true;
      } finally {
        Twin.drop(twin);
      }
    }

    function report(view) {
      var t = now();
      if (t - lastReport < REPORT_MS) return;
      lastReport = t;
      if (!view || view.visible === false) {
        quiet('overlay_report', { rows: 0, cars: 0, notice: 'hidden: ' + String(view && view.why || '') });
        return;
      }
      var d = P.describe(view);
      quiet('overlay_report', { rows: d.rows, cars: 0, notice: d.notice });
    }

    function build(frame) {
      var t = now();
      if (frame && P.hasCar(frame)) carSeenAt = t;
      var key = sessionKey(frame);
      if (key !== null) {
        if (sessKey !== null && key !== sessKey) {
          // A new session keeps nothing of the last: no flag of it, no picture of it.
          alerter = Flags.flagAlerter();
          lastGood = null;
          painted = null;
          sig = null;
          mem = { rel: {}, wind: {}, steady: {} };
        }
        sessKey = key;
      }
      var T = P.telemetry(painted && painted.view) ? telemetryTracker() : tracker;
      if (T && frame) T.feed(frame);
      if (T) smoothBoxes();
      drawnFrame = frame;
      var settings = resize ? resize.apply(st.settings) : st.settings;
      return part(P.session).build(settings, st.theme, {
        frame: frame, now: t, editing: editing, sample: Registry.useSample({ editing: editing, frame: frame }),
        msWithout: t - carSeenAt, flagAlerter: alerter, fuel: st.fuel, fuelTrack: fuelTrack ? fuelTrack.state() : null,
        fuelLatch: fuelLatch, steadyMem: mem.steady, relMem: mem.rel, windMem: mem.wind, telemetry: T, gated: st.gated,
        wide: addr.wide, aspect: addr.aspect, obs: obs, pictures: {}
      });
    }

    function draw() {
      if (stopped || !st.ready || pause.paused()) return;
      try {
        var frame = liveFrame();
        var result = build(frame);
        var view = result.view;
        note(view, frame);
        var next = JSON.stringify([view, result.colors, editing, Extras.settings()]);
        if (next !== sig) {
          if (!(canInPlace(result) && inPlace(result))) paint(result);
          sig = next;
          lastGood = result;
        } else {
          stats.same++;
        }
        report(view);
      } catch (err) {
        fail(err);
      }
    }

    // ---- move mode ----

    function pollEdit() {
      invoke('overlay_edit_state', {}).then(function (on) {
        on = on === true;
        if (on === editing) return;
        editing = on;
        pageEl.classList.toggle('editing', on);
        // The corner grips' style sheet shows them on an editing body only.
        if (doc.body) doc.body.classList.toggle('editing', on);
        if (resize) resize.edit(on);
        draw();
      }, function () { /* the mode stays as last read */ });
    }

    function onPress(ev) {
      if (!editing || ev.button !== 0 || (resize && resize.busy())) return;
      ev.preventDefault();
      quiet('overlay_drag_begin', {});
    }

    var extrasTick = Extras.reader({ invoke: invoke, path: win.location && win.location.pathname, now: now });
    function every(fn, ms) { timers.push(win.setInterval(function () { if (!stopped) fn(); }, ms)); }
    extrasTick();
    readPass();
    every(readPass, obs ? READ_MS.obs : READ_MS.window);
    every(function () { extrasTick(); draw(); }, TICK_MS);
    every(paintBoxes, BOXES_MS);
    if (!obs) {
      doc.addEventListener('pointerdown', onPress);
      pollEdit();
      every(pollEdit, EDIT_MS);
    }

    return {
      draw: draw,
      readPass: readPass,
      feed: feed,
      state: function () {
        return { ready: st.ready, editing: editing, sig: sig, lastGood: lastGood, hash: st.hash, port: st.port, stats: stats, obs: obs };
      },
      stop: function () {
        stopped = true;
        feed.close();
        if (resize) resize.edit(false);
        if (editing && doc.body) doc.body.classList.remove('editing');
        doc.removeEventListener('pointerdown', onPress);
        timers.forEach(function (id) { win.clearInterval(id); });
        if (staleTimer !== null) unlater(staleTimer);
        if (boxes.pit) boxes.pit.stop();
        if (smooth) smooth.stop();
      }
    };
  }

  var StreamView = { start: start, PAGE: PAGE, sessionKey: sessionKey, CLOCKS: CLOCKS, STALE_MS: STALE_MS };

  root.StreamView = StreamView;
  if (typeof module === 'object' && module.exports) {
    module.exports = StreamView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'stream_overlays') {
    StreamView.page = start(PAGE);
  }
})(typeof window !== 'undefined' ? window : globalThis);
