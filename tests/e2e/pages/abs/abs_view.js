// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js abs/abs_features.js abs/abs_demo.js abs/abs_logic.js abs/abs_render.js abs/abs_session.js abs/abs_box.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js abs/abs_view.js
// The ABS page in an overlay window, against a fake bridge and a feed the test drives:
// brake samples only change the box in place (no node added), the lit mark flickers
// (steady when reduced motion is asked: `pageTest.params.reduced`), and the stream box
// reads its section at most every 2 s.

var RUNS = [];

function frame(t, extra) {
  var f = {
    type: 'frame', t: t, player_idx: 0, player_mode: 'in_car', abs_level: 2, abs_active: false, inputs: { brake: 0 },
    session: { session_id: 1, session_num: 0, change: 0, session_type: 'Race' }, cars: [{ idx: 0, car_path: 'mx5' }]
  };
  for (var k in extra || {}) f[k] = extra[k];
  return f;
}

function start(section) {
  RUNS.splice(0).forEach(function (r) { r.stop(); });
  var host = pageTest.overlayHost('4px 8px');
  var bridge = pageTest.overlayShell('abs', section, { settings_stamp: function (args, b) { return b.stamp || 1; } });
  var WS = pageTest.feedSockets();
  var page = AbsView.start({ invoke: bridge.invoke, WebSocket: WS, wrap: host.wrap, panel: host.panel });
  var run = {
    page: page, bridge: bridge, panel: host.panel, wrap: host.wrap, WS: WS,
    // An input sample of the driver's car, as the feed hands it.
    input: function (t, brake, active) {
      WS.made[WS.made.length - 1].onmessage({ data: JSON.stringify({
        type: 'inputs', source: 'player', t: t, abs_level: 2, abs_active: active, inputs: { brake: brake } }) });
    },
    stop: function () {
      page.stop();
      host.wrap.remove();
    }
  };
  RUNS.push(run);
  return run;
}

var STYLES = ['runtime/theme.css', 'abs/abs.css', 'runtime/small_page.css'];

pageTest.test('brake samples light the segments in place: no node is added', function (t) {
  var run;
  var added = 0;
  var observer;
  return pageTest.styles(STYLES).then(function () {
    run = start({});
    return t.waitFor(function () {
      run.WS.send(frame(100, { abs_active: true, inputs: { brake: 0 } }));
      return run.panel.querySelector('.abs.abs-on');
    }, 8000, 'the lit mark');
  }).then(function () {
    observer = new MutationObserver(function (list) {
      list.forEach(function (m) { added += m.addedNodes.length; });
    });
    observer.observe(run.panel, { childList: true, subtree: true });
    for (var i = 1; i <= 40; i++) run.input(100 + i / 60, (i % 9) / 8, true);
    return t.waitFor(function () { return run.panel.querySelectorAll('.abs-seg.on').length === 4; }, 5000, 'four lit segments');
  }).then(function () {
    // The last sample was 40 % 9 = 4 of 8: 0.5 brake, where the frame says 0.
    observer.disconnect();
    t.equal(added, 0, 'nodes added by 40 brake samples');
    t.equal(run.panel.querySelectorAll('.abs-seg').length, 8);
    run.WS.send(frame(101, { abs_active: true, inputs: { brake: 0.95 } }));
    return t.waitFor(function () { return run.panel.querySelectorAll('.abs-seg.on').length === 8; }, 5000, 'the full bar');
  }).then(function () {
    var box = run.panel.querySelector('.abs');
    t.equal([box.style.getPropertyValue('--abs-period'), box.style.getPropertyValue('--abs-low'),
      box.style.getPropertyValue('--abs-glow')], ['90ms', '0.42', '16px']);
    t.equal(run.bridge.named('overlay_fit').length, 1, 'one fit for one size');
    run.stop();
  });
});

pageTest.test('the lit mark flickers, or stays steady when reduced motion is asked', function (t) {
  var run;
  var reduced = !!pageTest.params.reduced;
  return pageTest.styles(STYLES).then(function () {
    t.equal(window.matchMedia('(prefers-reduced-motion: reduce)').matches, reduced, 'the media query');
    run = start({});
    return t.waitFor(function () {
      run.WS.send(frame(100, { abs_active: true, inputs: { brake: 0.95 } }));
      return run.panel.querySelector('.abs.abs-on .abs-glyph');
    }, 8000, 'the lit mark');
  }).then(function () {
    var glyph = run.panel.querySelector('.abs-glyph');
    var seen = {};
    var until = Date.now() + 600;
    return t.waitFor(function () {
      seen[getComputedStyle(glyph).opacity] = true;
      return Date.now() > until;
    }, 3000, 'looks at the mark').then(function () {
      var cs = getComputedStyle(glyph);
      if (reduced) {
        t.equal([cs.animationName, Object.keys(seen)], ['none', ['1']], 'steady');
      } else {
        // The animation itself, not sampled opacities: a loaded machine may paint too few frames to see it move.
        t.equal([cs.animationName, cs.animationDuration, cs.animationIterationCount], ['abs-flicker', '0.09s', 'infinite']);
        t.assert(glyph.getAnimations().some(function (a) { return a.playState === 'running'; }), 'a running animation');
      }
      run.stop();
    });
  });
});

pageTest.test('the stream box reads the abs section at most every 2 s and paints only a changed view', function (t) {
  // The box's clock moves only when the test moves it.
  var clock = 1e6;
  var reads = [];
  var page = document.createElement('div');
  document.body.appendChild(page);
  var box = OmbrikAbsBox.create(document, page, '16x9', function (name) {
    reads.push(name);
    return Promise.resolve(JSON.stringify({ features: { strip_layout: true } }));
  }, { now: function () { return clock; } });
  var f = frame(100, { abs_active: true, inputs: { brake: 0.6 } });
  var painted = 0;
  var observer = new MutationObserver(function () { painted += 1; });
  var began = clock;
  return t.waitFor(function () {
    box.paint(true, f, null, {}, false);
    return box.host.querySelector('.abs-strip');
  }, 5000, 'the strip after the first read').then(function () {
    t.equal(box.reads(), 1, 'one read until the clock moves');
    observer.observe(box.host, { childList: true, subtree: true, attributes: true });
    // A paint every 100 ms of the clock for 5 s: a read is decided 2 s after the last.
    var decided = [];
    for (var i = 0; i < 50; i++) {
      clock += 100;
      var before = box.reads();
      box.paint(true, f, null, {}, false);
      if (box.reads() > before) decided.push(clock - began);
    }
    t.equal(decided, [2000, 4000], 'the reads after the first, on the clock');
    return t.waitFor(function () { return reads.length === 3; }, 5000, 'the three reads');
  }).then(function () {
    observer.disconnect();
    t.equal(reads, ['abs', 'abs', 'abs']);
    t.equal(painted, 0, 'the same view is not painted again');
    t.equal([box.host.style.left, box.host.style.top, box.host.style.zoom, box.host.style.zIndex, box.host.style.pointerEvents],
      ['40px', '540px', '1.4', '49', 'none']);
    box.paint(false, f, null, {}, false);
    t.equal(box.host.style.display, 'none', 'off with the page switch');
    page.remove();
  });
});
