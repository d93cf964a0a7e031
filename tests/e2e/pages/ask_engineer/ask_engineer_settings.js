// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js ask_engineer/ask_engineer_grammar.js ask_engineer/ask_engineer_logic.js ask_engineer/ask_engineer_gate.js ask_engineer/ask_engineer_answers.js ask_engineer/ask_engineer_context.js ask_engineer/ask_engineer_run.js ask_engineer/ask_engineer_features.js ask_engineer/ask_engineer_demo.js ask_engineer/ask_engineer_render.js ask_engineer/ask_engineer_session.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js runtime/keys_shared.js settings/keys_ui.js ask_engineer/ask_engineer_settings_audio.js ask_engineer/ask_engineer_settings_voices.js ask_engineer/ask_engineer_settings_cloud.js ask_engineer/ask_engineer_settings.js
// Ask the Engineer's settings page on the shared settings page, with a stand-in shell,
// engineer tool and core engine: the off card and the switch, the device names the
// system cuts, the key test's texts, the cloud key kept out of the section, the device
// poll, the microphone test, the voice pack's pill and the AI note shown once.

var LONG_MIC = 'Microphone Array (Sim Rig USB Interface)';
var DEVICES = {
  ready: true, ok: true, inputs: ['HDMI Capture Input (Video Capture)', 'Headset Microphone (USB Audio)', LONG_MIC.slice(0, 31)],
  outputs: ['Stream Mix (Virtual Audio Device)', 'Speakers (USB Audio)'], out_virtual: true, out_auto: 'Speakers (USB Audio)',
  in_auto: 'Headset Microphone (USB Audio)', in_skipped: true
};

// Timers the test fires itself, by their period.
function manualTimers() {
  var list = [];
  return {
    setTimeout: function (fn, ms) { list.push({ fn: fn, ms: ms }); return list.length; },
    clearTimeout: function (id) { if (list[id - 1]) list[id - 1].fn = null; },
    fire: function (ms) {
      list.forEach(function (t) {
        if (t.fn && t.ms === ms) {
          var fn = t.fn;
          t.fn = null;
          fn();
        }
      });
    },
    pending: function (ms) { return list.filter(function (t) { return t.fn && t.ms === ms; }).length; }
  };
}

// o: flag (the switch, default on), sections, tool (op -> answer or fn(args)), engine (op
// -> answer, fn(params), or null for no answer).
function mount(o) {
  var host = document.createElement('div');
  host.id = 'ae-test-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var shell = pageTest.settingsShell(o.sections || { ask_engineer: {} });
  var p = { tool: [], engine: [], reloads: 0, host: host, shell: shell, timers: manualTimers() };
  var on = o.flag !== false;
  var tool = Object.assign({
    flag: function () { return { ok: true, on: on, wanted: on }; },
    'flag-set': function (a) {
      on = a.on === true;
      return { ok: true, on: on, wanted: on };
    },
    'key-status': { ok: true, has: false, provider: '', masked: '' },
    'speech-check': { ok: true, listen: ['es-MX', 'en-US'] }
  }, o.tool || {});
  var engine = Object.assign({
    devices: DEVICES, state: { on: true, ai_status: 'off', ai_count: 0 },
    voices: { installed: [], available: true, pack: { busy: false, pct: 0, error: '' } }, disclaimer: { ok: true, seen: true }
  }, o.engine || {});
  var invoke = function (cmd, args) {
    if (cmd === 'engineer_call') {
      var a = JSON.parse(args.args);
      p.tool.push({ op: args.op, args: a });
      var t = tool[args.op];
      return Promise.resolve(JSON.stringify(typeof t === 'function' ? t(a) : t || { ok: false, error: 'unknown' }));
    }
    if (cmd === 'read_section' && args.name === 'core') return Promise.resolve('{"port":8790}');
    return shell.invoke(cmd, args);
  };
  var fetch = function (url) {
    var u = new URL(url);
    var op = u.pathname.replace('/ombrik/engineer/', '');
    var params = {};
    u.searchParams.forEach(function (v, k) { params[k] = v; });
    p.engine.push({ op: op, params: params, port: u.port });
    var e = Object.prototype.hasOwnProperty.call(engine, op) ? engine[op] : { ok: true };
    var body = typeof e === 'function' ? e(params) : e;
    if (body === null) return Promise.reject(new Error('no core'));
    var copy = JSON.parse(JSON.stringify(body));
    return Promise.resolve({ ok: true, json: function () { return Promise.resolve(copy); } });
  };
  var out = AskEngineerSettings.mount(OmbrikSettingsPage, {
    rootId: host.id, invoke: invoke, tabBar: false, WebSocket: function () { this.close = function () {}; },
    setInterval: function () { return 0; }, clearInterval: function () {},
    storage: { getItem: function () { return null; }, setItem: function () {} },
    timers: p.timers, fetch: fetch, reload: function () { p.reloads += 1; }
  });
  return pageTest.styles(['runtime/theme.css', 'ask_engineer/ask_engineer.css', 'settings/settings_shared.css',
    'ask_engineer/ask_engineer_settings.css']).then(function () { return out.ready; }).then(function () {
    p.out = out;
    p.q = function (s) { return document.querySelector('#' + host.id + ' ' + s) || document.querySelector(s); };
    p.text = function (s) { var n = p.q(s); return n ? n.textContent : null; };
    p.ops = function (op) { return p.engine.filter(function (e) { return e.op === op; }); };
    p.tools = function (op) { return p.tool.filter(function (e) { return e.op === op; }); };
    p.done = function () {
      out.stop();
      host.remove();
    };
    return p;
  });
}

