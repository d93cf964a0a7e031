// modules: runtime/overlay_pause.js settings/chat_sound.js settings/chat_status.js chat/chat_sound_card.js
// The Sound card of the Multi Chat settings in the engine we ship: the voice-pack row
// follows the shell's `voices` job, the switches save the whole sound object, and Play
// and Test go to the player and the voices.

function soundWorld(sound, job) {
  var clock = pageTest.heldClock(1700000000000);
  var shell = pageTest.settingsShell({ chat: { sound: sound } });
  var w = { clock: clock, shell: shell, job: job || '', started: [], beeps: [], spoken: [] };
  var env = {
    invoke: function (cmd, args) {
      if (cmd === 'tool_start') { w.started.push(args); w.job = '{"stage":"start","pct":0}'; return Promise.resolve(true); }
      if (cmd === 'tool_status') return Promise.resolve(args.kind === 'voices' ? w.job : '');
      return shell.invoke(cmd, args);
    },
    speech: {
      getVoices: function () {
        return [{ name: 'Spanish (Spain)', lang: 'es' }, { name: 'Spanish (Spain)+Max', lang: 'es' }, { name: 'English (America)', lang: 'en-US' }];
      },
      speak: function (u) { w.spoken.push(u); }, cancel: function () {}
    },
    makeUtterance: function (text) { return { text: text }; },
    beep: function (kind, volume, id) { w.beeps.push([kind, volume, id]); return Promise.resolve(true); },
    now: clock.now, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout
  };
  w.host = document.createElement('div');
  document.body.appendChild(w.host);
  w.card = ChatSoundCard.mount(w.host, env);
  w.done = function () { w.card.stop(); w.host.remove(); };
  return w;
}

function byId(id) { return document.getElementById(id); }

pageTest.test('the voice pack installs through the voices job and says how it goes', function (t) {
  var w = soundWorld({});
  var text = function () { return byId('chat-sound-pack-text').textContent; };
  return t.waitFor(function () { return !byId('chat-sound-pack-install').disabled; }, 5000, 'ready').then(function () {
    t.equal(text(), '');
    byId('chat-sound-pack-install').click();
    return t.waitFor(function () { return text() === 'Starting...'; }, 5000, 'started');
  }).then(function () {
    t.equal(w.started, [{ kind: 'voices', opts: '{}' }]);
    t.equal(byId('chat-sound-pack-install').disabled, true);
    w.job = '{"stage":"install","lang":"es-MX","n":1,"m":2,"pct":40}';
    w.clock.advance(65000);
    return t.waitFor(function () { return text().indexOf('Downloading') === 0; }, 5000, 'installing');
  }).then(function () {
    t.equal(text(), 'Downloading and installing Spanish (Mexico) voice (1 of 2)... · 1m 05s so far. This can take 5-20 minutes.');
    w.job = '{"done":true,"ok":false,"error":"no network"}';
    w.clock.advance(1000);
    return t.waitFor(function () { return text() === 'Not installed: no network.'; }, 5000, 'failed');
  }).then(function () {
    t.equal([byId('chat-sound-pack-install').textContent, byId('chat-sound-pack-install').disabled], ['Retry', false]);
    w.done();
  });
});

pageTest.test('the switches, voices and sounds save the whole sound object; Play and Test use them', function (t) {
  var w = soundWorld({ beep_volume: 0, gift_tone: 'coin', voice_es: 'Gone voice' });
  return t.waitFor(function () { return byId('chat-sound-gift_tone').value === 'coin'; }, 5000, 'read').then(function () {
    t.equal(Array.prototype.map.call(byId('chat-sound-voice_es').options, function (o) { return o.textContent; }),
      ['First installed', 'Spanish (Spain)', 'Gone voice (not offered on this PC)']);
    t.equal(byId('chat-sound-voice').options[1].textContent, 'Ava (not offered on this PC)');
    byId('chat-sound-tts').click();
    return t.waitFor(function () { return w.shell.saves('chat').length === 1; }, 5000, 'saved');
  }).then(function () {
    t.equal(w.shell.saves('chat')[0].sound, Object.assign(ChatSound.normalize({}), { beep_volume: 0, gift_tone: 'coin',
      voice_es: 'Gone voice', tts_on: true, tts_choice: 'on' }));
    byId('chat-sound-play-gift_tone').click();
    byId('chat-sound-test-beep').click();
    byId('chat-sound-test-es').click();
    byId('chat-sound-say-en').click();
    t.equal(w.beeps, [['gift', 1, 'coin'], ['chat', 1, 'classic']]);
    t.equal(w.spoken.map(function (u) { return [u.text, u.voice.name, u.lang]; }), [
      ['Hola, así suena el chat leído en voz alta.', 'Spanish (Spain)', 'es'],
      ['Hi, this is how the chat sounds read out loud.', 'English (America)', 'en-US']]);
    w.done();
  });
});
