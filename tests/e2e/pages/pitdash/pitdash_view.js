// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/sectors_shared.js runtime/fuel_features.js runtime/fuel_logic.js pitdash/pitdash_features.js pitdash/pitdash_logic.js pitdash/pitdash_demo.js pitdash/pitdash_render.js pitdash/pitdash_session.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/glass_shared.js runtime/view_shared.js pitdash/pitdash_view.js
// The Pit Dash's page in an overlay window: the bar keeps its size in every view and
// popup whatever it holds (texts shrink, never under 7 px), and each key's want goes
// out at once, against a fake bridge, a feed socket and a state route the test drives.

function pageStyles() {
  return pageTest.styles(['runtime/theme.css', 'pitdash/pitdash.css', 'pitdash/pitdash_page.css']);
}

// Everything as wide as it gets: a long name, big values, a long compound name.
function frame(t) {
  return {
    type: 'frame', t: t, player_idx: 2, player_mode: 'in_car', source: 'live',
    session: { session_type: 'Race', laps_total: 40, air_temp_c: 38.6, track_temp_c: 55.2 },
    fuel: { level_l: 105.4, tank_l: 120, per_lap_l: 3.25, my_progress: 10.5, my_lap_s: 128.4, leader_progress: 11.2,
      leader_lap_s: 127.9, leader_is_me: false, display_units: 'metric', laps_used_l: [3.2, 3.3, 3.25] },
    lap_delta_best_s: -12.345,
    cars: [
      { idx: 1, name: 'Quick Fellow', class_id: 1, class_position: 1, pit_status: 'on_track', best_lap_s: 127.001,
        last_lap_s: 127.2, lap_dist_pct: 0.5 },
      { idx: 2, name: 'Maximilian Alexander Featherstonehaugh-Smythe', class_id: 1, class_position: 38, pit_status: 'on_track',
        best_lap_s: 128.111, last_lap_s: 599.999, lap_dist_pct: 0.4 }
    ]
  };
}

function coreState(extra) {
  var s = {
    units: 1, in_car: true, battery_pct: 100, controls: { bb: 123456.78, tc: 88888, abs: 12.25, map: 99999.99 }, changed: null,
    pit: { refuel: true, fuel_l: 999, tearoff: true, fast_repair: true, compound: 2, fast_repair_left: 99,
      tyres: { LF: true, RF: true, LR: true, RR: true },
      compounds: [{ index: 0, name: 'Soft' }, { index: 2, name: 'Intermediate wet' }],
      pressures: { LF: 1234, RF: 1234, LR: 1234, RR: 1234 } },
    job: { state: 'done', applied: true, why: '' }
  };
  for (var k in extra || {}) s[k] = extra[k];
  return s;
}

var RUNS = [];

function start(section) {
  RUNS.splice(0).forEach(function (r) { r.stop(); });
  var host = pageTest.overlayHost();
  var wrap = host.wrap;
  var panel = host.panel;
  var bridge = pageTest.overlayShell('pitdash', section, {});
  var WS = pageTest.feedSockets();
  var run = { bridge: bridge, panel: panel, wrap: wrap, state: coreState(), asked: [], t: 100 };
  function fetch(url) {
    run.asked.push(url);
    var body = url.indexOf('/ombrik/pitdash/state') >= 0 ? run.state : { ok: true };
    // A change with no time yet happened as the page asks: a loaded machine's page may ask
    // long after the test made it, and a change older than 1.5 s at its first sight is
    // not popped up.
    if (body.changed && body.changed.at === null) body.changed.at = Date.now() / 1000;
    return Promise.resolve({ ok: true, text: function () { return Promise.resolve(JSON.stringify(body)); } });
  }
  run.page = PitDashView.start({ invoke: bridge.invoke, WebSocket: WS, wrap: wrap, panel: panel, fetch: fetch });
  run.send = function () {
    run.t += 0.1;
    WS.send(frame(run.t));
  };
  run.wants = function () {
    return run.asked.filter(function (u) { return u.indexOf('/ombrik/pitdash/cmd?want=') >= 0; })
      .map(function (u) { return JSON.parse(decodeURIComponent(u.split('want=')[1])); });
  };
  run.stop = function () {
    run.page.stop();
    wrap.remove();
  };
  RUNS.push(run);
  return run;
}

