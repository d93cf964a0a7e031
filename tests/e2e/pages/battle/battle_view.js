// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js runtime/sectors_shared.js runtime/logos_shared.js table/table_logic.js battle/battle_features.js battle/battle_logic.js battle/battle_demo.js battle/battle_render.js battle/battle_session.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/glass_shared.js runtime/view_shared.js battle/battle_view.js
// The Battle Card's page in an overlay window, against a fake bridge and a feed socket
// the test drives: a card whose car left fades out with its rows kept, a window with
// little room shortens the name before anything else, and a faster class's pulse.

function pageStyles() {
  return pageTest.styles(['runtime/theme.css', 'battle/battle.css', 'battle/battle_page.css']);
}

function car(idx, gap, extra) {
  var est = 50 + gap;
  var c = {
    idx: idx, number: String(10 + idx), name: 'Maximiliano Bartholomew-Featherstone', class_id: 1, class_name: 'GT3',
    class_position: idx + 1, pit_status: 'track', est_time_s: est, est_lap_s: 100, ref_lap_s: 100, lap_dist_pct: est / 100,
    completed_laps: 5, lap: 6
  };
  for (var k in extra || {}) c[k] = extra[k];
  return c;
}

function frame(t, gap, other) {
  return {
    type: 'frame', t: t, player_idx: 0, player_mode: 'in_car',
    session: { session_type: 'Practice', session_id: 4, session_num: 0, change: 0 },
    cars: [car(0, 0, { name: 'Me' }), car(1, gap, other)]
  };
}

var RUNS = [];

function start(section, room) {
  RUNS.splice(0).forEach(function (r) { r.stop(); });
  var wrap = document.createElement('div');
  wrap.style.cssText = 'display: none; position: absolute; left: 0; top: 0;';
  var panel = document.createElement('div');
  panel.style.margin = '4px 8px 4px 8px';
  wrap.appendChild(panel);
  document.body.appendChild(wrap);
  var bridge = pageTest.overlayShell('battle', section, {
    settings_stamp: function (args, b) { return b.stamp || 1; },
    overlay_fit: function (args, b) { return b.room ? JSON.stringify([b.room, 200]) : null; }
  });
  bridge.room = room || 0;
  var WS = pageTest.feedSockets();
  var page = BattleView.start({ invoke: bridge.invoke, WebSocket: WS, wrap: wrap, panel: panel });
  var t = 100;
  var run = {
    page: page, bridge: bridge, panel: panel,
    send: function (gap, other) {
      t += 0.1;
      WS.send(frame(t, gap, other));
    },
    q: function (s) { return panel.querySelector(s); },
    stop: function () {
      page.stop();
      wrap.remove();
    }
  };
  RUNS.push(run);
  return run;
}

pageTest.test('a card whose car left fades out keeping its rows, and comes back by itself', function (t) {
  var run;
  return pageStyles().then(function () {
    run = start({ hide_after_s: 0 });
    run.send(1.25);
    return t.waitFor(function () { return run.q('.bt-card:not(.bt-out) .bt-gap-num'); }, 8000, 'the card');
  }).then(function () {
    t.equal(run.q('.bt-gap-num').textContent, '1.25');
    t.equal(run.q('.bt-name').textContent, 'M. Bartholomew-Featherstone');
    run.send(6);
    return t.waitFor(function () { return run.q('.bt-card.bt-out'); }, 5000, 'fading out');
  }).then(function () {
    t.equal(run.q('.bt-gap-num') && run.q('.bt-gap-num').textContent, '1.25', 'the last rows stay while it fades');
    t.equal(getComputedStyle(run.q('.bt-card')).transitionDuration, '0.35s');
    t.assert(run.panel.parentNode.style.display !== 'none', 'the window is not emptied');
    return t.waitFor(function () {
      var reports = run.bridge.named('overlay_report');
      return reports.length && /^battle: hidden \(no car within 3 s\)/.test(reports[reports.length - 1].args.notice);
    }, 5000, 'the notice of a visible card with no car');
  }).then(function () {
    run.send(-0.8);
    return t.waitFor(function () { return run.q('.bt-card:not(.bt-out) .bt-behind'); }, 5000, 'back with the car behind');
  }).then(function () {
    t.equal(run.q('.bt-gap-num').textContent, '0.80');
    run.stop();
  });
});

pageTest.test('a narrow room shortens the name first; the gap stays whole', function (t) {
  var run;
  var wide = null;
  return pageStyles().then(function () {
    run = start({}, 0);
    run.send(1.5);
    return t.waitFor(function () { return run.q('.bt-card:not(.bt-out) .bt-name'); }, 8000, 'the card');
  }).then(function () {
    return t.waitFor(function () { return document.fonts.status === 'loaded'; }, 5000, 'the fonts');
  }).then(function () {
    wide = run.q('.bt-card').getBoundingClientRect().width;
    run.bridge.room = Math.floor(wide * 0.7);
    // A frame with another gap draws again and asks for a fit (at most once a second),
    // whose answer brings the room.
    var n = 0;
    return t.waitFor(function () {
      n += 1;
      run.send(1.5 + (n % 2) * 0.01);
      return run.q('.bt-card').style.maxWidth !== '';
    }, 5000, 'the card capped');
  }).then(function () {
    var name = run.q('.bt-name');
    var gap = run.q('.bt-gap');
    t.assert(run.q('.bt-card').getBoundingClientRect().width < wide, 'narrower');
    t.assert(name.scrollWidth > name.clientWidth, 'the name is cut: ' + name.scrollWidth + ' > ' + name.clientWidth);
    t.assert(gap.scrollWidth <= gap.clientWidth + 1, 'the gap is whole');
    t.assert(gap.getBoundingClientRect().right <= run.q('.bt-card').getBoundingClientRect().right + 0.5, 'inside the card');
    run.stop();
  });
});

