// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js blindspot/blindspot_features.js blindspot/blindspot_logic.js blindspot/blindspot_demo.js blindspot/blindspot_render.js blindspot/blindspot_session.js runtime/tone_shared.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js blindspot/blindspot_view.js
// The Blind Spot's page in an overlay window, against a fake bridge and a feed socket
// the test drives: a car alongside turns the left wall red, the hit region is the walls'
// boxes and the window keeps its band with the walls as its content; hiding takes the
// hit region away.

var RUNS = [];

function frame(t, side, beside, extra) {
  var f = {
    type: 'frame', t: t, player_idx: 0, player_mode: 'in_car', spotter_side: side, track_length_m: 4600,
    session: { session_type: 'Race' },
    cars: [{ idx: 0, lap_dist_pct: 0.5, pit_status: 'track' }, { idx: 3, lap_dist_pct: 0.5 + beside / 4600, pit_status: 'track' }]
  };
  for (var k in extra || {}) f[k] = extra[k];
  return f;
}

function start(section) {
  RUNS.splice(0).forEach(function (r) { r.stop(); });
  var wrap = document.createElement('div');
  wrap.style.cssText = 'display: none; position: absolute; left: 0; top: 0;';
  var panel = document.createElement('div');
  panel.style.cssText = 'width: 1520px; height: 840px;';
  wrap.appendChild(panel);
  document.body.appendChild(wrap);
  var bridge = pageTest.overlayShell('blindspot', section, {
    settings_stamp: function (args, b) { return b.stamp || 1; },
    overlay_fit: '[900, 600]'
  });
  var WS = pageTest.feedSockets();
  var fetched = [];
  var page = BlindSpotView.start({
    invoke: bridge.invoke, WebSocket: WS, wrap: wrap, panel: panel,
    fetch: function (url) { fetched.push(url); return Promise.resolve({ ok: true }); }, tone: function () {}
  });
  var run = {
    page: page, bridge: bridge, panel: panel, wrap: wrap, WS: WS, fetched: fetched,
    last: function (cmd) {
      var c = bridge.named(cmd);
      return c.length ? c[c.length - 1].args : null;
    },
    stop: function () {
      page.stop();
      wrap.remove();
    }
  };
  RUNS.push(run);
  return run;
}

pageTest.test('a car alongside turns the left wall red; the hit region is the walls, the fit their box', function (t) {
  var run;
  var n = 0;
  return pageTest.styles(['runtime/theme.css', 'blindspot/blindspot.css', 'blindspot/blindspot_page.css']).then(function () {
    run = start({ bar_gap_px: 480 });
    return t.waitFor(function () {
      n += 1;
      run.WS.send(frame(100 + n * 0.1, 2, 1.5));
      return run.panel.querySelector('.bs-left.bs-red');
    }, 8000, 'the red left wall');
  }).then(function () {
    t.equal(run.panel.querySelector('.bs-left .bs-chip').textContent, 'CAR');
    t.assert(run.panel.querySelector('.bs-right.bs-idle'), 'the right wall idle');
    // The room answered (900) caps the gap: 900 - 46 - 46 - 24 = 784 is more than 480.
    var hit = run.last('blindspot_hit_region').rects;
    t.equal(hit, [[760 - 240 - 46 - 6, 270 - 6, 46 + 12, 300 + 12], [760 + 240 - 6, 270 - 6, 46 + 12, 300 + 12]]);
    var fit = run.last('overlay_fit');
    t.equal([fit.cssW, fit.cssH], [1520, 840]);
    t.equal(fit.inset, [474, 246, 474, 270]);
    t.assert(run.fetched.length === 1 && /\/ombrik\/blindspot\/want$/.test(run.fetched[0]), 'asked for spotter samples');
    // Out of the car the walls go for real: no hit region is left.
    return t.waitFor(function () {
      n += 1;
      run.WS.send(frame(100 + n * 0.1, 2, 1.5, { player_mode: 'out_of_car' }));
      var h = run.last('blindspot_hit_region');
      return h && h.rects.length === 0;
    }, 8000, 'the hit region taken away');
  }).then(function () {
    t.assert(run.wrap.style.display === 'none', 'nothing shown');
    run.stop();
  });
});
