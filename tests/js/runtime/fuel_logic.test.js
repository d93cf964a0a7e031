'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const L = require(path.join(UI, 'runtime/fuel_logic.js'));

const close = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-6, `${what}: ${a} vs ${b}`);

test('plan: stops, window and refill', () => {
  // [what, args (fuel, tank, per lap, dist, progress, margin, lap s), expected fields]
  const cases = [
    ['fuel reaches the flag', [40, 60, 3, 10, 5.5, 0.5, 100], { state: 'none', stops: 0, refill: 0, spare: 10 / 3 }],
    ['no tank size: one stop now, margin in the refill', [20, null, 3, 10, 5.5, 0.5, 100],
      { state: 'late', stops: 1, refill: 30 + 1.5 - 20, closeLap: null, stayOut: false }],
    ['on the line the next crossing is a full lap away', [9, 60, 3, 20, 10, 0, 100], { closeLap: 13, leftAtClose: 0 }],
    ['1.5 tanks: opens after half a tank, not near empty', [60, 60, 3, 30, 0, 0, 100],
      { state: 'wait', stops: 1, openLap: 10, openIn: 9, openInS: 900, closeLap: 20 }],
    ['the margin moves the opening a lap later', [60, 60, 3, 30, 0, 0.5, 100], { state: 'wait', openLap: 11 }],
    ['a margin that would shut the window is left out of the opening', [30, 60, 3, 30, 0, 1, 100],
      { state: 'wait', stops: 1, openLap: 10, closeLap: 10 }],
    ['without a lap time there is no time to the opening', [60, 60, 3, 30, 0, 0, null], { state: 'wait', openInS: null }],
    ['window open, one more lap fits', [30, 60, 3, 19.7, 10.3, 0.5, 100],
      { state: 'open', stayOut: true, openLap: 11, closeLap: 20, refill: 59.1 + 1.5 - 30 }],
    ['the last line the fuel reaches is the next one', [2, 60, 3, 10, 5.5, 0.5, 100], { state: 'late', stayOut: false, closeLap: 6 }],
    ['two more stops after the next', [20, 30, 3, 30, 0, 0.5, 100], { stops: 3, moreAfter: 2, state: 'open', refill: 30 - 17 }],
  ];
  for (const [what, args, want] of cases) {
    const p = L.plan(...args);
    for (const [k, v] of Object.entries(want)) {
      if (typeof v === 'number' && v !== null) close(p[k], v, `${what}: ${k}`);
      else assert.equal(p[k], v, `${what}: ${k}`);
    }
  }
  assert.equal(L.plan(40, 60, 0, 10, 1, 0.5, 100), null, 'no burn, no plan');
  assert.equal(L.plan(40, 60, 3, null, 1, 0.5, 100), null, 'no distance, no plan');
  assert.equal(L.plan('40', 60, 3, 10, 1, 0.5, 100), null, 'a fuel level that is no number');
});

test('plausible laps and the burn per lap', () => {
  const cases = [
    ['a tow lap is dropped', [2.3, 0.1, 2.4], [2.3, 2.4]],
    ['two laps are kept as they are', [2.3, 0.1], [2.3, 0.1]],
    ['a broken reading is dropped', [3, 3.1, 7], [3, 3.1]],
    ['a caution lap stays', [3, 1.5, 3], [3, 1.5, 3]],
    ['what is no number or negative goes', [3, null, 'x', -1, 3.2], [3, 3.2]],
    ['a median of nothing keeps all', [0, 0, 0], [0, 0, 0]],
  ];
  for (const [what, laps, want] of cases) assert.deepEqual(L.plausible(laps), want, what);
  close(L.perLap([9, 9, 9, 2, 2, 2, 2, 2, 2, 2], 7), 2, 'the last seven');
  close(L.perLap([3, 4], 1), 4, 'one lap');
  assert.equal(L.perLap([], 7), null);
  assert.deepEqual(L.sinceStop([1, 2, 3, 4, 5], 14.5, 10), [4, 5], 'stop lap and out-lap left out');
  assert.equal(L.sinceStop([1, 2, 3], 13.5, 10), null, 'one lap since is not enough');
});

// Frames of one session: [level, progress] pairs, or a full frame.
function feedAll(tr, steps, extra) {
  for (const s of steps) {
    const f = Array.isArray(s) ? { level_l: s[0], my_progress: s[1] } : s;
    tr.feed(Object.assign({ session: { session_id: 1, session_num: 2 } }, extra, { fuel: Object.assign({ tank_l: 20 }, extra && extra.fuel, f) }));
  }
  return tr.state();
}

