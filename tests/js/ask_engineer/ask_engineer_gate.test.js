'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const G = require(path.join(UI, 'ask_engineer/ask_engineer_gate.js'));
const { fakeClock } = require('../fakes.js');

// A gate on a fake clock with a voice the test starts and stops.
function rig(cadence) {
  const clock = fakeClock();
  const said = [];
  const logged = [];
  const voice = { on: false };
  const gate = G.create({
    say: (text, lang, kind) => said.push(text),
    speaking: () => voice.on,
    cadence: () => cadence || 'normal',
    log: (kind, what, why) => logged.push([kind, what, why].join(' ')),
    now: clock.now,
  });
  // Ticks every 100 ms for `ms`, each said line spoken for `talk` ms.
  const run = (ms, sit, talk = 0) => {
    const end = clock.now() + ms;
    while (clock.now() < end) {
      const m = gate.tick(sit());
      if (m && talk) {
        voice.on = true;
        clock.setTimeout(() => { voice.on = false; }, talk);
      }
      clock.advance(100);
    }
  };
  return { clock, said, logged, voice, gate, run };
}

const CALM = { alongside: false, close: false, lap: 12, pos: 4, race: true, lap1: false };
const sit = (over) => () => Object.assign({}, CALM, over);

test('the situation read from a frame', () => {
  const me = { idx: 1, lap: 3, completed_laps: 2, position: 5 };
  const race = (over) => Object.assign({ session: { session_type: 'Race' } }, over);
  const cases = [
    // [frame, me, gaps, {what: expected}]
    [race({ car_left_right: 'left' }), me, {}, { alongside: true, close: false, lap: 3, pos: 5, race: true, lap1: false }],
    ...['right', 'both', 2, 3, 4, 5, 6].map((v) => [race({ car_left_right: v }), me, {}, { alongside: true }]),
    ...[0, 1, 7, 'off', null].map((v) => [race({ car_left_right: v }), me, {}, { alongside: false }]),
    [race(), me, { ahead: 0.9 }, { close: true }],
    [race(), me, { behind: 0.99, ahead: 3 }, { close: true }],
    [race(), me, { ahead: 1.0, behind: null }, { close: false }],
    [race(), { lap: 1, completed_laps: 0 }, {}, { lap1: true }],
    [race(), { lap: 2 }, {}, { lap1: false }],
    [race(), { lap: 1 }, {}, { lap1: true }],
    [race(), {}, {}, { lap1: true, lap: null, pos: null }],
    [{ session: { session_type: 'Lone Qualify' } }, { lap: 1 }, {}, { race: false, lap1: false }],
    [{ session: { session_type: 'HEAT RACE' } }, { completed_laps: 0, lap: 9 }, {}, { race: true, lap1: true }],
  ];
  for (const [frame, m, gaps, want] of cases) {
    const got = G.situation(frame, m, gaps);
    for (const k of Object.keys(want)) assert.equal(got[k], want[k], `${JSON.stringify(frame)} ${JSON.stringify(m)} ${k}`);
  }
});

test('order, holds and drops', () => {
  const cases = [
    {
      name: 'safety first, then answers and pit lines by arrival, automatic calls last',
      push: [['auto', 'fuel'], ['answer', 'a1'], ['pit', 'p1'], ['safety', 'Car left.']],
      sit: sit(), ms: 10000, said: ['Car left.', 'a1', 'p1', 'fuel'],
    },
    {
      name: 'a fuel call made on lap 12 is dropped when lap 13 starts; the read-back stays',
      push: [['auto', 'fuel'], ['pit', 'Fuel 20 liters, confirm?']],
      sit: sit({ lap: 13 }), ms: 2000, said: ['Fuel 20 liters, confirm?'], logged: ['auto dropped old_lap'],
    },
    {
      name: 'an answer is dropped when my position changes',
      push: [['answer', 'You are P4.']],
      sit: sit({ pos: 3 }), ms: 2000, said: [], logged: ['answer dropped position_changed'],
    },
    {
      name: 'a car alongside holds everything but safety calls, logged once',
      push: [['pit', 'p'], ['answer', 'a'], ['safety', 'Car right.']],
      sit: sit({ alongside: true }), ms: 5000, said: ['Car right.'],
      logged: ['safety spoken ', 'pit held alongside', 'answer held alongside'],
    },
    {
      name: 'a close car holds answers and automatic calls but not a pit read-back',
      push: [['auto', 'f'], ['answer', 'a'], ['pit', 'p']],
      sit: sit({ close: true }), ms: 3000, said: ['p'],
    },
    {
      name: 'held for longer than 12 s an answer is too late; a pit read-back never',
      push: [['answer', 'a'], ['pit', 'p']],
      sit: sit({ alongside: true }), ms: 13000, said: [], logged: ['pit held alongside', 'answer held alongside', 'answer dropped too_late'],
      pending: ['pit'],
    },
    {
      name: 'during the first lap of a race automatic calls are dropped; flags, spotter and answers are said',
      push: [['auto', 'Fuel for 2 laps.'], ['safety', 'Yellow flag.'], ['answer', 'a']],
      pushSit: { lap1: true }, sit: sit({ lap1: true }), ms: 5000, said: ['Yellow flag.', 'a'], logged: ['auto dropped lap1'],
    },
    { name: 'an empty line is ignored', push: [['answer', ''], ['answer', null], ['shout', 'x']], sit: sit(), ms: 1000, said: [] },
  ];
  for (const c of cases) {
    const r = rig();
    for (const [kind, text] of c.push) r.gate.push(kind, text, 'en', Object.assign({}, CALM, c.pushSit));
    r.run(c.ms, c.sit, 500);
    assert.deepEqual(r.said, c.said, c.name);
    for (const line of c.logged || []) assert.ok(r.logged.includes(line), `${c.name}: ${line} in ${r.logged}`);
    if (c.pending) assert.deepEqual(r.gate.pending(), c.pending, c.name);
  }
  // Held is logged once per line, not on every tick.
  const r = rig();
  r.gate.push('answer', 'a', 'en', CALM);
  r.run(3000, sit({ alongside: true }));
  assert.deepEqual(r.logged, ['answer held alongside']);
});

