'use strict';
// The Battle Card's choice of cars and its memories, over the cases where a wrong answer
// would show the wrong car, hide a fight or tell a gain as a loss.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const B = require(path.join(UI, 'battle/battle_logic.js'));
const BF = require(path.join(UI, 'battle/battle_features.js'));

const LAP = 100;
const MINUS = '\u2212';

// A car `gap` seconds ahead (+) or behind (-) of the driver on the same lap; `laps` more
// laps done (+) or fewer (-).
function car(idx, gap, extra = {}) {
  const est = 50 + gap;
  return Object.assign({
    idx, number: String(idx), name: 'Driver Number ' + idx, class_id: 1, class_name: 'GT3', class_position: idx,
    pit_status: 'track', est_time_s: est, est_lap_s: LAP, ref_lap_s: LAP, lap_dist_pct: est / LAP, completed_laps: 10,
    lap: 11, last_lap_s: 101,
  }, extra);
}
function frame(others, extra = {}) {
  return Object.assign({
    type: 'frame', t: 500, player_idx: 0, player_mode: 'in_car',
    session: { session_type: 'Race', session_id: 1, session_num: 0, change: 0 },
    cars: [car(0, 0, { name: 'Me Myself' })].concat(others),
  }, extra);
}
const st = (over = {}) => {
  const o = Object.assign({}, over);
  o.features = Object.assign({}, over.features);
  return BF.normalize(o);
};
const sides = (v) => v.rows.map((r) => r.side + ':' + r.idx);

test('which cars the card shows', () => {
  const cases = [
    ['2.9 s ahead and 3.2 s behind: one row, ahead', frame([car(1, 2.9), car(2, -3.2)]), {}, ['ahead:1'], false],
    ['the car behind closes to 2.8 s: stacked, ahead above behind', frame([car(1, 2.9), car(2, -2.8)]), {},
      ['ahead:1', 'behind:2'], true],
    ['the nearest on each side wins', frame([car(1, 2.9), car(3, 1.2), car(2, -2.8)]), {}, ['ahead:3', 'behind:2'], true],
    ['a race, Classes shown off, Same class: a car a lap down is never shown',
      frame([car(1, 1.5, { completed_laps: 9, lap: 10 })]), { features: { show_classes: false } }, [], false],
    ['the same car with Classes shown on', frame([car(1, 1.5, { completed_laps: 9, lap: 10 })]), {}, ['ahead:1'], false],
    ['Only faster class cars in a single-class field: never', frame([car(1, 1.5), car(2, -1)]),
      { features: { faster_class_only: true } }, [], false],
    ['another class is skipped with Classes shown off unless Any class',
      frame([car(1, 1, { class_id: 2, ref_lap_s: 90 })]), { features: { show_classes: false } }, [], false],
    ['... and shown with Any class', frame([car(1, 1, { class_id: 2, ref_lap_s: 90 })]),
      { features: { show_classes: false }, watch: 'any' }, ['ahead:1'], false],
    ['an unticked class is not watched', frame([car(1, 1, { class_id: 2 })]), { hidden_class_keys: ['id:2'] }, [], false],
    ['a car in the pits is not a battle', frame([car(1, 1, { pit_status: 'pit_road' })]), {}, [], false],
  ];
  for (const [what, f, s, want, stacked] of cases) {
    const v = B.compute(f, st(s), { now: 0 });
    assert.deepEqual([sides(v), v.stacked], [want, stacked], what);
  }
  const lapped = B.compute(frame([car(1, 1.5, { completed_laps: 9, lap: 10 })]), st(), { now: 0 }).rows[0];
  assert.equal(lapped.lap, 'behind', 'drawn in the lapped colour');
  const skipped = B.compute(frame([car(1, 1.5, { completed_laps: 9, lap: 10 })]), st({ features: { show_classes: false } }), {});
  assert.deepEqual(skipped.skips, [{ idx: 1, cls: 1, gap: 1.5, why: 'lapped' }]);
  assert.equal(skipped.why, 'no car within 3 s');
});

test('never in the pits, the garage or a replay, whatever the gaps', () => {
  const near = [car(1, 0.5), car(2, -0.5)];
  const pits = frame(near);
  pits.cars[0].pit_status = 'pit_road';
  const cases = [
    ['pit lane', pits, 'you are in the pits'],
    ['garage', frame(near, { player_mode: 'garage' }), 'you are in the garage'],
    ['replay', frame(near, { is_replay: true }), 'a replay is playing'],
  ];
  for (const [what, f, why] of cases) {
    const v = B.compute(f, st({ features: { show_garage: true } }), { now: 0, hold: B.holder() });
    assert.deepEqual([v.visible, v.rows.length, v.why], [true, 0, why], what);
  }
});

