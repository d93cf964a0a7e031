// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/sectors_shared.js delta/delta_features.js delta/delta_demo.js delta/delta_logic.js delta/delta_render.js delta/delta_session.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/glass_shared.js runtime/view_shared.js delta/delta_view.js
// The Delta's page in an overlay window, against a fake bridge and a feed socket the
// test drives: the reference note comes and goes without moving the bar, the window is
// fitted to the bar, and a bar hidden out of the car is not built again while no frame
// comes.

function pageStyles() {
  return pageTest.styles(['runtime/theme.css', 'delta/delta.css', 'delta/delta_page.css']);
}

function frame(t) {
  return {
    type: 'frame', t: t, player_idx: 1, player_mode: 'in_car', speed_ms: 50, player_lap_dist_pct: 0.4,
    track_id: 't1', car_path: 'gt3', session: { session_type: 'Practice', session_id: 3, session_num: 0, change: 0 },
    cars: [{ idx: 1, lap: 4, lap_dist_pct: 0.4, pit_status: 'track', best_lap_s: 90.5, last_lap_s: 91.1 }],
    lap_delta: { best: { s: -0.31, ok: true, dd: -0.1 }, optimal: { s: 0.2, ok: true, dd: 0.1 },
      session_best: { s: 0.4, ok: true, dd: 0 }, session_optimal: { s: 0.6, ok: true, dd: 0 }, last: { s: -0.7, ok: true, dd: 0 } }
  };
}

var RUNS = [];

// `env`: more of the page's surroundings (a clock of the test's own).
function start(section, env) {
  RUNS.splice(0).forEach(function (r) { r.stop(); });
  var wrap = document.createElement('div');
  wrap.style.cssText = 'display: none; position: absolute; left: 0; top: 0;';
  var panel = document.createElement('div');
  panel.style.margin = '4px 8px 4px 8px';
  wrap.appendChild(panel);
  document.body.appendChild(wrap);
  var bridge = pageTest.overlayShell('delta', section, {
    settings_stamp: function (args, b) { return b.stamp || 1; }
  });
  var WS = pageTest.feedSockets();
  var store = {};
  var storage = { getItem: function (k) { return store[k] || null; }, setItem: function (k, v) { store[k] = v; } };
  var page = DeltaView.start(Object.assign({ invoke: bridge.invoke, WebSocket: WS, wrap: wrap, panel: panel, storage: storage }, env));
  var sent = 0;
  var run = {
    page: page, bridge: bridge, panel: panel,
    send: function (extra) {
      sent += 1;
      WS.send(Object.assign(frame(100 + sent * 0.1), extra || {}));
    },
    q: function (s) { return panel.querySelector(s); },
    lastFit: function () {
      var fits = bridge.named('overlay_fit');
      return fits.length ? fits[fits.length - 1].args : null;
    },
    stop: function () {
      page.stop();
      wrap.remove();
    }
  };
  RUNS.push(run);
  return run;
}

pageTest.test('the reference note shows above the bar without moving it, then goes', function (t) {
  // The page's clock moves only when the test moves it: its one frame stays fresh however
  // long a loaded machine takes, and the note's time is up when the test says.
  var clock = pageTest.heldClock();
  var run;
  var barTop = null;
  return pageStyles().then(function () {
    run = start({ reference: 'best', ref_changes: 0 }, { now: clock.now });
    run.send();
    return t.waitFor(function () { return run.q('.dl-num') && run.lastFit(); }, 8000, 'the bar');
  }).then(function () {
    return t.waitFor(function () { return document.fonts.status === 'loaded'; }, 5000, 'the fonts');
  }).then(function () {
    t.equal(run.q('.dl-num').textContent, '\u22120.31');
    t.equal(run.q('.dl-tag').textContent, 'vs my best');
    t.equal(run.q('.dl-toast').classList.contains('dl-toast-on'), false, 'no note on the first read');
    barTop = run.q('.dl-panel').getBoundingClientRect().top;
    // The reference key's write, as the settings watch reads it.
    run.bridge.section = { reference: 'optimal', ref_changes: 1, ref_key: 'Ctrl+Shift+D' };
    run.bridge.stamp = 2;
    return t.waitFor(function () { return run.q('.dl-toast-on'); }, 5000, 'the note');
  }).then(function () {
    t.equal(run.q('.dl-toast').textContent, 'RefMY OPTIMALCtrl+Shift+D');
    t.equal(run.q('.dl-num').textContent, '+0.20', 'the optimal delta');
    t.equal(run.q('.dl-panel').getBoundingClientRect().top, barTop, 'the bar stays where it was');
    var fit = run.lastFit();
    var r = run.q('.dl-panel').getBoundingClientRect();
    t.equal(fit.cssW, Math.ceil(run.panel.getBoundingClientRect().right + 8 + 8), 'the window width follows the bar');
    t.assert(fit.cssH >= Math.ceil(r.bottom), 'the window holds the bar');
    // Its time up, the note goes by itself (the page's wake at its end), with no new frame.
    clock.advance(DeltaView.TOAST_MS);
    return t.waitFor(function () { return !run.q('.dl-toast-on'); }, 5000, 'the note gone');
  }).then(function () {
    t.equal(run.q('.dl-panel').getBoundingClientRect().top, barTop, 'still in place');
    run.stop();
  });
});

pageTest.test('out of the car with no new frame, it is built again only when the frame grows too old', function (t) {
  var run;
  var builds = 0;
  var own = DeltaSession.build;
  var notice = function () {
    var reports = run.bridge.named('overlay_report');
    return reports.length ? reports[reports.length - 1].args.notice : '';
  };
  DeltaSession.build = function () {
    builds += 1;
    return own.apply(this, arguments);
  };
  return pageStyles().then(function () {
    run = start({ reference: 'best' });
    run.send({ player_mode: 'out_of_car' });
    return t.waitFor(function () { return /^hidden: you are not in a car/.test(notice()); }, 8000, 'hidden out of the car');
  }).then(function () {
    // The frame grows too old to show after a few seconds, with no frame coming.
    return t.waitFor(function () { return /^hidden: no iRacing session yet/.test(notice()); }, 8000, 'the frame gone');
  }).then(function () {
    var before = builds;
    // The page asks for the move mode once a second: three asks are over two seconds in
    // which a steady redraw would have built the bar again several times. One build may
    // come, the one that reports the new reason a second after the last report.
    var polls = run.bridge.named('overlay_edit_state').length;
    return t.waitFor(function () { return run.bridge.named('overlay_edit_state').length >= polls + 3; }, 8000, 'three polls')
      .then(function () { t.assert(builds - before <= 1, 'builds while nothing changed: ' + (builds - before)); });
  }).then(function () {
    DeltaSession.build = own;
    run.stop();
  }, function (e) {
    DeltaSession.build = own;
    throw e;
  });
});
