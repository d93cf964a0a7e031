'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const F = require(path.join(UI, 'abs/abs_features.js'));
const L = require(path.join(UI, 'abs/abs_logic.js'));
const S = require(path.join(UI, 'abs/abs_session.js'));
const V = require(path.join(UI, 'abs/abs_view.js'));

function frame(extra, session) {
  return Object.assign({
    type: 'frame', t: 100, player_idx: 3, player_mode: 'in_car', abs_level: 2, abs_active: false, inputs: { brake: 0 },
    session: Object.assign({ session_id: 7, session_num: 1, change: 0, session_type: 'Race' }, session),
    cars: [{ idx: 3, car_path: 'mx5 mx52016' }, { idx: 5, car_path: 'porsche911' }]
  }, extra);
}
const input = (o) => Object.assign({ type: 'inputs', source: 'player', t: 100, inputs: { brake: 0 } }, o);

test('what a car shows: a level of 0 is a setting, a null level is silent until the ABS is seen working', () => {
  const st = F.defaults();
  const cases = [
    // name, frame, input sample, shown, silent, active
    ['level 0 idle shows', frame({ abs_level: 0 }), null, true, false, false],
    ['level 0 working shows lit', frame({ abs_level: 0, abs_active: true }), null, true, false, true],
    ['null level idle is silent', frame({ abs_level: null }), null, false, true, false],
    ['a sample without ABS values leaves the frame in charge', frame({ abs_level: null }), input({}), false, true, false],
    ['the newest own sample wins over the frame', frame({ abs_level: 3 }), input({ abs_level: null, abs_active: false }), false, true, false],
    ['a sample working with no level shows', frame({ abs_level: null }), input({ abs_level: null, abs_active: true }), true, false, true],
    ['active must be exactly true', frame({ abs_level: 1, abs_active: 1 }), null, true, false, false]
  ];
  for (const [name, f, inp, shown, silent, active] of cases) {
    const v = L.compute(st, { frame: f, input: inp, latch: {} });
    assert.deepEqual([v.visible, v.silent, v.active, v.why], [shown, silent, active, ''], name);
  }
});

test('the latch holds for the session and car it was taken in, also while idle', () => {
  const st = F.defaults();
  const latch = {};
  const idle = frame({ abs_level: null });
  assert.equal(L.compute(st, { frame: idle, latch }).silent, true);
  assert.equal(L.compute(st, { frame: frame({ abs_level: null, abs_active: true }), latch }).visible, true);
  assert.equal(latch.key, '7|1|0|3|mx5 mx52016');
  const cases = [
    // name, frame, shown
    ['the same session and car, idle', idle, true],
    ['a new session', frame({ abs_level: null }, { session_id: 8 }), false],
    ['the next session of the event', frame({ abs_level: null }, { session_num: 2 }), false],
    ['a changed session', frame({ abs_level: null }, { change: 1 }), false],
    ['another car', frame({ abs_level: null, player_idx: 5 }), false],
    ['back in the latched one', idle, true]
  ];
  for (const [name, f, shown] of cases) {
    const v = L.compute(st, { frame: f, latch });
    assert.deepEqual([v.visible, v.silent], [shown, !shown], name);
  }
});

test('the brake gives the lit segments and the flicker', () => {
  const st = F.defaults();
  const cases = [
    // brake (frame), brake (newest own sample, null none), brake shown, lit, period, low, glow
    [0.725, null, 0.73, 6, 160, 0.52, 13],
    [0.5, null, 0.5, 4, 220, 0.62, 10],
    [0.95, null, 0.95, 8, 90, 0.42, 16],
    [1.4, null, 1, 8, 90, 0.42, 16],
    [-0.2, null, 0, 0, 220, 0.62, 10],
    [0.1, 0.95, 0.95, 8, 90, 0.42, 16]
  ];
  for (const [fb, sb, brake, lit, period, low, glow] of cases) {
    const f = frame({ abs_active: true, inputs: { brake: fb } });
    const v = L.compute(st, { frame: f, brakeInput: sb === null ? null : input({ inputs: { brake: sb } }), latch: {} });
    assert.deepEqual([v.brake, v.lit, v.periodMs, v.low, v.glowPx], [brake, lit, period, low, glow], `brake ${fb}/${sb}`);
  }
});

test('hidden with a reason: the Visible switch, the in-car rule and no session; move mode shows idle', () => {
  const cases = [
    ['Visible off', F.normalize({ features: { visible: false } }), frame(), 'the Visible switch is off'],
    ['no frame', F.defaults(), null, 'no iRacing session'],
    ['spectating', F.defaults(), frame({ player_mode: 'spectating' }), 'you are spectating and Show while spectating is off']
  ];
  for (const [name, st, f, why] of cases) {
    const v = L.compute(st, { frame: f, latch: {} });
    assert.deepEqual([v.visible, v.silent, v.why], [false, false, why], name);
  }
  const moved = S.build({}, {}, { editing: true, frame: null }).view;
  assert.deepEqual([moved.visible, moved.active, moved.lit], [true, false, 0]);
  const strip = S.plainBuild({ features: { strip_layout: true, show_bg: false } }, {}, { sample: 'heavy' }).view;
  assert.deepEqual([strip.layout, strip.bgPct, strip.active, strip.lit], ['strip', 0, true, 8]);
});

test('the report: lit, idle, silent on purpose and hidden', () => {
  assert.equal(V.describe({ visible: true, active: true }).notice, 'abs_active');
  assert.equal(V.describe({ visible: true, active: false }).notice, 'abs_idle');
  assert.equal(V.describe({ visible: false, silent: true }).quiet, 'abs_no_abs_control');
  assert.equal(V.describe({ visible: false, why: 'the Visible switch is off' }).quiet, undefined);
});

test('the window fit: only on a change; a corner resize asks once for the largest size and once at the release', () => {
  let t = 0;
  let busy = false;
  const asked = [];
  const timers = [];
  const box = { w: 128, h: 132 };
  const panel = {
    offsetWidth: 128, offsetHeight: 132,
    getBoundingClientRect: () => ({ left: 8, top: 4, right: 8 + box.w, bottom: 4 + box.h, width: box.w, height: box.h })
  };
  const fit = V.fitter({
    invoke: (name, args) => { asked.push([args.cssW, args.cssH]); return Promise.resolve(); },
    panel, win: { getComputedStyle: () => ({ marginRight: '8', marginBottom: '4' }) }, now: () => t, busy: () => busy,
    setTimeout: (fn, ms) => { timers.push({ fn, at: t + ms }); return timers.length; }, clearTimeout: () => {}
  });
  const view = { scale: 1 };
  fit.fit(view);
  fit.fit(view);
  assert.deepEqual(asked, [[152, 148]], 'the same size is asked once');
  busy = true;
  fit.fit(view);
  box.w = 200;
  fit.fit(view);
  assert.deepEqual(asked.slice(1), [[Math.ceil(144 * 2.5 + 8), Math.ceil(140 * 2.5 + 8)]], 'once, at 250 %');
  busy = false;
  box.w = 180;
  t = 1000;
  fit.fit(view);
  assert.deepEqual(asked.slice(2), [[204, 148]], 'the released size');
  box.w = 150;
  t = 2000;
  fit.fit(view);
  assert.equal(asked.length, 3, 'nothing smaller within 4 s of the release');
  t = 5100;
  timers.filter((x) => x.at <= t).forEach((x) => x.fn());
  assert.deepEqual(asked.slice(3), [[174, 148]], 'then its own size again');
});