function click(p, sel) { p.q(sel).click(); }
function change(p, sel, value) {
  var n = p.q(sel);
  if (typeof value === 'boolean') n.checked = value;
  else n.value = value;
  n.dispatchEvent(new Event('change'));
}

pageTest.test('the edge cases: off card, a cut microphone name, the quota text, no key in the section', function (t) {
  var KEY = 'AIzaSyD-test-key-0123456789abcdef';
  var rows = [{
    what: 'opened while off: only the off card; ticking it turns the Engineer on and reloads',
    o: { flag: false },
    run: function (p) {
      t.assert(p.q('#ae-off'), 'the off card');
      t.equal(p.text('#ae-off h3'), 'The Engineer is off');
      t.equal(p.q('#rs-tab-general'), null, 'nothing of the settings');
      t.equal(p.engine, [], 'no call to the core while off');
      change(p, '#ae-power', true);
      return t.waitFor(function () { return p.reloads === 1; }, 5000, 'the reload').then(function () {
        t.equal(p.tools('flag-set')[0].args, { on: true });
        t.equal(p.tool.map(function (c) { return c.op; }), ['flag', 'flag-set', 'flag']);
      });
    }
  }, {
    what: 'a switch the tool does not turn on stays off and nothing reloads',
    o: { flag: false, tool: { 'flag-set': { ok: false, error: 'write_failed' } } },
    run: function (p) {
      change(p, '#ae-power', true);
      return t.waitFor(function () { return !p.q('#ae-power').disabled; }, 5000, 'the answer').then(function () {
        t.equal(p.q('#ae-power').checked, false);
        t.equal(p.reloads, 0);
      });
    }
  }, {
    what: 'a saved 40-character microphone is the listed 31-character one',
    o: { sections: { ask_engineer: { audio_in: LONG_MIC } } },
    run: function (p) {
      return t.waitFor(function () { return p.ops('devices').length === 1 && p.q('#ae-in').options.length === 4; }, 5000, 'the devices').then(function () {
        t.equal(p.q('#ae-in').value, LONG_MIC.slice(0, 31));
        t.equal(p.q('#ae-in option.ae-gone'), null, 'not listed as gone');
        t.equal(p.q('#ae-in-note0'), null, 'no not-connected note');
        t.equal(p.engine[0].port, '8790', 'on the core\'s port');
      });
    }
  }, {
    what: 'a key test refused for the quota says so',
    o: { tool: { 'key-test': { ok: false, model: 'lite', error: 'quota' } } },
    run: function (p) {
      click(p, '#ae-key-test');
      return t.waitFor(function () { return p.q('#ae-cloud-msg'); }, 5000, 'the test\'s answer').then(function () {
        t.equal(p.text('#ae-cloud-msg'),
          'Key OK - today\'s free AI questions are used up. Built-in questions still work. It resets at midnight Pacific.');
        t.equal(p.tools('key-test')[0].args, { model: 'lite' });
        t.equal(p.ops('cloud_ok'), [], 'not reported as working');
      });
    }
  }, {
    what: 'a saved key goes to the tool only: out of its box, never in a section save',
    o: { tool: { 'key-set': function (a) { return { ok: a.key === KEY }; } } },
    run: function (p) {
      p.q('#ae-provider-groq').click();
      return t.waitFor(function () { return p.shell.saves('ask_engineer').length === 1; }, 5000, 'the provider saved').then(function () {
        p.q('#ae-cloud-key').value = KEY;
        click(p, '#ae-key-save');
        t.equal(p.q('#ae-cloud-key').value, '', 'emptied as it is sent');
        return t.waitFor(function () { return p.text('#ae-cloud-msg') === 'Key saved on this PC.'; }, 5000, 'the answer');
      }).then(function () {
        t.equal(p.tools('key-set')[0].args, { provider: 'groq', key: KEY });
        var all = JSON.stringify(p.shell.saves('ask_engineer')) + JSON.stringify(p.shell.sections);
        t.assert(all.indexOf(KEY) < 0, 'the key is in no save: ' + all);
        t.equal(p.shell.saves('ask_engineer').filter(function (s) { return 'key' in s || 'cloud_key' in s; }), []);
      });
    }
  }];
  var chain = Promise.resolve();
  rows.forEach(function (r) {
    chain = chain.then(function () { return mount(r.o); }).then(function (p) {
      return Promise.resolve(r.run(p)).then(function () { p.done(); }, function (e) {
        p.done();
        throw new Error(r.what + ': ' + e.message);
      });
    });
  });
  return chain;
});

