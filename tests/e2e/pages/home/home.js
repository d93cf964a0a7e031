// modules: runtime/theme.js settings/settings_tabs.js settings/copy_field.js settings/settings_migrate.js runtime/keys_shared.js settings/core_note.js home/home_rules.js runtime/visible_timers.js home/setup_logic.js home/setup_wizard.js home/datablocks_home.js home/panel_home.js home/perf_home.js home/newview_home.js home/home.js
// Home in the engine we ship, against a fake shell: the first fill, the card buttons,
// the language question, presets, the number clamps, the core notice and the launch
// migrations.

function shellState(over) {
  return Object.assign({
    version: '1.2.3', settings_status: 'loaded', log_file: '/tmp/shell.log', hidden_all: false, fresh_install: false,
    hotkeys: { actions: {} },
    overlays: [{ name: 'core', state: 'running', restarts: 0, edit: false }],
    settings: { relative_enabled: true, max_restarts: 5, restart_window_secs: 300, auto_restart: true }
  }, over || {});
}

// A fake shell: `answers` by command (a value or a function of the args); every call is
// kept. Home is laid out in a fresh element; its poll runs only when the case ticks.
function mountHome(answers, extra) {
  var calls = [];
  var invoke = function (cmd, args) {
    calls.push({ cmd: cmd, args: args });
    if (!Object.prototype.hasOwnProperty.call(answers, cmd)) return Promise.reject(new Error('Command ' + cmd + ' not found'));
    var a = answers[cmd];
    try { return Promise.resolve(typeof a === 'function' ? a(args) : a); } catch (e) { return Promise.reject(e); }
  };
  var old = document.getElementById('home-test');
  if (old) old.remove();
  var host = document.createElement('div');
  host.id = 'home-test';
  document.body.appendChild(host);
  var env = Object.assign({
    invoke: invoke, document: document, host: host, copy: window.OmbrikCopy,
    setTimeout: setTimeout.bind(window), clearTimeout: clearTimeout.bind(window),
    setInterval: function () { return 0; }, clearInterval: function () {}
  }, extra || {});
  // As the page does: the modules' reads of one moment share one call, through the page's
  // change receiver (here one over a signal that never comes, so the pollers keep their
  // timers).
  if (env.shareReads) env.invoke = window.OmbrikChanges.create({ onChange: function () {}, invoke: invoke }).invoke;
  var home = window.OmbrikHome.start(env);
  home.calls = calls;
  home.named = function (cmd) { return calls.filter(function (c) { return c.cmd === cmd; }); };
  home.host = host;
  return home;
}

function $(id) { return document.getElementById(id); }
function msg() { return $('message').textContent; }

pageTest.test('the fields are filled once from the first good poll, never over the field being typed in', function (t) {
  var state = null;
  var home = mountHome({
    get_state: function () { return state ? JSON.stringify(state) : Promise.reject(new Error('busy')); },
    read_section: function (a) { return JSON.stringify(a.name === 'core' ? { port: 8775 } : {}); }
  });
  var typing = $('max-restarts');
  return home.ready.then(function () {
    t.equal($('start-relative').checked, false, 'nothing filled from a failed poll');
    typing.focus();
    typing.value = '7';
    state = shellState({ settings_status: '<b>loaded</b>' });
    return home.tick();
  }).then(function () {
    t.equal([$('start-relative').checked, $('auto-restart').checked, $('restart-window').value, typing.value],
      [true, true, '300', '7']);
    t.equal($('settings-status').textContent, 'Settings: <b>loaded</b>.  Log: /tmp/shell.log');
    t.equal($('settings-status').children.length, 0, 'texts from the shell are text');
    typing.blur();
    state = shellState({ settings: { relative_enabled: false, max_restarts: 9, restart_window_secs: 60 },
      overlays: [{ name: 'core', state: 'gave_up', restarts: 4 }] });
    return home.tick();
  }).then(function () {
    t.equal([$('start-relative').checked, $('restart-window').value, typing.value], [true, '300', '7'], 'later polls fill nothing');
    t.equal($('state-core').textContent, 'gave up (see the log) (restarts: 4)');
    t.equal($('state-core').className, 'state bad');
    t.equal(home.named('read_section').filter(function (c) { return c.args.name === 'core'; }).length, 1);
    home.stop();
  });
});

