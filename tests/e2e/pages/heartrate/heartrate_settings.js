// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js heartrate/heartrate_features.js heartrate/heartrate_logic.js heartrate/heartrate_demo.js heartrate/heartrate_render.js settings/settings_own_colors.js heartrate/heartrate_session.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js heartrate/heartrate_settings.js
// The Heart Rate's settings page on the shared settings page, with a stand-in shell and
// core: the status line as the core's reading changes, the sign-in from its start to
// "Connected", the paste path, the Bluetooth scan and the Colors tab.

// Timers the test fires itself: the status poll and the sign-in's polls.
function manualTimers() {
  var list = [];
  return {
    setTimeout: function (fn, ms) { list.push({ fn: fn, ms: ms }); return list.length; },
    clearTimeout: function () {},
    fireAll: function () {
      var now = list.splice(0);
      now.forEach(function (t) { t.fn(); });
      return now.map(function (t) { return t.ms; });
    }
  };
}

function mount(sections, answers) {
  var host = document.createElement('div');
  host.id = 'hr-test-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var shell = pageTest.settingsShell(sections);
  var tool = [];
  var opened = [];
  var reading = { value: null };
  var invoke = function (cmd, args) {
    if (cmd === 'heartrate_call') {
      tool.push({ op: args.op, args: JSON.parse(args.args) });
      var a = answers[args.op];
      return Promise.resolve(JSON.stringify(typeof a === 'function' ? a(JSON.parse(args.args)) : a || { ok: false, error: 'x' }));
    }
    if (cmd === 'open_pulsoid') { opened.push(args); return Promise.resolve(true); }
    if (cmd === 'read_section' && args.name === 'core') return Promise.resolve('{"port":8790}');
    return shell.invoke(cmd, args);
  };
  var timers = manualTimers();
  var api = HeartRateSettings.mount(OmbrikSettingsPage, {
    rootId: host.id, invoke: invoke, tabBar: false, WebSocket: function () { this.close = function () {}; },
    setInterval: function () { return 0; }, clearInterval: function () {},
    storage: { getItem: function () { return null; }, setItem: function () {} },
    timers: timers, location: { protocol: 'ombrik:' },
    fetch: function (url) {
      reading.url = url;
      return Promise.resolve({ ok: reading.value !== null, json: function () { return reading.value; } });
    }
  });
  return pageTest.styles(['runtime/theme.css', 'heartrate/heartrate.css', 'settings/settings_shared.css']).then(function () {
    return api.ready;
  }).then(function () {
    return {
      api: api, shell: shell, host: host, tool: tool, opened: opened, reading: reading, timers: timers,
      q: function (s) { return host.querySelector(s); },
      status: function () { var n = host.querySelector('#hr-status'); return n ? n.textContent : null; },
      done: function () { api.stop(); host.remove(); }
    };
  });
}

pageTest.test('the status line follows the reading in its order of precedence', function (t) {
  return mount({ heartrate: { source: 'strap' } }, { 'token-status': { ok: true, set: false, client_id: true } }).then(function (p) {
    var steps = [
      [{ status: 'disconnected', why: 'bt_off', bpm: null }, 'Bluetooth is off on this PC. Turn it on in your system settings.'],
      [{ status: 'disconnected', why: 'no_device', bpm: null }, 'Not connected: scan and pick your device.'],
      [{ status: 'searching', why: '', bpm: null }, 'Searching for your device...'],
      [{ status: 'live', why: '', bpm: 141.2 }, 'Connected, live 141 BPM'],
      [null, 'Not connected']
    ];
    var chain = Promise.resolve();
    steps.forEach(function (s) {
      chain = chain.then(function () {
        p.reading.value = s[0];
        p.timers.fireAll();
        return t.waitFor(function () { return p.status() === s[1]; }, 5000, s[1]);
      });
    });
    return chain.then(function () {
      t.equal(p.reading.url, 'http://127.0.0.1:8790/ombrik/heartrate/state');
      t.equal(p.q('#hr-device').textContent, 'Device: none yet');
      p.done();
    });
  });
});

pageTest.test('a sign-in opens the approval page and ends in Connected', function (t) {
  var polls = 0;
  var set = false;
  return mount({ heartrate: {} }, {
    'token-status': function () { return { ok: true, set: set, client_id: true }; },
    'connect-start': { ok: true, verification_uri_complete: 'http://127.0.0.1:8790/ombrik/heartrate/verify?code=BCDF-GHJK',
      user_code: 'BCDF-GHJK', device_code: 'dc1', interval: 1 },
    'connect-poll': function (args) {
      polls += 1;
      if (args.device_code !== 'dc1') return { ok: false, error: 'expired' };
      if (polls < 2) return { ok: false, error: 'authorization_pending' };
      set = true;
      return { ok: true };
    }
  }).then(function (p) {
    return t.waitFor(function () { return p.q('#hr-connect'); }, 5000, 'the Connect button').then(function () {
      t.equal(p.q('#hr-connect').textContent, 'Connect Pulsoid');
      t.equal(p.q('#hr-paste').tagName, 'DETAILS', 'the paste path is folded away');
      t.assert(p.q('#hr-test').disabled && p.q('#hr-disconnect').disabled, 'Test and Disconnect need a token');
      p.q('#hr-connect').click();
      return t.waitFor(function () { return p.q('#hr-message'); }, 5000, 'the code');
    }).then(function () {
      t.equal(p.q('#hr-message').textContent, 'Code BCDF-GHJK: approve it in your browser');
      t.equal(p.opened, [{ which: 'verify', url: 'http://127.0.0.1:8790/ombrik/heartrate/verify?code=BCDF-GHJK' }]);
      var ms = p.timers.fireAll();
      t.assert(ms.indexOf(5000) >= 0, 'polls at least every 5 s: ' + JSON.stringify(ms));
      return t.waitFor(function () { return polls === 1; }, 5000, 'the first poll');
    }).then(function () {
      p.timers.fireAll();
      return t.waitFor(function () { return p.q('#hr-message').textContent === 'Connected'; }, 5000, 'Connected');
    }).then(function () {
      return t.waitFor(function () { return !p.q('#hr-test').disabled; }, 5000, 'the token is stored');
    }).then(function () {
      p.done();
    });
  });
});

