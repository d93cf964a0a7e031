// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/fuel_features.js runtime/fuel_logic.js fuel/fuel_steady.js fuel/fuel_demo.js fuel/fuel_render.js fuel/fuel_session.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/glass_shared.js runtime/view_shared.js fuel/fuel_view.js
// The Fuel Calculator's page in an overlay window: one panel size in every state,
// nothing clipped at twice the text size in Spanish, the header's fitting order, and its
// log lines, against a fake bridge and a feed socket the test drives.

function pageStyles() {
  return pageTest.styles(['runtime/theme.css', 'fuel/fuel.css', 'fuel/fuel_page.css']);
}

// A 30-lap race, 3 L a lap, a 60 L tank, on lap 11.
function frame(fuel, extra) {
  var f = {
    type: 'frame', t: 100, player_idx: 1, player_mode: 'in_car', source: 'live',
    session: { session_type: 'Race', session_id: 7, session_num: 2, laps_total: 30, state: 'racing' },
    cars: [{ idx: 1, pit_status: 'track' }],
    fuel: { level_l: 30, tank_l: 60, laps_used_l: [3, 3, 3], est_per_lap_l: 3, my_progress: 10.3, my_lap_s: 100,
      leader_is_me: true, display_units: 'metric' }
  };
  var k;
  for (k in fuel || {}) f.fuel[k] = fuel[k];
  for (k in extra || {}) f[k] = extra[k];
  return f;
}

// A case that failed leaves its page running: the next one stops it first.
var RUNS = [];

function start(section, theme) {
  RUNS.splice(0).forEach(function (r) { r.stop(); });
  // Not the page's ids: the test overlay's own panel is styled by its id.
  var wrap = document.createElement('div');
  wrap.style.cssText = 'display: none; position: absolute; left: 0; top: 0;';
  var panel = document.createElement('div');
  panel.style.margin = '4px';
  wrap.appendChild(panel);
  document.body.appendChild(wrap);
  var bridge = pageTest.overlayShell('fuel', section, {
    read_section: function (args, b) {
      if (args.name === 'core') return '{"port":1}';
      if (args.name === 'theme') return JSON.stringify(theme || {});
      return JSON.stringify(args.name === 'fuel' ? b.section : {});
    }
  });
  var WS = pageTest.feedSockets();
  // The page's clock moves only when the test moves it: a frame sent stays fresh however
  // long a loaded machine takes to draw and measure it (the page hides a panel whose last
  // frame is a few seconds old).
  var clock = pageTest.heldClock();
  var page = FuelView.start({ invoke: bridge.invoke, WebSocket: WS, wrap: wrap, panel: panel, now: clock.now });
  var sent = 0;
  var run = {
    page: page, bridge: bridge, panel: panel, wrap: wrap, clock: clock,
    send: function (f) {
      sent += 1;
      f.t = 100 + sent;
      WS.send(f);
    },
    kind: function () {
      var l = panel.querySelector('.fu-line');
      return l ? l.className.replace('fu-line k-', '') : '';
    },
    size: function () {
      var r = panel.getBoundingClientRect();
      return Math.round(r.width) + 'x' + Math.round(r.height);
    },
    stop: function () {
      page.stop();
      wrap.remove();
    }
  };
  RUNS.push(run);
  return run;
}

function overflowing(panel) {
  var sel = ['.fu-chips', '.fu-val', '.fu-opt', '.fu-ol', '.fu-refills', '.fu-re', '.fu-lz', '.fu-line', '.fu-hdr'];
  var out = [];
  sel.forEach(function (s) {
    Array.prototype.forEach.call(panel.querySelectorAll(s), function (n) {
      if (n.scrollWidth > n.clientWidth + 1) out.push(s + ' "' + n.textContent + '"');
    });
  });
  var pr = panel.getBoundingClientRect();
  Array.prototype.forEach.call(panel.children, function (n) {
    var r = n.getBoundingClientRect();
    if (r.right > pr.right + 1) out.push(n.className + ' past the panel');
  });
  return out;
}

