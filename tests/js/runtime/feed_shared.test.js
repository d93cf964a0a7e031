'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const OmbrikFeed = require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime/feed_shared.js'));
const { fakeClock, fakeSocketMaker, fakeBridge } = require('../fakes.js');

// One client on a fake socket, clock and bridge, inside an overlay window unless told.
function client({ overlay = true, answers = { overlay_place_check: null } } = {}) {
  const clock = fakeClock();
  const WS = fakeSocketMaker();
  const bridge = fakeBridge(answers);
  const state = { paused: false };
  const frames = [];
  const feed = OmbrikFeed.create((f) => frames.push(f), WS, {
    clock, paused: () => state.paused, invoke: bridge.invoke, overlay,
  });
  const checks = () => bridge.named('overlay_place_check').map((c) => c.args.source);
  return { clock, WS, bridge, state, frames, feed, checks };
}

function frameText(session, extra = {}) {
  const body = Object.assign({ type: 'frame', contract_version: 1 }, extra);
  if (session) {
    const [id, num, type] = session.split('|');
    body.session = { session_id: Number(id), session_num: Number(num), session_type: type };
  }
  return JSON.stringify(body);
}

// A client started and its first socket open.
function connected(opts) {
  const c = client(opts);
  c.feed.start();
  c.WS.last().open();
  return c;
}

test('kind of a message text, read without parsing', () => {
  const pad = ' '.repeat(110);
  const cases = [
    ['{"type":"frame","t":1}', 'frame'],
    ['{ "type" :\t"spotter" }', 'spotter'],
    ['{"a":1,"type":"new_kind"}', 'new_kind'],
    ['{"type":"Frame"}', ''],
    ['{"type":7}', ''],
    ['{"kind":"frame"}', ''],
    ['{' + pad + '"type":"frame"}', ''],     // past the first 120 characters
    ['{' + pad.slice(0, 100) + '"type":"frame"}', 'frame'],
    ['', ''],
    [null, ''],
  ];
  for (const [text, kind] of cases) assert.equal(OmbrikFeed.kindOf(text), kind, String(text));
  assert.equal(OmbrikFeed.STALE_MS, 3000);
});

