// The one drawing loop of every overlay page (each `<kind>_view` runs it with its own
// build and draw): capped redraws on feed frames, a signature that leaves the page
// untouched when nothing changed, a report at most once a second (a change within the
// second reported at its end), the window fitted to the drawn panel, drawing errors logged
// once with the last good picture kept, the settings watch, the move-mode poll, the hand-
// off of a press to the window drag, and no live feed while the window is hidden.
//
// `run(family, env)` starts it. family: kind, section (else kind), build(settings,
// theme, opts) -> {view, colors}, hash(settings, theme), draw(result, panel) ->
// optional {width} (drawn width at zoom 1), describe(view) -> {rows, cars, what, or
// notice: the report's whole notice; quiet: the notice of an empty view that hides on
// purpose without a reason, which then reads as on}, extras() (more build options, also signed),
// sign(extras) (what of them is signed), signView(view) (what of the view is signed: the
// page is left as it is while that stays the same; the whole view when absent),
// hz (redraws a second, 10), table (start room, width cap, draw guard), holdMs (keep
// the last frame this long after the feed drops), tick500 (or tickMs: a redraw tick of
// that many ms), emptyOnHide, fitPad (CSS px around the panel, 8; fitPadY below it when
// another), fitOnChange (fit only
// when the window's size or insets change; else the same fit is asked again at most once
// a second), reportFlip (report at once when the page goes from shown to hidden or back),
// tail(view) (more of the report, after its notice whether shown or hidden),
// resize {min, max, width, pct, override, saved} for the corner grips, glass
// ({keep(panel, view)}), fit(view, drawn) (the family fits its window itself), press(ev)
// (a press in move mode, in place of the window drag), onHide(view) (after the page is
// taken down), noStampMs (how often the sections are read where there is no settings stamp,
// as on an OBS page), vars(colors) (CSS variables for `wrap`), forget() (drop
// per-session memories), onEditing(on), onFrame(frame) (every feed frame, drawn or not),
// redraw(capped) (the family paces the loop's redraws itself: frames, the tick, settings
// and the move mode each call it with the loop's capped redraw to fall back on).
// env: invoke, window, document, WebSocket, now, pause, i18n (a change of its language
// redraws), changes (the page's change receiver) or onChange (the process's change
// signal, which a receiver of the loop's own then takes): settings and move mode are then read when they change and when the window is
// shown again, on no timer; the page's own when left out.
(function (root) {
  'use strict';

  var Pause = root.OmbrikPause || require('./overlay_pause.js');
  var Feed = root.OmbrikFeed || require('./feed_shared.js');
  var Registry = root.OmbrikRegistry || require('./registry_shared.js');
  var Theme = root.OmbrikTheme || require('./theme.js');
  var Cell = root.OmbrikCell || require('./cells_shared.js');
  var Resize = root.OmbrikOverlayResize || require('./overlay_resize.js');
  var Changes = root.OmbrikChanges || require('./changes.js');

  var REPORT_MS = 1000;
  var EDIT_POLL_MS = 1000;  // without the process's change signal
  var TICK_MS = 500;
  var ROOM_WAIT_MS = 1500;
  var ROOM_MARGIN = 16;
  var FIT_PAD = 8;
  var MSG_MAX = 200;
  var FIT_AGAIN_MS = 1000;

  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // A logo stands in the signature by its key and a short hash of its data URL: the
  // URLs themselves are large and the signature is built on every frame.
  function logoSig(map) {
    var out = {};
    if (!isObj(map)) return out;
    Object.keys(map).sort().forEach(function (k) {
      var u = typeof map[k] === 'string' ? map[k] : '';
      out[k] = u.length + ':' + Registry.fnv1a(u);
    });
    return out;
  }

  function defaultSign(extras) {
    if (!isObj(extras) || !isObj(extras.logos)) return extras;
    return Object.assign({}, extras, { logos: logoSig(extras.logos) });
  }

  function defaultVars(colors) {
    var out = {};
    if (!isObj(colors)) return out;
    Object.keys(colors).forEach(function (k) { out['--c-' + k] = String(colors[k]); });
    return out;
  }

  function errorLine(kind, e) {
    var msg = String(e && e.message !== undefined ? e.message : e).slice(0, MSG_MAX);
    var stack = String(e && e.stack || '').split('\n').slice(1, 3)
      .map(function (s) { return s.trim(); }).join(' | ').slice(0, MSG_MAX);
    return { msg: msg, line: kind + ': ' + msg + ' @ ' + stack };
  }

  // The room answer ([w, h], or its JSON text) as a width, or null.
  function roomWidth(ans) {
    var v = ans;
    if (typeof v === 'string') {
      try { v = JSON.parse(v); } catch (e) { return null; }
    }
    return Array.isArray(v) && v.length === 2 && isNum(v[0]) ? v[0] : null;
  }

  // The call as the page makes it without a receiver: env.invoke, else the bridge's.
  function plain(env, win) {
    return function (name, args) {
      if (env.invoke) return env.invoke(name, args);
      var b = win.OmbrikBridge;
      if (!b || typeof b.invoke !== 'function') throw new Error('no bridge');
      return b.invoke(name, args);
    };
  }

  // A page's call into its process, whose section reads go through the page's change
  // receiver (read once per settings stamp, whoever asks): the window's own over its
  // bridge, or one over env.onChange and env.invoke. An env.invoke handed in beside
  // env.changes is taken as it is (it reaches the receiver itself). Always a promise,
  // rejected when there is no bridge or the call throws.
  function invoker(env, win) {
    var direct = plain(env, win);
    return function invoke(name, args) {
      try {
        var c = env.invoke ? (env.changes ? null : typeof env.onChange === 'function' ? receiver(env, win) : null)
          : (win.OmbrikBridge && typeof win.OmbrikBridge.invoke === 'function' ? Changes.of(win) : null);
        return Promise.resolve(c ? c.invoke(name, args) : direct(name, args));
      } catch (e) {
        return Promise.reject(e);
      }
    };
  }

  // One receiver for each change signal handed in, so the page's modules share it.
  var made = typeof WeakMap === 'function' ? new WeakMap() : null;

  // The page's change receiver (changes.js): env.changes when given, else one over
  // env.onChange (the process's change signal, fn(topic, stamp, sections)) resting while
  // env.pause says the window is paused, else the window's own; null where there is no
  // signal (an OBS page, a plain browser), which then asks on its timers.
  function receiver(env, win) {
    if (env.changes) return env.changes;
    if (typeof env.onChange === 'function') {
      var known = made && made.get(env.onChange);
      if (known) return known;
      var pause = env.pause || Pause;
      var direct = plain(env, win);
      var c = Changes.create({
        onChange: env.onChange,
        invoke: function (name, args) { return direct(name, args); },
        hidden: function () { return pause.paused(); },
        onShown: function (fn) {
          if (typeof pause.onChange === 'function') pause.onChange(function (p) { if (!p) fn(); });
        }
      });
      if (made) made.set(env.onChange, c);
      return c;
    }
    if (env.invoke || win.__OMBRIK_OBS__) return null;
    return Changes.of(win);
  }

  // An invoke that notes the port of every read of the `core` section, for a page that
  // asks the core's routes itself: a restarted core's new port is taken at once.
  function corePort(inner) {
    var port = null;
    function invoke(name, args) {
      var p = Promise.resolve(inner(name, args));
      if (name !== 'read_section' || !isObj(args) || args.name !== 'core') return p;
      return p.then(function (raw) {
        try {
          var core = typeof raw === 'string' ? JSON.parse(raw) : raw;
          port = isObj(core) && typeof core.port === 'number' ? core.port : null;
        } catch (err) {
          port = null;
        }
        return raw;
      });
    }
    return { invoke: invoke, port: function () { return port; } };
  }

  // The report of what the page shows, sent at most once a second: one asked within the
  // second for a changed picture goes at its end with the newest view, so the last change
  // always reaches the log, and no timer runs while nothing changes. o: now, setTimeout,
  // clearTimeout, send(view). report(view, atOnce, changed): atOnce without waiting for
  // the second; changed false: the picture is the one last reported, so a report asked
  // within the second is left to the next draw.
  function reporter(o) {
    var last = -Infinity;
    var timer = null;
    var pending;
    function fire() {
      timer = null;
      last = o.now();
      var view = pending;
      pending = undefined;
      o.send(view);
    }
    return {
      report: function (view, atOnce, changed) {
        pending = view;
        var wait = atOnce ? 0 : last + REPORT_MS - o.now();
        if (timer !== null) {
          // The end of the second is armed: a report asked after it (the timer is late)
          // goes now rather than wait for it.
          if (wait > 0) return;
          o.clearTimeout(timer);
          timer = null;
        }
        if (wait <= 0) fire();
        else if (changed !== false) timer = o.setTimeout(fire, wait);
      },
      stop: function () {
        if (timer !== null) o.clearTimeout(timer);
        timer = null;
      }
    };
  }

  function run(family, env) {
    env = env || {};
    var win = env.window || root;
    var doc = env.document || win.document;
    var kind = String(family.kind || 'overlay');
    var now = env.now || function () { return Date.now(); };
    var pause = env.pause || Pause;
    var obs = !!win.__OMBRIK_OBS__;
    var invoke = invoker(env, win);
    var changes = receiver(env, win);
    function quiet(name, args) { return invoke(name, args).catch(function () { return undefined; }); }

    var wrap = env.wrap || doc.getElementById('wrap');
    var panel = env.panel || doc.getElementById('panel');
    var started = now();
    var editing = false;
    var sig = null;
    var lastGood = null;
    var lastShown = null;
    var lastFit = null;      // the last fit asked: {key, at}
    var fitPad = isNum(family.fitPad) ? family.fitPad : FIT_PAD;
    var errSeen = {};
    var guard = family.table ? Cell.drawGuard(2000, 30000) : null;
    var cap = null;          // the table's width limit at zoom 1, CSS px
    var startRoom = null;    // null: not answered yet; 0: no room known
    var roomTimer = null;
    var lastFrame = null;
    var lastFrameAt = 0;
    var timers = [];
    var stopped = false;

    if (win.__OMBRIK) pause.install(win);

    var resize = family.resize && Resize ? Resize.create({
      inv: function (n, a) { return invoke(n, a); }, name: kind, wrap: wrap, panel: panel,
      min: family.resize.min, max: family.resize.max, width: family.resize.width === true,
      pct: family.resize.pct, override: family.resize.override, saved: family.resize.saved, doc: doc, win: win, now: now,
      redraw: function () { draw(); },
      // The window was held at its size through the drag, so it is fitted again even
      // when the picture is the same.
      refit: function () { sig = null; lastFit = null; draw(); }
    }) : null;

    var capped = pause.cap(function () { draw(); }, isNum(family.hz) ? family.hz : 10);
    var redraw = typeof family.redraw === 'function' ? function () { family.redraw(capped); } : capped;

    var feedStarted = false;
    // A family that follows every frame (not only the drawn ones) gets each as it comes.
    // The feed stamps what arrives on the loop's clock, which the loop then reads it by.
    var feed = Feed.create(function (msg) {
      if (typeof family.onFrame === 'function') {
        try { family.onFrame(msg); } catch (e) { fail(e); }
      }
      redraw();
    }, env.WebSocket, {
      invoke: function (n, a) { return invoke(n, a); }, overlay: !!win.__OMBRIK,
      paused: function () { return pause.paused(); },
      clock: { now: now, setTimeout: function (fn, ms) { return win.setTimeout(fn, ms); },
        clearTimeout: function (id) { win.clearTimeout(id); } }
    });

    var watch = Registry.watchSettings({
      invoke: function (n, a) { return invoke(n, a); },
      now: now,
      setTimeout: function (fn, ms) { return win.setTimeout(fn, ms); },
      clearTimeout: function (id) { win.clearTimeout(id); },
      section: family.section || kind,
      hash: family.hash,
      noStampMs: family.noStampMs,
      paused: function () { return pause.paused(); },
      changes: changes,
      // The feed opens once the core's port is read (or the first read failed, on the
      // default port): a page never reads whatever else listens on the default port
      // while its settings are on their way.
      setPort: function (p) {
        feed.setPort(p);
        startFeed();
      },
      redraw: function () {
        startFeed();
        redraw();
      }
    });

    function startFeed() {
      if (feedStarted || stopped) return;
      feedStarted = true;
      feed.start();
    }

    function frame() {
      var f = feed.frame();
      var t = now();
      if (f) {
        lastFrame = f;
        lastFrameAt = t;
        return f;
      }
      if (isNum(family.holdMs) && lastFrame && t - lastFrameAt <= family.holdMs) return lastFrame;
      return null;
    }

    // A report of the end of the second runs on a timer, outside the draw's guard.
    var reports = reporter({
      now: now, send: function (view) { try { sendReport(view); } catch (e) { fail(e); } },
      setTimeout: function (fn, ms) { return win.setTimeout(fn, ms); },
      clearTimeout: function (id) { win.clearTimeout(id); }
    });

    var reportedSig = null;  // the signature of the picture last reported
    function report(view) {
      var shown = !Registry.emptyView({ view: view });
      reports.report(view, family.reportFlip === true && lastShown !== null && shown !== lastShown, sig !== reportedSig);
    }

    function sendReport(view) {
      if (stopped) return;
      var shown = !Registry.emptyView({ view: view });
      lastShown = shown;
      reportedSig = sig;
      var d = typeof family.describe === 'function' && view ? family.describe(view) || {} : {};
      var notice = !shown ? (d.quiet !== undefined ? String(d.quiet) : 'hidden: ' + String(view && view.why || ''))
        : d.notice !== undefined ? String(d.notice) : kind + ': ' + (d.what !== undefined ? String(d.what) : 'shown');
      if (typeof family.tail === 'function' && view) notice += String(family.tail(view));
      quiet('overlay_report', { rows: isNum(d.rows) ? d.rows : 0, cars: isNum(d.cars) ? d.cars : 0, notice: notice });
    }

    function keepGlass(view) {
      if (family.glass && typeof family.glass.keep === 'function') family.glass.keep(panel, view);
    }

    // Only changed values are written: every frame hands the same hundreds of colours,
    // and each write costs style work even when the value is equal.
    var shownVars = {};
    function setVars(vars) {
      Object.keys(vars).forEach(function (k) {
        if (shownVars[k] === vars[k]) return;
        wrap.style.setProperty(k, vars[k]);
        shownVars[k] = vars[k];
      });
    }

    // Equal values are not written again: each write has the page restyled.
    function setStyle(node, name, value) {
      if (node.style[name] !== value) node.style[name] = value;
    }

    function fit(view, drawn) {
      var z = isNum(view.scale) && view.scale > 0 ? view.scale : 1;
      var r = Resize.pageRect(panel, z);
      var cs = win.getComputedStyle(panel);
      var right = r.right + (parseFloat(cs.marginRight) || 0) * z;
      if (family.table && drawn && isNum(drawn.width)) right = Math.max(right, r.left + drawn.width * z + fitPad);
      var bottom = r.bottom + (parseFloat(cs.marginBottom) || 0) * z;
      var cssW = Math.ceil(right + fitPad);
      var cssH = Math.ceil(bottom + (isNum(family.fitPadY) ? family.fitPadY : fitPad));
      // The insets are the transparent margins around what is drawn: the panel's own
      // margin is one of them.
      var inset = [Math.max(0, r.left), Math.max(0, r.top), Math.max(0, cssW - r.right), Math.max(0, cssH - r.bottom)];
      // The same fit is asked again at most once a second (it also corrects a window
      // that something else resized, and brings the room after a move), not on every
      // draw: each ask is a round trip to the window and the screen. A family that fits
      // only on a change never asks the same again.
      var key = cssW + ',' + cssH + ',' + inset.join(',');
      var t = now();
      if (lastFit && lastFit.key === key && (family.fitOnChange === true || t - lastFit.at < FIT_AGAIN_MS)) return;
      lastFit = { key: key, at: t };
      invoke('overlay_fit', { cssW: cssW, cssH: cssH, inset: inset }).then(function (ans) {
        if (!family.table) return;
        var room = roomWidth(ans);
        if (room === null) return;
        var next = Math.floor((room - ROOM_MARGIN) / z);
        if (cap === null || Math.abs(next - cap) > 1) {
          cap = next;
          redraw();
        }
      }, function () { /* a failed fit keeps the window as it is */ });
    }

    function paint(result) {
      var view = result && result.view;
      var hide = Registry.emptyView(result) || (obs && typeof win.OmbrikObsEmpty === 'function' && win.OmbrikObsEmpty(view));
      if (hide) {
        wrap.style.display = 'none';
        lastFit = null;
        if (family.emptyOnHide) panel.textContent = '';
        keepGlass(view);
        if (typeof family.onHide === 'function') family.onHide(view);
        return;
      }
      setStyle(wrap, 'display', '');
      setVars((family.vars || defaultVars)(result.colors));
      Theme.apply(doc, view.textScale);
      setStyle(wrap, 'zoom', String(isNum(view.scale) && view.scale > 0 ? view.scale : 1));
      setStyle(wrap, 'opacity', String(isNum(view.opacity) ? view.opacity : 1));
      var drawn = family.draw(result, panel, { editing: editing, cap: cap });
      if (typeof family.fit === 'function') family.fit(view, drawn);
      else fit(view, drawn);
      keepGlass(view);
    }

    function fail(e) {
      sig = null;
      var err = errorLine(kind, e);
      var log;
      var keep = true;
      if (guard) {
        var g = guard.fail(err.msg, now());
        log = g.log;
        keep = g.keep;
      } else {
        log = !errSeen[err.msg];
        errSeen[err.msg] = true;
      }
      if (log) quiet('overlay_error', { msg: err.line });
      if (!keep) {
        // Given up: the next frame draws from nothing.
        lastGood = null;
        if (typeof family.forget === 'function') family.forget();
        return;
      }
      if (lastGood) {
        try { paint(lastGood); } catch (e2) { /* the picture on screen stays as it is */ }
      }
    }

    function roomPending() {
      return family.table && startRoom === null && now() - started < ROOM_WAIT_MS;
    }

    function buildWith(settings, extras) {
      return family.build(settings, watch.state.theme || {}, Object.assign({
        frame: frame(), editing: editing, now: now(), cap: cap
      }, extras));
    }

    // The colours are signed by their object: a family hands the same one from draw to
    // draw until the theme or the section changes, and it holds some hundred values.
    var colorSig = { of: null, text: 'null' };
    function signColors(colors) {
      if (colors !== colorSig.of) colorSig = { of: colors, text: JSON.stringify(colors === undefined ? null : colors) };
      return colorSig.text;
    }

    function draw() {
      if (stopped || !watch.state.ready || roomPending() || pause.paused()) return;
      try {
        var settings = resize ? resize.apply(watch.state.settings) : watch.state.settings;
        var extras = typeof family.extras === 'function' ? family.extras() || {} : {};
        var result = buildWith(settings, extras);
        if (family.table && cap === null && startRoom > 0 && result && result.view) {
          var z = isNum(result.view.scale) && result.view.scale > 0 ? result.view.scale : 1;
          cap = Math.max(0, Math.floor((startRoom - ROOM_MARGIN) / z));
          result = buildWith(settings, extras);
        }
        var view = result && result.view;
        var drawn = view && typeof family.signView === 'function' ? family.signView(view) : view;
        var next = JSON.stringify([drawn, signColors(result && result.colors), editing, (family.sign || defaultSign)(extras), cap]);
        if (next !== sig) {
          paint(result);
          sig = next;
          lastGood = result;
          if (guard) guard.ok();
        }
        report(view);
      } catch (e) {
        fail(e);
      }
    }

    function setEditing(on) {
      if (on === editing || stopped) return;
      editing = on;
      lastFit = null;
      doc.body.classList.toggle('editing', on);
      if (resize) resize.edit(on);
      if (typeof family.onEditing === 'function') family.onEditing(on);
      redraw();
    }

    function pollEdit() {
      invoke('overlay_edit_state', {}).then(function (on) { setEditing(on === true); },
        function () { /* the mode stays as last read */ });
    }
    // The process says when the move mode changes, with the new mode.
    if (changes) changes.follow('edit', function (topic, v) { setEditing(v === 1); }, { unseen: true });

    function onPress(ev) {
      if (!editing || ev.button !== 0 || (resize && resize.busy())) return;
      if (typeof family.press === 'function') {
        family.press(ev);
        return;
      }
      ev.preventDefault();
      quiet('overlay_drag_begin', {});
    }

    if (family.table) {
      invoke('overlay_room', {}).then(function (ans) {
        var w = roomWidth(ans);
        startRoom = w !== null && w > 0 ? w : 0;
      }, function () { startRoom = 0; }).then(function () { redraw(); });
      roomTimer = win.setTimeout(function () { redraw(); }, ROOM_WAIT_MS);
    }
    // Another language, or a font that came in after the texts were first measured,
    // changes their widths but not the view: the picture is painted again (and the window
    // fitted to it when its size changed).
    function again() {
      sig = null;
      redraw();
    }
    var i18n = env.i18n || root.OmbrikI18n;
    if (i18n && typeof i18n.onChange === 'function') i18n.onChange(function () { if (!stopped) again(); });
    var fonts = doc.fonts && typeof doc.fonts.addEventListener === 'function' ? doc.fonts : null;
    if (fonts) fonts.addEventListener('loadingdone', again);
    doc.addEventListener('pointerdown', onPress);
    // Nothing can be moved while hide all hides the window, so the move mode is not asked
    // then (each ask crosses to the window's process); shown again, it is asked at once,
    // and so is the settings stamp. With the change signal, which brings every switch of
    // the mode, it is asked on no timer.
    var editOn = false;
    var editTimer = null;
    function editPoll(on) {
      if (on && !editOn) {
        editOn = true;
        pollEdit();
        if (!changes) editTimer = win.setInterval(pollEdit, EDIT_POLL_MS);
      } else if (!on && editOn) {
        editOn = false;
        if (editTimer !== null) win.clearInterval(editTimer);
        editTimer = null;
      }
    }
    // The settings watch and the tick rest while the page is paused: shown again, they
    // are woken and the page drawn at once, past the cap, which then lets the first frame
    // that comes be drawn the moment it comes.
    function shownAgain() {
      watch.wake();
      draw();
    }
    // Hidden by hide all, the window holds no live feed (its timers are the pause's to
    // hold); shown again, the feed opens at once and the page is drawn. The feed is told
    // first, so that draw keeps the picture until the first new frame.
    var unrest = win.__OMBRIK ? Feed.restWhilePaused(feed, pause) : null;
    var unwatchPause = typeof pause.onChange === 'function' ? pause.onChange(function (paused) {
      if (stopped) return;
      editPoll(!paused);
      if (!paused) shownAgain();
    }) : null;
    // A page in a browser (OBS) has no pause installed to tell it: it is told by its
    // document.
    function visible() { if (!stopped && !pause.paused()) shownAgain(); }
    if (!win.__OMBRIK) doc.addEventListener('visibilitychange', visible);
    editPoll(!unwatchPause || !pause.paused());
    // The tick rests while the window is paused: nothing would be drawn, and showing it
    // again draws at once.
    if (family.tick500 || isNum(family.tickMs)) {
      timers.push(win.setInterval(function () { if (!pause.paused()) redraw(); }, isNum(family.tickMs) ? family.tickMs : TICK_MS));
    }

    return {
      redraw: redraw,
      draw: draw,
      feed: feed,
      invoke: invoke,
      changes: changes,
      resize: resize,
      paused: function () { return pause.paused(); },
      state: function () {
        return { editing: editing, ready: watch.state.ready, cap: cap, startRoom: startRoom, sig: sig, lastGood: lastGood };
      },
      stop: function () {
        stopped = true;
        if (fonts) fonts.removeEventListener('loadingdone', again);
        watch.stop();
        feed.close();
        if (resize) resize.edit(false);
        doc.removeEventListener('pointerdown', onPress);
        if (!win.__OMBRIK) doc.removeEventListener('visibilitychange', visible);
        if (unwatchPause) unwatchPause();
        if (unrest) unrest();
        reports.stop();
        editPoll(false);
        timers.forEach(function (id) { win.clearInterval(id); });
        if (roomTimer !== null) win.clearTimeout(roomTimer);
      }
    };
  }

  var OmbrikView = { run: run, reporter: reporter, invoker: invoker, receiver: receiver, corePort: corePort, logoSig: logoSig, errorLine: errorLine, roomWidth: roomWidth, REPORT_MS: REPORT_MS };

  root.OmbrikView = OmbrikView;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikView;
})(typeof window !== 'undefined' ? window : globalThis);
