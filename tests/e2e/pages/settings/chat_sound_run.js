// modules: runtime/overlay_pause.js settings/alert_sounds.js settings/chat_sound.js settings/chat_status.js settings/chat_sound_run.js
// The control window's chat sound player in the engine we ship, on a held clock with a
// stand-in shell, core, session storage, voices and audio: what it plays when, and how
// it reads.

var ON_TTS = { tts_on: true, tts_choice: 'on', read_user: false };

// A player with its world: `core.answer` is what the shell hands from the core's chat
// next, `asked` the places it was asked from; `played`
// the sounds started, `spoken` the utterances, `cancels` the speech cancels. `now` is
// the clock's unless the test holds its own time (`w.held`).
function world(chat, storage, answer) {
  var clock = pageTest.heldClock(5e6);
  var w = { clock: clock, chat: chat, core: { answer: answer || { seq: 0, messages: [] } }, asked: [], played: [], spoken: [], cancels: 0,
    notes: [], held: null, voices: [] };
  w.storage = storage || memoryStorage();
  var env = {
    invoke: function (cmd, args) {
      if (cmd === 'read_section') return Promise.resolve(JSON.stringify(args.name === 'chat' ? w.chat : { port: 8801 }));
      if (cmd === 'ui_note') w.notes.push(args.msg);
      if (cmd === 'chat_news') {
        w.asked.push(args.since);
        return Promise.resolve(JSON.parse(JSON.stringify(w.core.answer)));
      }
      return Promise.resolve(null);
    },
    now: function () { return w.held === null ? clock.now() : w.held; },
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    storage: w.storage,
    speech: {
      getVoices: function () { return w.voices; },
      speak: function (u) { w.spoken.push(u); },
      cancel: function () { w.cancels += 1; }
    },
    makeUtterance: function (text) { return { text: text }; },
    makeAudio: function () {
      var a = { play: function () { w.played.push(a); return Promise.resolve(); } };
      return a;
    },
    outputs: function () { return Promise.resolve([]); },
    soundUrl: function (id) { return 'sounds/' + id + '.wav'; },
    plugins: function () { return []; }
  };
  w.run = OmbrikChatSoundRun.create(env);
  return w;
}

function memoryStorage() {
  var m = {};
  return {
    getItem: function (k) { return Object.prototype.hasOwnProperty.call(m, k) ? m[k] : null; },
    setItem: function (k, v) { m[k] = String(v); },
    removeItem: function (k) { delete m[k]; }
  };
}

function msg(seq, over) {
  return Object.assign({ seq: seq, id: 'm' + seq, platform: 'youtube', user: 'ana', kind: 'chat', text: 'good race today' }, over);
}

function channel(sound, more) {
  return Object.assign({ youtube: { handle: 'ana' }, tiktok: { handle: 'ana' }, twitch: { handle: 'ana' }, sound: sound || {} }, more);
}

// Moves the clock on by `ms` and waits until the player asked for the chat `polls` times
// in all (without the change signal, every 700 ms). The stand-in shell answers at once, so the answer has been handled (and its sound
// started) before the wait sees the question.
function pollTo(t, w, ms, polls) {
  w.clock.advance(ms);
  return t.waitFor(function () { return w.asked.length >= polls; }, 5000, 'poll ' + polls);
}

// Starts a player and takes it through its first settings read and first poll, which
// the core answers with `answer`.
function started(t, chat, storage, answer) {
  var w = world(chat, storage || undefined, answer);
  return t.waitFor(function () { return w.notes.length > 0; }, 5000, 'the first settings').then(function () {
    return pollTo(t, w, 0, 1);
  }).then(function () { return w; });
}

// The beep kind of a played classic sound, from its WAV's length.
function kindOf(audio) {
  var names = ['chat', 'follow', 'gift', 'sub', 'gift_big'];
  for (var i = 0; i < names.length; i++) {
    var b = ChatSound.classicWav(names[i]);
    var s = '';
    for (var j = 0; j < b.length; j += 0x8000) s += String.fromCharCode.apply(null, b.subarray(j, j + 0x8000));
    if (audio.src === 'data:audio/wav;base64,' + btoa(s)) return names[i];
  }
  return audio.src;
}

