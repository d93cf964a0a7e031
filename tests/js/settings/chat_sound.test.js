'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const C = require(path.join(__dirname, '..', '..', '..', 'ui', 'settings', 'chat_sound.js'));

const ON = C.normalize({ tts_on: true, tts_choice: 'on' });
const sound = (over) => C.normalize(Object.assign({ tts_on: true, tts_choice: 'on' }, over));

test('stored sound settings are read by type, rounded and clamped', () => {
  const cases = [
    [{}, 'tts_volume', 80], [{ tts_volume: '90' }, 'tts_volume', 80], [{ tts_rate: 20 }, 'tts_rate', 50],
    [{ max_chars: 199.6 }, 'max_chars', 200], [{ queue_max: NaN }, 'queue_max', 5], [{ beep_on: 'false' }, 'beep_on', true],
    [{ tts_lang: 'fr' }, 'tts_lang', 'auto'], [{ chat_tone: 'bell' }, 'chat_tone', 'bell'], [{ gift_tone: 'x' }, 'gift_tone', 'classic'],
    [{ voice_es: 'Spanish\u0007 (Spain)\tX\n' }, 'voice_es', 'Spanish (Spain)\tX\n'], [{ voice_main: 'v'.repeat(130) }, 'voice_main', 'v'.repeat(120)],
    [{ ignore: 'i'.repeat(2100) }, 'ignore', 'i'.repeat(2000)], [{ tts_choice: 'yes' }, 'tts_choice', ''],
  ];
  for (const [raw, key, want] of cases) assert.deepEqual(C.normalize(raw)[key], want, JSON.stringify(raw));
});

test('read-aloud counts only when a switch wrote it', () => {
  const cases = [
    [{ tts_on: true }, false], [{ tts_on: true, tts_choice: 'off' }, false], [{ tts_on: true, tts_choice: 'on' }, true],
    [C.ttsSwitch(true), true], [C.ttsSwitch(false), false],
  ];
  for (const [raw, want] of cases) assert.equal(C.ttsOn(C.normalize(raw)), want, JSON.stringify(raw));
  assert.equal(C.speech({ platform: 'twitch', id: 1, user: 'ana', text: 'hello there' }, C.normalize({ tts_on: true })), null);
});

test('each message is read in its language', () => {
  const cases = [
    ['hola amigos que tal', 'es'], ['gg nice race', 'en'], ['ok', 'en'], ['¿qué?', 'es'], ['no me si he mi', 'en'],
    ['corriendo rápidamente', 'es'], ['amazing driving', 'en'], ['mañana', 'es'], ['bro', 'en'],
  ];
  for (const [text, want] of cases) assert.equal(C.detectLang(text, 'en'), want, text);
  assert.equal(C.detectLang('ok', 'es'), 'es');
});

