'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const L = require(path.join(UI, 'ask_engineer/ask_engineer_logic.js'));
const G = require(path.join(UI, 'ask_engineer/ask_engineer_gate.js'));
const { fakeClock } = require('../fakes.js');

// A race frame: me (idx 1) on `lap`, with the fuel and session given.
function frame(over = {}) {
  const f = {
    player_idx: 1, player_mode: 'in_car', car_left_right: 'off',
    session: Object.assign({ session_type: 'Race', laps_total: 30, flags: 0x4, session_num: 1 }, over.session),
    fuel: Object.assign({ level_l: 60, est_per_lap_l: 2.5, tank_l: 60 }, over.fuel),
    cars: [Object.assign({ idx: 1, lap: 10, completed_laps: 9, position: 4 }, over.me), ...(over.others || [])],
  };
  for (const k of ['player_mode', 'car_left_right']) if (k in over) f[k] = over[k];
  return f;
}

test('race data: fuel, laps to go, gaps, position, flag, language', () => {
  const fuelCases = [
    [{ level_l: 9.1, est_per_lap_l: 2.6 }, { per_lap_l: 2.6, laps: 9.1 / 2.6 }],
    // No estimate: the last five positive laps (the first and the zero are left out).
    [{ level_l: 10, est_per_lap_l: 0, laps_used_l: [9, 2, 0, 2, 3, 2, 1, -1] }, { per_lap_l: 2, laps: 5 }],
    [{ level_l: 10, est_per_lap_l: null, laps_used_l: [] }, { per_lap_l: null, laps: null }],
    [{ level_l: null, est_per_lap_l: 2 }, { level_l: null, laps: null }],
    [{ level_l: 0, est_per_lap_l: 2 }, { level_l: 0, laps: 0 }],
  ];
  for (const [fuel, want] of fuelCases) {
    const got = L.fuel({ fuel });
    for (const k of Object.keys(want)) assert.equal(got[k], want[k], `${JSON.stringify(fuel)} ${k}`);
  }
  const leftCases = [
    [{ laps_total: 20 }, { lap: 18 }, { laps: 3, by: 'laps' }],
    [{ laps_total: 20 }, { lap: 0 }, { laps: 20, by: 'laps' }],
    [{ laps_total: 20 }, { lap: 25 }, { laps: 0, by: 'laps' }],
    // No lap limit (the sim's 32767): on time, with my lap time from the fuel, my last or my best.
    [{ laps_total: 32767, time_remaining_s: 900 }, { lap: 3, last_lap_s: 100 }, { laps: 10, by: 'time' }],
    [{ laps_total: 32767, time_remaining_s: 900 }, { lap: 3, best_lap_s: 90 }, { laps: 11, by: 'time' }],
    [{ laps_total: 0, time_remaining_s: 604800 }, { lap: 3, last_lap_s: 100 }, null],
    [{ laps_total: null, time_remaining_s: 900 }, { lap: 3 }, null],
  ];
  for (const [session, me, want] of leftCases) {
    const got = L.lapsLeft(frame({ session, me, fuel: { my_lap_s: null } }));
    if (want === null) assert.equal(got, null, JSON.stringify(session));
    else assert.deepEqual([got.laps, got.by], [want.laps, want.by], JSON.stringify([session, me]));
  }
  // Gaps: my own when given; else from the estimated times, the nearest each way round a
  // 100 s lap; pace cars, cars in the pits and cars without estimates are left out.
  const est = (idx, t, over) => Object.assign({ idx, est_time_s: t, est_lap_s: 100 }, over);
  const others = [est(2, 53), est(3, 48.5, { on_pit_road: true }), est(4, 49, { is_pace_car: true }), est(5, 47),
    est(6, 95), est(7, 10, { est_lap_s: null }), est(8, 45, { pit_status: 'garage' })];
  const gapCases = [
    [{ gap_ahead_s: 1.5, gap_behind_s: 2.5 }, { ahead: 1.5, behind: 2.5 }],
    [{ est_time_s: 50, est_lap_s: 100 }, { ahead: 3, behind: 3 }],
    [{ gap_ahead_s: 0, est_time_s: 50, est_lap_s: 100 }, { ahead: 3, behind: 3 }],
    // Across the line: the car at 95 s is 7 s behind me at 2 s, not 93 s ahead.
    [{ est_time_s: 2, est_lap_s: 100 }, { ahead: 45, behind: 7 }],
    [{}, { ahead: null, behind: null }],
  ];
  for (const [me, want] of gapCases) {
    const g = L.gaps(frame({ me, others }));
    assert.deepEqual([g.ahead === null ? null : +g.ahead.toFixed(6), g.behind === null ? null : +g.behind.toFixed(6)],
      [want.ahead, want.behind], JSON.stringify(me));
  }
  const posCases = [
    [{ live_class_position: 2, class_position: 3, live_position: 5, position: 6 }, 2],
    [{ live_class_position: 0, class_position: 3, position: 6 }, 3],
    [{ live_position: 5, position: 6 }, 5],
    [{ position: 0 }, null],
  ];
  for (const [me, want] of posCases) assert.equal(L.position(frame({ me: Object.assign({ position: undefined }, me) })), want);
  const flagCases = [
    [0, 'green'], [0x4, 'green'], [0x2 | 0x1 | 0x8, 'white'], [0x1 | 0x10, 'checkered'], [0x10 | 0x10000, 'red'],
    [0x10000 | 0x20, 'black'], [0x20 | 0x4000, 'blue'], [0x4000, 'yellow'], [0x8000, 'yellow'], [0x8, 'yellow'],
    [0x100 | 0x4, 'yellow'], [undefined, 'green'],
  ];
  for (const [bits, key] of flagCases) assert.equal(L.flagOf({ session: { flags: bits } }).key, key, String(bits));
  assert.deepEqual(L.flagOf({ session: { flags: 0x1 } }), { key: 'checkered', es: 'A cuadros', en: 'Checkered' });
  const langCases = [['es', 'en', 'en', 'es'], ['auto', 'en', 'es', 'en'], ['auto', null, 'en', 'en'], ['auto', 'fr', 'de', 'es']];
  for (const [setting, heard, app, want] of langCases) assert.equal(L.langOf(setting, heard, app), want);
});

