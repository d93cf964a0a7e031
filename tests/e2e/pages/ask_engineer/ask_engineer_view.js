// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/glass_shared.js ask_engineer/ask_engineer_grammar.js ask_engineer/ask_engineer_logic.js ask_engineer/ask_engineer_gate.js ask_engineer/ask_engineer_answers.js ask_engineer/ask_engineer_context.js ask_engineer/ask_engineer_run.js ask_engineer/ask_engineer_features.js ask_engineer/ask_engineer_demo.js ask_engineer/ask_engineer_render.js ask_engineer/ask_engineer_session.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js ask_engineer/ask_engineer_view.js
// The Engineer's page in an overlay window, against a fake bridge and a scripted core:
// the window is fitted to the full bar, what was heard shows as text, the radio click
// plays once per open and close, only while answers are spoken, and while it listens
// the bar drawn stays in place: the meter and the texts change in it.

function pageStyles() { return pageTest.styles(['runtime/theme.css', 'ask_engineer/ask_engineer.css', 'ask_engineer/ask_engineer_page.css']); }

var RUNS = [];

function start(section) {
  RUNS.splice(0).forEach(function (r) { r.stop(); });
  var host = pageTest.overlayHost();
  var key = { down: false };
  var bridge = pageTest.overlayShell('ask_engineer', section || {}, { ask_key_down: function () { return key.down; } });
  var core = { on: true, seq: 0, phase: 'idle', result: {}, speaking: false, cloud: { wanted: false, ready: false } };
  var run = { bridge: bridge, panel: host.panel, core: core, ops: [], key: key };
  function fetch(url) {
    var op = url.split('/ombrik/engineer/')[1].split('?')[0];
    run.ops.push(op);
    var body = { ok: true };
    if (op === 'state') body = core;
    if (op === 'listen') {
      core.seq += 1;
      core.phase = 'listening';
      body = { seq: core.seq };
    }
    var copy = JSON.parse(JSON.stringify(body));
    return Promise.resolve({ ok: true, json: function () { return Promise.resolve(copy); } });
  }
  run.page = AskEngineerView.start({ invoke: bridge.invoke, WebSocket: pageTest.feedSockets(), wrap: host.wrap, panel: host.panel,
    fetch: fetch });
  run.press = function () { window.OmbrikScroll('reset'); };
  run.count = function (op) { return run.ops.filter(function (o) { return o === op; }).length; };
  run.stop = function () {
    run.page.stop();
    host.wrap.remove();
  };
  RUNS.push(run);
  return run;
}

function listening(t, run) {
  return t.waitFor(function () { return run.page.run.isOn(); }, 10000, 'the first state').then(function () {
    run.fitsAtPress = run.bridge.named('overlay_fit').length;
    run.press();
    return t.waitFor(function () { return run.page.run.state().phase === 'listening' && run.panel.querySelector('.ae-frame'); },
      10000, 'the listening bar');
  });
}

pageTest.test('the window is fitted to the full bar, never to the half-grown one', function (t) {
  var run;
  return pageStyles().then(function () {
    run = start();
    return listening(t, run);
  }).then(function () {
    var frame = run.panel.querySelector('.ae-frame');
    t.assert(frame.classList.contains('ae-grow'), 'the bar grows in');
    return t.waitFor(function () { return frame.getAnimations().length === 0; }, 10000, 'the grow to end');
  }).then(function () {
    var full = run.panel.getBoundingClientRect();
    t.equal(Math.round(full.width), 592, 'the bar with its border');
    // Every fit since the key was pressed is the full bar's.
    var fits = run.bridge.named('overlay_fit').slice(run.fitsAtPress).map(function (c) { return [c.args.cssW, c.args.cssH]; });
    var want = [Math.ceil(full.right + 8), Math.ceil(full.bottom + 8)];
    t.assert(fits.length > 0, 'a fit for the bar');
    t.equal(fits.filter(function (f) { return f[0] !== want[0] || f[1] !== want[1]; }), [], 'fits of a part-grown bar');
  });
});

pageTest.test('a heard text with markup shows as text', function (t) {
  var run;
  return pageStyles().then(function () {
    run = start({ features: { builtin_only: true } });
    return listening(t, run);
  }).then(function () {
    run.core.phase = 'heard';
    run.core.result = { heard: '<img src=x onerror="window.__aeHit=1"><b>bold</b>', why: 'heard' };
    return t.waitFor(function () { return run.page.run.state().phase === 'note' && run.panel.querySelector('.ae-question'); },
      10000, 'the set-questions-only note');
  }).then(function () {
    var q = run.panel.querySelector('.ae-question');
    t.equal(q.textContent, '«<img src=x onerror="window.__aeHit=1"><b>bold</b>»', 'the question');
    t.equal([run.panel.querySelectorAll('img, b').length, window.__aeHit], [0, undefined], 'no markup made');
  });
});

pageTest.test('one click per open and close, only while answers are spoken', function (t) {
  var run;
  function openAndClose(section) {
    run = start(section);
    return listening(t, run).then(function () {
      run.press();
      return t.waitFor(function () { return run.count('stop') === 1; }, 10000, 'the stop');
    });
  }
  return openAndClose({}).then(function () {
    t.equal(run.page.clicks(), 2, 'spoken');
    // Between clicks the sound stops running.
    return t.waitFor(function () { return run.page.audioState() === 'suspended'; }, 10000, 'the sound suspended');
  }).then(function () {
    return openAndClose({ features: { speak_answer: false } });
  }).then(function () {
    t.equal(run.page.clicks(), 0, 'not spoken');
  });
});

pageTest.test('while listening the meter and the texts change in the bar drawn, never a new one', function (t) {
  var run, drawn;
  function meter(text) {
    return t.waitFor(function () {
      var m = run.panel.querySelector('.ae-lvl-text');
      return m && m.textContent === text;
    }, 10000, 'the meter at ' + text);
  }
  return pageStyles().then(function () {
    run = start();
    run.core.audio = { live: { db: -30 } };
    run.key.down = true;
    return listening(t, run);
  }).then(function () {
    drawn = ['.ae-frame', '.ae-text', '.ae-lvl-fill'].map(function (s) { return run.panel.querySelector(s); });
    return meter('-30 dB');
  }).then(function () {
    run.core.audio = { live: { db: -12, peak_db: -6 } };
    return meter('-12 dB');
  }).then(function () {
    // Held past the hold time, the prompt turns to the release hint.
    return t.waitFor(function () { return /release/.test(run.panel.querySelector('.ae-text').textContent); }, 10000,
      'the held prompt');
  }).then(function () {
    t.equal(drawn.map(function (n) { return run.panel.contains(n); }), [true, true, true], 'the nodes drawn at the open');
    t.equal(drawn[2].style.width, '80%', 'the meter at -12 dB');
    run.key.down = false;
    return t.waitFor(function () { return run.count('stop') === 1; }, 10000, 'the stop at the release');
  });
});
