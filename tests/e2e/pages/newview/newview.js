// modules: runtime/theme.js runtime/colors_shared.js runtime/registry_shared.js runtime/cells_shared.js runtime/flags_shared.js table/columns_shared.js table/table_features.js relative/relative_features.js standings/standings_features.js settings/settings_tabs.js runtime/keys_shared.js settings/core_note.js home/home_rules.js newview/newview.js newview/newview_app.js newview/newview_when.js newview/newview_pages.js home/newview_home.js
// The New view window and Home's card in the engine we ship, against a fake shell and a
// fake live feed: leaving when it is off, a page asked for elsewhere, the Engineer's
// tile and item, an app-rule switch, and the card's switch and automatic opening.

function memoryStore() {
  var m = {};
  return {
    getItem: function (k) { return Object.prototype.hasOwnProperty.call(m, k) ? m[k] : null; },
    setItem: function (k, v) { m[k] = String(v); }
  };
}

// A shell holding sections in memory; `saveFails` makes every save_section fail.
function fakeShell(sections, state) {
  var shell = { sections: sections, state: state, notes: [], calls: [], saveFails: '', took: 0 };
  shell.invoke = function (cmd, args) {
    shell.calls.push({ cmd: cmd, args: args });
    switch (cmd) {
      case 'read_section': return Promise.resolve(JSON.stringify(shell.sections[args.name] || {}));
      case 'save_section': {
        if (shell.saveFails) return Promise.resolve(JSON.stringify({ ok: false, error: shell.saveFails }));
        var body = JSON.parse(args.json);
        var cur = Object.assign({}, shell.sections[args.name] || {});
        Object.keys(body).forEach(function (k) { if (body[k] === null) delete cur[k]; else cur[k] = body[k]; });
        shell.sections[args.name] = cur;
        return Promise.resolve(JSON.stringify({ ok: true }));
      }
      case 'get_state': return Promise.resolve(JSON.stringify(shell.state));
      case 'newview_goto_take': shell.took++; return Promise.resolve(shell.notes.length ? shell.notes.shift() : '');
      case 'open_settings_page': return Promise.resolve(true);
      case 'perf_usage': return Promise.resolve(JSON.stringify({ cpu_pct: 1.25, mem_mb: 80.4 }));
      default: return Promise.resolve(null);
    }
  };
  shell.named = function (cmd) { return shell.calls.filter(function (c) { return c.cmd === cmd; }).map(function (c) { return c.args; }); };
  return shell;
}

function fakeFeed(frame) {
  return { frame: function () { return frame; }, setPort: function () {}, start: function () {}, close: function () {} };
}

function baseState(engineerOn) {
  return { version: '1.2.3', engineer: { on: engineerOn }, hidden_all: false,
    overlays: [{ name: 'core', state: 'running' }, { name: 'relative', state: 'running' }], settings: {} };
}

var opened = [];

// Starts the window in a host of its own; the page modules listed stand in for the rest.
function openView(shell, extra) {
  var host = document.createElement('div');
  document.body.appendChild(host);
  var e = Object.assign({
    invoke: shell.invoke, document: document, window: window, host: host,
    local: memoryStore(), session: memoryStore(), feed: fakeFeed(null), navigate: function () {},
    load: function () { return Promise.resolve(false); },
    installs: [window.OmbrikNewViewPages, window.OmbrikNewViewWhen]
  }, extra || {});
  return window.OmbrikNewViewApp.start(e).then(function (app) {
    if (app) opened.push({ app: app, host: host });
    return { app: app, host: host, env: e };
  });
}

function closeAll() {
  opened.forEach(function (o) {
    o.app.leave();
    o.host.remove();
  });
  opened = [];
}

function $(id) { return document.getElementById(id); }

pageTest.test('with on false the window draws nothing, marks the run and goes back to Home', function (t) {
  var shell = fakeShell({ newview: { on: 'true' } }, baseState(false));
  return openView(shell).then(function (v) {
    t.equal(v.app, null);
    t.equal(v.host.childNodes.length, 0);
    t.equal(shell.named('open_settings_page'), [{ name: 'home' }]);
    t.equal(v.env.session.getItem('ombrik-newview-auto'), '1');
    t.equal(shell.named('get_state'), [], 'nothing else is asked');
    v.host.remove();
  });
});

