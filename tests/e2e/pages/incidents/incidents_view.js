// modules: runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/logos_shared.js runtime/glass_shared.js incidents/incidents_features.js incidents/incidents_logic.js incidents/incidents_demo.js incidents/incidents_session.js incidents/incidents_render.js incidents/driver_history.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js incidents/incidents_view.js
// The Incident tracker's page in an overlay window: the tab, the popup row and the list
// it draws from feed frames, the glass behind the surface that carries the background,
// and a tap on a contact followed to its line, against a fake bridge and a feed socket
// the test drives.

function pageStyles() {
  return pageTest.styles(['runtime/theme.css', 'incidents/incidents.css']);
}

// A 1000 m track: the driver (0) at half a lap; `near` cars at `m` metres ahead.
function frame(t, count, near, extra) {
  var cars = [{ idx: 0, number: '1', name: 'Me', lap: 12, lap_dist_pct: 0.5, incident_count: count }];
  Object.keys(near).forEach(function (k) {
    var c = { idx: Number(k), number: String(k), name: 'Driver ' + k, lap: 12, lap_dist_pct: 0.5 + near[k].m / 1000,
      car_make: 'Acme', position: near[k].place, cust_id: 0 };
    if (near[k].name) c.name = near[k].name;
    cars.push(c);
  });
  var f = {
    t: t, player_idx: 0, player_mode: 'in_car', track_length_m: 1000, cars: cars,
    session: { session_type: 'Race', state: 'green', session_id: 5, session_num: 2 },
    player_incident: { seq: 0, t: t, rep: 0, pen: 0 }
  };
  for (var k in extra || {}) f[k] = extra[k];
  return f;
}

function start(section, theme, answers) {
  var wrap = document.createElement('div');
  wrap.id = 'wrap';
  wrap.style.display = 'none';
  var panel = document.createElement('div');
  panel.id = 'panel';
  wrap.appendChild(panel);
  document.body.appendChild(wrap);
  var own = Object.assign({
    overlay_fit: [1600, 900],
    driver_history_read: '{}',
    overlay_glass: true,
    read_section: function (args, b) {
      if (args.name === 'core') return '{"port":1}';
      if (args.name === 'theme') return JSON.stringify(theme || {});
      return args.name === 'incidents' ? JSON.stringify(b.section) : '{}';
    }
  }, answers);
  var bridge = pageTest.overlayShell('incidents', section, own);
  var WS = pageTest.feedSockets();
  // The page's clock stays still (where the wall clock was at the start, which the fake
  // shell's replay answers are stamped by): its frames stay fresh and a popup stays up
  // however long a loaded machine takes over a case's steps.
  var clock = pageTest.heldClock(Date.now());
  var page = IncidentsView.start({ invoke: bridge.invoke, WebSocket: WS, wrap: wrap, panel: panel, document: document,
    now: clock.now });
  return {
    page: page, bridge: bridge, panel: panel, wrap: wrap,
    send: function (f) { WS.send(f); },
    // A contact with car `idx` at `m` metres (place `place`), made by a count rise.
    contact: function (t0, idx, m, place, name) {
      var near = {};
      near[idx] = { m: m, place: place, name: name };
      this.send(frame(t0, 0, near));
      this.send(frame(t0 + 0.1, 1, near));
    },
    // The tab shows once a session's frame has come.
    begin: function () {
      this.send(frame(90, 0, {}));
      return pageTest.waitFor(function () { return panel.querySelector('.inc-tab'); }, 5000, 'the tab');
    },
    q: function (sel) { return panel.querySelector(sel); },
    all: function (sel) { return Array.prototype.slice.call(panel.querySelectorAll(sel)); },
    stop: function () {
      page.stop();
      wrap.remove();
    }
  };
}

function click(el) { el.dispatchEvent(new MouseEvent('click', { bubbles: true })); }

