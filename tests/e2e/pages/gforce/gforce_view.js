// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js gforce/gforce_features.js gforce/gforce_logic.js gforce/gforce_demo.js gforce/gforce_render.js gforce/gforce_session.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js gforce/gforce_view.js
// The G-Force page in an overlay window, against a fake bridge and a feed the test
// drives: the dot and the readouts follow the driver's input samples, and a colour
// changed in the settings reaches the plot while the samples keep coming; the plot's
// canvas follows the meter's size.

// The page runs on the test's clock (testClock below): the feed a test step brings is
// what the page sees, however slowly the machine runs the steps. On the page's own clock
// a slow run spaces the frames out until the meter hides for want of them.
function start(section) {
  var host = pageTest.overlayHost('4px 8px');
  var bridge = pageTest.overlayShell('gforce', section, { settings_stamp: function (args, b) { return b.stamp || 1; } });
  var WS = pageTest.feedSockets();
  var clock = testClock();
  var page = GForceView.start(clockEnv(clock, {
    invoke: bridge.invoke, WebSocket: WS, wrap: host.wrap, panel: host.panel
  }));
  var t = 100;
  var steps = 0;
  var run = {
    page: page, bridge: bridge, panel: host.panel, lat: 0,
    // One 60th of a second of the feed: the driver's input sample, and a frame every sixth.
    step: function () {
      steps += 1;
      clock.advance(Math.round(steps * 1000 / 60) - Math.round((steps - 1) * 1000 / 60));
      if (!WS.made.length) return;
      var sock = WS.made[WS.made.length - 1];
      t += 1 / 60;
      sock.onmessage({ data: JSON.stringify({ type: 'inputs', source: 'player', t: t, lat_accel_ms2: run.lat, long_accel_ms2: 0 }) });
      if (steps % 6 === 0) {
        WS.send({ t: t, player_idx: 0, player_mode: 'in_car', lat_accel_ms2: run.lat, long_accel_ms2: 0,
          session: { session_id: 1, session_num: 0, change: 0, session_type: 'Race' }, cars: [{ idx: 0, completed_laps: 2 }] });
      }
    },
    // Waits for cond, the feed running on a step at each look.
    until: function (cond, what) {
      return pageTest.waitFor(function () {
        run.step();
        return cond();
      }, 0, what);
    },
    text: function (cls) {
      var n = host.panel.querySelector(cls);
      return n ? n.textContent : '';
    },
    stop: function () {
      page.stop();
      host.wrap.remove();
    }
  };
  return run;
}

// The colour of the plot's canvas at a point of the 200 x 200 plot, as [r, g, b, a].
function pixel(panel, x, y) {
  var cv = panel.querySelector('.gf-live');
  var k = cv.width / 200;
  return Array.prototype.slice.call(cv.getContext('2d').getImageData(Math.round(x * k), Math.round(y * k), 1, 1).data);
}

