// The Relative's overlay page: the table loop with the Relative's session, its
// per-session memories and its own log lines (TOW pill changes, the gap numbers once
// a second and at once on a jump). Loaded last by relative.html, it starts the page;
// outside a page it only hands out its line builders.
(function (root) {
  'use strict';

  var Table = root.OmbrikTableView || require('../table/table_view.js');
  var Session = root.RelativeSession || require('./relative_session.js');
  var Logic = root.RelativeLogic || require('./relative_logic.js');
  var Render = root.RelativeRender || require('./relative_render.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Flags = root.OmbrikFlags || require('../runtime/flags_shared.js');

  var GAP_NOTE_MS = 1000;
  var GAP_JUMP_S = 5;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function num(v) { return isNum(v) ? String(Math.round(v * 1000) / 1000) : 'none'; }
  function word(v) { return v === null || v === undefined || v === '' ? 'none' : String(v); }

  var carsById = Table.carsById;

  function rowsOf(view) { return isObj(view) && Array.isArray(view.rows) ? view.rows : []; }
  function gapText(cell) { return isObj(cell) ? word(cell.text) : word(cell); }

  // The TOW note lines, named for the Relative unless told otherwise.
  function towNotes(before, now, frame, page) { return Table.towNotes(before, now, frame, page || 'relative'); }

  // Whether a shown car's gap moved by more than 5 s since the previous draw.
  function gapJumped(prev, view) {
    return rowsOf(view).some(function (r) {
      if (!r || r.kind !== 'car' || !isNum(r.gapS)) return false;
      var was = prev ? prev[r.idx] : undefined;
      return isNum(was) && Math.abs(r.gapS - was) > GAP_JUMP_S;
    });
  }

  function gapsOf(view) {
    var out = {};
    rowsOf(view).forEach(function (r) { if (r && r.kind === 'car' && isNum(r.gapS)) out[r.idx] = r.gapS; });
    return out;
  }

  // "relative: gap[_jump] mode=... why=... fn=relGap clock=... me=... est=... lap=...
  // pct=... off=... pit=... cars=..." for a drawn view.
  function gapNote(view, frame, jump) {
    var cars = carsById(frame);
    var rows = rowsOf(view);
    var meRow = rows.filter(function (r) { return r && r.kind === 'me'; })[0];
    var me = meRow ? cars[meRow.idx] || {} : {};
    var list = rows.filter(function (r) { return r && r.kind === 'car'; }).map(function (r) {
      var c = cars[r.idx] || {};
      return r.idx + ':' + [
        num(c.est_time_s), num(Logic.lapClock(c)), num(c.lap_dist_pct), c.is_off_track === true ? 'off' : 'on',
        word(c.pit_status), 'g=' + num(r.gapSigned), 'd=' + num(r.delta), 'l=' + num(r.lapsRel),
        gapText(isObj(r.cells) ? r.cells.gap : null)
      ].join('/');
    });
    var why = isObj(view) && view.gapWhy ? String(view.gapWhy) : '';
    return 'relative: gap' + (jump ? '_jump' : '') +
      ' mode=' + (why ? 'lap_distance' : 'est_time') +
      ' why=' + (why || 'none') +
      ' fn=relGap' +
      ' clock=' + num(isObj(view) ? view.gapClock : null) +
      ' me=' + (meRow ? meRow.idx : 'none') +
      ' est=' + num(me.est_time_s) +
      ' lap=' + num(Logic.lapClock(me)) +
      ' pct=' + num(me.lap_dist_pct) +
      ' off=' + (me.is_off_track === true) +
      ' pit=' + word(me.pit_status) +
      ' cars=' + list.join(',');
  }

  function memories(now) {
    return {
      gapMem: {},
      flasher: Logic.offFlasher(),
      alerter: Flags.flagAlerter(),
      statusHold: Cell.statusHold(now),
      seen: Cell.columnTracker()
    };
  }

  // The Relative's own lines after each live build.
  function noter() {
    var tows = Table.towNoter('relative');
    var gaps = null;
    var lastGap = -Infinity;
    return function after(result, info) {
      var view = result.view;
      tows(result, info);
      if (!isObj(view) || view.visible === false || view.show === false || !rowsOf(view).length) return;
      var jump = gapJumped(gaps, view);
      gaps = gapsOf(view);
      if (jump || info.now - lastGap >= GAP_NOTE_MS) {
        lastGap = info.now;
        info.invoke('overlay_note', { msg: gapNote(view, info.frame, jump) });
      }
    };
  }

  function start(env) {
    var e = env || {};
    var now = e.now || function () { return Date.now(); };
    return Table.run({
      kind: 'relative',
      build: Session.build,
      hash: Session.hash,
      render: Render,
      hz: 10,
      memories: function () { return memories(now); },
      keep: ['gapMem', 'seen'],
      after: noter(),
      resize: { min: 50, max: 200 }
    }, e);
  }

  var RelativeView = {
    start: start, towShown: Table.towShown, towNotes: towNotes, gapNote: gapNote, gapJumped: gapJumped, noter: noter
  };

  root.RelativeView = RelativeView;
  if (typeof module === 'object' && module.exports) {
    module.exports = RelativeView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'relative') {
    RelativeView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
