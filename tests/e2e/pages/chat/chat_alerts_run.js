// modules: runtime/overlay_pause.js settings/alert_sounds.js settings/chat_status.js chat/chat_alerts_run.js
// The alert sound player of the hidden `alerts` window in the engine we ship, on a held
// clock with a stand-in overlay process (which follows the core for it) and audio: what
// plays when, the Test nudges, and the alert box it opens and closes.

var START = 1700000000000;

// A player with its world: `chat` is the stored chat section, `core` what the process
// hands from the core (`up` false: the core does not answer), `mic` a promise the
// microphone's grant waits for (none: granted when asked); outputs are nameless until it
// is granted. `ticks` and `polls` count the settings and chat reads asked.
function world(chat, core, mic) {
  var clock = pageTest.heldClock(START);
  var w = { clock: clock, chat: chat, core: Object.assign({ up: true, muted: false, answer: { seq: 0, messages: [] } }, core),
    calls: [], asked: [], played: [], ticks: 0, polls: 0, mics: 0, sounds: { twitch_sub: 'data:audio/wav;base64,AAAA' } };
  var env = {
    invoke: function (cmd, args) {
      w.calls.push({ cmd: cmd, args: args });
      if (cmd === 'read_section' && args.name === 'chat') w.ticks += 1;
      if (cmd === 'read_section') return Promise.resolve(JSON.stringify(args.name === 'chat' ? w.chat : { port: 8801 }));
      if (cmd === 'chat_news') {
        w.polls += 1;
        w.asked.push(args.since);
        if (!w.core.up) return Promise.resolve(null);
        return Promise.resolve(Object.assign(JSON.parse(JSON.stringify(w.core.answer)), { muted: w.core.muted }));
      }
      if (cmd === 'alert_box_open' || cmd === 'alert_box_close' || cmd === 'alert_box_test') return Promise.resolve(true);
      if (cmd === 'alert_sound_read') return Promise.resolve(w.sounds[args.slot] || '');
      return Promise.resolve(null);
    },
    now: clock.now,
    clearTimeout: clock.clearTimeout,
    makeAudio: function () {
      var a = { setSinkId: function (id) { a.sink = id; return Promise.resolve(); }, play: function () { w.played.push(a); return Promise.resolve(); } };
      return a;
    },
    outputs: function () {
      return Promise.resolve([w.granted ? { kind: 'audiooutput', deviceId: 'h1', label: 'Headset' } : { kind: 'audiooutput', deviceId: 'x', label: '' }]);
    },
    askMic: function () {
      w.mics += 1;
      return Promise.resolve(mic).then(function () { w.granted = true; return true; });
    },
    soundUrl: function (id) { return 'sounds/' + id + '.wav'; }
  };
  // Without the change signal: the settings every 2 s, the chat every second.
  env.setTimeout = clock.setTimeout;
  w.run = OmbrikChatAlertsRun.create(env);
  w.named = function (cmd) { return w.calls.filter(function (c) { return c.cmd === cmd; }); };
  w.notices = function () { return w.named('overlay_report').map(function (c) { return c.args.notice; }); };
  return w;
}

// Moves the clock on by `ms` and waits until `ticks` settings reads and `polls` chat
// reads were asked in all (answered at once, their rounds end before the wait looks).
function advance(t, w, ms, ticks, polls) {
  w.clock.advance(ms);
  return t.waitFor(function () { return w.ticks >= ticks && w.polls >= (polls || 0); }, 5000, 'round ' + ticks + '/' + polls);
}

function started(t, chat, core, mic) {
  var w = world(chat, core, mic);
  return advance(t, w, 0, 1, 1).then(function () { return w; });
}

function raid(seq, over) { return Object.assign({ seq: seq, platform: 'twitch', kind: 'raid', user: 'ana', text: 'raided' }, over); }

pageTest.test('nothing plays at launch; a new raid plays on the chosen output and one within the cooldown is skipped', function (t) {
  var chat = { alerts: { device_id: 'old-id', device_label: 'Headset', events: { twitch_raid: { volume: 50 } } } };
  var w;
  return started(t, chat, { answer: { seq: 5, messages: [raid(4), raid(5)] } }).then(function (x) {
    w = x;
    t.equal([w.played.length, w.mics, w.asked], [0, 1, [null]], 'asked for the place only');
    t.equal(w.notices()[0], 'alerts: sounds on, master 80 %, cooldown 2 s, 9 of 9 events on, output Headset, alert box address not set');
    w.core.answer = { seq: 6, messages: [raid(6), { seq: 6, platform: 'tiktok', kind: 'follow', text: 'shared the live' }] };
    return advance(t, w, 1000, 1, 2);
  }).then(function () { return t.waitFor(function () { return w.notices().length >= 2; }, 5000, 'played'); }).then(function () {
    t.equal(w.played.map(function (a) { return [a.src, a.volume, a.sink]; }), [['sounds/fanfare.wav', 0.4, 'h1']]);
    t.equal(w.notices()[1], 'alerts: played twitch_raid (fanfare, 40%, Headset)');
    w.core.answer = { seq: 7, messages: [raid(7)] };
    return advance(t, w, 1000, 1, 3);
  }).then(function () {
    t.equal([w.played.length, w.notices()[2]], [1, 'alerts: skipped twitch_raid: cooldown 2 s']);
    w.core.answer = { seq: 8, messages: [raid(8)] };
    return advance(t, w, 1000, 2, 4);
  }).then(function () {
    t.equal(w.played.length, 1, 'the next waits while one plays');
    w.played[0].onended();
    return t.waitFor(function () { return w.played.length === 2; }, 5000, 'the next');
  }).then(function () {
    // One that never ends gives way after 15 s.
    w.core.answer = { seq: 9, messages: [{ seq: 9, platform: 'tiktok', kind: 'gift' }] };
    return advance(t, w, 1000, 2, 5);
  }).then(function () {
    t.equal(w.played.length, 2);
    return advance(t, w, 15000, 3, 6);
  }).then(function () { return t.waitFor(function () { return w.played.length === 3; }, 5000, 'after 15 s'); }).then(function () {
    t.equal(w.played[2].src, 'sounds/coin.wav');
    w.run.stop();
  });
});