// Runs the caller over a list of [at ms, frame] and returns what it said, "kind text" each.
function calls(steps, lang = 'en') {
  const c = L.caller();
  const out = [];
  for (const [at, f] of steps) {
    const lines = c.update(f, lang, at);
    lines.forEach((t, i) => out.push(lines.kinds[i] + ' ' + t));
  }
  return out;
}

test('the automatic calls', () => {
  // Fuel calls outside a race, where no window call joins them, unless the case says Race.
  const fuelAt = (level, over = {}) => frame(Object.assign({}, over, { fuel: Object.assign({ level_l: level }, over.fuel),
    session: Object.assign({ session_type: 'Practice' }, over.session) }));
  const RACE = { session_type: 'Race' };
  const sideAt = (v) => frame({ car_left_right: v });
  const lapAt = (lap, ahead, over = {}) => frame(Object.assign({ me: { lap, gap_ahead_s: ahead } }, over));
  const cases = [
    ['no frame, no car of mine, or not in the car: nothing',
      [[0, null], [0, frame({ me: { idx: 9 } })], [0, Object.assign(fuelAt(1), { player_mode: 'spectating' })]], []],
    ['a flag change is called; the first flag seen is not',
      [[0, frame({ session: { flags: 0x4000 } })], [100, frame({ session: { flags: 0x4 } })], [200, frame({ session: { flags: 0x20 } })]],
      ['safety Green flag.', 'safety Blue flag: a faster car is coming.']],
    ['fuel from 5 to 2.5 laps calls once; refuelled to 10 laps it can come again',
      [[0, fuelAt(12.5)], [1, fuelAt(6.25)], [2, fuelAt(6)], [3, fuelAt(25)], [4, fuelAt(6.25)]],
      ['auto Fuel for 2 laps.', 'auto Fuel for 2 laps.']],
    ['under 1.2 laps: critical, once, and no low call after it',
      [[0, fuelAt(2.9)], [1, fuelAt(2.5)], [2, fuelAt(2)]], ['auto Fuel critical: box this lap.']],
    ['no low call when the fuel already reaches the end (lap 29 of 30: 2.5 laps needed)',
      [[0, fuelAt(6.3, { me: { lap: 29 }, session: RACE })]], []],
    ['the pit window opens once, when a full tank reaches the end',
      [[0, fuelAt(40, { me: { lap: 1 }, session: RACE })], [1, fuelAt(30, { me: { lap: 7 }, session: RACE })],
        [2, fuelAt(29, { me: { lap: 7 }, session: RACE })]],
      ['auto Pit window is open.']],
    ['no window call outside a race',
      [[0, fuelAt(30, { me: { lap: 7 } })]], []],
    ['a new session forgets the calls made',
      [[0, fuelAt(6)], [1, fuelAt(6, { session: { session_num: 2 } })], [2, fuelAt(6, { session: { session_num: 2, change: 5 } })]],
      ['auto Fuel for 2 laps.', 'auto Fuel for 2 laps.', 'auto Fuel for 2 laps.']],
    ['the spotter: each side, and clear when the side empties',
      [[0, sideAt('left')], [2000, sideAt('off')], [4000, sideAt(3)], [6000, sideAt('both')], [8000, sideAt(0)]],
      ['safety Car left.', 'safety Clear.', 'safety Car right.', 'safety Cars both sides.', 'safety Clear.']],
    ['two cars on one side are that side, not clear',
      [[0, sideAt(5)], [2000, sideAt(0)], [4000, sideAt(6)], [6000, sideAt(4)], [8000, sideAt(2)]],
      ['safety Car left.', 'safety Clear.', 'safety Car right.', 'safety Cars both sides.', 'safety Car left.']],
    ['a side that changes within 1.5 s waits until the 1.5 s have passed',
      [[0, sideAt('left')], [800, sideAt('off')], [1400, sideAt('off')], [1600, sideAt('off')], [1700, sideAt('off')]],
      ['safety Car left.', 'safety Clear.']],
    ['every 5 laps in a race, the gap ahead under 10 s',
      [[0, lapAt(4, 2.34)], [1, lapAt(5, 2.34)], [2, lapAt(5, 2.34)], [3, lapAt(9, 12)], [4, lapAt(10, 12)], [5, lapAt(14, 1)],
        [6, lapAt(15, 0.96)], [7, lapAt(19, 1, { session: { session_type: 'Practice' } })],
        [8, lapAt(20, 1, { session: { session_type: 'Practice' } })]],
      ['auto 2.3 to the car ahead.', 'auto 1.0 to the car ahead.']],
  ];
  for (const [name, steps, want] of cases) assert.deepEqual(calls(steps), want, name);
  // The same calls in Spanish.
  const es = calls([[0, frame({ session: { flags: 0x4 } })], [1, frame({ session: { flags: 0x2 }, fuel: { level_l: 2 } })],
    [2, frame({ car_left_right: 'both' })], [3000, frame({ car_left_right: 'off' })], [3001, lapAt(4, 2)], [3002, lapAt(5, 2)]], 'es');
  assert.deepEqual(es, ['safety Última vuelta.', 'auto Combustible crítico: para en esta vuelta.', 'auto Ventana de pits abierta.',
    'safety Bandera verde.',
    'safety Autos a los dos lados.', 'safety Libre.', 'auto 2.0 al de adelante.']);
});

