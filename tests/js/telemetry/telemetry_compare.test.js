'use strict';
// Two stored laps compared by lap distance: where and why lap A loses time against B,
// the warnings and refusals the page shows, the read-out under the cursor, and the
// library and A / B choice the page builds from the stored laps.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { UI, reference, CORNERS } = require('./telemetry_fixture.js');
const C = require(path.join(UI, 'telemetry', 'telemetry_compare.js'));

// Lap A brakes 10.6 m before B at T1 and where B does at T2.
const EARLY_T1 = [110, CORNERS[1].brake];

test('a lap braking early into T1 loses its time there, and says so', () => {
  const B = reference({ id: 'b' });
  const A = reference({ id: 'a', name: 'Early' }, EARLY_T1);
  const c = C.compare(A, B, {});
  assert.equal(c.ok, true);
  assert.equal(c.warn, '');
  assert.equal(c.len, 2000);
  assert.equal(c.channels.dt.length, C.K + 1);
  for (const ch of ['speed', 'throttle', 'brake', 'steer', 'gear']) {
    assert.deepEqual(c.channels[ch].map((s) => s.length), [C.K + 1, C.K + 1], ch);
  }
  const t1 = c.corners.find((r) => r.id === 'T1');
  assert.deepEqual([t1.brakeB, t1.brakeA, t1.diffM, t1.brakeWord], [121, 110, -11, '11 m early']);
  assert.ok(t1.timeS > 0.005, `T1 lost ${t1.timeS}`);
  const t2 = c.corners.find((r) => r.id === 'T2');
  assert.ok(Math.abs(t2.timeS) <= 0.005, `T2 ${t2.timeS}`);
  assert.equal(c.top.length, 1);
  assert.deepEqual(c.top[0], { id: 'T1', pct: t1.pct, timeS: t1.timeS, time: '+' + t1.timeS.toFixed(3) + ' s',
    reasons: 'A brakes 11 m earlier than B.', tip: 'Brake later: aim for the 121 m board.' });
  // The lap's loss sits in T1: A is behind at the line by about what T1 cost.
  assert.ok(Math.abs(c.delta - t1.timeS) < 0.02, `${c.delta} vs ${t1.timeS}`);
  assert.ok(c.pulse.some((s) => s.tone === 'loss') && !c.pulse.some((s) => s.tone === 'gain'));
  assert.equal(c.map, null, 'no positions in either file');

  // Swapped, B is the one that loses nothing: no place where the early lap loses.
  const back = C.compare(B, A, {});
  assert.deepEqual(back.top, []);
  assert.ok(Math.abs(back.delta + c.delta) < 0.002, `${back.delta} vs ${c.delta}`);
});

test('what the page shows instead of a comparison, and when it still compares', () => {
  const B = reference({ id: 'b' });
  const noLen = { length_m: null };
  const cases = [
    ['no lap A', [null, B, {}], { ok: false, why: 'Pick Lap A and Lap B.' }],
    ['no lap B', [B, undefined, {}], { ok: false, why: 'Pick Lap A and Lap B.' }],
    ['a file that is not a lap', [{ meta: {}, data: { speed: [1, 2] } }, B, {}],
      { ok: false, why: 'One of the laps could not be read.' }],
    ['no length in either file nor the session', [reference(noLen), reference(noLen), {}],
      { ok: false, why: 'The track length is not in these files, so the laps cannot be lined up by distance.', warn: '' }],
  ];
  for (const [what, args, want] of cases) assert.deepEqual(C.compare(...args), want, what);

  // The session's length lines up two files without one; A's own length is used when B has none.
  const withSession = C.compare(reference(noLen), reference(noLen), { length_m: 2100 });
  assert.deepEqual([withSession.ok, withSession.len, withSession.delta], [true, 2100, 0]);
  assert.equal(C.compare(reference({ length_m: 1990 }), reference(noLen), { length_m: 2100 }).len, 1990);

  const other = reference({ track: 'Other Ring', track_id: 8 });
  const two = C.compare(other, B, {});
  assert.equal(two.ok, true);
  assert.equal(two.warn, 'These laps are from different tracks (Other Ring / Test Ring): the comparison will not line up.');
  assert.equal(two.channels.speed[0].length, C.K + 1);
  assert.equal(C.compare(reference({ track: '', track_id: null }), B, {}).warn,
    'These laps are from different tracks (? / Test Ring): the comparison will not line up.');
});

