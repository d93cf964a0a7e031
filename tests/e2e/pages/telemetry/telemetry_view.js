// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/glass_shared.js telemetry/telemetry_features.js telemetry/telemetry_ref.js telemetry/telemetry_logic.js telemetry/telemetry_demo.js telemetry/telemetry_render.js telemetry/telemetry_session.js telemetry/telemetry_box.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js telemetry/telemetry_view.js
// The Telemetry's page in an overlay window, against a fake bridge, a feed socket the
// test drives, a fake core for the reference routes and a recording audio context: the
// inputs row takes new samples in place, the beeps play at the brake and gas points (and
// never on an OBS page or in move mode), and a clean lap is kept as the best.

function pageStyles() {
  return pageTest.styles(['runtime/theme.css', 'telemetry/telemetry.css', 'telemetry/telemetry_page.css']);
}

var TRACK = TelemetryDemo.TRACK;
var LEN = TelemetryDemo.LEN;

function frame(t, m, over) {
  return Object.assign({
    type: 'frame', t: t, player_idx: 0, player_mode: 'in_car', is_on_track: true, is_replay: false, cam_car_idx: 0,
    player_lap_dist_pct: Math.round((m % LEN) / LEN * 1e6) / 1e6, speed_ms: 50, track_id: TRACK.track_id,
    track_name: TRACK.track_name, car_path: TRACK.car_path, car_name: TRACK.car_name, track_length_m: LEN,
    session: { session_id: 5, session_num: 0, state: 'racing', session_type: 'Practice' },
    inputs: { throttle: 1, brake: 0, clutch: 0, steer_rad: 0, gear: 4, rpm: 7000, lap: 2 },
    cars: [{ idx: 0, lap: 2, last_lap_s: 99, pit_status: 'track', on_pit_road: false }]
  }, over || {});
}

// A recording Web Audio context: every tone's frequency, in order.
function fakeAudio() {
  var tones = [];
  var param = function () { return { setValueAtTime: function () {}, linearRampToValueAtTime: function () {},
    exponentialRampToValueAtTime: function () {} }; };
  var ctx = {
    currentTime: 0, state: 'running', destination: {},
    createOscillator: function () {
      return { type: '', connect: function () {}, start: function () {}, stop: function () {},
        frequency: { setValueAtTime: function (f) { tones.push(f); } } };
    },
    createGain: function () { return { gain: param(), connect: function () {} }; }
  };
  return { tones: tones, make: function () { return ctx; } };
}

// The core's two reference routes, over the list of stored references given.
function fakeCore(refs) {
  var asked = [];
  function answer(body) {
    return Promise.resolve({ ok: true, status: 200, json: function () { return Promise.resolve(JSON.parse(JSON.stringify(body))); } });
  }
  return {
    asked: asked,
    fetch: function (url) {
      asked.push(url);
      if (/\/ombrik\/telemetry\/refs$/.test(url)) return answer({ refs: refs.map(function (r) { return r.meta; }) });
      var m = /\/ombrik\/telemetry\/ref\/([^/]+)$/.exec(url);
      var hit = m && refs.filter(function (r) { return r.meta.id === decodeURIComponent(m[1]); })[0];
      return hit ? answer(hit) : Promise.resolve({ ok: false, status: 404 });
    }
  };
}

var RUNS = [];

