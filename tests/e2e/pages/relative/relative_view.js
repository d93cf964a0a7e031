// modules: runtime/theme.js table/columns_shared.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js table/table_features.js relative/relative_features.js table/table_logic.js relative/relative_logic.js relative/relative_demo.js runtime/logos_shared.js table/grid_pick.js runtime/glass_shared.js table/grid_render.js table/table_render.js relative/relative_render.js table/table_session.js relative/relative_session.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js table/table_view.js relative/relative_view.js
// The Relative's page loop in an overlay window: the rows it draws from feed frames,
// the scroll hook, and its log lines, against a fake bridge and a feed socket the test
// drives.

function pageStyles() {
  return pageTest.styles(['runtime/theme.css', 'table/grid_panel.css', 'table/table_page.css']);
}

// A car at lap distance `pct` with a 100 s lap; est time follows the lap distance.
function car(idx, pct, extra) {
  var c = {
    idx: idx, name: 'Driver ' + idx, number: String(idx), lap_dist_pct: pct, est_time_s: pct * 100, est_lap_s: 100,
    completed_laps: 5, lap: 6, pit_status: 'track', class_id: 1, class_name: 'GT3', class_position: idx
  };
  for (var k in extra || {}) c[k] = extra[k];
  return c;
}

function frame(cars, extra) {
  var f = {
    type: 'frame', t: 100, player_idx: 0, player_mode: 'in_car', cars: cars,
    session: { session_type: 'Race', state: 'racing', session_id: 7, session_num: 0, change: 0 }
  };
  for (var k in extra || {}) f[k] = extra[k];
  return f;
}

// Me (0) at 0.50, cars 1 and 2 ahead, 3 and 4 behind.
var FIELD = [car(0, 0.5), car(1, 0.56), car(2, 0.53), car(3, 0.48), car(4, 0.41)];

// `env`: more of the page's surroundings (a clock of the test's own).
function start(section, env) {
  var wrap = document.createElement('div');
  wrap.id = 'wrap';
  wrap.style.display = 'none';
  var panel = document.createElement('div');
  panel.id = 'panel';
  wrap.appendChild(panel);
  document.body.appendChild(wrap);
  var bridge = pageTest.overlayShell('relative', section, { overlay_room: [1600, 900], overlay_fit: [1600, 900] });
  var WS = pageTest.feedSockets();
  var page = RelativeView.start(Object.assign({ invoke: bridge.invoke, WebSocket: WS, wrap: wrap, panel: panel }, env));
  return {
    page: page, bridge: bridge, panel: panel, wrap: wrap,
    send: function (f) { WS.send(f); },
    rows: function () {
      return Array.prototype.map.call(panel.querySelectorAll('.rv-body .rv-row:not(.rv-sizer)'), function (r) {
        var name = r.querySelector('.rv-name');
        var gap = r.querySelector('.rv-k-gap');
        return (name ? name.textContent : '') + ' ' + (gap ? gap.textContent : '');
      });
    },
    stop: function () {
      page.stop();
      wrap.remove();
    }
  };
}

function whenShown(run, want, what) {
  return pageTest.waitFor(function () { return run.rows().join('|') === want.join('|'); }, 10000, what + ': ' + want.join('|'));
}

pageTest.test('rows come in track order with their gaps, and the report names the classes once', function (t) {
  // The page's clock moves only when the test moves it: the frames stay fresh however
  // long a loaded machine takes, and the next report is due when the test says.
  var clock = pageTest.heldClock();
  return pageStyles().then(function () {
    var run = start({}, { now: clock.now });
    run.send(frame(FIELD.concat([car(5, 0.45, { class_id: 2, class_name: 'GT4' })])));
    return whenShown(run, ['Driver 1 6.0', 'Driver 2 3.0', 'Driver 0 0.0', 'Driver 3 2.0', 'Driver 5 5.0', 'Driver 4 9.0'],
      'the rows').then(function () {
      return t.waitFor(function () { return run.bridge.named('overlay_class_seen').length >= 2; }, 5000, 'the class lines');
    }).then(function () {
      clock.advance(1000);
      run.send(frame(FIELD.concat([car(5, 0.46, { class_id: 2, class_name: 'GT4' })]), { t: 101 }));
      return t.waitFor(function () { return run.bridge.named('overlay_report').length >= 2; }, 5000, 'a second report');
    }).then(function () {
      t.equal(run.bridge.named('overlay_class_seen').map(function (c) { return c.args.info; }).sort(),
        ['id=1 name="GT3" slot=1', 'id=2 name="GT4" slot=2']);
      var shown = run.bridge.named('overlay_report').filter(function (c) { return c.args.rows > 0; });
      t.equal(shown[0].args, { rows: 6, cars: 5, notice: 'relative: 6 rows' });
      t.assert(run.wrap.style.display !== 'none', 'the table is shown');
      // At the default row opacity and highlight strength the rows are drawn in full.
      var row = run.panel.querySelector('.rv-body .rv-row:not(.rv-sizer)');
      t.equal(getComputedStyle(row).opacity, '1', 'row opacity');
      t.equal(run.panel.style.getPropertyValue('--me-k'), '1', 'highlight strength');
    }).then(run.stop, function (e) { run.stop(); throw e; });
  });
});