pageTest.test('Move with the mouse: nothing sent for an overlay that is off, the edit switch otherwise', function (t) {
  var rows = [];
  var editAnswer = true;
  var home = mountHome({
    get_state: function () { return JSON.stringify(shellState({ overlays: rows })); },
    read_section: '{}', overlay_edit: function () { return editAnswer; }
  });
  var cases = [
    { rows: [{ name: 'relative', state: 'stopped' }], card: 'relative', sent: null, say: 'Show the Relative first, then move it.' },
    { rows: [{ name: 'fuel', state: 'stopping' }], card: 'fuel', sent: null, say: 'Show the Fuel Calculator first, then move it.' },
    { rows: [{ name: 'relative', state: 'running' }], card: 'relative', sent: true,
      say: 'Drag the Relative on your screen, then press Done.' },
    { rows: [{ name: 'relative', state: 'restarting', edit: true }], card: 'relative', sent: false, say: 'Position saved.' },
    { rows: [{ name: 'relative', state: 'running' }], card: 'relative', sent: true, answer: false,
      say: 'The Relative is not ready yet.' },
    { rows: [{ name: 'trackmap', state: 'running', edit: true }], card: 'trackmap', sent: false, say: 'Saved where you let go.' },
    { rows: [{ name: 'trackmap', state: 'running' }], card: 'trackmap', sent: true, say: 'Drag it on your screen, then press Done.' }
  ];
  return cases.reduce(function (prev, c) {
    return prev.then(function () {
      rows = c.rows;
      editAnswer = c.answer === undefined ? true : c.answer;
      return home.tick();
    }).then(function () {
      var before = home.named('overlay_edit').length;
      $('message').textContent = '';
      $('move-' + c.card).click();
      return t.waitFor(function () { return msg() !== ''; }, 5000, c.say).then(function () {
        t.equal(msg(), c.say);
        var sent = home.named('overlay_edit').slice(before);
        t.equal(sent.map(function (s) { return s.args; }), c.sent === null ? [] : [{ name: c.card, on: c.sent }], c.say);
      });
    });
  }, home.ready).then(function () {
    rows = [{ name: 'relative', state: 'running', edit: true }];
    return home.tick();
  }).then(function () {
    t.equal([$('move-relative').textContent, $('move-relative').classList.contains('on'), $('move-all').textContent],
      ['Done moving', true, 'Done moving (all overlays)']);
    t.equal($('hint-relative').textContent, 'Drag the Relative on your screen, then press Done. The position is saved when you let go.');
    // A window in move mode that has no card here still counts for the all-overlays button.
    rows = [{ name: 'relative', state: 'running' }, { name: 'ask_engineer', state: 'running', edit: true }];
    return home.tick();
  }).then(function () {
    t.equal([$('move-relative').textContent, $('move-all').textContent, $('move-all').classList.contains('on')],
      ['Move with the mouse', 'Done moving (all overlays)', true]);
    home.stop();
  });
});

pageTest.test('the language question shows only on a fresh install without a language', function (t) {
  var cases = [
    { fresh: true, theme: {}, asks: true },
    { fresh: false, theme: {}, asks: false },
    { fresh: true, theme: { language: 'es' }, asks: false },
    { fresh: true, theme: { language: 'en' }, asks: false }
  ];
  return cases.reduce(function (prev, c) {
    var langs = [];
    var home;
    return prev.then(function () {
      home = mountHome({
        get_state: JSON.stringify(shellState({ fresh_install: c.fresh })),
        read_section: function (a) { return JSON.stringify(a.name === 'theme' ? c.theme : {}); },
        save_section: '{"ok":true}'
      }, { i18n: { setLang: function (code) { langs.push(code); return Promise.resolve(code); } } });
      return home.ready;
    }).then(function () {
      t.equal(!!$('lang-question'), c.asks, JSON.stringify(c));
      if (!c.asks) return home.stop();
      t.equal($('lang-question').textContent.indexOf('Choose your language \u00b7 Elige tu idioma'), 0);
      $('lang-es').click();
      return t.waitFor(function () { return langs.length === 1; }, 5000, 'the language switch').then(function () {
        t.equal(!!$('lang-question'), false, 'the question is gone');
        t.equal(home.named('save_section').map(function (s) { return s.args; }), [{ name: 'theme', json: '{"language":"es"}' }]);
        t.equal([langs, $('language').value], [['es'], 'es']);
        home.stop();
      });
    });
  }, Promise.resolve());
});