function start(section, opts) {
  var o = opts || {};
  RUNS.splice(0).forEach(function (r) { r.stop(); });
  var host = pageTest.overlayHost('4px 8px 4px 8px');
  var bridge = pageTest.overlayShell('telemetry', section, Object.assign({
    overlay_edit_state: function () { return o.editing === true; },
    telemetry_ref_save: function () { return JSON.stringify({ ok: true }); }
  }, o.answers || {}));
  var WS = pageTest.feedSockets();
  var audio = fakeAudio();
  var core = fakeCore(o.refs || []);
  var page = TelemetryView.start({ invoke: bridge.invoke, WebSocket: WS, wrap: host.wrap, panel: host.panel,
    fetch: core.fetch, audioContext: audio.make, raf: o.raf, setTimeout: o.setTimeout, clearTimeout: o.clearTimeout, now: o.now });
  var run = {
    page: page, bridge: bridge, panel: host.panel, audio: audio, core: core,
    send: function (f) { WS.send(f); },
    sample: function (q) {
      WS.made[WS.made.length - 1].onmessage({ data: JSON.stringify(Object.assign({ type: 'inputs', source: 'player' }, q)) });
    },
    q: function (s) { return host.panel.querySelector(s); },
    reports: function (prefix) {
      return bridge.named('overlay_report').map(function (c) { return c.args.notice; })
        .filter(function (n) { return n.indexOf(prefix) === 0; });
    },
    stop: function () {
      page.stop();
      page.screen.stop();
      host.wrap.remove();
    }
  };
  RUNS.push(run);
  return run;
}

// The same frame every 50 ms until the condition holds: the reference is chosen on a
// frame after the list came.
function holdUntil(t, run, f, cond, what) {
  var timer = setInterval(function () { run.send(f); }, 50);
  run.send(f);
  return t.waitFor(cond, 8000, what).then(function (v) { clearInterval(timer); return v; },
    function (e) { clearInterval(timer); throw e; });
}

// Frames every `step` metres from `from` to `to`, 0.1 s apart, each answered by a draw.
function driveTo(t, run, from, to, step, over) {
  var m = from;
  var clock = 100;
  return new Promise(function (resolve) {
    (function next() {
      if (m > to) { resolve(clock); return; }
      run.send(frame(clock, m, typeof over === 'function' ? over(m) : over));
      m += step;
      clock = Math.round((clock + 0.1) * 1000) / 1000;
      run.page.draw();
      setTimeout(next, 5);
    })();
  });
}

pageTest.test('new input samples change the inputs row in place, never the panel', function (t) {
  var run;
  var card;
  var fill;
  return pageStyles().then(function () {
    run = start({ view: 'inputs' });
    run.send(frame(100, 500));
    return t.waitFor(function () { return run.q('[data-tm="brake"] .tm-pv'); }, 8000, 'the inputs row');
  }).then(function () {
    t.equal(run.q('[data-tm="brake"] .tm-pv').textContent, '0');
    card = run.q('.tm');
    fill = run.q('[data-tm="brake"] .tm-fill');
    var i = 0;
    var timer = setInterval(function () {
      i += 1;
      run.sample({ t: 100 + i / 60, inputs: { throttle: 0, brake: 0.72, gear: 3, steer_rad: 0.5 }, speed_ms: 40,
        player_lap_dist_pct: 0.14 });
    }, 16);
    return t.waitFor(function () { return run.q('[data-tm="brake"] .tm-pv').textContent === '72'; }, 5000, 'the new brake')
      .then(function () { clearInterval(timer); }, function (e) { clearInterval(timer); throw e; });
  }).then(function () {
    t.equal(run.q('.tm') === card, true, 'the same card');
    t.equal(run.q('[data-tm="brake"] .tm-fill') === fill, true, 'the same fill, taller');
    t.equal(fill.style.height, '72%');
    t.equal(run.q('[data-tm="throttle"] .tm-pv').textContent, '0');
    t.equal(run.q('[data-tm="gear"] .tm-gv').textContent, '3');
    t.equal(run.q('.tm-deg').textContent, 'L 29\u00B0');
    t.assert(run.q('.tm-tr-brk').getAttribute('d').length > 0, 'the brake trace is drawn');
    run.stop();
  });
});

