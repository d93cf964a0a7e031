'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const L = require(path.join(UI, 'runtime/fuel_logic.js'));
const Steady = require(path.join(UI, 'fuel/fuel_steady.js'));

const close = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-6, `${what}: ${a} vs ${b}`);

test('the steady rule', () => {
  const cases = [['inside the dead band', 3.0, 3.05, 3.0], ['past it, by the slew', 3.0, 3.3, 3.075], ['down', 3.0, 2.5, 2.925],
    ['nothing shown yet', null, 3.3, 3.3], ['no target', 3.0, null, null]];
  for (const [what, shown, target, want] of cases) {
    const got = Steady.step(shown, target);
    if (want === null) assert.equal(got, null, what);
    else close(got, want, what);
  }
  const frame = { source: 'live', session: { session_id: 1, session_num: 2 }, player_idx: 3 };
  const mem = {};
  const apply = (fuel, burn, est, fr) => Steady.apply({ fuel_laps: 7 }, fr || frame, fuel, burn, est, false, L.perLap, mem);
  assert.deepEqual(apply({ laps_clean_l: [2, 2, 2] }, 3, false), { burn: 2, est: false }, 'clean laps win');
  assert.deepEqual(apply({ laps_clean_l: [], est_steady_l: 3.0 }, 2.8, true), { burn: 3.0, est: true }, 'the warmed-up estimate');
  assert.deepEqual(apply({ est_steady_l: 3.05 }, 2.8, true), { burn: 3.0, est: true }, 'smoothed');
  assert.deepEqual(apply({ est_steady_l: null }, 2.8, true), { burn: null, est: false }, 'not warmed up yet');
  assert.equal(mem.shown, null, 'no estimate in use clears the memory');
  assert.deepEqual(apply({ est_steady_l: 3.3 }, 2.8, true, Object.assign({}, frame, { source: 'sample' })), { burn: 3.3, est: true },
    'no smoothing off a live feed');
  const broken = Steady.apply({}, frame, { laps_clean_l: [1] }, 2.5, true, false, () => { throw new Error('x'); }, mem);
  assert.deepEqual(broken, { burn: 2.5, est: true }, 'an error leaves the burn as it came');
});