function pickFile(text) {
  var dt = new DataTransfer();
  dt.items.add(new File([text], 'mine.ombrikpreset'));
  var input = $('preset-file');
  input.files = dt.files;
  input.dispatchEvent(new Event('change'));
}

pageTest.test('a preset is shown for confirmation and imported only after it', function (t) {
  var preview = { ok: true, sections: ['relative', 'theme'], places: { relative_x: 1, relative_y: 2, fuel_x: 0, fuel_y: 0, flag_x: 5 }, monitors: 1 };
  var home = mountHome({
    get_state: JSON.stringify(shellState()), read_section: '{}',
    preset_preview: function () { return JSON.stringify(preview); },
    preset_import: JSON.stringify({ ok: true, backup: '/app/settings/backup-1.json' })
  });
  var summary = 'This preset changes: Relative, Theme; the place of 3 overlays (fitted to your 1 monitor). ' +
    'Your current settings are backed up first.';
  return home.ready.then(function () {
    t.equal($('preset-confirm').hidden, true);
    pickFile('{"a":1}');
    return t.waitFor(function () { return !$('preset-confirm').hidden; }, 5000, 'the confirmation');
  }).then(function () {
    t.equal($('preset-summary').textContent, summary);
    t.equal(home.named('preset_preview').map(function (c) { return c.args; }), [{ text: '{"a":1}' }]);
    $('preset-cancel').click();
    t.equal([$('preset-confirm').hidden, msg(), home.named('preset_import').length], [true, 'Nothing changed.', 0]);
    preview = { ok: false, error: 'not a preset' };
    pickFile('nope');
    return t.waitFor(function () { return msg() === 'Not imported: not a preset.'; }, 5000, 'the refusal');
  }).then(function () {
    t.equal($('preset-confirm').hidden, true);
    preview = { ok: true, sections: ['chat'], places: {}, monitors: 2 };
    pickFile('{"b":2}');
    return t.waitFor(function () { return !$('preset-confirm').hidden; }, 5000, 'the second confirmation');
  }).then(function () {
    $('preset-apply').click();
    return t.waitFor(function () { return msg().indexOf('Preset imported.') === 0; }, 5000, 'the import');
  }).then(function () {
    t.equal(home.named('preset_import').map(function (c) { return c.args; }), [{ text: '{"b":2}', keep_outside: false }]);
    t.equal(msg(), 'Preset imported. Backup of your old settings: /app/settings/backup-1.json. ' +
      'Overlays that are off now start where the preset put them when you show them.');
    home.stop();
  });
});

pageTest.test('a preset naming addresses elsewhere lists them and imports them only when kept', function (t) {
  var outside = [{ section: 'stream_overlays', member: 'urls.sponsor_1', address: 'https://cdn.example/s.png?sig=1' },
    { section: 'theme', member: 'fonts.0', address: '//fonts.example/f.woff' }];
  var preview = { ok: true, sections: ['stream_overlays', 'theme'], places: {}, monitors: 1, outside: outside };
  var home = mountHome({
    get_state: JSON.stringify(shellState()), read_section: '{}',
    preset_preview: function () { return JSON.stringify(preview); },
    preset_import: JSON.stringify({ ok: true, backup: '/app/settings/backup-1.json' })
  });
  function confirmOf(text) {
    pickFile(text);
    return t.waitFor(function () { return !$('preset-confirm').hidden; }, 5000, 'the confirmation');
  }
  function imported() {
    $('preset-apply').click();
    return t.waitFor(function () { return msg().indexOf('Preset imported.') === 0; }, 5000, 'the import');
  }
  function lines() {
    return Array.prototype.map.call($('preset-outside-list').children, function (li) { return li.textContent; });
  }
  return home.ready.then(function () { return confirmOf('{"a":1}'); }).then(function () {
    t.equal($('preset-outside').hidden, false);
    t.equal(lines(), ['Stream Overlays \u00b7 urls.sponsor_1: https://cdn.example/s.png?sig=1',
      'Theme \u00b7 fonts.0: //fonts.example/f.woff']);
    t.equal($('preset-keep-outside').checked, false);
    return imported();
  }).then(function () {
    // Kept by the user's own tick only, and asked again for the next preset.
    return confirmOf('{"b":2}');
  }).then(function () {
    t.equal($('preset-keep-outside').checked, false);
    $('preset-keep-outside').click();
    return imported();
  }).then(function () {
    preview = { ok: true, sections: ['relative'], places: {}, monitors: 1, outside: [] };
    return confirmOf('{"c":3}');
  }).then(function () {
    t.equal([$('preset-outside').hidden, lines()], [true, []]);
    return imported();
  }).then(function () {
    t.equal(home.named('preset_import').map(function (c) { return c.args; }),
      [{ text: '{"a":1}', keep_outside: false }, { text: '{"b":2}', keep_outside: true }, { text: '{"c":3}', keep_outside: false }]);
    home.stop();
  });
});

