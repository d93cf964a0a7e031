'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const Audio = require(path.join(UI, 'ask_engineer/ask_engineer_settings_audio.js'));
const Voices = require(path.join(UI, 'ask_engineer/ask_engineer_settings_voices.js'));
const Cloud = require(path.join(UI, 'ask_engineer/ask_engineer_settings_cloud.js'));

const LONG = 'Microphone Array (Sim Rig USB Interface)';
const DEV = {
  inputs: ['HDMI Capture Input (Video Capture)', 'Headset Microphone (USB Audio)', LONG.slice(0, 31)],
  outputs: ['Stream Mix (Virtual Audio Device)', 'Speakers (USB Audio)'], out_virtual: true, out_auto: 'Speakers (USB Audio)',
  in_auto: 'Headset Microphone (USB Audio)', in_skipped: true,
};

test('device pickers: a saved name matches ignoring case or by the 31 characters the system keeps', () => {
  const T = Audio.TEXT;
  const cases = [
    // [what, devices, direction, saved, value, gone option, notes]
    ['40 characters saved, 31 listed', DEV, 'in', LONG, LONG.slice(0, 31), false, []],
    ['31 saved, 40 listed', { inputs: [LONG] }, 'in', LONG.slice(0, 31), LONG, false, []],
    ['another case', DEV, 'in', 'headset microphone (usb audio)', 'Headset Microphone (USB Audio)', false, []],
    // Shorter names are whole names: a head of one is another device.
    ['a shorter head is not the device', DEV, 'in', 'Headset Microphone', 'Headset Microphone', true, [T.inGone]],
    ['not connected', DEV, 'out', 'Old TV (HDMI)', 'Old TV (HDMI)', true, [T.outGone]],
    ['not read yet', null, 'out', 'Old TV (HDMI)', 'Old TV (HDMI)', false, []],
    ['automatic input', DEV, 'in', '', '', false, ['Auto: Headset Microphone (USB Audio)', T.skipped]],
    ['automatic output on a virtual default', DEV, 'out', '', '', false, ['Auto: Speakers (USB Audio)', T.virtual]],
    ['a virtual default and no speaker', { outputs: [], out_virtual: true, out_auto: '' }, 'out', '', '', false, [T.virtualNone]],
  ];
  for (const [what, dev, dir, saved, value, gone, notes] of cases) {
    const p = Audio.picker(dev, dir, saved);
    assert.equal(p.value, value, what);
    assert.equal(p.options.some((o) => o[2]), gone, what + ': gone');
    assert.deepEqual(p.notes, notes, what + ': notes');
    assert.equal(p.options.filter((o) => o[0] === value).length, 1, what + ': the value is offered once');
  }
});

test('the microphone test ends with the text of its last reading', () => {
  const T = Audio.TEXT;
  const cases = [
    [null, T.failed],
    [{ why: 'no_mic' }, T.noMic],
    [{ why: 'no_audio' }, T.noAudio],
    [{ why: 'busy', peak: 50 }, T.failed],
    [{ why: '', peak: 2.9 }, T.silent],
    [{ why: '', peak: null }, T.silent],
    [{ why: '', peak: 3 }, T.heard],
    [{ why: '', peak: 40, fallback: true }, T.fallback],
  ];
  for (const [mic, want] of cases) assert.equal(Audio.micMessage(mic), want, JSON.stringify(mic));
});

test('the voice pack: its pill from the engine or the tool, the pickers and the system voice of an accent', () => {
  const T = Voices.TEXT;
  const cases = [
    [null, false, T.checking],
    [{ installed: [], available: true, pack: { busy: true, pct: 37.6 } }, false, 'Downloading… 38%'],
    [{ installed: ['amy'], available: true }, false, T.installed],
    [{ installed: ['not-a-pack-voice'], available: true }, false, T.missing],
    [{ installed: true, available: true }, true, T.installed],
    [{ installed: false, available: false }, true, T.unavailable],
    // The tool's answer has no download state.
    [{ installed: false, available: true, pack: { busy: true, pct: 5 } }, true, T.missing],
  ];
  for (const [a, tool, want] of cases) assert.equal(Voices.pill(Voices.packOf(a, tool)), want, JSON.stringify(a));

  assert.equal(Voices.chosen({ voice_es: 'win', accent_es: 'es-ES' }, 'es'), 'win:es-ES');
  assert.equal(Voices.chosen({ voice_en: 'ryan' }, 'en'), 'ryan');
  const s = Voices.pick({ voice_es: 'lucia', accent_es: 'es-MX' }, 'es', 'win:es-ES');
  assert.deepEqual([s.voice_es, s.accent_es], ['win', 'es-ES']);
  assert.equal(Voices.pick({}, 'en', 'kate').voice_en, 'kate');
  assert.deepEqual(Voices.missingLangs(['es-MX', 'en-GB']), []);
  assert.deepEqual(Voices.missingLangs(['EN-US', 7]), ['es']);
  assert.deepEqual(Voices.missingLangs(undefined), ['es', 'en']);
});

test('a preview says why the pack voice did not speak, or what the tool lacked', () => {
  const cases = [
    [{ ok: true }, false, ''],
    [{ ok: true, voice_error: 'timeout' }, false, Voices.VOICE_ERRORS.timeout],
    [{ ok: false, voice_error: 'no_model' }, true, Voices.VOICE_ERRORS.no_model],
    [{ ok: true, fallback: true }, true, Voices.TEXT.outGone],
    [{ ok: false, error: 'no_voice' }, true, Voices.TEXT.noVoice],
    [{ ok: false }, false, ''],
  ];
  for (const [a, tool, want] of cases) assert.equal(Voices.previewText(a, tool), want, JSON.stringify(a));
});

test('the cloud: test texts, the AI status with the count against the limit in effect, the key line', () => {
  assert.equal(Cloud.testText({ ok: false, error: 'quota' }),
    'Key OK - today\'s free AI questions are used up. Built-in questions still work. It resets at midnight Pacific.');
  assert.equal(Cloud.testText({ ok: true }), 'Connected.');
  assert.equal(Cloud.testText({ ok: false, error: 'strange' }), Cloud.TEST_ERRORS.provider);
  assert.equal(Cloud.testText(null), Cloud.TEST_ERRORS.provider);
  const cases = [
    [{ ai_status: 'off', ai_count: 3 }, {}, ''],
    [{ ai_status: 'connected', ai_count: 3 }, {}, 'Connected / Conectado \u00b7 3 / 500'],
    [{ ai_status: 'quota_low', ai_count: 18 }, { model: 'flash' }, 'Quota running low / Queda poca cuota \u00b7 18 / 20'],
    [{ ai_status: 'connected', ai_count: 7 }, { daily_ai_limit: 50 }, 'Connected / Conectado \u00b7 7 / 50'],
    [{ ai_status: 'no_key' }, {}, 'No key / Sin clave'],
    [{ ai_status: '<b>odd</b>' }, {}, ''],
    [null, {}, ''],
  ];
  for (const [st, settings, want] of cases) assert.equal(Cloud.statusLine(st, settings), want, JSON.stringify(st));
  assert.equal(Cloud.keyLine({ has: true, provider: 'groq', masked: 'gsk_…9f' }), 'Groq gsk_…9f');
  assert.equal(Cloud.keyLine({ has: false }), null);
});
