// modules: runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js runtime/glass_shared.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js runtime/obs_bridge.js stream/stream_twin.js stream/stream_fit.js stream/stream_extras.js stream/stream_gate.js stream/stream_view.js
// The stream pages' loop in the engine we ship, run by a small fixture session and
// renderer against a fake bridge, a feed socket the test drives and a clock it moves:
// in-place updates against rebuilds, the stale feed, errors, the OBS page, and the
// fitting steps with the standings text size.

// A page (its class the view's look) of boxes: one per frame row (its name and gap), a bar whose width follows the
// frame, and the animation clock on the box, counted from the first draw the renderer
// remembers.
var FakeRender = {
  draw: function (doc, host, view, pictures, now) {
    host.textContent = '';
    host.className = view.look || '';
    var mem = host.__mem || (host.__mem = { start: now });
    var box = doc.createElement('div');
    box.className = 'box';
    box.setAttribute('data-glass', '');
    box.style.setProperty('--so-t', -(now - mem.start) + 'ms');
    if (!view.rows) box.appendChild(doc.createTextNode('Waiting for telemetry'));
    (view.rows || []).forEach(function (r) {
      var row = doc.createElement('div');
      row.className = 'row';
      row.setAttribute('data-idx', String(r.idx));
      var name = doc.createElement('span');
      name.textContent = r.name;
      var gap = doc.createElement('span');
      gap.className = 'gap';
      gap.textContent = r.gap;
      row.appendChild(name);
      row.appendChild(gap);
      box.appendChild(row);
    });
    if (view.bar !== undefined) {
      var bar = doc.createElement('div');
      bar.className = 'bar';
      bar.style.width = view.bar + 'px';
      bar.style.height = '4px';
      if (view.easing) bar.style.transition = 'width 1s linear';
      box.appendChild(bar);
    }
    host.appendChild(box);
    return { width: 400, height: 200, holes: [] };
  },
  cssVars: function (colors) { return { '--c-accent': colors.accent }; },
  memory: function (host) { return Object.assign({}, host.__mem); },
  setMemory: function (host, mem) { host.__mem = Object.assign({}, mem); }
};

// A frame's rows drawn as they are; a frame marked `boom` throws; the OBS page always shows.
var FakeSession = {
  hash: function (s) { return 'h' + JSON.stringify(s).length; },
  build: function (s, theme, o) {
    var f = o.frame;
    if (f && f.boom) throw new Error('boom');
    if (!f && s.boom_idle) throw new Error('boom without a frame');
    var features = s.features || {};
    return {
      view: {
        visible: o.obs || features.visible !== false, why: 'the Visible switch is off', state: f ? 'live' : 'waiting',
        view: 'race', scale: o.obs ? 1 : (s.size_pct || 100) / 100, opacity: 1, textScale: 1,
        inPlace: s.in_place_updates !== false, geom: { W: 400, H: 200, zoom: 1 },
        boxes: [{ kind: 'standings', waiting: !f }], dock: { waiting: !f },
        rows: f ? f.rows : null, bar: f ? f.bar : undefined, easing: !!(f && f.easing), look: f ? f.look : ''
      },
      colors: { accent: '#112233' }
    };
  }
};
window.FakeSession = FakeSession;
window.FakeRender = FakeRender;
var PAGE = Object.assign({}, StreamView.PAGE, { session: 'FakeSession', render: 'FakeRender', fit: {} });

function rows(gap2, more) {
  return [{ idx: 1, name: 'Ann', gap: '1.0' }, { idx: 2, name: 'Bob', gap: gap2 }].concat(more || []);
}