pageTest.test('nothing plays at launch; a later message plays once, from the place the first answer set', function (t) {
  var w;
  return started(t, channel(), null, { seq: 7, messages: [msg(6), msg(7)] }).then(function (x) {
    w = x;
    t.equal(w.notes[0], 'chat sound: beeps on at 50 %, read-aloud off, active: a channel is set');
    t.equal(w.asked[0], null);
    w.core.answer = { seq: 7, messages: [] };
    return pollTo(t, w, 700, 2);
  }).then(function () {
    t.equal([w.asked[1], w.played.length], [7, 0], 'what the core held at launch is not played');
    w.core.answer = { seq: 8, messages: [msg(8, { text: 'hello' })] };
    return pollTo(t, w, 700, 3);
  }).then(function () { return t.waitFor(function () { return w.played.length === 1; }, 5000, 'the new one'); }).then(function () {
    t.equal([kindOf(w.played[0]), w.played[0].volume], ['chat', 0.5]);
    w.core.answer = { seq: 3, messages: [msg(2), msg(3)] };
    return pollTo(t, w, 700, 4);
  }).then(function () {
    t.equal(w.played.length, 1, 'a core that started over only sets the place');
    w.core.answer = { seq: 4, messages: [msg(4)] };
    return pollTo(t, w, 700, 5);
  }).then(function () {
    t.equal([w.asked[4], w.played.length], [3, 2]);
    w.run.stop();
  });
});

pageTest.test('a page switch loses nothing; a window whose player went idle starts afresh', function (t) {
  var storage = memoryStorage();
  var w;
  return started(t, channel(), storage).then(function (x) {
    w = x;
    w.core.answer = { seq: 10, messages: [msg(10)] };
    return pollTo(t, w, 700, 2);
  }).then(function () {
    w.run.stop();
    return started(t, channel(), storage);
  }).then(function (next) {
    w = next;
    t.equal(w.asked[0], 10);
    w.core.answer = { seq: 12, messages: [msg(11, { kind: 'follow' }), msg(12)] };
    return pollTo(t, w, 700, 2);
  }).then(function () { return t.waitFor(function () { return w.played.length === 1; }, 5000, 'after the switch'); }).then(function () {
    t.equal(kindOf(w.played[0]), 'follow');
    w.chat = channel({ beep_on: false });
    w.clock.advance(1000);
    return t.waitFor(function () { return storage.getItem(OmbrikChatSoundRun.SEQ_KEY) === null; }, 5000, 'idle');
  }).then(function () {
    t.equal(w.notes[w.notes.length - 1], 'chat sound: beeps off at 50 %, read-aloud off, idle: read-aloud and beeps are off');
    w.run.stop();
  });
});

pageTest.test('one sound per poll, the most special; a gift beeps only while its own alert sound cannot play', function (t) {
  var gift = { platform: 'tiktok', kind: 'gift', gift: { name: 'Rose', count: 1, diamonds: 1 } };
  var cases = [
    [{}, [msg(2), msg(3, { kind: 'sub' }), msg(4, { kind: 'follow' })], 'sub'],
    [{}, [msg(2), msg(3, gift)], 'chat'],
    [{ alerts: { on: false } }, [msg(2), msg(3, gift)], 'gift'],
    [{ alerts: { events: { tiktok_gift: { on: false } } } }, [msg(2, gift)], 'gift'],
    [{ alerts: { on: false } }, [msg(2, { platform: 'twitch', kind: 'raid' })], ''],
  ];
  return cases.reduce(function (prev, c) {
    return prev.then(function () {
      var w;
      return started(t, channel({}, c[0])).then(function (x) {
        w = x;
        w.core.answer = { seq: 4, messages: c[1] };
        return pollTo(t, w, 700, 2);
      }).then(function () {
        t.equal(w.played.map(kindOf), c[2] ? [c[2]] : [], JSON.stringify(c[0]) + ' ' + c[2]);
        w.run.stop();
      });
    });
  }, Promise.resolve());
});

pageTest.test('a sound never follows the last within 250 ms', function (t) {
  var w;
  return started(t, channel()).then(function (x) {
    w = x;
    w.held = w.clock.now();
    w.core.answer = { seq: 1, messages: [msg(1)] };
    return pollTo(t, w, 700, 2);
  }).then(function () { return t.waitFor(function () { return w.played.length === 1; }, 5000, 'the first'); }).then(function () {
    w.held += 249;
    w.core.answer = { seq: 2, messages: [msg(2, { kind: 'sub' })] };
    return pollTo(t, w, 700, 3);
  }).then(function () {
    t.equal(w.played.length, 1, 'within 250 ms');
    w.held += 1;
    w.core.answer = { seq: 3, messages: [msg(3, { kind: 'follow' })] };
    return pollTo(t, w, 700, 4);
  }).then(function () { return t.waitFor(function () { return w.played.length === 2; }, 5000, 'at 250 ms'); }).then(function () {
    t.equal(kindOf(w.played[1]), 'follow');
    w.run.stop();
  });
});