test('the stop tracker counts a refuel once, when it ends', () => {
  const fill = [[5, 8.9]];
  for (let l = 5.26; l < 15; l += 0.26) fill.push([l, 9.0]);
  const cases = [
    ['0.4 L is no refuel', [[10, 5.1], [10.4, 5.2], [10.4, 5.3]], {}, { stops: 0, stopLap: null }],
    ['0.6 L on a 20 L tank is', [[10, 5.1], [10.6, 5.2], [10.6, 5.3]], {}, { stops: 1, stopLap: 5 }],
    ['0.6 L on a 40 L tank is not (2 %)', [[10, 5.1], [10.6, 5.2], [10.6, 5.3]], { fuel: { tank_l: 40 } }, { stops: 0, stopLap: null }],
    ['a fill at 0.26 L a frame, counted when it ends', fill.concat([[15, 9.0], [15, 9.0]]), {}, { stops: 1, stopLap: 9 }],
    ['still filling: not yet', fill, {}, { stops: 0, stopLap: null }],
    ['a pause in the fill counts once', fill.concat([[15, 9.0], [15, 9.0], [17, 9.0], [17, 9.0]]), {}, { stops: 1, stopLap: 9 }],
    ['another after the level fell', [[10, 5], [12, 5], [12, 5], [11, 6], [14, 7], [14, 7]], {}, { stops: 2, stopLap: 7 }],
    ['progress back by more than half a lap starts again', [[10, 5.1], [12, 5.2], [12, 5.3], [11, 4.7]], {}, { stops: 0, stopLap: null }],
  ];
  for (const [what, steps, extra, want] of cases) assert.deepEqual(feedAll(L.tracker(), steps, extra), want, what);
  const tr = L.tracker();
  feedAll(tr, [[10, 5.1], [12, 5.2], [12, 5.3]]);
  tr.feed({ session: { session_id: 1, session_num: 3 }, fuel: { level_l: 12, my_progress: 0.2 } });
  assert.deepEqual(tr.state(), { stops: 0, stopLap: null }, 'a new session starts again');
});

test('refill options are capped at the room in the tank', () => {
  const cases = [
    ['no tank: no cap', [10, 3, 10, null, null, false], { exact: 20, plus1: 23 }],
    ['room at the planned stop', [10, 3, 10, 25, 4, false], { exact: 20, plus1: 21 }],
    ['on pit road: the room now', [10, 3, 10, 25, 4, true], { exact: 15, plus1: 15 }],
    ['no planned stop: the fuel now', [10, 3, 10, 25, null, false], { exact: 15, plus1: 15 }],
    ['enough fuel', [2, 3, 7, 60, 4, false], { exact: 0, plus1: 2 }],
  ];
  for (const [what, args, want] of cases) assert.deepEqual(L.refillOptions(...args), want, what);
  assert.equal(L.refillOptions(10, 0, 10, 25, 4, false), null);
});

test('scenario: the add of each stop and the fuel at the flag', () => {
  const s = L.scenario(20, 30, 3, 30, 0.5, 0, 100, null);
  assert.equal(s.stops, 3);
  // The first stop fills what fits, each later one at most a tank.
  const pl = L.plan(20, 30, 3, 30, 0, 0.5, 100);
  close(s.add, Math.min(90 + 1.5 - 20, pl.refill + 2 * 30), 'add');
  close(L.scenario(40, 60, 3, 10, 0.5, 0, 100, 5).atFinish, 40 + 5 - 30, 'finish with the planned add');
});

// One frame through the latch; a plan whose refill is `raw`.
function stepper(units) {
  const latch = L.refillLatch();
  const go = (raw, o) => {
    const x = Object.assign({
      key: '1/2', progress: 10.2, stops: 0, onPit: false, limit: '30', race: { dist: 19, timed: false, extra: null },
      plan: { stops: 1, refill: raw }, replan: () => null, units: units || 'l', burn: 3, fuel: 20,
    }, o);
    const r = L.latchStep(latch, x);
    return { shown: r.plan.refill, why: r.why, latch };
  };
  return go;
}

test('the latch: hysteresis at the line never leaves the refill short', () => {
  const sequences = [
    ['the worked example', [57.2, 57.6, 57.8, 58.3], [58, 58, 58, 59]],
    ['a need creeping up 0.4 L a lap', [57.2, 57.6, 58.0, 58.4], [58, 58, 58, 59]],
    ['a need falling back within 0.5 L stays', [57.2, 56.9, 56.8], [58, 58, 58]],
    ['a need falling by more moves down', [57.2, 56.5], [58, 57]],
  ];
  for (const [what, raws, want] of sequences) {
    const go = stepper();
    const shown = raws.map((raw, i) => go(raw, { progress: 10.2 + i }).shown);
    assert.deepEqual(shown, want, what);
  }
  const go = stepper();
  go(57.2);
  assert.equal(go(59.5, { progress: 10.6 }).shown, 58, 'between reasons the value stays');
});