const cases = [
  {
    name: 'creating does not connect; start opens ws://127.0.0.1:8775/',
    fresh: true,
    run(c) {
      assert.equal(c.WS.sockets.length, 0);
      c.feed.start();
      assert.deepEqual(c.WS.sockets.map((s) => s.url), ['ws://127.0.0.1:8775/']);
    },
  },
  {
    name: 'a frame 3000 ms old is returned, 3001 ms old reads as null',
    run(c) {
      c.WS.last().message(frameText('7|0|Practice', { t: 5 }));
      assert.equal(c.frames.length, 1);
      c.clock.advance(3000);
      assert.equal(c.feed.frame().t, 5);
      c.clock.advance(1);
      assert.equal(c.feed.frame(), null);
    },
  },
  {
    name: 'only a change of session key asks for a session_change check; a frame without session keeps the key',
    run(c) {
      const s = c.WS.last();
      s.message(frameText('7|0|Practice'));
      s.message(frameText('7|0|Practice'));
      assert.deepEqual(c.checks(), []);
      s.message(frameText(null));
      s.message(frameText('7|1|Race'));
      assert.deepEqual(c.checks(), ['session_change']);
      s.message(JSON.stringify({ type: 'frame', session: { session_id: 7 } }));  // 7|undefined|undefined
      assert.deepEqual(c.checks(), ['session_change', 'session_change']);
    },
  },
  {
    name: 'the first open asks for nothing; the next open after a drop asks for reconnect',
    run(c) {
      c.WS.last().drop();
      c.clock.advance(999);
      assert.equal(c.WS.sockets.length, 1);
      c.clock.advance(1);
      assert.equal(c.WS.sockets.length, 2);
      assert.deepEqual(c.checks(), []);
      c.WS.last().open();
      assert.deepEqual(c.checks(), ['reconnect']);
    },
  },
  {
    name: 'a port given as 8776.4 reconnects to 8776; the same port or an invalid one does nothing',
    run(c) {
      c.feed.setPort('8776.4');
      assert.deepEqual(c.WS.sockets.map((s) => s.url), ['ws://127.0.0.1:8775/', 'ws://127.0.0.1:8776/']);
      assert.equal(c.WS.sockets[0].closedByClient, true);
      for (const p of [8776, 0, 65536, 'abc', '', NaN, Infinity, null, undefined, true, {}]) c.feed.setPort(p);
      assert.equal(c.WS.sockets.length, 2);
      c.feed.setPort(65535);
      assert.equal(c.WS.last().url, 'ws://127.0.0.1:65535/');
    },
  },
  {
    name: 'a socket replaced by a newer one starts no second connection when it closes later',
    run(c) {
      const first = c.WS.last();
      c.feed.setPort(8776);
      first.drop();
      c.clock.advance(5000);
      assert.equal(c.WS.sockets.length, 2);
      c.WS.last().drop();
      c.clock.advance(1000);
      assert.equal(c.WS.sockets.length, 3);
      assert.equal(c.WS.last().url, 'ws://127.0.0.1:8776/');
    },
  },
  {
    name: 'resting closes the socket and reconnects nowhere, a port change included; waking opens one at once on the newest port',
    run(c) {
      const first = c.WS.last();
      first.message(frameText('7|0|Practice', { t: 1 }));
      c.feed.rest();
      assert.equal(first.closedByClient, true);
      c.feed.setPort(8790);
      c.clock.advance(10000);
      assert.equal(c.WS.sockets.length, 1);
      assert.equal(c.feed.frame(), null);
      c.feed.wake();
      assert.deepEqual(c.WS.sockets.map((s) => s.url), ['ws://127.0.0.1:8775/', 'ws://127.0.0.1:8790/']);
      c.WS.last().open();
      c.WS.last().message(frameText('7|0|Practice', { t: 2 }));
      assert.equal(c.feed.frame().t, 2);
      c.feed.wake();
      assert.equal(c.WS.sockets.length, 2);
    },
  },
  {
    name: 'a feed rested before it starts opens nothing when woken; start then opens it',
    fresh: true,
    run(c) {
      c.feed.rest();
      c.feed.wake();
      assert.equal(c.WS.sockets.length, 0);
      c.feed.rest();
      c.feed.start();
      assert.equal(c.WS.sockets.length, 0);
      c.feed.wake();
      assert.equal(c.WS.sockets.length, 1);
    },
  },
  {
    name: 'seventeen inputs keep the newest 16, stamped; 300 ms after the last none is fresh',
    run(c) {
      const seen = [];
      c.feed.onInputs((m) => seen.push(m));
      for (let i = 0; i < 17; i++) {
        c.WS.last().message(JSON.stringify({ type: 'inputs', n: i }));
        c.clock.advance(10);
      }
      assert.equal(seen.length, 17);
      assert.equal(seen[0].at, c.clock.now() - 170);
      assert.deepEqual(c.feed.fast().map((m) => m.n), Array.from({ length: 16 }, (_, i) => i + 1));
      c.clock.advance(300);
      assert.deepEqual(c.feed.fast(), []);
    },
  },
  {
    name: 'cars keep the newest 4 and spotter the newest 6, each with its own callback',
    run(c) {
      const got = { cars: 0, spotter: 0 };
      c.feed.onCars(() => { got.cars += 1; });
      c.feed.onSpotter(() => { got.spotter += 1; });
      for (let i = 0; i < 9; i++) {
        c.WS.last().message(JSON.stringify({ type: 'cars', n: i }));
        c.WS.last().message(JSON.stringify({ type: 'spotter', n: i }));
      }
      assert.deepEqual(c.feed.cars().map((m) => m.n), [5, 6, 7, 8]);
      assert.deepEqual(c.feed.spotter().map((m) => m.n), [3, 4, 5, 6, 7, 8]);
      assert.deepEqual(got, { cars: 9, spotter: 9 });
      assert.deepEqual(c.feed.fast(), []);
    },
  },
  {
    name: 'while paused a frame is only held: no onFrame, no session check; frame() parses it when fresh',
    run(c) {
      c.WS.last().message(frameText('7|0|Practice'));
      c.state.paused = true;
      c.WS.last().message(frameText('8|0|Race', { t: 9 }));
      c.WS.last().message(JSON.stringify({ type: 'inputs' }));
      c.WS.last().message(JSON.stringify({ type: 'cars' }));
      assert.equal(c.frames.length, 1);
      assert.deepEqual(c.checks(), []);
      assert.deepEqual(c.feed.fast(), []);
      assert.deepEqual(c.feed.cars(), []);
      assert.equal(c.feed.frame().t, 9);
      c.clock.advance(3001);
      assert.equal(c.feed.frame(), null);
    },
  },
  {
    name: 'the frame held while paused survives samples after the window is shown again',
    run(c) {
      c.state.paused = true;
      c.WS.last().message(frameText('7|0|Practice', { t: 1 }));
      c.WS.last().message(JSON.stringify({ type: 'status' }));  // another kind goes on while paused
      c.state.paused = false;
      c.WS.last().message(JSON.stringify({ type: 'inputs' }));
      c.WS.last().message('not json');
      assert.equal(c.feed.frame().t, 1);
      assert.equal(c.feed.fast().length, 1);
      // A newer frame replaces it.
      c.state.paused = true;
      c.WS.last().message(frameText('7|0|Practice', { t: 2 }));
      c.state.paused = false;
      c.WS.last().message(frameText('7|0|Practice', { t: 3 }));
      assert.equal(c.feed.frame().t, 3);
    },
  },
  {
    name: 'a held frame that does not parse reads as null',
    run(c) {
      c.WS.last().message(frameText(null, { t: 1 }));
      c.state.paused = true;
      c.WS.last().message('{"type":"frame", broken');
      assert.equal(c.feed.frame(), null);
    },
  },
  {
    name: 'malformed messages and unknown kinds change nothing',
    run(c) {
      c.WS.last().message(frameText(null, { t: 4 }));
      for (const m of ['', 'nope', '[1,2]', '5', 'null', '{"type":"other"}', '{"type":"frame"']) c.WS.last().message(m);
      c.WS.last().message(undefined);
      assert.equal(c.frames.length, 1);
      assert.equal(c.feed.frame().t, 4);
    },
  },
  {
    name: 'an error closes the socket and a new one follows after 1000 ms',
    run(c) {
      c.WS.last().error();
      assert.equal(c.WS.sockets[0].closedByClient, true);
      c.clock.advance(1000);
      assert.equal(c.WS.sockets.length, 2);
    },
  },
  {
    name: 'an open that throws is tried again every 1000 ms',
    fresh: true,
    run(c) {
      c.WS.failNext(2);
      c.feed.start();
      assert.equal(c.WS.sockets.length, 0);
      c.clock.advance(1000);
      assert.equal(c.WS.sockets.length, 0);
      c.clock.advance(1000);
      assert.equal(c.WS.sockets.length, 1);
      c.WS.last().open();
      assert.deepEqual(c.checks(), []);
    },
  },
  {
    name: 'close() ends the client for good',
    run(c) {
      c.feed.close();
      assert.equal(c.WS.sockets[0].closedByClient, true);
      c.clock.advance(10000);
      c.feed.setPort(9000);
      c.feed.start();
      assert.equal(c.WS.sockets.length, 1);
      assert.equal(c.clock.pending(), 0);
    },
  },
  {
    name: 'a port change before start is taken without connecting',
    fresh: true,
    run(c) {
      c.feed.setPort(9001);
      assert.equal(c.WS.sockets.length, 0);
      c.feed.start();
      assert.equal(c.WS.last().url, 'ws://127.0.0.1:9001/');
    },
  },
  {
    name: 'outside an overlay window nothing asks for a place check',
    opts: { overlay: false },
    run(c) {
      c.WS.last().message(frameText('1|0|Practice'));
      c.WS.last().message(frameText('2|0|Race'));
      c.WS.last().drop();
      c.clock.advance(1000);
      c.WS.last().open();
      assert.deepEqual(c.bridge.calls, []);
    },
  },
  {
    name: 'a failing place check is ignored',
    opts: { answers: {} },  // the bridge rejects every call
    async run(c) {
      c.WS.last().drop();
      c.clock.advance(1000);
      c.WS.last().open();
      assert.deepEqual(c.checks(), ['reconnect']);
      await new Promise((r) => setImmediate(r));
    },
  },
];

