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

// A player on a fake clock whose core answers as `poll` says; counts what it asks the
// shell and writes to the session storage, and keeps its notes. `w.output` is the shell's
// word on whether an output takes sounds (true, false, or 'fails' to answer). `audio(a)`, when given,
// answers an element's play; `w.skew` moves the page's clock without running its timers
// (a page the engine put to sleep).
function countedPlayer(poll, audio) {
  const clock = fakeClock();
  const w = { core: { port: 8801 }, coreReads: 0, writes: 0, urls: [], made: [], notes: [], skew: 0, output: true, asked: 0 };
  const stored = new Map();
  w.run = Run.create({
    invoke: (cmd, args) => {
      if (cmd === 'ui_note') w.notes.push(args.msg);
      if (cmd === 'sound_output_ready') { w.asked += 1; return w.output === 'fails' ? Promise.reject(new Error('no shell')) : Promise.resolve(w.output); }
      if (cmd !== 'read_section') return Promise.resolve(null);
      if (args.name === 'core') w.coreReads += 1;
      return Promise.resolve(JSON.stringify(args.name === 'chat' ? { youtube: { handle: 'ana' }, sound: {} } : w.core));
    },
    fetch: (url) => { w.urls.push(url); return poll(); },
    now: () => clock.now() + w.skew, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    storage: {
      getItem: (k) => (stored.has(k) ? stored.get(k) : null),
      setItem: (k, v) => { w.writes += 1; stored.set(k, String(v)); },
      removeItem: (k) => { w.writes += 1; stored.delete(k); },
    },
    speech: null, makeUtterance: () => ({}), outputs: () => Promise.resolve([]), soundUrl: (id) => id, plugins: () => [],
    makeAudio: () => {
      const a = { paused: true, ended: false };
      a.play = () => (w.refusing ? Promise.reject(new Error('refused')) : ((a.paused = false), Promise.resolve()));
      if (audio) audio(a);
      w.made.push(a);
      return a;
    },
  });
  w.settle = async () => { for (let i = 0; i < 30; i++) await Promise.resolve(); };
  w.run5s = async () => { for (let i = 0; i < 50; i++) { clock.advance(100); await w.settle(); } };
  w.clock = clock;
  return w;
}

// An element whose play waits until `a.start()` (a page whose media sleeps); pausing it
// first refuses the play, as an element does.
function heldAudio(a) {
  a.play = () => new Promise((resolve, reject) => {
    let refused = false;
    a.start = () => { if (!refused) { a.paused = false; resolve(); } };
    a.pause = () => {
      a.paused = true;
      refused = true;
      reject(Object.assign(new Error('interrupted by pause'), { name: 'AbortError' }));
    };
  });
}

// A counted player whose core has one chat message after its first answer: `message()`
// takes the first answer, then polls the message in.
function oneMessagePlayer(audio) {
  let seq = 1;
  const w = countedPlayer(() => Promise.resolve({ ok: true, json: () => Promise.resolve(
    { seq, messages: seq > 1 ? [{ seq, platform: 'youtube', user: 'bo', kind: 'chat', text: 'nice pass' }] : [] }) }), audio);
  w.message = async () => {
    await w.settle();
    w.clock.advance(0);
    await w.settle();
    seq = 2;
    w.clock.advance(700);
    await w.settle();
  };
  return w;
}

test('a chat sound that has not started 3 s after it was asked is dropped, never heard late', async () => {
  const cases = [
    ['starts at once', async () => {}, 'played chat (classic, 50 %)', false],
    ['starts within the 3 s', async (w) => { w.clock.advance(2500); await w.settle(); w.made[0].start(); }, 'played chat (classic, 50 %)', false],
    ['a sleeping page: its timer stops it first', async (w) => { w.clock.advance(90000); await w.settle(); w.made[0].start(); },
      'dropped chat (stale: not started within 3 s, 90 s late)', true],
    ['its media wakes before its timers', async (w) => { w.skew = 90000; w.made[0].start(); }, 'dropped chat (stale: not started within 3 s, 90 s late)', true],
  ];
  for (const [what, wait, note, silent] of cases) {
    const w = oneMessagePlayer(what === 'starts at once' ? null : heldAudio);
    await w.message();
    assert.strictEqual(w.made.length, 1, what + ': asked to play');
    await wait(w);
    await w.settle();
    w.run.stop();
    assert.strictEqual(w.notes.filter((n) => /played|dropped|blocked/.test(n)).join(), 'chat sound: ' + note, what);
    assert.strictEqual(w.made[0].paused, silent, what + ': left playing');
  }
});