test('the latch: each reason', () => {
  const go = stepper();
  const cases = [
    ['first', {}, 50, 'first', 50],
    ['same lap, nothing', { progress: 10.5 }, 52, null, 50],
    ['line', { progress: 11.1 }, 52, 'line', 52],
    ['stop', { progress: 11.2, stops: 1 }, 30, 'stop', 30],
    ['pit road', { progress: 11.3, stops: 1, onPit: true }, 31, 'pit_road', 31],
    ['still on pit road', { progress: 11.4, stops: 1, onPit: true }, 33, null, 31],
    ['lap limit', { progress: 11.5, stops: 1, onPit: true, limit: '31' }, 34, 'limit', 34],
    ['session', { progress: 0.2, stops: 0, key: '1/3', limit: '31' }, 40, 'session', 40],
    ['no stop planned shows 0', { progress: 1.2, key: '1/3', limit: '31', plan: { stops: 0, refill: 0 } }, 0, 'line', 0],
  ];
  for (const [what, o, raw, why, shown] of cases) {
    const r = go(raw, o);
    assert.equal(r.why, why, what);
    assert.equal(r.shown, shown, what);
  }
  assert.deepEqual(go(40, { progress: 2.1, key: '1/3', limit: '31' }).latch.log,
    { value: 40, B: 3, lapsLeft: 20 / 3, F: 20, reason: 'line' }, 'a change of the shown value is logged');
});

test('the latch in gallons rounds up to 0.1 gal', () => {
  const go = stepper('gal');
  close(go(10).shown, 2.7 * L.GAL, '10 L is 2.64 gal, shown 2.7');
});

test('the latch: a timed race whose extra-lap call flips', () => {
  const race = (plan) => ({ dist: 19, timed: true, extra: { state: plan ? 'yes' : 'no', plan } });
  const plans = [];
  const replan = (d) => { plans.push(d); return { stops: 1, refill: d * 3 }; };
  const flipBack = stepper();
  flipBack(57, { race: race(1), progress: 10.1, replan });
  const back = [[10.3, 0], [10.6, 0], [10.9, 1], [11.05, 1]].map(([p, x]) =>
    flipBack(x ? 57 : 54, { race: race(x), progress: p, replan }));
  assert.deepEqual(back.map((r) => r.why), [null, null, null, 'line']);
  assert.deepEqual(back.map((r) => r.shown), [57, 57, 57, 57], 'a flip back inside a lap never moves it');
  assert.deepEqual(plans, [20, 20], 'while pending, the plan keeps the held extra lap');

  const held = stepper();
  held(57, { race: race(1), progress: 10.1, replan });
  const r = [[10.3, 0], [11.1, 0], [11.3, 0]].map(([p, x]) => held(54, { race: race(x), progress: p, replan }));
  assert.deepEqual(r.map((x) => x.why), [null, 'line', 'extra_lap']);
  assert.equal(r[2].shown, 54, 'held for a full lap it latches');
});

test('extra lap by saving: at most 8 %', () => {
  const cases = [['4.8 %', 30, 3, 10.5, true], ['8.3 %', 30, 3, 10.9, false], ['exactly 8 %', 27.6, 3, 10, true],
    ['nothing to save', 30, 3, 10, false], ['no distance', 30, 3, 0, false]];
  for (const [what, F, B, d, ok] of cases) assert.equal(!!L.extraLapSaving(F, B, d), ok, what);
});

test('units: the setting, then the sim, then the shared units', () => {
  const cases = [[{ fuel_units: 'gal' }, 'metric', null, 'gal'], [{ fuel_units: 'l' }, 'imperial', 'imperial', 'l'],
    [{ fuel_units: 'auto' }, 'imperial', null, 'gal'], [{ fuel_units: 'auto' }, 'metric', 'imperial', 'l'],
    [{ fuel_units: 'auto' }, undefined, 'imperial', 'gal'], [{}, undefined, 'metric', 'l']];
  for (const [st, disp, shared, want] of cases) assert.equal(L.unitsOf(st, { fuel: { display_units: disp } }, shared), want);
  assert.equal(L.fuelText(12.49, 'gal'), '3.3 gal');
  assert.equal(L.fuelText(-2, 'l'), '0.0 L');
});
