'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const F = require(path.join(UI, 'gforce/gforce_features.js'));
const L = require(path.join(UI, 'gforce/gforce_logic.js'));
const V = require(path.join(UI, 'gforce/gforce_view.js'));

const live = { player_idx: 3, player_mode: 'in_car', lat_accel_ms2: 0, long_accel_ms2: 0 };

// A redraw is skipped when the signed view is unchanged: whatever changes the trail a
// sample leaves must change the signature, and what leaves the meter as it was must not.
test('the signed view changes exactly when the trail or the readouts do', () => {
  const cases = [
    // [what happens after 90 samples at 64 a second (times exact in binary; the trail is
    // full, its last ten points alike), whether the signature changes]
    ['the next sample: one point in, the oldest out', (m) => m.sample(-2, 1, 10 + 90 / 64), true],
    ['the next sample at the same reading: the dot stays, the trail moves on', (m) => m.sample(-3, 1, 10 + 90 / 64), true],
    ['a sample at the same time again', (m) => m.sample(-9, 0, 10 + 89 / 64), false],
    ['a jump back in time clears the trail', (m) => m.sample(-5, 0, 2), true],
    ['a peak reset', (m) => m.resetNow(), true],
    ['nothing', () => {}, false]
  ];
  const settings = F.normalize({ smoothing: 3, trail_s: 1 });
  for (const [name, step, changes] of cases) {
    const m = L.tracker(() => settings);
    for (let i = 0; i < 90; i++) m.sample(i < 80 ? -(i % 7) : -3, i < 80 ? (i % 5) / 2 : 1, 10 + i / 64);
    const sign = () => JSON.stringify(V.signView(L.compute(m.state(), settings, { frame: live })));
    const before = sign();
    step(m);
    assert.equal(sign() !== before, changes, name);
  }
});