pageTest.test('number fields save the clamped value and show it; a failed save says why', function (t) {
  var failing = false;
  var home = mountHome({
    get_state: JSON.stringify(shellState()), read_section: '{}',
    save_settings: function () { return failing ? '{"ok":false,"error":"disk full"}' : '{"ok":true}'; },
    save_section: '{"ok":true}'
  });
  var cases = [
    { id: 'max-restarts', type: '25', shows: '20', cmd: 'save_settings', json: '{"max_restarts":20}' },
    { id: 'restart-window', type: '2', shows: '10', cmd: 'save_settings', json: '{"restart_window_secs":10}' },
    { id: 'overlay-size', type: '320', shows: '200', cmd: 'save_section', json: '{"overlay_size_pct":200}' },
    { id: 'overlay-opacity', type: '', shows: '100', cmd: 'save_section', json: '{"overlay_opacity_pct":100}' }
  ];
  return home.ready.then(function () {
    return cases.reduce(function (prev, c) {
      return prev.then(function () {
        var before = home.named(c.cmd).length;
        $('message').textContent = '';
        $(c.id).value = c.type;
        $(c.id).dispatchEvent(new Event('change'));
        return t.waitFor(function () { return msg() === 'Saved.'; }, 5000, c.id).then(function () {
          t.equal($(c.id).value, c.shows, c.id);
          t.equal(home.named(c.cmd).slice(before).map(function (s) { return s.args.json; }), [c.json], c.id);
        });
      });
    }, Promise.resolve());
  }).then(function () {
    failing = true;
    $('start-telemetry').checked = true;
    $('start-telemetry').dispatchEvent(new Event('change'));
    return t.waitFor(function () { return msg() === 'Not saved: disk full'; }, 5000, 'the failure');
  }).then(function () {
    t.equal($('start-telemetry').checked, true, 'the box keeps what the user chose');
    home.stop();
  });
});

pageTest.test('the core notice names the port in use and every OBS address follows the port', function (t) {
  var core = { port: 8776, wanted_port: 8775, busy_by: 'obs64.exe' };
  var home = mountHome({ get_state: JSON.stringify(shellState()),
    read_section: function (a) { return JSON.stringify(a.name === 'core' ? core : {}); } },
  { coreNote: window.OmbrikCoreNote });
  return home.ready.then(function () {
    return t.waitFor(function () { return !$('core-note').hidden; }, 5000, 'the notice');
  }).then(function () {
    t.equal($('core-note').textContent,
      'Port 8775 was in use by obs64.exe, Ombrik is using 8776. Update your OBS browser sources to the URLs below.');
    var fields = Array.prototype.slice.call(home.host.querySelectorAll('.ombrik-copy input'));
    t.equal(fields.map(function (f) { return f.value; }), ['http://127.0.0.1:8776/tiktok.html', 'http://127.0.0.1:8776/chat.html',
      'http://127.0.0.1:8776/chat.html?layout=vertical', 'http://127.0.0.1:8776/stream_overlays.html']);
    home.stop();
  });
});

