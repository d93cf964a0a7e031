// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js trackmap/trackmap_features.js trackmap/trackmap_logic.js trackmap/trackmap_names.js trackmap/trackmap_demo.js trackmap/trackmap_render.js trackmap/trackmap_session.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/glass_shared.js runtime/view_shared.js trackmap/trackmap_view.js
// The Track Map's page in an overlay window, against a fake bridge, a fake core (its
// state route) and a feed socket the test drives: the learned outline is drawn once on
// the base layer while the cars move on the other, an answer for another track than
// now is dropped, and the report and the label-solve note say what was drawn.

function pageStyles() {
  return pageTest.styles(['runtime/theme.css', 'trackmap/trackmap.css', 'trackmap/trackmap_page.css']);
}

// A learned outline: a square with four corners, at 64 points a side.
function outline() {
  var corners = [[0.1, 0.1], [0.9, 0.1], [0.9, 0.9], [0.1, 0.9]];
  var pts = [];
  for (var i = 0; i < 256; i++) {
    var a = corners[Math.floor(i / 64)];
    var b = corners[(Math.floor(i / 64) + 1) % 4];
    var f = (i % 64) / 64;
    pts.push([a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f]);
  }
  return pts;
}

function state(key) {
  return { ok: true, key: key, outline: { pts: outline(), sectors: [0.3, 0.6] }, pit: { in: 0.95, out: 0.05 },
    pitloss: { typical_s: 25, rate_pct_s: 0.01 } };
}

function frame(track, pcts) {
  return {
    type: 'frame', player_idx: 1, player_mode: 'in_car', track_id: track, car_path: 'gt3', track_length_m: 4000,
    pit_limit_ms: 20, session: { session_type: 'Race' },
    cars: pcts.map(function (p, i) {
      return { idx: i, lap_dist_pct: p, position: i + 1, class_position: i + 1, class_id: 1, number: String(i + 10),
        name: 'Driver ' + i, pit_status: 'track', last_lap_s: 100 };
    })
  };
}

// A core whose state answers wait until the test lets them go, in any order.
function fakeCore() {
  var waiting = [];
  var core = {
    asked: [],
    fetch: function (url) {
      core.asked.push(url);
      return new Promise(function (resolve) { waiting.push({ url: url, resolve: resolve }); });
    },
    answer: function (track, body) {
      var i = waiting.findIndex(function (w) { return w.url.indexOf('track_id=' + track + '&') >= 0; });
      if (i < 0) return false;
      var w = waiting.splice(i, 1)[0];
      w.resolve({ ok: true, json: function () { return Promise.resolve(body); }, text: function () { return Promise.resolve(''); } });
      return true;
    }
  };
  return core;
}

function start(section) {
  var wrap = document.createElement('div');
  wrap.style.cssText = 'display: none; position: absolute; left: 0; top: 0;';
  var panel = document.createElement('div');
  panel.style.margin = '13px 8px 4px 8px';
  wrap.appendChild(panel);
  document.body.appendChild(wrap);
  var bridge = pageTest.overlayShell('trackmap', section, {});
  var WS = pageTest.feedSockets();
  var core = fakeCore();
  var page = TrackMapView.start({ invoke: bridge.invoke, WebSocket: WS, wrap: wrap, panel: panel, fetch: core.fetch });
  return {
    page: page, bridge: bridge, panel: panel, wrap: wrap, core: core, WS: WS,
    cars: function (list) {
      WS.made[WS.made.length - 1].onmessage({ data: JSON.stringify({ type: 'cars', cars: list }) });
    },
    stats: function () { return TrackMapRender.labelStats(panel); },
    moving: function () { return panel.querySelector('canvas.tm-move'); },
    stop: function () {
      page.frames.stop();
      page.stop();
      wrap.remove();
    }
  };
}

// Whether any pixel of a canvas is drawn.
function inked(cv) {
  var d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
  for (var i = 3; i < d.length; i += 4) if (d[i] > 0) return true;
  return false;
}

