// modules: runtime/i18n.js runtime/obs_bridge.js runtime/overlay_pause.js runtime/theme.js table/columns_shared.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js runtime/glass_shared.js runtime/fuel_features.js runtime/fuel_logic.js runtime/feed_shared.js runtime/overlay_resize.js runtime/view_shared.js table/table_features.js table/table_logic.js relative/relative_features.js relative/relative_logic.js standings/standings_features.js standings/standings_logic.js fuel/fuel_steady.js wind/wind_logic.js wind/wind_demo.js wind/wind_chip.js pitlimiter/pitlimiter_features.js pitlimiter/pitlimiter_logic.js pitlimiter/pitlimiter_demo.js pitlimiter/pitlimiter_render.js pitlimiter/pitlimiter_session.js pitlimiter/pitlimiter_view.js pitlimiter/pitlimiter_box.js abs/abs_features.js abs/abs_demo.js abs/abs_logic.js abs/abs_render.js abs/abs_session.js abs/abs_box.js telemetry/telemetry_features.js telemetry/telemetry_ref.js telemetry/telemetry_logic.js telemetry/telemetry_demo.js telemetry/telemetry_render.js telemetry/telemetry_session.js telemetry/telemetry_box.js stream/stream_gate.js stream/stream_box_show.js stream/stream_geom.js stream/stream_features.js stream/stream_items.js stream/stream_standings.js stream/stream_logic.js stream/presets_logic.js stream/presets_render.js stream/stream_demo.js stream/stream_session.js stream/stream_boxes.js stream/stream_render.js stream/stream_twin.js stream/stream_fit.js stream/stream_extras.js stream/stream_view.js stream/tiktok_features.js stream/tiktok_logic.js stream/tiktok_demo.js stream/tiktok_slot_fit.js stream/tiktok_session.js stream/tiktok_render.js stream/tiktok_view.js
// The stream pages' loop (the Stream Overlays page's and the TikTok page's) with each
// page's own session and renderer, in the engine we ship, against a fake bridge and a
// feed the test drives on a clock it moves: live values changed in place, a stopped
// feed, the OBS page at full size, the gate on the TikTok strip.

function styles() {
  return pageTest.styles(['runtime/theme.css', 'stream/presets.css', 'stream/stream.css', 'stream/tiktok.css',
    'stream/stream_page.css']);
}

// page: the loop's parameter table (the 16:9 page's when not given); answers: the fake
// bridge's own answers.
function startPage(section, env, page, answers) {
  var P = page || StreamView.PAGE;
  var clock = pageTest.heldClock();
  var bridge = pageTest.overlayShell(P.section, section || {}, answers);
  var wrap = document.createElement('div');
  wrap.style.cssText = 'position:absolute;left:0;top:0;display:none;';
  var pageEl = wrap.appendChild(document.createElement('div'));
  var layer = wrap.appendChild(document.createElement('div'));
  document.body.appendChild(wrap);
  var WS = pageTest.feedSockets();
  var loop = StreamView.start(P, Object.assign({
    invoke: bridge.invoke, WebSocket: WS, now: clock.now, pause: clock.pause, wrap: wrap, page: pageEl, layer: layer, obs: false
  }, env || {}));
  return {
    loop: loop, bridge: bridge, clock: clock, page: pageEl, wrap: wrap,
    send: function (frame) {
      WS.send(frame);
      loop.draw();
    },
    ready: function (t) {
      return styles().then(function () {
        return t.waitFor(function () { return loop.state().ready && WS.made.length; }, 10000, 'the first read');
      });
    },
    stop: function () {
      loop.stop();
      wrap.remove();
    }
  };
}

function finish(run, p) { return p.then(run.stop, function (e) { run.stop(); throw e; }); }

// The race sample with one car's gap to the leader moved on by `ds` seconds.
function race(ds) {
  var f = StreamDemo.frame('race');
  f.cars.forEach(function (c) {
    if (c.position !== 3) return;
    ['live_gap_to_leader_s', 'gap_to_leader_s'].forEach(function (k) { if (typeof c[k] === 'number') c[k] += ds; });
  });
  return f;
}