test('what is read of a message', () => {
  const long = ('palabra ').repeat(40).trim();
  const noBlank = 'x'.repeat(100) + ' ' + 'y'.repeat(199);
  const msg = (over) => Object.assign({ platform: 'youtube', id: 'm', user: 'ana', text: 'good race today' }, over);
  const cases = [
    ['plain English', msg({}), ON, 'ana says: good race today', 'en'],
    ['Spanish', msg({ text: 'hola amigos que tal' }), ON, 'ana dice: hola amigos que tal', 'es'],
    ['always Spanish', msg({}), sound({ tts_lang: 'es' }), 'ana dice: good race today', 'es'],
    ['name cleaned', msg({ user: '@cool_guy.tv' }), ON, 'cool guy tv says: good race today', 'en'],
    ['without the name', msg({}), sound({ read_user: false }), 'good race today', 'en'],
    ['emotes dropped', msg({ parts: [{ t: 'text', v: 'nice ' }, { t: 'emote', url: 'https://x', alt: 'Kappa' }, { t: 'text', v: ' lap' }] }), ON, 'ana says: nice lap', 'en'],
    ['blanks collapsed', msg({ text: '  good \n\n race  ' }), ON, 'ana says: good race', 'en'],
    ['cut at the last blank after 60 %', msg({ text: long }), sound({ read_user: false, max_chars: 20 }), 'palabra palabra', 'en'],
    ['cut at the limit', msg({ text: noBlank }), sound({ read_user: false }), 'x'.repeat(100) + ' ' + 'y'.repeat(99), 'en'],
    ['a link', msg({ text: 'see https://x.io/a' }), ON, null],
    ['a bare site', msg({ text: 'go to mysite.gg now' }), ON, null],
    ['a link kept', msg({ text: 'see www.x.com' }), sound({ skip_links: false }), 'ana says: see www.x.com', 'en'],
    ['emoji only', msg({ text: '🔥🔥 👍🏽' }), ON, null],
    ['emote only', msg({ parts: [{ t: 'emote', url: 'https://x', alt: 'Kappa' }] }), ON, null],
    ['a follow', msg({ kind: 'follow', text: 'followed' }), ON, null],
    ['a superchat', msg({ kind: 'superchat' }), ON, 'ana says: good race today', 'en'],
    ['a bot', msg({ user: 'Nightbot' }), ON, null],
    ['a long name ending in bot', msg({ user: 'mylittlebot' }), ON, null],
    ['bots read when asked', msg({ user: 'Nightbot' }), sound({ skip_bots: false }), 'Nightbot says: good race today', 'en'],
    ['ignored', msg({ user: 'Spammer' }), sound({ ignore: 'x;@spammer\ny' }), null],
    ['a demo line', msg({ demo: true }), ON, null],
    ['a test line with sound in demo', msg({ test: true }), sound({ sound_in_demo: true }), 'ana says: good race today', 'en'],
    ['one gift', msg({ platform: 'tiktok', kind: 'gift', user: '@ana_b', gift: { name: 'Rose', count: 1 } }), sound({ read_gifts: true }), 'ana b sent Rose', 'en'],
    ['gifts', msg({ platform: 'tiktok', kind: 'gift', gift: { name: 'Rose', count: 5 } }), sound({ read_gifts: true }), 'ana sent 5 Roses', 'en'],
    ['gifts plural in y', msg({ platform: 'tiktok', kind: 'gift', gift: { name: 'Galaxy', count: 2 } }), sound({ read_gifts: true }), 'ana sent 2 Galaxies', 'en'],
    ['gifts in Spanish', msg({ platform: 'tiktok', kind: 'gift', gift: { name: 'Rosa', count: 5 } }), sound({ read_gifts: true, tts_lang: 'es' }), 'ana envió 5 Rosa', 'es'],
    ['a gift without a name', msg({ platform: 'tiktok', kind: 'gift' }), sound({ read_gifts: true }), 'ana sent a gift', 'en'],
    ['gifts not read', msg({ platform: 'tiktok', kind: 'gift', gift: { name: 'Rose' } }), ON, null],
    ['a Twitch gift sub', msg({ platform: 'twitch', kind: 'gift' }), sound({ read_gifts: true }), null],
  ];
  for (const [name, m, s, text, lang] of cases) {
    const got = C.speech(m, s, false);
    assert.deepEqual(got && [got.text, got.lang], text === null ? null : [text, lang], name);
  }
  assert.equal(C.speech(msg({}), ON, true), null, 'the demo chat is on');
});

test('a 300-character message with max_chars 200 is cut at a word after character 120', () => {
  const words = Array.from({ length: 50 }, (_, i) => 'w' + String(i).padStart(4, '0')).join(' ');
  const got = C.speech({ platform: 'twitch', id: 1, user: 'a', text: words.slice(0, 300) }, sound({ read_user: false }));
  assert.equal(got.text.length, 197);
  assert.ok(words.startsWith(got.text + ' '));
});

test('a message is read once, and the memory starts over beyond 2000 keys', () => {
  const mem = new C.Memory();
  const m = { platform: 'kick', id: 'a', user: 'ana', text: 'hello there' };
  assert.equal(C.speech(m, ON, false, mem).key, 'kick:a');
  assert.equal(C.speech(m, ON, false, mem), null);
  assert.ok(C.speech(Object.assign({}, m, { platform: 'twitch' }), ON, false, mem));
  for (let i = 0; i < 2000; i++) mem.first('k' + i);
  assert.ok(C.speech(m, ON, false, mem), 'read again once the memory was cleared');
});

test('which sound a message makes', () => {
  const big = { name: 'Lion', count: 3, diamonds: 50 };
  const cases = [
    ['chat', { kind: 'chat' }, {}, 'chat'], ['no kind', {}, {}, 'chat'], ['superchat', { kind: 'superchat' }, {}, 'chat'],
    ['follow', { kind: 'follow' }, {}, 'follow'], ['follow off', { kind: 'follow' }, { beep_follow: false }, ''],
    ['gift', { kind: 'gift', gift: big }, {}, 'gift'], ['big gift', { kind: 'gift', gift: big }, { gift_sound: true }, 'gift_big'],
    ['99 diamonds', { kind: 'gift', gift: { count: 1, diamonds: 99 } }, { gift_sound: true }, 'gift'],
    ['big gift, gifts off', { kind: 'gift', gift: big }, { gift_sound: true, beep_gift: false }, 'gift_big'],
    ['gift off', { kind: 'gift', gift: big }, { beep_gift: false }, ''],
    ['sub', { kind: 'sub', platform: 'youtube' }, {}, 'sub'], ['sub off', { kind: 'sub' }, { beep_sub: false }, ''],
    ['Twitch sub', { kind: 'sub', platform: 'twitch' }, {}, ''], ['Twitch raid', { kind: 'raid', platform: 'twitch' }, {}, ''],
    ['Twitch chat', { kind: 'chat', platform: 'twitch' }, {}, 'chat'],
    ['beeps off', {}, { beep_on: false }, ''], ['volume 0', {}, { beep_volume: 0 }, ''],
    ['demo', { demo: true }, {}, ''], ['test', { test: true }, { sound_in_demo: true }, 'chat'],
    ['bot', { user: 'StreamElements' }, {}, ''], ['ignored', { user: '@Ana' }, { ignore: 'ana' }, ''],
  ];
  for (const [name, m, s, want] of cases) {
    assert.equal(C.beep(Object.assign({ platform: 'tiktok', user: 'bob' }, m), C.normalize(s), false), want, name);
  }
  const s = C.normalize({ chat_tone: 'bell', gift_tone: 'coin', big_gift_tone: 'fanfare' });
  assert.deepEqual(['chat', 'gift', 'gift_big', 'sub', 'follow'].map((k) => C.soundFor(k, s)), ['bell', 'coin', 'fanfare', 'classic', 'classic']);
  assert.deepEqual([C.loudest(['chat', 'follow', 'sub']), C.loudest(['gift', 'gift_big']), C.loudest([])], ['sub', 'gift_big', '']);
});

