// modules: runtime/theme.js runtime/registry_shared.js runtime/cells_shared.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js
// The overlay view loop and the corner grips in an overlay window, run by a small
// fixture family against a fake bridge and a feed socket the test drives.

var GRIP_CSS = 'ombrik://localhost/runtime/overlay_resize.css';

function linkGripCss() {
  if (document.querySelector('link[data-test-grips]')) return Promise.resolve();
  return new Promise(function (resolve, reject) {
    var l = document.createElement('link');
    l.rel = 'stylesheet';
    l.href = GRIP_CSS;
    l.setAttribute('data-test-grips', '');
    l.onload = function () { resolve(); };
    l.onerror = function () { reject(new Error('overlay_resize.css could not be loaded')); };
    document.head.appendChild(l);
  });
}

// The process's commands as the loop uses them; `editing` and `locked` answer as set.
function fakeBridge(section) {
  var b = pageTest.overlayShell('fixture', section, {
    overlay_edit_state: function (args, shell) { return shell.editing; },
    overlay_locked: function (args, shell) { return shell.locked; },
    overlay_fit: [800, 600],
    overlay_resize_begin: [100, 200]
  });
  b.editing = false;
  b.locked = false;
  return b;
}

// A family of one panel of fixed size: it draws the frame's number, and throws on a
// frame marked `boom`.
function fixtureFamily(counts, extra) {
  return Object.assign({
    kind: 'fixture',
    build: function (settings, theme, opts) {
      counts.builds += 1;
      var f = opts.frame;
      if (f && f.boom) throw new Error('boom');
      var pct = typeof settings.size_pct === 'number' ? settings.size_pct : 100;
      return {
        view: { visible: true, show: true, why: '', scale: pct / 100, opacity: 1, textScale: 1, label: f ? 'frame ' + f.t : 'none' },
        colors: { accent: '#FF2BD6' }
      };
    },
    draw: function (result, panel) {
      counts.paints += 1;
      panel.textContent = result.view.label;
    },
    describe: function (view) { return { rows: 1, cars: 0, what: view.label }; }
  }, extra || {});
}

// A loop on its own wrap and panel: the panel is 200 x 60 CSS px at 10, 10 inside the wrap.
// `env`: more of the loop's surroundings (a clock and a pause of the test's own).
function startLoop(bridge, family, env) {
  var wrap = document.createElement('div');
  wrap.style.cssText = 'position:absolute;left:0;top:0;';
  var panel = document.createElement('div');
  panel.style.cssText = 'position:absolute;left:10px;top:10px;width:200px;height:60px;margin:0;overflow:hidden;';
  wrap.appendChild(panel);
  document.body.appendChild(wrap);
  var WS = pageTest.feedSockets();
  var loop = OmbrikView.run(family, Object.assign({ invoke: bridge.invoke, WebSocket: WS, wrap: wrap, panel: panel }, env));
  return {
    loop: loop, wrap: wrap, panel: panel, send: WS.send, sockets: WS.made,
    stop: function () {
      loop.stop();
      wrap.remove();
      document.body.classList.remove('editing');
    }
  };
}

function press(target, button, x, y, type) {
  target.dispatchEvent(new PointerEvent(type || 'pointerdown', {
    bubbles: true, cancelable: true, button: button, pointerId: 7, isPrimary: true,
    screenX: x || 0, screenY: y || 0, clientX: x || 0, clientY: y || 0
  }));
}

// One turn of the event loop, so answers already given have been handled.
function nextTask() { return new Promise(function (r) { setTimeout(r, 0); }); }