test('the caller and the gate together: two cars left hold an answer until it is clear', () => {
  const clock = fakeClock();
  const said = [];
  const gate = G.create({ say: (t) => said.push(t), speaking: () => false, cadence: () => 'normal', log() {}, now: clock.now });
  const caller = L.caller();
  const step = (f) => {
    const sit = G.situation(f, L.me(f), L.gaps(f));
    const lines = caller.update(f, 'en', clock.now());
    lines.forEach((t, i) => gate.push(lines.kinds[i], t, 'en', sit));
    gate.tick(sit);
    clock.advance(100);
  };
  const two = frame({ car_left_right: 5, me: { completed_laps: 3, lap: 4 } });
  step(two);
  gate.push('answer', 'You are P4.', 'en', G.situation(two, L.me(two), L.gaps(two)));
  for (let i = 0; i < 20; i++) step(two);
  assert.deepEqual(said, ['Car left.']);
  const clear = frame({ car_left_right: 0, me: { completed_laps: 3, lap: 4 } });
  for (let i = 0; i < 20; i++) step(clear);
  assert.deepEqual(said, ['Car left.', 'Clear.', 'You are P4.']);
});

test('the footer and the short pack', () => {
  const cases = [
    [frame({ me: { lap: 18, gap_ahead_s: 1.26 }, session: { laps_total: 20 }, fuel: { level_l: 9.14 } }), { fuel: '9.1 L', left: '3', gap: '1.3' }],
    [frame({ fuel: { level_l: 10, display_units: 0 } }), { fuel: '2.6 gal', left: '21', gap: '\u2014' }],
    [frame({ fuel: { level_l: 10, display_units: 'imperial' } }), { fuel: '2.6 gal', left: '21', gap: '\u2014' }],
    [frame({ fuel: { level_l: null }, session: { laps_total: null } }), { fuel: '\u2014', left: '\u2014', gap: '\u2014' }],
    [null, { fuel: '\u2014', left: '\u2014', gap: '\u2014' }],
  ];
  for (const [f, want] of cases) assert.deepEqual(L.footer(f), want, JSON.stringify(f && f.fuel));
  assert.deepEqual(L.context(null), { me: null });
  assert.deepEqual(L.context(frame({ me: { gap_ahead_s: 1.26 } })).me,
    { pos: 4, lap: 10, fuel_l: 60, fuel_laps: 24, laps_left: 21, ahead: 1.3, behind: null, flag: 'Green' });
});