test('the reading voice', () => {
  const espeak = [
    { name: 'English (Caribbean)', lang: 'en-029', localService: true },
    { name: 'English (America)+Annie', lang: 'en-US', localService: true },
    { name: 'English (America)', lang: 'en-US', localService: true },
    { name: 'Spanish (Latin America)+Annie', lang: 'es-419', localService: true },
    { name: 'Spanish (Spain)', lang: 'es', localService: true },
    { name: 'Spanish (Latin America)', lang: 'es-419', localService: true },
  ];
  const variantsOnly = [{ name: 'Spanish (Spain)+Max', lang: 'es', localService: true }];
  const rich = espeak.concat([
    { name: 'Microsoft Sonia Online (Natural) - English (United Kingdom)', lang: 'en-GB', localService: false },
    { name: 'Microsoft Dalia Online (Natural) - Spanish (Mexico)', lang: 'es-MX', localService: false },
    { name: 'Microsoft AvaMultilingual Online (Natural) - English (United States)', lang: 'en-US', localService: false },
    { name: 'Microsoft Andrew Multilingual Online (Natural) - English (United States)', lang: 'en-US', localService: false },
  ]);
  const cases = [
    ['espeak Spanish', espeak, 'es', {}, 'Spanish (Spain)', 'windows', 'es'],
    ['espeak English skips the variant', espeak, 'en', {}, 'English (Caribbean)', 'windows', 'en-029'],
    ['the chosen system voice', espeak, 'es', { voice_es: 'Spanish (Latin America)' }, 'Spanish (Latin America)', 'windows', 'es-419'],
    ['a missing chosen voice', espeak, 'es', { voice_es: 'Gone' }, 'Spanish (Spain)', 'windows', 'es'],
    ['system voices asked for', rich, 'en', { voice_main: 'windows', voice_en: 'English (America)' }, 'English (America)', 'windows', 'en-US'],
    ['only a variant', variantsOnly, 'es', {}, 'Spanish (Spain)+Max', 'windows', 'es'],
    ['no voice', espeak, 'fr', {}, null, 'default', 'en-US'],
    ['no Spanish voice', [], 'es', {}, null, 'default', 'es-ES'],
    ['Ava first', rich, 'es', {}, 'Microsoft AvaMultilingual Online (Natural) - English (United States)', 'online', 'es-MX'],
    ['Andrew when chosen', rich, 'en', { voice_main: 'andrew' }, 'Microsoft Andrew Multilingual Online (Natural) - English (United States)', 'online', 'en-US'],
    ['a natural voice by region', rich.slice(0, 8), 'es', {}, 'Microsoft Dalia Online (Natural) - Spanish (Mexico)', 'natural', 'es-MX'],
    ['a voice by name', rich, 'en', { voice_main: 'Spanish (Spain)' }, 'Spanish (Spain)', 'windows', 'es'],
  ];
  for (const [name, voices, lang, s, want, kind, tag] of cases) {
    const got = C.pickSpeaker(voices, lang, C.normalize(s));
    assert.deepEqual([got.voice && got.voice.name, got.kind, got.lang], [want, kind, tag], name);
  }
  const natural = [{ name: 'Paloma Natural', lang: 'es_US' }, { name: 'Elvira Natural', lang: 'es-ES' }];
  assert.deepEqual(C.pickSpeaker(natural, 'es', C.normalize({})).voice.name, 'Elvira Natural', 'es-ES before es-US');
  assert.deepEqual(C.voiceChoices(espeak.concat(variantsOnly)).map((v) => v.name),
    ['English (Caribbean)', 'English (America)', 'Spanish (Spain)', 'Spanish (Latin America)']);
});