// The loop's clock and its redraw cap on a clock the test moves: a frame every 20 ms of
// it for 2.3 s.
pageTest.test('a report goes out at most once a second while the view changes every frame', function (t) {
  var clock = pageTest.heldClock();
  var bridge = fakeBridge();
  var counts = { builds: 0, paints: 0 };
  var run = startLoop(bridge, fixtureFamily(counts), { now: clock.now, pause: clock.pause });
  var reportedAt = [];
  function noteReports() {
    while (reportedAt.length < bridge.named('overlay_report').length) reportedAt.push(clock.t);
  }
  var n = 0;
  return t.waitFor(function () { return run.loop.state().ready; }, 10000, 'the settings').then(function () {
    noteReports();
    for (var ms = 0; ms < 2300; ms += 20) {
      clock.advance(20);
      run.send({ t: ++n });
      noteReports();
    }
    clock.advance(200);
    noteReports();
    t.equal(run.panel.textContent, 'frame ' + n, 'the last frame drawn');
    var reports = bridge.named('overlay_report');
    t.assert(counts.paints >= 5, 'the view changed on many frames: ' + counts.paints);
    t.assert(reports.length >= 2 && reports.length <= 4, 'reports: ' + reports.length);
    for (var i = 1; i < reportedAt.length; i++) {
      t.assert(reportedAt[i] - reportedAt[i - 1] >= 1000, 'report gap ' + (reportedAt[i] - reportedAt[i - 1]));
    }
    t.equal(reports[0].args.rows, 1);
    t.assert(/^fixture: /.test(reports[0].args.notice), reports[0].args.notice);
  }).then(run.stop, function (e) { run.stop(); throw e; });
});

pageTest.test('colour variables are written when they change, not again with every frame', function (t) {
  var bridge = fakeBridge();
  var counts = { builds: 0, paints: 0 };
  var family = fixtureFamily(counts);
  var build = family.build;
  family.build = function (settings, theme, opts) {
    var r = build(settings, theme, opts);
    r.colors = { accent: opts.frame && opts.frame.accent || '#FF2BD6', text: '#FFFFFF' };
    return r;
  };
  var run = startLoop(bridge, family);
  var writes = [];
  var own = run.wrap.style.setProperty.bind(run.wrap.style);
  run.wrap.style.setProperty = function (k, v) {
    if (k.indexOf('--c-') === 0) writes.push(k + '=' + v);
    return own(k, v);
  };
  function shown(f) {
    run.send(f);
    return t.waitFor(function () { return run.panel.textContent === 'frame ' + f.t; }, 5000, 'frame ' + f.t);
  }
  return t.waitFor(function () { return run.loop.state().ready; }, 10000, 'the settings').then(function () {
    return shown({ t: 1, accent: '#111111' });
  }).then(function () {
    t.equal(run.wrap.style.getPropertyValue('--c-accent'), '#111111');
    writes.length = 0;
    return shown({ t: 2, accent: '#111111' });
  }).then(function () {
    t.equal(writes, [], 'the same colours: nothing written');
    return shown({ t: 3, accent: '#222222' });
  }).then(function () {
    t.equal(writes, ['--c-accent=#222222'], 'only the changed one');
    t.equal(run.wrap.style.getPropertyValue('--c-accent'), '#222222');
  }).then(run.stop, function (e) { run.stop(); throw e; });
});

// The feed waits for the core's port: another program on the default port is never read
// while the settings are on their way. A failed read falls back to the default port.
pageTest.test('the feed opens on the port the settings name, never first on the default one', function (t) {
  var rows = [
    { answer: function (ok) { ok('{"port":9123}'); }, url: 'ws://127.0.0.1:9123/' },
    { answer: function (ok, fail) { fail(new Error('no section')); }, url: 'ws://127.0.0.1:8775/' }
  ];
  return rows.reduce(function (done, row) {
    return done.then(function () {
      var bridge = fakeBridge();
      var own = bridge.invoke;
      var release;
      var core = new Promise(function (ok, fail) { release = function () { row.answer(ok, fail); }; });
      bridge.invoke = function (cmd, args) {
        if (cmd === 'read_section' && args.name === 'core') {
          bridge.calls.push({ cmd: cmd, args: args, at: Date.now() });
          return core;
        }
        return own(cmd, args);
      };
      var run = startLoop(bridge, fixtureFamily({ builds: 0, paints: 0 }));
      return t.waitFor(function () {
        return bridge.named('read_section').some(function (c) { return c.args.name === 'core'; });
      }, 10000, 'the core section asked').then(function () {
        t.equal(run.sockets.length, 0, row.url + ': no socket before the port is known');
        release();
        return t.waitFor(function () { return run.sockets.length > 0; }, 10000, 'the feed opened');
      }).then(function () {
        t.equal(run.sockets.map(function (s) { return s.url; }), [row.url]);
      }).then(run.stop, function (e) { run.stop(); throw e; });
    });
  }, Promise.resolve());
});