// A loop on its own elements; `env` (or env(clock)) adds to or replaces its surroundings.
function startPage(section, env) {
  var clock = pageTest.heldClock();
  if (typeof env === 'function') env = env(clock);
  var bridge = pageTest.overlayShell('stream_overlays', section || {});
  var wrap = document.createElement('div');
  wrap.style.cssText = 'position:absolute;left:0;top:0;display:none;';
  var page = document.createElement('div');
  var layer = document.createElement('div');
  wrap.appendChild(page);
  wrap.appendChild(layer);
  document.body.appendChild(wrap);
  var WS = pageTest.feedSockets();
  var loop = StreamView.start(PAGE, Object.assign({
    invoke: bridge.invoke, WebSocket: WS, now: clock.now, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    pause: clock.pause, wrap: wrap, page: page, layer: layer, obs: false
  }, env || {}));
  return {
    loop: loop, bridge: bridge, clock: clock, page: page, wrap: wrap,
    // A frame sent and drawn at once.
    send: function (frame) {
      WS.send(Object.assign({ t: clock.t }, frame));
      loop.draw();
    },
    ready: function (t) { return t.waitFor(function () { return loop.state().ready && WS.made.length; }, 10000, 'the first read'); },
    stop: function () {
      loop.stop();
      wrap.remove();
    }
  };
}

function finish(run, p) { return p.then(run.stop, function (e) { run.stop(); throw e; }); }

// What the page's subtree went through while fn ran.
function watch(node, fn) {
  var mo = new MutationObserver(function () {});
  mo.observe(node, { subtree: true, childList: true, characterData: true, attributes: true });
  fn();
  var recs = mo.takeRecords();
  mo.disconnect();
  return {
    texts: recs.filter(function (r) { return r.type === 'characterData'; }).length,
    children: recs.filter(function (r) { return r.type === 'childList'; }).length,
    attrs: recs.filter(function (r) { return r.type === 'attributes'; }).map(function (r) { return r.attributeName; })
  };
}

// [name, section, first frame, next frame, drawn in place]
var UPDATES = [
  ['a gap change', {}, { rows: rows('2.0') }, { rows: rows('2.5') }, true],
  ['an added row', {}, { rows: rows('2.0') }, { rows: rows('2.0', [{ idx: 3, name: 'Cy', gap: '3.0' }]) }, false],
  ['a style change while a transition runs', {}, { rows: rows('2.0'), bar: 10, easing: true }, { rows: rows('2.0'), bar: 20, easing: true }, false],
  ['a style change without a transition', {}, { rows: rows('2.0'), bar: 10 }, { rows: rows('2.0'), bar: 20 }, true],
  ['another class on the page element', {}, { rows: rows('2.0'), look: 'a' }, { rows: rows('2.0'), look: 'b' }, false],
  ['a gap change with in_place_updates false', { in_place_updates: false }, { rows: rows('2.0') }, { rows: rows('2.5') }, false]
];

UPDATES.forEach(function (c) {
  pageTest.test('in place or rebuilt: ' + c[0], function (t) {
    var run = startPage(c[1]);
    return finish(run, run.ready(t).then(function () {
      run.send(c[2]);
      var before = Array.prototype.slice.call(run.page.querySelectorAll('*'));
      var clockVar = run.page.querySelector('.box').style.getPropertyValue('--so-t');
      run.clock.advance(200);
      var seen = watch(run.page, function () { run.send(c[3]); });
      var st = run.loop.state().stats;
      t.equal(st.inPlace === 1, c[4], 'drawn in place: ' + JSON.stringify(st));
      if (c[4]) {
        var after = Array.prototype.slice.call(run.page.querySelectorAll('*'));
        t.equal(after.length, before.length, 'every element kept');
        t.assert(after.every(function (el, i) { return el === before[i]; }), 'the same elements');
        t.equal(seen.children, 0, 'no node added or removed');
        t.equal(run.page.querySelector('.box').style.getPropertyValue('--so-t'), clockVar, 'the animation clock kept');
        if (c[0] === 'a gap change') {
          t.equal(seen.texts, 1, 'one text node rewritten');
          t.equal(seen.attrs, [], 'no attribute written');
          t.equal(run.page.querySelectorAll('.gap')[1].textContent, '2.5');
        }
      } else {
        t.assert(run.page.querySelector('.box') !== before[0], 'the page was drawn anew');
      }
      var holder = run.page.parentNode.querySelector('[data-twin-holder]');
      t.equal(holder ? holder.childNodes.length : 0, 0, 'the twin emptied');
    }));
  });
});

