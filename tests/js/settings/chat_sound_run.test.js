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
    invoke: (cmd, args) => Promise.resolve(cmd === 'read_section' ? JSON.stringify(args.name === 'chat' ? chat : {})
      : cmd === 'chat_news' ? { seq: 0, messages: [] } : null),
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

// A player on a fake clock whose shell hands the chat as `poll` says (a promise of the
// answer); counts what it asks the shell and writes to the session storage, and keeps
// its notes. `audio(a)`, when given, answers an element's play; `w.skew` moves the page's
// clock without running its timers (a page the engine put to sleep). `signal`: it is
// handed the change signal, `w.signal(topic)` sends one. `w.output` is the shell's word on
// whether an output takes sounds (true, false, or 'fails' to answer).
function countedPlayer(poll, audio, signal) {
  const clock = fakeClock();
  const w = { chat: { youtube: { handle: 'ana' }, sound: {} }, coreReads: 0, writes: 0, asked: [], calls: [], made: [], notes: [],
    skew: 0, listeners: [], output: true, outputAsked: 0 };
  const stored = new Map();
  w.run = Run.create({
    invoke: (cmd, args) => {
      w.calls.push(cmd);
      if (cmd === 'ui_note') w.notes.push(args.msg);
      if (cmd === 'chat_news') { w.asked.push(args.since); return poll(); }
      if (cmd === 'sound_output_ready') {
        w.outputAsked += 1;
        return w.output === 'fails' ? Promise.reject(new Error('no shell')) : Promise.resolve(w.output);
      }
      if (cmd !== 'read_section') return Promise.resolve(null);
      if (args.name === 'core') w.coreReads += 1;
      return Promise.resolve(JSON.stringify(args.name === 'chat' ? w.chat : {}));
    },
    onChange: signal ? (fn) => w.listeners.push(fn) : undefined,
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
  w.signal = (topic) => w.listeners.forEach((fn) => fn(topic, 1));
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

// A counted player whose shell hands one chat message after its first answer: `message()`
// takes the first answer, then polls the message in.
function oneMessagePlayer(audio) {
  let seq = 1;
  const w = countedPlayer(() => Promise.resolve(
    { seq, messages: seq > 1 ? [{ seq, platform: 'youtube', user: 'bo', kind: 'chat', text: 'nice pass' }] : [] }), audio);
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

test('the core is never asked by the page, and the place is written only when it moves', async () => {
  const cases = [
    ['reads answered', () => Promise.resolve({ seq: 4, messages: [] }), { coreReads: 0, writes: 1 }],
    ['the core does not answer', () => Promise.resolve(null), { coreReads: 0, writes: 0 }],
    ['the read fails', () => Promise.reject(new Error('Command chat_news not found')), { coreReads: 0, writes: 0 }],
    ['not an object', () => Promise.resolve('busy'), { coreReads: 0, writes: 0 }],
  ];
  for (const [what, poll, want] of cases) {
    const w = countedPlayer(poll);
    await w.settle();
    await w.run5s();
    assert.deepStrictEqual({ coreReads: w.coreReads, writes: w.writes }, want, what);
    assert.ok(w.asked.length >= 7, what + ': read every 700 ms without the signal');
    w.run.stop();
  }
});

test('with the change signal nothing is asked while nothing changes but the chat read that keeps it followed, and a message plays at its signal', async () => {
  let answer = { seq: 3, messages: [] };
  const w = countedPlayer(() => Promise.resolve(answer), null, true);
  await w.settle();
  w.clock.advance(0);
  await w.settle();
  assert.deepStrictEqual(w.asked, [null], 'the place, once active');
  const before = w.calls.length;
  for (let i = 0; i < 600; i++) { w.clock.advance(100); await w.settle(); }
  const asks = w.calls.slice(before);
  assert.deepStrictEqual([asks.filter((c) => c === 'read_section').length, asks.filter((c) => c === 'chat_news').length], [0, 2],
    'a minute at rest: no settings read, one chat read each 30 s');
  assert.strictEqual(asks.length, 2, 'and nothing else');

  answer = { seq: 4, messages: [{ seq: 4, platform: 'youtube', user: 'bo', kind: 'chat', text: 'nice pass' }] };
  w.signal('chat');
  await w.settle();
  assert.strictEqual(w.asked[w.asked.length - 1], 3);
  assert.deepStrictEqual(w.notes.filter((n) => /played/.test(n)), ['chat sound: played chat (classic, 50 %)'], 'at the signal, no clock moved');

  // Signals during a read are taken up by one more read after it.
  const reads = w.asked.length;
  w.signal('chat');
  w.signal('chat');
  w.signal('chat');
  await w.settle();
  w.clock.advance(0);
  await w.settle();
  assert.strictEqual(w.asked.length - reads, 2);

  w.chat = { sound: {} };
  w.signal('settings');
  await w.settle();
  assert.strictEqual(w.run.active(), false, 'a saved change is read at its signal');
  w.run.stop();
});

test('a test event keeps the player active for its while, and it turns idle at the end of it without a read', async () => {
  const clock = fakeClock();
  const notes = [];
  const sent = clock.now() - 1000;
  const run = Run.create({
    invoke: (cmd, args) => {
      if (cmd === 'ui_note') notes.push(args.msg);
      if (cmd === 'read_section') return Promise.resolve(JSON.stringify({ test_event: 'msg:' + sent, sound: {} }));
      return Promise.resolve(cmd === 'chat_news' ? { seq: 0, messages: [] } : null);
    },
    onChange: () => {},
    now: clock.now, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, storage: null, speech: null,
    makeUtterance: () => ({}), makeAudio: () => ({}), outputs: () => Promise.resolve([]), soundUrl: (id) => id, plugins: () => [],
  });
  const settle = async () => { for (let i = 0; i < 20; i++) await Promise.resolve(); };
  await settle();
  assert.strictEqual(run.active(), true);
  clock.advance(120000 - 1000 - 1);
  await settle();
  assert.strictEqual(run.active(), true, 'within its while');
  clock.advance(1);
  await settle();
  assert.strictEqual(run.active(), false, 'at its end');
  assert.strictEqual(notes[notes.length - 1], 'chat sound: beeps on at 50 %, read-aloud off, idle: no chat channel set');
  run.stop();
});

test('a sound plays again on its element once done; one still playing or taken gets its own', async () => {
  const w = countedPlayer(() => Promise.resolve({ seq: 0, messages: [] }));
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
    assert.strictEqual(w.outputAsked, asked, what + ': asked the shell');
    // The settings' Play and Test buttons hear the same answer; a listener that stopped is not told.
    unhear();
    assert.strictEqual(await w.run.beep('gift', 50, 'classic'), outcome.ok, what + ': a button\'s beep');
    assert.strictEqual(heard.length, 1, what + ': told after it stopped');
    w.run.stop();
  }
});