pageTest.test('the dot and the readouts follow the samples; a new colour reaches the plot', function (t) {
  var run;
  var G = 30;  // plot units a G with the default 3 G ring
  function dotAt(x, y, rgb) {
    var p = pixel(run.panel, x, y);
    return p[3] === 255 && p[0] === rgb[0] && p[1] === rgb[1] && p[2] === rgb[2];
  }
  var cyan = [0x33, 0xD6, 0xFF];
  var red = [255, 0, 0];
  return pageTest.styles(['runtime/theme.css', 'gforce/gforce.css', 'runtime/small_page.css']).then(function () {
    run = start({ smoothing: 0, color_dot: '#33D6FF' });
    return run.until(function () { return run.panel.querySelector('.gf-live') && run.text('.gf-total .gf-row-value') === '0.00 G'; }, 'the meter at rest');
  }).then(function () {
    return run.until(function () { return dotAt(100, 100, cyan); }, 'the dot in the centre');
  }).then(function () {
    // A right-hander: -18 m/s² is 1.84 G to the right.
    run.lat = -18;
    return run.until(function () { return run.text('.gf-total .gf-row-value') === '1.84 G'; }, 'the total at 1.84 G');
  }).then(function () {
    var x = 100 + 18 / 9.80665 * G;
    return run.until(function () { return dotAt(x, 100, cyan) && !dotAt(100, 100, cyan); }, 'the dot at 1.84 G right');
  }).then(function () {
    t.equal(run.text('.gf-lat .gf-row-tag'), 'R');
    run.bridge.section = { smoothing: 0, color_dot: '#FF0000' };
    run.bridge.stamp = 2;
    return run.until(function () { return dotAt(100 + 18 / 9.80665 * G, 100, red); }, 'the red dot');
  }).then(function () {
    // The page's colour variables follow too (the texts, the rings and the background).
    t.equal(run.panel.style.getPropertyValue('--gf-dot').trim().toUpperCase(), '#FF0000');
    run.lat = 9.80665;
    return run.until(function () { return run.text('.gf-lat .gf-row-tag') === 'L'; }, 'the dot moved left');
  }).then(function () {
    return run.until(function () { return dotAt(100 - G, 100, red); }, 'the red dot at 1 G left');
  }).then(function () {
    run.stop();
  });
});

pageTest.test('the canvas of the plot is drawn at the size of the meter', function (t) {
  var host = document.createElement('div');
  document.body.appendChild(host);
  var view = GForceSession.build({ size_pct: 150, features: { use_general_size: false } }, {}, { sample: true }).view;
  GForceRender.draw(document, host, view, GForceSession.colors({}, {}));
  var cv = host.querySelector('.gf-live');
  t.equal(cv.width, Math.round(200 * 1.5 * (window.devicePixelRatio || 1)));
  // The sample's dot at 1.84 G right and 1.62 G braking, in the plot's own units.
  var p = pixel(host, 100 + 1.84 * 30, 100 + 1.62 * 30);
  t.equal(p[3], 255, 'the dot drawn where the plot puts it');
  host.remove();
});

pageTest.test('the plot is painted again only when a mark moved by half a pixel or changed', function (t) {
  var host = document.createElement('div');
  document.body.appendChild(host);
  var view = GForceSession.build({ features: { use_general_size: false } }, {}, { sample: true }).view;
  var colors = GForceSession.colors({}, {});
  var k = 30 * (window.devicePixelRatio || 1);  // canvas pixels a G at the default 3 G ring
  var cases = [
    { what: 'the same marks', dx: 0, colors: colors, painted: false },
    { what: 'the dot a tenth of a pixel on', dx: 0.1 / k, colors: colors, painted: false },
    { what: 'the dot two pixels on', dx: 2 / k, colors: colors, painted: true },
    { what: 'another dot colour', dx: 0, colors: Object.assign({}, colors, { dot: '#FF0000' }), painted: true }
  ];
  cases.forEach(function (c) {
    GForceRender.draw(document, host, view, colors);
    var cv = host.querySelector('.gf-live');
    var before = pageTest.picture(cv);
    GForceRender.draw(document, host, Object.assign({}, view, { dot: { x: view.dot.x + c.dx, y: view.dot.y } }), c.colors);
    t.equal(pageTest.picture(cv) !== before, c.painted, c.what);
  });
  host.remove();
});

// A clock on the test's own time for the page loop's timers: advance(ms) runs what
// falls due, in order.
function testClock() {
  var now = 1700000000000;
  var next = 1;
  var timers = {};
  function add(fn, ms, every) {
    var id = next++;
    timers[id] = { fn: fn, due: now + Math.max(0, Number(ms) || 0), every: every };
    return id;
  }
  return {
    now: function () { return now; },
    setTimeout: function (fn, ms) { return add(fn, ms, 0); },
    clearTimeout: function (id) { delete timers[id]; },
    setInterval: function (fn, ms) { return add(fn, ms, Math.max(1, Number(ms) || 0)); },
    clearInterval: function (id) { delete timers[id]; },
    advance: function (ms) {
      var end = now + ms;
      for (;;) {
        var first = null;
        Object.keys(timers).forEach(function (id) {
          if (timers[id].due <= end && (first === null || timers[id].due < timers[first].due)) first = id;
        });
        if (first === null) break;
        var tm = timers[first];
        now = tm.due;
        if (tm.every) tm.due = now + tm.every;
        else delete timers[first];
        tm.fn();
      }
      now = end;
    }
  };
}

