// modules: runtime/overlay_pause.js settings/alert_sounds.js settings/chat_sound.js settings/chat_status.js chat/chat_alerts_card.js
// The Alert sounds card of the Multi Chat settings in the engine we ship, on a held clock
// with a stand-in shell, core and output list: what it saves, the user's own sound
// files, the shared mute, the outputs and the alert box rows.

var NOW = 1700000000000;

// A card with its world: `shell.sections.chat` is the stored chat section, `muted` the
// mute file, `saved` the answers of alert_sound_save (by slot), `core` what the alert
// state route answers, `outputs` the audio devices.
function cardWorld(chat, more) {
  var m = more || {};
  var clock = pageTest.heldClock(NOW);
  var shell = pageTest.settingsShell({ chat: chat || {}, core: { port: 8804 } });
  var w = { clock: clock, shell: shell, muted: false, failWrite: false, soundSaves: [], saveAnswer: { ok: true }, urls: [],
    core: { muted: false, box: 'off' }, outputs: m.outputs || [], mics: 0, listeners: [] };
  var env = {
    invoke: function (cmd, args) {
      if (cmd === 'alerts_mute') {
        if (typeof args.on === 'boolean' && !w.failWrite) w.muted = args.on;
        return Promise.resolve(w.muted);
      }
      if (cmd === 'alert_sound_save') { w.soundSaves.push(args); return Promise.resolve(JSON.stringify(w.saveAnswer)); }
      if (cmd === 'get_state') return Promise.resolve(JSON.stringify({ settings: { hotkey_alerts_mute: m.key || '' } }));
      return shell.invoke(cmd, args);
    },
    fetch: function (url) {
      w.urls.push(url);
      if (w.core === null) return Promise.reject(new TypeError('Failed to fetch'));
      var body = JSON.parse(JSON.stringify(w.core));
      return Promise.resolve({ ok: true, json: function () { return Promise.resolve(body); } });
    },
    now: clock.now, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    media: {
      getUserMedia: function () { w.mics += 1; return Promise.resolve({ getTracks: function () { return [{ stop: function () { w.stopped = true; } }]; } }); },
      enumerateDevices: function () { return Promise.resolve(w.outputs.slice()); },
      addEventListener: function (ev, f) { w.listeners.push(f); },
      removeEventListener: function () {}
    }
  };
  w.host = document.createElement('div');
  document.body.appendChild(w.host);
  newest = w.host;
  w.card = ChatAlertsCard.mount(w.host, env);
  w.done = function () { w.card.stop(); w.host.remove(); };
  w.alerts = function () { var s = w.shell.saves('chat').filter(function (x) { return x.alerts; }); return s.length ? s[s.length - 1].alerts : null; };
  return w;
}

// The newest card's element: a case that failed leaves its card behind.
var newest = null;
function byId(id) { return newest.querySelector('#' + id); }
function change(el, value) {
  if (value !== undefined) el.value = value;
  el.dispatchEvent(new Event('change'));
}
function optionTexts(sel) { return Array.prototype.map.call(sel.options, function (o) { return [o.value, o.textContent]; }); }
function ready(t) { return t.waitFor(function () { return byId('chat-al-sound-twitch_raid').options.length > 0; }, 5000, 'shown'); }

// Picks a file in the card's hidden picker, as the file dialog would.
function pick(name, type, bytes) {
  var dt = new DataTransfer();
  dt.items.add(new File([new Uint8Array(bytes)], name, { type: type }));
  var input = byId('chat-al-file');
  input.files = dt.files;
  change(input);
}