pageTest.test('the live race: a gap change is written in place, every element and the animation clock kept', function (t) {
  var run = startPage({});
  return finish(run, run.ready(t).then(function () {
    run.send(race(0));
    t.assert(run.page.querySelectorAll('.so-srow').length > 3, 'the standings drawn');
    var before = Array.prototype.slice.call(run.page.querySelectorAll('*'));
    var clockVar = run.page.style.getPropertyValue('--so-t');
    run.clock.advance(100);
    var mo = new MutationObserver(function () {});
    mo.observe(run.page, { subtree: true, childList: true, characterData: true });
    run.send(race(0.4));
    var recs = mo.takeRecords();
    mo.disconnect();
    t.equal(run.loop.state().stats.inPlace, 1, JSON.stringify(run.loop.state().stats));
    t.equal(recs.filter(function (r) { return r.type === 'childList'; }).length, 0, 'no node added or removed');
    var texts = recs.filter(function (r) { return r.type === 'characterData'; });
    // Only the car's gap cell, in each of its rows (a scrolling list draws every row twice).
    var third = race(0).cars.filter(function (c) { return c.position === 3; })[0];
    var itsRows = run.page.querySelectorAll('.so-srow[data-idx="' + third.idx + '"]').length;
    t.assert(itsRows >= 1, 'the car is in the standings');
    t.equal(texts.length, itsRows, 'one text per row of the car');
    texts.forEach(function (r) {
      var cell = r.target.parentNode;
      t.assert(cell.classList.contains('so-c-gap_leader') && cell.parentNode.getAttribute('data-idx') === String(third.idx),
        'rewritten: ' + cell.className);
    });
    var after = Array.prototype.slice.call(run.page.querySelectorAll('*'));
    t.assert(after.length === before.length && after.every(function (el, i) { return el === before[i]; }), 'every element kept');
    t.equal(run.page.style.getPropertyValue('--so-t'), clockVar, 'the animation clock not restarted');
  }));
});

pageTest.test('a feed stopped for more than 1500 ms: every box and the dock wait, nothing of the race is kept', function (t) {
  var run = startPage({});
  return finish(run, run.ready(t).then(function () {
    run.send(race(0));
    run.clock.advance(1600);
    run.loop.draw();
    var boxes = Array.prototype.slice.call(run.page.querySelectorAll('.so-box, .so-dock'));
    t.assert(boxes.length >= 2, 'boxes: ' + boxes.length);
    boxes.forEach(function (b) { t.assert(b.querySelector('.so-wait'), b.className + ' waits'); });
    t.equal(run.page.querySelectorAll('.so-srow').length, 0, 'no standings row left');
  }));
});

pageTest.test('OBS: ?aspect=21x9_1440 at full size with Visible off, and no window asked', function (t) {
  function fetchFn(url) {
    var body = url === '/ombrik/section/stream_overlays' ? { size_pct: 40, features: { visible: false } } : {};
    return Promise.resolve({ ok: true, text: function () { return Promise.resolve(JSON.stringify(body)); } });
  }
  var inv = OmbrikObsBridge.makeInvoke({ port: '8123', protocol: 'http:' }, fetchFn);
  var calls = [];
  var page = Object.assign({}, StreamView.PAGE, { address: function () { return { wide: false, aspect: '21x9_1440' }; } });
  var run = startPage({}, { obs: true, invoke: function (n, a) { calls.push(n); return inv(n, a); } }, page);
  return finish(run, run.ready(t).then(function () {
    run.send(race(0));
    t.equal(run.wrap.style.display, '', 'shown');
    t.equal(run.page.style.width, '2580px', 'the page at full width');
    t.assert(Math.abs(Number(run.page.style.zoom) - 4 / 3) < 1e-3, 'zoomed to 1440 rows: ' + run.page.style.zoom);
    t.assert(run.page.querySelectorAll('.so-srow').length > 3, 'the race drawn');
    ['overlay_fit', 'overlay_edit_state', 'overlay_settings_applied', 'overlay_glass'].forEach(function (n) {
      t.assert(calls.indexOf(n) < 0, n + ' asked on the OBS page');
    });
  }));
});

