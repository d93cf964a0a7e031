// The Standings overlay page loop: the shared overlay loop drawing at most every
// 200 ms (a frame that comes sooner is drawn when the time is up, so the last one is
// always shown), the scroll hook, the car logos, and its log lines.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('./view_shared.js');
  var Cell = root.OmbrikCell || require('./cells_shared.js');
  var Flags = root.OmbrikFlags || require('./flags_shared.js');
  var Logos = root.OmbrikLogos || require('./logos_shared.js');
  var Grid = root.OmbrikGrid || require('./grid_render.js');
  var Session = root.StandingsSession || require('./standings_session.js');

  var KIND = 'standings';
  var SCROLL_MAX = 40;
  var HZ = 5;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function carRow(r) { return r.kind === 'car' || r.kind === 'me'; }

  // Per car index, how a shown row shows its tow ("pill" in the status column, "mark"
  // after the name); a change is one note line.
  function towNotes(prev, view, frame, say) {
    var now = {};
    (isObj(view) && Array.isArray(view.rows) ? view.rows : []).forEach(function (r) {
      if (!carRow(r)) return;
      var pill = isObj(r.cells) && isObj(r.cells.status) && r.cells.status.kind === 'tow';
      if (pill || r.towMark) now[r.idx] = pill ? 'pill' : 'mark';
    });
    var cars = frame && Array.isArray(frame.cars) ? frame.cars : [];
    function line(idx, what, how) {
      var car = cars.filter(function (c) { return c && c.idx === Number(idx); })[0];
      say(KIND + ': tow_pill ' + what + ' car=' + idx + ' col_status=' + (how === 'pill') +
        ' pit_status=' + (car && car.pit_status === 'tow' ? 'tow' : 'not_tow'));
    }
    Object.keys(now).forEach(function (idx) { if (prev[idx] !== now[idx]) line(idx, 'shown', now[idx]); });
    Object.keys(prev).forEach(function (idx) { if (!now[idx]) line(idx, 'gone', prev[idx]); });
    return now;
  }

  function start(env) {
    env = env || {};
    var win = env.window || root;
    var doc = env.document || win.document;
    var now = env.now || function () { return Date.now(); };
    var invoke = env.invoke || function (name, args) {
      var b = win.OmbrikBridge;
      return b && typeof b.invoke === 'function' ? Promise.resolve(b.invoke(name, args)) : Promise.reject(new Error('no bridge'));
    };
    function quiet(name, args) {
      try { return Promise.resolve(invoke(name, args)).catch(function () {}); } catch (e) { return Promise.resolve(); }
    }

    var scroll = 0;
    var sess = null;
    var mem;
    var logos = Logos.create(function (n, a) { return invoke(n, a); }, now);
    var logoKeys = [];
    var lastLogos = {};
    var tows = {};
    var focusSeen = {};
    var loop = null;

    function fresh() {
      mem = {
        battle: Cell.battleTracker(), alerter: Flags.flagAlerter(), statusHold: Cell.statusHold(now),
        seen: mem ? mem.seen : Cell.columnTracker(), holdMem: mem ? mem.holdMem : {}
      };
    }
    function forget() {
      mem = null;
      fresh();
      tows = {};
    }
    forget();

    var family = {
      kind: KIND, hz: HZ, table: true, tick500: true, resize: { min: 50, max: 200 },
      hash: Session.hash,
      build: function (settings, theme, opts) {
        var key = Cell.sessionKey(opts.frame) + '|' + Cell.replayKey(opts.frame);
        if (opts.frame && key !== sess) {
          sess = key;
          fresh();
        }
        var r = Session.build(settings, theme, Object.assign({}, opts, {
          maxWidth: opts.cap, scroll: scroll, battle: mem.battle, holdMem: mem.holdMem, statusHold: mem.statusHold,
          seen: mem.seen, alerter: mem.alerter
        }));
        var view = r && r.view;
        if (view && !r.sampleInEdit) {
          tows = towNotes(tows, view, opts.frame, function (msg) { quiet('overlay_note', { msg: msg }); });
          Cell.focusNote(function (n, a) { return invoke(n, a); }, KIND, opts.frame, view, focusSeen);
        }
        logoKeys = view && Array.isArray(view.rows)
          ? view.rows.map(function (row) { return row.logoKey; }).filter(Boolean) : [];
        return r;
      },
      extras: function () {
        // A lookup that finds a logo redraws, so it shows as soon as its file is read.
        lastLogos = logos.map(logoKeys);
        var had = Object.keys(lastLogos).join();
        logos.idle().then(function () {
          if (loop && Object.keys(logos.map(logoKeys)).join() !== had) loop.redraw();
        });
        return { logos: lastLogos, scroll: scroll };
      },
      draw: function (result, panel) {
        var view = result.view;
        Grid.setVars(panel, Grid.cssVars(result.colors, { bgOpacity: view.bgOpacity === null ? undefined : view.bgOpacity }));
        return Grid.draw(doc, panel, view, lastLogos);
      },
      describe: function (view) {
        var rows = Array.isArray(view.rows) ? view.rows : [];
        return { rows: rows.length, cars: rows.filter(carRow).length, what: view.notice || 'shown' };
      },
      forget: forget
    };

    // The process's scroll line: reset, one row down, or one row up.
    win.OmbrikScroll = function (dir) {
      if (dir === 'reset') scroll = 0;
      else if (dir === 'down') scroll = Math.min(SCROLL_MAX, scroll + 1);
      else scroll = Math.max(-SCROLL_MAX, scroll - 1);
      if (loop) loop.draw();
      return scroll;
    };

    loop = View.run(family, { invoke: env.invoke, window: win, document: doc, WebSocket: env.WebSocket, now: env.now,
      wrap: env.wrap, panel: env.panel });
    return { loop: loop, scroll: function () { return scroll; } };
  }

  var StandingsView = { start: start, HZ: HZ, towNotes: towNotes };
  root.StandingsView = StandingsView;
  if (typeof module === 'object' && module.exports) module.exports = StandingsView;
})(typeof window !== 'undefined' ? window : globalThis);