pageTest.test('the same drawing error is logged once and the last picture stays', function (t) {
  // Frames 150 ms apart on a clock the test moves: each one is built.
  var clock = pageTest.heldClock();
  var bridge = fakeBridge();
  var counts = { builds: 0, paints: 0 };
  var run = startLoop(bridge, fixtureFamily(counts), { now: clock.now, pause: clock.pause });
  return t.waitFor(function () { return run.loop.state().ready; }, 10000, 'the settings').then(function () {
    run.send({ t: 1 });
    clock.advance(150);
    t.equal(run.panel.textContent, 'frame 1', 'the good frame');
    var before = counts.builds;
    for (var k = 2; k <= 8; k++) {
      run.send({ t: k, boom: true });
      clock.advance(150);
    }
    t.equal(counts.builds - before, 7, 'the failing frames built');
    var errors = bridge.named('overlay_error');
    t.equal(errors.length, 1);
    t.assert(/^fixture: boom @ \S/.test(errors[0].args.msg), errors[0].args.msg);
    t.equal(run.panel.textContent, 'frame 1');
    t.equal(run.wrap.style.display, '');
  }).then(run.stop, function (e) { run.stop(); throw e; });
});

pageTest.test('only a left press in move mode starts the window drag', function (t) {
  var bridge = fakeBridge();
  var run = startLoop(bridge, fixtureFamily({ builds: 0, paints: 0 }));
  var drags = function () { return bridge.named('overlay_drag_begin').length; };
  return t.waitFor(function () { return run.loop.state().ready; }, 10000, 'the settings').then(function () {
    press(run.panel, 0);
    t.equal(drags(), 0, 'outside move mode');
    bridge.editing = true;
    return t.waitFor(function () { return document.body.classList.contains('editing'); }, 5000, 'move mode');
  }).then(function () {
    press(run.panel, 2);
    press(run.panel, 1);
    t.equal(drags(), 0, 'right and middle buttons');
    press(run.panel, 0);
    t.equal(drags(), 1, 'left button');
  }).then(run.stop, function (e) { run.stop(); throw e; });
});

pageTest.test('the window is fitted to the zoomed panel with its transparent margins', function (t) {
  var bridge = fakeBridge({ size_pct: 150 });
  var run = startLoop(bridge, fixtureFamily({ builds: 0, paints: 0 }));
  return t.waitFor(function () { return bridge.named('overlay_fit').length > 0; }, 10000, 'a fit').then(function () {
    var args = bridge.named('overlay_fit')[0].args;
    t.equal(run.wrap.style.zoom, '1.5');
    // The panel spans 10..210 x 10..70 at zoom 1: 15..315 x 15..105 on the page.
    t.equal(args, { cssW: 323, cssH: 113, inset: [15, 15, 8, 8] });
    // What the page really shows there, measured without the engine's boxes.
    t.equal(document.elementFromPoint(312, 102), run.panel);
    t.assert(document.elementFromPoint(318, 102) !== run.panel, 'nothing of the panel right of 315');
  }).then(run.stop, function (e) { run.stop(); throw e; });
});

pageTest.test('the panel margin counts among the transparent insets', function (t) {
  var bridge = fakeBridge({ size_pct: 150 });
  var run = startLoop(bridge, fixtureFamily({ builds: 0, paints: 0 }));
  run.panel.style.margin = '4px';
  return t.waitFor(function () { return bridge.named('overlay_fit').length > 0; }, 10000, 'a fit').then(function () {
    var args = bridge.named('overlay_fit')[0].args;
    // The panel spans 14..214 x 14..74 at zoom 1: 21..321 x 21..111 on the page, with
    // 6 px of margin beyond; the window adds 8.
    t.equal(args, { cssW: 335, cssH: 125, inset: [21, 21, 14, 14] });
  }).then(run.stop, function (e) { run.stop(); throw e; });
});

