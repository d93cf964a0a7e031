'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const S = require(path.join(UI, 'ask_engineer/ask_engineer_session.js'));
const X = require('./answers_fixture.js');

const live = () => Object.assign(X.frame(), { type: 'frame' });
const view = (settings, opts) => S.build(settings || {}, {}, Object.assign({ frame: live(), lang: 'en' }, opts)).view;
const CONNECTED = { wanted: true, ready: true, ai: 'connected', failed: false };

test('AskEngineerSession: what shows and what it says', async (t) => {
  const cases = [
    ['no Ask key bound: the badge asks for one', {}, { state: { phase: 'idle' } },
      (v) => assert.deepEqual([v.visible, v.idle, v.text], [true, true, 'Engineer ready - choose the Ask key in the settings'])],
    ['the badge names the Ask key', {}, { state: { phase: 'idle' }, askKey: 'Ctrl+F9' },
      (v) => assert.equal(v.text, 'Engineer ready - press Ctrl+F9 to talk')],
    ['with the badge off nothing shows until the key is pressed', { features: { show_idle: false } }, { state: { phase: 'idle' } },
      (v) => assert.equal(v.visible, false)],
    ['the badge off still shows the listening bar', { features: { show_idle: false } }, { state: { phase: 'listening' } },
      (v) => assert.deepEqual([v.visible, v.text, v.levelSlot], [true, 'Ask a set question…', true])],
    ['the answer switch covers the notes', { features: { show_answer: false } }, { state: { phase: 'note', note: 'miss' } },
      (v) => assert.equal(v.visible, false)],
    ['unavailable shows whatever the switches say', { features: { show_answer: false, show_thinking: false } },
      { state: { phase: 'unavailable', note: '' } },
      (v) => {
        assert.equal(v.visible, true);
        assert.equal(v.unavailable.title, 'Pregunta libre no disponible / Free question unavailable');
        assert.match(v.unavailable.sub, /^Cloud is off, has no key, or is offline\./);
        assert.deepEqual(v.foot.map((c) => c.label), ['SET QUESTIONS', 'RULES ENGINE']);
      }],
    ['the switch off shows nothing', {}, { state: { phase: 'answer', answer: 'x' }, on: false },
      (v) => assert.equal(v.visible, false)],
    ['Built-in only: the dot is off and says so, even with a working key', { features: { builtin_only: true } },
      { state: { phase: 'idle' }, cloud: CONNECTED },
      (v) => assert.deepEqual([v.dot.on, v.dot.label, v.dot.sub], [false, 'Built-in only', 'Solo integradas'])],
    ['the core saying Built-in only counts too', {}, { state: { phase: 'idle' }, cloud: Object.assign({ builtinOnly: true }, CONNECTED) },
      (v) => assert.deepEqual([v.dot.on, v.dot.label], [false, 'Built-in only'])],
    ['a connected cloud: the dot is on and the set-questions chip goes', {}, { state: { phase: 'idle' }, cloud: CONNECTED },
      (v) => assert.deepEqual([v.dot.on, v.dot.label, v.chip], [true, 'Connected', ''])],
    ['a failed call turns the dot off with its reason', {}, { state: { phase: 'idle' },
      cloud: { wanted: true, ready: false, failed: true, reason: 'busy' } },
    (v) => assert.deepEqual([v.dot.on, v.dot.label, v.chip], [false, 'Gemini busy', 'Set questions on'])],
    ['held: the panel says to let go', {}, { state: { phase: 'listening', held: true } },
      (v) => assert.equal(v.text, 'Listening… (release to send)')],
    ['an answer being spoken wears both pills', {}, { state: { phase: 'answer', answer: 'Ok.', source: 'cloud', question: 'why' },
      speaking: true },
    (v) => assert.deepEqual([v.pills, v.question, v.head.state], [['Cloud', 'Speaking'], '«why»', 'Answer'])],
    ['a note reads as an answer with the place to fix it', {}, { state: { phase: 'note', note: 'nomic' } },
      (v) => assert.deepEqual([v.head.state, v.text], ['Answer', 'I cannot find the microphone: choose one in Settings > Audio.'])],
    // The bar keeps its language after a question asked in the other one; the answer and a
    // note are in the question's.
    ['a question in the other language leaves the bar in its own', {}, { lang: 'es', state: { phase: 'answer', lang: 'en',
      answer: 'You have 48.5 liters.', source: 'local' } },
    (v) => assert.deepEqual([v.head.eng, v.head.state, v.head.flag, v.chip, v.pills, v.foot.map((f) => f.label), v.text],
      ['INGENIERO', 'Respuesta', 'BANDERA', 'Fijas activas', ['Local'], ['COMBUSTIBLE', 'RESTAN', 'HUECO'], 'You have 48.5 liters.'])],
    ['while it works, the bar\'s language', {}, { state: { phase: 'thinking', lang: 'es', waitLimit: true } },
      (v) => assert.deepEqual([v.head.eng, v.text], ['ENGINEER', 'Waiting for the Google limit…'])],
    ['a note in the question\'s language', {}, { state: { phase: 'note', note: 'nomic', lang: 'es' } },
      (v) => assert.deepEqual([v.head.state, v.text], ['Answer', 'No encuentro el micrófono: elige uno en Ajustes > Audio.'])],
    ['the own size when the general one is off', { size_pct: 150, features: { use_general_size: false } }, { state: { phase: 'idle' } },
      (v) => assert.equal(v.scale, 1.5)],
  ];
  for (const [name, settings, opts, want] of cases) await t.test(name, () => want(view(settings, opts)));
});

test('AskEngineerSession: the level bar over -60..0 dB', () => {
  const cases = [
    [null, { width: 0, peak: 0, zone: 'quiet', text: '-- dB' }],
    [{ db: -60, peak_db: -60 }, { width: 0, peak: 0, zone: 'quiet', text: '-60 dB' }],
    [{ db: -30, peak_db: -12 }, { width: 50, peak: 80, zone: 'good', text: '-30 dB' }],
    [{ db: -46 }, { width: 23.3, peak: 23.3, zone: 'quiet', text: '-46 dB' }],
    [{ db: -2, peak_db: 3 }, { width: 96.7, peak: 100, zone: 'clip', text: '-2 dB' }],
    [{ db: -90 }, { width: 0, peak: 0, zone: 'quiet', text: '-60 dB' }],
  ];
  for (const [live, want] of cases) assert.deepEqual(S.levelOf(live), want, JSON.stringify(live));
});

test('AskEngineerSession: the sample is the fuel question, drawn in move mode without a frame', () => {
  for (const opts of [{ sample: true }, { editing: true, frame: null }]) {
    const v = S.build({ features: { show_answer: false } }, {}, Object.assign({ lang: 'en' }, opts)).view;
    assert.equal(v.question, '«Do I have enough fuel?»');
    assert.equal(v.text, 'Yes. You have fuel for 3 laps; 3 to go.');
    assert.deepEqual(v.foot.map((c) => c.value), ['9.1 L', '3', '0.6']);
  }
});