pageTest.test('the device lists are read again every 3.5 s: a device plugged in shows, one unplugged stays as gone', function (t) {
  var devices = JSON.parse(JSON.stringify(DEVICES));
  return mount({ sections: { ask_engineer: { audio_out: 'Speakers (USB Audio)' } }, engine: { devices: function () { return devices; } } })
    .then(function (p) {
      return t.waitFor(function () { return p.q('#ae-out') && p.q('#ae-out').options.length === 3; }, 5000, 'the lists')
        .then(function () {
          t.equal(p.q('#ae-out').value, 'Speakers (USB Audio)');
          t.equal(p.text('#ae-in-note0'), 'Auto: Headset Microphone (USB Audio)');
          t.equal(p.text('#ae-in-note1'), 'Auto skipped the HDMI / capture-card input.');
          t.equal(p.q('#ae-out-note0'), null, 'a chosen output has no Auto note');
          t.equal(p.timers.pending(3500), 1, 'the next read waits 3.5 s');
          devices.inputs.push('USB Mic (Yeti)');
          devices.outputs = ['Stream Mix (Virtual Audio Device)'];
          p.timers.fire(3500);
          return t.waitFor(function () { return p.q('#ae-out option.ae-gone'); }, 5000, 'the next read');
        }).then(function () {
          var ins = Array.prototype.map.call(p.q('#ae-in').options, function (o) { return o.value; });
          t.assert(ins.indexOf('USB Mic (Yeti)') >= 0, 'the new microphone: ' + JSON.stringify(ins));
          t.equal(p.q('#ae-out').value, 'Speakers (USB Audio)', 'the saved output is kept');
          t.equal(p.text('#ae-out-note0'), 'This output is not connected: the system default is used.');
          t.equal(p.ops('devices').length, 2);
          change(p, '#ae-out', '');
          return t.waitFor(function () { return p.text('#ae-out-note1'); }, 5000, 'Automatic');
        }).then(function () {
          t.equal(p.shell.saves('ask_engineer').slice(-1)[0].audio_out, '');
          t.equal(p.text('#ae-out-note0'), 'Auto: Speakers (USB Audio)');
          t.equal(p.text('#ae-out-note1').indexOf('The system default output is a virtual device, so'), 0);
          p.done();
        });
    });
});

