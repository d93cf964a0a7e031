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
  var Gate = root.OmbrikStreamGate || require('./stream_gate.js');

  var STALE_MS = 1500;
  var TICK_MS = 500;
  var EDIT_MS = 300;  // without the process's change signal
  var GATED_MS = 3000;
  var BOXES_MS = 250;
  // Without the process's change signal. With it (the sections, the theme, the core's port
  // and the extras all live in the files it watches) a pass runs at the signal and when
  // the window is shown again, on no timer.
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
  function slotsOf(view) { return isObj(view) && Array.isArray(view.slots) ? view.slots : []; }
  // The content-box views the page shows: the column's boxes, the TikTok page's boxes and
  // the layout slots'.
  function contentsOf(view) {
    var cboxes = isObj(view) && Array.isArray(view.cboxes) ? view.cboxes : [];
    return boxesOf(view).concat(cboxes).map(function (b) { return isObj(b) ? b.content : null; })
      .concat(slotsOf(view).map(function (s) { return s.cb; })).filter(isObj);
  }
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
      tm: '.so-tm', standings: '.so-stand', cell: '.so-c', own: '.so-fit, .pr-fit', content: '.cbx',
      colOf: function (cell) {
        var m = /(?:^|\s)so-c-([a-z0-9_]+)/.exec(cell.className);
        return m ? m[1] : '';
      },
      widen: function (box, widths) { part('StreamBoxes').widen(box, widths); }
    },
    // A box the gate faded out keeps no glass behind it.
    panels: '.so-panel:not(.so-gated)',
    tmNodes: '.so-tm',
    // The gate's sections: the Relative's (the dock) and those of the shown right-column
    // boxes' overlays.
    gated: function (settings) {
      var F = root.StreamFeatures;
      var st = F ? F.normalize(settings) : { boxes: [], right_boxes: 0 };
      var names = ['relative'];
      st.boxes.slice(0, st.right_boxes).forEach(function (b) {
        var name = Gate.sectionOf(b.kind);
        if (name && names.indexOf(name) < 0) names.push(name);
      });
      return names;
    },
    telemetry: function (view) { return boxesOf(view).some(function (b) { return String(b.kind).indexOf('tm_') === 0; }); },
    // A Track Map or Blind Spot box or slot keeps a persistent drawing: the page is
    // rebuilt then.
    trackMap: function (view) {
      var persistent = function (k) { return k === 'trackmap' || k === 'blindspot'; };
      return boxesOf(view).some(function (b) { return persistent(b.kind); }) ||
        slotsOf(view).some(function (s) { return isObj(s.cb) && persistent(s.cb.kind); });
    },
    // The content-box kinds among the shown right-column boxes and the Classic look's
    // layout slots: the tracker serves these.
    contentKinds: Registry.lastCall(function (section) {
      var CB = root.OmbrikContentBox;
      var s = isObj(section) ? section : {};
      var n = isNum(s.right_boxes) ? s.right_boxes : 3;
      var list = Array.isArray(s.boxes) ? s.boxes.slice(0, n) : [];
      var kinds = CB ? list.map(function (b) { return isObj(b) ? b.kind : ''; }).filter(CB.isKind) : [];
      var Layout = root.OmbrikStreamLayout;
      var F = root.StreamFeatures;
      if (CB && Layout && F) {
        Layout.slotKinds('stream', s, F.normalize(s).layout).forEach(function (k) {
          if (kinds.indexOf(k) < 0) kinds.push(k);
        });
      }
      return kinds;
    }),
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
    // Logos and branding strip: the picture read command, its OBS route, and the strip's
    // page and the section its spots are saved in.
    pictures: { cmd: 'stream_asset_read', route: '/ombrik/asset/stream_overlays/' },
    strip: { page: 'stream', section: 'stream_overlays' },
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
    var changes = obs ? null : View.receiver(e, win);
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
    var errSeen = {};
    var notesSeen = {};
    var sessKey = null;
    var alerter = Flags.flagAlerter();
    var carSeenAt = startedAt;
    var frameAt = -Infinity;
    var timers = [];
    var stopped = false;
    var mem = { rel: {}, wind: {}, steady: {}, gate: {} };
    var fuelTrack = root.FuelLogic ? root.FuelLogic.tracker() : null;
    var fuelLatch = root.FuelLogic ? root.FuelLogic.refillLatch() : null;
    var tracker = null;
    var content = null;
    var maps = null;
    var coreRead = false;
    var smooth = null;
    var drawnFrame = null;
    var boxes = { pit: null, abs: null };
    var stats = { rebuilds: 0, inPlace: 0, same: 0 };
    // Logos and branding strip: the pictures by slot, and the strip drawn on the layer
    // beside the page element (no rebuild or twin touches it). A dragged spot is held over
    // the section reads that were under way before its save answered.
    var Pictures = root.OmbrikStreamPictures;
    var pics = P.pictures && Pictures ? Pictures.reader({
      invoke: invoke, obs: obs, cmd: P.pictures.cmd, route: P.pictures.route,
      fetch: e.fetch || function (u, o) { return win.fetch(u, o); }
    }) : null;
    var strip = { view: null, json: 'null', el: null, dragging: false, hold: null };
    var readGen = 0;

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
      if (maps) maps.frame(msg);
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

    // Hidden by hide all the page draws nothing, so a pass only asks the settings stamp
    // and reads when it moved (or when there is none, as on an OBS page); shown again, the
    // page reads at once. The first pass of a hidden spell always reads.
    var seenStamp = null;
    function hiddenPass(signalled) {
      // A stamp the signal brought is not asked for again.
      var stamp = isNum(signalled) ? Promise.resolve(signalled)
        : invoke('settings_stamp', {}).then(function (v) { return v; }, function () { return null; });
      return stamp.then(function (v) {
        if (stopped) return null;
        if (isNum(v) && v === seenStamp) return null;
        seenStamp = isNum(v) ? v : null;
        return fullPass();
      });
    }

    function readPass(signalled) {
      return !obs && st.ready && pause.paused() ? hiddenPass(signalled) : fullPass();
    }

    function fullPass() {
      var t = now();
      var gatedDue = t - gatedAt >= GATED_MS;
      var telemetryRead = false;
      var gen = ++readGen;
      var p = read(P.section).then(function (s) {
        st.settings = heldSpots(s, gen);
        return pics ? pics.pass(s) : null;
      }, function () { /* the last settings stay */ })
        .then(function () { return read('theme').then(function (th) { st.theme = th; }, function () {}); })
        .then(function () { return read('fuel').then(function (f) { st.fuel = f; }, function () { st.fuel = {}; }); })
        .then(function () {
          return read('core').then(function (c) {
            st.port = isNum(c.port) ? c.port : null;
            coreRead = true;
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
          telemetryRead = true;
          return read('telemetry').then(function (s) { st.telemetry = s; }, function () {});
        })
        .then(function () {
          if (!gatedDue) return null;
          gatedAt = t;
          return P.gated(st.settings, painted && painted.view).reduce(function (q, name) {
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
        // The drawing may now show a telemetry box: with passes only at a signal, its
        // section is read at once.
        if (changes && !telemetryRead && !stopped && painted && P.telemetry(painted.view)) return fullPass();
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

    // The content boxes' tracker: its core address worked out on every request, so a
    // core back on another port is found; the core's own page asks beside itself.
    function contentBase() {
      if (obs) return '';
      if (st.port === null && !coreRead) return null;
      return 'http://127.0.0.1:' + (st.port === null ? 8775 : st.port);
    }

    function contentTracker() {
      var CB = root.OmbrikContentBox;
      if (content || !CB) return content;
      content = CB.create(contentBase, read, { now: now, fetch: e.fetch });
      var M = root.OmbrikStreamMap;
      if (M && root.TrackMapRender) {
        maps = M.create({
          render: root.TrackMapRender, frames: pause.frames, feed: feed, page: P.kind, now: now, paused: pause.paused,
          timer: e.timer || (win.performance && !e.now ? function () { return win.performance.now(); } : null),
          ratio: function () { return (win.devicePixelRatio || 1) * (painted ? pageZoom(painted.view) : 1); },
          note: obs ? null : function (msg) { quiet('overlay_note', { msg: prefix + msg }); }
        });
        // The drawing step finds the page's maps by this name.
        M.page = maps;
      }
      return content;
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
        paintStrip(null);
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

    // twin: drawing the twin ({keep}, the stand-ins the compare understands). The class
    // tint is laid over the drawing afterwards, so it salts what the drawing was made from.
    function drawInto(host, result, twin) {
      var Render = part(P.render);
      var frame = result.frame || drawnFrame;
      var tinted = typeof P.tintRows === 'function';
      var salt = tinted ? String(Extras.multiclass(frame)) : '';
      var out = Render.draw(doc, host, result.view, result.shown || {}, now(), Object.assign({ salt: salt }, twin));
      gameLogos(host, result);
      // The renderer sets the page's classes: the page's own go on after it.
      Extras.paint(host, P.tint);
      if (tinted) P.tintRows(host, result.view, frame);
      host.classList.toggle('editing', editing);
      // Fitting step 1: each content box zoomed to its box, before the page's own steps.
      if (root.OmbrikContentBox && P.fit.content) root.OmbrikContentBox.fitAll(host);
      Fit.run(host, P.fit, Extras.zoom16);
      return out;
    }

    // ---- logos and branding strip ----

    function gameLogos(host, result) {
      var Logos = root.OmbrikGameLogos;
      var at = P.game ? P.game(result.view) : { rect: geomOf(result.view).game };
      if (Logos && result.view.visible !== false && isObj(at) && isObj(at.rect)) {
        Logos.drawGame(doc, host, at.rect, result.logos, at.safe);
      }
    }

    // The twin lays its gameplay logos out unseen: those on the page are fitted again.
    function keepLogos() {
      var Logos = root.OmbrikGameLogos;
      var l = Logos ? pageEl.querySelector('.gl-layer') : null;
      if (l) Logos.keepIn(l);
    }

    function stripOf(result) {
      var Strip = root.OmbrikBrandStrip;
      if (!P.strip || !Strip || !result) return null;
      var v = result.view;
      return Strip.view(P.strip.page, st.settings, v, { theme: st.theme, colors: result.colors, gated: v.noLiveData === true });
    }

    // Drawn again only when its own view changed, and never under a drag.
    function paintStrip(sv) {
      var Strip = root.OmbrikBrandStrip;
      var json = JSON.stringify(sv);
      if (!Strip || !layer || strip.dragging || json === strip.json) return;
      strip.view = sv;
      strip.json = json;
      strip.el = Strip.draw(doc, layer, sv);
    }

    function heldSpots(s, gen) {
      var h = strip.hold;
      if (!h) return s;
      if (h.after !== null && gen > h.after) {
        strip.hold = null;
        return s;
      }
      return Object.assign({}, s, { brand_strip_xy: h.xy });
    }

    // A released drag: the look's spot kept at once, and every look's spot sent.
    function saveSpot(spot) {
      if (!spot) {
        strip.dragging = false;
        return;
      }
      var Strip = root.OmbrikBrandStrip;
      var xy = Strip.cleanXY(isObj(st.settings) ? st.settings.brand_strip_xy : null);
      xy[strip.view.look] = spot;
      var hold = { xy: xy, after: null };
      strip.hold = hold;
      st.settings = Object.assign({}, st.settings, { brand_strip_xy: xy });
      strip.dragging = false;
      strip.json = null;
      sig = null;
      draw();
      invoke('stream_brand_save', { page: P.strip.section, json: JSON.stringify({ brand_strip_xy: xy }) }).then(function (raw) {
        var a = typeof raw === 'string' ? JSON.parse(raw) : raw;
        if (!isObj(a) || a.ok !== true) throw new Error(isObj(a) && a.error ? a.error : 'no answer');
      }).catch(function (err) {
        quiet('overlay_note', { msg: prefix + 'branding strip spot not saved: ' + String(err && err.message || err) });
      }).then(function () { hold.after = readGen; });
    }

    function dragStrip(ev) {
      var Strip = root.OmbrikBrandStrip;
      if (!Strip || !strip.view || !painted) return false;
      var took = Strip.startDrag(ev, {
        editing: editing, strip: strip.view, el: strip.el, page: P.strip.page, pv: painted.view, scale: pageZoom(painted.view),
        origin: function () { return wrap.getBoundingClientRect(); }, win: win, done: saveSpot
      });
      if (took) strip.dragging = true;
      return took;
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
      // Track Map drawings of boxes no longer drawn are dropped.
      if (maps) maps.sweep();
      if (root.OmbrikContentBox) {
        var kept = {};
        contentsOf(view).forEach(function (cv) { if (cv.slot) kept[cv.slot] = true; });
        root.OmbrikContentBox.sweepSpots(kept);
      }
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

    // The parts whose only change is texts the renderer writes itself: each writer puts
    // them into the page's nodes, and a standings box is fitted again when a column's
    // width could have changed.
    function writeTexts(writers) {
      writers.forEach(function (w) {
        var got = w.write(pageEl.childNodes[w.at]);
        if (got && got.stand) Fit.standingsAgain(got.stand, P.fit, Extras.zoom16, got.plan, got.cells);
      });
    }

    // The new picture drawn into a twin and copied over as texts, tooltips and styles;
    // false when it needs a rebuild.
    function inPlace(result) {
      var Render = part(P.render);
      var twin = Twin.twinOf(pageEl);
      var writers = [];
      try {
        if (typeof Render.setMemory === 'function') Render.setMemory(twin, Render.memory(pageEl));
        drawInto(twin, result, { keep: Twin.keep, writers: writers });
        var ch = Twin.compare(pageEl, twin, CLOCKS);
        if (!ch) return false;
        Twin.apply(ch, CLOCKS);
        writeTexts(writers);
        if (typeof Render.setMemory === 'function') Render.setMemory(pageEl, Render.memory(twin));
        painted = result;
        stats.inPlace++;
        keepGlass(result.view);
        return true;
      } finally {
        Twin.drop(twin);
      }
    }

    var reportedSig = null;
    var reports = View.reporter({
      now: now, send: function (view) { try { sendReport(view); } catch (err) { fail(err); } },
      setTimeout: function (fn, ms) { return win.setTimeout(fn, ms); },
      clearTimeout: function (id) { win.clearTimeout(id); }
    });
    function report(view) { reports.report(view, false, sig !== reportedSig); }

    function sendReport(view) {
      if (stopped) return;
      reportedSig = sig;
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
          mem = { rel: {}, wind: {}, steady: {}, gate: {} };
        }
        sessKey = key;
      }
      var T = P.telemetry(painted && painted.view) ? telemetryTracker() : tracker;
      if (T && frame) T.feed(frame);
      if (T) smoothBoxes();
      drawnFrame = frame;
      var kinds = P.contentKinds ? P.contentKinds(st.settings) : [];
      var C = kinds.length ? contentTracker() : content;
      if (C && kinds.length) C.feed(frame, kinds);
      var settings = resize ? resize.apply(st.settings) : st.settings;
      var shown = pics ? pics.shown(st.settings) : {};
      var result = part(P.session).build(settings, st.theme, {
        frame: frame, now: t, editing: editing, sample: Registry.useSample({ editing: editing, frame: frame }),
        msWithout: t - carSeenAt, flagAlerter: alerter, fuel: st.fuel, fuelTrack: fuelTrack ? fuelTrack.state() : null,
        fuelLatch: fuelLatch, steadyMem: mem.steady, relMem: mem.rel, windMem: mem.wind, telemetry: T, gated: st.gated, gateMem: mem.gate,
        wide: addr.wide, aspect: addr.aspect, obs: obs, sponsors: pics ? Pictures.sponsors(shown) : [],
        content: C && kinds.length ? C.ctx() : null
      });
      result.shown = shown;
      var Logos = root.OmbrikGameLogos;
      result.logos = Logos ? Logos.gameItems(Logos.fix({}, st.settings), shown) : [];
      return result;
    }

    function draw() {
      if (stopped || !st.ready || pause.paused()) return;
      try {
        var frame = liveFrame();
        var result = build(frame);
        var view = result.view;
        note(view, frame);
        var sv = stripOf(result);
        var next = JSON.stringify([view, result.colors, editing, Extras.settings(), pics ? pics.keys() : null, sv]);
        if (next !== sig) {
          if (!(canInPlace(result) && inPlace(result))) paint(result);
          else keepLogos();
          paintStrip(sv);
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

    function setEditing(on) {
      if (on === editing || stopped) return;
      editing = on;
      pageEl.classList.toggle('editing', on);
      // The corner grips' style sheet shows them on an editing body only.
      if (doc.body) doc.body.classList.toggle('editing', on);
      if (resize) resize.edit(on);
      draw();
    }

    function pollEdit() {
      if (pause.paused()) return;
      invoke('overlay_edit_state', {}).then(function (on) { setEditing(on === true); },
        function () { /* the mode stays as last read */ });
    }
    // The process says when the move mode or the settings change; hidden, the page reads
    // as its hidden pass does.
    if (changes) {
      changes.follow('edit', function (topic, v) { setEditing(v === 1); }, { unseen: true });
      changes.follow('settings', function (topic, v) {
        if (stopped) return null;
        gatedAt = -Infinity;
        if (!pause.paused()) extrasTick(true);
        return readPass(v);
      }, { unseen: true });
    }

    function onPress(ev) {
      if (!editing || ev.button !== 0 || (resize && resize.busy())) return;
      ev.preventDefault();
      // The branding strip takes the press first.
      if (P.strip && dragStrip(ev)) return;
      quiet('overlay_drag_begin', {});
    }

    var extrasTick = Extras.reader({ invoke: invoke, path: win.location && win.location.pathname, now: now });
    function every(fn, ms) { timers.push(win.setInterval(function () { if (!stopped) fn(); }, ms)); }
    extrasTick();
    readPass();
    if (changes) {
      every(draw, TICK_MS);
    } else {
      every(readPass, obs ? READ_MS.obs : READ_MS.window);
      every(function () { if (!pause.paused()) extrasTick(); draw(); }, TICK_MS);
    }
    every(paintBoxes, BOXES_MS);
    if (!obs) {
      doc.addEventListener('pointerdown', onPress);
      pollEdit();
      if (!changes) every(pollEdit, EDIT_MS);
    }
    // Hidden by hide all, the window holds no live feed: its separate engine processes
    // would pass every message on only for the page to drop it. Shown again, it opens
    // the feed at once; what a frame brings is the newest state, nothing is owed.
    var unrest = win.__OMBRIK ? Feed.restWhilePaused(feed, pause) : null;
    var unwatchPause = typeof pause.onChange === 'function' ? pause.onChange(function (paused) {
      if (stopped || paused) return;
      seenStamp = null;
      extrasTick();
      readPass();
      if (!obs) pollEdit();
    }) : null;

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
        if (unwatchPause) unwatchPause();
        if (unrest) unrest();
        reports.stop();
        if (staleTimer !== null) unlater(staleTimer);
        if (boxes.pit) boxes.pit.stop();
        if (smooth) smooth.stop();
        if (maps) maps.stop();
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
