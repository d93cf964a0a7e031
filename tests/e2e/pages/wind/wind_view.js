// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js wind/wind_features.js wind/wind_logic.js wind/wind_demo.js wind/wind_render.js wind/wind_session.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js wind/wind_view.js
// The Wind's page in an overlay window, against a fake bridge and a feed the test
// drives: the arrow settles where the wind comes from relative to the car and turns
// with the heading, and the streaks keep running while there is wind.

function start(section) {
  var host = pageTest.overlayHost('4px 8px');
  var bridge = pageTest.overlayShell('wind', section);
  var WS = pageTest.feedSockets();
  var page = WindView.start({ invoke: bridge.invoke, WebSocket: WS, wrap: host.wrap, panel: host.panel });
  var run = {
    page: page, panel: host.panel, wrap: host.wrap, heading: 0,
    // The feed's frames, ten a second, with the wind from 90 degrees at 5 m/s.
    feed: setInterval(function () {
      if (!WS.made.length) return;
      WS.send({
        t: Date.now() / 1000, player_idx: 0, player_mode: 'in_car', wind_dir_rad: Math.PI / 2,
        yaw_north_rad: run.heading * Math.PI / 180, session: { session_id: 1, session_num: 0, session_type: 'Race', wind_ms: 5 },
        cars: [{ idx: 0 }]
      });
    }, 100),
    // What the instrument's canvas shows: {ring, arrow, offset}, or {} before the first paint.
    shown: function () {
      var p = host.panel.__wind;
      return p && p.shown || {};
    },
    stop: function () {
      clearInterval(run.feed);
      page.stop();
      host.wrap.remove();
    }
  };
  return run;
}

pageTest.test('the arrow follows the wind and the heading; the streaks keep running', function (t) {
  var run;
  var offsets = {};
  return pageTest.styles(['runtime/theme.css', 'wind/wind.css', 'runtime/small_page.css']).then(function () {
    run = start({});
    // From the right with the car facing north: the arrow points to 9 o'clock.
    return t.waitFor(function () { return run.shown().arrow === 270; }, 8000, 'the arrow at 270');
  }).then(function () {
    return t.waitFor(function () {
      offsets[run.shown().offset] = true;
      return Object.keys(offsets).length >= 4;
    }, 5000, 'the streaks moving');
  }).then(function () {
    // The car turns 20 degrees right: the arrow turns the short way to 250, the ring to -20.
    run.heading = 20;
    return t.waitFor(function () { return run.shown().arrow === 250 && run.shown().ring === 340; }, 8000,
      'the arrow at 250 and the ring at 340');
  }).then(function () {
    t.equal(run.panel.querySelector('.wd-cond').textContent, 'Crosswind right');
    run.stop();
  });
});

pageTest.test('a redraw between two animation steps keeps the streaks at their set speed', function (t) {
  var view = WindSession.build({}, {}, { sample: true }).view;
  t.assert(view.streak > 0, 'the sample has wind');
  function host() {
    var h = document.createElement('div');
    document.body.appendChild(h);
    WindRender.draw(document, h, view, 1000);
    return h;
  }
  var steps = [1050, 1100, 1150];
  var plain = host();
  var redrawn = host();
  steps.forEach(function (ms) {
    WindRender.tick(plain, ms);
    // The page loop redraws whenever a frame comes, between the animation's steps.
    WindRender.draw(document, redrawn, view, ms - 25);
    WindRender.tick(redrawn, ms);
  });
  function offset(h) { return h.__wind.shown.offset; }
  t.equal(offset(plain), +(view.streak * 0.15).toFixed(2));
  t.equal(offset(redrawn), offset(plain));
  plain.remove();
  redrawn.remove();
});

pageTest.test('with no wind data nothing moves and the page takes no animation steps', function (t) {
  var host = pageTest.overlayHost('4px 8px');
  var bridge = pageTest.overlayShell('wind', {});
  var WS = pageTest.feedSockets();
  var page = WindView.start({ invoke: bridge.invoke, WebSocket: WS, wrap: host.wrap, panel: host.panel });
  var sent = 0;
  var steps = 0;
  var tick = WindRender.tick;
  // The feed's frames without a wind speed, ten a second.
  var feed = setInterval(function () {
    if (!WS.made.length) return;
    sent += 1;
    WS.send({
      t: Date.now() / 1000, player_idx: 0, player_mode: 'in_car', wind_dir_rad: 1, yaw_north_rad: 0,
      session: { session_id: 1, session_num: 0, session_type: 'Race' }, cars: [{ idx: 0 }]
    });
  }, 100);
  function stop() {
    WindRender.tick = tick;
    clearInterval(feed);
    page.stop();
    host.wrap.remove();
  }
  return pageTest.styles(['runtime/theme.css', 'wind/wind.css', 'runtime/small_page.css']).then(function () {
    return t.waitFor(function () {
      var c = host.panel.querySelector('.wd-cond');
      return c && c.textContent === 'No wind data';
    }, 8000, 'no wind data drawn');
  }).then(function () {
    // Only this page's instrument counts: a step of the animation eases and moves it.
    WindRender.tick = function (h, ms) {
      if (h === host.panel) steps += 1;
      return tick(h, ms);
    };
    var from = sent;
    return t.waitFor(function () { return sent - from >= 10; }, 8000, 'ten more frames of the feed');
  }).then(function () {
    t.equal(steps, 0, 'animation steps taken');
    stop();
  }, function (e) {
    stop();
    throw e;
  });
});