pageTest.test('a raid that comes while the microphone is asked waits for the answer and plays on the chosen output', function (t) {
  var grant;
  var w;
  return started(t, { alerts: { device_id: 'old-id', device_label: 'Headset' } }, {}, new Promise(function (r) { grant = r; }))
    .then(function (x) {
      w = x;
      w.core.answer = { seq: 1, messages: [raid(1)] };
      return advance(t, w, 1000, 1, 2);
    }).then(function () { return advance(t, w, 1000, 1, 3); }).then(function () {
      t.equal(w.played.length, 0, 'nothing before the answer');
      grant();
      return t.waitFor(function () { return w.played.length === 1 && w.notices().length >= 2; }, 5000, 'played');
    }).then(function () {
      t.equal([w.played[0].sink, w.notices().slice(1)], ['h1', ['alerts: played twitch_raid (fanfare, 64%, Headset)']]);
      w.run.stop();
    });
});

pageTest.test('a Test plays even while muted, at least at volume 1, with its file read again; old nudges never play', function (t) {
  var chat = { alerts_test: 'twitch_sub:' + (START - 1000),
    alerts: { events: { twitch_sub: { sound: 'custom', file: 'horn.wav', volume: 0 } } } };
  var w;
  return started(t, chat, { muted: true }).then(function (x) {
    w = x;
    t.equal(w.played.length, 0, 'a nudge from before the start');
    w.chat = Object.assign({}, chat, { alerts_test: 'twitch_sub:' + (START + 1000) });
    w.core.answer = { seq: 1, messages: [raid(1)] };
    return advance(t, w, 2000, 2, 2);
  }).then(function () { return t.waitFor(function () { return w.played.length === 1; }, 5000, 'the test'); }).then(function () {
    t.equal([w.played[0].src, w.played[0].volume], ['data:audio/wav;base64,AAAA', 0.01]);
    t.assert(w.notices().indexOf('alerts: no sound for twitch_raid: muted') >= 0, w.notices().join(' | '));
    w.played[0].onended();
    w.sounds.twitch_sub = '';
    w.chat = Object.assign({}, chat, { alerts_test: 'twitch_sub:' + (START + 3000) });
    return advance(t, w, 2000, 3);
  }).then(function () { return t.waitFor(function () { return w.played.length === 2; }, 5000, 'the test again'); }).then(function () {
    t.equal([w.played[1].src, w.named('alert_sound_read').length], ['sounds/fanfare.wav', 2], 'the file is read again; none: its own sound');
    w.played[1].onended();
    return advance(t, w, 10000, 4);
  }).then(function () {
    // Seen new, but 12 s old when read.
    w.chat = Object.assign({}, chat, { alerts_test: 'twitch_sub:' + (START + 4000) });
    return advance(t, w, 2000, 5);
  }).then(function () {
    w.chat = Object.assign({}, chat, { alerts_test: 'alert_box:' + (START + 15000) });
    return advance(t, w, 2000, 6);
  }).then(function () {
    t.equal(w.played.length, 2);
    t.equal([w.named('alert_box_test').length, w.notices().pop()], [1, 'alerts: alert box test: sent to the page']);
    w.run.stop();
  });
});

pageTest.test('muting closes the alert box and unmuting opens it again at the same address; a silent core changes nothing', function (t) {
  var url = 'https://alerts.example/widget/abc';
  var w;
  var boxCalls = function () {
    return w.calls.filter(function (c) { return /^alert_box_(open|close)$/.test(c.cmd); })
      .map(function (c) { return c.cmd === 'alert_box_open' ? 'open ' + c.args.url : 'close'; });
  };
  return started(t, { alerts: { alert_box_url: url } }).then(function (x) {
    w = x;
    t.equal(boxCalls(), ['open ' + url]);
    t.assert(w.notices().indexOf('alerts: alert box page: opening (address not logged)') >= 0, w.notices().join(' | '));
    w.core.muted = true;
    return advance(t, w, 2000, 2);
  }).then(function () {
    t.equal(boxCalls(), ['open ' + url, 'close']);
    w.core.up = false;
    return advance(t, w, 2000, 3);
  }).then(function () {
    t.equal(boxCalls().length, 2, 'the last mute read holds');
    w.core.up = true;
    w.core.muted = false;
    return advance(t, w, 2000, 4);
  }).then(function () {
    t.equal(boxCalls(), ['open ' + url, 'close', 'open ' + url]);
    t.assert(w.notices().join('\n').indexOf(url) < 0, 'the address is never logged');
    w.run.stop();
  });
});