test('the speaking queue keeps the newest and gives one at a time', () => {
  const q = new C.Queue(5);
  for (let i = 1; i <= 12; i++) q.push(i);
  const heard = [];
  for (let v = q.next(); v !== null; v = q.next()) {
    assert.equal(q.next(), null, 'nothing while one is spoken');
    heard.push(v);
    q.done();
  }
  assert.deepEqual(heard, [8, 9, 10, 11, 12]);
  assert.equal(C.cancelMs('x'.repeat(10), 200), 4700);
  assert.equal(C.cancelMs('x'.repeat(10), 10), 6800);
});

test('the voice pack progress text', () => {
  const cases = [
    [null, 0, 'Starting...', false], ['{"stage":"start","pct":0}', 0, 'Starting...', false], ['not json', 0, 'Starting...', false],
    [{ stage: 'check' }, 0, 'Checking the installed voices...', false],
    [{ stage: 'permission' }, 0, 'Waiting for system permission...', false],
    [{ stage: 'install', lang: 'es-ES', n: 2, m: 3, pct: 50 }, 65, 'Downloading and installing Spanish (Spain) voice (2 of 3)... · 1m 05s so far. This can take 5-20 minutes.', false],
    [{ stage: 'install', lang: 'en-US', n: 1, m: 1, try: 3 }, 600, 'Downloading and installing English voice (1 of 1), try 3... · 10m 00s so far. This can take 5-20 minutes.', false],
    [{ done: true, ok: true, changed: true, voices: ['Sabina', 'Raul'] }, 0, 'Installed: Sabina, Raul. Restart Ombrik to use them.', false],
    ['{"changed":false,"done":true,"ok":true}', 0, 'Already installed', false],
    [{ done: true, ok: false, busy: true }, 0, 'An install is already running.', false],
    [{ done: true, ok: false, error: 'no network' }, 0, 'Not installed: no network.', true],
  ];
  for (const [st, secs, text, retry] of cases) {
    const got = C.voicePackText(st, secs);
    assert.deepEqual([got.text, got.retry], [text, retry], JSON.stringify(st));
  }
  assert.deepEqual([{ stage: 'install', pct: 3 }, { stage: 'install', pct: 99 }].map((s) => C.voicePackText(s, 0).pct), [10, 95]);
});

test('when the player polls the chat', () => {
  const now = 1_700_000_000_000;
  const kick = [{ id: 'kick', sound: true }];
  const cases = [
    ['a handle', { twitch: { handle: 'ana' } }, {}, true],
    ['a blank handle', { twitch: { handle: '  ' } }, {}, false],
    ['a handle switched off', { youtube: { handle: 'ana', on: false } }, {}, false],
    ['beeps off, read-aloud on', { tiktok: { handle: 'ana' } }, { beep_on: false, tts_on: true, tts_choice: 'on' }, true],
    ['both off', { tiktok: { handle: 'ana' } }, { beep_on: false }, false],
    ['read-aloud stored without a click', { tiktok: { handle: 'ana' } }, { beep_on: false, tts_on: true }, false],
    ['Kick with a switch on', { kick: { on: true, features: { chat: true } } }, {}, true],
    ['Kick without switches', { kick: { on: true, features: {} } }, {}, false],
    ['the demo chat', { demo: true }, {}, true],
    ['a test event a minute ago', { test_event: 'follow:' + (now - 60000) }, {}, true],
    ['a test event three minutes ago', { test_event: 'follow:' + (now - 180000) }, {}, false],
  ];
  for (const [name, section, s, want] of cases) assert.equal(C.activity(section, C.normalize(s), kick, now).active, want, name);
});

test('the classic beeps as WAV bytes', () => {
  const cases = [['chat', 0.07], ['follow', 0.19], ['gift', 0.28], ['sub', 0.31], ['gift_big', 0.6], ['other', 0.07]];
  for (const [kind, secs] of cases) {
    const b = C.classicWav(kind);
    const d = new DataView(b.buffer);
    const n = Math.ceil(secs * 22050);
    assert.equal(Buffer.from(b.slice(0, 4)).toString('latin1') + Buffer.from(b.slice(8, 16)).toString('latin1'), 'RIFFWAVEfmt ', kind);
    assert.deepEqual([d.getUint16(22, true), d.getUint32(24, true), d.getUint16(34, true), d.getUint32(40, true), b.length],
      [1, 22050, 16, 2 * n, 44 + 2 * n], kind);
    let peak = 0;
    for (let i = 44; i < b.length; i += 2) peak = Math.max(peak, Math.abs(d.getInt16(i, true)));
    assert.ok(peak > 0.15 * 32767 && peak <= 0.5 * 32767, kind + ' peak ' + peak);
  }
});
