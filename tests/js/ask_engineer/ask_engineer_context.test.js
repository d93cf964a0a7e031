'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const C = require(path.join(UI, 'ask_engineer/ask_engineer_context.js'));
const X = require('./answers_fixture.js');

const field = X.field;

const long = (i) => `Driver number ${i} with a very long family name indeed`;

test('no data, and a small race packed in full', () => {
  assert.equal(C.contextFull(null), '{"s":null,"me":null}');
  assert.equal(C.contextFull({ player_idx: 3, cars: [] }), '{"s":null,"me":null}');
  const f = X.frame();
  f.cars[0].lap_dist_pct = 0.95;
  f.cars[1].lap_dist_pct = 0.02; // just over the line: ahead of me, on my lap
  f.cars[1].lap = 19;
  f.cars[3].lap = 19; // half a lap behind me and a lap up
  f.cars[2].lap_dist_pct = 0.9;
  f.cars[3].lap_dist_pct = 0.5;
  f.cars[0].on_pit_road = false;
  const got = JSON.parse(C.contextFull(f));
  assert.deepEqual(got.s, { type: 'Race', track: 'Long Track', layout: null, time_left_s: 1865, laps: 20, laps_left: 3, air_c: 21.6,
    track_c: 30.4, wet: 1, flag: 'Green', running: 4, cls: 'GT3', cls_cars: 2 });
  assert.deepEqual(got.me, { pos: 3, cls_pos: 2, lap: 18, last: 91.23, best: 90.5, delta: -0.23, fuel_l: 9.1, burn_l: 2.6,
    fuel_laps: 3.5, to_end_l: 9.1, to_end_plus1_l: 11.7, tyre: 'Soft', tyre_laps: null, stops: null, pit_lap: null, inc: 4,
    pit_road: false, mode: 'in_car', repair_s: null, fast_repairs: null });
  assert.deepEqual(got.tr.ahead.map((r) => [r.name, r.gap_s, r.laps]), [['Bo Lee', 6.3, 0]]);
  assert.deepEqual(got.tr.behind.map((r) => [r.name, r.gap_s, r.laps]), [['Cy Fox', -4.5, null], ['Dee Park', -40.5, 1]]);
  assert.deepEqual(got.st.map((r) => [r.p, r.name, r.me]), [[1, 'Bo Lee', false], [2, 'Ana Ruiz', true]]);
});

test('63 long-named cars: valid, within 6,000 characters, names cut to 28', () => {
  const text = C.contextFull(field(long, 'GT3 Pro-Am Endurance Cup'));
  assert.ok(text.length <= C.MAX_CHARS, String(text.length));
  const got = JSON.parse(text);
  assert.equal(got.s.running, 63);
  // Top five of the class, then the cars next to me (P10, me in P11, P12).
  assert.deepEqual(got.st.map((r) => r.p), [1, 2, 3, 4, 5, 10, 11, 12]);
  assert.equal(got.st[6].me, true);
  assert.equal(got.st[0].name, long(0).slice(0, 28));
  // Three each way by the shortest way round.
  assert.equal(got.tr.ahead.length, 3);
  assert.equal(got.tr.behind.length, 3);
  const gaps = got.tr.ahead.map((r) => r.gap_s).concat(got.tr.behind.map((r) => -r.gap_s));
  assert.ok(gaps.every((g) => g >= 0 && g <= 45), JSON.stringify(gaps));
});

test('too long: fewer standings, then one car each way, then no standings, then no traffic; never a cut text', () => {
  const cases = [
    // [class name length, track name length, standings rows, traffic each way, what is left]
    [500, 10, 8, 3, ['s', 'me', 'tr', 'st']],
    [600, 10, 3, 3, ['s', 'me', 'tr', 'st']],
    [700, 10, 3, 1, ['s', 'me', 'tr', 'st']],
    [1200, 1500, null, 1, ['s', 'me', 'tr']],
    [1200, 3000, null, null, ['s', 'me']],
  ];
  for (const [clsLen, trackLen, stRows, trRows, keys] of cases) {
    const f = field(long, 'C'.repeat(clsLen));
    f.track_name = 'T'.repeat(trackLen);
    const name = `${clsLen}/${trackLen}`;
    const text = C.contextFull(f);
    assert.ok(text.length <= C.MAX_CHARS, `${name}: ${text.length}`);
    const got = JSON.parse(text);
    assert.deepEqual(Object.keys(got), keys, name);
    assert.equal(got.s.track.length, trackLen, name);
    if (stRows !== null) assert.equal(got.st.length, stRows, name);
    // Cut down, the standings keep the cars next to me.
    if (stRows === 3) assert.deepEqual(got.st.map((r) => r.p), [10, 11, 12], name);
    if (trRows !== null) assert.deepEqual([got.tr.ahead.length, got.tr.behind.length], [trRows, trRows], name);
  }
  // The session alone too long: its texts are shortened, the pack stays whole JSON.
  const f = field(long, 'GT3');
  f.track_name = 'T'.repeat(7000);
  f.track_config = '"'.repeat(7000);
  const text = C.contextFull(f);
  assert.ok(text.length <= C.MAX_CHARS, String(text.length));
  const got = JSON.parse(text);
  assert.deepEqual([Object.keys(got), got.s.track.length, got.s.layout.length, got.s.cls], [['s', 'me'], 60, 60, 'GT3']);
});

test('the conversation key changes with the session', () => {
  const cases = [
    [{ session: { change: 4, session_num: 2 }, track_name: 'Long Track' }, '4|2|Long Track'],
    [{ session: { session_num: 0 } }, '|0|'],
    [{}, '||'],
    [null, '||'],
  ];
  for (const [f, want] of cases) assert.equal(C.sessionKey(f), want);
});