function grips() {
  var out = {};
  OmbrikOverlayResize.CORNERS.forEach(function (c) {
    var g = document.querySelector('.ombrik-grip-' + c);
    out[c] = g && getComputedStyle(g).display !== 'none' ? g : null;
  });
  return out;
}

function gripRun(bridge) {
  var run = startLoop(bridge, fixtureFamily({ builds: 0, paints: 0 }, { resize: { min: 50, max: 200 } }));
  return linkGripCss().then(function () {
    return pageTest.waitFor(function () { return run.loop.state().ready; }, 10000, 'the settings');
  }).then(function () {
    bridge.editing = true;
    return pageTest.waitFor(function () { return grips().br; }, 5000, 'the grips');
  }).then(function () { return run; });
}

pageTest.test('a locked overlay shows only the bottom-right grip', function (t) {
  var bridge = fakeBridge();
  bridge.locked = true;
  var run;
  return gripRun(bridge).then(function (r) {
    run = r;
    return t.waitFor(function () { var g = grips(); return g.br && !g.tl && !g.tr && !g.bl; }, 5000, 'the lock read');
  }).then(function () {
    var shown = grips();
    t.equal(Object.keys(shown).filter(function (c) { return shown[c]; }), ['br']);
    var r = run.panel.getBoundingClientRect();
    var at = document.elementFromPoint(r.left + 5, r.top + 5);
    press(at, 0, r.left + 5, r.top + 5);
    press(at, 0, r.left + 60, r.top + 40, 'pointermove');
    press(at, 0, r.left + 60, r.top + 40, 'pointerup');
    t.equal(bridge.named('overlay_resize_begin').length, 0);
    var br = shown.br.getBoundingClientRect();
    t.equal([br.right, br.bottom], [r.right, r.bottom], 'the grip sits in the corner');
  }).then(function () { run.stop(); }, function (e) { if (run) run.stop(); throw e; });
});

pageTest.test('a release without a change sends nothing', function (t) {
  var bridge = fakeBridge();
  var run;
  return gripRun(bridge).then(function (r) {
    run = r;
    var g = grips().br;
    press(g, 0, 500, 500);
    return t.waitFor(function () { return bridge.named('overlay_resize_begin').length === 1; }, 5000, 'the begin').then(nextTask).then(function () {
      press(g, 0, 500, 500, 'pointermove');
      press(g, 0, 500, 500, 'pointerup');
    });
  }).then(function () {
    t.equal(bridge.named('overlay_size_drop').length, 0);
    t.equal(bridge.named('overlay_resize_place').length, 0);
    t.equal(run.loop.resize.busy(), false);
  }).then(function () { run.stop(); }, function (e) { if (run) run.stop(); throw e; });
});

pageTest.test('a top-left drag grows the panel and keeps its bottom-right corner on the screen', function (t) {
  var bridge = fakeBridge();
  var run;
  return gripRun(bridge).then(function (r) {
    run = r;
    var g = grips().tl;
    press(g, 0, 0, 0);
    return t.waitFor(function () { return bridge.named('overlay_resize_begin').length === 1; }, 5000, 'the begin').then(nextTask).then(function () {
      press(g, 0, -60, -20, 'pointermove');
      press(g, 0, -60, -20, 'pointerup');
    });
  }).then(function () {
    t.equal(bridge.named('overlay_resize_begin')[0].args, { corner: 'tl' });
    t.equal(run.wrap.style.zoom, '1.3');
    var places = bridge.named('overlay_resize_place');
    t.assert(places.length >= 1, 'the window followed');
    // The panel's right and bottom edges, 210 and 70 at 100 %, are 273 and 91 at 130 %:
    // the window moves left and up by as much, so they stay where they were on the screen.
    t.equal(places[places.length - 1].args, { x: 100, y: 200, dx: -63, dy: -21 });
    t.equal(document.elementFromPoint(270, 88), run.panel);
    t.equal(bridge.named('overlay_size_drop').map(function (c) { return c.args; }), [{ sizePct: 130, widthPx: null, moved: true }]);
  }).then(function () { run.stop(); }, function (e) { if (run) run.stop(); throw e; });
});