for (const k of cases) {
  test(k.name, async () => {
    const c = k.fresh ? client(k.opts) : connected(k.opts);
    await k.run(c);
  });
}

// Counts the parses made while `fn` runs.
function parsesIn(fn) {
  const parse = JSON.parse;
  let n = 0;
  JSON.parse = (...a) => { n += 1; return parse(...a); };
  try { fn(); } finally { JSON.parse = parse; }
  return n;
}

const sample = (n, t) => JSON.stringify({ type: 'inputs', t, inputs: { brake: n / 100 } });

test('input samples no page reads are not parsed; fast() parses the fresh ones once, as they were', () => {
  const lazy = connected();
  const eager = connected();
  eager.feed.onInputs(() => {});
  const parses = [lazy, eager].map((c) => parsesIn(() => {
    c.WS.last().message(frameText('7|0|Race'));
    for (let i = 0; i < 60; i++) {
      c.WS.last().message(sample(i, i / 60));
      c.clock.advance(15);
    }
  }));
  assert.deepEqual(parses, [1, 61]);
  let got;
  assert.equal(parsesIn(() => { got = lazy.feed.fast(); }), 16, 'the 16 kept, all within 250 ms');
  assert.deepEqual(got, eager.feed.fast());
  assert.equal(got[0].inputs.brake, 0.44);
  assert.equal(got[15].at, lazy.clock.now() - 15);
  let again;
  assert.equal(parsesIn(() => { again = lazy.feed.fast(); }), 0, 'each parsed once');
  assert.ok(again.every((m, i) => m === got[i]));
});

test('a held sample that does not parse is left out; one held past 250 ms is never parsed', () => {
  const c = connected();
  const s = c.WS.last();
  s.message(sample(1, 1));
  c.clock.advance(300);
  s.message(sample(2, 2));
  s.message('{"type":"inputs", broken');
  s.message('{"type":"inputs","type":"frame"}');  // not a sample once parsed
  s.message(sample(3, 3));
  let got;
  assert.equal(parsesIn(() => { got = c.feed.fast(); }), 4);
  assert.deepEqual(got.map((m) => m.t), [2, 3]);
  assert.deepEqual(c.feed.fast().map((m) => m.t), [2, 3]);
  assert.deepEqual(c.frames, []);
});

test('without an invoke or a socket maker the client stays quiet', () => {
  const clock = fakeClock();
  const feed = OmbrikFeed.create(() => {}, undefined, { clock, overlay: true, paused: () => false });
  feed.start();  // node has no WebSocket of its own before version 22
  assert.equal(clock.pending(), 0);
  assert.equal(feed.frame(), null);
});
