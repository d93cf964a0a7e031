// The page loop of the table overlays: the shared overlay loop (OmbrikView) plus what
// the tables add to it: the scroll hook, the per-session memories handed to the build,
// the logo cache, the glass, the 500 ms tick, the report's class lines and the focus
// note, and the TOW pill notes a family logs after its builds.
//
// `run(family, env)`; family:
//   kind, section (else kind), build(settings, theme, opts) and hash(settings, theme)
//     of the family's session module (opts gets the frame, editing, now, maxWidth,
//     scroll and the memories);
//   memories() -> a fresh object of per-session memories (passed into opts);
//   keep: names of memories that reset themselves and survive a new session key;
//   render: {dress(view, theme), vars(colors, view), draw(result, panel, logos)};
//   hz (redraws a second, 10); tick (ms of the redraw tick, 500; 0 = none);
//   describe(view) -> {rows, cars, what} for the report (else every row but the focus car's is a car);
//   after(result, info) (the family's own log lines after each live build; info:
//     {frame, now, invoke, memories});
//   resize {min, max} (the corner grips on `size_pct`).
// env: as OmbrikView.run's (invoke, window, document, WebSocket, now).
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Logos = root.OmbrikLogos || require('../runtime/logos_shared.js');
  var Grid = root.OmbrikGrid || require('./grid_render.js');

  var SCROLL_MAX = 40;
  var TICK_MS = 500;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // One row further down, up, or back to 0; never past 40 rows either way.
  function scrolled(current, dir) {
    if (dir === 'reset') return 0;
    var next = (isNum(current) ? current : 0) + (dir === 'down' ? 1 : -1);
    return Math.max(-SCROLL_MAX, Math.min(SCROLL_MAX, next));
  }

  // What starts the per-session memories afresh: the session and, during a replay,
  // the replay's jump counter.
  function sessionOf(frame) {
    if (!isObj(frame)) return null;
    return Cell.sessionKey(frame) + '#' + Cell.replayKey(frame);
  }

  // "id=<id> name=<name as JSON> slot=<n|none>" for a class met in the rows.
  function classInfo(c) {
    var id = isObj(c) && c.id !== null && c.id !== undefined ? String(c.id) : '';
    var name = isObj(c) && typeof c.name === 'string' ? c.name : '';
    var slot = isObj(c) && isNum(c.slot) ? String(c.slot) : 'none';
    return 'id=' + id + ' name=' + JSON.stringify(name) + ' slot=' + slot;
  }

  function describe(view) {
    var rows = isObj(view) && Array.isArray(view.rows) ? view.rows : [];
    var cars = rows.filter(function (r) { return r && r.kind === 'car'; }).length;
    var what = isObj(view) && view.notice ? String(view.notice) : rows.length + ' rows';
    return { rows: rows.length, cars: cars, what: what };
  }

  function carsById(frame) {
    var out = {};
    (isObj(frame) && Array.isArray(frame.cars) ? frame.cars : []).forEach(function (c) {
      if (isObj(c) && isNum(c.idx)) out[c.idx] = c;
    });
    return out;
  }

  function statusShown(view) {
    return (isObj(view) && Array.isArray(view.columns) ? view.columns : []).some(function (c) {
      return Cell.partsOf(c).indexOf('status') >= 0;
    });
  }

  // The rows that show a TOW pill or mark: car index -> whether it is the pill.
  function towShown(view) {
    var out = {};
    if (!isObj(view) || view.visible === false || view.show === false) return out;
    var col = statusShown(view);
    (Array.isArray(view.rows) ? view.rows : []).forEach(function (r) {
      if (!r || !isNum(r.idx)) return;
      var st = isObj(r.cells) ? r.cells.status : null;
      if (col && isObj(st) && st.kind === 'tow') out[r.idx] = true;
      else if (r.towMark) out[r.idx] = false;
    });
    return out;
  }

  // The note lines for TOW pills and marks that appeared or went since `before`;
  // `page` names the overlay at the start of each line.
  function towNotes(before, now, frame, page) {
    var cars = carsById(frame);
    var lines = [];
    function line(what, idx, pill) {
      var c = cars[idx];
      return page + ': tow_pill ' + what + ' car=' + idx + ' col_status=' + pill +
        ' pit_status=' + (c && c.pit_status === 'tow' ? 'tow' : 'not_tow');
    }
    Object.keys(now).forEach(function (k) {
      if (!Object.prototype.hasOwnProperty.call(before, k) || before[k] !== now[k]) lines.push(line('shown', k, now[k]));
    });
    Object.keys(before).forEach(function (k) {
      if (!Object.prototype.hasOwnProperty.call(now, k)) lines.push(line('gone', k, before[k]));
    });
    return lines;
  }

  // A family's `after` that notes the TOW pills and marks of each live build.
  function towNoter(page) {
    var tows = {};
    return function (result, info) {
      var now = towShown(result.view);
      towNotes(tows, now, info.frame, page).forEach(function (msg) { info.invoke('overlay_note', { msg: msg }); });
      tows = now;
    };
  }

  function run(family, env) {
    env = env || {};
    var win = env.window || root;
    var now = env.now || function () { return Date.now(); };
    var kind = String(family.kind);

    function invoke(name, args) {
      try {
        if (env.invoke) return Promise.resolve(env.invoke(name, args));
        var b = win.OmbrikBridge;
        if (!b || typeof b.invoke !== 'function') return Promise.reject(new Error('no bridge'));
        return Promise.resolve(b.invoke(name, args));
      } catch (e) {
        return Promise.reject(e);
      }
    }
    function quiet(name, args) { invoke(name, args).catch(function () {}); }

    var scroll = 0;
    var mem = family.memories();
    var sess = null;
    var classLogged = {};
    var focusMemo = {};
    var logos = Logos.follower(Logos.create(invoke, now), function () { if (loop) loop.redraw(); });
    var curLogos = {};
    var lastView = null;
    var loop = null;

    function renew(all) {
      var fresh = family.memories();
      var keep = all ? [] : family.keep || [];
      Object.keys(fresh).forEach(function (k) { if (keep.indexOf(k) < 0) mem[k] = fresh[k]; });
    }

    function logoMap(view) {
      var keys = (isObj(view) && Array.isArray(view.rows) ? view.rows : [])
        .map(function (r) { return r && r.logoKey; }).filter(Boolean);
      return logos(keys);
    }

    function build(settings, theme, opts) {
      var live = opts.frame;
      var key = sessionOf(live);
      if (key !== null && key !== sess) {
        if (sess !== null) renew(false);
        sess = key;
      }
      var o = Object.assign({}, opts, mem, { maxWidth: opts.cap, scroll: scroll });
      var r = family.build(settings, theme, o);
      if (r && r.view) {
        family.render.dress(r.view, theme);
        lastView = r.view;
        curLogos = logoMap(r.view);
        if (live && !r.sampleInEdit && !opts.editing) {
          Cell.focusNote(invoke, kind, live, r.view, focusMemo);
          if (typeof family.after === 'function') {
            family.after(r, { frame: live, now: now(), invoke: quiet, memories: mem });
          }
        }
      }
      return r;
    }

    function report(view) {
      // Once per class id and name for the page's lifetime.
      (isObj(view) && Array.isArray(view.classesSeen) ? view.classesSeen : []).forEach(function (c) {
        var key = JSON.stringify([isObj(c) ? c.id : null, isObj(c) ? c.name : null]);
        if (classLogged[key]) return;
        classLogged[key] = true;
        quiet('overlay_class_seen', { info: classInfo(c) });
      });
      return (family.describe || describe)(view);
    }

    var glass = Grid.glassKeeper(function (n, a) { return invoke(n, a); });
    var bounds = isObj(family.resize) ? family.resize : {};

    loop = View.run({
      kind: kind,
      section: family.section || kind,
      table: true,
      hz: isNum(family.hz) ? family.hz : 10,
      emptyOnHide: true,
      build: build,
      hash: family.hash,
      draw: function (result, panel) { return family.render.draw(result, panel, curLogos); },
      describe: report,
      sign: function () { return { logos: View.logoSig(curLogos) }; },
      vars: function (colors) { return family.render.vars(colors, lastView); },
      glass: { keep: function (panel, view) { glass(panel, view); } },
      forget: function () { renew(true); },
      resize: {
        min: isNum(bounds.min) ? bounds.min : 50, max: isNum(bounds.max) ? bounds.max : 200, width: true,
        pct: function () { return lastView && isNum(lastView.scale) ? Math.round(lastView.scale * 100) : null; }
      }
    }, env);

    win.OmbrikScroll = function (dir) {
      scroll = scrolled(scroll, dir);
      loop.draw();
    };

    // The tick keeps time-driven marks (flashes, held statuses) moving between frames;
    // it rests while the table is hidden, not in move mode and the frame is unchanged,
    // and while the window is paused, when reading the frame would parse the one the
    // feed holds as text.
    var tickFrame = null;
    var tickMs = isNum(family.tick) ? family.tick : TICK_MS;
    var tickId = tickMs > 0 ? win.setInterval(function () {
      if (loop.paused()) return;
      var f = loop.feed.frame();
      var hidden = !lastView || lastView.visible === false || lastView.show === false;
      var rest = hidden && !loop.state().editing && f === tickFrame;
      tickFrame = f;
      if (!rest) loop.redraw();
    }, tickMs) : null;

    return {
      loop: loop,
      scroll: function () { return scroll; },
      memories: function () { return mem; },
      stop: function () {
        if (tickId !== null) win.clearInterval(tickId);
        loop.stop();
      }
    };
  }

  var OmbrikTableView = {
    run: run, scrolled: scrolled, sessionOf: sessionOf, classInfo: classInfo, describe: describe, carsById: carsById,
    towShown: towShown, towNotes: towNotes, towNoter: towNoter, SCROLL_MAX: SCROLL_MAX
  };

  root.OmbrikTableView = OmbrikTableView;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTableView;
})(typeof window !== 'undefined' ? window : globalThis);
