'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const F = require(path.join(UI, 'ask_engineer/ask_engineer_features.js'));

test('AskEngineerFeatures: a cloud key and the layout keys never stay in the section', () => {
  const n = F.normalize({ key: 'Ctrl+A', cloud_key: 'AIza-secret', col_widths: { pos: 40 }, col_styles: { pos: 'pill' },
    content: ['a'], header: ['b'], footer: ['c'], features: { cloud_free: true } });
  for (const k of ['key', 'cloud_key', 'col_widths', 'col_styles', 'content', 'header', 'footer']) assert.equal(k in n, false, k);
  assert.equal(JSON.stringify(n).includes('AIza'), false);
  assert.equal(n.features.cloud_free, true);
});

test('AskEngineerFeatures: defaults and what is kept of each key', () => {
  const d = F.defaults();
  assert.deepEqual(
    [d.language, d.accent_es, d.accent_en, d.style, d.voice_es, d.voice_en, d.provider, d.talk_mode, d.cadence, d.model,
      d.daily_ai_limit, d.audio_in, d.audio_out, d.size_pct, d.opacity_pct],
    ['auto', 'es-MX', 'en-US', 'pro', 'win', 'win', 'gemini', 'hold', 'normal', 'lite', 0, '', '', 100, 100]);
  assert.deepEqual(['visible', 'show_idle', 'speak_answer', 'auto_calls', 'cloud_free', 'builtin_only'].map((id) => d.features[id]),
    [true, true, true, true, false, false]);
  const cases = [
    [{ language: 'es' }, 'language', 'es'],
    [{ language: 'fr' }, 'language', 'auto'],
    [{ accent_es: 'es-ES' }, 'accent_es', 'es-ES'],
    [{ accent_es: 'es-AR' }, 'accent_es', 'es-MX'],
    [{ talk_mode: 'press' }, 'talk_mode', 'press'],
    [{ talk_mode: 'toggle' }, 'talk_mode', 'hold'],
    [{ cadence: 'long' }, 'cadence', 'long'],
    [{ model: 'pro' }, 'model', 'lite'],
    [{ provider: 'groq' }, 'provider', 'groq'],
    [{ daily_ai_limit: 250.4 }, 'daily_ai_limit', 250],
    [{ daily_ai_limit: 1e9 }, 'daily_ai_limit', 100000],
    [{ daily_ai_limit: -5 }, 'daily_ai_limit', 0],
    [{ daily_ai_limit: '300' }, 'daily_ai_limit', 0],
    [{ audio_in: '  USB   Headset\tMic ' }, 'audio_in', 'USB Headset Mic'],
    [{ audio_out: 'x'.repeat(80) }, 'audio_out', 'x'.repeat(64)],
    [{ audio_out: 7 }, 'audio_out', ''],
    [{ size_pct: 400 }, 'size_pct', 250],
    [{ opacity_pct: 5 }, 'opacity_pct', 20],
  ];
  for (const [raw, key, want] of cases) assert.deepEqual(F.normalize(raw)[key], want, JSON.stringify(raw));
});

test('AskEngineerFeatures: the voice rules', () => {
  const [es1, es2] = F.PACK.es.map((v) => v[0]);
  const [en1] = F.PACK.en.map((v) => v[0]);
  const cases = [
    ['voice_es', es1, es1],
    ['voice_es', es2, es2],
    ['voice_es', 'win', 'win'],
    ['voice_es', 'win:es-ES', 'win'],
    ['voice_es', 'a-voice-no-longer-in-the-pack', es2],
    ['voice_es', '', 'win'],
    ['voice_es', undefined, 'win'],
    ['voice_en', en1, en1],
    ['voice_en', 'win', 'win'],
    ['voice_en', 'a-voice-no-longer-in-the-pack', 'win'],
    ['voice_en', es1, 'win'],
  ];
  for (const [key, v, want] of cases) assert.equal(F.normalize({ [key]: v })[key], want, key + ' ' + v);
});

test('AskEngineerFeatures: seven pack voices, each listed with the system voices of its language', () => {
  assert.equal(F.PACK.es.length + F.PACK.en.length, 7);
  const ids = F.PACK.es.concat(F.PACK.en).map((v) => v[0]);
  assert.equal(new Set(ids).size, 7);
  for (const id of ids) assert.match(id, /^[a-z]+$/);
  for (const [, label] of F.PACK.es.concat(F.PACK.en)) assert.match(label, /^\S.* \(.+, .+\)$/);
  assert.deepEqual(F.voiceChoices('es').map((c) => c.id), F.PACK.es.map((v) => v[0]).concat(['win:es-MX', 'win:es-ES']));
  assert.deepEqual(F.voiceChoices('en').slice(-2), [
    { id: 'win:en-US', label: 'English (American)' }, { id: 'win:en-GB', label: 'English (British)' }]);
  assert.deepEqual(F.voiceChoices('es').slice(-2).map((c) => c.label), ['Español neutro', 'Español de España']);
});

test('AskEngineerFeatures: the accent of a language and the daily limit in effect', () => {
  const s = { accent_es: 'es-ES', accent_en: 'en-GB' };
  assert.deepEqual([F.accentFor(s, 'es'), F.accentFor(s, 'en'), F.accentFor({}, 'es'), F.accentFor({ accent_en: 'xx' }, 'en')],
    ['es-ES', 'en-GB', 'es-MX', 'en-US']);
  assert.deepEqual([F.dailyLimit({}), F.dailyLimit({ model: 'flash' }), F.dailyLimit({ model: 'flash', daily_ai_limit: 40 })],
    [500, 20, 40]);
});