pageTest.test('the card shows the stored alerts, each row saves the whole object, and Test writes its nudge', function (t) {
  var w = cardWorld({ alerts: { master_volume: 60, events: { twitch_raid: { on: false, sound: 'bell', volume: 30 },
    tiktok_gift: { sound: 'custom', file: 'horn.mp3' } } } });
  return ready(t).then(function () {
    t.equal(w.host.querySelectorAll('.chat-al-event').length, 9);
    t.equal([byId('chat-al-on-twitch_raid').checked, byId('chat-al-sound-twitch_raid').value, byId('chat-al-volume-twitch_raid').value,
      byId('chat-al-master_volume').value], [false, 'bell', '30', '60']);
    t.equal(optionTexts(byId('chat-al-sound-tiktok_gift')).pop(), ['custom', 'My own sound file: horn.mp3']);
    t.equal(byId('chat-al-sound-tiktok_gift').value, 'custom');
    byId('chat-al-on-twitch_raid').click();
    return t.waitFor(function () { return w.alerts(); }, 5000, 'saved');
  }).then(function () {
    var want = AlertSounds.normalize({ master_volume: 60, events: { twitch_raid: { on: true, sound: 'bell', volume: 30 },
      tiktok_gift: { sound: 'custom', file: 'horn.mp3' } } });
    t.equal(w.alerts(), want);
    change(byId('chat-al-volume-twitch_raid'), 'x');
    t.equal(byId('chat-al-volume-twitch_raid').value, '30', 'not a number: the stored value comes back');
    byId('chat-al-test-twitch_raid').click();
    return t.waitFor(function () { return w.shell.sections.chat.alerts_test; }, 5000, 'nudge');
  }).then(function (v) {
    t.equal(v, 'twitch_raid:' + NOW);
    w.done();
  });
});

pageTest.test('an own sound file is refused over 3 MB, saved as the event\'s sound when the shell takes it, and a refusal keeps the sound', function (t) {
  var w = cardWorld({});
  var sub = function () { return byId('chat-al-sound-twitch_sub'); };
  return ready(t).then(function () {
    change(sub(), 'custom');
    t.equal(sub().value, 'fanfare', 'the stored sound stays until a file is saved');
    pick('big.mp3', 'audio/mpeg', 3 * 1024 * 1024 + 1);
    t.equal([byId('chat-al-said').textContent, w.soundSaves.length], ['That file is too big (3 MB at most).', 0]);
    pick('horn.wav', '', 12);
    return t.waitFor(function () { return w.alerts(); }, 5000, 'saved');
  }).then(function () {
    t.equal(w.soundSaves, [{ slot: 'twitch_sub', dataUrl: 'data:audio/wav;base64,AAAAAAAAAAAAAAAA' }], 'typed by its name');
    t.equal([w.alerts().events.twitch_sub, byId('chat-al-said').textContent], [{ on: true, sound: 'custom', volume: 80, file: 'horn.wav' },
      'Saved: horn.wav']);
    return t.waitFor(function () { return sub().value === 'custom'; }, 5000, 'shown');
  }).then(function () {
    t.equal(sub().selectedOptions[0].textContent, 'My own sound file: horn.wav');
    w.saveAnswer = { ok: false, error: 'not an .mp3 or .wav sound' };
    change(byId('chat-al-sound-twitch_bits'), 'custom');
    pick('odd.mp3', 'audio/mpeg', 4);
    return t.waitFor(function () { return w.soundSaves.length === 2; }, 5000, 'sent');
  }).then(function () {
    return t.waitFor(function () { return byId('chat-al-said').textContent === 'not an .mp3 or .wav sound'; }, 5000, 'refused');
  }).then(function () {
    t.equal([byId('chat-al-sound-twitch_bits').value, w.shell.saves('chat').length], ['coin', 1]);
    w.done();
  });
});

pageTest.test('the mute switch shows what the shell answers, and follows the mute file every 1.5 s', function (t) {
  var w = cardWorld({});
  var sw = function () { return byId('chat-al-mute'); };
  return ready(t).then(function () {
    sw().click();
    return t.waitFor(function () { return w.muted === true; }, 5000, 'muted');
  }).then(function () {
    t.equal(sw().checked, true);
    w.failWrite = true;
    sw().click();
    return t.waitFor(function () { return sw().checked === true; }, 5000, 'a failed write shows the file');
  }).then(function () {
    w.failWrite = false;
    // The mute key turned it off meanwhile.
    w.muted = false;
    w.clock.advance(1500);
    return t.waitFor(function () { return sw().checked === false; }, 5000, 'read back');
  }).then(function () { w.done(); });
});

