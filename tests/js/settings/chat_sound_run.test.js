// The control window's audio woken only while the chat sound player is active, and let
// rest once woken: a running audio context costs the window's audio threads some hundred
// wake-ups a second.
const test = require('node:test');
const assert = require('node:assert');
const Run = require('../../../ui/settings/chat_sound_run.js');
const { fakeClock } = require('../fakes.js');

// A window whose audio contexts are counted: made, resumed, suspended.
function audioWindow() {
  const w = { made: 0, resumed: 0, suspended: 0, listeners: {}, document: { hidden: false, addEventListener() {} } };
  w.addEventListener = (ev, fn) => { w.listeners[ev] = fn; };
  w.AudioContext = function () {
    w.made += 1;
    const ctx = { state: 'suspended' };
    ctx.resume = () => { w.resumed += 1; ctx.state = 'running'; return Promise.resolve(); };
    ctx.suspend = () => { w.suspended += 1; ctx.state = 'suspended'; return Promise.resolve(); };
    return ctx;
  };
  return w;
}

test('the audio wakes only while wanted and rests once woken: clicks ignored at rest', async () => {
  const w = audioWindow();
  const awake = Run.wake(w);
  const settle = async () => { for (let i = 0; i < 5; i++) await Promise.resolve(); };
  const steps = [
    ['at start', () => {}, [0, 0, 0]],
    ['a click at rest', () => w.listeners.click(), [0, 0, 0]],
    ['the player active', () => awake(true), [1, 1, 1]],
    ['a click while active', () => w.listeners.click(), [1, 2, 2]],
    ['the player idle', () => awake(false), [1, 2, 2]],
    ['a focus at rest', () => w.listeners.focus(), [1, 2, 2]],
    ['active again', () => awake(true), [1, 3, 3]],
  ];
  for (const [what, act, want] of steps) {
    act();
    await settle();
    assert.deepStrictEqual([w.made, w.resumed, w.suspended], want, what);
  }
});

test('the player tells its page when it turns active and idle', async () => {
  const clock = fakeClock();
  let chat = { youtube: { handle: 'ana' }, sound: {} };
  const told = [];
  const run = Run.create({
    invoke: (cmd, args) => Promise.resolve(cmd === 'read_section' ? JSON.stringify(args.name === 'chat' ? chat : {}) : null),
    fetch: () => Promise.resolve({ ok: true, json: () => Promise.resolve({ seq: 0, messages: [] }) }),
    now: clock.now, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, storage: null, speech: null,
    makeUtterance: () => ({}), makeAudio: () => ({}), outputs: () => Promise.resolve([]),
    soundUrl: (id) => id, plugins: () => [], awake: (on) => told.push(on),
  });
  const settle = async () => { for (let i = 0; i < 20; i++) await Promise.resolve(); };
  await settle();
  assert.deepStrictEqual(told, [true], 'a channel is set');
  chat = { sound: {} };
  clock.advance(1000);
  await settle();
  assert.deepStrictEqual(told, [true, false], 'no channel: idle');
  run.stop();
});