pageTest.test('animation frames are asked for only while input samples come', function (t) {
  var asked = 0;
  var frames = 0;
  var run;
  var sampler = null;
  var framer = null;
  function raf(cb) { asked += 1; return window.requestAnimationFrame(cb); }
  // Frames keep coming 10 times a second throughout; `frames` counts them. The animation
  // frames asked for over five frames, from `after` frames on.
  function askedOver(after) {
    var from = frames + after;
    var sent = 0;
    return t.waitFor(function () { return frames >= from; }, 5000, 'frame ' + from).then(function () {
      sent = asked;
      return t.waitFor(function () { return frames >= from + 5; }, 5000, 'five more frames');
    }).then(function () { return asked - sent; });
  }
  return pageStyles().then(function () {
    run = start({ view: 'inputs' }, { raf: raf });
    framer = setInterval(function () { frames += 1; run.send(frame(100 + frames / 10, 500 + frames)); }, 100);
    return t.waitFor(function () { return run.q('[data-tm="brake"] .tm-pv'); }, 8000, 'the inputs row');
  }).then(function () {
    return askedOver(1);
  }).then(function (n) {
    t.equal(n, 0, 'frames alone ask for no animation frame');
    var before = asked;
    var i = 0;
    sampler = setInterval(function () {
      i += 1;
      run.sample({ t: 1000 + i / 60, inputs: { throttle: 0, brake: 0.72, gear: 3, steer_rad: 0.5 }, speed_ms: 40,
        player_lap_dist_pct: 0.14 });
    }, 16);
    return t.waitFor(function () { return run.q('[data-tm="brake"] .tm-pv').textContent === '72' && asked - before > 3; }, 5000,
      'the row played back on animation frames');
  }).then(function () {
    clearInterval(sampler);
    sampler = null;
    // Once the samples stop, the row settles and the asking stops.
    return askedOver(3);
  }).then(function (n) {
    t.equal(n, 0, 'no animation frame after the samples stopped');
  }).then(function () {
    clearInterval(framer);
    run.stop();
  }, function (e) {
    clearInterval(framer);
    if (sampler) clearInterval(sampler);
    throw e;
  });
});

pageTest.test('a card drawn while samples come carries the inputs row as the loop shows it, not the newest sample', function (t) {
  // The page's clock moves only when the test moves it, the animation frames come when
  // the test says, and the loop's backstop timer never: how far the loop plays the row
  // back depends on nothing but the samples' times.
  var clock = 5e6;
  var queued = [];
  function raf(cb) { queued.push(cb); return queued.length; }
  function flush() { queued.splice(0).forEach(function (cb) { cb(performance.now()); }); }
  var run;
  var k = 0;
  function brake() { return Number(run.q('[data-tm="brake"] .tm-pv').textContent); }
  // Each turn: 1/60 s on, a sample of that moment (the brake 5 % further on), then the
  // animation frame.
  function turn() {
    k += 1;
    clock += 1000 / 60;
    run.sample({ t: 1000 + k / 60, inputs: { throttle: 0, brake: k * 5 / 100, gear: 3, steer_rad: 0 }, speed_ms: 40,
      player_lap_dist_pct: 0.14 });
    flush();
  }
  return pageStyles().then(function () {
    run = start({ view: 'inputs' }, { raf: raf, setTimeout: function () { return 0; }, clearTimeout: function () {},
      now: function () { return clock; } });
    run.send(frame(1000, 500));
    return t.waitFor(function () { return run.q('[data-tm="brake"] .tm-pv'); }, 8000, 'the inputs row');
  }).then(function () {
    while (k < 15) turn();
    var newest = k * 5;
    // In the garage the card is drawn again, larger, at once after the last sample; the
    // loop's next step at the same moment finds the row as drawn.
    run.send(frame(1000 + k / 60, 520, { is_on_track: false }));
    run.page.draw();
    t.assert(!!run.q('.tm-expanded'), 'drawn again, expanded');
    var drawn = brake();
    t.equal(drawn, newest - 15, 'the drawn card shows the row played back 50 ms (three samples) behind the newest');
    flush();
    t.equal(brake(), drawn, 'the step shows the same');
    t.equal(run.q('[data-tm="brake"] .tm-fill').style.height, drawn + '%');
    run.stop();
  });
});