pageTest.test('a note for a listed overlay switches the page from the poll; an unknown one is ignored', function (t) {
  var shell = fakeShell({ newview: { on: true } }, baseState(false));
  var colors = { install: function (app) { app.pages.colors = { draw: function (area) { area.textContent = 'colors page'; } }; } };
  var v;
  // The real script loader: every registry file that is missing is passed over.
  return openView(shell, { load: undefined, installs: [window.OmbrikNewViewPages, window.OmbrikNewViewWhen, colors] }).then(function (got) {
    v = got;
    v.app.go('colors');
    t.equal($('nv-page').textContent, 'colors page');
    shell.notes.push('ov:standings');
    return t.waitFor(function () { return v.app.current() === 'ov:standings'; }, 10000, 'the Standings page');
  }).then(function () {
    t.equal($('nv-nav-ov-standings').classList.contains('current'), true);
    t.equal(v.env.local.getItem('ombrik-newview-page'), 'ov:standings');
    // No overlay page module is loaded: the page shows its title and its classic door.
    t.equal($('nv-page').querySelector('h1').textContent, 'Standings');
    t.assert(!!$('nv-classic-standings'), 'the door to the classic page');
    v.app.go('colors');
    ['ov:nosuch', 'ov:ask_engineer', 'settings'].forEach(function (n) { shell.notes.push(n); });
    var seen = shell.took;
    return t.waitFor(function () { return shell.notes.length === 0 && shell.took >= seen + 4; }, 10000, 'the notes taken');
  }).then(function () {
    t.equal(v.app.current(), 'colors');
    closeAll();
  });
});

pageTest.test('the Engineer tile and sidebar item come and go with its switch', function (t) {
  var shell = fakeShell({ newview: { on: true } }, baseState(false));
  return openView(shell).then(function (v) {
    t.equal(v.app.current(), 'home');
    t.equal($('nv-tile-relative-on').checked, true);
    t.equal(!!$('nv-tile-ask_engineer'), false);
    shell.state = baseState(true);
    return t.waitFor(function () { return $('nv-tile-ask_engineer') && $('nv-nav-ov-ask_engineer'); }, 10000, 'the Engineer');
  }).then(function () {
    $('nv-tile-ask_engineer-on').click();
    t.equal(shell.named('panel_set'), [{ name: 'ask_engineer', on: true }]);
    shell.state = baseState(false);
    return t.waitFor(function () { return !$('nv-tile-ask_engineer') && !$('nv-nav-ov-ask_engineer'); }, 10000, 'no Engineer');
  }).then(function () {
    t.equal(!!$('nv-tile-relative'), true);
    closeAll();
  });
});

// With the shell's change signal the window's timers are the test's: at rest on a page
// with nothing live it asks nothing, and a note, the Engineer's switch, a theme and the
// window's own switch show at their signal.
pageTest.test('with the change signal: nothing asked at rest, each change shown at its signal', function (t) {
  var shell = fakeShell({ newview: { on: true }, theme: { text_scale: 100 } }, baseState(false));
  var listeners = [];
  var timers = [];
  function signal(topic) { listeners.forEach(function (fn) { fn(topic, 2); }); }
  function minute() {
    for (var s = 0; s < 60; s++) timers.forEach(function (x) { if (x) x.fn(); });
  }
  var colors = { install: function (app) { app.pages.colors = { draw: function (area) { area.textContent = 'colors page'; } }; } };
  var v;
  var from;
  return openView(shell, {
    onChange: function (fn) { listeners.push(fn); },
    setInterval: function (fn) { timers.push({ fn: fn }); return timers.length; },
    clearInterval: function (id) { timers[id - 1] = null; },
    installs: [window.OmbrikNewViewPages, window.OmbrikNewViewWhen, colors]
  }).then(function (got) {
    v = got;
    v.app.go('colors');
    from = shell.calls.length;
    minute();
    t.equal(shell.calls.slice(from).map(function (c) { return c.cmd; }), [], 'a minute at rest');
    t.equal(timers.filter(Boolean).length, 0, 'no timer');
    shell.notes.push('ov:standings');
    signal('shell');
    return t.waitFor(function () { return v.app.current() === 'ov:standings'; }, 10000, 'the note at the signal');
  }).then(function () {
    shell.state = baseState(true);
    signal('shell');
    return t.waitFor(function () { return $('nv-nav-ov-ask_engineer'); }, 10000, 'the Engineer at the signal');
  }).then(function () {
    shell.sections.theme = { text_scale: 120 };
    signal('settings');
    return t.waitFor(function () { return v.app.theme.text_scale === 120; }, 10000, 'the theme at the signal');
  }).then(function () {
    shell.sections.newview = { on: false };
    signal('settings');
    return t.waitFor(function () { return shell.named('open_settings_page').length === 1; }, 10000, 'left at the signal');
  }).then(function () {
    opened = opened.filter(function (o) { return o.app !== v.app; });
    v.host.remove();
  });
});