test('the read-out under the cursor: both laps and their difference at the nearest point', () => {
  const B = reference({ id: 'b' });
  const A = reference({ id: 'a' }, EARLY_T1);
  const c = C.compare(A, B, {});
  // 115 m: A is already braking, B is not yet.
  const r = C.readout(c, 115 / 2000);
  assert.equal(r.m, 115);
  const row = (n) => r.rows.find((x) => x.name === n);
  assert.deepEqual(row('Brake'), { name: 'Brake', a: '90 %', b: '0 %', diff: '+90 %' });
  assert.deepEqual(row('Throttle'), { name: 'Throttle', a: '0 %', b: '100 %', diff: '\u2212100 %' });
  assert.equal(row('Gear').diff, '0');
  assert.deepEqual(row('Steering'), { name: 'Steering', a: '\u2014', b: '\u2014', diff: '\u2014' });
  assert.match(r.delta.text, /^\+0\.\d{3} s$/);
  assert.equal(C.readout(c, 2).i, C.K, 'past the line: the last point');
  assert.equal(C.readout({ ok: false }, 0.5), null);
});

test('the library: groups by track then car, laps fastest first, a lap without a time last', () => {
  const metas = [
    { id: 'z1', name: 'Quick', track: 'Zandvoort', car: 'MX-5', lap_s: 100 },
    { id: 's2', name: 'Untimed', track: 'Spa', car: 'MX-5', lap_s: null },
    { id: 's1', name: 'Slow', track: 'Spa', car: 'MX-5', lap_s: 140.5, driver: 'Ana', source: 'csv',
      created: new Date(2026, 0, 5, 23, 30).getTime() },
    { id: 'g1', name: 'Kept', track: 'spa', car: 'Audi GT3', lap_s: 138, source: 'ombrik' },
    { id: 'u1', name: '', lap_s: 90 },
    { name: 'no id' }, null,
  ];
  const lib = C.library(metas);
  assert.deepEqual(lib.map((g) => [g.title, g.laps.map((l) => l.id)]), [
    ['spa \u00b7 Audi GT3', ['g1']],
    ['Spa \u00b7 MX-5', ['s1', 's2']],
    ['Unknown track \u00b7 Unknown car', ['u1']],
    ['Zandvoort \u00b7 MX-5', ['z1']],
  ]);
  const slow = lib[1].laps[0];
  assert.deepEqual([slow.driver, slow.name, slow.lapText, slow.date, slow.source], ['Ana', 'Slow', '2:20.500', '2026-01-05', '.csv']);
  assert.deepEqual([lib[0].laps[0].source, lib[1].laps[1].lapText, lib[2].laps[0].name], ['Ombrik', '\u2013', 'Reference']);
  assert.deepEqual(C.library(null), []);
});

test('a stored choice counts only for laps still on this PC', () => {
  const metas = [{ id: 'a1' }, { id: 'b1' }];
  const cases = [
    [{ a: 'a1', b: 'b1' }, { a: 'a1', b: 'b1' }],
    [{ a: 'gone', b: 'b1' }, { a: '', b: 'b1' }],
    [{ a: 'a1', b: 5 }, { a: 'a1', b: '' }],
    [null, { a: '', b: '' }],
  ];
  for (const [raw, want] of cases) assert.deepEqual(C.choice(raw, metas), want, JSON.stringify(raw));
  assert.deepEqual(C.choice({ a: 'a1' }, null), { a: '', b: '' });
});

test('dates are the local day', () => {
  assert.equal(C.dateText(new Date(2026, 11, 31, 0, 0, 1).getTime()), '2026-12-31');
  for (const v of [null, undefined, 'x', NaN, 1e20]) assert.equal(C.dateText(v), '', String(v));
});
