// modules: runtime/i18n.js runtime/obs_bridge.js runtime/overlay_pause.js runtime/theme.js table/columns_shared.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js runtime/glass_shared.js runtime/fuel_features.js runtime/fuel_logic.js runtime/feed_shared.js runtime/overlay_resize.js runtime/view_shared.js table/table_features.js table/table_logic.js relative/relative_features.js relative/relative_logic.js standings/standings_features.js standings/standings_logic.js fuel/fuel_steady.js wind/wind_logic.js wind/wind_demo.js wind/wind_chip.js pitlimiter/pitlimiter_features.js pitlimiter/pitlimiter_logic.js pitlimiter/pitlimiter_demo.js pitlimiter/pitlimiter_render.js pitlimiter/pitlimiter_session.js pitlimiter/pitlimiter_view.js pitlimiter/pitlimiter_box.js abs/abs_features.js abs/abs_demo.js abs/abs_logic.js abs/abs_render.js abs/abs_session.js abs/abs_box.js telemetry/telemetry_features.js telemetry/telemetry_ref.js telemetry/telemetry_logic.js telemetry/telemetry_demo.js telemetry/telemetry_render.js telemetry/telemetry_session.js telemetry/telemetry_box.js stream/stream_gate.js stream/stream_box_show.js stream/stream_geom.js stream/stream_features.js stream/stream_items.js stream/stream_standings.js stream/stream_logic.js stream/presets_logic.js stream/presets_render.js stream/stream_demo.js stream/stream_session.js stream/stream_boxes.js stream/stream_render.js stream/stream_twin.js stream/stream_fit.js stream/stream_extras.js stream/stream_view.js stream/tiktok_features.js stream/tiktok_logic.js stream/tiktok_demo.js stream/tiktok_slot_fit.js stream/tiktok_session.js stream/tiktok_render.js stream/tiktok_view.js
// The TikTok page's loop with its own session and renderer, in the engine we ship,
// against a fake bridge and a feed the test drives on a held clock: live values written
// in place with only the changed parts drawn again, and the gate on the strip.

function styles() {
  return pageTest.styles(['runtime/theme.css', 'stream/presets.css', 'stream/stream.css', 'stream/tiktok.css',
    'stream/stream_page.css']);
}

function startPage(section, answers) {
  var clock = pageTest.heldClock();
  var bridge = pageTest.overlayShell('tiktok', section || {}, answers);
  var wrap = document.createElement('div');
  wrap.style.cssText = 'position:absolute;left:0;top:0;display:none;';
  var pageEl = wrap.appendChild(document.createElement('div'));
  var layer = wrap.appendChild(document.createElement('div'));
  document.body.appendChild(wrap);
  var WS = pageTest.feedSockets();
  var loop = TikTokView.start({
    invoke: bridge.invoke, WebSocket: WS, now: clock.now, pause: clock.pause, wrap: wrap, page: pageEl, layer: layer, obs: false
  });
  return {
    loop: loop, clock: clock, page: pageEl,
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

// The race sample with the third car's gap to the leader moved on by `ds` seconds.
function race(ds) {
  var f = TikTokDemo.frame('race');
  f.cars.forEach(function (c) {
    if (c.position !== 3) return;
    ['live_gap_to_leader_s', 'gap_to_leader_s'].forEach(function (k) { if (typeof c[k] === 'number') c[k] += ds; });
  });
  return f;
}

pageTest.test('the live race: a gap change is written in place, every element kept, the unchanged parts not drawn again', function (t) {
  var run = startPage({});
  var header = StreamRender.parts.header;
  var headers = 0;
  return finish(run, run.ready(t).then(function () {
    run.send(race(0));
    t.assert(run.page.querySelectorAll('.tt-side .tt-row').length > 3, 'the side list drawn');
    var before = Array.prototype.slice.call(run.page.querySelectorAll('*'));
    var stats = JSON.parse(JSON.stringify(run.loop.state().stats));
    run.clock.advance(100);
    StreamRender.parts.header = function () { headers++; return header.apply(this, arguments); };
    var mo = new MutationObserver(function () {});
    mo.observe(run.page, { subtree: true, childList: true, characterData: true });
    run.send(race(0.4));
    var recs = mo.takeRecords();
    mo.disconnect();
    StreamRender.parts.header = header;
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

pageTest.test('the gate: the strip fades out after 300 ms of the Relative\'s "not now", the top 10 stays', function (t) {
  var run = startPage({}, {
    read_section: function (args, b) {
      if (args.name === 'core') return '{"port":1}';
      if (args.name === 'relative') return JSON.stringify({ features: { show_race: false } });
      return args.name === 'tiktok' ? JSON.stringify(b.section) : '{}';
    }
  });
  return finish(run, run.ready(t).then(function () {
    run.send(race(0));
    t.equal(run.page.querySelector('.tt-strip').classList.contains('so-gated'), false, 'not before the hold');
    run.clock.advance(300);
    run.send(race(0.1));
    t.equal(run.page.querySelector('.tt-strip').classList.contains('so-gated'), true, 'faded out');
    t.assert(run.page.querySelectorAll('.tt-side .tt-row').length > 3, 'the top 10 follows its own rule');
  }));
});
