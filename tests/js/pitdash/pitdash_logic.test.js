'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const L = require(path.join(UI, 'pitdash/pitdash_logic.js'));
const F = require(path.join(UI, 'pitdash/pitdash_features.js'));
const Fuel = require(path.join(UI, 'runtime/fuel_logic.js'));
const FuelF = require(path.join(UI, 'runtime/fuel_features.js'));

const NOW = 1_700_000_000_000;
const compounds = [{ index: 0, name: 'Soft' }, { index: 1, name: 'Medium' }, { index: 2, name: 'Hard' }];
const coreState = (extra = {}) => Object.assign({
  units: 1, in_car: true, controls: {}, changed: null,
  pit: { refuel: false, fuel_l: 10, tearoff: false, fast_repair: false, compound: 1,
    tyres: { LF: true, RF: true, LR: true, RR: true }, compounds },
  job: { state: 'idle', applied: null, why: '' },
}, extra);
const settings = (features = {}, more = {}) => F.normalize(Object.assign({ features }, more));

function modelWith(s, patch) {
  const m = L.model(s);
  L.syncPit(m, coreState(), 'l', NOW - 10_000);
  return Object.assign(m, patch);
}

test('keys: the wanted pit state and what the model shows', () => {
  // [what, features, settings more, model patch, state, keys, ctx more, wanted (of the last key), model checks]
  const cases = [
    ['inc in Drive switches to Pit and raises the amount in the same press', {}, {}, { view: 'drive' }, coreState(),
      ['inc'], {}, { refuel: true, fuel: 11 }, { view: 'pit', 'pit.fuel': 11 }],
    ['next in Drive only switches', {}, {}, { view: 'drive' }, coreState(), ['next'], {}, null, { view: 'pit', field: 0 }],
    ['998 L and inc with step 5 gives 999', {}, { refuel_step: 5 }, { view: 'pit', pit: { fuel: 998 } }, coreState(),
      ['inc'], {}, { refuel: true, fuel: 999 }, {}],
    ['3 L and dec with step 5 gives 0', {}, { refuel_step: 5 }, { view: 'pit', pit: { fuel: 3 } }, coreState(),
      ['dec'], {}, { refuel: true, fuel: 0 }, { 'popup.dir': 'down', 'popup.value': '0.0 L' }],
    ['prev from the first field wraps to the last corner', {}, {}, { view: 'pit' }, coreState(), ['prev'], {}, null,
      { field: 8 }],
    ['toggle on a corner sends that corner', {}, {}, { view: 'pit', field: 5 }, coreState(), ['toggle'], {},
      { tyres: { LF: false } }, { 'pit.tyres.LF': false }],
    ['toggle on refuel sends refuel and the amount', {}, {}, { view: 'pit', field: 0 }, coreState(), ['toggle'], {},
      { refuel: true, fuel: 10 }, {}],
    ['inc on the compound goes to the next one', {}, {}, { view: 'pit', field: 4 }, coreState(), ['inc'], {},
      { compound: 2 }, {}],
    ['dec on the first compound wraps to the last', {}, {}, { view: 'pit', field: 4, pit: { compound: 0 } }, coreState(),
      ['dec'], {}, { compound: 2 }, {}],
    ['a compound not in the list starts from the first', {}, {}, { view: 'pit', field: 4, pit: { compound: 7 } },
      coreState(), ['inc'], {}, { compound: 0 }, {}],
    ['without a compound list the compound stays', {}, {}, { view: 'pit', field: 4 },
      coreState({ pit: { compound: 1, tyres: {} } }), ['inc'], {}, null, {}],
    ['inc on tear-off works as toggle', {}, {}, { view: 'pit', field: 2 }, coreState(), ['inc'], {}, { tearoff: true }, {}],
    ['clear switches the service off and keeps amount and compound', {}, {}, { view: 'pit' }, coreState(), ['clear'], {},
      { clear: true }, { 'pit.fuel': 10, 'pit.compound': 1, 'pit.tyres.RR': false, 'pit.refuel': false }],
    ['keys_in_car: not in the car, nothing but a note', {}, {}, { view: 'drive' }, coreState({ in_car: false }), ['inc'], {},
      null, { view: 'drive', 'pit.fuel': 10, 'note.text': 'in car only' }],
    ['keys_in_car: no state answer yet, nothing', {}, {}, { view: 'pit' }, null, ['clear'], {}, null, { 'pit.tearoff': false }],
    ['keys_in_car off: a key works outside the car', { keys_in_car: false }, {}, { view: 'pit' },
      coreState({ in_car: false }), ['inc'], {}, { refuel: true, fuel: 11 }, {}],
    ['view works outside the car and clears a popup', {}, {}, { view: 'drive', popup: { key: 'bb', at: NOW } },
      coreState({ in_car: false }), ['view'], {}, null, { view: 'pit', lastView: 'pit', popup: null }],
    ['view skips a view switched off', { view_pit: false }, {}, { view: 'drive' }, coreState(), ['view'], {}, null,
      { view: 'timing' }],
    ['USE with the Fuel view amount takes it to 0.1', {}, {}, { view: 'drive' }, coreState(), ['use_finish'],
      { finish: 23.44, fromFuel: true }, { refuel: true, fuel: 23.4 }, { field: 1, view: 'drive' }],
    ['USE on the plan rounds up to whole units', {}, {}, { view: 'pit' }, coreState(), ['use_finish'],
      { finish: 23.01, fromFuel: false }, { refuel: true, fuel: 24 }, {}],
    ['USE caps at 999', {}, {}, { view: 'pit' }, coreState(), ['use_finish'], { finish: 1500, fromFuel: true },
      { refuel: true, fuel: 999 }, {}],
    ['USE with nothing to add sends nothing', {}, {}, { view: 'pit' }, coreState(), ['use_finish'],
      { finish: 0, fromFuel: true }, null, {}],
    ['a refuel change without its popup switch shows no popup', { pop_refuel: false }, {}, { view: 'pit' }, coreState(),
      ['inc'], {}, { refuel: true, fuel: 11 }, { popup: null }],
  ];
  const pick = (o, dotted) => dotted.split('.').reduce((v, k) => (v === null || v === undefined ? v : v[k]), o);
  for (const [what, feats, more, patch, state, keys, ctxMore, wanted, checks] of cases) {
    const s = settings(feats, more);
    const m = modelWith(s, {});
    for (const [k, v] of Object.entries(patch)) m[k] = k === 'pit' ? Object.assign(m.pit, v) : v;
    let want;
    for (const key of keys) want = L.op(m, key, Object.assign({ settings: s, state, units: 'l', now: NOW }, ctxMore));
    assert.deepEqual(want, wanted, what);
    for (const [k, v] of Object.entries(checks)) assert.deepEqual(pick(m, k), v, `${what}: ${k}`);
    if (wanted) assert.equal(m.editAt, NOW, `${what}: the edit time`);
  }
});