pageTest.test('at launch the fresh-install stamp runs first, then the migrations; a change is said', function (t) {
  var cases = [{ changed: true, said: window.OmbrikMigrate.MESSAGE }, { changed: false, said: '' }];
  return cases.reduce(function (prev, c) {
    return prev.then(function () {
      var order = [];
      var stamped;
      var migrate = {
        MESSAGE: window.OmbrikMigrate.MESSAGE,
        stampFresh: function () { order.push('stamp'); return new Promise(function (r) { stamped = r; }); },
        run: function () { order.push('run'); return Promise.resolve({ ok: true, changed: c.changed }); }
      };
      var home = mountHome({ get_state: JSON.stringify(shellState()), read_section: '{}' }, { migrate: migrate });
      return home.ready.then(function () {
        t.equal(order, ['stamp'], 'the migrations wait for the stamp');
        stamped(true);
        return t.waitFor(function () { return order.length === 2; }, 5000, 'the migrations');
      }).then(function () {
        // The migrations answer at once: what follows their answer is done a turn later.
        return new Promise(function (r) { setTimeout(r, 0); });
      }).then(function () {
        t.equal(msg(), c.said);
        home.stop();
      });
    });
  }, Promise.resolve());
});

pageTest.test('Show / Hide follows the row; only the Telemetry card also saves its start switch', function (t) {
  var rows = [{ name: 'relative', state: 'running' }, { name: 'telemetry', state: 'stopped' }];
  var home = mountHome({ get_state: function () { return JSON.stringify(shellState({ overlays: rows })); },
    read_section: '{}', set_overlay: true, save_settings: '{"ok":true}' });
  return home.ready.then(function () {
    t.equal([$('show-relative').textContent, $('show-telemetry').textContent, $('show-tiktok').textContent],
      ['Hide Relative', 'Show Telemetry', 'Show TikTok']);
    $('show-relative').click();
    $('show-telemetry').click();
    return t.waitFor(function () { return home.named('save_settings').length === 1; }, 5000, 'the save');
  }).then(function () {
    t.equal(home.named('set_overlay').map(function (c) { return c.args; }),
      [{ name: 'relative', on: false }, { name: 'telemetry', on: true }]);
    t.equal(home.named('save_settings')[0].args.json, '{"telemetry_enabled":true}');
    t.equal($('start-telemetry').checked, true);
    home.stop();
  });
});

pageTest.test('a theme without the setup mark opens the setup first; closing it asks for the language', function (t) {
  var cases = [
    { theme: {}, setup: true },
    { theme: { setup_v1_done: true }, setup: false },
    { theme: { setup_completed: true }, setup: false }
  ];
  return cases.reduce(function (prev, c) {
    var home;
    var asked = 0;
    return prev.then(function () {
      home = mountHome({
        get_state: JSON.stringify(shellState({ fresh_install: true })),
        read_section: function (a) { return JSON.stringify(a.name === 'theme' ? c.theme : {}); },
        input_devices: [], ui_note: null, save_section: '{"ok":true}'
      }, { wizard: window.OmbrikSetupWizard, bindPopup: function () { asked++; } });
      return home.ready;
    }).then(function () {
      t.equal([!!$('setup-wizard'), !!$('lang-question')], [c.setup, !c.setup], JSON.stringify(c.theme));
      if (!c.setup) return;
      t.equal(asked, 0, 'the keys are asked for after the setup');
      $('setup-close').click();
      return t.waitFor(function () { return $('lang-question'); }, 5000, 'the language question').then(function () {
        t.equal(home.named('save_section').map(function (s) { return s.args; }),
          [{ name: 'theme', json: '{"setup_controls":["keys"],"setup_completed":true,"setup_v1_done":true}' }]);
        t.equal(asked, 1);
        $('setup-again').click();
        t.equal(!!$('setup-wizard'), true, 'Run setup again opens it');
        $('setup-close').click();
        return t.waitFor(function () { return asked === 2; }, 5000, 'its closing asks for the keys again');
      });
    }).then(function () {
      var q = $('lang-question');
      if (q) q.remove();
      home.stop();
    });
  }, Promise.resolve());
});