pageTest.test('the base layer is drawn once while only the cars move; a late answer for another track is dropped', function (t) {
  var run;
  var drawsAtStart;
  var before;
  return pageStyles().then(function () {
    run = start({ turn_labels: 'numbers' });
    run.WS.send(frame('old', [0.1, 0.2, 0.3]));
    return t.waitFor(function () { return run.core.asked.length === 1; }, 8000, 'the first state request');
  }).then(function () {
    // The track changes before the first answer: the next frame asks at once.
    run.WS.send(frame('new', [0.1, 0.2, 0.3]));
    return t.waitFor(function () { return run.core.asked.length === 2; }, 8000, 'the state of the new track');
  }).then(function () {
    t.assert(run.core.asked[1].indexOf('http://127.0.0.1:1/ombrik/trackmap/state?track_id=new&car=gt3') === 0, run.core.asked[1]);
    run.core.answer('new', state('new'));
    // The frame comes again, as a live core's would: one older than 3 s reads as no session.
    return t.waitFor(function () {
      run.WS.send(frame('new', [0.1, 0.2, 0.3]));
      var s = run.stats();
      return s.baseDraws > 0 && run.page.state().lastGood && run.page.state().lastGood.view.learned;
    }, 8000, 'the learned outline');
  }).then(function () {
    // The old track's answer comes last and changes nothing.
    run.core.answer('old', state('old'));
    var cv = run.moving();
    t.equal(cv.width, Math.round(320 * Math.max(1, Math.min(4, window.devicePixelRatio || 1))), 'the moving layer at the pixel ratio');
    t.assert(inked(run.panel.querySelector('canvas.tm-base')), 'the track is drawn');
    drawsAtStart = run.stats().baseDraws;
    before = pageTest.picture(cv);
    var step = 0;
    return t.waitFor(function () {
      step += 1;
      run.cars([[0, 0.1 + step * 0.002], [1, 0.2 + step * 0.002], [2, 0.3 + step * 0.002]]);
      if (step % 5 === 0) run.WS.send(frame('new', [0.1 + step * 0.002, 0.2 + step * 0.002, 0.3 + step * 0.002]));
      return step >= 40 && pageTest.picture(run.moving()) !== before;
    }, 10000, 'the cars moving');
  }).then(function () {
    t.equal(run.stats().baseDraws, drawsAtStart, 'the base layer is not drawn again');
    t.equal(run.page.state().lastGood.view.trackKey, 'new', 'the old answer is dropped');
    var more = 0;
    return t.waitFor(function () {
      more += 1;
      run.cars([[0, 0.2 + more * 0.001], [1, 0.3 + more * 0.001], [2, 0.4 + more * 0.001]]);
      if (more % 5 === 0) run.WS.send(frame('new', [0.2 + more * 0.001, 0.3 + more * 0.001, 0.4 + more * 0.001]));
      return run.bridge.named('overlay_report').some(function (c) { return c.args.notice.indexOf('trackmap: 3 cars+cars60 labels re-solved') === 0; });
    }, 5000, 'the report with the car messages');
  }).then(function () {
    var notes = run.bridge.notes('trackmap: trackmap_labels_solved');
    t.assert(notes.length >= 1, 'the solve is noted');
    t.assert(/^trackmap: trackmap_labels_solved reason=outline\+size\+label_setting\+turn_list labels=\d+ left_out=\d+$/.test(notes[0]),
      notes[0]);
    var solves = run.stats().solves;
    run.WS.send(frame('new', [0.5, 0.6, 0.7]));
    return t.waitFor(function () { return run.moving() && inked(run.moving()); }, 3000, 'drawn again').then(function () {
      t.equal(run.stats().solves, solves, 'moving cars solve no labels');
      run.stop();
    });
  });
});

pageTest.test('without a state the map is the circle with no pit lane; a failed request changes nothing', function (t) {
  var run;
  return pageStyles().then(function () {
    run = start({});
    run.WS.send(frame('t9', [0.1, 0.2]));
    return t.waitFor(function () { return run.core.asked.length === 1; }, 8000, 'the state request');
  }).then(function () {
    run.core.answer('t9', { ok: false });
    return t.waitFor(function () {
      run.WS.send(frame('t9', [0.1, 0.2]));
      return run.bridge.named('overlay_report').some(function (c) { return c.args.notice.indexOf('trackmap: 2 cars (circle)') === 0; });
    }, 8000, 'the circle reported');
  }).then(function () {
    var v = run.page.state().lastGood.view;
    t.equal([v.learned, v.pit, v.ghost, v.outline.length], [false, null, null, 256]);
    run.stop();
  });
});
