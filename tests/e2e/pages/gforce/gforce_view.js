// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js gforce/gforce_features.js gforce/gforce_logic.js gforce/gforce_demo.js gforce/gforce_render.js gforce/gforce_session.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js gforce/gforce_view.js
// The G-Force page in an overlay window, against a fake bridge and a feed the test
// drives: the dot and the readouts follow the driver's input samples, and a colour
// changed in the settings reaches the plot while the samples keep coming.

function start(section) {
  var host = pageTest.overlayHost('4px 8px');
  var bridge = pageTest.overlayShell('gforce', section, { settings_stamp: function (args, b) { return b.stamp || 1; } });
  var WS = pageTest.feedSockets();
  var page = GForceView.start({
    invoke: bridge.invoke, WebSocket: WS, wrap: host.wrap, panel: host.panel,
    fetch: function () { return Promise.resolve({ ok: true, json: function () { return { resets: 0 }; } }); }
  });
  var t = 100;
  var run = {
    page: page, bridge: bridge, panel: host.panel, lat: 0,
    // Frames ten a second and the driver's input samples sixty a second.
    feed: setInterval(function () {
      if (!WS.made.length) return;
      var sock = WS.made[WS.made.length - 1];
      t += 1 / 60;
      sock.onmessage({ data: JSON.stringify({ type: 'inputs', source: 'player', t: t, lat_accel_ms2: run.lat, long_accel_ms2: 0 }) });
      if (Math.round(t * 60) % 6 === 0) {
        WS.send({ t: t, player_idx: 0, player_mode: 'in_car', lat_accel_ms2: run.lat, long_accel_ms2: 0,
          session: { session_id: 1, session_num: 0, change: 0, session_type: 'Race' }, cars: [{ idx: 0, completed_laps: 2 }] });
      }
    }, 1000 / 60),
    text: function (cls) {
      var n = host.panel.querySelector(cls);
      return n ? n.textContent : '';
    },
    stop: function () {
      clearInterval(run.feed);
      page.stop();
      host.wrap.remove();
    }
  };
  return run;
}

pageTest.test('the dot and the readouts follow the samples; a new colour reaches the plot', function (t) {
  var run;
  var dot = function () { return run.panel.querySelector('.gf-dot'); };
  return pageTest.styles(['runtime/theme.css', 'gforce/gforce.css', 'runtime/small_page.css']).then(function () {
    run = start({ smoothing: 0 });
    return t.waitFor(function () { return dot() && run.text('.gf-total .gf-row-value') === '0.00 G'; }, 8000, 'the meter at rest');
  }).then(function () {
    t.equal(dot().getAttribute('cx'), '100.00');
    // A right-hander: -18 m/s² is 1.84 G to the right.
    run.lat = -18;
    return t.waitFor(function () { return run.text('.gf-total .gf-row-value') === '1.84 G'; }, 5000, 'the total at 1.84 G');
  }).then(function () {
    t.equal(Number(dot().getAttribute('cx')).toFixed(1), (100 + 18 / 9.80665 * 30).toFixed(1));
    t.equal(run.text('.gf-lat .gf-row-tag'), 'R');
    run.bridge.section = { smoothing: 0, color_dot: '#FF0000' };
    run.bridge.stamp = 2;
    return t.waitFor(function () { return getComputedStyle(dot()).fill === 'rgb(255, 0, 0)'; }, 8000, 'the red dot');
  }).then(function () {
    run.lat = 9.80665;
    return t.waitFor(function () { return run.text('.gf-lat .gf-row-tag') === 'L'; }, 5000, 'the dot moved left');
  }).then(function () {
    t.assert(Number(dot().getAttribute('cx')) < 100, 'left of the centre: ' + dot().getAttribute('cx'));
    t.equal(getComputedStyle(dot()).fill, 'rgb(255, 0, 0)');
    run.stop();
  });
});
