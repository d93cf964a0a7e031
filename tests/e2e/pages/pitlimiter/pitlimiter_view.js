// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js pitlimiter/pitlimiter_features.js pitlimiter/pitlimiter_logic.js pitlimiter/pitlimiter_demo.js pitlimiter/pitlimiter_render.js pitlimiter/pitlimiter_session.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/glass_shared.js runtime/view_shared.js pitlimiter/pitlimiter_view.js
// The Pit Limiter's page in an overlay window: the window follows the panel when the
// tyres are switched off, and the limiter-off flash keeps the clock's phase through
// redraws, against a fake bridge and a feed socket the test drives.

function pageStyles() {
  return pageTest.styles(['runtime/theme.css', 'pitlimiter/pitlimiter.css', 'pitlimiter/pitlimiter_page.css']);
}

var LEN = 4000;
var LIMIT = 60 / 3.6;

// On pit road at 0.51 of the lap, the stall at 0.55.
function frame(t, extra) {
  var f = {
    type: 'frame', t: t, player_idx: 1, cam_car_idx: 1, player_mode: 'in_car', is_on_track: true, is_replay: false,
    track_id: 't1', track_name: 'Test Ring', track_length_m: LEN, car_path: 'gt3', speed_ms: LIMIT - 0.2,
    pit_limit_ms: LIMIT, pit_limiter: true, player_track_surface: 2, player_pit_pct: 0.55,
    session: { session_type: 'Race', state: 'racing' },
    cars: [{ idx: 1, lap_dist_pct: 0.51 + t / 1e6, pit_status: 'pit_road' }],
    tyres: {
      LF: { wear: [92, 90, 88], temp_c: [84, 88, 91], cold_kpa: 186 }, RF: { wear: [86, 83, 79], temp_c: [95, 90, 86], cold_kpa: 188 },
      LR: { wear: [95, 94, 93], temp_c: [78, 80, 82], cold_kpa: 182 }, RR: { wear: [70, 62, 55], temp_c: [88, 85, 81], cold_kpa: 184 }
    }
  };
  for (var k in extra || {}) f[k] = extra[k];
  return f;
}

var RUNS = [];

// `env`: more of the page's surroundings (a clock and a pause of the test's own).
function start(section, env) {
  RUNS.splice(0).forEach(function (r) { r.stop(); });
  var host = pageTest.overlayHost('13px 8px 4px 8px');
  var wrap = host.wrap;
  var panel = host.panel;
  var bridge = pageTest.overlayShell('pitlimiter', section, {
    settings_stamp: function (args, b) { return b.stamp || 1; }
  });
  var WS = pageTest.feedSockets();
  var store = {};
  var storage = { getItem: function (k) { return store[k] || null; }, setItem: function (k, v) { store[k] = v; } };
  var page = PitLimiterView.start(Object.assign({ invoke: bridge.invoke, WebSocket: WS, wrap: wrap, panel: panel, storage: storage },
    env));
  var sent = 0;
  var run = {
    page: page, bridge: bridge, panel: panel, wrap: wrap,
    send: function (extra) {
      sent += 1;
      WS.send(frame(100 + sent * 0.05, extra));
    },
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

pageTest.test('without tyres the panel ends after the speed row and the window is fitted to it', function (t) {
  var run;
  var withTyres = null;
  return pageStyles().then(function () {
    run = start({});
    run.send();
    return t.waitFor(function () { return run.panel.querySelector('.pl-tyres') && run.lastFit(); }, 8000, 'the panel with tyres');
  }).then(function () {
    return t.waitFor(function () { return document.fonts.status === 'loaded'; }, 5000, 'the fonts');
  }).then(function () {
    run.send();
    withTyres = { h: run.panel.getBoundingClientRect().height, fit: run.lastFit().cssH };
    t.assert(withTyres.fit >= withTyres.h, 'the window holds the panel: ' + JSON.stringify(withTyres));
    run.bridge.section = { features: { show_tyres: false } };
    run.bridge.stamp = 2;
    return t.waitFor(function () {
      run.send();
      return !run.panel.querySelector('.pl-tyres') && run.lastFit() && run.lastFit().cssH < withTyres.fit;
    }, 8000, 'the panel without tyres, refitted');
  }).then(function () {
    var h = run.panel.getBoundingClientRect().height;
    var fit = run.lastFit();
    t.assert(h < withTyres.h - 40, 'shorter by the tyres: ' + h + ' against ' + withTyres.h);
    var last = run.panel.lastElementChild;
    t.equal(last.className.split(' ')[0], 'pl-speed', 'the last row');
    // The page's fit: the panel's bottom plus its margin (4 px at zoom 1) and 8 px.
    var bottom = run.panel.getBoundingClientRect().bottom;
    t.equal(fit.cssH, Math.ceil(bottom + 4 + 8), 'the window height');
    run.stop();
  });
});

pageTest.test('a redraw never restarts the flash: the limiter-off bar dims on the clock', function (t) {
  // The page's clock and its redraw cap run on a clock the test moves.
  var clock = pageTest.heldClock();
  var run;
  return pageStyles().then(function () {
    run = start({}, { now: clock.now, pause: clock.pause });
    run.send({ pit_limiter: false });
    return t.waitFor(function () {
      clock.advance(1);
      return run.panel.querySelector('.pl-flash');
    }, 8000, 'the flashing bar');
  }).then(function () {
    // Moments in both halves of the 400 ms flash, each with a frame that draws the panel
    // afresh: the new bar is dim exactly in the flash's second half.
    var base = Math.ceil(clock.t / 400) * 400 + 400;
    var seen = [];
    var want = [];
    [30, 170, 250, 390, 410, 560, 640, 799].forEach(function (ms, n) {
      var before = run.panel.querySelector('.pl-flash');
      clock.advance(base + ms - clock.t);
      run.send({ pit_limiter: false, speed_ms: 10 + n });
      var bar = run.panel.querySelector('.pl-flash');
      t.assert(bar && bar !== before, 'drawn afresh at ' + ms + ' ms');
      seen.push(bar.classList.contains('pl-dim'));
      want.push(ms % 400 >= 200);
    });
    t.equal(seen, want, 'dim in the second half of each flash');
    run.stop();
  });
});
