'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const F = require(path.join(UI, 'rejoin/rejoin_features.js'));
const L = require(path.join(UI, 'rejoin/rejoin_logic.js'));
const S = require(path.join(UI, 'rejoin/rejoin_session.js'));
const V = require(path.join(UI, 'rejoin/rejoin_view.js'));

const LEN = 4000;
const KMH = 1 / 3.6;

// A car at lap fraction `pct` on track; est_time_s follows the fraction on a 100 s lap.
function car(idx, pct, o) {
  return Object.assign({ idx, lap_dist_pct: pct, pit_status: 'track', on_pit_road: false, is_off_track: false,
    est_lap_s: 100, est_time_s: pct * 100, class_id: 1, number: String(idx), position: idx, class_color: '#2B7BFF' }, o);
}
// A frame at session time t with the driver (idx 0) at `pct` and speed `kmh`.
function frame(t, me, others, o) {
  return Object.assign({ type: 'frame', t, player_idx: 0, player_mode: 'in_car', track_length_m: LEN, speed_ms: me.kmh * KMH,
    player_track_surface: 3, yaw_north_rad: 0, session: { session_id: 1, session_num: 0, change: 0, session_type: 'Race', state: 'green' },
    cars: [car(0, me.pct, me.car)].concat(others || []) }, o);
}
function setup(over) {
  const st = F.normalize(over || {});
  const tr = L.tracker(() => st);
  return { st, tr, view: (f, now) => L.compute(f, st, { tracker: tr, now: now === undefined ? f.t * 1000 : now }) };
}
// A car ahead of the driver going `kmh`, from `pct0` at t0, `steps` frames of `dt`.
function drive(r, t0, dt, steps, mePct, meKmh, ahead, extra) {
  let f = null;
  for (let i = 0; i <= steps; i++) {
    const t = t0 + i * dt;
    const cars = ahead.map((a) => car(a.idx, (a.pct + (a.kmh * KMH * (t - t0)) / LEN) % 1, a.o));
    f = frame(t, { pct: (mePct + (meKmh * KMH * (t - t0)) / LEN) % 1, kmh: meKmh }, cars, extra && extra(t));
    r.tr.frame(f);
  }
  return f;
}

test('hazards: speeds from lap distance, the tow jump, the green start and the clearing', () => {
  const cases = [
    // name, run(r) -> hazard of car 1 after
    ['a car at 10 km/h 20 s into a joined green race is stopped? no: slow', (r) => {
      drive(r, 100, 0.1, 20, 0.1, 100, [{ idx: 1, pct: 0.15, kmh: 10 }]);
      return r.tr.hazardOf(1);
    }, 'slow'],
    ['a car at 3 km/h is stopped', (r) => {
      drive(r, 100, 0.1, 20, 0.1, 100, [{ idx: 1, pct: 0.15, kmh: 3 }]);
      return r.tr.hazardOf(1);
    }, 'stopped'],
    ['a tow across the track gets no speed and is not slow', (r) => {
      drive(r, 100, 0.1, 10, 0.1, 100, [{ idx: 1, pct: 0.15, kmh: 200 }]);
      r.tr.frame(frame(101.1, { pct: 0.13, kmh: 100 }, [car(1, 0.6)]));
      const v = r.tr.speedOf(1);
      r.tr.frame(frame(101.2, { pct: 0.13, kmh: 100 }, [car(1, 0.6)]));
      return [v, r.tr.hazardOf(1)];
    }, [null, null]],
    ['slow cars do not count in the first 10 s after the green flag', (r) => {
      r.tr.frame(frame(99, { pct: 0.1, kmh: 0 }, [car(1, 0.15)], { session: { session_id: 1, state: 'grid' } }));
      drive(r, 100, 0.1, 50, 0.1, 100, [{ idx: 1, pct: 0.15, kmh: 10 }]);
      return r.tr.hazardOf(1);
    }, null],
    ['an off-track car counts at once after the green flag (after 0.3 s)', (r) => {
      r.tr.frame(frame(99, { pct: 0.1, kmh: 0 }, [car(1, 0.15)], { session: { session_id: 1, state: 'grid' } }));
      drive(r, 100, 0.1, 4, 0.1, 100, [{ idx: 1, pct: 0.15, kmh: 150, o: { is_off_track: true } }]);
      return r.tr.hazardOf(1);
    }, 'off'],
    ['joined under a caution, the restart keeps the start', (r) => {
      drive(r, 100, 0.1, 2, 0.1, 100, [{ idx: 1, pct: 0.15, kmh: 150 }], () => ({ session: { session_id: 1, state: 'caution' } }));
      drive(r, 100.3, 0.1, 10, 0.1, 100, [{ idx: 1, pct: 0.16, kmh: 10 }]);
      return r.tr.hazardOf(1);
    }, 'slow'],
    ['a green flag after the grid starts the race', (r) => {
      r.tr.frame(frame(99, { pct: 0.1, kmh: 0 }, [car(1, 0.15)], { session: { session_id: 1, state: 'grid' } }));
      drive(r, 100, 0.1, 110, 0.1, 100, [{ idx: 1, pct: 0.15, kmh: 10 }]);
      return r.tr.hazardOf(1);
    }, 'slow'],
    ['a slow car in the pit lane is gone, never a hazard', (r) => {
      drive(r, 100, 0.1, 20, 0.1, 100, [{ idx: 1, pct: 0.15, kmh: 10, o: { on_pit_road: true } }]);
      return r.tr.hazardOf(1);
    }, null],
    ['back at speed for 1.5 s clears; 1.4 s does not', (r) => {
      drive(r, 100, 0.1, 10, 0.1, 100, [{ idx: 1, pct: 0.15, kmh: 10 }]);
      const f = drive(r, 101.1, 0.1, 14, 0.1, 100, [{ idx: 1, pct: 0.16, kmh: 120 }]);
      const held = r.tr.hazardOf(1);
      drive(r, f.t + 0.1, 0.1, 2, 0.1, 100, [{ idx: 1, pct: f.cars[1].lap_dist_pct, kmh: 120 }]);
      return [held, r.tr.hazardOf(1)];
    }, ['slow', null]],
    ['the clock going back a second clears everything', (r) => {
      drive(r, 100, 0.1, 20, 0.1, 100, [{ idx: 1, pct: 0.15, kmh: 3 }]);
      r.tr.frame(frame(50, { pct: 0.1, kmh: 100 }, [car(1, 0.15)]));
      return r.tr.hazardOf(1);
    }, null]
  ];
  for (const [name, run, want] of cases) assert.deepEqual(run(setup()), want, name);
});

