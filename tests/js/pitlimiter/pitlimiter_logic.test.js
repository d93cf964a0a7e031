'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { L, PF, LIMIT, memStore, driver } = require('./pit_fixture.js');

test('distances as shown: metres to 1 up to 30 then to 5; feet to 5 up to 100 then to 10', () => {
  const cases = [
    [30, 'box', false, '{} m to box', 30], [31, 'box', false, '{} m to box', 30], [33, 'entry', false, '{} m to entry', 35],
    [7.4, 'exit', false, '{} m to exit', 7], [98 / 3.28084, 'box', true, '{} ft to box', 100],
    [104 / 3.28084, 'box', true, '{} ft to box', 100], [96 / 3.28084, 'entry', true, '{} ft to entry', 95],
    [null, 'box', false, '\u2014 to box', undefined], [undefined, 'exit', true, '\u2014 to exit', undefined],
  ];
  for (const [m, place, imp, text, n] of cases) {
    const r = L.distText(m, place, imp);
    assert.deepEqual([r.text, r.n], [text, n], m + ' ' + place);
  }
});

test('lap geometry wraps at the line and never gives a lap-sized number for a point just passed', () => {
  const cases = [
    ['fwd across the line', L.fwd(0.99, 0.01, 1000), 20], ['fwd just behind', L.fwd(0.5, 0.499, 1000), 999],
    ['near ahead across the line', L.near(0.99, 0.01, 1000), 20], ['near just behind', L.near(0.5, 0.499, 1000), -1],
    ['near behind across the line', L.near(0.01, 0.99, 1000), -20], ['ahead just passed', L.ahead(-4, 100), 0],
    ['ahead far behind', L.ahead(-6, 100), null], ['ahead beyond', L.ahead(101, 100), null],
    ['lane from points', L.laneLen({ entry: 0.95, exit: 0.05 }, 4000), 400],
    ['lane too short', L.laneLen({ entry: 0.5, exit: 0.505 }, 4000), 1500],
    ['lane longer than half a lap', L.laneLen({ entry: 0.1, exit: 0.7 }, 4000), 1500],
  ];
  for (const [what, got, want] of cases) {
    assert.ok(want === null ? got === null : Math.abs(got - want) < 1e-6, what + ': ' + got);
  }
});

test('braking figures: defaults, clamps, the lower quartile and the timing factor', () => {
  const cases = [
    [L.decelFor([], 'normal'), 8], [L.decelFor([20, 20], 'normal'), 12], [L.decelFor([2], 'late'), 6],
    [L.decelFor([9, 11], 'early'), 8], [L.entryDecelFor([], 'normal'), 6],
    [L.entryDecelFor([12, 4, 8, 10, 6], 'normal'), 5.4], [L.entryDecelFor([20, 20], 'late'), 14 * 1.2],
    [L.brakeDist(16, 8), 19], [L.entryBrakeDist(40, 20, 6), (1600 - 400) / 12 + 16 + 5], [L.entryBrakeDist(10, 20, 6), 9],
  ];
  cases.forEach(([got, want], i) => assert.ok(Math.abs(got - want) < 1e-9, 'case ' + i + ': ' + got));
});

// Brakes on the track at a steady rate from v0 to v1, in 0.05 s frames, then rolls on.
function entryRun(a, v0, v1) {
  const store = memStore();
  const d = driver(store);
  d.step({ pct: 0.1, v: v0, limiter: false, dt: 0.05 });
  let v = v0;
  let pct = 0.1;
  while (v > v1 + 1e-9) {
    v = Math.max(v1, v - a * 0.05);
    pct += v * 0.05 / 4000;
    d.step({ pct, v, limiter: false, dt: 0.05 });
  }
  for (let i = 0; i < 3; i++) d.step({ pct: pct += v * 0.05 / 4000, v, limiter: false, dt: 0.05 });
  return store.data['edecel|gt3'] ? store.data['edecel|gt3'].list : [];
}

test('entry braking runs count only within their bounds', () => {
  const cases = [
    ['a plain run', 10, 50, 20, [10]],
    ['just over half a second', 16, 30, 21.2, [16]],
    ['shorter than half a second', 20, 30, 22, []],
    ['less than 8 m/s shed', 10, 30, 22.5, []],
    ['gentler than 4 m/s2 on average', 3.5, 40, 20, []],
    ['harder than 25 m/s2', 26, 50, 20, []],
  ];
  for (const [what, a, v0, v1, want] of cases) {
    const got = entryRun(a, v0, v1);
    assert.equal(got.length, want.length, what + ': ' + got);
    if (want.length) assert.ok(Math.abs(got[0] - want[0]) < 0.01, what + ': ' + got[0]);
  }
});

