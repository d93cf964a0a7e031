// The Blind Spot's overlay page: the walls fed by the core's spotter samples (about 60 a
// second, asked for every 5 s while the walls show) or, without them, by the feed's
// frames; the walls animated only while a block slides, a CLEAR fades or a wall is
// dragged; the window's hit region and content inset sent when they change; move mode's
// drags and resizes saved once on release; a tone when a side turns red. Loaded last by
// blindspot.html, it starts the page; outside a page it only hands out its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Pause = root.OmbrikPause || require('../runtime/overlay_pause.js');
  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Tone = root.OmbrikTone || require('../runtime/tone_shared.js');
  var Features = root.BlindSpotFeatures || require('./blindspot_features.js');
  var Logic = root.BlindSpotLogic || require('./blindspot_logic.js');
  var Session = root.BlindSpotSession || require('./blindspot_session.js');
  var Render = root.BlindSpotRender || require('./blindspot_render.js');

  var FRESH_MS = 250;
  var WANT_MS = 5000;
  var TICK_MS = 400;
  var BACKSTOP_MS = 17;
  var WANT_ROUTE = '/ombrik/blindspot/want';
  var DEFAULT_PORT = 8775;
  var PAGE_GAP_MAX = 1320;
  var TONE = { hz: 520, gain: 0.06, ms: 80 };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function wantUrl(location, port) {
    var proto = isObj(location) && typeof location.protocol === 'string' ? location.protocol : '';
    if (proto === 'http:' || proto === 'https:') return WANT_ROUTE;
    var p = isNum(port) && port >= 1 && port <= 65535 && Math.round(port) === port ? port : DEFAULT_PORT;
    return 'http://127.0.0.1:' + p + WANT_ROUTE;
  }

  // Calls tone() once for each side that turns red from none (clear or idle).
  function redWatch(tone) {
    var was = { left: false, right: false };
    return function (snap, on) {
      ['left', 'right'].forEach(function (k) {
        var red = !!(snap && snap[k] && snap[k].mode === 'red');
        if (red && !was[k] && on) tone(k);
        was[k] = red;
      });
    };
  }

  // A move-mode change of the geometry by the pointer's movement (dx, dy in CSS px):
  // `grip` resizes the wall, `wall` moves it sideways (the gap, twice the movement) and
  // up or down; with `mirrored` both walls follow. Clamped to the section's table.
  function dragged(geo, kind, side, dx, dy, mirrored) {
    var g = Object.assign({}, geo);
    var out = side === 'left' ? -dx : dx;
    var n = Features.NUMBERS;
    function clamp(k, v) { g[k] = Math.round(Math.max(n[k].min, Math.min(n[k].max, v))); }
    var ws = mirrored ? ['left', 'right'] : [side];
    if (kind === 'grip') {
      ws.forEach(function (s) {
        clamp(s === 'left' ? 'bar_w' : 'right_w', geo[s === 'left' ? 'bar_w' : 'right_w'] + out);
        clamp(s === 'left' ? 'bar_h' : 'right_h', geo[s === 'left' ? 'bar_h' : 'right_h'] + dy);
      });
    } else {
      clamp('bar_gap_px', geo.bar_gap_px + 2 * out);
      ws.forEach(function (s) { clamp(s === 'left' ? 'left_dy' : 'right_dy', geo[s === 'left' ? 'left_dy' : 'right_dy'] + dy); });
    }
    return g;
  }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var doc = e.document || win.document;
    var now = e.now || function () { return Date.now(); };
    var panel = e.panel || doc.getElementById('panel');
    var ports = View.corePort(e.invoke || View.invoker({}, win));
    var fetcher = e.fetch || function (url, opts) { return win.fetch(url, opts); };
    var tracker = Logic.tracker();
    var red = redWatch(e.tone || Tone.webTone(win, TONE));
    var lastSpotterAt = -Infinity;
    var lastWant = -Infinity;
    var room = null;
    var editing = false;
    var lastView = null;
    var lastSettings = null;
    var lastHit = null;
    var lastRects = null;
    var lastInset = null;
    var capped = false;
    var drag = null;          // {kind, side, x0, y0, x, y, base, geo, raf}
    var held = null;          // geometry saved on a release, drawn until the section has it
    var loop = null;
    var anim = null;

    function spotterFresh() { return now() - lastSpotterAt <= FRESH_MS; }
    function send(name, args) {
      return loop ? loop.invoke(name, args).catch(function () { return null; }) : Promise.resolve(null);
    }

    function geometryOf(raw) {
      var n = Features.normalize(raw);
      if (drag) return Object.assign(n, drag.geo);
      if (held) {
        var same = Features.GEOMETRY.every(function (k) { return n[k] === held[k]; });
        if (same) held = null;
        else return Object.assign(n, held);
      }
      return n;
    }

    // A stored gap wider than the page draws is saved back once at the page's limit.
    function capGap(raw) {
      if (capped || !isObj(raw) || !isNum(raw.bar_gap_px) || Math.round(raw.bar_gap_px) <= PAGE_GAP_MAX) return;
      capped = true;
      send('overlay_note', { msg: 'blindspot_gap_capped from=' + raw.bar_gap_px + ' to=' + PAGE_GAP_MAX });
      send('blindspot_save', { json: JSON.stringify({ bar_gap_px: PAGE_GAP_MAX }) });
    }

    function build(raw, theme, opts) {
      lastSettings = Features.normalize(raw);
      capGap(raw);
      var st = geometryOf(raw);
      var snap = tracker.snapshot(now());
      var r = Session.build(st, theme, Object.assign({}, opts, { snap: snap, room: room }));
      var v = r && r.view;
      lastView = v && v.visible ? v : null;
      red(v && !v.sample ? v.snap : null, !!(v && v.visible && st.features.sound));
      var live = !!(v && v.visible && !v.sample && Registry.live(opts.frame));
      if (live && !editing && now() - lastWant >= WANT_MS) {
        lastWant = now();
        try {
          Promise.resolve(fetcher(wantUrl(win.location, ports.port()), { cache: 'no-store' })).catch(function () {});
        } catch (err) { /* asked again in 5 s */ }
      }
      return r;
    }

    function hitRegion(rects) {
      lastRects = rects;
      var key = JSON.stringify(rects);
      if (key === lastHit) return;
      lastHit = key;
      send('blindspot_hit_region', { rects: rects });
    }

    function draw(result, host) {
      Render.setVars(host, Render.cssVars(result.colors));
      var d = Render.draw(host.ownerDocument, host, result.view);
      hitRegion(Render.hitRects(result.view, host));
      if (anim) anim.kick();
      return d;
    }

    // The window keeps its 1520 x 840 band; the inset tells the shell where the walls are.
    function fit(view) {
      var inset = Render.contentInset(view);
      var key = inset.join(',');
      if (key === lastInset) return;
      lastInset = key;
      send('overlay_fit', { cssW: Logic.WIN_W, cssH: Logic.WIN_H, inset: inset }).then(function (ans) {
        // The window may only now have its band's size: the region, cut to the window
        // it had, is set again.
        if (lastRects) {
          lastHit = null;
          hitRegion(lastRects);
        }
        var w = View.roomWidth(ans);
        var next = w !== null && w > 0 ? w : null;
        if (next !== room) {
          room = next;
          if (loop) loop.redraw();
        }
      });
    }

    function onHide() {
      lastView = null;
      lastInset = null;
      hitRegion([]);
    }

    function describe(view) {
      var side = view && view.snap && isNum(view.snap.side) ? view.snap.side : 0;
      return { rows: 0, cars: 0, notice: 'blindspot_side=' + side + (spotterFresh() ? ' 60hz' : ' frames') };
    }

    // ---- move mode ----

    function applyDrag() {
      drag.raf = null;
      var base = lastSettings || Features.defaults();
      drag.geo = dragged(drag.base, drag.kind, drag.side, drag.x - drag.x0, drag.y - drag.y0, base.features.mirrored);
      if (loop) loop.draw();
    }

    function onMove(ev) {
      if (!drag) return;
      drag.x = ev.clientX;
      drag.y = ev.clientY;
      if (drag.raf === null) drag.raf = win.requestAnimationFrame(applyDrag);
    }

    function onUp() {
      if (!drag) return;
      win.removeEventListener('pointermove', onMove);
      win.removeEventListener('pointerup', onUp);
      if (drag.raf !== null) {
        win.cancelAnimationFrame(drag.raf);
        applyDrag();
      }
      var geo = {};
      Features.GEOMETRY.forEach(function (k) { geo[k] = drag.geo[k]; });
      held = geo;
      drag = null;
      send('blindspot_save', { json: JSON.stringify(geo) });
    }

    function press(ev) {
      var t = ev.target && typeof ev.target.closest === 'function' ? ev.target : null;
      var wall = t ? t.closest('[data-side]') : null;
      if (!wall) return;
      ev.preventDefault();
      var what = t.getAttribute('data-bs');
      if (what === 'move') {
        send('overlay_drag_begin', {});
        return;
      }
      var base = Features.geometry(geometryOf(lastSettings || {}));
      drag = { kind: what === 'grip' ? 'grip' : 'wall', side: wall.getAttribute('data-side'), x0: ev.clientX, y0: ev.clientY,
        x: ev.clientX, y: ev.clientY, base: base, geo: base, raf: null };
      win.addEventListener('pointermove', onMove);
      win.addEventListener('pointerup', onUp);
    }

    loop = View.run({
      kind: 'blindspot',
      build: build,
      hash: Session.hash,
      draw: draw,
      describe: describe,
      fit: fit,
      press: press,
      onHide: onHide,
      vars: function () { return {}; },
      hz: 60,
      tickMs: TICK_MS,
      emptyOnHide: true,
      onEditing: function (on) {
        editing = on;
        lastHit = null;
      },
      onFrame: function (f) {
        tracker.fromFrame(f);
        if (lastView && !editing && !spotterFresh()) tracker.step(Logic.sampleOfFrame(f), now());
      }
    }, Object.assign({}, e, { invoke: ports.invoke, now: now }));

    // A sample that leaves the walls as they were and moves no block draws nothing.
    var lastSnap = null;
    loop.feed.onSpotter(function (msg) {
      lastSpotterAt = now();
      var snap = tracker.step(msg, now());
      if (Logic.sameSnap(snap, lastSnap) && !tracker.moving(now())) return;
      lastSnap = snap;
      loop.redraw();
    });
    anim = Pause.frames(function () { loop.draw(); }, function () {
      return !!lastView && !Pause.paused() && (!!drag || tracker.moving(now()));
    }, BACKSTOP_MS);
    var stopLoop = loop.stop;
    loop.stop = function () {
      anim.stop();
      stopLoop();
    };
    loop.tracker = tracker;
    return loop;
  }

  var BlindSpotView = { start: start, dragged: dragged, redWatch: redWatch, wantUrl: wantUrl };

  root.BlindSpotView = BlindSpotView;
  if (typeof module === 'object' && module.exports) {
    module.exports = BlindSpotView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'blindspot') {
    BlindSpotView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
