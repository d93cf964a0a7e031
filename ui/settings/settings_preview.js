// The settings page's preview: the overlay's own drawing of the current settings and
// theme, from the sample frame or from the live feed, with the car logos the overlay
// would show, zoomed down to fit its area, with the notes under it, the applied hash
// reported to the shell, and the column edges and names that can be dragged to set a
// width or the order.
(function (root) {
  'use strict';

  var R = root.OmbrikSettingsRules || require('./settings_rules.js');
  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Feed = root.OmbrikFeed || require('../runtime/feed_shared.js');
  var Logos = root.OmbrikLogos || require('../runtime/logos_shared.js');

  var FIT_TRIES = 4;
  var LIVE_EVERY_MS = 400;
  var CLASSES_KEY = 'ombrik.lastClasses';
  var CLASSES_MAX = 16;

  // The classes worth remembering from a live view: the class slots its logic found.
  function classesOf(view) {
    var slots = R.isObj(view) && Array.isArray(view.classSlots) ? view.classSlots : [];
    return slots.filter(R.isObj).slice(0, CLASSES_MAX).map(function (c) {
      return { key: c.key, slot: c.slot, id: c.id === undefined ? null : c.id, name: c.name || '', color: c.color || '' };
    });
  }

  // The live view is hidden when there is no session, or when its own rules hide it.
  function liveNote(frame, build) {
    if (!build || !Registry.live(frame)) return R.TEXT.noLive;
    if (!Registry.emptyView(build)) return null;
    var why = R.isObj(build.view) && build.view.why ? String(build.view.why) : 'the overlay is not shown for the current state';
    return 'Hidden live: ' + why + '.';
  }

  // `P` is the page (settings_page.js).
  function create(P) {
    var st = P.st;
    var el = P.el;
    var win = P.win;
    var S = P.session;
    var c = P.cfg;
    // The overlay's trackers, kept across frames as the overlay keeps them.
    var trackers = {
      flasher: typeof c.flasher === 'function' ? c.flasher() : null,
      alerter: typeof c.alerter === 'function' ? c.alerter() : null
    };
    var feed = Feed.create(onFrame, c.WebSocket || win.WebSocket, {
      invoke: P.invoke, overlay: false, paused: function () { return false; },
      clock: { now: P.now, setTimeout: P.setTimeout, clearTimeout: P.clearTimeout }
    });
    var logos = Logos.create(function (name, args) { return P.invoke(name, args); }, P.now);
    var logosAsked = false;
    var liveDrawnAt = -Infinity;
    var liveTimer = null;
    var liveClasses = null;
    var grip = null;
    var moved = null;

    function previewBlock() {
      var refs = P.refs;
      var box = P.section('Preview');
      box.id = 'rs-preview-block';
      var modes = el('div', 'rs-modes');
      [['sample', 'Sample data'], ['live', 'Live session']].forEach(function (m) {
        var b = el('button', st.mode === m[0] ? 'on' : '', m[1]);
        b.type = 'button';
        b.id = 'rs-mode-' + m[0];
        b.addEventListener('click', function () { st.mode = m[0]; P.render(); });
        modes.appendChild(b);
      });
      box.appendChild(modes);
      var ce = P.toggle(st.clickEdit, function (on) { st.clickEdit = on; if (!on && P.closePart) P.closePart(); });
      ce.id = 'rs-click-edit';
      box.appendChild(ce);
      box.appendChild(el('span', '', 'Click to edit colors'));
      refs.hover = el('div', 'rs-hover');
      refs.hover.id = 'rs-hover';
      box.appendChild(refs.hover);
      refs.notes = el('div', 'rs-notes');
      refs.notes.id = 'rs-notes';
      box.appendChild(refs.notes);
      refs.preview = el('div', 'rs-preview');
      refs.preview.id = 'rs-preview';
      // The drawing is zoomed inside a frame that is not, so the frame's width is the
      // drawn width in every engine (an older one reports a zoomed element unzoomed).
      refs.frame = el('div', 'rs-frame');
      refs.frame.style.display = 'inline-block';
      refs.panel = el('div', 'rs-panel');
      refs.frame.appendChild(refs.panel);
      refs.preview.appendChild(refs.frame);
      box.appendChild(refs.preview);
      if (P.wirePart) P.wirePart(refs.preview);
      return box;
    }

    function scaleNow() { return (R.shownValue('size_pct', st.cur, st.theme) || 100) / 100; }

    function buildWith(sample, frame) {
      if (typeof S.build !== 'function') return null;
      var room = ((win.screen && win.screen.availWidth) || win.innerWidth || 1920) - 16;
      var opts = { sample: sample, maxWidth: Math.floor(room / scaleNow()), preview: true };
      if (!sample) {
        opts.frame = frame;
        opts.flasher = trackers.flasher;
        opts.alerter = trackers.alerter;
      }
      try {
        return S.build(st.cur, st.theme, opts);
      } catch (e) {
        return null;
      }
    }

    // A live session's classes, kept for the next visit while it lasts.
    function remember(frame, build) {
      if (!Registry.live(frame) || !build) { liveClasses = null; return; }
      var list = classesOf(build.view);
      liveClasses = list.length ? list : null;
      if (!liveClasses) return;
      var text = JSON.stringify(list);
      R.safe(function () { if (P.storage.getItem(CLASSES_KEY) !== text) P.storage.setItem(CLASSES_KEY, text); });
    }

    // The session's real classes: the live ones, else the last live session's.
    function classes() {
      var list;
      if (liveClasses) {
        list = liveClasses.slice();
        list.live = true;
        return list;
      }
      var v = R.parsed(R.safe(function () { return P.storage.getItem(CLASSES_KEY); }));
      list = Array.isArray(v) ? v.slice(0, CLASSES_MAX) : [];
      list.live = false;
      return list;
    }

    function drawPreview() {
      var refs = P.refs;
      if (!refs.panel || st.stopped) return;
      var frame = feed.frame();
      var sample = buildWith(true, null);
      var live = frame ? buildWith(false, frame) : null;
      remember(frame, live);
      var notes = [];
      var panel = refs.panel;
      panel.style.zoom = '';
      while (panel.firstChild) panel.removeChild(panel.firstChild);
      var shown = null;
      if (st.mode === 'live') {
        var why = liveNote(frame, live);
        if (why) notes.push(why);
        else shown = live;
      } else if (sample) {
        shown = sample;
        if (typeof S.notes === 'function') {
          try { notes = notes.concat(S.notes(st.cur, sample, live, null) || []); } catch (e) { /* no notes */ }
        }
      }
      st.lastView = shown && shown.view ? shown.view : null;
      if (shown && shown.view) {
        var drawn = draw(panel, shown.view);
        if (drawn && drawn.shrunk) {
          notes.push('The overlay window is as wide as this monitor allows (' + drawn.width + ' px): the Driver column is ' +
            'shortened with an ellipsis to fit the columns turned on.');
        }
        if (drawn && drawn.clipped) {
          notes.push('Even with the Driver column at its minimum the columns do not fit this monitor; the right edge is ' +
            'cropped. Turn off a column or lower the size.');
        }
        applied();
      }
      var nb = refs.notes;
      while (nb.firstChild) nb.removeChild(nb.firstChild);
      notes.forEach(function (n) { nb.appendChild(el('p', 'rs-note', String(n))); });
      if (P.partDrawn) P.partDrawn();
    }

    function draw(panel, view) {
      if (P.grid) {
        // Every column that is on shows, its edges and names can be dragged, and the
        // Driver width follows at once.
        view.resizable = true;
        view.onResize = onResize;
        view.onMove = onMove;
        view.fitNow = true;
      }
      var renderer = c.renderer || root.OmbrikGrid;
      var drawn = null;
      try { drawn = renderer && renderer.draw ? renderer.draw(P.doc, panel, view, logoMap(view)) : null; } catch (e) { drawn = null; }
      var opacity = (R.shownValue('opacity_pct', st.cur, st.theme) || 100) / 100;
      panel.style.transform = '';
      panel.style.opacity = String(opacity);
      fit(panel, scaleNow());
      return drawn;
    }

    // The logos of the rows' makes that the cache holds; once its lookups are answered,
    // the preview is drawn again when they brought something new.
    function logoMap(view) {
      var keys = (R.isObj(view) && Array.isArray(view.rows) ? view.rows : [])
        .map(function (r) { return R.isObj(r) ? r.logoKey : null; }).filter(Boolean);
      var map = logos.map(keys);
      if (!logosAsked) {
        logosAsked = true;
        var shown = JSON.stringify(map);
        logos.idle().then(function () {
          logosAsked = false;
          if (!st.stopped && JSON.stringify(logos.map(keys)) !== shown) drawPreview();
        });
      }
      return map;
    }

    // The drawing at the overlay's scale, zoomed down until it fits the preview's width,
    // measured again after each step since text and bars do not scale exactly.
    function fit(panel, scale) {
      var refs = P.refs;
      var box = refs.preview;
      var cs = win.getComputedStyle ? win.getComputedStyle(box) : null;
      var pad = cs ? (parseFloat(cs.paddingLeft) || 0) + (parseFloat(cs.paddingRight) || 0) : 0;
      var room = box.clientWidth - pad;
      var zoom = scale > 0 ? scale : 1;
      panel.style.zoom = String(zoom);
      for (var i = 0; i < FIT_TRIES; i++) {
        var w = refs.frame.getBoundingClientRect().width;
        if (!(room > 0) || w <= room) break;
        zoom = Math.max(0.05, Math.floor(zoom * R.fitZoom(w, room) * 1000) / 1000);
        panel.style.zoom = String(zoom);
      }
    }

    function applied() {
      if (typeof S.hash !== 'function') return;
      var h;
      try { h = S.hash(st.cur, st.theme); } catch (e) { return; }
      if (h === st.lastHash) return;
      st.lastHash = h;
      Promise.resolve().then(function () { return P.invoke('preview_settings_applied', { hash: String(h), tMs: P.now() }); })
        .catch(function () {});
    }

    // A live frame redraws a live preview, at most every 400 ms; the last frame of a
    // burst is drawn when the wait is over.
    function onFrame() {
      if (st.mode !== 'live' || st.stopped || liveTimer !== null) return;
      var wait = liveDrawnAt + LIVE_EVERY_MS - P.now();
      if (wait <= 0) {
        liveDrawnAt = P.now();
        drawPreview();
        return;
      }
      liveTimer = P.setTimeout(function () {
        liveTimer = null;
        liveDrawnAt = P.now();
        if (st.mode === 'live' && !st.stopped) drawPreview();
      }, wait);
    }

    // ---- dragging column edges and names ----

    function sameSettings(a, b) { return JSON.stringify(P.RF.normalize(a)) === JSON.stringify(P.RF.normalize(b)); }

    function headWidth(col) {
      var cell = P.refs.panel && P.refs.panel.querySelector('.rv-hc[data-col="' + col + '"]');
      return cell ? Math.round(cell.getBoundingClientRect().width) : null;
    }

    function withWidth(cur, col, w) {
      var n = R.copy(cur);
      n.col_widths = R.isObj(n.col_widths) ? n.col_widths : {};
      if (w === null) delete n.col_widths[col];
      else n.col_widths[col] = w;
      return n;
    }

    // While an edge moves only the preview follows; the width is saved on release, and
    // a release where the edge started saves nothing. The engine adds the pointer's move
    // on screen to the width it measured, which this engine reports unzoomed: the move is
    // scaled back by the preview's zoom so the edge stays under the pointer.
    function onResize(col, w, final) {
      if (!grip || grip.col !== col) {
        var zoom = Number(P.refs.panel && P.refs.panel.style.zoom) || 1;
        grip = { col: col, before: R.copy(st.cur), start: headWidth(col), zoom: zoom > 0 ? zoom : 1 };
      }
      if (w !== null && grip.start !== null) w = Math.round(grip.start + (w - grip.start) / grip.zoom);
      if (!final) {
        st.cur = P.RF.normalize(withWidth(grip.before, col, w));
        drawPreview();
        return;
      }
      var g = grip;
      grip = null;
      var next = withWidth(g.before, col, w);
      if ((w !== null && w === g.start) || sameSettings(next, g.before)) {
        st.cur = g.before;
        drawPreview();
        return;
      }
      P.change(next);
    }

    // A combined column moves as its parts, one call each: they are saved as one change.
    function onMove(col, before) {
      var first = moved === null;
      moved = P.RF.reorder(moved || st.cur, 'content', 'col_' + col, before ? 'col_' + before : null);
      if (!first) return;
      Promise.resolve().then(function () {
        var next = moved;
        moved = null;
        if (!sameSettings(next, st.cur)) P.change(next);
      });
    }

    function startFeed(port) {
      if (port !== undefined && port !== null) feed.setPort(port);
      feed.start();
    }

    function stopFeed() {
      feed.close();
      if (liveTimer !== null) P.clearTimeout(liveTimer);
      liveTimer = null;
    }

    return {
      previewBlock: previewBlock, drawPreview: drawPreview, classes: classes, startFeed: startFeed, stopFeed: stopFeed,
      setPort: function (p) { feed.setPort(p); }
    };
  }

  // The session and drawing a panel family's settings page previews with: its session's
  // build, a sample build showing `still()` when given, and the colours of the last build
  // handed to its drawing.
  function panelParts(Session, Render, still) {
    var colors = null;
    var session = {
      hash: Session.hash,
      build: function (raw, theme, opts) {
        var o = opts;
        if (typeof still === 'function' && opts && opts.sample) o = Object.assign({}, opts, { sample: still() });
        var r = Session.build(raw, theme, o);
        if (r) colors = r.colors;
        return r;
      }
    };
    var renderer = {
      draw: function (doc, panel, view) {
        Render.setVars(panel, Render.cssVars(colors, view));
        return Render.draw(doc, panel, view);
      }
    };
    return { session: session, renderer: renderer };
  }

  var OmbrikSettingsPreview = {
    create: create, classesOf: classesOf, liveNote: liveNote, panelParts: panelParts, CLASSES_KEY: CLASSES_KEY
  };

  root.OmbrikSettingsPreview = OmbrikSettingsPreview;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikSettingsPreview;
})(typeof window !== 'undefined' ? window : globalThis);
