'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const Flags = require(path.join(UI, 'runtime/flags_shared.js'));
const F = require(path.join(UI, 'flag/flag_features.js'));
const L = require(path.join(UI, 'flag/flag_logic.js'));
const S = require(path.join(UI, 'flag/flag_session.js'));
const V = require(path.join(UI, 'flag/flag_view.js'));

function frame(t, sessionFlags, carFlags, extra) {
  return Object.assign({
    type: 'frame', t, player_idx: 2, player_mode: 'in_car',
    session: { session_id: 7, session_num: 0, session_type: 'Race', state: 'racing', flags: sessionFlags, laps_complete_leader: 4 },
    cars: [{ idx: 2, flags: carFlags }, { idx: 5, flags: 0x20 }, { idx: 9, is_pace_car: true, flags: 0 }]
  }, extra);
}
function view(raw, f, ctx) {
  return L.compute(f, F.normalize(raw), Object.assign({ alerter: Flags.flagAlerter(), now: 1e12 }, ctx));
}

test('whether the flag shows, and why not', () => {
  const cases = [
    ['no frame', {}, null, {}, L.NO_SESSION, ''],
    ['no flag', {}, frame(10, 0, 0), {}, L.NO_FLAG, ''],
    ['a yellow', {}, frame(10, 0x8, 0), {}, '', 'yellow'],
    ['a waving yellow', {}, frame(10, 0x100, 0), {}, '', 'yellow_waving'],
    ['a full course caution', {}, frame(10, 0x4000, 0), {}, '', 'caution'],
    ['the yellow switched off', { features: { fl_yellow: false } }, frame(10, 0x8, 0), {},
      'the Yellow flag is switched off for this overlay', ''],
    ['Visible off', { features: { visible: false } }, frame(10, 0x8, 0), {}, 'the Visible switch is off', ''],
    ['out of the car', {}, frame(10, 0x8, 0, { player_mode: 'out_of_car' }), {}, 'you are not in a car', ''],
    ['spectating: the watched car', { features: { show_spectating: true } },
      frame(10, 0, 0, { player_mode: 'spectating', cam_car_idx: 5, session: { laps_complete_leader: 3 } }), {}, '', 'blue'],
    ['the pace car is no car', { features: { show_spectating: true } },
      frame(10, 0x8, 0, { player_mode: 'spectating', cam_car_idx: 9 }), {}, L.NO_CAR, ''],
    ['a running test flag without a session', { test_flag: 'blue', test_until: 5000 }, null, { now: 4000 }, '', 'blue'],
    ['an ended test flag', { test_flag: 'blue', test_until: 5000 }, null, { now: 5000 }, L.NO_SESSION, '']
  ];
  for (const [name, raw, f, ctx, why, key] of cases) {
    const v = view(raw, f, ctx);
    assert.deepEqual([v.why, v.key, v.visible], [why, key, why === ''], name);
  }
});

test('strips: the automatic animation chases yellow, blue, caution and debris, and is solid without motion', () => {
  const cases = [
    ['debris', {}, 'chase'], ['blue', {}, 'chase'], ['caution', {}, 'chase'], ['green', {}, 'solid'], ['white', {}, 'solid'],
    ['green', { strip_anim: 'wave' }, 'wave'], ['debris', { features: { flag_anim: false } }, 'solid']
  ];
  for (const [key, raw, anim] of cases) {
    const v = S.build(Object.assign({ flag_mode: 'strips' }, raw), {}, { sample: key }).view;
    assert.deepEqual([v.stripAnim, v.label, v.cols, v.led], [anim, '', 3, 12], `${key} ${JSON.stringify(raw)}`);
  }
});

test('a blue flag pulses without animation; with both off nothing moves', () => {
  const cases = [
    [{}, true, true, true],
    [{ features: { flag_anim: false } }, true, false, true],
    [{ features: { flag_anim: false, flag_pulse: false } }, false, false, false],
    [{ features: { flag_pulse: false } }, false, true, true]
  ];
  for (const [raw, pulse, anim, moves] of cases) {
    const v = S.build(raw, {}, { sample: 'blue' }).view;
    assert.deepEqual([v.pulse, v.anim, L.moving(v)], [pulse, anim, moves], JSON.stringify(raw));
  }
  assert.equal(S.build({}, {}, { sample: 'yellow' }).view.pulse, false, 'only the blue flag pulses');
});

test('move mode shows the checkered placeholder when nothing else would, without motion', () => {
  const v = S.build({}, {}, { editing: true, frame: null }).view;
  assert.deepEqual([v.visible, v.key, v.label, v.placeholder, v.anim, v.pulse], [true, 'checkered', 'Flag', true, false, false]);
  const live = S.build({}, {}, { editing: true, frame: frame(10, 0x8, 0), alerter: Flags.flagAlerter() }).view;
  assert.deepEqual([live.key, live.placeholder], ['yellow', false]);
});

