'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const F = require(path.join(UI, 'blindspot/blindspot_features.js'));
const L = require(path.join(UI, 'blindspot/blindspot_logic.js'));

const TRACK = 4600;
// A sample with the driver (car 0) at 0.5 and the others `m` metres ahead (negative: behind).
function sample(side, ahead, extra) {
  const cars = [[0, 0.5, false]].concat(Object.entries(ahead || {}).map(([car, m]) => [Number(car), 0.5 + m / TRACK, false]));
  return Object.assign({ t: 1, side, me: 0, cars, trackM: TRACK, skip: [] }, extra);
}
const near = (a, b, msg) => assert.ok(Math.abs(a - b) < 1e-6, `${msg}: ${a} vs ${b}`);

test('candidates: within 5.1 m, nearest first, across the line; pits and skipped cars left out', () => {
  const s = sample(1, { 1: 5.0, 2: -2, 3: 5.2, 4: 1, 5: -1 }, { skip: [5] });
  s.cars.push([6, 0.5, true]);
  s.cars.push([7, 0.9999, false]);
  assert.deepEqual(L.candidates(s).map((c) => c.car), [4, 2, 1]);
  const line = { me: 0, trackM: TRACK, cars: [[0, 0.9995, false], [1, 0.0001, false]] };
  near(L.candidates(line)[0].d, 0.0006 * TRACK, 'ahead across the line');
  assert.deepEqual(L.candidates({ me: 0, trackM: 0, cars: [[0, 0.5], [1, 0.5]] }), []);
});

test('the tracker: sides, picks, clearing and fading', () => {
  const cases = [
    ['side 4 with two cars and no history: centred blocks, 3-WIDE', [[4, { 1: 1, 2: -1 }]],
      { left: ['red', [null]], right: ['red', [null]], three: true }],
    ['a car 5.0 m ahead while the spotter says clear: no wall lights', [[1, { 1: 5.0 }]],
      { left: ['idle', []], right: ['idle', []], three: false }],
    ['a car left, then a second on the right: the first stays left', [[2, { 1: 1 }], [4, { 1: 1, 2: -2 }]],
      { left: ['red', [1]], right: ['red', [2]], three: true }],
    ['one left, then two left', [[2, { 1: 1 }], [5, { 1: 1, 2: -2 }]],
      { left: ['red', [1, 2]], right: ['idle', []], three: false }],
    ['the car moves from the left to the right side word: picked on the right only once remembered there',
      [[2, { 1: 1 }], [3, { 1: 1 }]], { left: ['red', [1]], right: ['red', [null]], three: false }],
    ['reported once, clear twice: still red', [[2, { 1: 1 }], [1, { 1: 2 }], [1, { 1: 3 }]],
      { left: ['red', [1]], right: ['idle', []], three: false }],
    ['the third clear reading: CLEAR', [[2, { 1: 1 }], [1, {}], [1, {}], [1, {}]],
      { left: ['clear', []], right: ['idle', []], three: false }]
  ];
  for (const [name, steps, want] of cases) {
    const tr = L.tracker();
    let snap;
    steps.forEach(([side, ahead], i) => { snap = tr.step(sample(side, ahead), 1000 + i * 16); });
    for (const k of ['left', 'right']) {
      assert.deepEqual([snap[k].mode, snap[k].blocks.map((b) => b.car)], want[k], `${name}: ${k}`);
    }
    assert.equal(snap.three, want.three, `${name}: three`);
  }
});

test('a clear side holds 1 s, then fades out by 1.4 s; the second block is marked', () => {
  const tr = L.tracker();
  tr.step(sample(5, { 1: 1, 2: -2 }), 0);
  const red = tr.snapshot(0);
  assert.deepEqual(red.left.blocks.map((b) => b.second), [false, true]);
  [1, 1, 1].forEach((side, i) => tr.step(sample(side, {}), 100 + i * 100));
  const off = 300;
  const fades = [[off + 500, 1], [off + 1000, 1], [off + 1200, 0.5], [off + 1399, 0.0025]];
  for (const [t, fade] of fades) {
    const s = tr.snapshot(t);
    assert.equal(s.left.mode, 'clear', String(t));
    near(s.left.fade, fade, String(t));
  }
  assert.equal(tr.snapshot(off + 1400).left.mode, 'idle');
});

test('a spotter sample takes the track length and the skip list of the last frame', () => {
  const tr = L.tracker();
  tr.fromFrame({ type: 'frame', player_idx: 0, track_length_m: TRACK, cars: [
    { idx: 0, lap_dist_pct: 0.5, pit_status: 'track' }, { idx: 1, lap_dist_pct: 0.5, pit_status: 'track' },
    { idx: 2, lap_dist_pct: 0.5, pit_status: 'track', is_pace_car: true }] });
  const snap = tr.step({ side: 2, me: 0, cars: [[0, 0.5, false], [2, 0.5001, false], [1, 0.5002, false]] }, 0);
  assert.deepEqual(snap.left.blocks.map((b) => b.car), [1], 'the pace car is skipped');
});

test('blocks sit on the wall by distance and slide between samples 17 ms behind', () => {
  const spans = [[0, 0.25, 0.75], [4.6, 0, 0.25], [-4.6, 0.75, 1], [2.3, 0, 0.5], [9.2, null, null]];
  for (const [d, top, bottom] of spans) {
    const s = L.blockSpan(d);
    if (top === null) assert.equal(s, null, String(d));
    else {
      near(s.top, top, `${d} top`);
      near(s.bottom, bottom, `${d} bottom`);
    }
  }
  const tr = L.tracker();
  tr.step(sample(2, { 1: 0 }), 1000);
  tr.step(sample(2, { 1: 2 }), 1100);
  near(tr.snapshot(1067).left.blocks[0].d, 1, 'half way at now - 17');
  near(tr.snapshot(5000).left.blocks[0].d, 2, 'never past the newest');
  assert.equal(tr.moving(1067), true);
  assert.equal(tr.moving(5000), false);
});

