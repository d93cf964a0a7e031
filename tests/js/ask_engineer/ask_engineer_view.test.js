'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const V = require(path.join(UI, 'ask_engineer/ask_engineer_view.js'));

test('AskEngineerView: the engine route on the core port, 8775 without one', () => {
  const cases = [
    [9001, 'state', undefined, 'http://127.0.0.1:9001/ombrik/engineer/state'],
    [null, 'state', {}, 'http://127.0.0.1:8775/ombrik/engineer/state'],
    [70000, 'stop', {}, 'http://127.0.0.1:8775/ombrik/engineer/stop'],
    [9001, 'say', { text: 'Fuel 23 liters: set.', lang: 'es-MX', style: 'pro' },
      'http://127.0.0.1:9001/ombrik/engineer/say?text=Fuel%2023%20liters%3A%20set.&lang=es-MX&style=pro'],
    [9001, 'listen', { phrases: 'a & b|¿c?', secs: 8, hold: undefined },
      'http://127.0.0.1:9001/ombrik/engineer/listen?phrases=a%20%26%20b%7C%C2%BFc%3F&secs=8'],
  ];
  for (const [port, op, params, want] of cases) assert.equal(V.engineUrl(port, op, params), want);
});

// The report is how a log (and the demo's Engineer picture) tells what the bar shows: a
// heard question's answer, an automatic call, or the badge.
test('AskEngineerView: the report names the question heard and the answer shown', () => {
  const S = require(path.join(UI, 'ask_engineer/ask_engineer_session.js'));
  const X = require('./answers_fixture.js');
  const shown = (state) => V.describe(S.build({}, {}, { frame: Object.assign(X.frame(), { type: 'frame' }), lang: 'en', state }).view);
  const cases = [
    [{ phase: 'idle' }, 'ask_engineer: idle'],
    [{ phase: 'listening' }, 'ask_engineer: listening'],
    [{ phase: 'answer', question: 'How much fuel?', answer: 'You have 9 liters, 15 percent.', lang: 'en', source: 'local' },
      'ask_engineer: answer «How much fuel?»: You have 9 liters, 15 percent.'],
    [{ phase: 'answer', question: '', answer: 'Clear.', lang: 'en', auto: true }, 'ask_engineer: answer: Clear.'],
    [{ phase: 'note', question: 'Make me a sandwich', note: 'miss', lang: 'en' },
      'ask_engineer: note «Make me a sandwich»: I did not catch that. Ask a set question.'],
  ];
  for (const [state, want] of cases) assert.equal(shown(state).notice, want, JSON.stringify(state));
});
