// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js flag/flag_features.js flag/flag_logic.js flag/flag_demo.js flag/flag_render.js flag/flag_session.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js flag/flag_view.js
// The Flag's page in an overlay window, against a fake bridge and a feed socket the test
// drives: an animated flag's canvas changes from picture to picture, and the clock stops
// when the flag goes.

var RUNS = [];

function start(section) {
  RUNS.splice(0).forEach(function (r) { r.stop(); });
  var wrap = document.createElement('div');
  wrap.style.cssText = 'display: none; position: absolute; left: 0; top: 0;';
  var panel = document.createElement('div');
  panel.style.margin = '4px 8px';
  wrap.appendChild(panel);
  document.body.appendChild(wrap);
  var bridge = pageTest.overlayShell('flag', section, {
    settings_stamp: function (args, b) { return b.stamp || 1; }
  });
  var WS = pageTest.feedSockets();
  var page = FlagView.start({ invoke: bridge.invoke, WebSocket: WS, wrap: wrap, panel: panel });
  var run = {
    page: page, bridge: bridge, panel: panel, wrap: wrap,
    stop: function () {
      page.stop();
      wrap.remove();
    }
  };
  RUNS.push(run);
  return run;
}

pageTest.test('an animated flag paints different pictures; its clock stops when the flag goes', function (t) {
  var run;
  var first = null;
  var seen = {};
  return pageTest.styles(['runtime/theme.css', 'flag/flag.css', 'runtime/small_page.css']).then(function () {
    // A test flag shows without any session.
    run = start({ test_flag: 'blue', test_until: Date.now() + 3600000 });
    return t.waitFor(function () { return run.panel.querySelector('canvas') && run.page.clock.running(); }, 8000, 'the blue flag');
  }).then(function () {
    first = FlagRender.fingerprint(run.panel);
    seen[first] = true;
    return t.waitFor(function () {
      seen[FlagRender.fingerprint(run.panel)] = true;
      return Object.keys(seen).length >= 3;
    }, 5000, 'three different pictures');
  }).then(function () {
    t.equal(run.panel.querySelector('.fl-label').textContent, 'Blue flag');
    t.assert(run.page.clock.pictures() > 2, 'the clock painted: ' + run.page.clock.pictures());
    run.bridge.section = { test_flag: '', test_until: 0 };
    run.bridge.stamp = 2;
    return t.waitFor(function () { return !run.page.clock.running() && !run.panel.querySelector('canvas'); }, 8000, 'the flag gone');
  }).then(function () {
    var painted = run.page.clock.pictures();
    var reports = run.bridge.named('overlay_report').length;
    // Two more reports (one a second) while nothing is shown: the clock stays stopped.
    return t.waitFor(function () { return run.bridge.named('overlay_report').length >= reports + 2; }, 5000, 'two reports')
      .then(function () {
        t.equal(run.page.clock.pictures(), painted, 'no picture after the flag went');
        t.assert(run.wrap.style.display === 'none', 'nothing shown');
        t.assert(/^hidden: /.test(run.bridge.named('overlay_report').pop().args.notice), 'reported hidden');
        run.stop();
      });
  });
});

pageTest.test('a still flag (no animation, no pulse) runs no clock', function (t) {
  var run;
  return pageTest.styles(['runtime/theme.css', 'flag/flag.css', 'runtime/small_page.css']).then(function () {
    run = start({ test_flag: 'blue', test_until: Date.now() + 3600000, features: { flag_anim: false, flag_pulse: false } });
    return t.waitFor(function () { return run.panel.querySelector('canvas'); }, 8000, 'the still flag');
  }).then(function () {
    var print = FlagRender.fingerprint(run.panel);
    t.equal(run.page.clock.running(), false, 'no clock');
    return t.waitFor(function () { return run.bridge.named('overlay_report').length > 0; }, 5000, 'a report').then(function () {
      t.equal(FlagRender.fingerprint(run.panel), print, 'the same picture');
      var notice = run.bridge.named('overlay_report').pop().args.notice;
      t.equal(notice, 'flag: blue | default digi | bits=-,car=-,state=-,leader_laps=-');
      run.stop();
    });
  });
});