// The pulse's opacity in sixths (0 at rest, 6 at its peak) for the time the clock set on
// the row, and as the ring shows it: six steps up and six down in a second. A time on the
// edge of two steps gives null: either may show.
function clockStep(row) {
  var twelfths = (-parseFloat(row.style.animationDelay) % 1000) * 12 / 1000;
  if (twelfths === Math.floor(twelfths)) return null;
  var k = Math.floor(twelfths);
  return k <= 6 ? k : 12 - k;
}
function ringStep(row) { return Math.round(parseFloat(getComputedStyle(row, '::before').opacity) * 6); }

pageTest.test('a faster class pulses by the page clock, paused between its steps', function (t) {
  var run;
  var first = null;
  return pageStyles().then(function () {
    run = start({});
    run.send(1.2, { class_id: 2, class_name: 'GTP', ref_lap_s: 90 });
    return t.waitFor(function () { return run.q('.bt-card:not(.bt-out) .bt-row.bt-blink'); }, 8000, 'the pulsing row');
  }).then(function () {
    // A running animation would have the page restyled and painted on every frame.
    var row = run.q('.bt-row.bt-blink');
    var ring = getComputedStyle(row, '::before');
    t.equal(ring.animationName, 'bt-pulse');
    t.equal(ring.animationPlayState, 'paused');
    first = row.style.animationDelay;
    t.assert(/^-\d+(\.\d+)?ms$/.test(first), 'set to the clock: ' + first);
    if (clockStep(row) !== null) t.equal(ringStep(row), clockStep(row), 'the ring shows the step of the clock\'s time');
    t.equal(ring.boxShadow, 'rgb(59, 158, 255) 0px 0px 0px 2px inset', 'the ring is the row\'s inset edge in the blink colour');
    // No frame comes: the clock moves it on by itself, and the ring with it.
    var seen = {};
    return t.waitFor(function () {
      var r = run.q('.bt-row.bt-blink');
      if (!r || r.style.animationDelay === first) return false;
      if (clockStep(r) !== null) seen[clockStep(r)] = ringStep(r);
      return Object.keys(seen).length >= 3;
    }, 3000, 'the pulse moved on three steps').then(function () {
      Object.keys(seen).forEach(function (k) { t.equal(seen[k], +k, 'the ring at step ' + k); });
    });
  }).then(function () {
    run.stop();
  });
});

// The card drawn frame after frame, rows kept and set in place, against the same view
// drawn on a fresh card, through changes of which cars show and of the parts shown.
pageTest.test('a card kept from frame to frame shows what a fresh card shows through every change of its rows', function (t) {
  var lines = { features: { show_flag: true, show_lic_ir: true, show_last_lap: true } };
  var steps = [
    ['one car ahead', {}, [car(1, 1.2)], 1],
    ['a car behind joins: stacked', {}, [car(1, 1.1), car(2, -0.9)], 2],
    ['the gaps and a place move', {}, [car(1, 1.05), car(2, -0.85, { class_position: 9 })], 2],
    ['another car ahead', {}, [car(3, 0.7, { name: 'Ann Other', number: '77' }), car(2, -0.8)], 2],
    ['flag, licence and last lap on', lines, [car(3, 0.7, { country: 'de', last_lap_s: 100.4 }), car(2, -0.8)], 2],
    ['the flag gone, a lap time in', lines, [car(3, 0.6, { last_lap_s: 99.9 }), car(2, -0.8, { last_lap_s: 101.2 })], 2],
    ['only the car behind', lines, [car(2, -0.7)], 1],
    ['a faster class behind', {}, [car(5, -1.0, { class_id: 2, class_name: 'GTP', ref_lap_s: 90 })], 1],
    ['back to one of the same class', {}, [car(2, -0.6)], 1]
  ];
  var kept = document.createElement('div');
  document.body.appendChild(kept);
  function html(host) {
    return host.innerHTML.replace(/animation-delay:[^;"]*;?\s*/g, '').replace(/ style=""/g, '');
  }
  return pageStyles().then(function () {
    var rowsBefore = null;
    steps.forEach(function (s, i) {
      var f = frame(100 + i, 0);
      f.cars = [car(0, 0, { name: 'Me', last_lap_s: 100 })].concat(s[2]);
      var view = BattleSession.build(s[1], {}, { frame: f, now: 1000 * i }).view;
      t.equal(view.rows.length, s[3], s[0] + ': rows in the view');
      var fresh = document.createElement('div');
      BattleRender.draw(document, kept, view, {});
      BattleRender.draw(document, fresh, view, {});
      t.equal(html(kept), html(fresh), s[0]);
      t.equal(kept.querySelectorAll('.bt-row').length, s[3], s[0] + ': rows drawn');
      var rowsNow = Array.prototype.slice.call(kept.querySelectorAll('.bt-row'));
      if (s[0] === 'the gaps and a place move') {
        t.assert(rowsNow.every(function (r, k) { return r === rowsBefore[k]; }), 'the rows are kept when only values change');
      }
      rowsBefore = rowsNow;
    });
    kept.remove();
  });
});
