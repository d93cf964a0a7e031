// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/small_session.js radio/radio_features.js radio/radio_logic.js radio/radio_demo.js radio/radio_render.js radio/radio_session.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js runtime/memory_view.js radio/radio_view.js
// Who's Talking's page in an overlay window, against a fake bridge and a feed socket the
// test drives: the talking row and its pulsing microphone stay the same nodes, with the
// same running animation, while the timer counts; Hide when idle keeps the overlay on.

var RUNS = [];

function frame(t, talker) {
  return {
    type: 'frame', t: t, player_idx: 1, player_mode: 'in_car',
    session: { session_type: 'Race', session_id: 3, session_num: 0, change: 0 },
    radio: { talker_idx: talker, channel: '@TEAM', talker_admin: false, talker_spectator: false },
    cars: [{ idx: 1, number: '11', name: 'Me' }, { idx: 4, number: '44', name: 'Ann Lee', team_name: '<i>Lee</i> Racing',
      class_color: '#FFDA59' }]
  };
}

function start(section) {
  RUNS.splice(0).forEach(function (r) { r.stop(); });
  var wrap = document.createElement('div');
  wrap.style.cssText = 'display: none; position: absolute; left: 0; top: 0;';
  var panel = document.createElement('div');
  panel.style.margin = '4px 8px';
  wrap.appendChild(panel);
  document.body.appendChild(wrap);
  var bridge = pageTest.overlayShell('radio', section);
  var WS = pageTest.feedSockets();
  var page = RadioView.start({ invoke: bridge.invoke, WebSocket: WS, wrap: wrap, panel: panel });
  var t = 500;
  var timer = null;
  var run = {
    page: page, bridge: bridge, panel: panel, wrap: wrap,
    // Frames 50 ms apart, each 0.1 s of session time later, with `talker` on the radio.
    talk: function (talker) {
      if (timer !== null) clearInterval(timer);
      timer = setInterval(function () {
        t += 0.1;
        WS.send(frame(Math.round(t * 10) / 10, talker));
      }, 50);
    },
    q: function (s) { return panel.querySelector(s); },
    reports: function () { return bridge.named('overlay_report').map(function (c) { return c.args.notice; }); },
    stop: function () {
      if (timer !== null) clearInterval(timer);
      page.stop();
      wrap.remove();
    }
  };
  RUNS.push(run);
  return run;
}

pageTest.test('the talking row keeps its pulsing microphone while the timer counts', function (t) {
  var run;
  var row;
  var mic;
  var pulse;
  return pageTest.styles(['runtime/theme.css', 'radio/radio.css', 'runtime/small_page.css']).then(function () {
    run = start({});
    run.talk(4);
    return t.waitFor(function () { return run.q('.rd-timer .rd-pill-value'); }, 8000, 'the talking row');
  }).then(function () {
    row = run.q('.rd-talking');
    mic = run.q('.rd-talking .rd-mic');
    t.equal(run.q('.rd-talking .rd-name').textContent, 'Ann Lee');
    t.equal(run.q('.rd-talking .rd-team').textContent, '<i>Lee</i> Racing', 'a team name is text');
    t.equal(run.q('.rd-channel .rd-pill-value').textContent, 'Team');
    t.equal(run.q('.rd-badge').textContent, '#44');
    pulse = mic.getAnimations()[0];
    t.assert(pulse && pulse.animationName === 'rd-pulse', 'the microphone pulses');
    return t.waitFor(function () { return run.q('.rd-timer .rd-pill-value').textContent === '0:03'; }, 8000, 'the timer at 0:03');
  }).then(function () {
    t.assert(run.q('.rd-talking') === row, 'the same row');
    t.assert(run.q('.rd-talking .rd-mic') === mic, 'the same microphone');
    t.assert(mic.getAnimations()[0] === pulse && pulse.playState === 'running', 'the same animation, running');
    t.assert(pulse.currentTime >= 1000, 'never started over: ' + pulse.currentTime);
    return t.waitFor(function () { return run.reports().indexOf('radio: talking') >= 0; }, 5000, 'the talking report');
  });
});

pageTest.test('Hide when idle draws nothing and reports the overlay on, until someone talks', function (t) {
  var run;
  return pageTest.styles(['runtime/theme.css', 'radio/radio.css', 'runtime/small_page.css']).then(function () {
    run = start({ features: { hide_idle: true } });
    run.talk(-1);
    return t.waitFor(function () { return run.reports().indexOf('radio: hidden_idle') >= 0; }, 8000, 'the idle report');
  }).then(function () {
    t.equal(run.q('.rd-panel'), null, 'nothing drawn');
    run.talk(4);
    return t.waitFor(function () { return run.q('.rd-talking'); }, 8000, 'the talker');
  }).then(function () {
    t.assert(run.wrap.style.display !== 'none', 'shown');
    run.stop();
  });
});