test('the core is asked for its port again only while polls do not reach it, and the place is written only when it moves', async () => {
  const answer = (body, ok = true) => () => Promise.resolve({ ok, json: () => Promise.resolve(body) });
  const cases = [
    ['polls answered', answer({ seq: 4, messages: [] }), { coreReads: 1, port: '8801', writes: 1 }],
    ['the core refuses', () => Promise.reject(new TypeError('Failed to fetch')), { coreReads: 6, port: '9000', writes: 0 }],
    ['not found', answer({}, false), { coreReads: 6, port: '9000', writes: 0 }],
    ['not an object', answer('busy'), { coreReads: 6, port: '9000', writes: 0 }],
  ];
  for (const [what, poll, want] of cases) {
    const w = countedPlayer(poll);
    await w.settle();
    w.core = { port: 9000 };
    await w.run5s();
    const port = w.urls[w.urls.length - 1].split(':')[2].split('/')[0];
    assert.deepStrictEqual({ coreReads: w.coreReads, port, writes: w.writes }, want, what);
    w.run.stop();
  }
});

test('a sound plays again on its element once done; one still playing or taken gets its own', async () => {
  const w = countedPlayer(() => Promise.resolve({ ok: true, json: () => Promise.resolve({ seq: 0, messages: [] }) }));
  await w.settle();
  const beep = async (kind, volume) => { const ok = w.run.beep(kind, volume, 'classic'); await w.settle(); return ok; };
  const done = (a) => { a.paused = true; a.ended = true; };
  const steps = [
    ['the first', () => beep('chat', 50), 1],
    ['while it plays', () => beep('chat', 50), 2],
    ['once the first is done', () => { done(w.made[0]); return beep('chat', 30); }, 2],
    ['another sound', () => beep('gift', 50), 3],
    ['two at once, both done before', () => { done(w.made[0]); done(w.made[1]); return Promise.all([beep('chat', 50), beep('chat', 50)]); }, 3],
    ['a refused one', () => { w.refusing = true; return beep('follow', 50); }, 4],
    ['is played again', () => { w.refusing = false; return beep('follow', 50); }, 4],
  ];
  for (const [what, act, made] of steps) {
    await act();
    assert.strictEqual(w.made.length, made, what);
  }
  assert.deepStrictEqual(w.made.map((a) => a.paused), [false, false, false, false], 'each played last');
  assert.strictEqual(new Set(w.made.map((a) => a.src)).size, 3, 'chat twice, gift and follow');
  w.run.stop();
});

test('a sound the engine played into no output is reported as not heard, in the log and to the listeners', async () => {
  const cases = [
    ['an output takes it', true, false, 'played chat (classic, 50 %)', { ok: true, error: '' }, 1],
    ['no output on the system', false, false, 'no output took chat (no sound server or output answers: nothing was heard)',
      { ok: false, error: 'no_output' }, 1],
    ['the shell cannot be asked: the element\'s word stands', 'fails', false, 'played chat (classic, 50 %)', { ok: true, error: '' }, 1],
    ['the element refused: the output is not asked', false, true, 'blocked chat (Error)', { ok: false, error: 'Error' }, 0],
  ];
  for (const [what, output, refusing, note, outcome, asked] of cases) {
    const w = oneMessagePlayer(null);
    w.output = output;
    w.refusing = refusing;
    const heard = [];
    const unhear = w.run.heard((r) => heard.push(r));
    await w.message();
    assert.strictEqual(w.notes.filter((n) => /played|dropped|blocked|no output/.test(n)).join(), 'chat sound: ' + note, what);
    assert.deepStrictEqual(heard, [outcome], what + ': told');
    assert.strictEqual(w.asked, asked, what + ': asked the shell');
    // The settings' Play and Test buttons hear the same answer; a listener that stopped is not told.
    unhear();
    assert.strictEqual(await w.run.beep('gift', 50, 'classic'), outcome.ok, what + ': a button\'s beep');
    assert.strictEqual(heard.length, 1, what + ': told after it stopped');
    w.run.stop();
  }
});