// The window's timers by their periods, counted as they are set and cleared.
function liveTimers() {
  var live = {};
  var ownSet = window.setInterval;
  var ownClear = window.clearInterval;
  window.setInterval = function (fn, ms) {
    var id = ownSet.apply(window, arguments);
    live[id] = ms;
    return id;
  };
  window.clearInterval = function (id) {
    delete live[id];
    return ownClear.call(window, id);
  };
  return {
    of: function (ms) { return Object.keys(live).filter(function (id) { return live[id] === ms; }).length; },
    restore: function () {
      window.setInterval = ownSet;
      window.clearInterval = ownClear;
    }
  };
}

// The 40 ms backstop paints only while the flag moves: a still flag, or none, keeps no
// such timer waking the page.
pageTest.test('the paint backstop is armed only while the flag moves', function (t) {
  var timers = liveTimers();
  var run;
  var cases = [
    ['a still flag', { test_flag: 'blue', test_until: Date.now() + 3600000, features: { flag_anim: false, flag_pulse: false } }, 0],
    ['a moving flag', { test_flag: 'blue', test_until: Date.now() + 3600000 }, 1],
    ['the flag gone', { test_flag: '', test_until: 0 }, 0],
  ];
  return pageTest.styles(['runtime/theme.css', 'flag/flag.css', 'runtime/small_page.css']).then(function () {
    run = start(cases[0][1]);
    return cases.reduce(function (p, c, i) {
      return p.then(function () {
        if (i > 0) {
          run.bridge.section = c[1];
          run.bridge.stamp = i + 1;
        }
        var moving = c[2] === 1;
        return t.waitFor(function () {
          return run.bridge.named('overlay_report').length > 0 && run.page.clock.running() === moving &&
            !!run.panel.querySelector('canvas') === (c[1].test_flag !== '') && timers.of(40) === c[2];
        }, 8000, c[0] + ': ' + c[2] + ' backstop');
      });
    }, t.waitFor(function () { return run.panel.querySelector('canvas'); }, 8000, 'the first flag'));
  }).then(function () {
    timers.restore();
    run.stop();
  }, function (e) {
    timers.restore();
    run.stop();
    throw e;
  });
});

// The waving picture is composed pixel by pixel from the picture read once; it must look
// as drawing each slice copied out of the picture does, at each moment of the wave (the
// blue flag's pulse takes its alpha down to about half), and the moments must differ
// (the flag waves).
pageTest.test('the waving picture matches the picture copied slice by slice', function (t) {
  function check(key, moments) {
    var host = document.createElement('div');
    document.body.appendChild(host);
    var view = FlagSession.build({ flag_look: 'flag' }, {}, { sample: key }).view;
    FlagRender.draw(document, host, view, 0);
    return t.waitFor(function () { return host.__flag.picture; }, 8000, 'the ' + key + ' picture').then(function () {
      var st = host.__flag;
      var part = st.parts[0];
      function pixels(e) {
        FlagRender.paint(host, e);
        return part.ctx.getImageData(0, 0, part.canvas.width, part.canvas.height).data;
      }
      t.assert(st.wave, key + ': the picture is held for the wave');
      var prints = {};
      moments.forEach(function (e) {
        var composed = pixels(e);
        prints[FlagRender.fingerprint(host)] = true;
        var wave = st.wave;
        st.wave = null;
        var copied = pixels(e);
        st.wave = wave;
        var diff = 0;
        var shown = 0;
        for (var i = 0; i < composed.length; i += 4) {
          for (var k = 0; k < 4; k++) diff += Math.abs(composed[i + k] - copied[i + k]);
          if (composed[i + 3] > 0) shown += 1;
        }
        var count = composed.length / 4;
        // The two smooth the picture's edges a little differently; a slice out of place,
        // a wrong shade or a wrong alpha differs by much more.
        t.assert(diff / composed.length < 3, key + ' at ' + e + ' ms: mean difference ' + (diff / composed.length).toFixed(2));
        t.assert(shown > count * 0.8, key + ' at ' + e + ' ms: the flag covers the part (' + shown + ' of ' + count + ')');
      });
      t.equal(Object.keys(prints).length, moments.length, key + ': a different picture at each moment');
      host.remove();
    });
  }
  return check('checkered', [0, 450, 1300]).then(function () { return check('blue', [100, 800, 1500]); });
});