pageTest.test('beeps: 440 Hz at a brake point, 880 then 1175 Hz where the reference is back on the throttle', function (t) {
  var ref = TelemetryDemo.reference();
  var corners = OmbrikTelemetryRef.corners(ref, LEN);
  var t5 = corners.filter(function (c) { return c.id === 'T5'; })[0];
  var run;
  return pageStyles().then(function () {
    run = start({ view: 'coach', features: { audio_cues: true }, audio_volume_pct: 80 }, { refs: [ref] });
    return holdUntil(t, run, frame(100, t5.brakeM - 100), function () { return run.q('.tm-cue'); },
      'the coach against the reference');
  }).then(function () {
    t.equal(run.audio.tones, [], 'nothing before the brake point');
    return driveTo(t, run, t5.brakeM - 40, t5.brakeM + 10, 10);
  }).then(function () {
    return t.waitFor(function () { return run.audio.tones.length >= 1; }, 5000, 'the brake beep');
  }).then(function () {
    t.equal(run.audio.tones, [440]);
    t.equal(run.reports('telemetry: cue '), ['telemetry: cue brake T5']);
    return driveTo(t, run, t5.backM - 20, t5.backM + 10, 10);
  }).then(function () {
    return t.waitFor(function () { return run.audio.tones.length >= 3; }, 5000, 'the gas beeps');
  }).then(function () {
    t.equal(run.audio.tones, [440, 880, 1175]);
    run.stop();
  });
});

pageTest.test('no beep on an OBS page or in move mode', function (t) {
  var ref = TelemetryDemo.reference();
  var t5 = OmbrikTelemetryRef.corners(ref, LEN).filter(function (c) { return c.id === 'T5'; })[0];
  var section = { view: 'coach', features: { audio_cues: true }, audio_volume_pct: 80 };
  var runs = [];
  function through(run) {
    return holdUntil(t, run, frame(100, t5.brakeM - 100), function () { return run.page.refs.ref(); }, 'the reference')
      .then(function () { return driveTo(t, run, t5.brakeM - 40, t5.backM + 10, 10); })
      .then(function () { t.assert(run.q('.tm-cue'), 'the coach was drawn against the reference'); });
  }
  return pageStyles().then(function () {
    window.__OMBRIK_OBS__ = true;
    var obs = start(section, { refs: [ref] });
    delete window.__OMBRIK_OBS__;
    runs.push(obs);
    return through(obs);
  }).then(function () {
    t.equal(runs[0].audio.tones, [], 'an OBS page stays silent');
    t.equal(runs[0].reports('telemetry: cue '), []);
    var moving = start(section, { refs: [ref], editing: true });
    runs.push(moving);
    return through(moving);
  }).then(function () {
    t.equal(runs[1].audio.tones, [], 'move mode stays silent');
    runs[1].stop();
  });
});

pageTest.test('a clean lap is kept as the best lap of its track and car, and reported', function (t) {
  var run;
  return pageStyles().then(function () {
    run = start({ view: 'brake' });
    return driveTo(t, run, 2, LEN + 40, 30);
  }).then(function () {
    return t.waitFor(function () { return run.bridge.named('telemetry_ref_save').length; }, 5000, 'the save');
  }).then(function () {
    var saves = run.bridge.named('telemetry_ref_save');
    t.equal(saves.length, 1);
    t.equal(saves[0].args.id, 'ombrik-best-id-9001-ombrikgt3');
    var stored = JSON.parse(saves[0].args.json);
    t.equal(OmbrikTelemetryRef.check(stored) !== null, true, 'the file passes the check');
    t.equal([stored.meta.name, stored.meta.source, stored.meta.track_id, stored.meta.car_path],
      ['My best (lap 2)', 'ombrik', 9001, 'ombrikgt3']);
    return t.waitFor(function () { return run.reports('telemetry: kept your best lap').length; }, 5000, 'the report');
  }).then(function () {
    t.equal(run.reports('telemetry: kept your best lap')[0],
      'telemetry: kept your best lap here as a reference (' + TelemetryLogic.lapTime(JSON.parse(
        run.bridge.named('telemetry_ref_save')[0].args.json).meta.lap_s) + ')');
    // A slower lap at another track is that track's first: kept under its own id.
    var other = { track_id: 9002, session: { session_id: 6, session_num: 0, state: 'racing', session_type: 'Practice' } };
    return driveTo(t, run, 2, LEN + 40, 20, other);
  }).then(function () {
    return t.waitFor(function () { return run.bridge.named('telemetry_ref_save').length === 2; }, 5000, 'the second save');
  }).then(function () {
    var saves = run.bridge.named('telemetry_ref_save');
    t.equal(saves[1].args.id, 'ombrik-best-id-9002-ombrikgt3');
    t.assert(JSON.parse(saves[1].args.json).meta.lap_s > JSON.parse(saves[0].args.json).meta.lap_s, 'the slower lap');
    run.stop();
  });
});