pageTest.test('the scroll hook moves the window of rows and stops at the end of the list', function (t) {
  return pageStyles().then(function () {
    // On a clock that stays still, the one frame stays fresh however long a loaded
    // machine takes over the steps below (a frame older than 3 s reads as no session).
    var clock = pageTest.heldClock();
    var run = start({ rows_ahead: 1, rows_behind: 1 }, { now: clock.now });
    run.send(frame(FIELD));
    var stop = function () { run.stop(); };
    return whenShown(run, ['Driver 2 3.0', 'Driver 0 0.0', 'Driver 3 2.0'], 'before scrolling').then(function () {
      window.OmbrikScroll('down');
      return whenShown(run, ['Driver 0 0.0', 'Driver 3 2.0', 'Driver 4 9.0'], 'one row down');
    }).then(function () {
      for (var i = 0; i < 45; i++) window.OmbrikScroll('down');
      t.equal(run.page.scroll(), 40, 'the scroll is clamped');
      return whenShown(run, ['Driver 0 0.0', 'Driver 3 2.0', 'Driver 4 9.0'], 'at the end of the list');
    }).then(function () {
      window.OmbrikScroll('up');
      window.OmbrikScroll('reset');
      return whenShown(run, ['Driver 2 3.0', 'Driver 0 0.0', 'Driver 3 2.0'], 'after reset');
    }).then(stop, function (e) { stop(); throw e; });
  });
});

pageTest.test('a TOW pill coming and going and a gap jump are noted at once', function (t) {
  // On a clock that stays still, no frame goes stale between the steps below.
  var clock = pageTest.heldClock();
  return pageStyles().then(function () {
    var run = start({ features: { col_status: true } }, { now: clock.now });
    run.send(frame(FIELD));
    return whenShown(run, ['Driver 1 6.0', 'Driver 2 3.0', 'Driver 0 0.0', 'Driver 3 2.0', 'Driver 4 9.0'], 'the rows').then(function () {
      return t.waitFor(function () { return run.bridge.notes('relative: gap ').length >= 1; }, 5000, 'the gap note');
    }).then(function () {
      var first = run.bridge.notes('relative: gap ')[0];
      t.equal(first.split(' cars=')[0],
        'relative: gap mode=est_time why=none fn=relGap clock=100 me=0 est=50 lap=100 pct=0.5 off=false pit=track');
      t.assert(first.indexOf('2:53/100/0.53/on/track/g=3/d=0.03/l=0/3.0') >= 0, first);
      // Car 3 is towed, and car 2 jumps 20 s further ahead at the same moment.
      run.send(frame([car(0, 0.5), car(1, 0.56), car(2, 0.73), car(3, 0.48, { pit_status: 'tow' }), car(4, 0.41)], { t: 100.2 }));
      return t.waitFor(function () { return run.bridge.notes('relative: gap_jump').length === 1; }, 5000, 'the jump note');
    }).then(function () {
      t.equal(run.bridge.notes('relative: tow_pill'), ['relative: tow_pill shown car=3 col_status=true pit_status=tow']);
      // The tow over, its status is held a moment longer: the pill goes once that is up.
      run.send(frame([car(0, 0.5), car(1, 0.56), car(2, 0.73), car(3, 0.48), car(4, 0.41)], { t: 100.4 }));
      clock.advance(OmbrikCell.STATUS_HOLD_MS + 1);
      return t.waitFor(function () { return run.bridge.notes('relative: tow_pill').length === 2; }, 5000, 'the gone note');
    }).then(function () {
      t.equal(run.bridge.notes('relative: tow_pill')[1], 'relative: tow_pill gone car=3 col_status=true pit_status=not_tow');
    }).then(run.stop, function (e) { run.stop(); throw e; });
  });
});