pageTest.test('an app-rule switch saves the rule and the followers only, then shows the result', function (t) {
  var custom = { features: { show_garage: true } };
  var shell = fakeShell({ newview: { on: true, when_custom: {} }, relative: { rows_ahead: 3 }, standings: custom }, baseState(false));
  var v;
  return openView(shell).then(function (got) {
    v = got;
    v.app.go('when');
    return t.waitFor(function () { return $('nv-rule-show_spotting'); }, 10000, 'the rule');
  }).then(function () {
    // The Standings was changed on its classic page: Custom, with no save.
    t.equal($('nv-when-standings-custom').getAttribute('aria-pressed'), 'true');
    t.equal($('nv-when-relative-rule').getAttribute('aria-pressed'), 'true');
    t.equal(shell.named('save_section'), []);
    $('nv-rule-show_spotting').click();
    return t.waitFor(function () { return $('nv-msg').textContent === 'Saved.'; }, 10000, 'Saved.');
  }).then(function () {
    // The registries of the other built overlays load with the window (each found by its
    // global's own name; the Incident tracker's with an earlier case's script load); all
    // follow the rule too, after the rule itself, in the order their registries arrived.
    // The data blocks themselves are never the New view's to write.
    var saved = shell.named('save_section').map(function (s) { return s.name; });
    t.equal(saved[0], 'newview');
    t.equal(saved.slice(1).sort(), ['abs', 'battle', 'blindspot', 'chat', 'datablocks', 'delta', 'flag', 'fuel', 'gforce', 'heartrate',
      'incidents', 'pitdash', 'pitlimiter', 'radio', 'rejoin', 'relative', 'trackmap', 'trackstatus', 'wind']);
    var blocks = JSON.parse(shell.named('save_section')[saved.indexOf('datablocks')].json);
    t.equal([blocks.features.show_spotting, 'blocks' in blocks, 'mine' in blocks], [true, false, false]);
    t.equal(shell.sections.newview.when_rule.show_spotting, true);
    t.equal(shell.sections.relative.features.show_spotting, true);
    t.equal(shell.sections.relative.rows_ahead, 3);
    t.equal(shell.sections.standings, custom);
    return t.waitFor(function () {
      var line = $('nv-when-relative').textContent;
      return line.indexOf('Following the app rule: In the car, Spotting,') >= 0;
    }, 10000, 'the new summary');
  }).then(function () {
    closeAll();
  });
});

pageTest.test('Home card: a failed save undoes the tick; it opens once per run, never over the setup', function (t) {
  var shell = fakeShell({ newview: {} }, baseState(false));
  var host = document.createElement('div');
  document.body.appendChild(host);
  var session = memoryStore();
  var timers = { setInterval: function () { return 0; }, clearInterval: function () {} };
  var card = window.OmbrikNewViewHook.mount(Object.assign({ invoke: shell.invoke, document: document, host: host, session: session }, timers));
  return card.refresh().then(function () {
    t.equal([$('newview-try').checked, $('newview-open').hidden], [false, true]);
    shell.saveFails = 'disk full';
    $('newview-try').click();
    return t.waitFor(function () { return $('newview-msg').textContent; }, 5000, 'the failure');
  }).then(function () {
    t.equal([$('newview-try').checked, $('newview-msg').textContent], [false, 'Not saved: disk full']);
    t.equal(shell.named('open_settings_page'), []);
    // Switched on elsewhere while the setup is on screen: no opening yet.
    shell.saveFails = '';
    shell.sections.newview = { on: true };
    var wizard = document.createElement('div');
    wizard.id = 'setup-wizard';
    document.body.appendChild(wizard);
    return card.refresh().then(function () { return wizard; });
  }).then(function (wizard) {
    t.equal([$('newview-try').checked, $('newview-open').hidden], [true, false]);
    t.equal(shell.named('open_settings_page'), []);
    wizard.remove();
    return card.refresh();
  }).then(function () {
    return card.refresh();
  }).then(function () {
    t.equal(shell.named('open_settings_page'), [{ name: 'newview' }], 'once per run');
    t.equal(session.getItem('ombrik-newview-auto'), '1');
    card.stop();
    host.remove();
  });
});