// Home at rest as installed: every poller of Home and of the parts it mounts runs on the
// page's timers; a round whose answers are the same as the last ones asks the shell for
// its state once and leaves the page alone (an attribute written even with its own value
// has the page restyled and redrawn).
pageTest.test('at rest, a round of every poller asks for the shell state once and changes nothing', function (t) {
  var rounds = {};
  var state = JSON.stringify(shellState({ overlays: [{ name: 'core', state: 'stopped', restarts: 0, edit: false }] }));
  var sections = { core: { port: 8775 }, theme: { language: 'en' }, newview: { on: false } };
  var home = mountHome({
    get_state: state,
    read_section: function (a) { return JSON.stringify(sections[a.name] || {}); }
  }, {
    shareReads: true, coreNote: window.OmbrikCoreNote, tabs: window.OmbrikTabs,
    dataBlocksHome: window.OmbrikDataBlocksHome, panelHome: window.OmbrikPanelHome, newView: window.OmbrikNewViewHook,
    setInterval: function (fn, ms) { (rounds[ms] = rounds[ms] || []).push(fn); return fn; },
    clearInterval: function (fn) { Object.keys(rounds).forEach(function (ms) { rounds[ms] = rounds[ms].filter(function (f) { return f !== fn; }); }); }
  });
  // One round of every period's timers; the fake shell answers at once, so one turn of
  // the page's tasks later every answer has been drawn.
  function round() {
    Object.keys(rounds).forEach(function (ms) { rounds[ms].forEach(function (fn) { fn(); }); });
    return new Promise(function (r) { setTimeout(r, 0); });
  }
  var changes = [];
  var seen = new MutationObserver(function (list) { changes.push.apply(changes, list); });
  return home.ready.then(round).then(function () {
    t.equal(Object.keys(rounds).sort(), ['1000', '3000'], 'one timer for each period of the pollers');
    t.equal(rounds[1000].length, 1, 'the tab bar, the Data Blocks card and Home poll on one timer');
    t.equal([home.host.querySelectorAll('.ombrik-tabs .dot').length, !!$('datablocks-status'), !!$('newview-open')],
      [23, true, true], 'the tab bar and the cards are on the page');
    seen.observe(home.host, { subtree: true, childList: true, attributes: true, characterData: true });
    var before = home.named('get_state').length;
    return round().then(function () { return before; });
  }).then(function (before) {
    t.equal(home.named('get_state').length - before, 1, 'one call for the state');
    t.equal(changes.concat(seen.takeRecords()).map(function (m) {
      return m.type + ' ' + (m.target.id || m.target.className || m.target.nodeName) + ' ' + (m.attributeName || '');
    }), [], 'nothing on the page changed');
    seen.disconnect();
    home.stop();
  });
});

// The Performance card says what it measures and how often; its values read "..." until
// the first answer, and only the measuring text is ever translated.
pageTest.test('the Performance card names what it measures and shows "..." until the first answer', function (t) {
  var answer = null;
  var home = mountHome({
    get_state: JSON.stringify(shellState()),
    read_section: function (a) { return JSON.stringify(a.name === 'theme' ? { language: 'en', setup_v1_done: true } : {}); },
    perf_usage: function () { return new Promise(function (resolve) { answer = resolve; }); }
  }, { perf: window.OmbrikPerfHome });
  function texts() {
    return Array.prototype.map.call($('perf-card').querySelectorAll('.label,.value,.desc'), function (el) { return el.textContent; });
  }
  return home.ready.then(function () {
    return t.waitFor(function () { return answer; }, 5000, 'the first perf_usage call');
  }).then(function () {
    t.equal(texts(), ['Ombrik CPU (of the whole PC)', '...', 'Ombrik memory', '...',
      'Read only. Ombrik and everything it runs: the overlay windows, their drawing and the telemetry core. ' +
      'Memory they share counts once. Refreshed every 3 seconds.']);
    t.equal([$('perf-cpu').hasAttribute('data-noi18n'), $('perf-mem').hasAttribute('data-noi18n')], [true, true],
      'the values are never translated');
    answer(JSON.stringify({ cpu_pct: 1.4, mem_mb: 250, ok: true }));
    return t.waitFor(function () { return $('perf-cpu').textContent === '1.4 %'; }, 5000, 'the answer shown');
  }).then(function () {
    t.equal($('perf-mem').textContent, '250 MB');
    home.stop();
  });
});
