// The Alert sounds card of the Multi Chat settings: the switch and the shared mute, the
// volumes, the output, one row per event with its own sound file and Test, the alert
// box's address, state and Test, and how a Stream Deck mutes. The hidden `alerts`
// window plays what is set here; Tests reach it as nudges in the `chat` section.
(function (root) {
  'use strict';

  var Alerts = root.AlertSounds || require('../settings/alert_sounds.js');
  var Sound = root.ChatSound || require('../settings/chat_sound.js');
  var Status = root.OmbrikChatStatus || require('../settings/chat_status.js');

  var MUTE_MS = 1500;
  var BOX_MS = 2000;
  var FILE_MAX = 3 * 1024 * 1024;
  var MUTE_KEY = 'Ctrl+Alt+M';
  var NUMBERS = [['master_volume', 'Master volume (%)', 0, 100], ['cooldown_s', 'Cooldown per event (s)', 0, 60],
    ['queue_max', 'Sounds waiting at most', 1, 30]];
  var BOX_WORDS = { off: ['off', ''], loading: ['loading', ''], connected: ['connected', 'ok'], playing: ['playing', 'ok'],
    blocked: ['blocked (the page could not play sound)', 'bad'],
    no_sandbox: ['not opened: the web engine runs without its sandbox (run Ombrik as a normal user, not as root)', 'bad'] };
  var BOX_HELP = 'The alert box page opens in its own hidden window ("Ombrik Alert Box", never on screen, never focused) ' +
    'when a URL is set and the alert sounds are not muted; muting closes it. It plays on the system default output ' +
    '(a web page picks its own output), and it does not follow the cooldown or the queue. Turn its sound off in OBS if you add it here.';
  var NAMELESS = 'The system did not share the output names with Ombrik: pick one and press Test to hear where it plays.';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The sound list of an event: the stored sounds, then the user's own file (named once chosen).
  function soundOptions(file) {
    var names = {};
    Sound.SOUNDS.forEach(function (s) { names[s[0]] = s[1]; });
    return Alerts.STORED.map(function (id) { return [id, names[id]]; })
      .concat([['custom', file ? 'My own sound file: ' + file : 'My own sound file']]);
  }

  // The three addresses the core offers a Stream Deck.
  function deckAddresses(port) {
    return ['toggle', 'mute', 'unmute'].map(function (v) { return 'http://127.0.0.1:' + port + '/ombrik/alerts/' + v; });
  }

  // A data URL of a picked file with its sound type taken from the name, as the shell
  // accepts only audio types and a file's own type may be empty.
  function typedUrl(url, name) {
    var type = /\.mp3$/i.test(name) ? 'audio/mpeg' : /\.wav$/i.test(name) ? 'audio/wav' : '';
    return type ? String(url).replace(/^data:[^;,]*;base64,/, 'data:' + type + ';base64,') : String(url);
  }

  // Mounts the card into `host`. env: invoke, fetch, now, setTimeout, clearTimeout,
  // media (navigator.mediaDevices or null).
  function mount(host, env) {
    var doc = host.ownerDocument;
    var win = doc.defaultView;
    var mk = Status.elements(doc);
    var el = mk.el;
    var button = mk.button;
    var box = el('div', '', 'chat-alerts-card');
    var cur = Alerts.normalize({});
    var port = Status.portOf(null);
    var timers = { mute: null, box: null };
    var stopped = false;
    var outputs = [];

    function row(label, controls, id) {
      var r = el('div', id || '', 'field');
      r.appendChild(el('span', '', '', label));
      controls.forEach(function (c) { r.appendChild(c); });
      box.appendChild(r);
      return r;
    }
    function check(id, onChange) {
      var b = el('input', id, '');
      b.type = 'checkbox';
      b.addEventListener('change', function () { onChange(b.checked); });
      return b;
    }
    function number(id, lo, hi, get, onChange) {
      var b = el('input', id, '');
      b.type = 'number';
      b.min = String(lo);
      b.max = String(hi);
      b.addEventListener('change', function () {
        var v = Number(b.value);
        if (b.value.trim() === '' || !isFinite(v)) { b.value = String(get()); return; }
        onChange(v);
      });
      return b;
    }
    function fill(s, options, value) {
      s.textContent = '';
      options.forEach(function (o) { var op = el('option', '', '', o[1]); op.value = o[0]; s.appendChild(op); });
      s.value = value;
    }

    // Lays `change` over the stored alerts (an event's keys over that event's) and saves
    // them whole.
    function save(change) {
      return Promise.resolve(env.invoke('read_section', { name: 'chat' })).then(function (raw) {
        var a = Alerts.normalize(Status.parsed(raw).alerts);
        Object.keys(change).forEach(function (k) {
          if (k !== 'events') { a[k] = change[k]; return; }
          Object.keys(change.events).forEach(function (slot) { Object.assign(a.events[slot], change.events[slot]); });
        });
        return Status.save(env, { alerts: Alerts.normalize(a) });
      }).then(function (a) {
        if (a.ok === false) said.textContent = Status.savedText(a);
        return refresh();
      }, function (e) { said.textContent = Status.failedText(e); });
    }

    box.appendChild(el('div', '', 'chat-al-title', 'Alert sounds (Twitch and TikTok events, played by Ombrik on this PC)'));
    var on = check('chat-al-on', function (v) { save({ on: v }); });
    row('Play alert sounds', [on]);
    var mute = check('chat-al-mute', function (v) { askMute(v); });
    row('Mute alert sounds', [mute]);
    var nums = {};
    NUMBERS.forEach(function (n) {
      nums[n[0]] = number('chat-al-' + n[0], n[2], n[3], function () { return cur[n[0]]; }, function (v) {
        var c = {};
        c[n[0]] = v;
        save(c);
      });
      row(n[1], [nums[n[0]]]);
    });

    var device = el('select', 'chat-al-device', '');
    device.addEventListener('change', function () {
      var found = outputs.filter(function (d) { return d.deviceId === device.value; })[0];
      save({ device_id: device.value, device_label: found ? found.label : device.value ? cur.device_label : '' });
    });
    var deviceNote = el('div', 'chat-al-device-note', 'rs-note');
    row('Output', [device, deviceNote]);

    var said = el('div', 'chat-al-said', 'rs-note');
    var file = el('input', 'chat-al-file', '');
    file.type = 'file';
    file.accept = '.mp3,.wav,audio/mpeg,audio/wav';
    file.style.display = 'none';
    var picking = '';
    var events = {};
    Alerts.EVENTS.forEach(function (ev) {
      var slot = ev.slot;
      var e = {};
      e.on = check('chat-al-on-' + slot, function (v) { save({ events: patch(slot, { on: v }) }); });
      e.sound = el('select', 'chat-al-sound-' + slot, '');
      e.sound.addEventListener('change', function () {
        if (e.sound.value !== 'custom') { save({ events: patch(slot, { sound: e.sound.value }) }); return; }
        // The stored choice stays until a file is saved.
        e.sound.value = cur.events[slot].sound;
        picking = slot;
        file.value = '';
        file.click();
      });
      e.volume = number('chat-al-volume-' + slot, 0, 100, function () { return cur.events[slot].volume; }, function (v) {
        save({ events: patch(slot, { volume: v }) });
      });
      var test = button('chat-al-test-' + slot, 'Test', function () { Status.write(env, 'alerts_test', slot, said); });
      events[slot] = e;
      row(ev.name, [e.on, e.sound, e.volume, test], 'chat-al-event-' + slot).className = 'field chat-al-event';
    });
    function patch(slot, keys) { var p = {}; p[slot] = keys; return p; }
    file.addEventListener('change', function () {
      var f = file.files && file.files[0];
      var slot = picking;
      if (!f || !slot) return;
      if (f.size > FILE_MAX) { said.textContent = 'That file is too big (3 MB at most).'; return; }
      var reader = new win.FileReader();
      reader.onerror = function () { said.textContent = 'Not saved: ' + String(reader.error && reader.error.message || 'the file could not be read'); };
      reader.onload = function () {
        Promise.resolve(env.invoke('alert_sound_save', { slot: slot, dataUrl: typedUrl(reader.result, f.name) })).then(Status.parsed)
          .then(function (a) {
            if (a.ok !== true) { said.textContent = String(a.error || 'not saved'); return null; }
            said.textContent = 'Saved: ' + f.name;
            return save({ events: patch(slot, { sound: 'custom', file: f.name }) });
          }, function (e) { said.textContent = Status.failedText(e); });
      };
      reader.readAsDataURL(f);
    });
    box.appendChild(file);
    box.appendChild(said);

    var url = el('input', 'chat-al-box-url', '');
    url.type = 'password';
    url.autocomplete = 'off';
    url.spellcheck = false;
    url.maxLength = 2000;
    url.placeholder = 'https://...';
    url.addEventListener('change', function () {
      var clean = Alerts.cleanUrl(url.value);
      url.value = clean;
      save({ alert_box_url: clean });
    });
    row('Alert box URL (optional, its sounds play here)', [url]);
    var state = el('span', 'chat-al-box-state', 'chat-pill dim', 'off');
    row('Alert box', [state, button('chat-al-box-test', 'Test alert box', function () {
      Status.write(env, 'alerts_test', 'alert_box', said);
    })]);
    box.appendChild(el('div', '', 'rs-note', BOX_HELP));
    var deck = el('div', 'chat-al-deck', 'rs-note');
    box.appendChild(deck);
    host.appendChild(box);

    function showDeck(key) {
      deck.textContent = '';
      deck.appendChild(el('div', '', '', 'Stream Deck: a hotkey action with ' + key +
        ', or a Website action (GET request in the background) with one of these addresses.'));
      deckAddresses(port).forEach(function (a) {
        var line = el('div', '', 'chat-al-address', a);
        line.setAttribute('data-noi18n', '');
        deck.appendChild(line);
      });
    }

    function showDevices() {
      var d = Alerts.deviceOptions(outputs, cur);
      var pick = Alerts.pickDevice(outputs, cur);
      fill(device, d.options, pick.id || cur.device_id);
      deviceNote.textContent = d.nameless ? NAMELESS : '';
    }
    // Outputs have names and can be chosen only once the page holds the microphone: it is
    // asked once, its tracks stopped at once.
    function listDevices() {
      if (!env.media || typeof env.media.enumerateDevices !== 'function') { showDevices(); return Promise.resolve(); }
      return Promise.resolve(env.media.enumerateDevices()).then(function (all) {
        outputs = (all || []).filter(function (x) { return x.kind === 'audiooutput'; });
        showDevices();
      }, function () { showDevices(); });
    }
    function startDevices() {
      var md = env.media;
      var ask = md && typeof md.getUserMedia === 'function' ? Promise.resolve().then(function () {
        return md.getUserMedia({ audio: true });
      }).then(function (s) { s.getTracks().forEach(function (t) { t.stop(); }); }, function () {}) : Promise.resolve();
      if (md && typeof md.addEventListener === 'function') md.addEventListener('devicechange', listDevices);
      return ask.then(listDevices);
    }

    function show(a) {
      cur = a;
      on.checked = a.on;
      NUMBERS.forEach(function (n) { if (doc.activeElement !== nums[n[0]]) nums[n[0]].value = String(a[n[0]]); });
      Alerts.EVENTS.forEach(function (ev) {
        var e = events[ev.slot];
        var s = a.events[ev.slot];
        e.on.checked = s.on;
        fill(e.sound, soundOptions(s.file), s.sound);
        if (doc.activeElement !== e.volume) e.volume.value = String(s.volume);
      });
      if (doc.activeElement !== url) url.value = a.alert_box_url;
      showDevices();
    }
    function refresh() {
      return Promise.resolve(env.invoke('read_section', { name: 'chat' })).then(function (raw) {
        show(Alerts.normalize(Status.parsed(raw).alerts));
      }, function () {});
    }

    // The mute file is the one truth: the switch shows what the shell answers.
    function askMute(v) {
      env.clearTimeout(timers.mute);
      return Promise.resolve().then(function () { return env.invoke('alerts_mute', { on: v }); })
        .then(function (m) { if (typeof m === 'boolean') mute.checked = m; }, function () {})
        .then(function () { if (!stopped) timers.mute = env.setTimeout(function () { askMute(null); }, MUTE_MS); });
    }

    function pollBox() {
      Promise.resolve().then(function () { return env.invoke('read_section', { name: 'core' }); }).then(function (raw) {
        var p = Status.portOf(Status.parsed(raw));
        if (p !== port) { port = p; showDeck(deckKey); }
        return env.fetch('http://127.0.0.1:' + port + '/ombrik/alerts/state', { cache: 'no-store' });
      }).then(function (res) { return res && res.ok ? res.json() : null; }).then(function (a) {
        if (!isObj(a)) return;
        var w = BOX_WORDS[a.box] || BOX_WORDS.off;
        state.textContent = w[0];
        state.className = 'chat-pill ' + (w[1] || 'dim');
      }, function () {}).then(function () { if (!stopped) timers.box = env.setTimeout(pollBox, BOX_MS); });
    }

    var deckKey = MUTE_KEY;
    showDeck(deckKey);
    Promise.resolve().then(function () { return env.invoke('get_state', {}); }).then(function (raw) {
      var s = Status.parsed(raw).settings;
      var k = isObj(s) && typeof s.hotkey_alerts_mute === 'string' && s.hotkey_alerts_mute ? s.hotkey_alerts_mute : MUTE_KEY;
      if (k !== deckKey) { deckKey = k; showDeck(k); }
    }, function () {});
    refresh().then(startDevices);
    askMute(null);
    pollBox();
    return {
      refresh: refresh,
      stop: function () {
        stopped = true;
        env.clearTimeout(timers.mute);
        env.clearTimeout(timers.box);
        if (env.media && typeof env.media.removeEventListener === 'function') env.media.removeEventListener('devicechange', listDevices);
      }
    };
  }

  var ChatAlertsCard = { mount: mount, soundOptions: soundOptions, deckAddresses: deckAddresses, typedUrl: typedUrl };

  root.ChatAlertsCard = ChatAlertsCard;
  if (typeof module === 'object' && module.exports) module.exports = ChatAlertsCard;
})(typeof window !== 'undefined' ? window : globalThis);