test('the driver off: the show delay, instant help, a spin, and the way back', () => {
  const cases = [
    // name, frames [t, kmh, surface, yaw], help after each
    ['onto grass at 150 km/h: after the 200 ms delay',
      [[100, 150, 3, 0], [100.1, 150, 0, 0], [100.2, 150, 0, 0], [100.3, 150, 0, 0]], [false, false, false, true]],
    ['a 40 % drop within a second: at once',
      [[100, 150, 3, 0], [100.5, 150, 3, 0], [100.6, 90, 0, 0]], [false, false, true]],
    ['below 80 km/h off the surface: at once', [[100, 70, 3, 0], [100.1, 70, 0, 0]], [false, true]],
    ['turning at 2 rad/s off the surface: at once', [[100, 150, 3, 0], [100.1, 150, 0, 0.2]], [false, true]],
    ['a spin below 30 km/h on track for 0.5 s', [[100, 20, 3, 0], [100.3, 20, 3, 0], [100.5, 20, 3, 0]], [false, false, true]],
    ['back on track for a second ends it',
      [[100, 60, 3, 0], [100.1, 60, 0, 0], [100.2, 60, 3, 0], [101.1, 60, 3, 0], [101.2, 60, 3, 0]], [false, true, true, true, false]],
    ['after a spin only back above 80 km/h',
      [[100, 20, 3, 0], [100.6, 20, 3, 0], [100.7, 50, 3, 0], [102, 50, 3, 0], [102.1, 90, 3, 0], [103.1, 90, 3, 0]],
      [false, true, true, true, true, false]],
    ['not under a caution', [[100, 150, 3, 0], [100.1, 60, 0, 0]], [false, false], 'caution']
  ];
  for (const [name, steps, want, state] of cases) {
    const r = setup();
    // Twenty seconds of green first, so the start is behind.
    r.tr.frame(frame(80, { pct: 0.1, kmh: 150 }, [], { session: { session_id: 1, state: 'green' } }));
    const got = steps.map(([t, kmh, surface, yaw]) => {
      r.tr.frame(frame(t, { pct: 0.1 + t / 1000, kmh }, [], {
        player_track_surface: surface, yaw_north_rad: yaw, session: { session_id: 1, state: state || 'green' }
      }));
      return r.tr.mem().me.help;
    });
    assert.deepEqual(got, want, name);
  }
});

test('rejoining: Yield inside the safe gap, held 0.7 s after it, Rejoin outside, nothing counted beyond the window', () => {
  const r = setup();
  const me = { pct: 0.5, kmh: 40, car: { is_off_track: true } };
  const behind = (s) => car(1, 0.5 - s / 100);
  const off = { player_track_surface: 0 };
  r.tr.frame(frame(80, { pct: 0.5, kmh: 40 }, [behind(20)]));
  const steps = [
    // t, seconds behind, mode, text, lit
    [100, 3.9, 'yield', 'in 3.9 s', 5],
    [100.1, 4.1, 'yield', 'in 4.1 s', 5],
    [100.7, 4.1, 'yield', 'in 4.1 s', 5],
    [100.85, 4.1, 'rejoin', 'next 4.1 s', 5],
    [101, 10, 'rejoin', '', 0],
    [101.1, 1.6, 'yield', 'in 1.6 s', 8]
  ];
  for (const [t, s, mode, text, lit] of steps) {
    r.tr.frame(frame(t, me, [behind(s)], off));
    const v = r.view(frame(t, me, [behind(s)], off));
    assert.deepEqual([v.visible, v.mode, v.text, v.lit, v.safeAt], [true, mode, text, lit, 0.5], `t ${t}`);
  }
  const v = r.view(frame(101.1, me, [behind(1.6)], off));
  assert.deepEqual(v.car, { number: '1', color: '#2B7BFF', dark: true, place: 'P1' });
});

