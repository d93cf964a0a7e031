// The Standings' overlay page: the table loop drawing at most every 200 ms (a frame
// that comes sooner is drawn when the time is up, so the last one is always shown),
// with the Standings' session, its per-session memories and its TOW note lines.
// Loaded last by standings.html, it starts the page; outside a page it only hands out
// its parts.
(function (root) {
  'use strict';

  var Table = root.OmbrikTableView || require('../table/table_view.js');
  var Session = root.StandingsSession || require('./standings_session.js');
  var Render = root.OmbrikTableRender || require('../table/table_render.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Flags = root.OmbrikFlags || require('../runtime/flags_shared.js');

  var KIND = 'standings';
  var HZ = 5;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function memories(now) {
    return {
      holdMem: {},
      battle: Cell.battleTracker(),
      alerter: Flags.flagAlerter(),
      statusHold: Cell.statusHold(now),
      seen: Cell.columnTracker()
    };
  }

  // The report counts the driver's own row among the cars.
  function describe(view) {
    var d = Table.describe(view);
    var rows = isObj(view) && Array.isArray(view.rows) ? view.rows : [];
    d.cars = rows.filter(function (r) { return r && (r.kind === 'car' || r.kind === 'me'); }).length;
    return d;
  }

  function start(env) {
    var e = env || {};
    var now = e.now || function () { return Date.now(); };
    return Table.run({
      kind: KIND,
      build: Session.build,
      hash: Session.hash,
      render: Render,
      hz: HZ,
      memories: function () { return memories(now); },
      keep: ['holdMem', 'seen'],
      describe: describe,
      after: Table.towNoter(KIND),
      resize: { min: 50, max: 200 }
    }, e);
  }

  var StandingsView = { start: start, describe: describe, HZ: HZ };

  root.StandingsView = StandingsView;
  if (typeof module === 'object' && module.exports) {
    module.exports = StandingsView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'standings') {
    StandingsView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