test('samples that move no block do not animate the walls', () => {
  const cases = [
    ['nothing beside', [[1, {}], [1, {}]]],
    ['a car beside that keeps its place', [[2, { 1: 1 }], [2, { 1: 1 }]]],
    ['the spotter says left with no car near', [[2, {}], [2, {}]]]
  ];
  for (const [name, steps] of cases) {
    const tr = L.tracker();
    steps.forEach(([side, ahead], i) => tr.step(sample(side, ahead), 1000 + i * 16));
    assert.equal(tr.moving(1020), false, name);
  }
  const tr = L.tracker();
  const a = tr.step(sample(2, { 1: 1 }), 1000);
  assert.equal(L.sameSnap(tr.step(sample(2, { 1: 1 }), 1016), a), true, 'the same walls');
  tr.step(sample(2, { 1: 2 }), 1032);
  assert.equal(L.sameSnap(tr.snapshot(1100), a), false, 'the block moved');
});

test('the view: the gap capped to the room, walls about the centre, hidden without a session', () => {
  const st = F.normalize({ bar_gap_px: 1300, bar_w: 40, right_w: 50, left_dy: 10 });
  const v = L.compute(st, { sample: true, room: 1000 });
  assert.equal(v.gap, 1000 - 40 - 50 - 24);
  assert.deepEqual(v.walls.left, { x: 760 - 443 - 40, y: 420 - 150 + 10, w: 40, h: 300 });
  assert.deepEqual(v.walls.right, { x: 760 + 443, y: 270, w: 50, h: 300 });
  assert.equal(L.compute(st, { sample: true }).gap, 1300);
  assert.equal(L.compute(st, {}).why, L.NO_SESSION);
  const pace = { type: 'frame', player_idx: 0, cars: [{ idx: 0, is_pace_car: true }] };
  assert.equal(L.compute(st, { frame: pace }).why, L.NO_SESSION);
  assert.deepEqual([L.compute(F.normalize({ features: { show_bg: false } }), { sample: true }).bg,
    L.compute(F.normalize({ features: { use_shared_bg_opacity: true } }), { sample: true, sharedBg: 35 }).bg,
    L.compute(st, { sample: true, sharedBg: 35 }).bg], [0, 35, 70]);
});

test('the section: former wall size, mirrored walls, the gap limit', () => {
  const cases = [
    [{ bar_w: 26, bar_h: 230, right_w: 26, right_h: 230 }, [46, 300, 46, 300]],
    [{ bar_w: 26, bar_h: 230, right_w: 30, right_h: 230 }, [46, 300, 30, 230]],
    [{ bar_w: 60, bar_h: 400, left_dy: 20, features: { mirrored: true } }, [60, 400, 60, 400]],
    [{ bar_w: 500, bar_h: 'x' }, [80, 300, 46, 300]]
  ];
  for (const [raw, want] of cases) {
    const n = F.normalize(raw);
    assert.deepEqual([n.bar_w, n.bar_h, n.right_w, n.right_h], want, JSON.stringify(raw));
  }
  assert.equal(F.normalize({ left_dy: 20, features: { mirrored: true } }).right_dy, 20);
  assert.equal(F.normalize({ bar_gap_px: 1400 }).bar_gap_px, 1320);
});

test('one tone per side turning red from none, only while shown with sound on', () => {
  const V = require(path.join(UI, 'blindspot/blindspot_view.js'));
  const tones = [];
  const watch = V.redWatch((side) => tones.push(side));
  const snap = (l, r) => ({ left: { mode: l }, right: { mode: r } });
  watch(snap('idle', 'idle'), true);
  watch(snap('red', 'idle'), true);
  watch(snap('red', 'idle'), true);
  watch(snap('red', 'red'), true);
  watch(snap('clear', 'red'), true);
  watch(snap('red', 'red'), true);
  watch(snap('idle', 'idle'), false);
  watch(snap('red', 'idle'), false);
  assert.deepEqual(tones, ['left', 'right', 'left']);
});

test('move mode: a grip resizes, a wall moves the gap by twice the movement; mirrored moves both', () => {
  const V = require(path.join(UI, 'blindspot/blindspot_view.js'));
  const geo = F.geometry(F.normalize({}));
  const cases = [
    ['left grip outward and down', ['grip', 'left', -10, 20, false], { bar_w: 56, bar_h: 320 }],
    ['right wall outward and up', ['wall', 'right', 15, -30, false], { bar_gap_px: 510, right_dy: -30 }],
    ['left wall inward, mirrored', ['wall', 'left', 20, 5, true], { bar_gap_px: 440, left_dy: 5, right_dy: 5 }],
    ['clamped', ['grip', 'right', 500, 900, false], { right_w: 80, right_h: 500 }]
  ];
  for (const [name, [kind, side, dx, dy, mirrored], changed] of cases) {
    assert.deepEqual(V.dragged(geo, kind, side, dx, dy, mirrored), Object.assign({}, geo, changed), name);
  }
  assert.equal(V.wantUrl({ protocol: 'ombrik:' }, 9001), 'http://127.0.0.1:9001/ombrik/blindspot/want');
  assert.equal(V.wantUrl({ protocol: 'http:' }, 9001), '/ombrik/blindspot/want');
});