pageTest.test('the search list: the rule switch first, Enter lands on it, no hit says so, Escape clears', function (t) {
  var shell = fakeShell({ newview: { on: true } }, baseState(false));
  var box;
  function type(text) {
    box.value = text;
    box.dispatchEvent(new Event('input'));
  }
  function key(k) { box.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })); }
  function hits() {
    return Array.prototype.map.call($('nv-hits').querySelectorAll('.nv-hit'), function (li) {
      return (li.classList.contains('sel') ? '> ' : '') + li.querySelector('.nv-hit-label').textContent;
    });
  }
  return openView(shell).then(function () {
    box = $('nv-search');
    box.focus();
    type('garage');
    t.equal(hits()[0], '> In the garage');
    key('ArrowUp');
    t.equal(hits()[hits().length - 1].indexOf('> '), 0, 'up from the first wraps to the last');
    key('ArrowDown');
    key('Enter');
    t.equal([box.value, $('nv-hits').hidden], ['', true]);
    return t.waitFor(function () { return document.activeElement && document.activeElement.id === 'nv-rule-show_garage'; },
      10000, 'the switch focused on the When page');
  }).then(function () {
    t.equal($('nv-page').getAttribute('data-page'), 'when');
    t.assert($('nv-rule-show_garage').closest('.nv-row').classList.contains('nv-flash'), 'the row is marked');
    box.focus();
    type('zzzz');
    t.equal(Array.prototype.map.call($('nv-hits').children, function (li) { return li.textContent; }), ['Nothing found.']);
    key('Escape');
    t.equal([box.value, $('nv-hits').hidden], ['', true]);
    closeAll();
  });
});

pageTest.test('the top bar switch: off saves and leaves; a failed save turns it back on', function (t) {
  var shell = fakeShell({ newview: { on: true } }, baseState(false));
  var v;
  return openView(shell).then(function (got) {
    v = got;
    shell.saveFails = 'read-only';
    $('nv-top-on').click();
    return t.waitFor(function () { return $('nv-top-on').checked && !$('nv-top-on').disabled; }, 5000, 'back on');
  }).then(function () {
    t.equal($('nv-msg').textContent, 'Not saved: read-only');
    t.equal(shell.named('open_settings_page'), []);
    shell.saveFails = '';
    $('nv-top-on').click();
    return t.waitFor(function () { return shell.named('open_settings_page').length; }, 5000, 'Home');
  }).then(function () {
    t.equal(shell.sections.newview.on, false);
    t.equal(shell.named('open_settings_page'), [{ name: 'home' }]);
    t.equal(v.env.session.getItem('ombrik-newview-auto'), '1');
    v.host.remove();
    opened = [];
  });
});

pageTest.test('Display: each number clamped and saved in the theme; a text that is not a number puts the old one back', function (t) {
  var shell = fakeShell({ newview: { on: true }, theme: { text_scale: 1.2, overlay_size_pct: 110 } }, baseState(false));
  function enter(id, text) {
    var box = $(id);
    box.value = text;
    box.dispatchEvent(new Event('change'));
  }
  return openView(shell).then(function (v) {
    v.app.go('display');
    return t.waitFor(function () { return $('nv-overlay-size'); }, 10000, 'the Display page');
  }).then(function () {
    t.equal([$('nv-text-scale').value, $('nv-overlay-size').value, $('nv-overlay-opacity').value], ['1.2', '110', '100']);
    var cases = [
      ['nv-overlay-size', '250', 'overlay_size_pct', 200],
      ['nv-overlay-opacity', '42.6', 'overlay_opacity_pct', 43],
      ['nv-text-scale', '0.55', 'text_scale', 0.7],
    ];
    return cases.reduce(function (p, c) {
      return p.then(function () {
        enter(c[0], c[1]);
        return t.waitFor(function () { return shell.sections.theme[c[2]] === c[3]; }, 5000, c[2]);
      }).then(function () { t.equal($(c[0]).value, String(c[3]), c[0]); });
    }, Promise.resolve());
  }).then(function () {
    var saves = shell.named('save_section').length;
    enter('nv-overlay-size', 'abc');
    t.equal([$('nv-overlay-size').value, shell.named('save_section').length], ['200', saves]);
    closeAll();
  });
});
