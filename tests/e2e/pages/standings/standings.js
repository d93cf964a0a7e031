// modules: runtime/theme.js table/columns_shared.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js table/table_features.js standings/standings_features.js table/table_logic.js standings/standings_logic.js standings/standings_demo.js runtime/logos_shared.js table/grid_pick.js runtime/glass_shared.js table/grid_render.js table/table_session.js standings/standings_session.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js table/table_view.js table/table_render.js standings/standings_view.js
// The Standings page loop in an overlay window, against a fake bridge and a feed
// socket the test drives: the drawn class blocks, the 200 ms draw cap with the last
// frame always drawn, the scroll hook and the report.

// The standings on its own wrap and panel; `section` is the saved `standings` section.
// `env`: more of the page's surroundings (a pause with the test's own clock).
function startPage(section, env) {
  var bridge = pageTest.overlayShell('standings', Object.assign({ layout_v: 127, features: { combine_pos_num: false } }, section),
    { overlay_room: [1200, 900], overlay_fit: [1200, 900] });
  var wrap = document.createElement('div');
  wrap.style.cssText = 'position:absolute;left:0;top:0;';
  var panel = document.createElement('div');
  wrap.appendChild(panel);
  document.body.appendChild(wrap);
  var WS = pageTest.feedSockets();
  var page = StandingsView.start(Object.assign({ invoke: bridge.invoke, WebSocket: WS, wrap: wrap, panel: panel }, env));
  return {
    bridge: bridge, panel: panel, send: WS.send, page: page,
    stop: function () {
      page.stop();
      wrap.remove();
    }
  };
}

// The drawn lines as text: "[title]" for a class header, "--" for a divider, the place
// cell of a car row (not the hidden sizer rows) with "*" on the focus car's row.
function drawnLines(panel) {
  var out = [];
  panel.querySelectorAll('.rv-classhdr, .rv-sep, .rv-row:not(.rv-sizer)').forEach(function (n) {
    if (n.classList.contains('rv-classhdr')) out.push('[' + n.querySelector('.rv-ch-title').textContent + ']');
    else if (n.classList.contains('rv-sep')) out.push('--');
    else out.push(n.querySelector('.rv-k-pos').textContent + (n.classList.contains('rv-me') ? '*' : ''));
  });
  return out.join(' ');
}

function panelStyles() {
  return pageTest.styles(['table/grid_panel.css']);
}

function ready(run) {
  return panelStyles().then(function () {
    return pageTest.waitFor(function () { return run.page.loop.state().ready && run.page.loop.state().startRoom !== null; },
      10000, 'the settings and the room');
  });
}

function stopping(run, p) {
  return p.then(run.stop, function (e) { run.stop(); throw e; });
}

pageTest.test('a known frame draws its class blocks in order, with the focus car and the report', function (t) {
  // The page's clock moves only when the test moves it: the one frame stays fresh however
  // long a loaded machine takes.
  var clock = pageTest.heldClock();
  var run = startPage({}, { now: clock.now });
  return stopping(run, ready(run).then(function () {
    run.send(StandingsDemo.frame());
    return t.waitFor(function () { return run.panel.querySelector('.rv-me'); }, 5000, 'the rows');
  }).then(function () {
    t.equal(drawnLines(run.panel), '[GTP] 1 2 3 [LMP2] 1 2 3* 4 [GT3] 1 2 3');
    // The rows are drawn at the section's full row opacity, the driver's highlight at full strength.
    var me = run.panel.querySelector('.rv-me');
    t.equal([getComputedStyle(me).opacity, getComputedStyle(me, '::after').opacity], ['1', '1']);
    // The page reported "hidden" before the frame came; a second on, the next report is
    // about the rows.
    clock.advance(1000);
    return t.waitFor(function () {
      var reports = run.bridge.named('overlay_report');
      return reports.length && reports[reports.length - 1].args.rows > 0;
    }, 5000, 'a report of the rows');
  }).then(function () {
    var last = run.bridge.named('overlay_report').pop().args;
    t.equal([last.rows, last.cars, last.notice], [13, 10, 'standings: 13 rows']);
  }));
});

// The page's redraw cap on a clock the test moves: frames can arrive as fast as they like,
// the table is drawn at most once per 200 ms of that clock, and the last frame always is.
pageTest.test('frames sent at any pace are drawn at most once per 200 ms, and the last one is drawn', function (t) {
  var clock = pageTest.heldClock();
  var run = startPage({}, { pause: clock.pause });
  var draws = 0;
  var own = OmbrikGrid.draw;
  OmbrikGrid.draw = function () {
    draws += 1;
    return own.apply(OmbrikGrid, arguments);
  };
  function interval() {
    var cell = run.panel.querySelectorAll('.rv-row:not(.rv-sizer)')[4].querySelector('.rv-k-interval');
    return cell ? cell.textContent : null;
  }
  // Frame n: the fifth row's interval reads (1 + n / 10) s.
  function send(n) {
    var f = StandingsDemo.frame();
    f.t += n;
    f.cars[6].live_class_interval_s = 1 + n / 10;
    run.send(f);
  }
  var sent = ready(run).then(function () {
    // A redraw held from the start runs now; 200 ms later the cap owes nothing.
    clock.advance(1000);
    clock.advance(200);
    draws = 0;
    for (var n = 1; n <= 10; n++) send(n);
    t.equal([draws, interval()], [1, '1.1'], 'the first frame at once, the next nine held');
    clock.advance(199);
    t.equal(draws, 1, 'nothing more inside the 200 ms');
    clock.advance(1);
    t.equal([draws, interval()], [2, '2.0'], 'the last of the nine when the 200 ms are up');
    send(11);
    send(12);
    t.equal(draws, 2, 'held again');
    clock.advance(200);
    t.equal([draws, interval()], [3, '2.2'], 'again the last one');
    clock.advance(1000);
    t.equal(draws, 3, 'no frame, no draw');
  });
  return stopping(run, sent.then(function () { OmbrikGrid.draw = own; }, function (e) { OmbrikGrid.draw = own; throw e; }));
});

pageTest.test('the scroll hook moves the focus class window and reset brings it back', function (t) {
  // On a clock that stays still, the one frame stays fresh through the steps below.
  var clock = pageTest.heldClock();
  var run = startPage({ class_leaders: 'off', class_ahead: 0, class_behind: 0, other_shown: 1 }, { now: clock.now });
  return stopping(run, ready(run).then(function () {
    run.send(StandingsDemo.frame());
    return t.waitFor(function () { return drawnLines(run.panel) === '[GTP] 1 [LMP2] 3* [GT3] 1'; }, 5000, 'the window');
  }).then(function () {
    window.OmbrikScroll('down');
    return t.waitFor(function () { return drawnLines(run.panel) === '[GTP] 1 [LMP2] 4 [GT3] 1'; }, 5000, 'one row down');
  }).then(function () {
    window.OmbrikScroll('up');
    window.OmbrikScroll('up');
    window.OmbrikScroll('up');
    return t.waitFor(function () { return drawnLines(run.panel) === '[GTP] 1 [LMP2] 1 [GT3] 1'; }, 5000, 'up to the top');
  }).then(function () {
    window.OmbrikScroll('reset');
    return t.waitFor(function () { return drawnLines(run.panel) === '[GTP] 1 [LMP2] 3* [GT3] 1'; }, 5000, 'reset');
  }));
});