// Every line segment of a drawn trace in the trace box's own fractions (x 0..1 across,
// y in the drawing's units), per pedal; the strip's slide is taken into account.
function drawnSegments(box) {
  var run = box.querySelector('[data-tm-trace]').firstChild;
  var m = /translateX\((-?[\d.]+)%\)/.exec(run.style.transform);
  var shift = m ? parseFloat(m[1]) : 0;
  var width = parseFloat(run.querySelector('svg').getAttribute('viewBox').split(' ')[2]);
  var out = { 'tm-tr-thr': [], 'tm-tr-brk': [], 'tm-tr-clu': [] };
  Array.prototype.forEach.call(run.querySelectorAll('path'), function (p) {
    var at = null;
    var re = /([ML])(-?[\d.]+) (-?[\d.]+)/g;
    var g;
    while ((g = re.exec(p.getAttribute('d')))) {
      var pt = [(parseFloat(g[2]) / width + shift / 100) * 2, parseFloat(g[3])];
      if (g[1] === 'L' && at) out[p.getAttribute('class')].push([at[0], at[1], pt[0], pt[1]]);
      at = pt;
    }
  });
  Object.keys(out).forEach(function (k) { out[k].sort(function (a, b) { return a[0] - b[0] || a[2] - b[2]; }); });
  return out;
}

// The segments the trace points stand for: consecutive points with values.
function pointSegments(points) {
  var out = { 'tm-tr-thr': [], 'tm-tr-brk': [], 'tm-tr-clu': [] };
  [['tm-tr-thr', 1], ['tm-tr-brk', 2], ['tm-tr-clu', 3]].forEach(function (c) {
    for (var i = 1; i < points.length; i++) {
      var a = points[i - 1];
      var b = points[i];
      if (a[c[1]] === null || b[c[1]] === null) continue;
      out[c[0]].push([a[0], (1 - a[c[1]]) * 46 + 1, b[0], (1 - b[c[1]]) * 46 + 1]);
    }
    out[c[0]].sort(function (x, y) { return x[0] - y[0] || x[2] - y[2]; });
  });
  return out;
}

function sameSegments(got, want) {
  return Object.keys(want).every(function (k) {
    return got[k].length === want[k].length && want[k].every(function (s, i) {
      var o = got[k][i];
      return Math.abs(o[0] - s[0]) < 0.003 && Math.abs(o[2] - s[2]) < 0.003 && Math.abs(o[1] - s[1]) < 0.2 &&
        Math.abs(o[3] - s[3]) < 0.2;
    });
  });
}