// [what, frame, the line's kind]
var STATES = [
  ['window open', frame({ level_l: 30 }), 'open'],
  ['window not open yet', frame({ level_l: 29.25, tank_l: 40 }), 'pit'],
  ['pit this lap', frame({ level_l: 2 }), 'late'],
  ['pit next lap', frame({ level_l: 6 }), 'next'],
  ['save to finish', frame({ level_l: 56 }), 'extra'],
  ['no stop needed', frame({ level_l: 60 }), 'none'],
  ['in the pit lane', frame({ level_l: 20 }, { cars: [{ idx: 1, pit_status: 'pit_stall' }] }), 'pit'],
  ['before the first lap', frame({ laps_used_l: [], my_progress: 0.4 }), 'nodata'],
  ['practice without a limit', frame({}, { session: { session_type: 'Practice', session_id: 7, session_num: 1, state: 'racing' } }), 'info'],
  ['finished', frame({ level_l: 4 }, { session: { session_type: 'Race', session_id: 7, session_num: 2, laps_total: 30, state: 'checkered' } }), 'none']
];

// Sends each state in turn; answers the panel size of each, once drawn.
function through(run, states) {
  var sizes = [];
  return states.reduce(function (p, s) {
    var before = null;
    // A new picture is a new signature of the loop (the same fit is not asked again).
    var painted = function () { return run.page.state().sig !== before; };
    return p.then(function () {
      // A draw may happen at once, inside the send.
      before = run.page.state().sig;
      run.send(JSON.parse(JSON.stringify(s[1])));
      return pageTest.waitFor(function () { return run.kind() === s[2] && painted(); },
        5000, s[0] + ' drawn as ' + s[2]).catch(function (e) {
        throw new Error(e.message + ' (drawn: ' + run.kind() + ', ' + (painted() ? 'painted' : 'not painted') + ', ' +
          run.bridge.named('overlay_error').map(function (c) { return c.args.msg; }).join(' ') + ')');
      });
    }).then(function () {
      // A font loads when text first uses it; the panel is fitted again when it is in.
      return pageTest.waitFor(function () { return document.fonts.status === 'loaded'; }, 5000, 'the fonts');
    }).then(function () {
      return new Promise(function (r) { requestAnimationFrame(function () { requestAnimationFrame(r); }); });
    }).then(function () {
      sizes.push([s[0], run.size(), overflowing(run.panel)]);
    });
  }, Promise.resolve()).then(function () { return sizes; });
}

pageTest.test('one panel size through every state, and the report names the banner', function (t) {
  return pageStyles().then(function () {
    var run = start({ features: { show_fuel_table: true } });
    var seen = 0;  // reports before the finished race is on the panel
    return through(run, STATES).then(function (sizes) {
      seen = run.bridge.named('overlay_report').length;
      var first = sizes[0][1];
      sizes.forEach(function (s) {
        t.equal(s[1], first, s[0] + ': the panel size');
        t.equal(s[2], [], s[0] + ': nothing clipped');
      });
      t.equal(first.split('x')[0], '460', 'the panel is 460 px wide');
      // The report comes at most once a second of the page's clock, with a draw: frames
      // keep coming, the clock moved on before each. "No stop needed" has the same banner,
      // so only a report sent after the finish counts.
      var finished = function () {
        return run.bridge.named('overlay_report').slice(seen).filter(function (c) { return c.args.notice === 'banner: none'; });
      };
      return t.waitFor(function () {
        run.clock.advance(250);
        run.send(JSON.parse(JSON.stringify(STATES[STATES.length - 1][1])));
        return finished().length > 0;
      }, 5000, 'a report of the last banner').then(function () { return finished()[0]; });
    }).then(function (r) {
      t.equal([r.args.rows, r.args.cars], [2, 0], 'the tiles of a finished race: fuel and per lap');
      run.stop();
    });
  });
});