// Hide all on the page's own clock, its timers included: each step, then what was asked
// during it [step, settings stamps asked (at least), section reads, move-mode polls].
var HIDDEN_STEPS = [
  ['shown, 2 s', function (run) { run.clock.advance(2000); }, 0, 5, 6],
  ['hidden, 3 s', function (run) { run.clock.pause.set(true); for (var i = 0; i < 30; i++) run.clock.advance(100); }, 3, 1, 0],
  ['hidden, a save moves the stamp', function (run, bridge) { bridge.stamp = 2; run.clock.advance(1000); }, 1, 1, 0],
  ['shown again, before any timer', function (run) { run.clock.pause.set(false); }, 0, 1, 1]
];

pageTest.test('hidden by hide all the page asks the settings stamp, reads when it moves, and reads at once when shown', function (t) {
  var bridge = pageTest.overlayShell('stream_overlays', {}, { settings_stamp: function (a, b) { return b.stamp; } });
  bridge.stamp = 1;
  var run = startPage({}, function (clock) {
    return {
      invoke: bridge.invoke,
      window: {
        location: window.location, document: document, setInterval: clock.setInterval, clearInterval: clock.clearInterval,
        setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout
      }
    };
  });
  // Every answer of the fake shell is in once the page's promises have run.
  function settled() { return new Promise(function (resolve) { window.setTimeout(resolve, 0); }); }
  function count(from, cmd, name) {
    return bridge.calls.slice(from).filter(function (c) { return c.cmd === cmd && (!name || c.args.name === name); }).length;
  }
  return finish(run, t.waitFor(function () { return run.loop.state().ready; }, 10000, 'the first read').then(function () {
    return HIDDEN_STEPS.reduce(function (prev, step) {
      return prev.then(function () {
        var from = bridge.calls.length;
        step[1](run, bridge);
        return settled().then(settled).then(function () {
          t.assert(count(from, 'settings_stamp') >= step[2], step[0] + ': stamps ' + count(from, 'settings_stamp'));
          t.equal(count(from, 'read_section', 'stream_overlays'), step[3], step[0] + ': section reads');
          t.equal(count(from, 'overlay_edit_state'), step[4], step[0] + ': move-mode polls');
        });
      });
    }, Promise.resolve());
  }));
});

pageTest.test('hidden by hide all the window closes its feed and opens it again at once when shown', function (t) {
  var WS = pageTest.feedSockets();
  WS.prototype.close = function () { this.closed = true; };
  var run = startPage({}, function (clock) {
    return {
      WebSocket: WS,
      window: {
        __OMBRIK: { name: 'stream_overlays' }, location: window.location, document: document,
        setInterval: clock.setInterval, clearInterval: clock.clearInterval, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout
      }
    };
  });
  return finish(run, t.waitFor(function () { return run.loop.state().ready && WS.made.length; }, 10000, 'the first read').then(function () {
    t.equal(WS.made.length, 1, 'shown: one feed');
    run.clock.pause.set(true);
    t.equal(WS.made[0].closed, true, 'hidden: the feed is closed');
    for (var i = 0; i < 50; i++) run.clock.advance(100);
    t.equal(WS.made.length, 1, 'hidden: no feed is opened again');
    run.clock.pause.set(false);
    t.equal(WS.made.length, 2, 'shown again: the feed opens at once');
  }));
});