pageTest.test('the trace kept up sample after sample shows what a fresh drawing and the points show', function (t) {
  return pageStyles().then(function () {
    var rec = TelemetryLogic.recorder();
    var st = TelemetryFeatures.normalize({ view: 'inputs' });
    var hosts = [pageTest.overlayHost('0px'), pageTest.overlayHost('0px')];
    var kept = hosts[0].panel;
    var fresh = hosts[1].panel;
    var clock = 100;
    var n = 0;
    var held = [];
    var bad = [];
    function check(what) {
      var f = frame(clock, 500);
      var view = TelemetryLogic.compute(f, { view: 'inputs' }, { rec: rec, now: clock * 1000 });
      view.inputs = TelemetryLogic.inputsOf(f, rec, st, 'metric', false);
      if (!kept.firstChild) TelemetryRender.draw(document, kept, view);
      TelemetryRender.tick(kept, view);
      fresh.__tmHtml = null;
      TelemetryRender.draw(document, fresh, view);
      var want = pointSegments(view.inputs.trace);
      if (!sameSegments(drawnSegments(kept), want)) bad.push('kept up, ' + what + ' at ' + clock);
      if (!sameSegments(drawnSegments(fresh), want)) bad.push('fresh, ' + what + ' at ' + clock);
    }
    // Samples at 60 Hz over 19 s (the strip starts again twice), each drawn: a brake tap,
    // pedals missing for a while, a sample now and then arriving late (after the next one,
    // or a stab of the brake 2.5 s late, into a second drawn long before); then the session starts again with
    // the clock 30 s back.
    function sample(what, pedals) {
      n += 1;
      clock = Math.round((clock + 1 / 60) * 1000) / 1000;
      var q = { source: 'player', t: clock, inputs: pedals };
      if (n % 74 === 0) q.inputs = { throttle: 0, brake: 1, clutch: 0 };
      if (n % 37 === 0) { held.push({ q: q, due: n + (n % 74 === 0 ? 150 : 1) }); return; }
      rec.fast(q);
      held = held.filter(function (h) {
        if (h.due > n) return true;
        rec.fast(h.q);
        return false;
      });
      check(what);
    }
    for (var i = 0; i < 19 * 60; i++) {
      var pedals = { throttle: Math.round((0.5 + 0.5 * Math.sin(i / 25)) * 1000) / 1000,
        brake: i % 300 === 150 ? 1 : Math.max(0, Math.round(Math.cos(i / 40) * 1000) / 1000), clutch: i % 200 < 20 ? 0.4 : 0 };
      if (i >= 400 && i < 410) pedals = { clutch: 0.2 };
      sample('driving', pedals);
    }
    rec.reset();
    clock -= 30;
    for (var j = 0; j < 3 * 60; j++) sample('after the session started again', { throttle: 0.3, brake: 0, clutch: 0 });
    t.equal(bad.slice(0, 5), [], 'no drawing differs from the points');
    t.assert(kept.querySelectorAll('[data-tm-trace] g').length <= 10, 'seconds gone from the trace are taken away');
    hosts.forEach(function (h) { h.wrap.remove(); });
  });
});

pageTest.test('a gear shift flashes the gear box in place, the card is not built again', function (t) {
  var run;
  var card;
  var gear;
  function at(clock, g) {
    run.send(frame(clock, 500 + clock, { inputs: { throttle: 1, brake: 0, clutch: 0, steer_rad: 0, gear: g, rpm: 7000, lap: 2 } }));
    run.page.draw();
    return ['up', 'down'].filter(function (d) { return gear.classList.contains('tm-flash-' + d); }).join('');
  }
  return pageStyles().then(function () {
    run = start({ view: 'inputs' });
    run.send(frame(100, 500));
    return t.waitFor(function () { return run.q('[data-tm="gear"]'); }, 8000, 'the inputs row');
  }).then(function () {
    card = run.q('.tm');
    gear = run.q('[data-tm="gear"]');
    // Fourth gear, then fifth held for 0.15 s: the shift counts and flashes, and is over
    // 0.3 s after it was first seen; then back down to fourth.
    var seen = [[100.1, 4], [100.2, 5], [100.35, 5], [100.6, 5], [100.7, 4], [100.85, 4], [101.5, 4]].map(function (s) {
      return at(s[0], s[1]);
    });
    t.equal(seen, ['', '', 'up', '', '', 'down', '']);
    t.equal(run.q('.tm') === card && run.q('[data-tm="gear"]') === gear, true, 'the same card and gear box throughout');
    t.equal(gear.querySelector('.tm-gv').textContent, '4');
    run.stop();
  });
});
