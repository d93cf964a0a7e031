// modules: theme.js columns_shared.js registry_shared.js colors_shared.js cells_shared.js flags_shared.js relative_features.js relative_logic.js standings_features.js standings_logic.js standings_demo.js logos_shared.js grid_pick.js grid_render.js relative_render.js relative_session.js standings_session.js feed_shared.js overlay_pause.js overlay_resize.js view_shared.js table_view.js relative_view.js standings_view.js
// The Standings page loop in an overlay window, against a fake bridge and a feed
// socket the test drives: the drawn class blocks, the 200 ms draw cap with the last
// frame always drawn, the scroll hook and the report.

function fakeBridge(section) {
  var b = { calls: [], section: section || {} };
  b.invoke = function (cmd, args) {
    b.calls.push({ cmd: cmd, args: args, at: Date.now() });
    switch (cmd) {
      case 'settings_stamp': return Promise.resolve(1);
      case 'read_section':
        if (args.name === 'core') return Promise.resolve('{"port":1}');
        return Promise.resolve(args.name === 'standings' ? JSON.stringify(b.section) : '{}');
      case 'overlay_edit_state': return Promise.resolve(false);
      case 'overlay_room': return Promise.resolve([1200, 900]);
      case 'overlay_fit': return Promise.resolve([1200, 900]);
      case 'read_logo': return Promise.resolve('');
      default: return Promise.resolve(null);
    }
  };
  b.named = function (cmd) { return b.calls.filter(function (c) { return c.cmd === cmd; }); };
  return b;
}

function fakeSockets() {
  var made = [];
  function Sock(url) { this.url = url; made.push(this); }
  Sock.prototype.close = function () {};
  Sock.send = function (frame) { made[made.length - 1].onmessage({ data: JSON.stringify(frame) }); };
  return Sock;
}

// The standings on its own wrap and panel; `section` is the saved `standings` section.
function startPage(section) {
  var bridge = fakeBridge(Object.assign({ layout_v: 127, features: { combine_pos_num: false } }, section));
  var wrap = document.createElement('div');
  wrap.style.cssText = 'position:absolute;left:0;top:0;';
  var panel = document.createElement('div');
  wrap.appendChild(panel);
  document.body.appendChild(wrap);
  var WS = fakeSockets();
  var page = StandingsView.start({ invoke: bridge.invoke, WebSocket: WS, wrap: wrap, panel: panel });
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

var cssReady = null;
function panelStyles() {
  if (!cssReady) {
    cssReady = new Promise(function (resolve, reject) {
      var l = document.createElement('link');
      l.rel = 'stylesheet';
      l.href = 'grid_panel.css';
      l.onload = resolve;
      l.onerror = function () { reject(new Error('grid_panel.css could not be loaded')); };
      document.head.appendChild(l);
    });
  }
  return cssReady;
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
  var run = startPage({});
  return stopping(run, ready(run).then(function () {
    run.send(StandingsDemo.frame());
    return t.waitFor(function () { return run.panel.querySelector('.rv-me'); }, 5000, 'the rows');
  }).then(function () {
    t.equal(drawnLines(run.panel), '[GTP] 1 2 3 [LMP2] 1 2 3* 4 [GT3] 1 2 3');
    // The rows are drawn at the section's full row opacity, the driver's highlight at full strength.
    var me = run.panel.querySelector('.rv-me');
    t.equal([getComputedStyle(me).opacity, getComputedStyle(me, '::after').opacity], ['1', '1']);
    return t.waitFor(function () { return run.bridge.named('overlay_report').length; }, 5000, 'a report');
  }).then(function () {
    var last = run.bridge.named('overlay_report').pop().args;
    t.equal([last.rows, last.cars, last.notice], [13, 10, 'standings: 13 rows']);
  }));
});

pageTest.test('frames every 20 ms are drawn at most every 200 ms, and the last one is drawn', function (t) {
  var run = startPage({});
  var draws = [];
  var own = OmbrikGrid.draw;
  OmbrikGrid.draw = function () {
    draws.push(Date.now());
    return own.apply(OmbrikGrid, arguments);
  };
  var n = 0;
  var sent = ready(run).then(function () {
    return new Promise(function (resolve) {
      (function next() {
        var f = StandingsDemo.frame();
        n += 1;
        f.t += n;
        f.cars[6].live_class_interval_s = 1 + n / 10;
        run.send(f);
        if (n < 40) setTimeout(next, 20); else resolve();
      })();
    });
  }).then(function () {
    var want = (1 + n / 10).toFixed(1);
    return t.waitFor(function () {
      var cell = run.panel.querySelectorAll('.rv-row:not(.rv-sizer)')[4].querySelector('.rv-k-interval');
      return cell && cell.textContent === want;
    }, 5000, 'the last frame drawn');
  }).then(function () {
    t.assert(draws.length >= 3, 'the view changed on many frames: ' + draws.length);
    // The cap spaces the starts of the draws 200 ms apart; a paint follows its start
    // after the build, whose time varies (more so on a loaded machine), so the paints
    // are held to the same spacing over their whole run with 150 ms to spare. At 10
    // draws a second this run would need twice the time.
    var span = draws[draws.length - 1] - draws[0];
    t.assert((draws.length - 1) * 200 <= span + 150, draws.length + ' draws in ' + span + ' ms');
  });
  return stopping(run, sent.then(function () { OmbrikGrid.draw = own; }, function (e) { OmbrikGrid.draw = own; throw e; }));
});

pageTest.test('the scroll hook moves the focus class window and reset brings it back', function (t) {
  var run = startPage({ class_leaders: 'off', class_ahead: 0, class_behind: 0, other_shown: 1 });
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