// Whatever is drawn in place, the page ends as a fresh page drawn from the same frame:
// no part is left as it was when its slice changed, none is taken from the wrong place.
pageTest.test('in place, the page ends as a fresh page drawn from the same frame', function (t) {
  function lapped() {
    var f = race(0);
    f.cars.forEach(function (c) { if (typeof c.last_lap_s === 'number') c.last_lap_s += 0.25; });
    return f;
  }
  // Cars 3 and 4 change places.
  function passed() {
    var f = race(0);
    var a = f.cars.filter(function (c) { return c.position === 3; })[0];
    var b = f.cars.filter(function (c) { return c.position === 4; })[0];
    ['position', 'live_position', 'class_position', 'live_class_position', 'gap_to_leader_s', 'live_gap_to_leader_s',
      'live_interval_s'].forEach(function (k) {
      var v = a[k];
      a[k] = b[k];
      b[k] = v;
    });
    return f;
  }
  // Car 3 started further back: its places gained go from none to some, another tone.
  function gained() {
    var f = race(0);
    f.cars.forEach(function (c) {
      if (c.position === 3) {
        c.start_position = 10;
        c.start_class_position = 5;
      }
    });
    return f;
  }
  // The car ahead of yours in the dock, changed by `fn` (with the track warmer by `warmer` degrees).
  function ahead(fn, warmer) {
    var f = race(0);
    fn(f.cars.filter(function (c) { return c.idx === StreamDemo.ME - 1; })[0]);
    f.session.track_temp_c += warmer || 0;
    return f;
  }
  // Its gap to yours (1 s of lap is 1 % of the lap: a 100 s lap).
  function aheadBy(gapS) {
    return function (c) {
      var me = StreamDemo.frame('race').cars[StreamDemo.ME];
      c.lap_dist_pct = me.lap_dist_pct + gapS / 100;
      c.est_time_s = me.est_time_s + gapS;
    };
  }
  // [what moved on, the next frame, drawn in place, the dock drawn again (in the twin or the page)]
  var MOVES = [['one car\'s gap', race(0.4), true, false], ['a gap grown past its column', race(3725), true, false],
    ['every last lap', lapped(), true, false], ['two cars changed places', passed(), false, true],
    ['a gain\'s tone', gained(), false, true],
    ['the track warmer and the car ahead closer', ahead(aheadBy(1.6), 0.8), true, false],
    ['a driver change in the car ahead, a long name', ahead(function (c) { c.name = 'Kenji Watanabe-Fitzgerald Montgomery III'; }),
      true, false],
    // Within a second: the gap takes its tone, a class of the cell.
    ['the car ahead within a second', ahead(aheadBy(0.6)), false, true]];
  function drawn(frames) {
    var run = startPage({});
    var out = null;
    return finish(run, run.ready(t).then(function () {
      var docks = 0;
      frames.forEach(function (f, i) {
        run.clock.advance(100);
        var mo = new MutationObserver(function () {});
        mo.observe(run.wrap, { subtree: true, childList: true });
        run.send(f);
        mo.takeRecords().forEach(function (r) {
          Array.prototype.forEach.call(r.addedNodes, function (n) {
            if (i > 0 && n.nodeType === 1 && (n.matches('.so-dock') || n.querySelector('.so-dock'))) docks++;
          });
        });
        mo.disconnect();
      });
      out = { html: run.page.innerHTML, stats: JSON.parse(JSON.stringify(run.loop.state().stats)), docks: docks };
    })).then(function () { return out; });
  }
  // The fonts in first, so both pages are fitted with them.
  return drawn([race(0)]).then(function () { return document.fonts.ready; }).then(function () {
    return MOVES.reduce(caseOf, Promise.resolve());
  });
  function caseOf(prev, m) {
    return prev.then(function () {
      return drawn([race(0), m[1]]).then(function (moved) {
        t.equal(moved.stats.inPlace, m[2] ? 1 : 0, m[0] + ': in place ' + JSON.stringify(moved.stats));
        t.equal(moved.docks > 0, m[3], m[0] + ': the dock drawn again ' + moved.docks);
        return drawn([m[1]]).then(function (fresh) {
          var i = 0;
          while (i < moved.html.length && moved.html[i] === fresh.html[i]) i++;
          t.assert(moved.html === fresh.html, m[0] + ': as drawn fresh, not ...' + moved.html.slice(i - 60, i + 60));
        });
      });
    });
  }
});