test("the sim's pit menu replaces a dialled amount only 2 s after the last key", () => {
  const s = settings();
  const m = modelWith(s, { view: 'pit' });
  L.op(m, 'inc', { settings: s, state: coreState(), units: 'l', now: NOW });
  const steps = [[NOW + 1000, 11], [NOW + 1999, 11], [NOW + 2000, 10]];
  for (const [t, fuel] of steps) {
    L.syncPit(m, coreState(), 'l', t);
    assert.equal(m.pit.fuel, fuel, `at +${t - NOW} ms`);
  }
  L.syncPit(m, coreState({ units: 0, pit: { fuel_l: Fuel.GAL * 5, refuel: true } }), 'gal', NOW + 3000);
  assert.ok(Math.abs(m.pit.fuel - 5) < 1e-9, 'litres shown in gallons');
  assert.deepEqual(m.pit.tyres, { LF: false, RF: false, LR: false, RR: false }, 'missing values are off');
});

test('control popups: once per change, an old first change and a switched-off control are left out', () => {
  const s = settings({ pop_tc: false });
  const t = NOW / 1000;
  // [change, now offset ms, pops]
  const steps = [
    [{ key: 'bb', value: 54.5, dir: 1, at: t - 2 }, 0, false],     // before the page: older than 1.5 s
    [{ key: 'bb', value: 54.5, dir: 1, at: t - 2 }, 100, false],   // the same change again
    [{ key: 'tc', value: 4, dir: 1, at: t + 1 }, 1000, false],     // its popup switch is off
    [{ key: 'bb', value: 54.25, dir: -1, at: t + 2 }, 2000, true],
    [{ key: 'bb', value: 54.25, dir: -1, at: t + 2 }, 2100, false],
    [{ key: 'map', value: 3, dir: 1, at: t + 3 }, 3000, true],
  ];
  const m = L.model(s);
  const popped = steps.map(([c, off]) => L.onChange(m, c, s.features, NOW + off));
  assert.deepEqual(popped, steps.map((x) => x[2]));
  assert.deepEqual(m.popup, { key: 'map', name: 'Map', token: 'pd_map', value: '3', dir: 'up', at: NOW + 3000, refuel: false });
  const fresh = L.model(s);
  assert.equal(L.onChange(fresh, { key: 'abs', value: 2, dir: -1, at: t - 1 }, s.features, NOW), true, 'a recent first change');
  assert.equal(fresh.popup.dir, 'down');
});

function raceFrame(over = {}) {
  const me = { idx: 0, name: 'Alex Driver', class_id: 1, class_position: 2, pit_status: 'on_track' };
  return Object.assign({
    type: 'frame', t: 100, player_idx: 0, player_mode: 'in_car',
    session: { session_type: 'Race', laps_total: 20 },
    // Ten laps of fuel left by the feed's count, but 12 laps still to race.
    fuel: { level_l: 20, tank_l: 60, per_lap_l: 2, laps_remaining: 10, my_progress: 8, my_lap_s: 90, leader_progress: 8,
      leader_lap_s: 90, leader_is_me: true, display_units: 'metric', laps_used_l: [2, 2, 2, 2, 2, 2, 2] },
    cars: [me],
  }, over);
}