pageTest.test('half a second after a release the window is fitted again, with the picture unchanged', function (t) {
  var bridge = fakeBridge();
  var run;
  var fits = function () { return bridge.named('overlay_fit'); };
  var atRelease = 0;
  return gripRun(bridge).then(function (r) {
    run = r;
    var g = grips().br;
    press(g, 0, 500, 500);
    return t.waitFor(function () { return bridge.named('overlay_resize_begin').length === 1; }, 5000, 'the begin').then(nextTask).then(function () {
      press(g, 0, 560, 520, 'pointermove');
      press(g, 0, 560, 520, 'pointerup');
      atRelease = fits().length;
    });
  }).then(function () {
    t.equal(run.wrap.style.zoom, '1.3');
    // The fits asked while the grip was held may have been refused; the last one comes
    // after the release, for the new size: 10..210 at 130 % is 13..273.
    return t.waitFor(function () { return fits().length > atRelease; }, 5000, 'a fit after the release');
  }).then(function () {
    var last = fits()[fits().length - 1];
    t.equal(last.args, { cssW: 281, cssH: 99, inset: [13, 13, 8, 8] });
    t.assert(last.at - bridge.named('overlay_size_drop')[0].at >= 400, 'half a second later');
  }).then(function () { run.stop(); }, function (e) { if (run) run.stop(); throw e; });
});

// While hide all hides the window the loop asks the stamp once a second and the move mode
// never; shown again, it asks both at once. The loop's timers run on a clock the test moves,
// half a second at a time with the answers handled in between.
pageTest.test('a hidden window asks neither the stamp nor the move mode; shown again, both at once', function (t) {
  var clock = pageTest.heldClock();
  var bridge = fakeBridge();
  var win = { document: document, location: window.location, getComputedStyle: window.getComputedStyle.bind(window),
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval, clearInterval: clock.clearInterval };
  var run = startLoop(bridge, fixtureFamily({ builds: 0, paints: 0 }), { now: clock.now, pause: clock.pause, window: win });
  var asked = function () { return [bridge.named('settings_stamp').length, bridge.named('overlay_edit_state').length]; };
  function step(left) {
    return nextTask().then(function () {
      if (left <= 0) return null;
      clock.advance(500);
      return step(left - 500);
    });
  }
  // [what, hidden, ms]; each gives [what, stamps asked, move modes asked] over its span
  var rows = [['shown', false, 3000], ['hidden', true, 4000], ['shown again', false, 1000]];
  var seen = [];
  return t.waitFor(function () { return run.loop.state().ready; }, 10000, 'the settings').then(function () {
    return rows.reduce(function (done, row) {
      return done.then(function () {
        var before = asked();
        if (row[1] !== clock.pause.paused()) {
          if (!row[1]) bridge.editing = true;  // turned on while hidden
          clock.pause.set(row[1]);
          if (!row[1]) {
            seen.push(['at once', asked()[0] - before[0], asked()[1] - before[1]]);
            before = asked();
          }
        }
        return step(row[2]).then(function () {
          var now = asked();
          seen.push([row[0], now[0] - before[0], now[1] - before[1]]);
        });
      });
    }, Promise.resolve());
  }).then(function () {
    t.equal(seen, [['shown', 6, 3], ['hidden', 0, 0], ['at once', 1, 1], ['shown again', 2, 1]]);
    t.assert(document.body.classList.contains('editing'), 'move mode shown');
  }).then(run.stop, function (e) { run.stop(); throw e; });
});