pageTest.test('the microphone test moves the meter and ends with the text its readings call for', function (t) {
  var on = function (db) { return { on: true, db: db, peak: 20, why: '', fallback: false }; };
  var off = function (peak, extra) { return Object.assign({ on: false, db: null, peak: peak, why: '', fallback: false }, extra || {}); };
  var rows = [
    ['heard', [on(-30), on(-20), off(42)], 'Heard you. The microphone works.'],
    ['heard on the default', [on(-30), off(42, { fallback: true })],
      'Heard you, on the system default microphone (the chosen one is not connected).'],
    ['nothing heard', [on(-58), off(1)],
      'The microphone is connected but nothing was heard. Check that it is not muted and speak closer to it.'],
    ['no microphone', [off(null, { why: 'no_mic' })], 'No microphone answered. Plug one in, pick another one above, or allow ' +
      'the microphone in the system privacy settings.'],
    ['no sound', [on(-40), off(null, { why: 'no_audio' })], 'The microphone is connected but sends no sound at all. Pick ' +
      'another one above, or check its cable and that the system has not switched it off.'],
    ['other failure', [off(null, { why: 'device_busy' })], 'The microphone test could not run on this PC.']
  ];
  var chain = Promise.resolve();
  rows.forEach(function (r) {
    chain = chain.then(function () {
      var readings = r[1].slice();
      var at = -1;
      return mount({ engine: {
        mic_test: function () { at = 0; return { ok: true }; },
        state: function () {
          if (at < 0) return { on: true, ai_status: 'off' };
          var mic = readings[Math.min(at, readings.length - 1)];
          at += 1;
          return { on: true, audio: { mic: mic } };
        }
      } }).then(function (p) {
        click(p, '#ae-mic-test');
        var step = function () {
          if (p.q('#ae-mic-msg')) return Promise.resolve();
          p.timers.fire(120);
          return t.waitFor(function () { return p.q('#ae-mic-msg') || p.timers.pending(120); }, 5000, r[0]).then(step);
        };
        return t.waitFor(function () { return p.timers.pending(120); }, 5000, 'the first reading').then(step).then(function () {
          t.equal(p.text('#ae-mic-msg'), r[2], r[0]);
          t.equal(p.ops('mic_test').length, 1);
          t.equal(p.q('#ae-mic-test').disabled, false, r[0] + ': the test can run again');
          if (r[0] === 'heard') t.equal(p.text('#ae-mic-meter .ae-meter-text'), '-20 dB', 'the meter holds the last level');
          p.done();
        });
      });
    });
  });
  // No reading at all for 9 s.
  return chain.then(function () {
    return mount({ engine: { state: { on: true, audio: { mic: { on: false, db: null, peak: null, why: '', fallback: false } } } } });
  }).then(function (p) {
    click(p, '#ae-mic-test');
    var polls = 0;
    var step = function () {
      if (p.q('#ae-mic-msg')) return Promise.resolve();
      polls += 1;
      p.timers.fire(120);
      return t.waitFor(function () { return p.q('#ae-mic-msg') || p.timers.pending(120); }, 5000, 'a poll').then(step);
    };
    return t.waitFor(function () { return p.timers.pending(120); }, 5000, 'the first poll').then(step).then(function () {
      t.equal(p.text('#ae-mic-msg'), 'The microphone test could not run on this PC.');
      t.equal(polls, 9000 / 120, 'it gives up after 9 s of polls');
      p.done();
    });
  });
});