pageTest.test('the output list: the microphone asked once, nameless outputs numbered with a note, a gone output named, a choice saved', function (t) {
  var out = function (id, label) { return { kind: 'audiooutput', deviceId: id, label: label }; };
  var w = cardWorld({ alerts: { device_id: 'gone', device_label: 'USB speakers' } }, { outputs: [out('', '')] });
  var sel = function () { return byId('chat-al-device'); };
  return t.waitFor(function () { return byId('chat-al-device-note').textContent; }, 5000, 'listed').then(function () {
    t.equal([w.mics, w.stopped], [1, true]);
    t.equal(optionTexts(sel()), [['', 'System default'], ['gone', 'USB speakers (not connected: the system default plays)']]);
    t.equal(byId('chat-al-device-note').textContent, 'The system did not share the output names with Ombrik: pick one and press Test to hear where it plays.');
    w.outputs = [out('default', 'Default'), out('a1', 'Speakers'), out('u2', 'USB speakers')];
    w.listeners.forEach(function (f) { f(); });
    return t.waitFor(function () { return sel().options.length === 3; }, 5000, 'changed devices');
  }).then(function () {
    t.equal([optionTexts(sel()), sel().value, byId('chat-al-device-note').textContent],
      [[['', 'System default'], ['a1', 'Speakers'], ['u2', 'USB speakers']], 'u2', ''], 'found again by its name');
    change(sel(), 'a1');
    return t.waitFor(function () { return w.alerts(); }, 5000, 'saved');
  }).then(function () {
    t.equal([w.alerts().device_id, w.alerts().device_label, w.mics], ['a1', 'Speakers', 1]);
    w.done();
  });
});

pageTest.test('the alert box rows: an address the page rule refuses is cleared and stored empty, the state every 2 s, Test, the Stream Deck note', function (t) {
  var w = cardWorld({ alerts: { alert_box_url: 'https://alerts.example/w/1' } }, { key: 'Ctrl+Shift+F9' });
  var url = function () { return byId('chat-al-box-url'); };
  var state = function () { return byId('chat-al-box-state'); };
  return t.waitFor(function () { return url().value; }, 5000, 'shown').then(function () {
    t.equal([url().type, url().value, url().maxLength], ['password', 'https://alerts.example/w/1', 2000]);
    change(url(), 'http://localhost.evil.example/x');
    t.equal(url().value, '');
    return t.waitFor(function () { return w.alerts(); }, 5000, 'saved');
  }).then(function () {
    t.equal(w.alerts().alert_box_url, '');
    t.equal(w.urls[0], 'http://127.0.0.1:8804/ombrik/alerts/state');
    var words = [['playing', 'playing', 'ok'], ['blocked', 'blocked (the page could not play sound)', 'bad'], ['mystery', 'off', 'dim'],
      ['no_sandbox', 'not opened: the web engine runs without its sandbox (run Ombrik as a normal user, not as root)', 'bad'],
      ['loading', 'loading', 'dim'], ['connected', 'connected', 'ok']];
    return words.reduce(function (chain, c) {
      return chain.then(function () {
        w.core.box = c[0];
        w.clock.advance(2000);
        return t.waitFor(function () { return state().textContent === c[1]; }, 5000, c[0]);
      }).then(function () { t.equal(state().className, 'chat-pill ' + c[2], c[0]); });
    }, Promise.resolve());
  }).then(function () {
    w.core = null;
    var asked = w.urls.length;
    w.clock.advance(2000);
    return t.waitFor(function () { return w.urls.length > asked; }, 5000, 'asked');
  }).then(function () {
    t.equal(state().textContent, 'connected', 'a failed request leaves the text');
    byId('chat-al-box-test').click();
    return t.waitFor(function () { return w.shell.sections.chat.alerts_test; }, 5000, 'nudge');
  }).then(function (v) {
    t.equal(v, 'alert_box:' + (NOW + 14000));
    return t.waitFor(function () { return byId('chat-al-deck').textContent.indexOf('Ctrl+Shift+F9') >= 0; }, 5000, 'the key');
  }).then(function () {
    t.equal(Array.prototype.map.call(byId('chat-al-deck').querySelectorAll('.chat-al-address'), function (e) { return e.textContent; }),
      ['http://127.0.0.1:8804/ombrik/alerts/toggle', 'http://127.0.0.1:8804/ombrik/alerts/mute', 'http://127.0.0.1:8804/ombrik/alerts/unmute']);
    w.done();
  });
});