test('the hold keeps a car 2 s after it leaves the range; another nearest car ends it at once', () => {
  const hold = B.holder();
  const at = (ms, cars) => B.compute(frame(cars), st(), { now: ms, hold });
  assert.deepEqual(sides(at(0, [car(1, 2.5)])), ['ahead:1']);
  const left = at(1000, [car(1, 3.4)]);
  assert.deepEqual([sides(left), left.rows[0].gap], [['ahead:1'], '3.40'], 'held with its live gap');
  assert.deepEqual(sides(at(1999, [car(1, 3.6)])), ['ahead:1']);
  assert.deepEqual(sides(at(2000, [car(1, 3.6)])), [], 'gone 2 s after it left');
  const hold2 = B.holder();
  B.compute(frame([car(1, 2.5)]), st(), { now: 0, hold: hold2 });
  assert.deepEqual(sides(B.compute(frame([car(1, 3.5), car(2, 3.2)]), st(), { now: 500, hold: hold2 })), [],
    'another car nearest: the hold ends');
});

test('trend: ±0.01 s over at least half a second, coloured for the driver', () => {
  const cases = [
    ['a gap growing 0.02 s over 1 s opens', [[0, 1.0], [0.5, 1.01], [1.0, 1.02]], 'opening'],
    ['shrinking closes', [[0, 1.0], [1.0, 0.98]], 'closing'],
    ['0.005 s keeps the last trend', [[0, 1.0], [1.0, 0.98], [2.0, 0.985], [3.0, 0.99]], 'closing'],
    ['too soon to tell', [[0, 1.0], [0.4, 1.2]], ''],
    ['a clock that goes back drops the points before it', [[10, 1.0], [11, 0.9], [5, 1.5], [5.6, 1.6]], 'opening'],
  ];
  for (const [what, pts, want] of cases) {
    const k = B.trendKeeper();
    pts.forEach(([t, g]) => k.feed(7, t, g));
    assert.equal(k.get(7), want, what);
  }
  assert.deepEqual([B.toneOf('ahead', 'opening'), B.toneOf('behind', 'opening'), B.toneOf('ahead', 'closing'),
    B.toneOf('behind', '')], ['bad', 'good', 'good', 'even']);
  const k = B.trendKeeper();
  k.feed(1, 0, 1.2);
  k.feed(1, 1, 1.1);
  const row = B.compute(frame([car(1, 1.1)]), st(), { now: 0, trend: k }).rows[0];
  assert.deepEqual([row.arrow, row.tone], ['\u25B2', 'good']);
});

test('sector chips: the last 4 of 7 wrap round the line, the ones before it from the last lap', () => {
  const sec = {
    starts: [0, 0.14, 0.28, 0.42, 0.56, 0.7, 0.84], at: 1,
    mine: [30.1, null, null, null, null, null, null],
    myLast: [30.3, 20, 20, 20, 21.5, 19.9, 18],
    latest: () => [30.0, 20, 20, 20, 21.2, 20.1, 18],
  };
  const chips = B.sectorChips(sec, 5, true);
  assert.deepEqual(chips.map((c) => [c.label, c.text, c.tone]),
    [['S5', '+0.300', 'bad'], ['S6', MINUS + '0.200', 'good'], ['S7', '0.000', 'even'], ['S1', '+0.100', 'bad']]);
  assert.equal(B.sectorChips(sec, 5, false).length, 7, 'all of them without the switch');
  assert.equal(B.sectorChips(sec, 5, false)[1].text, '\u2013', 'a sector not yet driven this lap');
});

test('the end-of-lap pop-up: nothing for the first line, then the gain on the car ahead', () => {
  const k = B.popupKeeper();
  const feed = (laps, gapAhead, nowMs) => {
    const f = frame([car(1, gapAhead)]);
    f.cars[0].completed_laps = laps;
    const me = f.cars[0];
    const near = B.nearest(f, me, st(), []);
    return k.feed({ me, blocked: '', why: '', near, nowMs, popupGapS: 4, popupTimeS: 4 });
  };
  assert.equal(feed(10, 1.5, 0), null, 'joining: the count and the gaps remembered, no pop-up');
  assert.equal(feed(10, 1.6, 50000), null, 'no line crossed');
  const p = feed(11, 1.2, 100000);
  assert.deepEqual(p.rows.map((r) => [r.side, r.num, r.text, r.word, r.tone, r.src]),
    [['ahead', '1', MINUS + '0.300', 'GAINED', 'good', 'gap']]);
  assert.equal(k.current(103999).lap, 11);
  assert.equal(k.current(104000), null, 'shown for popup_time_s');
  const q = feed(12, 1.5, 200000);
  assert.deepEqual(q.rows.map((r) => [r.text, r.word, r.tone]), [['+0.300', 'LOST', 'bad']], 'the car ahead pulled away');
});

test('short names', () => {
  const cases = [['Nadia Okafor', 'N. Okafor'], ['max de la Cruz', 'M. de la Cruz'], ['Prince', 'Prince'], ['Car #12', 'Car #12'],
    ['  ', '']];
  for (const [name, want] of cases) assert.equal(B.shortName(name), want, name);
});
