'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const F = require(path.join(UI, 'wind/wind_features.js'));
const L = require(path.join(UI, 'wind/wind_logic.js'));
const S = require(path.join(UI, 'wind/wind_session.js'));
const R = require(path.join(UI, 'wind/wind_render.js'));
const Chip = require(path.join(UI, 'wind/wind_chip.js'));

const RAD = Math.PI / 180;
function frame(fromDeg, headingDeg, ms, extra) {
  return Object.assign({ type: 'frame', player_mode: 'in_car', wind_dir_rad: fromDeg * RAD, yaw_north_rad: headingDeg * RAD,
    session: { session_type: 'Race', wind_ms: ms } }, extra);
}
const near = (a, b, msg) => assert.ok(Math.abs(a - b) < 1e-9, `${msg}: ${a} vs ${b}`);

test('solve: the arrow, the ring, the parts and the condition', () => {
  const cases = [
    // from, heading, mode, arrow, ring, condition, head, cross
    [90, 0, 'car', 270, 0, 'right', 0, 10],
    [0, 0, 'car', 180, 0, 'head', 10, 0],
    [180, 0, 'car', 0, 0, 'tail', -10, 0],
    [90, 180, 'car', 90, 180, 'left', 0, -10],
    [44.9, 0, 'car', 224.9, 0, 'head', null, null],
    [45, 0, 'car', 225, 0, 'right', null, null],
    [315, 0, 'car', 135, 0, 'head', null, null],
    [237, 327, 'north', 57, 0, 'left', null, null],
    [237, 327, 'car', 90, 33, 'left', null, null]
  ];
  for (const [from, hdg, mode, arrow, ring, cond, head, cross] of cases) {
    const s = L.solve(from * RAD, hdg * RAD, 10, mode);
    const name = `${from} from, ${hdg} heading, ${mode}`;
    near(s.arrow, arrow, name + ' arrow');
    near(s.ring, ring, name + ' ring');
    assert.equal(s.condition, cond, name);
    if (head !== null) near(s.head, head, name + ' head');
    if (cross !== null) near(s.cross, cross, name + ' cross');
  }
});

test('no solution without a usable direction, heading or speed', () => {
  const cases = [[NaN, 0, 5], [1, undefined, 5], [1, 0, 121], [1, 0, -0.1], [1, 0, '5'], [1, 0, null]];
  for (const [d, h, s] of cases) assert.equal(L.solve(d, h, s, 'car'), null, `${d} ${h} ${s}`);
  assert.ok(L.solve(1, 0, 120, 'car'));
  const v = L.compute(frame(90, 0, 121), F.normalize({}), {});
  assert.deepEqual([v.visible, v.solved, v.speed, v.arrow, v.text], [true, false, '\u2013\u2013', null, 'No wind data']);
  const noHdg = L.compute(Object.assign(frame(90, 0, 5), { yaw_north_rad: undefined }), F.normalize({}), {});
  assert.equal(noHdg.solved, false);
});

test('the texts in the shown unit: theme first, then the sim, then metric', () => {
  const st = F.normalize({});
  const cases = [
    [{ units: 'imperial' }, { fuel: { display_units: 'metric' } }, 'mph', '22.4'],
    [{ units: 'metric' }, { fuel: { display_units: 'imperial' } }, 'km/h', '36.0'],
    [{}, { fuel: { display_units: 'imperial' } }, 'mph', '22.4'],
    [{ units: 'other' }, {}, 'km/h', '36.0']
  ];
  for (const [theme, extra, unit, speed] of cases) {
    const v = L.compute(frame(90, 0, 10, extra), st, { theme });
    assert.deepEqual([v.unit, v.speed], [unit, speed], JSON.stringify(theme));
  }
  const v = L.compute(frame(237, 327, 4.0278), st, {});
  assert.equal(v.condition, 'Crosswind left');
  assert.equal(v.parts, 'Cross 14.5 \u00B7 Head 0.0');
  assert.equal(v.heading, 'Hdg 327\u00B0 \u00B7 SW 237\u00B0');
  assert.equal(v.label, 'Wind \u00B7 car');
  near(v.streak, 4 + 4 * 4.0278, 'streak');
  assert.equal(L.compute(frame(0, 0, 20), st, {}).streak, 60);
  assert.equal(L.compute(frame(180, 0, 1), st, {}).parts, 'Cross 0.0 \u00B7 Head \u22123.6');
  assert.deepEqual([L.fmt1(-0.04), L.fmt1(-0), L.fmt1(-0.06), L.fmt1(2.25)], ['0.0', '0.0', '\u22120.1', '2.3']);
});

