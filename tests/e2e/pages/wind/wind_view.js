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
    transform: function (cls) {
      var n = host.panel.querySelector(cls);
      return n ? n.getAttribute('transform') || '' : '';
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
    return t.waitFor(function () { return / rotate\(270\.00\)$/.test(run.transform('.wd-arrow')); }, 8000, 'the arrow at 270');
  }).then(function () {
    return t.waitFor(function () {
      offsets[run.transform('.wd-streaks')] = true;
      return Object.keys(offsets).length >= 4;
    }, 5000, 'the streaks moving');
  }).then(function () {
    // The car turns 20 degrees right: the arrow turns the short way to 250, the ring to -20.
    run.heading = 20;
    return t.waitFor(function () {
      return / rotate\(250\.00\)$/.test(run.transform('.wd-arrow')) && /^rotate\(340\.00 /.test(run.transform('.wd-ring'));
    }, 8000, 'the arrow at 250 and the ring at 340');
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
  function offset(h) { return h.querySelector('.wd-streaks').getAttribute('transform'); }
  t.equal(offset(plain), 'translate(0 ' + (-view.streak * 0.15).toFixed(2) + ')');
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