test('a broken sample ends an entry run without counting it, and the list keeps the last 8', () => {
  const store = memStore({ 'edecel|gt3': { list: [2, 30, 'x', 5, 6, 7, 8, 9, 10, 11, 12] } });
  const d = driver(store);
  d.step({ pct: 0.1, v: 50, limiter: false, dt: 0.05 });
  assert.deepEqual(d.tr.lists().entry, [5, 6, 7, 8, 9, 10, 11, 12]);
  d.step({ pct: 0.1005, v: 49, limiter: false, dt: 0.05 });
  d.step({ pct: 0.101, v: 48, limiter: false, dt: 0.05 });
  d.step({ pct: 0.102, v: 30, limiter: false, dt: 0.05, surface: 0 });
  d.step({ pct: 0.103, v: 30, limiter: false, dt: 0.05 });
  assert.deepEqual(d.tr.lists().entry, [5, 6, 7, 8, 9, 10, 11, 12]);
});

// Drives down pit road at the limit, brakes at `a` from `at` metres before the stall
// (0.55) and stops `off` metres from it.
function stallStop(a, off, spoil) {
  const store = memStore({ t1: { entry: 0.5, exit: 0.6, stall: 0.55 } });
  const d = driver(store);
  const v0 = 16;
  const dist = v0 * v0 / (2 * a);
  const stopAt = 0.55 + off / 4000;
  const start = stopAt - dist / 4000;
  d.run(0.5, start, { v: v0, limiter: true, status: 'pit_road' });
  let v = v0;
  let pct = start;
  let spoiled = !spoil;
  while (v > 0) {
    const nv = Math.max(0, v - a * 0.05);
    pct += (v + nv) / 2 * 0.05 / 4000;
    v = nv;
    if (!spoiled && v < v0 / 2) { v += 2; spoiled = true; }
    d.step({ pct: v === 0 ? stopAt : pct, v, limiter: true, status: 'pit_road', dt: 0.05 });
  }
  return store.data['decel|t1|gt3'] ? store.data['decel|t1|gt3'].list : [];
}

test('stall braking counts a clean stop at the stall only', () => {
  const cases = [
    ['a clean stop', 8, 0, false, 8], ['4 m short', 8, -4, false, 8],
    ['6 m past', 8, 6, false, null], ['too gentle', 2.5, 0, false, null], ['a pause in the braking', 8, 0, true, null],
  ];
  for (const [what, a, off, spoil, want] of cases) {
    const got = stallStop(a, off, spoil);
    if (want === null) assert.deepEqual(got, [], what);
    else assert.ok(got.length === 1 && Math.abs(got[0] - want) < 0.6, what + ': ' + got);
  }
});

test('tyres: outer, middle, inner per corner in LF RF LR RR order, wear colours at their edges', () => {
  const tyres = {
    LF: { wear: [80, 79.9, 65], temp_c: [90, 85, 80], pressure_kpa: 190.4, cold_kpa: 180 },
    RF: { wear: [64.9, 50, 49.9], temp_c: [70, 75, 100], cold_kpa: 182.6 },
    LR: { wear: [35, 34.9, 0] },
    RR: {},
  };
  const v = L.tyresView(tyres, false);
  assert.deepEqual(v.map((c) => c.id), ['LF', 'RF', 'LR', 'RR']);
  assert.deepEqual(v[0].wear, ['80', '80', '65']);
  assert.deepEqual(v[0].colors, ['#3F6B4E', '#6A7A3C', '#6A7A3C']);
  assert.deepEqual(v[1].wear, ['50', '50', '65'], 'a right corner reads from the outside in');
  assert.deepEqual(v[1].colors, ['#E07A28', '#C4A12A', '#C4A12A']);
  assert.deepEqual(v[1].temps, ['100', '75', '70']);
  assert.deepEqual(v[2].colors, ['#E07A28', '#E5333F', '#E5333F']);
  assert.deepEqual([v[0].pressure, v[1].pressure, v[3].pressure, v[3].wear[0], v[3].colors[0]],
    ['190', '183', '\u2014', '\u2014', null]);
  const imp = L.tyresView(tyres, true);
  assert.deepEqual([imp[0].pressure, imp[0].pressureUnit, imp[0].temps[0], imp[0].tempUnit], ['27.6', 'PSI', '194', '\u00B0F']);
  // A frame without a value keeps the one seen before.
  const m = L.mergeTyres(tyres, { LF: { wear: [50, 50, 50] }, RR: { temp_c: [1, 2] } });
  assert.deepEqual([m.LF.wear, m.LF.temp_c, m.RR.temp_c], [[50, 50, 50], [90, 85, 80], undefined]);
});