pageTest.test('with the change signal a shown page reads at a settings signal and asks nothing at rest', function (t) {
  var bridge = pageTest.overlayShell('stream_overlays', { size_pct: 100 }, { overlay_edit_state: false });
  var listeners = [];
  var run = startPage({}, function (clock) {
    return {
      invoke: bridge.invoke,
      onChange: function (fn) { listeners.push(fn); },
      window: {
        location: window.location, document: document, setInterval: clock.setInterval, clearInterval: clock.clearInterval,
        setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout
      }
    };
  });
  function settled() { return new Promise(function (resolve) { window.setTimeout(resolve, 0); }); }
  function reads(from) {
    return bridge.calls.slice(from).filter(function (c) { return c.cmd === 'read_section' && c.args.name === 'stream_overlays'; }).length;
  }
  var from;
  function asked(from) {
    return bridge.calls.slice(from).filter(function (c) { return c.cmd !== 'overlay_report' && c.cmd !== 'overlay_fit'; })
      .map(function (c) { return c.cmd; });
  }
  return finish(run, t.waitFor(function () { return run.loop.state().ready; }, 10000, 'the first read').then(function () {
    return settled().then(settled);
  }).then(function () {
    from = bridge.calls.length;
    for (var i = 0; i < 600; i++) run.clock.advance(100);
    return settled().then(settled);
  }).then(function () {
    t.equal(asked(from), [], 'nothing asked in a minute at rest');
    listeners.forEach(function (fn) { fn('edit', 1); });
    t.equal(run.loop.state().editing, true, 'the move mode at its signal');
    listeners.forEach(function (fn) { fn('edit', 0); });
    var hash = run.loop.state().hash;
    bridge.section = { size_pct: 100, look: 'new' };
    from = bridge.calls.length;
    listeners.forEach(function (fn) { fn('settings', 2); });
    return t.waitFor(function () { return run.loop.state().hash !== hash; }, 10000, 'the saved section applied at its signal');
  }).then(function () {
    t.equal(reads(from), 1, 'one read for the signal');
  }));
});

// [section, what the page shows once the feed is stale]: the view without a frame, or,
// when drawing it fails, nothing (the last picture is not painted again).
var STALE = [[{}, 'Waiting for telemetry'], [{ boom_idle: true }, '']];

pageTest.test('a feed older than 1500 ms gives no old picture, even when drawing then fails', function (t) {
  return STALE.reduce(function (prev, c) {
    return prev.then(function () {
      var run = startPage(c[0]);
      return finish(run, run.ready(t).then(function () {
        run.send({ rows: rows('2.0') });
        t.equal(run.page.querySelectorAll('.row').length, 2);
        run.clock.advance(1400);
        run.loop.draw();
        t.equal(run.page.querySelectorAll('.row').length, 2, 'still fresh at 1400 ms');
        run.clock.advance(200);
        run.loop.draw();
        t.equal(run.page.textContent, c[1], JSON.stringify(c[0]));
      }));
    });
  }, Promise.resolve());
});

// The page's own staleness redraw: no draw is asked for, yet the rows go the moment the
// newest frame is older than 1500 ms, and a newer frame puts the timer off.
pageTest.test('a stopped feed is drawn as no data as soon as its frame goes stale', function (t) {
  var run = startPage({});
  return finish(run, run.ready(t).then(function () {
    run.send({ rows: rows('2.0') });
    run.clock.advance(1000);
    run.send({ rows: rows('2.1') });
    run.clock.advance(1000);
    t.equal(run.page.querySelectorAll('.row').length, 2, 'the newer frame is fresh');
    run.clock.advance(501);
    t.equal(run.page.querySelectorAll('.row').length, 0, 'stale at 1501 ms');
    t.equal(run.page.textContent, 'Waiting for telemetry');
  }));
});

pageTest.test('errors are logged once each and the last good picture is kept while the feed is fresh', function (t) {
  var run = startPage({});
  return finish(run, run.ready(t).then(function () {
    run.send({ rows: rows('2.0') });
    run.send({ boom: true });
    run.clock.advance(100);
    run.send({ boom: true });
    var errors = run.bridge.named('overlay_error').map(function (c) { return c.args.msg; });
    t.equal(errors.length, 1, 'one line: ' + JSON.stringify(errors));
    t.assert(/^stream_overlays: boom @ /.test(errors[0]), errors[0]);
    t.equal(run.page.querySelectorAll('.gap')[1].textContent, '2.0', 'the last good picture');
    t.equal(run.loop.state().sig, null, 'the next frame draws again');
    run.send({ rows: rows('3.0') });
    t.equal(run.page.querySelectorAll('.gap')[1].textContent, '3.0', 'drawn again once the error is gone');
  }));
});