pageTest.test('a pasted token is sent once and the box emptied; a scan lists devices to pick', function (t) {
  return mount({ heartrate: { source: 'pulsoid' } }, {
    'token-status': { ok: true, set: false, client_id: false },
    'token-set': function (a) { return { ok: a.token === '0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0' }; },
    'ble-scan': { ok: true, ble_built: true, devices: [{ id: 'AA:BB:CC:DD:EE:FF', name: 'Chest <b>strap</b>' },
      { id: '11:22:33:44:55:66', name: '' }] }
  }).then(function (p) {
    return t.waitFor(function () { return p.q('#hr-paste'); }, 5000, 'the paste path').then(function () {
      t.equal(p.q('#hr-paste').tagName, 'DIV', 'open without the sign-in flow');
      t.equal(p.q('#hr-token').type, 'password');
      p.q('#hr-token').value = '0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0';
      p.q('#hr-save-token').click();
      return t.waitFor(function () { return p.q('#hr-message'); }, 5000, 'the answer');
    }).then(function () {
      t.equal(p.q('#hr-message').textContent, 'Token saved on this PC.');
      t.equal(p.q('#hr-token').value, '');
      t.equal(p.shell.saves('heartrate').filter(function (s) { return JSON.stringify(s).indexOf('0f1e2d3c') >= 0; }), [],
        'the token is never saved in the section');
      p.q('#hr-source-strap').click();
      return t.waitFor(function () { return p.q('#hr-scan'); }, 5000, 'the Bluetooth block');
    }).then(function () {
      p.q('#hr-scan').click();
      return t.waitFor(function () { return p.q('#hr-devices'); }, 5000, 'the devices');
    }).then(function () {
      var names = Array.prototype.map.call(p.q('#hr-devices').querySelectorAll('button'), function (b) { return b.textContent; });
      t.equal(names, ['Chest <b>strap</b>', '11:22:33:44:55:66'], 'names as text, the address for a nameless one');
      t.equal(p.q('#hr-devices b'), null, 'no markup from a name');
      p.q('#hr-dev-0').click();
      return t.waitFor(function () {
        return p.shell.saves('heartrate').some(function (s) { return s.ble_device && s.ble_device.id === 'AA:BB:CC:DD:EE:FF'; });
      }, 5000, 'the device is remembered');
    }).then(function () {
      return t.waitFor(function () { return p.q('#hr-device') && p.q('#hr-device').textContent === 'Device: Chest <b>strap</b>'; },
        5000, 'the remembered device');
    }).then(function () {
      p.done();
    });
  });
});

pageTest.test('Colors: a typed colour is stored upper-case; reset empties every key', function (t) {
  return mount({ heartrate: { color_z5: '#00FF00', features: { use_shared_bg_opacity: false } } },
    { 'token-status': { ok: true, set: true, client_id: true } }).then(function (p) {
    p.q('#rs-tab-colors').click();
    return t.waitFor(function () { return p.q('#hr-color_bpm-text'); }, 5000, 'the Colors tab').then(function () {
      t.equal(p.q('#hr-color_z5-text').value, '#00FF00');
      t.equal(p.q('#hr-color_bpm-text').placeholder, 'theme');
      var box = p.q('#hr-color_bpm-text');
      box.value = 'ff8800';
      box.dispatchEvent(new Event('change'));
      return t.waitFor(function () { return p.shell.saves('heartrate').length >= 1; }, 5000, 'the save');
    }).then(function () {
      t.equal(p.shell.saves('heartrate').slice(-1)[0].color_bpm, '#FF8800');
      return t.waitFor(function () { return p.q('#hr-colors-reset'); }, 5000, 'the reset button');
    }).then(function () {
      p.q('#hr-colors-reset').click();
      return t.waitFor(function () {
        var last = p.shell.saves('heartrate').slice(-1)[0];
        return last && last.color_bpm === '' && last.color_z5 === '';
      }, 5000, 'the reset save');
    }).then(function () {
      t.equal(p.shell.saves('heartrate').slice(-1)[0].features.use_shared_bg_opacity, true);
      p.done();
    });
  });
});