test('the speed row against the limit', () => {
  const cases = [
    [LIMIT + 0.05, false, ['+0.2', 'ok', 'At the limit']], [LIMIT + 0.5, true, ['+1.8', 'warn', 'Over the limit']],
    [LIMIT + 0.7, true, ['+2.5', 'over', 'Over the limit']], [LIMIT + 0.7, false, ['+2.5', 'warn', 'Over the limit']],
    [LIMIT - 0.2, true, ['\u22120.7', 'ok', 'At the limit']], [LIMIT - 0.3, true, ['\u22121.1', 'ok', 'Under the limit']],
    [null, true, ['\u2014', 'none', '\u2014']],
  ];
  for (const [v, road, want] of cases) {
    const r = L.speedRow(v, LIMIT, road, false);
    assert.deepEqual([r.delta, r.tone, r.status], want, String(v));
  }
  assert.equal(L.speedRow(LIMIT + 1, true, true, true).unit, 'mph');
});

test('the nine stills', () => {
  const S = PF.normalize({});
  const row = (state, units) => {
    const v = L.compute(null, S, { sample: state, theme: { units } });
    const t = (x) => (x.n !== undefined ? x.text.replace('{}', x.n) : x.text) + (x.side ? ' ' + x.side : '');
    return [v.top.text, t(v.bar), v.speed.delta + ' ' + v.speed.tone, t(v.meta)].join(' | ');
  };
  const want = {
    approach_off: 'Pit limiter off | Turn on limiter | +1.2 warn | 280 m to entry',
    approach_on: 'Pit limiter on | 280 m to entry | +0.0 ok | At the limit',
    to_box: 'Pit limiter on | 120 m to box | +0.8 warn | Over the limit',
    pitroad_off: 'Pit limiter off | Turn on limiter | +6.0 over | 120 m to box',
    brake: 'Pit limiter on | Brake | \u22124.0 ok | 10 m to box',
    in_box: 'Pit limiter on | In box 12.4 s | +0.0 ok | Service in progress',
    done: 'Pit limiter on | GO | +0.0 ok | Service done',
    to_exit: 'Pit limiter on | 80 m to exit | +0.0 ok | At the limit',
    go: 'Limiter off | GO | +0.0 ok | Pit exit crossed',
  };
  for (const s of L.SHOWN_STATES) assert.equal(row(s, 'metric'), want[s], s);
  assert.equal(row('pitroad_off', 'imperial'), 'Pit limiter off | Turn on limiter | +3.7 over | 390 ft to box');
  assert.equal(L.compute(null, S, { sample: true }).state, 'to_box');
  assert.equal(L.compute(null, PF.normalize({ features: { show_tyres: false } }), { sample: 'brake' }).tyres, null);
});

test('the decision note is split at a field boundary so no field is cut', () => {
  const d = driver(memStore({ t1: { entry: 0.5, exit: 0.6, stall: 0.55 } }));
  d.run(0.45, 0.4999, { v: LIMIT, limiter: true });
  d.step({ pct: 0.6002, v: 20, limiter: true, dt: 0.1 });
  const views = [d.step({ pct: 0.45, v: 50, limiter: true, dt: 3 }), d.step({ pct: 0.4501, v: 50, limiter: true })];
  for (const view of views) {
    const lines = L.decisionNotes(view);
    assert.ok(lines.every((l) => l.length <= L.NOTE_MAX), lines.map((l) => l.length).join());
    assert.equal(lines[0].split(' ')[0], 'pitlimiter_decision');
    if (lines.length > 1) assert.equal(lines[1].split(' ')[0], 'pitlimiter_decision+');
    const text = lines.map((l) => l.replace(/^pitlimiter_decision\+? /, '')).join(' ');
    const keys = text.replace(/why="[^"]*"/, 'why=x').split(' ').map((f) => f.split('=')[0]);
    assert.deepEqual(keys, ['shown', 'state', 'why', 'mine', 'held', 'pit_status', 'player_track_surface', 'pit_limiter',
      'is_on_track', 'is_replay', 'cam_mine', 'player_mode', 'session_state', 'track_id', 'lap_dist_pct', 'speed_kmh',
      'entry_pct', 'entry_m', 'pit_limit_kmh', 'trigger']);
    assert.match(text, /pit_limit_kmh=60 trigger=\w+$/);
  }
  assert.equal(L.decisionNotes(views[0]).length, 2, 'a hidden reason makes it too long for one note');
});

test('settings: choices checked, old keys carried through unchanged', () => {
  const raw = {
    brake_timing: 'late', approach: 'huge', show: 'always', style: 'leds', color1: '#FF0000', led_speed: 3,
    flash_on: true, features: { show_battle: false, show_tyres: false }, stranger: 1,
  };
  const n = PF.normalize(raw);
  assert.deepEqual([n.brake_timing, n.approach, n.show, n.style, n.color1, n.led_speed, n.flash_on],
    ['late', 'normal', 'always', 'leds', '#FF0000', 3, true]);
  assert.deepEqual([n.features.show_battle, n.features.show_tyres, n.stranger], [false, false, undefined]);
  assert.deepEqual(PF.normalize(n), n, 'normalising twice changes nothing');
  assert.deepEqual([PF.normalize({}).brake_timing, PF.normalize({}).show, PF.normalize({ size_pct: 400 }).size_pct],
    ['normal', 'auto', 250]);
});
