// The Delta's overlay page: the shared overlay loop with the lap recorder (and, while the
// sector strip is on, the sector timing) fed on every feed frame before anything is
// drawn, a redraw when the note ends or the newest frame grows too old to show (nothing
// else it shows changes without a frame or a settings change), the note after a change
// of the reference, the automatic session-best fallback's log lines and the report.
// The recorder keeps its laps in the window's local storage, which this overlay's
// window keeps between runs. Loaded last by delta.html, it starts the page; outside a
// page it only hands out its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Glass = root.OmbrikGlass || require('../runtime/glass_shared.js');
  var Sectors = root.OmbrikSectors || require('../runtime/sectors_shared.js');
  var Features = root.DeltaFeatures || require('./delta_features.js');
  var Logic = root.DeltaLogic || require('./delta_logic.js');
  var Session = root.DeltaSession || require('./delta_session.js');
  var Render = root.DeltaRender || require('./delta_render.js');
  var Feed = root.OmbrikFeed || require('../runtime/feed_shared.js');

  var SLOT_KEY = 'ombrik-delta-reflaps';
  var ALLTIME_KEY = 'ombrik-delta-alltime';
  var TOAST_MS = 1500;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // One timer for the nearest moment the view changes by itself; asked again for a later
  // moment while one is armed, it keeps the nearer (whose redraw asks again).
  function waker(win, now, fire) {
    var armed = null;
    return function wakeAt(at) {
      var t = now();
      if (!isNum(at) || at <= t || (armed && armed.at <= at)) return;
      if (armed) win.clearTimeout(armed.id);
      armed = { at: at, id: win.setTimeout(function () {
        armed = null;
        fire();
      }, at - t + 1) };
    };
  }

  // One JSON object under one key of local storage; what cannot be read is nothing and a
  // write that fails leaves the recorder going on in memory.
  function jsonStore(storage, key) {
    return {
      load: function () {
        try {
          var v = JSON.parse(storage.getItem(key) || 'null');
          return isObj(v) ? v : null;
        } catch (e) {
          return null;
        }
      },
      save: function (v) {
        try { storage.setItem(key, JSON.stringify(v)); } catch (e) { /* kept in memory */ }
      }
    };
  }

  function describe(view) {
    var v = isObj(view) ? view : {};
    var text = 'delta: ' + v.chosen + (v.fallback ? '\u2192' + v.shown : '') + ' ' + (v.valid ? v.delta.text : 'not valid');
    if (v.speed) text += ' speed ' + (v.speed.ms !== null ? v.speed.text : '- (' + v.speed.reason + ')');
    if (v.fallback) text += ' (fallback)';
    var ref = isObj(v.refTime) ? v.refTime : {};
    text += ' ref=' + (ref.time !== null && ref.time !== undefined ? ref.text : '-') + ' src=' + (ref.src || 'none');
    return { rows: v.visible === true ? 1 : 0, cars: 0, notice: text };
  }

  function autoNote(on, frame) {
    var s = isObj(frame) && isObj(frame.session) ? frame.session.session_type : null;
    var kind = typeof s === 'string' && s.trim() ? s.trim().replace(/\s+/g, '_') : '-';
    return 'delta_auto_ref=' + (on ? 'on' : 'off') + ' |session=' + kind +
      (on ? ' |reason=no_reference_lap_using_session_best' : '');
  }

  // The reference change note: after the first read of the section, a change of the
  // reference or of the key's count starts it.
  function toaster(now) {
    var seen = null;
    var until = null;
    return function (st) {
      var key = st.reference + '|' + st.ref_changes;
      if (seen !== null && key !== seen) until = now() + TOAST_MS;
      seen = key;
      return until;
    };
  }

  // The auto-fallback's log lines: one each time it turns on or off, the first an "on".
  function autoWatch(send) {
    var on = false;
    return function (auto, frame) {
      if (auto === on) return;
      on = auto;
      send(autoNote(on, frame));
    };
  }

  function sectorChips(tracker, frame, ref) {
    var starts = tracker.starts();
    if (!starts || !isObj(frame)) return [];
    return Sectors.chips(starts, tracker.now(frame.player_idx), tracker.reference(ref, frame));
  }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var now = e.now || function () { return Date.now(); };
    var storage = e.storage || win.localStorage;
    var recorder = Logic.cornerTracker(jsonStore(storage, SLOT_KEY), jsonStore(storage, ALLTIME_KEY));
    var sectors = Sectors.tracker();
    var sectorsOn = false;
    var editing = false;
    var toast = toaster(now);
    var loop = null;
    var seenFrame = null;
    var seenAt = 0;
    var hiddenWhy = null;
    var wakeAt = waker(win, now, function () { if (loop) loop.redraw(); });

    function send(msg) {
      if (loop) loop.invoke('overlay_note', { msg: msg }).catch(function () { /* a lost note is not retried */ });
    }
    var watchAuto = autoWatch(send);

    function onFrame(frame) {
      recorder.feed(Logic.sampleOf(frame, now()));
      if (sectorsOn) sectors.feed(frame);
    }

    function build(settings, theme, opts) {
      var st = Features.normalize(settings);
      sectorsOn = st.features.show_sectors === true;
      var toastUntil = toast(st);
      var frame = Registry.live(opts.frame) ? opts.frame : null;
      if (frame !== seenFrame) {
        seenFrame = frame;
        seenAt = now();
      }
      if (frame) wakeAt(seenAt + Feed.STALE_MS);
      wakeAt(toastUntil);
      var noRefLap = !recorder.hasAllTime();
      Logic.setNoRefLap(noRefLap);
      var auto = Logic.autoSession(frame, st, noRefLap);
      recorder.setRef(auto ? 'session_best' : st.reference);
      if (frame && !editing) watchAuto(auto, frame);
      var chips = sectorsOn && frame ? sectorChips(sectors, frame, Logic.shownRef(frame, st, noRefLap)) : [];
      var r = Session.build(settings, theme, Object.assign({}, opts, {
        speedRef: recorder.refTrace(), anyLap: recorder.anyLap(), stored: recorder.times(), sectors: { chips: chips },
        toastUntil: toastUntil, hotkey: st.ref_key, noRefLap: noRefLap
      }));
      // The report goes out at most once a second: a new reason to stay hidden, which no
      // frame may follow, is drawn again once it can be reported.
      var why = r && isObj(r.view) && r.view.visible !== true ? String(r.view.why) : null;
      if (why !== null && why !== hiddenWhy) wakeAt(now() + View.REPORT_MS);
      hiddenWhy = why;
      return r;
    }

    function draw(result, panel) {
      Render.setVars(panel, Render.cssVars(result.colors, result.view));
      return Render.draw(panel.ownerDocument, panel, result.view);
    }

    // The glass is behind the bar's panel, not the note above it.
    var glass = Glass.keeper(function (n, a) { return loop.invoke(n, a); }, function (panel) {
      var bar = panel.querySelector ? panel.querySelector('.dl-panel') : null;
      return bar ? [Glass.rects(bar)].filter(Boolean) : [];
    }, null, 'dl-glass-fb');
    function keepGlass(panel, view) {
      var v = view || {};
      glass(panel, { visible: v.visible, glass: v.glassBlur === true, nobg: v.bg === false });
    }

    loop = View.run({
      kind: 'delta',
      build: build,
      hash: Session.hash,
      draw: draw,
      describe: describe,
      vars: function () { return {}; },
      hz: 10,
      emptyOnHide: true,
      onFrame: onFrame,
      glass: { keep: keepGlass },
      onEditing: function (on) { editing = on; },
      resize: { min: 50, max: 250 }
    }, Object.assign({}, e, { now: now }));
    loop.recorder = recorder;
    return loop;
  }

  var DeltaView = {
    start: start, describe: describe, autoNote: autoNote, toaster: toaster, autoWatch: autoWatch, jsonStore: jsonStore,
    SLOT_KEY: SLOT_KEY, ALLTIME_KEY: ALLTIME_KEY, TOAST_MS: TOAST_MS
  };

  root.DeltaView = DeltaView;
  if (typeof module === 'object' && module.exports) {
    module.exports = DeltaView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'delta') {
    DeltaView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