pageTest.test('the OBS page reads its section from the core, always shows at 100 % and asks nothing of a window', function (t) {
  var asked = [];
  function fetchFn(url) {
    asked.push(url);
    var body = url === '/ombrik/section/stream_overlays' ? { size_pct: 50, features: { visible: false } } : {};
    return Promise.resolve({ ok: true, text: function () { return Promise.resolve(JSON.stringify(body)); } });
  }
  var inv = OmbrikObsBridge.makeInvoke({ port: '8123', protocol: 'http:' }, fetchFn);
  var calls = [];
  var run = startPage({}, { obs: true, invoke: function (n, a) { calls.push(n); return inv(n, a); } });
  return finish(run, run.ready(t).then(function () {
    run.send({ rows: rows('2.0') });
    t.assert(asked.indexOf('/ombrik/section/stream_overlays') >= 0, 'asked: ' + JSON.stringify(asked));
    t.equal(run.wrap.style.display, '', 'shown with Visible off');
    t.equal(run.page.style.zoom, '1', 'at 100 %');
    t.equal(run.page.querySelectorAll('.row').length, 2);
    ['overlay_fit', 'overlay_edit_state', 'overlay_settings_applied', 'overlay_glass'].forEach(function (n) {
      t.assert(calls.indexOf(n) < 0, n + ' asked on the OBS page');
    });
  }));
});

// In move mode the bottom-right grip shows where it can be taken: the grips' style
// sheet shows them on an editing body only.
pageTest.test('move mode shows the corner grips', function (t) {
  var shell = pageTest.overlayShell('stream_overlays', {}, { overlay_edit_state: true, overlay_locked: false });
  var run;
  return pageTest.styles(['runtime/overlay_resize.css']).then(function () {
    run = startPage({}, { invoke: shell.invoke });
    return finish(run, run.ready(t).then(function () {
      run.send({ rows: rows('2.0') });
      return t.waitFor(function () {
        var g = document.querySelector('.ombrik-grip-br:not(.ombrik-grip-off)');
        return g && g.offsetWidth > 0;
      }, 10000, 'the corner grip shown');
    }));
  }).then(function () {
    t.equal(document.body.classList.contains('editing'), false, 'a stopped loop leaves the body as it was');
  });
});

pageTest.test('the window: the hash once, the fit at ceil(W x scale x zoom), a session change drops the picture', function (t) {
  var run = startPage({ size_pct: 75 });
  return finish(run, run.ready(t).then(function () {
    run.send({ rows: rows('2.0'), session: { session_id: 1, session_num: 0, session_type: 'Race', change: 0 } });
    run.loop.readPass();
    return t.waitFor(function () { return run.bridge.named('read_section').length >= 8; }, 10000, 'a second read');
  }).then(function () {
    t.equal(run.bridge.named('overlay_settings_applied').length, 1, 'the same hash told once');
    var fit = run.bridge.named('overlay_fit').pop().args;
    t.equal([fit.cssW, fit.cssH], [300, 150]);
    run.clock.advance(100);
    var rebuilds = run.loop.state().stats.rebuilds;
    run.send({ rows: rows('2.5'), session: { session_id: 1, session_num: 0, session_type: 'Race', change: 1 } });
    t.equal(run.loop.state().stats.rebuilds, rebuilds + 1, 'a new session is drawn anew, not in place');
  }));
});

// A standings box whose fixed cells are wider than their room: the fitting widens them
// and zooms the box; the text size lays its factor over that zoom, and at 100 % leaves
// the box exactly as the fitting alone draws it.
function standingsBox(host) {
  host.innerHTML = '<div data-fit="standings" style="width:200px;overflow:hidden">' +
    [0, 1].map(function (i) {
      return '<div style="display:flex;column-gap:4px"><span data-col="pos" style="width:20px;overflow:hidden;white-space:nowrap">P' +
        (i + 10) + '</span><span data-col="name" style="flex:1;overflow:hidden;white-space:nowrap">Driver ' + i +
        '</span><span data-col="gap_leader" style="width:30px;overflow:hidden;white-space:nowrap">+1:02.345</span></div>';
    }).join('') + '</div>';
}

