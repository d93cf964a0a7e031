'use strict';
// The Pit Dash's reads of the core's pit state on the test's clock: once when the core's
// port is known, every 150 ms while the sim's frames come or a key's dialled amount is
// held, and not at all while nothing moves.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { fakeClock, overlayDocument, fakeSocketMaker, fakeBridge, fakeSignal, settle } = require('../fakes.js');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const PitDashView = require(path.join(UI, 'pitdash/pitdash_view.js'));

function startPage() {
  const clock = fakeClock();
  const doc = overlayDocument();
  const WS = fakeSocketMaker();
  const asked = [];
  const state = { units: 1, in_car: true, pit: { refuel: true, fuel_l: 50 }, job: { state: 'done' } };
  const fetch = (url) => {
    asked.push(url);
    return Promise.resolve({ ok: true, text: () => Promise.resolve(JSON.stringify(url.includes('/state') ? state : { ok: true })) });
  };
  const bridge = fakeBridge({
    read_section: ({ name }) => JSON.stringify(name === 'core' ? { port: 9001 } : {}),
    settings_stamp: 1, overlay_report: null, overlay_fit: null, overlay_edit_state: false, overlay_glass: null,
    overlay_settings_applied: null,
  });
  const win = {
    document: doc, location: { protocol: 'ombrik:' },
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval, clearInterval: clock.clearInterval,
    getComputedStyle: () => ({ marginRight: '0', marginBottom: '0', zoom: '1' }),
  };
  const page = PitDashView.start({
    window: win, document: doc, wrap: doc.getElementById('wrap'), panel: doc.getElementById('panel'),
    invoke: bridge.invoke, onChange: fakeSignal().onChange, fetch, WebSocket: WS, now: clock.now,
  });
  const frame = (t) => JSON.stringify({ type: 'frame', t, player_idx: 1, session: { session_type: 'Race' }, cars: [] });
  return {
    clock, page, asked,
    reads: () => asked.filter((u) => u.includes('/ombrik/pitdash/state')).length,
    // The sim's frames, one every 100 ms for `ms`.
    race(ms) {
      const sock = WS.last();
      if (sock.readyState === 0) sock.open();
      for (let at = 0; at < ms; at += 100) clock.setTimeout(() => sock.message(frame(at)), at);
    },
  };
}

async function run(p, ms) {
  for (let t = 0; t < ms; t += 50) {
    p.clock.advance(50);
    await settle(4);
  }
}

test('the pit state is read while the sim runs or a key was pressed, and not at rest', async () => {
  const p = startPage();
  await run(p, 1000);
  assert.equal(p.reads(), 1, 'read once when the port is known');
  // [what, step, ms, least reads, most reads]
  const rows = [
    ['a minute at rest', () => {}, 60000, 0, 0],
    ['the sim running for 3 s', () => p.race(3000), 3000, 15, 21],
    ['a minute after its frames stop', () => {}, 60000, 1, 11],
    ['a key at rest: until its hold is over', () => p.page.hook('dec'), 10000, 15, 25],
    ['a minute more at rest', () => {}, 60000, 0, 0],
  ];
  for (const [what, step, ms, least, most] of rows) {
    const before = p.reads();
    step();
    await run(p, ms);
    const got = p.reads() - before;
    assert.ok(got >= least && got <= most, what + ': ' + got + ' reads');
  }
  p.page.stop();
});