pageTest.test('a failed online voice says the message once more with the system voice', function (t) {
  var online = { name: 'Microsoft AvaMultilingual Online (Natural) - English (United States)', lang: 'en-US', localService: false };
  var system = { name: 'Spanish (Spain)', lang: 'es', localService: true };
  var cases = [
    ['synthesis-failed', ['Microsoft AvaMultilingual Online (Natural) - English (United States)', 'Spanish (Spain)']],
    ['interrupted', ['Microsoft AvaMultilingual Online (Natural) - English (United States)']],
    ['canceled', ['Microsoft AvaMultilingual Online (Natural) - English (United States)']],
  ];
  return cases.reduce(function (prev, c) {
    return prev.then(function () {
      var w;
      return started(t, channel(ON_TTS)).then(function (x) {
        w = x;
        w.voices = [online, system];
        w.core.answer = { seq: 1, messages: [msg(1, { text: 'hola amigos que tal' })] };
        return pollTo(t, w, 700, 2);
      }).then(function () { return t.waitFor(function () { return w.spoken.length === 1; }, 5000, 'spoken'); }).then(function () {
        t.equal([w.spoken[0].lang, w.spoken[0].text], ['es-MX', 'hola amigos que tal']);
        w.spoken[0].onerror({ error: c[0] });
        t.equal(w.spoken.map(function (u) { return u.voice.name; }), c[1], c[0]);
        if (w.spoken.length === 2) {
          t.equal(w.spoken[1].lang, 'es');
          w.spoken[1].onerror({ error: 'synthesis-failed' });
        }
        t.equal(w.spoken.length, c[1].length, c[0] + ': the system voice is not tried again');
        w.run.stop();
      });
    });
  }, Promise.resolve());
});

pageTest.test('a message that never ends is cancelled after its time, and the next follows a pause later', function (t) {
  var w;
  var text = 'x'.repeat(50);
  var limit = ChatSound.cancelMs(text, 200);
  return started(t, channel(Object.assign({ tts_rate: 200 }, ON_TTS))).then(function (x) {
    w = x;
    w.core.answer = { seq: 2, messages: [msg(1, { text: text }), msg(2, { text: 'gg nice race' })] };
    return pollTo(t, w, 700, 2);
  }).then(function () { return t.waitFor(function () { return w.spoken.length === 1; }, 5000, 'the first'); }).then(function () {
    t.equal([limit, w.spoken[0].rate, w.spoken[0].volume], [7500, 2, 0.8]);
    w.core.answer = { seq: 2, messages: [] };
    w.clock.advance(limit - 1);
    t.equal([w.cancels, w.spoken.length], [0, 1], 'before its time');
    w.clock.advance(1);
    t.equal([w.cancels, w.spoken.length], [1, 1], 'at its time');
    w.clock.advance(149);
    t.equal(w.spoken.length, 1, 'within the pause');
    w.clock.advance(1);
    t.equal(w.spoken[1].text, 'gg nice race');
    w.run.stop();
  });
});

pageTest.test('the classic beeps load as sounds in the engine', function (t) {
  var cases = [['chat', 0.07], ['gift_big', 0.6]];
  return cases.reduce(function (prev, c) {
    return prev.then(function () {
      var a = new Audio();
      var b = ChatSound.classicWav(c[0]);
      var s = '';
      for (var j = 0; j < b.length; j += 0x8000) s += String.fromCharCode.apply(null, b.subarray(j, j + 0x8000));
      var loaded = new Promise(function (resolve, reject) {
        a.onloadedmetadata = function () { resolve(a.duration); };
        a.onerror = function () { reject(new Error(c[0] + ' did not load')); };
      });
      a.src = 'data:audio/wav;base64,' + btoa(s);
      return loaded.then(function (d) { t.assert(Math.abs(d - c[1]) < 0.01, c[0] + ' lasts ' + d); });
    });
  }, Promise.resolve());
});