// The bar as drawn: its size at zoom 1 and the fitted texts that are too small or cut.
function measure(panel) {
  var r = panel.getBoundingClientRect();
  var z = parseFloat(getComputedStyle(panel.parentNode).zoom) || 1;
  var bad = [];
  Array.prototype.forEach.call(panel.querySelectorAll('.pd-fit'), function (el) {
    var px = parseFloat(getComputedStyle(el).fontSize);
    if (px < 7) bad.push(el.className + ' at ' + px + 'px');
    else if (el.scrollWidth > el.clientWidth + 1 && px > 7) bad.push(el.className + ' cut at ' + px + 'px');
  });
  return { w: Math.round(r.width / z), h: Math.round(r.height / z), bad: bad };
}

pageTest.test('the bar keeps its size in every view and popup; texts shrink, never under 7 px', function (t) {
  var run;
  var seen = {};
  function check(mode) {
    return t.waitFor(function () {
      run.send();
      // The Drive view once the core's state has come with the car's four controls.
      // Its texts are fitted again once the faces they use have come in.
      return run.panel.querySelector('.pd-bar.pd-' + mode) && (mode !== 'drive' || run.panel.querySelectorAll('.pd-tile').length === 4) &&
        document.fonts.status === 'loaded';
    }, 8000, 'the ' + mode + ' view').then(function () {
      var m = measure(run.panel);
      seen[mode] = m;
      t.equal([m.w, m.h], [330, 100], mode + ' size');
      t.equal(m.bad, [], mode + ' texts');
    });
  }
  return pageStyles().then(function () {
    return t.waitFor(function () { return document.fonts.status === 'loaded'; }, 5000, 'the fonts');
  }).then(function () {
    run = start({ features: { keys_in_car: false } });
    return check('drive');
  }).then(function () {
    run.page.hook('view');
    return check('pit');
  }).then(function () {
    run.page.hook('view');
    return check('timing');
  }).then(function () {
    // A brake-bias change the core reports now pops up.
    run.state = coreState({ changed: { key: 'bb', value: 123456.78, dir: -1, at: null } });
    return check('popup');
  }).then(function () {
    t.equal(run.panel.querySelector('.pd-pop-name').textContent, 'Brake bias');
    t.assert(Object.keys(seen).length === 4, 'all four drawn');
    run.stop();
  });
});

pageTest.test('each key sends its want at once; the refuel popup shows the amount', function (t) {
  var run;
  return pageStyles().then(function () {
    run = start({});
    run.send();
    return t.waitFor(function () {
      run.send();
      return run.panel.querySelector('.pd-bar.pd-drive') && run.asked.length > 0;
    }, 8000, 'the Drive view and a state answer');
  }).then(function () {
    // The state answer has arrived: the sim's menu is the local pit state.
    return t.waitFor(function () { return run.page.model() && run.page.model().pit.fuel === 999; }, 5000, 'the pit state');
  }).then(function () {
    run.page.hook('dec');
    run.page.hook('next');
    run.page.hook('next');
    run.page.hook('toggle');
    t.equal(run.wants(), [{ refuel: true, fuel: 998 }, { tearoff: false }]);
    return t.waitFor(function () { return run.panel.querySelector('.pd-pop-value'); }, 5000, 'the refuel popup');
  }).then(function () {
    t.equal(run.panel.querySelector('.pd-pop-value').textContent, '998.0 L');
    run.stop();
  });
});

// The core answers the same state over and over: a dialled amount the sim did not take
// goes back to the sim's own once the driver's hold is over. The sim holds 999, the top
// of the amount's range, so the driver dials down: a press up would change nothing.
pageTest.test('an unchanged state answer still takes back a dialled amount the sim kept', function (t) {
  var run;
  return pageStyles().then(function () {
    run = start({});
    return t.waitFor(function () {
      run.send();
      return run.page.model() && run.page.model().pit.fuel === 999;
    }, 8000, 'the pit state');
  }).then(function () {
    run.page.hook('dec');
    t.equal(run.page.model().pit.fuel, 998, 'dialled');
    var asked = run.asked.length;
    return t.waitFor(function () {
      return run.asked.length > asked + 2 && run.page.model().pit.fuel === 999;
    }, 10000, 'the sim\'s amount back');
  }).then(function () {
    run.stop();
  });
});