pageTest.test('the standings text size: 100 % draws the box exactly as without the extras', function (t) {
  var host = document.createElement('div');
  host.style.cssText = 'position:absolute;left:0;top:0;';
  document.body.appendChild(host);
  function drawn(zoomOf) {
    return pageTest.freshShape(host, function (p) {
      standingsBox(p);
      StreamFit.run(p, { standings: '[data-fit="standings"]' }, zoomOf);
    });
  }
  try {
    var plain = drawn(null);
    var rows = [[100, true], [120, false]];
    rows.forEach(function (r) {
      OmbrikStreamExtras.set({ standings_text_pct: r[0] });
      t.equal(JSON.stringify(drawn(OmbrikStreamExtras.zoom16)) === JSON.stringify(plain), r[1], r[0] + ' %');
    });
    var p = document.createElement('div');
    host.appendChild(p);
    standingsBox(p);
    OmbrikStreamExtras.set({});
    StreamFit.run(p, { standings: '[data-fit="standings"]' }, OmbrikStreamExtras.zoom16);
    var box = p.firstChild;
    var z = parseFloat(box.style.zoom);
    t.assert(z >= 0.6 && z < 1, 'the box zoomed to its width: ' + box.style.zoom);
    t.assert(!Array.prototype.some.call(box.querySelectorAll('[data-col="gap_leader"]'), function (c) {
      return c.scrollWidth > c.clientWidth + 0.5;
    }), 'no gap cut');
  } finally {
    OmbrikStreamExtras.set({});
    host.remove();
  }
});

// The twin's stand-ins: one keeps the page's node at its place as it is; one naming a
// node of the twin has the page's node compared with that node (drawn once for two places).
pageTest.test('a stand-in in the twin keeps the page\'s node or compares it with the node it names', function (t) {
  function el(html) {
    var d = document.createElement('div');
    d.innerHTML = html;
    return d;
  }
  // [what, page, twin (built from the twin element), the page after (null: a rebuild)]
  var CASES = [
    ['kept', '<b>1</b><i>2</i>', function (w) { w.appendChild(OmbrikStreamTwin.keep(document)); w.appendChild(el('<i>3</i>').firstChild); },
      '<b>1</b><i>3</i>'],
    ['compared with the node it names', '<b>1</b><b>1</b>', function (w) {
      var b = w.appendChild(el('<b>2</b>').firstChild);
      w.appendChild(OmbrikStreamTwin.keep(document, b));
    }, '<b>2</b><b>2</b>'],
    ['naming a node of another kind', '<b>1</b><i>1</i>', function (w) {
      var b = w.appendChild(el('<b>1</b>').firstChild);
      w.appendChild(OmbrikStreamTwin.keep(document, b));
    }, null],
    // A fitting step's zoom mark and tooltip are written in place; any other attribute
    // asks for a rebuild.
    ['a new zoom mark and tooltip', '<b data-zoom="1">1</b>', function (w) {
      w.appendChild(el('<b data-zoom="0.95" title="t" style="transform: scale(0.95);">1</b>').firstChild);
    }, '<b data-zoom="0.95" title="t" style="transform: scale(0.95);">1</b>'],
    ['a zoom mark gone', '<b data-zoom="0.9">1</b>', function (w) { w.appendChild(el('<b>1</b>').firstChild); }, '<b>1</b>'],
    ['another attribute', '<b class="a">1</b>', function (w) { w.appendChild(el('<b class="b">1</b>').firstChild); }, null]
  ];
  CASES.forEach(function (c) {
    var page = el(c[1]);
    var twin = page.cloneNode(false);
    c[2](twin);
    var ch = OmbrikStreamTwin.compare(page, twin, []);
    if (c[3] === null) {
      t.equal(ch, null, c[0]);
      return;
    }
    t.assert(ch, c[0] + ': in place');
    OmbrikStreamTwin.apply(ch, []);
    t.equal(page.innerHTML, c[3], c[0]);
  });
});
