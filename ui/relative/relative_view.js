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

  function carsById(frame) {
    var out = {};
    (isObj(frame) && Array.isArray(frame.cars) ? frame.cars : []).forEach(function (c) {
      if (isObj(c) && isNum(c.idx)) out[c.idx] = c;
    });
    return out;
  }

  function rowsOf(view) { return isObj(view) && Array.isArray(view.rows) ? view.rows : []; }
  function gapText(cell) { return isObj(cell) ? word(cell.text) : word(cell); }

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
    rowsOf(view).forEach(function (r) {
      if (!r || !isNum(r.idx)) return;
      var st = isObj(r.cells) ? r.cells.status : null;
      if (col && isObj(st) && st.kind === 'tow') out[r.idx] = true;
      else if (r.towMark) out[r.idx] = false;
    });
    return out;
  }

  // The note lines for TOW pills and marks that appeared or went since `before`;
  // `page` names the overlay at the start of each line (the Relative's by default).
  function towNotes(before, now, frame, page) {
    var cars = carsById(frame);
    var lines = [];
    function line(what, idx, pill) {
      var c = cars[idx];
      return (page || 'relative') + ': tow_pill ' + what + ' car=' + idx + ' col_status=' + pill +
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
    var tows = {};
    var gaps = null;
    var lastGap = -Infinity;
    return function after(result, info) {
      var view = result.view;
      var now = towShown(view);
      towNotes(tows, now, info.frame).forEach(function (msg) { info.invoke('overlay_note', { msg: msg }); });
      tows = now;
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
    start: start, towShown: towShown, towNotes: towNotes, gapNote: gapNote, gapJumped: gapJumped, noter: noter
  };

  root.RelativeView = RelativeView;
  if (typeof module === 'object' && module.exports) {
    module.exports = RelativeView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'relative') {
    RelativeView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