test('the session keeps one flag memory: the same flag stays while the raw bits change, a new session starts over', () => {
  const mem = S.memory();
  const build = (f) => S.build({}, {}, { frame: f, alerter: mem.of(f), now: 0 }).view;
  const a = build(frame(10, 0x4, 0, { session: { session_id: 7, session_num: 0, state: 'green', flags: 0x4 } }));
  assert.equal(a.key, 'green');
  // Green is held for its hold time after it comes up, whatever the bits do meanwhile.
  const b = build(frame(12, 0x400, 0, { session: { session_id: 7, session_num: 0, state: 'green', flags: 0x400 } }));
  assert.equal(b.key, 'green');
  assert.deepEqual(V.drawnOf(a), V.drawnOf(b), 'no redraw for the raw bits');
  assert.notEqual(a.raw.bits, b.raw.bits);
  const c = build(frame(16, 0x400, 0, { session: { session_id: 7, session_num: 0, state: 'green', flags: 0x400 } }));
  assert.equal(c.why, L.NO_FLAG, 'after the 5 s hold');
  assert.equal(V.tail(c), ' | bits=0x400,car=0x0,state=green,leader_laps=-');
});

test('LED motion: the flicker hash uses exact 32-bit products', () => {
  // Worked with whole numbers: ((c·374761393 + r·668265263) mod 2³²) · 1274126177 mod 2³², mod 1000.
  const cases = [[0, 0, 0], [1, 0, 0.249], [0, 1, 0.927], [11, 7, 0.268], [5, 3, 0.842], [3, 2, 0.009]];
  for (const [c, r, h] of cases) assert.equal(L.ledHash(c, r), h, `${c},${r}`);
});

test('LED motion values', () => {
  const near = (a, b, msg) => assert.ok(Math.abs(a - b) < 1e-9, `${msg}: ${a} vs ${b}`);
  near(L.level(0), 1, 'level top');
  near(L.level(900), 0.76, 'level bottom');
  near(L.pulse(800), 0.55, 'pulse bottom');
  assert.deepEqual([L.blink(499), L.blink(500), L.blink(1200)], [1, 0.18, 1]);
  // Anim off: every lit LED at 1, unlit ones dark; pulse still multiplies.
  assert.deepEqual(L.led(4, 4, 12, 8, 1234, { lit: true }), { b: 1, w: 0 });
  assert.deepEqual(L.led(4, 4, 12, 8, 1234, { lit: false, anim: false }), { b: 0, w: 0 });
  near(L.led(4, 4, 12, 8, 800, { pulse: true }).b, 0.55, 'pulsed');
  // The chase: the head's own LED is fully boosted; an unlit edge LED keeps at most 0.5 white.
  const head = L.led(0, 0, 12, 8, 0, { anim: true, lit: false });
  assert.equal(head.b, 0);
  assert.ok(head.w > 0 && head.w <= 0.5, String(head.w));
  for (let e = 0; e < 3000; e += 37) {
    const v = L.led(e % 12, e % 8, 12, 8, e, { anim: true, blink: true, lit: true });
    assert.ok(v.b >= 0 && v.b <= 1.6 && v.w >= 0 && v.w <= 1, `${e}: ${JSON.stringify(v)}`);
  }
  // Strips: the chase's head row, the wave, blink, and a caution dimming the second half.
  near(L.stripRow(3, 8, 400, 'chase', 1000, false).b, 0.32 + 0.95 * Math.exp(-0 / 1.2), 'chase head at t 0.4');
  assert.deepEqual(L.stripRow(0, 8, 600, 'blink', 1000, false), { b: 0.18, w: 0 });
  near(L.stripRow(0, 8, 600, 'solid', 1100, true).b, 0.35, 'caution dims');
  near(L.stripRow(0, 8, 600, 'blink', 1000, true).b, 0.18, 'not with blink');
});

test('the motion note', () => {
  const note = V.motionNote({
    key: 'blue', look: 'led', mode: 'default', anim: true, pictures: 180, seconds: 3, frames: 177, ticks: 3, running: true,
    different: 3, looks: 3, visibility: 'visible', reduced: true, gpu: 'SwiftShader', error: ''
  });
  assert.equal(note, 'flag motion: blue led default anim on | 180 pictures in 3.0 s (animation frames 59/s, backstop timer 1/s), ' +
    'clock running | different pictures: 3 in 3 looks (1 a second) | page visible, reduced motion: reduce (ignored), GPU: SwiftShader');
});
