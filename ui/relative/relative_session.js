// One path from the saved `relative` and `theme` sections to a view, shared by the
// overlay and its settings preview, the hash of what was applied, and the preview's
// notes on why the live overlay differs from the sample.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Table = root.OmbrikTableSession || require('../table/table_session.js');
  var Features = root.RelativeFeatures || require('./relative_features.js');
  var Logic = root.RelativeLogic || require('./relative_logic.js');

  var EMPTY_COLUMNS = ['last_lap', 'best_lap', 'pit_time', 'pit_since', 'incidents', 'tyre'];
  var IR_WHY = {
    not_race: 'no session data yet',
    not_running: 'the session is not running yet (it needs green, caution or checkered)'
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function applied(rel, theme) { return Table.applied(Features.normalize(rel), theme); }

  function hash(rel, theme) { return Registry.hashOf(applied(rel, theme)); }

  var plainBuild = Table.builder(Features.normalize, Logic.compute, function () { return root.RelativeDemo; },
    function (o, sample) {
      return { flasher: sample ? null : o.flasher, gapMem: sample ? {} : o.gapMem || {} };
    });

  var build = Registry.moveBuild(plainBuild, Features.normalize);

  // ---- preview notes ----

  function viewOf(r) { return isObj(r) && isObj(r.view) ? r.view : r; }
  function rowsOf(v) { return isObj(v) && Array.isArray(v.rows) ? v.rows : []; }
  function cellsOf(v, col) {
    return rowsOf(v).map(function (r) { return isObj(r.cells) ? r.cells[col] : null; });
  }
  function filled(x) { return x !== null && x !== undefined && x !== ''; }

  function irWhy(session) {
    var p = session.irating_projection;
    if (p === 'not_race' || p === 'not_running') return IR_WHY[p];
    if (p === 'no_data') {
      var kind = Logic.sessionKind(session.session_type);
      return kind === 'qualify' || kind === 'practice'
        ? 'no time set yet, or fewer than two rated cars with a time in a class'
        : 'fewer than two rated cars have a class position (an AI session has no iRatings)';
    }
    return 'no projection yet, or every projected change is 0';
  }

  function notes(rel, sample, live, logoMap) {
    var out = [];
    var frame = isObj(live) && isObj(live.frame) ? live.frame : null;
    var lv = viewOf(live);
    if (!frame || !Registry.live(frame) || !isObj(lv)) {
      return ['No live session: the overlay stays hidden, with no text on screen, until a session starts.'];
    }
    if (lv.visible === false || lv.show === false) {
      return ['Hidden live: ' + (lv.why || 'the overlay is not shown for the current state') + '.'];
    }
    if (lv.notice) return ['Live shows \u201C' + lv.notice + '\u201D.'];
    var sv = viewOf(sample);
    var has = function (v, col) { return isObj(v) && Array.isArray(v.columns) && v.columns.indexOf(col) >= 0; };
    if (has(sv, 'class_color') && !has(lv, 'class_color')) {
      out.push('Hidden live: class bar (single-class session; Hide class bar for one class is on).');
    }
    if ((lv.header || []).some(function (it) { return it.id === 'hdr_flag' && !it.flag; })) {
      out.push('Flag shows \u201C\u2014\u201D live: no flag is up in this session.');
    }
    var st = Features.normalize(rel);
    var session = isObj(frame.session) ? frame.session : {};
    var on = Logic.enabledColumns(st, Logic.sessionKind(session.session_type));
    if (on.indexOf('logo') >= 0) {
      var made = rowsOf(lv).filter(function (r) { return !!r.logoKey; });
      // Without a logo map (the settings page looks up no logo files) nothing is known
      // of the files, so no car is said to lack one.
      var missing = isObj(logoMap) ? made.filter(function (r) { return !logoMap[r.logoKey]; }).length : 0;
      if (!made.length) out.push('Logos: no live car has a known make, so no logo is shown.');
      else if (missing) out.push('Logos: ' + missing + ' of ' + made.length + ' live cars have no logo file, so the neutral mark is shown.');
    }
    if (st.features.irating_change && on.indexOf('irating') >= 0 &&
        !cellsOf(lv, 'irating').some(function (c) { return isObj(c) && c.change; })) {
      out.push('iRating change is empty live: ' + irWhy(session) + '.');
    }
    if (on.indexOf('flag') >= 0 && !cellsOf(lv, 'flag').some(filled)) {
      out.push('Country flags are empty live: the feed has no country for these drivers.');
    }
    EMPTY_COLUMNS.forEach(function (col) {
      if (on.indexOf(col) < 0 || cellsOf(lv, col).some(filled)) return;
      out.push('Column \u201C' + col.replace('_', ' ') + '\u201D is empty live: the feed has no value for it yet.');
    });
    return out;
  }

  var RelativeSession = { applied: applied, hash: hash, build: build, notes: notes };

  root.RelativeSession = RelativeSession;
  if (typeof module === 'object' && module.exports) module.exports = RelativeSession;
})(typeof window !== 'undefined' ? window : globalThis);