// The instrument's canvas as [r, g, b, a] at a point of the 160 x 160 dial.
function dialPixel(host, x, y) {
  var cv = host.querySelector('.wd-canvas');
  var k = cv.width / 160;
  return Array.prototype.slice.call(cv.getContext('2d').getImageData(Math.floor(x * k), Math.floor(y * k), 1, 1).data);
}

pageTest.test('the canvas paints the arrow and the north tick at their angles, at the size of the instrument', function (t) {
  var red = [255, 0, 0, 255];
  var green = [0, 255, 0, 255];
  var colors = Object.assign(WindSession.colors({}, {}), { outline: '#FF0000', north: '#00FF00' });
  // A point `r` units from the ring's centre towards `deg` degrees (0 = up, clockwise).
  function at(deg, r) { return [80 + r * Math.sin(deg * Math.PI / 180), 80 - r * Math.cos(deg * Math.PI / 180)]; }
  function px(host, p) { return dialPixel(host, p[0], p[1]); }
  var cases = [
    // [what, view changes, size %, where the arrow points or null for none, the ring's angle]
    ['straight up, north up', { arrow: 0, ring: 0 }, 100, 0, 0],
    ['to the right, the ring turned by -20', { arrow: 90, ring: 340 }, 100, 90, 340],
    ['down-left at 150 %', { arrow: 225, ring: 180 }, 150, 225, 180],
    ['no wind data: the ring alone', { solved: false, arrow: null, ring: 30, streak: 0 }, 100, null, 30]
  ];
  cases.forEach(function (c) {
    var host = document.createElement('div');
    document.body.appendChild(host);
    var view = WindSession.build({ size_pct: c[2], features: { use_general_size: false } }, {}, { sample: true }).view;
    WindRender.draw(document, host, Object.assign({}, view, c[1]), 1000, colors);
    t.equal(host.querySelector('.wd-canvas').width, Math.round(160 * c[2] / 100 * (window.devicePixelRatio || 1)), c[0] + ': size');
    // Near the arrow's tip both sides of its outline meet; the same point turned half round is outside it.
    var tip = c[3] === null ? 0 : c[3];
    t.equal(JSON.stringify(px(host, at(tip, 35.5))) === JSON.stringify(red), c[3] !== null, c[0] + ': the tip');
    t.assert(JSON.stringify(px(host, at(tip + 180, 35.5))) !== JSON.stringify(red), c[0] + ': behind the arrow');
    t.equal(JSON.stringify(px(host, at(c[4], 48))), JSON.stringify(green), c[0] + ': the north tick');
    host.remove();
  });
});

pageTest.test('the canvas is painted again only when something on it moved or changed', function (t) {
  var view = WindSession.build({}, {}, { sample: true }).view;
  var colors = WindSession.colors({}, {});
  var cases = [
    // [what, the step after a first draw at 1000 ms, painted]
    ['a redraw of the same view', function (h) { WindRender.draw(document, h, view, 1000, colors); }, false],
    ['a step with no time gone', function (h) { WindRender.tick(h, 1000); }, false],
    ['a step that moves the streaks', function (h) { WindRender.tick(h, 1050); }, true],
    ['another arrow colour', function (h) { WindRender.draw(document, h, view, 1000, Object.assign({}, colors, { outline: '#FF0000' })); }, true],
    ['the ring on the way to a new heading', function (h) {
      WindRender.draw(document, h, Object.assign({}, view, { streak: 0, ring: view.ring + 40 }), 1000, colors);
      WindRender.tick(h, 1020);
    }, true]
  ];
  cases.forEach(function (c) {
    var host = document.createElement('div');
    document.body.appendChild(host);
    WindRender.draw(document, host, view, 1000, colors);
    var cv = host.querySelector('.wd-canvas');
    var before = pageTest.picture(cv);
    c[1](host);
    t.equal(pageTest.picture(cv) !== before, c[2], c[0]);
    host.remove();
  });
});
