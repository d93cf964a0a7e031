// modules: settings/chat_sound.js settings/chat_status.js home/chat_sound_home.js
// Home's read-aloud and beep switches in the engine we ship: each switch saves the whole
// sound object with its change, the read-aloud switch by its own rule, and the boxes
// follow what another page saved.

function mountSound(sound, signalled, heard) {
  var shell = pageTest.settingsShell({ chat: { twitch: { handle: 'ana' }, sound: sound } });
  var notes = [];
  var beeps = [];
  var ticks = [];
  var every = [];
  var listeners = [];
  var host = document.createElement('div');
  host.id = 'chat-sound-home';
  document.body.appendChild(host);
  var card = OmbrikChatSoundHome.mount({
    invoke: function (cmd, args) {
      if (cmd === 'ui_note') notes.push(args.msg);
      return shell.invoke(cmd, args);
    },
    document: document, host: host,
    beep: function (kind, volume, id) { beeps.push([kind, volume, id]); return Promise.resolve(true); },
    heard: heard,
    setInterval: function (fn, ms) { ticks.push(fn); every.push(ms); return 1; }, clearInterval: function () {},
    onChange: signalled ? function (fn) { listeners.push(fn); } : undefined
  });
  return { shell: shell, notes: notes, beeps: beeps, tick: function () { ticks.forEach(function (f) { f(); }); }, card: card, every: every,
    signal: function (topic) { listeners.forEach(function (f) { f(topic, 1); }); },
    done: function () { card.stop(); host.remove(); } };
}

function box(id) { return document.getElementById(id); }

pageTest.test('the switches save the whole sound object with their change', function (t) {
  var cases = [
    ['chat-tts-home', { tts_on: true, beep_volume: 30 }, false, { tts_on: true, tts_choice: 'on', beep_volume: 30 },
      ['chat sound: read aloud switched on on the Home card']],
    ['chat-tts-home', { tts_on: true, tts_choice: 'on' }, true, { tts_on: false, tts_choice: 'off' },
      ['chat sound: read aloud switched off on the Home card']],
    ['chat-beep-home', { beep_volume: 250, chat_tone: 'bell' }, true, { beep_on: false, beep_volume: 100, chat_tone: 'bell' }, []],
  ];
  return cases.reduce(function (prev, c) {
    return prev.then(function () {
      var m = mountSound(c[1]);
      return t.waitFor(function () { return box('chat-beep-home').checked; }, 5000, 'read').then(function () {
        t.equal(box(c[0]).checked, c[2], c[0] + ' before');
        box(c[0]).click();
        return t.waitFor(function () { return m.shell.saves('chat').length === 1 && m.notes.length === c[4].length; }, 5000, 'saved');
      }).then(function () {
        var saved = m.shell.saves('chat')[0];
        t.equal(Object.keys(saved), ['sound']);
        t.equal(saved.sound, Object.assign(ChatSound.normalize({}), c[3]), c[0]);
        t.equal(m.notes, c[4]);
        m.done();
      });
    });
  }, Promise.resolve());
});

pageTest.test('Test beep plays the chat sound at the beep volume, at least 1; the boxes follow a save elsewhere', function (t) {
  var m = mountSound({ beep_volume: 0, chat_tone: 'coin' });
  return t.waitFor(function () { return box('chat-beep-home').checked; }, 5000, 'read').then(function () {
    box('chat-test-beep-home').click();
    return t.waitFor(function () { return m.beeps.length === 1; }, 5000, 'the beep');
  }).then(function () {
    t.equal(m.beeps, [['chat', 1, 'coin']]);
    m.shell.sections.chat = { sound: { tts_on: true, tts_choice: 'on', beep_on: false } };
    m.tick();
    return t.waitFor(function () { return box('chat-tts-home').checked && !box('chat-beep-home').checked; }, 5000, 'followed');
  }).then(function () { m.done(); });
});

pageTest.test('with the change signal the boxes follow a save at its signal, on no timer', function (t) {
  var m = mountSound({}, true);
  return t.waitFor(function () { return box('chat-beep-home').checked; }, 5000, 'read').then(function () {
    t.equal(m.every, [], 'every change of the section is signalled');
    m.shell.sections.chat = { sound: { tts_on: true, tts_choice: 'on', beep_on: false } };
    m.signal('edit');
    m.signal('settings');
    return t.waitFor(function () { return box('chat-tts-home').checked && !box('chat-beep-home').checked; }, 5000, 'followed');
  }).then(function () {
    m.done();
    var plain = mountSound({});
    t.equal(plain.every, [3000], 'without the signal');
    plain.done();
  });
});

pageTest.test('the card says so while the sounds reach no output, until one is heard', function (t) {
  var tell = null;
  var stopped = 0;
  var m = mountSound({}, false, function (fn) { tell = fn; return function () { stopped += 1; }; });
  var line = box('chat-sound-home-output');
  var steps = [
    ['at start', null, ''],
    ['no output took a sound', { ok: false, error: 'no_output' }, OmbrikChatSoundHome.NO_OUTPUT],
    ['a stale sound says nothing of the output', { ok: false, error: 'stale' }, OmbrikChatSoundHome.NO_OUTPUT],
    ['a sound is heard again', { ok: true, error: '' }, ''],
  ];
  steps.forEach(function (s) {
    if (s[1]) tell(s[1]);
    t.equal(line.textContent, s[2], s[0]);
  });
  m.done();
  t.equal(stopped, 1, 'stops listening with the card');
});