test('the plan runs over the laps still to race, not the laps of fuel left', () => {
  const p = L.fuelPlan(raceFrame(), 'l');
  assert.equal(p.add, 4, '12 laps x 2 L - 20 L');
  assert.equal(p.plus1, 6);
  assert.equal(p.stops, 1);
  const gal = L.fuelPlan(raceFrame(), 'gal');
  assert.ok(Math.abs(gal.add - 4 / Fuel.GAL) < 1e-9);
  const missing = [['no burn', { per_lap_l: 0 }], ['no level', { level_l: null }]];
  for (const [what, f] of missing) {
    assert.equal(L.fuelPlan(raceFrame({ fuel: Object.assign({}, raceFrame().fuel, f) }), 'l'), null, what);
  }
});

test("USE sends the +1 lap refill the Fuel view highlights when the Fuel Calculator applies +1 lap", () => {
  const frame = raceFrame();
  const fs = FuelF.normalize({ applied_refill: 'plus1' });
  const view = Fuel.compute(frame, fs, { units: 'metric', track: Fuel.tracker().state(), latch: Fuel.refillLatch() });
  const fin = L.finishAmount(view, L.fuelPlan(frame, 'l'), fs, 'l');
  assert.deepEqual(fin, { amount: view.refillOptions.plus1, fromFuel: true });
  assert.notEqual(view.refillOptions.plus1, view.refillOptions.exact);
  const s = settings();
  const m = modelWith(s, { view: 'pit' });
  const want = L.op(m, 'use_finish', { settings: s, state: coreState(), units: 'l', finish: fin.amount, fromFuel: true, now: NOW });
  assert.deepEqual(want, { refuel: true, fuel: view.refillOptions.plus1 });
  // No Fuel view yet: the plan's +1 lap.
  assert.deepEqual(L.finishAmount(null, L.fuelPlan(frame, 'l'), fs, 'l'), { amount: 6, fromFuel: false });
});

test('auto-switch to Pit 2 laps before the window: once per waiting period', () => {
  const s = settings({ auto_2laps: true });
  const m = L.model(s);
  const plans = [
    ['wait', 4], ['wait', 2], ['wait', 2], ['wait', 1], ['open', null], ['wait', 2], ['wait', 1],
  ];
  const views = plans.map(([state, openIn]) => {
    L.follow(m, raceFrame(), s, { state, openIn, stops: 1 });
    const v = m.view;
    m.view = 'drive';   // the driver goes back each time
    return v;
  });
  assert.deepEqual(views, ['drive', 'pit', 'drive', 'drive', 'drive', 'pit', 'drive']);
});

test('auto-switch on pit road and back to Drive after the stop; the stint clock restarts at the exit', () => {
  const s = settings({ auto_pitroad: true, back_to_drive: true });
  const m = L.model(s);
  const at = (t, status) => raceFrame({ t, cars: [{ idx: 0, name: 'A B', class_id: 1, pit_status: status }] });
  const steps = [[100, 'on_track', 'drive', 100], [200, 'pit_road', 'pit', 100], [230, 'pit_stall', 'pit', 100],
    [260, 'on_track', 'drive', 260]];
  for (const [t, status, view, stint] of steps) {
    L.follow(m, at(t, status), s, null);
    assert.equal(m.view, view, `${status} at ${t}`);
    assert.equal(m.stintStart, stint, `stint start at ${t}`);
  }
});

test('why the bar is hidden', () => {
  const cases = [
    ['the Visible switch is off', raceFrame(), settings({ visible: false })],
    ['no iRacing session', raceFrame({ cars: [] }), settings()],
    ['no iRacing session yet: nothing is drawn until a session starts', null, settings()],
  ];
  for (const [why, frame, s] of cases) {
    const v = L.compute(frame, s, { model: L.model(s), now: NOW });
    assert.deepEqual([v.visible, v.why], [false, why]);
  }
});

test('values, clocks and tiles', () => {
  assert.deepEqual([54.5, 3, 54.25, 54.125, null].map(L.fmt), ['54.5', '3', '54.25', '54.13', '\u2013']);
  assert.deepEqual([59.9, 61, 3725].map(L.clock), ['0:59', '1:01', '1:02:05']);
  assert.deepEqual([-0.2, 0, 0.1234].map((d) => L.diff(d)),
    [{ text: '\u22120.200', tone: 'good' }, { text: '0.000', tone: 'good' }, { text: '+0.123', tone: 'bad' }]);
  assert.deepEqual(L.tiles({ rarb: 3, farb: 2, regen: 1, deploy: 4, map: 2, bbfine: 1 }).map((t) => t.label),
    ['MAP', 'DEPLOY', 'REGEN', 'F ARB'], 'the first four the car has, in priority order');
});