pageTest.test('at twice the text size in Spanish nothing clips; the header gives up "Pit by" first', function (t) {
  var i18n = window.OmbrikI18n;
  return pageStyles().then(function () {
    i18n.start({ window: window, document: document, location: { search: '?lang=es', protocol: 'ombrik:' } });
    return i18n.setLang('es');
  }).then(function () {
    var run = start({ features: { show_fuel_table: true } }, { text_scale: 2 });
    return through(run, STATES).then(function (sizes) {
      t.equal(sizes[0][1].split('x')[0], '920', 'twice as wide');
      sizes.forEach(function (s) { t.equal(s[2], [], s[0] + ': nothing clipped in Spanish'); });
      t.equal(run.panel.querySelector('.fu-chip-l').textContent, 'Vuelta', 'the panel is in Spanish');
      // Chips made wider than the header holds: "Pit by" goes, the others stay.
      var style = document.createElement('style');
      style.textContent = '.fu-chip { margin-right: 70px; }';
      document.head.appendChild(style);
      run.send(frame({ level_l: 29.25, tank_l: 40 }));
      return t.waitFor(function () {
        var pit = run.panel.querySelector('.fu-pitby');
        return pit && pit.classList.contains('fu-hide');
      }, 5000, '"Pit by" dropped').then(function () {
        var shown = Array.prototype.filter.call(run.panel.querySelectorAll('.fu-chip'), function (c) {
          return !c.classList.contains('fu-hide');
        }).map(function (c) { return c.getAttribute('data-chip'); });
        t.equal(shown, ['lap', 'togo', 'stops']);
        t.equal(overflowing(run.panel), []);
        style.remove();
        run.stop();
        return i18n.setLang('en');
      });
    });
  });
});

pageTest.test('the layout note only on a change, the refill note on each change of the latched refill', function (t) {
  return pageStyles().then(function () {
    var run = start({});
    run.send(frame({ level_l: 30, my_progress: 10.3 }));
    return t.waitFor(function () { return run.bridge.notes('fuel_layout').length === 1; }, 5000, 'the layout note').then(function () {
      t.assert(/^fuel_layout header@\d+,\d+_460x\d+;numbers@/.test(run.bridge.notes('fuel_layout')[0]), run.bridge.notes('fuel_layout')[0]);
      t.assert(run.bridge.notes('fuel_layout')[0].length <= 290);
      t.equal(run.bridge.notes('fuel_refill'), ['fuel_refill value=31.00 B=3.00 laps_left=10.00 F=30.00 reason=first']);
      // Same lap, new numbers: the picture changes, the boxes do not.
      run.send(frame({ level_l: 29.5, my_progress: 10.5 }));
      return t.waitFor(function () {
        return run.panel.querySelector('[data-cell="tank"] .fu-num').textContent === '29.5';
      }, 5000, 'the next draw');
    }).then(function () {
      t.equal(run.bridge.notes('fuel_layout').length, 1, 'no second layout note');
      t.equal(run.bridge.notes('fuel_refill').length, 1, 'the latched refill held');
      run.send(frame({ level_l: 20, my_progress: 12.2, laps_used_l: [3, 3, 3, 5, 5] }));
      return t.waitFor(function () { return run.bridge.notes('fuel_refill').length === 2; }, 5000, 'a new refill at the line');
    }).then(function () {
      t.assert(/ reason=line$/.test(run.bridge.notes('fuel_refill')[1]), run.bridge.notes('fuel_refill')[1]);
      run.send(frame({}, { player_mode: 'spectating' }));
      return t.waitFor(function () { return run.wrap.style.display === 'none'; }, 5000, 'hidden while spectating');
    }).then(function () {
      run.send(frame({ level_l: 20, my_progress: 12.3, laps_used_l: [3, 3, 3, 5, 5] }, { player_mode: 'in_car' }));
      return t.waitFor(function () { return run.wrap.style.display !== 'none'; }, 5000, 'shown again');
    }).then(function () {
      t.equal(run.bridge.notes('fuel_layout').length, 1, 'shown again in the same place: no note');
      run.stop();
    });
  });
});

