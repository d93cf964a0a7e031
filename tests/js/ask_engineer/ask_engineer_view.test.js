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