// The page's env on the test's clock: its timers, its time and its pause cap.
function clockEnv(clock, env) {
  var win = {
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval,
    clearInterval: clock.clearInterval, location: window.location, document: document,
    getComputedStyle: function (n) { return window.getComputedStyle(n); },
    addEventListener: function () {}, removeEventListener: function () {}
  };
  return Object.assign({
    window: win, document: document, now: clock.now,
    pause: OmbrikPause.create({ now: clock.now, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout }),
    fetch: function () { return Promise.resolve({ ok: true, json: function () { return { resets: 0 }; } }); }
  }, env);
}

pageTest.test('while samples come, a frame or the tick joins the sample redraws: 30 draws a second in all', function (t) {
  var host = pageTest.overlayHost('4px 8px');
  var bridge = pageTest.overlayShell('gforce', { smoothing: 0 }, {});
  var WS = pageTest.feedSockets();
  var clock = testClock();
  var page = GForceView.start(clockEnv(clock, { invoke: bridge.invoke, WebSocket: WS, wrap: host.wrap, panel: host.panel }));
  var draws = 0;
  var own = GForceRender.draw;
  GForceRender.draw = function (a, b, c, d) { draws += 1; return own(a, b, c, d); };
  var st = 100;
  var laps = 2;
  function frame() {
    WS.send({ t: st, player_idx: 0, player_mode: 'in_car', lat_accel_ms2: -(st % 10), long_accel_ms2: 0,
      session: { session_id: 1, session_num: 0, change: 0, session_type: 'Race' }, cars: [{ idx: 0, completed_laps: laps }] });
  }
  // One second of the feed: a frame every 100 ms and, with samples, an input sample every
  // 1/60 s, each moving the dot.
  function second(samples) {
    for (var ms = 1; ms <= 1000; ms++) {
      clock.advance(1);
      if (samples && Math.floor(ms * 60 / 1000) !== Math.floor((ms - 1) * 60 / 1000)) {
        st += 1 / 60;
        WS.made[WS.made.length - 1].onmessage({ data: JSON.stringify({ type: 'inputs', source: 'player', t: st,
          lat_accel_ms2: -(st % 10), long_accel_ms2: 0 }) });
      }
      if (ms % 100 === 0) {
        if (!samples) st += 0.1;
        frame();
      }
    }
  }
  function done() {
    GForceRender.draw = own;
    page.stop();
    host.wrap.remove();
  }
  return t.waitFor(function () {
    if (!WS.made.length) return false;
    frame();
    clock.advance(250);
    return !!host.panel.querySelector('.gf-live');
  }, 8000, 'the meter drawn').then(function () {
    clock.advance(1000);
    draws = 0;
    second(true);
    t.assert(draws >= 28 && draws <= 31, 'draws in a second of samples and frames: ' + draws);
    // A new lap in a frame while the samples come: shown with the next sample redraw.
    laps = 3;
    frame();
    clock.advance(34);
    t.equal(host.panel.querySelector('.gf-head .gf-chip:nth-child(2) .gf-chip-value').textContent.indexOf('Lap 4'), 0,
      'the frame\'s lap');
    // No samples: the frames draw on their own, ten a second at most.
    clock.advance(200);
    draws = 0;
    second(false);
    t.assert(draws >= 5 && draws <= 11, 'draws in a second of frames alone: ' + draws);
    done();
  }, function (e) {
    done();
    throw e;
  });
});