pageTest.test('the tab, the popup without lap and time, then the list with them', function () {
  var run;
  return pageStyles().then(function () {
    run = start({});
    return run.begin();
  }).then(function () {
    pageTest.equal(run.q('.inc-tab').title, 'Open the list');
    pageTest.equal(run.q('.inc-count').textContent, '0');
    run.contact(100, 7, 4, 3, '<b>Zoë</b> & Co');
    return pageTest.waitFor(function () { return run.q('.inc-popup .inc-row'); }, 5000, 'the popup');
  }).then(function (row) {
    pageTest.equal(row.querySelector('.inc-name').textContent, '<b>Zoë</b> & Co');
    pageTest.equal(row.querySelector('.inc-name b'), null, 'a name is text, never markup');
    pageTest.equal(row.querySelector('.inc-meta'), null, 'the popup has no lap and time');
    pageTest.equal(row.querySelector('.inc-place').textContent, 'P3');
    pageTest.equal(row.querySelector('.inc-num').textContent, '#7');
    pageTest.equal(run.q('.inc-count').textContent, '1');
    click(row);
    return pageTest.waitFor(function () { return run.q('.inc-list'); }, 5000, 'the list');
  }).then(function () {
    pageTest.equal(run.q('.inc-popup'), null, 'tapping the popup ends it');
    pageTest.equal(run.q('.inc-tab').title, 'Close the list');
    run.contact(110, 9, 2, null);
    return pageTest.waitFor(function () { return run.all('.inc-list .inc-row').length === 2; }, 5000, 'two rows');
  }).then(function () {
    var rows = run.all('.inc-list .inc-row');
    pageTest.equal(rows[0].querySelector('.inc-place').textContent, '\u2014', 'no place is a dash');
    pageTest.assert(rows[0].classList.contains('inc-latest'), 'the newest first, marked');
    var meta = rows[1].querySelector('.inc-meta').textContent;
    pageTest.assert(/^L12 \u00b7 \d\d:\d\d$/.test(meta), meta);
    pageTest.equal(rows[1].title, 'Show it in the replay');
    click(run.q('.inc-tab'));
    return pageTest.waitFor(function () { return !run.q('.inc-list'); }, 5000, 'the list closed');
  }).then(function () {
    pageTest.equal(run.q('.inc-tab').title, 'Open the list');
    run.stop();
  });
});

pageTest.test('the glass goes behind the surface with the background; at opacity 10 there is none', function () {
  var run;
  function lastGlass() { var g = run.bridge.named('overlay_glass'); return g.length ? g[g.length - 1].args : null; }
  function rectOf(el) {
    var r = el.getBoundingClientRect();
    var one = function (x) { return Math.round(x * 10) / 10; };
    return [one(r.left), one(r.top), one(r.width), one(r.height)];
  }
  return pageStyles().then(function () {
    run = start({}, { glass_blur: true });
    return run.begin();
  }).then(function () {
    return pageTest.waitFor(function () { var g = lastGlass(); return g && g.on; }, 5000, 'glass on the tab');
  }).then(function () {
    pageTest.equal(lastGlass().rects[0].slice(0, 4), rectOf(run.q('.inc-tab')));
    run.contact(100, 4, 3, 2);
    return pageTest.waitFor(function () {
      var p = run.q('.inc-popup');
      var g = lastGlass();
      return p && g && JSON.stringify(g.rects[0].slice(0, 4)) === JSON.stringify(rectOf(p));
    }, 5000, 'glass behind the popup');
  }).then(function () {
    click(run.q('.inc-tab'));
    return pageTest.waitFor(function () {
      var l = run.q('.inc-list');
      var g = lastGlass();
      return l && g && JSON.stringify(g.rects[0].slice(0, 4)) === JSON.stringify(rectOf(l));
    }, 5000, 'glass behind the list');
  }).then(function () {
    run.stop();
    run = start({}, { bg_opacity: 10 });
    return run.begin();
  }).then(function (tab) {
    pageTest.assert(run.panel.classList.contains('inc-nobg'), 'no panel');
    pageTest.equal(getComputedStyle(tab).backgroundColor, 'rgba(0, 0, 0, 0)');
    run.stop();
  });
});

pageTest.test('a tap asks for the jump and its line follows the answer', function () {
  var run;
  var result = '';
  return pageStyles().then(function () {
    run = start({ pre_roll_s: 5 }, {}, {
      replay_jump: function (args) {
        result = JSON.stringify({ at_ms: Date.now(), session_num: args.sessionNum, session_time: args.sessionTime, ok: true,
          read_back: { matches: true } });
        return true;
      },
      replay_jump_result: function () { return result; }
    });
    return run.begin();
  }).then(function () {
    run.contact(100, 7, 4, 3);
    click(run.q('.inc-tab'));
    return pageTest.waitFor(function () { return run.q('.inc-list .inc-row'); }, 5000, 'the list');
  }).then(function (row) {
    click(row);
    click(row);
    return pageTest.waitFor(function () { var l = run.q('.inc-line'); return l && l.classList.contains('inc-ok') && l; }, 5000, 'the line');
  }).then(function (line) {
    pageTest.equal(line.textContent, 'Replay: showing the contact.');
    var jumps = run.bridge.named('replay_jump');
    pageTest.equal(jumps.length, 1, 'repeated clicks are one tap');
    pageTest.equal(jumps[0].args, { sessionNum: 2, sessionTime: 100, car: '7', play: true });
    pageTest.equal(run.bridge.notes('incidents: replay tap'), ['incidents: replay tap for #7; target_ms=95000']);
    run.stop();
  });
});