test('hazards ahead: the nearest wins, distance or feet, tone, +N, the time trigger, a passed car and the fade', () => {
  const stopped = (idx, pct) => ({ idx, pct, kmh: 0 });
  const cases = [
    // name, settings, theme units, cars ahead [idx, fraction], want [mode, word, text, tone, plus, lit]
    ['140 m ahead, one more inside the trigger', {}, null, [stopped(1, 0.135), stopped(2, 0.17)], ['hazard', 'Stopped', '140 m', 'mid', 1, 5]],
    ['one more beyond the trigger is no +1', {}, null, [stopped(1, 0.135), stopped(2, 0.18)], ['hazard', 'Stopped', '140 m', 'mid', 0, 5]],
    ['feet with imperial units', {}, 'imperial', [stopped(1, 0.135)], ['hazard', 'Stopped', '459 ft', 'mid', 0, 5]],
    ['260 m ahead is far', {}, null, [stopped(1, 0.165)], ['hazard', 'Stopped', '260 m', 'far', 0, 1]],
    ['60 m ahead is near', {}, null, [stopped(1, 0.115)], ['hazard', 'Stopped', '60 m', 'near', 0, 8]],
    ['by time: 100 m at 100 km/h is 3.6 s of 6 s', { trigger_by: 'time' }, null, [stopped(1, 0.125)], ['hazard', 'Stopped', '100 m', 'far', 0, 4]],
    ['by time: 200 m at 100 km/h is 7.2 s, outside 6 s', { trigger_by: 'time' }, null, [stopped(1, 0.15)], null],
    ['a passed car clears at once', {}, null, [stopped(1, 0.095)], null],
    ['Track ahead off', { features: { hazard_on: false } }, null, [stopped(1, 0.135)], null]
  ];
  for (const [name, over, units, ahead, want] of cases) {
    const r = setup(over);
    const f = drive(r, 100, 0.1, 20, 0.1, 100, ahead.map((a) => Object.assign({}, a, { kmh: 3 })));
    const me = Object.assign({}, f, { speed_ms: 100 * KMH });
    me.cars = [car(0, 0.1)].concat(ahead.map((a) => car(a.idx, a.pct)));
    const v = L.compute(me, r.st, { tracker: r.tr, now: 0, units });
    if (want === null) assert.deepEqual([v.visible, v.why], [false, L.NOTHING], name);
    else assert.deepEqual([v.mode, v.word, v.text, v.tone, v.plus, v.lit], want, name);
  }
  const r = setup();
  const f = drive(r, 100, 0.1, 20, 0.1, 100, [{ idx: 1, pct: 0.135, kmh: 3 }]);
  assert.equal(L.compute(f, r.st, { tracker: r.tr, now: 1000 }).mode, 'hazard');
  const gone = Object.assign({}, f, { cars: [car(0, 0.1)] });
  assert.deepEqual(['fading', 'hidden'].map((_, i) => {
    const v = L.compute(gone, r.st, { tracker: r.tr, now: 1000 + [399, 400][i] });
    return v.visible ? (v.fading ? 'fading' : v.mode) : 'hidden';
  }), ['fading', 'hidden']);
});

test('one tone as a hazard or Yield starts; the report and the samples', () => {
  const tones = L.toneWatch();
  const seq = [{ visible: false }, { visible: true, mode: 'hazard' }, { visible: true, mode: 'hazard' },
    { visible: true, mode: 'hazard', fading: true }, { visible: true, mode: 'hazard' }, { visible: true, mode: 'rejoin' },
    { visible: true, mode: 'yield' }, { visible: true, mode: 'yield' }];
  assert.deepEqual(seq.map(tones), [null, 660, null, null, 660, null, 880, null]);
  assert.equal(V.describe({ mode: 'hazard', word: 'Stopped', text: '140 m', lit: 5 }).notice, 'rejoin_hazard Stopped 140 m |lit=5');
  assert.equal(V.describe({ mode: 'rejoin', word: 'Rejoin', text: '', lit: 0 }).notice, 'rejoin_rejoin Rejoin |lit=0');
  const samples = ['hazard', 'yield', 'rejoin'].map((s) => S.plainBuild({}, {}, { sample: s }).view);
  assert.deepEqual(samples.map((v) => [v.mode, v.word, v.text, v.fill, v.lit, v.plus]), [
    ['hazard', 'Stopped', '140 m', 0.53, 5, 1], ['yield', 'Yield', 'in 1.6 s', 0.8, 8, 0], ['rejoin', 'Rejoin', 'next 6.1 s', 0.24, 2, 0]]);
  assert.equal(S.build({}, {}, { editing: true, frame: null }).view.mode, 'hazard');
});