test('hidden by the Visible switch or the in-car rule; a sample only by the switch', () => {
  const off = F.normalize({ features: { visible: false } });
  assert.equal(L.compute(frame(1, 0, 1), off, { sample: true }).why, 'the Visible switch is off');
  const out = L.compute(frame(1, 0, 1, { player_mode: 'out_of_car' }), F.normalize({}), {});
  assert.equal(out.why, 'you are not in a car');
  assert.equal(L.compute(frame(1, 0, 1, { player_mode: 'out_of_car' }), F.normalize({}), { sample: true }).visible, true);
  assert.equal(L.compute(null, F.normalize({}), {}).text, 'No wind data');
});

test('easing takes the short way round and snaps near the target', () => {
  assert.equal(L.turn(350, 10), 20);
  assert.equal(L.turn(10, 350), -20);
  assert.equal(L.turn(0, 180), 180);
  const step = R.ease(350, 10, 160);
  assert.ok(step > 350 || step < 10, String(step));
  near(L.turn(350, step), 20 * (1 - Math.exp(-1)), 'one time constant');
  near(L.turn(350, R.ease(350, 10, 10000)), 20 * (1 - Math.exp(-250 / 160)), 'dt capped at 250 ms');
  assert.equal(R.ease(10.04, 10, 1), 10);
  // The heading turning from 350 to 10 turns the car-relative arrow by +20, never -340.
  const a = L.solve(90 * RAD, 350 * RAD, 5, 'car').arrow;
  const b = L.solve(90 * RAD, 10 * RAD, 5, 'car').arrow;
  near(L.turn(b, a), 20, 'arrow turn');
});

test('the old plain background opacity is taken over once', () => {
  const cases = [
    [{ bg_opacity: 35 }, false, 35],
    [{ bg_opacity: '40' }, false, 40],
    [{ bg_opacity: 35, bg_opacity_pct: 70 }, false, 70],
    [{ bg_opacity: 35, features: { use_shared_bg_opacity: true } }, true, 60],
    [{ bg_opacity: 150 }, true, 60],
    [{ bg_opacity: 'x' }, true, 60],
    [{}, true, 60]
  ];
  for (const [raw, shared, pct] of cases) {
    const n = F.normalize(raw);
    assert.deepEqual([n.features.use_shared_bg_opacity, n.bg_opacity_pct], [shared, pct], JSON.stringify(raw));
    assert.equal(n.bg_opacity, shared ? null : pct);
    assert.deepEqual(F.normalize(JSON.parse(JSON.stringify(n))), n, 'saved again, the same');
  }
});

test('the session draws the sample in the preview and the theme colours by default', () => {
  const r = S.build({}, {}, { sample: true });
  assert.equal(r.view.solved, true);
  assert.equal(r.view.condition, 'Crosswind left');
  assert.ok(/^#[0-9A-F]{6}$/.test(r.colors.outline), r.colors.outline);
  assert.equal(S.build({ color_ring: '#ff0000' }, {}, { sample: true }).colors.ring, '#FF0000');
});

test('the chip remembers the last good value for the session', () => {
  const mem = {};
  const live = Chip.chip(frame(90, 0, 10), {}, mem);
  assert.deepEqual(live, { k: 'Wind', v: '\u2190 36 km/h', cls: 'h-wind', title: 'Crosswind right, from E', live: true });
  const gone = Chip.chip(Object.assign(frame(90, 0, 10), { yaw_north_rad: null }), {}, mem);
  assert.deepEqual([gone.v, gone.live], ['\u2190 36 km/h', false]);
  const fresh = Chip.chip(frame(90, 0, 10, { session: { session_num: 2 } }), {}, mem);
  assert.deepEqual([fresh.v, fresh.title], ['\u2013', 'No wind data yet']);
});