pageTest.test('the voice pack pill: from the engine while it downloads, from the tool without it', function (t) {
  var pack = { installed: [], available: true, pack: { busy: false, pct: 0, error: '' } };
  return mount({ sections: { ask_engineer: { voice_en: 'amy' } }, engine: {
    voices: function () { return pack; },
    voices_get: function () { pack.pack = { busy: true, pct: 40, error: '' }; return { ok: true }; }
  } }).then(function (p) {
    return t.waitFor(function () { return p.text('#ae-pack-pill') === 'Not downloaded'; }, 5000, 'the pack').then(function () {
      t.equal(p.text('#ae-voice-en-note'), 'This voice needs the voice pack. Until it is on this PC the system voice speaks.');
      t.equal(p.q('#ae-voice-es-note'), null, 'the system voice needs no pack');
      t.equal(p.q('#ae-voices').textContent.indexOf('Offline voices (7 voices, Spanish and English)') >= 0, true);
      click(p, '#ae-voices-get');
      return t.waitFor(function () { return p.timers.pending(800); }, 5000, 'the download poll');
    }).then(function () {
      p.timers.fire(800);
      return t.waitFor(function () { return p.text('#ae-pack-pill') === 'Downloading… 40%'; }, 5000, 'downloading');
    }).then(function () {
      pack = { installed: ['lucia', 'mateo', 'amy', 'ryan', 'kate', 'joe', 'sam'], available: true, pack: { busy: false, pct: 0, error: '' } };
      p.timers.fire(800);
      return t.waitFor(function () { return p.text('#ae-voices-msg') === 'Voices installed.'; }, 5000, 'installed');
    }).then(function () {
      t.equal(p.text('#ae-pack-pill'), 'Installed');
      t.equal(p.q('#ae-voice-en-note'), null, 'the chosen voice is on this PC now');
      p.done();
      return mount({ engine: { voices: null }, tool: { 'voices-status': { ok: true, installed: false, available: false } } });
    }).then(function (p) {
      return t.waitFor(function () { return p.text('#ae-pack-pill') === 'Not available yet'; }, 5000, 'from the tool').then(function () {
        t.equal(p.tools('voices-status').length, 1);
        p.done();
      });
    });
  });
});

pageTest.test('the AI note pops up once, the first time a key is saved, and OK tells the core it was seen', function (t) {
  var seen = false;
  return mount({
    tool: { 'key-set': { ok: true }, 'key-status': { ok: true, has: true, provider: 'gemini', masked: 'AIza…cdef' } },
    engine: { disclaimer: function (q) { if (q.accept === '1') seen = true; return { ok: true, seen: seen }; } }
  }).then(function (p) {
    var save = function () {
      p.q('#ae-cloud-key').value = 'AIzaSyD-0123456789';
      click(p, '#ae-key-save');
    };
    save();
    return t.waitFor(function () { return document.getElementById('ae-popup'); }, 5000, 'the pop-up').then(function () {
      t.equal(p.text('#ae-key-state'), 'Gemini AIza…cdef');
      t.assert(p.text('#ae-popup-note').indexOf('AI answers can be wrong or late') >= 0, 'the AI note in English');
      t.assert(p.text('#ae-popup-note').indexOf('Las respuestas de la IA') >= 0, 'and in Spanish');
      document.getElementById('ae-popup-ok').click();
      t.equal(document.getElementById('ae-popup'), null, 'OK closes it');
      return t.waitFor(function () { return seen; }, 5000, 'the accept');
    }).then(function () {
      save();
      return t.waitFor(function () { return p.tools('key-status').length === 3; }, 5000, 'the second save');
    }).then(function () {
      t.equal(document.getElementById('ae-popup'), null, 'not again');
      t.equal(p.ops('disclaimer').filter(function (d) { return d.params.accept === '1'; }).length, 1);
      p.done();
    });
  });
});