pageTest.test('an OBS page sends no want', function (t) {
  var run;
  return pageStyles().then(function () {
    window.__OMBRIK_OBS__ = true;
    try {
      run = start({});
    } finally {
      delete window.__OMBRIK_OBS__;
    }
    return t.waitFor(function () {
      run.send();
      return run.page.model() && run.page.poll.state();
    }, 8000, 'a state answer');
  }).then(function () {
    run.page.hook('inc');
    run.page.hook('clear');
    t.equal(run.page.model().pit.refuel, false, 'the keys still change the page');
    t.equal(run.wants(), []);
    run.stop();
  });
});

// The four stills and each one changed a little and a lot: a clock that ticks, a name
// too long for its box and back, a note that comes and goes, a popup whose timer runs.
function redrawSteps() {
  var out = [];
  function still(name) {
    return PitDashSession.plainBuild({}, {}, { sample: name, editing: true, now: 5000 }).view;
  }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }
  var d = still('drive');
  out.push(['drive', d]);
  var d2 = copy(d);
  d2.drive.driver.stint = '20:35';
  out.push(['drive, the stint clock ticked', d2]);
  var d3 = copy(d2);
  d3.drive.driver.name = 'M. Alexander Featherstonehaugh-Smythe';
  d3.drive.chips[0].value = '122\u00B0 | 131\u00B0';
  out.push(['drive, a long name', d3]);
  var d4 = copy(d3);
  d4.drive.driver.name = 'A. Driver';
  d4.note = 'NOT IN CAR';
  out.push(['drive, a short name again and a note', d4]);
  var p = still('pit');
  out.push(['pit', p]);
  var p2 = copy(p);
  p2.pit.refuel.amount = '123456.7';
  p2.pit.field = 'fuel';
  p2.pit.badge = { text: 'not applied', tone: 'bad' };
  out.push(['pit, a huge amount and another field', p2]);
  var tm = still('timing');
  out.push(['timing', tm]);
  var tm2 = copy(tm);
  tm2.timing.last = '10:32.481';
  tm2.timing.pos = 'P38';
  tm2.timing.rows[1] = { label: 'live delta', text: '+12.345', tone: 'bad' };
  out.push(['timing, a slow lap', tm2]);
  var pop = still('popup');
  out.push(['popup', pop]);
  var pop2 = copy(pop);
  pop2.popup.left = 0.25;
  pop2.popup.value = '54.75';
  out.push(['popup, later and changed again', pop2]);
  out.push(['drive again', d]);
  return out;
}

// A bar drawn view after view writes only what changed and fits again only the rows
// that changed: after every view it must look exactly as a bar drawn fresh from that
// view alone, and a redraw of the same view must not touch the page.
pageTest.test('a bar drawn view after view looks as one drawn fresh and a same view writes nothing', function (t) {
  var host = document.createElement('div');
  host.style.cssText = 'position: absolute; left: 0; top: 0;';
  document.body.appendChild(host);
  function fresh(view) {
    return pageTest.freshShape(host, function (p) { PitDashRender.draw(document, p, view); });
  }
  return pageStyles().then(function () {
    return t.waitFor(function () { return document.fonts.status === 'loaded'; }, 5000, 'the fonts');
  }).then(function () {
    var kept = document.createElement('div');
    host.appendChild(kept);
    var writes = [];
    var watch = new MutationObserver(function (recs) { writes = writes.concat(recs); });
    watch.observe(kept, { subtree: true, childList: true, attributes: true, characterData: true });
    redrawSteps().forEach(function (s) {
      PitDashRender.draw(document, kept, s[1]);
      t.equal(pageTest.shape(kept), fresh(s[1]), s[0]);
      watch.takeRecords();
      writes = [];
      PitDashRender.draw(document, kept, JSON.parse(JSON.stringify(s[1])));
      t.equal(writes.concat(watch.takeRecords()).length, 0, s[0] + ', drawn again: nothing written');
    });
    // A tick of the stint clock writes in the driver's box alone.
    var steps = redrawSteps();
    PitDashRender.draw(document, kept, steps[0][1]);
    watch.takeRecords();
    PitDashRender.draw(document, kept, steps[1][1]);
    var outside = watch.takeRecords().filter(function (r) { return !kept.querySelector('.pd-driver').contains(r.target); });
    t.equal(outside.length, 0, 'the clock tick wrote outside the driver box');
    watch.disconnect();
    host.remove();
  });
});