// The TikTok page's race sample with the third car's gap to the leader moved on by `ds` seconds.
function ttRace(ds) {
  var f = TikTokDemo.frame('race');
  f.cars.forEach(function (c) {
    if (c.position !== 3) return;
    ['live_gap_to_leader_s', 'gap_to_leader_s'].forEach(function (k) { if (typeof c[k] === 'number') c[k] += ds; });
  });
  return f;
}

pageTest.test('TikTok, the live race: a gap change is written in place, every element kept, the unchanged parts not drawn again', function (t) {
  var run = startPage({}, null, TikTokView.PAGE);
  var header = StreamRender.parts.header;
  var headers = 0;
  return finish(run, run.ready(t).then(function () {
    run.send(ttRace(0));
    t.assert(run.page.querySelectorAll('.tt-side .tt-row').length > 3, 'the side list drawn');
    var before = Array.prototype.slice.call(run.page.querySelectorAll('*'));
    var stats = JSON.parse(JSON.stringify(run.loop.state().stats));
    run.clock.advance(100);
    StreamRender.parts.header = function () { headers++; return header.apply(this, arguments); };
    var compare = OmbrikStreamTwin.compare;
    var inTwin = [];
    OmbrikStreamTwin.compare = function (page, twin) {
      inTwin = inTwin.concat(Array.prototype.map.call(twin.querySelectorAll('.tt-side, .tt-strip'), function (n) { return n.className; }));
      return compare.apply(this, arguments);
    };
    var mo = new MutationObserver(function () {});
    mo.observe(run.page, { subtree: true, childList: true, characterData: true });
    run.send(ttRace(0.4));
    var recs = mo.takeRecords();
    mo.disconnect();
    StreamRender.parts.header = header;
    OmbrikStreamTwin.compare = compare;
    t.equal(inTwin, [], 'the side list and the strip written in place, not drawn in the twin');
    var now = run.loop.state().stats;
    t.equal([now.inPlace - stats.inPlace, now.rebuilds - stats.rebuilds], [1, 0], JSON.stringify(now));
    t.equal(headers, 0, 'the header, unchanged, not drawn in the twin');
    t.equal(recs.filter(function (r) { return r.type === 'childList'; }).length, 0, 'no node added or removed');
    var texts = recs.filter(function (r) { return r.type === 'characterData'; });
    t.assert(texts.length >= 1 && texts.every(function (r) { return r.target.parentNode.classList.contains('tt-gap'); }),
      'only gap texts rewritten: ' + texts.length);
    var after = Array.prototype.slice.call(run.page.querySelectorAll('*'));
    t.assert(after.length === before.length && after.every(function (el, i) { return el === before[i]; }), 'every element kept');
    // The page ends as a fresh drawing of the same view.
    var fresh = document.createElement('div');
    TikTokRender.draw(document, fresh, run.loop.state().lastGood.view, {}, run.clock.now());
    ['.tt-side', '.tt-strip', '.tt-footer', '.so-header'].forEach(function (sel) {
      t.equal(run.page.querySelector(sel).textContent, fresh.querySelector(sel).textContent, sel);
    });
  }));
});

pageTest.test('TikTok, the gate: the strip fades out after 300 ms of the Relative\'s "not now", the top 10 stays', function (t) {
  var run = startPage({}, null, TikTokView.PAGE, {
    read_section: function (args, b) {
      if (args.name === 'core') return '{"port":1}';
      if (args.name === 'relative') return JSON.stringify({ features: { show_race: false } });
      return args.name === 'tiktok' ? JSON.stringify(b.section) : '{}';
    }
  });
  return finish(run, run.ready(t).then(function () {
    run.send(ttRace(0));
    t.equal(run.page.querySelector('.tt-strip').classList.contains('so-gated'), false, 'not before the hold');
    run.clock.advance(300);
    run.send(ttRace(0.1));
    t.equal(run.page.querySelector('.tt-strip').classList.contains('so-gated'), true, 'faded out');
    t.assert(run.page.querySelectorAll('.tt-side .tt-row').length > 3, 'the top 10 follows its own rule');
  }));
});