test('automatic calls keep the cadence apart; nothing starts over a line being spoken', () => {
  for (const [cadence, gap] of [['short', 2000], ['normal', 4000], ['long', 8000], ['odd', 4000]]) {
    const r = rig(cadence);
    const times = [];
    r.gate.push('auto', 'one', 'en', CALM);
    r.gate.push('auto', 'two', 'en', CALM);
    const start = r.clock.now();
    for (let i = 0; i < 100 && times.length < 2; i++) {
      if (r.gate.tick(CALM)) times.push(r.clock.now() - start);
      r.clock.advance(100);
    }
    assert.deepEqual(times, [0, gap], cadence);
  }
  // The engine speaking, or a line started under 700 ms ago, holds the next one.
  const r = rig();
  r.gate.push('answer', 'a', 'en', CALM);
  r.gate.push('answer', 'b', 'en', CALM);
  assert.equal(r.gate.tick(CALM).text, 'a');
  r.clock.advance(600);
  assert.equal(r.gate.tick(CALM), null);
  r.clock.advance(100);
  r.voice.on = true;
  assert.equal(r.gate.tick(CALM), null);
  r.voice.on = false;
  assert.equal(r.gate.tick(CALM).text, 'b');
});

test('a safety call over an answer: the answer is said again right after the clear', () => {
  const cases = [
    ['Car left.', 'Clear.', 'en'],
    ['Auto a la izquierda.', 'Libre.', 'es'],
  ];
  for (const [side, clear, lang] of cases) {
    const r = rig();
    r.gate.push('answer', 'You are P4.', lang, CALM);
    r.gate.push('auto', 'Fuel for 2 laps.', lang, CALM);
    assert.equal(r.gate.tick(CALM).text, 'You are P4.');
    r.voice.on = true;
    r.clock.advance(1000);
    r.gate.push('safety', side, lang, CALM);
    // Said at once, over the answer.
    assert.equal(r.gate.tick(CALM).text, side);
    r.voice.on = false;
    r.clock.advance(2000);
    r.gate.push('safety', clear, lang, CALM);
    r.clock.advance(700);
    assert.equal(r.gate.tick(CALM).text, clear);
    r.clock.advance(700);
    assert.equal(r.gate.tick(CALM).text, 'You are P4.', lang);
    // Said again once only, then the queue goes on.
    r.clock.advance(700);
    assert.equal(r.gate.tick(CALM).text, 'Fuel for 2 laps.');
    assert.deepEqual(r.gate.pending(), []);
  }
  // A safety call after the answer ended cuts nothing.
  const r = rig();
  r.gate.push('answer', 'a', 'en', CALM);
  r.gate.tick(CALM);
  r.clock.advance(1000);
  r.gate.push('safety', 'Car left.', 'en', CALM);
  r.gate.tick(CALM);
  r.clock.advance(1000);
  r.gate.push('safety', 'Clear.', 'en', CALM);
  r.gate.tick(CALM);
  r.clock.advance(1000);
  assert.equal(r.gate.tick(CALM), null);
  // clear() empties the queue and forgets a cut line.
  r.gate.push('answer', 'b', 'en', CALM);
  r.gate.clear();
  assert.deepEqual(r.gate.pending(), []);
});