pageTest.test('a drawing error keeps the last picture and is logged once', function (t) {
  return pageStyles().then(function () {
    var run = start({});
    run.send(frame({ level_l: 30 }));
    return t.waitFor(function () { return run.kind() === 'open'; }, 5000, 'drawn').then(function () {
      var draw = FuelRender.draw;
      var tries = 0;
      FuelRender.draw = function () { tries += 1; throw new Error('boom'); };
      run.send(frame({ level_l: 2 }));
      return t.waitFor(function () { return tries >= 1; }, 5000, 'a failed draw').then(function () {
        run.send(frame({ level_l: 2.2 }));
        return t.waitFor(function () { return tries >= 3; }, 5000, 'more failed draws');
      }).then(function () {
        FuelRender.draw = draw;
        var errs = run.bridge.named('overlay_error');
        t.equal(errs.length, 1);
        t.assert(/^fuel: boom @ /.test(errs[0].args.msg), errs[0].args.msg);
        t.equal(run.kind(), 'open', 'the last good picture stays');
        run.stop();
      });
    });
  });
});

// The panel's drawing as seen. A tooltip takes no room and is translated a moment after
// it is written: it is left out.
function shape(node) { return pageTest.shape(node, ['title']); }

// A panel drawn frame after frame keeps only what did not change, and fits again only
// what did: after every frame it must look exactly as a panel drawn fresh from that
// frame alone, in English and in Spanish at twice the text size (where most parts are
// made smaller), and after the language changes under a drawn panel.
pageTest.test('a panel drawn frame after frame looks as one drawn fresh from the last frame', function (t) {
  var i18n = window.OmbrikI18n;
  var host = document.createElement('div');
  host.style.cssText = 'position: absolute; left: 0; top: 0;';
  document.body.appendChild(host);
  function panel() {
    var p = document.createElement('div');
    host.appendChild(p);
    return p;
  }
  var settings = { features: { show_fuel_table: true, show_plus1_option: true } };
  function steps(theme) {
    var tracker = FuelLogic.tracker();
    var latch = FuelLogic.refillLatch();
    var out = [];
    STATES.forEach(function (s) {
      // Each state, then the same a little later: only some numbers move.
      [s[1], frame({ level_l: (s[1].fuel.level_l || 30) - 0.4, my_progress: s[1].fuel.my_progress + 0.05 },
        { session: s[1].session, cars: s[1].cars })].forEach(function (f, i) {
        tracker.feed(f);
        out.push([s[0] + (i ? ', a moment later' : ''),
          FuelSession.build(settings, theme, { frame: f, track: tracker.state(), latch: latch }).view]);
      });
    });
    return out;
  }
  function fresh(view) {
    return pageTest.freshShape(host, function (p) { FuelRender.draw(document, p, view); }, ['title']);
  }
  function through(lang, theme) {
    return i18n.setLang(lang).then(function () {
      var kept = panel();
      steps(theme).forEach(function (s) {
        FuelRender.draw(document, kept, s[1]);
        t.equal(shape(kept), fresh(s[1]), lang + ' x' + (theme.text_scale || 1) + ', ' + s[0]);
      });
      return kept;
    });
  }
  return pageStyles().then(function () {
    i18n.start({ window: window, document: document, location: { search: '?lang=en', protocol: 'ombrik:' } });
    return through('en', {});
  }).then(function () {
    return through('es', { text_scale: 2 });
  }).then(function () {
    return through('en', { text_scale: 2 });
  }).then(function (kept) {
    // Translated under the drawn panel: the next fitting catches the new texts.
    var last = steps({ text_scale: 2 }).pop()[1];
    return i18n.setLang('es').then(function () {
      FuelRender.fit(kept);
      t.equal(shape(kept), fresh(last), 'translated after it was drawn');
      host.remove();
      return i18n.setLang('en');
    });
  });
});
