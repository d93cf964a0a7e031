// The Incident tracker's page: the tracker and the driver history fed with every frame,
// the overlay loop drawing the tab, the popup and the list (10 draws a second at most,
// an idle redraw every 500 ms), and the taps: the tab opens and closes the list, the
// popup opens it, a contact asks the core for a replay jump and follows the answer
// every 300 ms until a line says what happened. In OBS the page only shows: it never
// jumps and never saves. Loaded last by incidents.html, it starts the page.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Logos = root.OmbrikLogos || require('../runtime/logos_shared.js');
  var Glass = root.OmbrikGlass || require('../runtime/glass_shared.js');
  var Features = root.IncidentsFeatures || require('./incidents_features.js');
  var Logic = root.IncidentsLogic || require('./incidents_logic.js');
  var Session = root.IncidentsSession || require('./incidents_session.js');
  var Render = root.IncidentsRender || require('./incidents_render.js');
  var History = root.OmbrikDriverHistory || require('./driver_history.js');

  var HISTORY_RETRY_MS = 5000;
  var EARLY_MAX = 50;

  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function describe(view) {
    return { rows: isNum(view.count) ? view.count : 0, cars: 0, what: view.mode + ' ' + view.count };
  }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var doc = e.document || win.document;
    var now = e.now || function () { return Date.now(); };
    var obs = !!win.__OMBRIK_OBS__;

    var invoke = View.invoker(e, win);
    function quiet(name, args) { return invoke(name, args).catch(function () { return undefined; }); }
    function note(msg) { quiet('overlay_note', { msg: msg }); }

    var tracker = Logic.tracker();
    var ui = { open: false, ended: null, line: null, lastTap: null, busy: false };
    var lineTimer = null;
    var settings = Features.normalize({});
    var lastView = null;
    var curLogos = {};
    var loop = null;
    var logos = Logos.follower(Logos.create(invoke, now), function () { if (loop) loop.redraw(); });
    var glass = Glass.keeper(invoke, function (panel) {
      return [Glass.rects(Render.surfaceOf(panel))].filter(Boolean);
    }, null, 'inc-glass-fb');

    // The history is read once; until it is, contacts wait. A failed read is tried again
    // rather than taken as empty, so a good file is never saved over with nothing.
    var history = null;
    var save = null;
    var early = [];
    function readHistory() {
      invoke('driver_history_read', {}).then(function (text) {
        history = History.create(typeof text === 'string' ? text : '{}');
        save = History.saver(history, { invoke: invoke, now: now, note: note });
        early.forEach(function (c) { history.contact(c[0], c[1], c[2]); });
        early = [];
      }, function () { win.setTimeout(readHistory, HISTORY_RETRY_MS); });
    }
    if (!obs) readHistory();

    function onFrame(frame) {
      var t = now();
      var made = tracker.feed(frame, t);
      tracker.takeNotes().forEach(note);
      if (obs) return;
      if (history) {
        made.forEach(function (entry) { history.contact(entry, frame, t); });
        history.observe(frame, t);
        save();
      } else {
        made.forEach(function (entry) { if (early.length < EARLY_MAX) early.push([entry, frame, t]); });
      }
    }

    function redraw() { if (loop) loop.draw(); }

    function logoMap(view) {
      var list = (Array.isArray(view.entries) ? view.entries : []).concat(view.entry ? [view.entry] : []);
      return logos(list.map(function (x) { return x && x.logoKey; }).filter(Boolean));
    }

    function build(raw, theme, opts) {
      settings = Features.normalize(raw);
      var r = Session.build(raw, theme, Object.assign({}, opts, {
        tracker: tracker.state, open: ui.open, ended: ui.ended, line: ui.line
      }));
      if (r && r.view) {
        lastView = r.view;
        if (r.view.visible !== false) curLogos = logoMap(r.view);
      }
      return r;
    }

    function setLine(tone, text, finished) {
      ui.line = { tone: tone, text: text };
      if (lineTimer !== null) win.clearTimeout(lineTimer);
      lineTimer = null;
      if (finished) {
        lineTimer = win.setTimeout(function () {
          lineTimer = null;
          ui.line = null;
          redraw();
        }, Logic.LINE_MS);
      }
      redraw();
    }

    function follow(job) {
      invoke('replay_jump_result', {}).then(function (t) { return t; }, function () { return ''; }).then(function (text) {
        var out = Logic.jumpOutcome(job, text, now());
        if (!out.done) {
          win.setTimeout(function () { follow(job); }, Logic.POLL_MS);
          return;
        }
        ui.busy = false;
        setLine(out.tone, out.text, true);
      });
    }

    function tapContact(entry) {
      var t = now();
      if (!Logic.tapAllowed(ui, t)) return;
      ui.lastTap = t;
      var req = Logic.jumpRequest(entry, settings);
      if (!req.ok) {
        setLine('bad', req.text, true);
        return;
      }
      note('incidents: replay tap for #' + String(entry.number) + '; target_ms=' + Math.round(req.targetMs));
      ui.busy = true;
      setLine('wait', Logic.TEXT.going, false);
      var job = { at: t, args: req.args, shell: null };
      invoke('replay_jump', req.args).then(function (ok) { job.shell = ok === true; }, function () { job.shell = false; })
        .then(function () {
          var first = Logic.jumpOutcome(job, '', now());
          if (first.done && job.shell === false) {
            ui.busy = false;
            setLine(first.tone, first.text, true);
            return;
          }
          win.setTimeout(function () { follow(job); }, Logic.POLL_MS);
        });
    }

    function onClick(ev) {
      if (obs || !loop || loop.state().editing || !lastView || lastView.visible === false) return;
      var target = ev.target && ev.target.closest ? ev.target.closest('[data-act]') : null;
      if (!target) return;
      var act = target.getAttribute('data-act');
      if (act === 'tab') {
        ui.open = !ui.open;
        if (lastView.entry) ui.ended = lastView.entry.at;
      } else if (act === 'popup') {
        ui.open = true;
        if (lastView.entry) ui.ended = lastView.entry.at;
      } else if (act === 'row') {
        var entry = (lastView.entries || [])[Number(target.getAttribute('data-i'))];
        if (entry) tapContact(entry);
        return;
      }
      redraw();
    }

    loop = View.run({
      kind: 'incidents',
      build: build,
      hash: Session.hash,
      hz: 10,
      tick500: true,
      emptyOnHide: true,
      // The window takes clicks only while the page draws: the shell hears at once.
      reportFlip: true,
      onFrame: onFrame,
      draw: function (result, panel) { Render.draw(result, panel, curLogos); },
      describe: describe,
      sign: function () { return { logos: View.logoSig(curLogos) }; },
      vars: function (colors) { return Render.vars(colors, lastView); },
      glass: { keep: function (panel, view) { glass(panel, view); } },
      resize: {
        min: 50, max: 250,
        pct: function () { return lastView && isNum(lastView.scale) ? Math.round(lastView.scale * 100) : null; }
      }
    }, e);
    doc.addEventListener('click', onClick);

    return {
      loop: loop,
      tracker: tracker,
      ui: ui,
      history: function () { return history; },
      stop: function () {
        doc.removeEventListener('click', onClick);
        if (lineTimer !== null) win.clearTimeout(lineTimer);
        loop.stop();
      }
    };
  }

  var IncidentsView = { start: start, describe: describe };

  root.IncidentsView = IncidentsView;
  if (typeof module === 'object' && module.exports) {
    module.exports = IncidentsView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'incidents') {
    IncidentsView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
