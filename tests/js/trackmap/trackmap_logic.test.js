'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const L = require(path.join(UI, 'trackmap/trackmap_logic.js'));
const F = require(path.join(UI, 'trackmap/trackmap_features.js'));

const close = (a, b, what, eps = 1e-6) => assert.ok(Math.abs(a - b) < eps, `${what}: ${a} vs ${b}`);

// A 4 km track with a 10 % pit lane across the line and a 20 m/s limit: the lane takes
// 400 m / 20 m/s = 20 s at the limit; a 100 s lap is 0.01 of a lap a second.
function state(over = {}) {
  const pts = L.CIRCLE.map((p) => [p[0] * 0.9 + 0.05, p[1] * 0.9 + 0.05]);
  return Object.assign({ ok: true, key: 'k1', outline: { pts, sectors: [0.3, 0.6] }, pit: { in: 0.95, out: 0.05 },
    pitloss: { rate_pct_s: 0.01 } }, over);
}
function car(idx, pct, more = {}) {
  return Object.assign({ idx, lap_dist_pct: pct, position: idx + 1, class_position: idx + 1, class_id: 1, number: String(10 + idx),
    name: 'Driver ' + idx, pit_status: 'track', on_pit_road: false, last_lap_s: 100 }, more);
}
function frame(cars, more = {}) {
  return Object.assign({ type: 'frame', player_idx: 2, player_mode: 'in_car', track_id: 7, track_length_m: 4000, pit_limit_ms: 20,
    session: { session_type: 'Race' }, cars }, more);
}
const FIELD = [car(0, 0.40), car(1, 0.30), car(2, 0.50), car(3, 0.45), car(4, 0.20)];

test('pit lane, ghost, halos and places: the cases that matter', () => {
  const withLabel = F.normalize({ pit_ghost_v: 1, features: { pit_loss_label: true, pit_loss_cars: true } });
  const cases = [
    {
      what: 'a lane from 0.95 to 0.05 is 0.10 across the line',
      view: () => L.compute(frame(FIELD), F.defaults(), { track: state() }),
      check: (v) => { assert.equal(v.pit.in, 0.95); assert.equal(v.pit.out, 0.05); close(v.pit.span, 0.1, 'span'); },
    },
    {
      what: 'the same pair the other way round gives the same lane',
      view: () => L.compute(frame(FIELD), F.defaults(), { track: state({ pit: { in: 0.05, out: 0.95 } }) }),
      check: (v) => { assert.equal(v.pit.in, 0.95); assert.equal(v.pit.out, 0.05); close(v.pit.span, 0.1, 'span'); },
    },
    {
      what: 'AUTO with no stops yet: the lane at the limit + 8 s',
      view: () => L.compute(frame(FIELD), F.defaults(), { track: state() }),
      // 28 s in all; the lane at racing pace is 0.1 / 0.01 = 10 s, so the ghost is 18 s back.
      check: (v) => {
        assert.equal(v.ghost.totalS, 28); assert.equal(v.ghost.source, 'default');
        close(v.ghost.loss, 18, 'net'); close(v.ghost.pct, 0.32, 'ghost');
      },
    },
    {
      what: 'a learned time under 95 % of the lane at the limit is skipped',
      view: () => L.compute(frame(FIELD), F.defaults(), { track: state({ pitloss: { rate_pct_s: 0.01, typical_s: 18.9, field_s: 19.5 } }) }),
      check: (v) => { assert.equal(v.ghost.source, 'field'); assert.equal(v.ghost.totalS, 19.5); },
    },
    {
      what: 'a learned time just over 95 % counts',
      view: () => L.compute(frame(FIELD), F.defaults(), { track: state({ pitloss: { rate_pct_s: 0.01, typical_s: 19.01 } }) }),
      check: (v) => assert.equal(v.ghost.source, 'learned'),
    },
    {
      what: 'a typed time counts only in manual mode',
      view: () => L.compute(frame(FIELD), F.normalize({ pit_loss_s: 40, pit_loss_mode: 'auto' }), { track: state() }),
      check: (v) => assert.equal(v.ghost.source, 'default'),
    },
    {
      what: 'manual mode uses the typed time',
      view: () => L.compute(frame(FIELD), F.normalize({ pit_loss_s: 40 }), { track: state() }),
      check: (v) => { assert.equal(v.ghost.source, 'typed'); assert.equal(v.ghost.totalS, 40); },
    },
    {
      what: 'a stop this session gives its net time at once',
      view: () => L.compute(frame(FIELD), F.defaults(), { track: state({ pitloss: { rate_pct_s: 0.01, session_net_s: 12, session_s: 5 } }) }),
      // 5 s is not usable (under 19 s), so the net time plus the lane at racing pace.
      check: (v) => { assert.equal(v.ghost.source, 'session'); assert.equal(v.ghost.totalS, 22); assert.equal(v.ghost.loss, 12); },
    },
    {
      what: 'no state: no lane and no ghost, the circle',
      view: () => L.compute(frame(FIELD), F.defaults(), { track: null }),
      check: (v) => { assert.equal(v.ghost, null); assert.equal(v.pit, null); assert.equal(v.learned, false); assert.equal(v.outline, L.CIRCLE); },
    },
    {
      what: 'a state answered ok false is no state',
      view: () => L.compute(frame(FIELD), F.defaults(), { track: state({ ok: false }) }),
      check: (v) => { assert.equal(v.pit, null); assert.equal(v.learned, false); assert.equal(v.trackKey, '7'); },
    },
    {
      what: 'no ghost while the driver is in the pits',
      view: () => L.compute(frame(FIELD.map((c) => (c.idx === 2 ? car(2, 0.97, { on_pit_road: true }) : c))), F.defaults(), { track: state() }),
      check: (v) => { assert.equal(v.ghost, null); assert.equal(v.me.inPit, true); },
    },
    {
      what: 'the driver leading the race gets no halo',
      view: () => L.compute(frame([car(2, 0.5, { position: 1 }), car(1, 0.3, { position: 2 })]), F.defaults(), { track: state() }),
      check: (v) => assert.deepEqual(v.cars.map((c) => c.leader), ['', '']),
    },
    {
      what: 'a class leader in the pits gets none; the other class leader does',
      view: () => L.compute(frame([car(0, 0.1, { position: 1 }), car(1, 0.96, { class_id: 2, class_position: 1, pit_status: 'pit_stall' }),
        car(2, 0.5, { position: 3 }), car(3, 0.6, { class_id: 3, class_position: 1, position: 4 })]), F.defaults(), { track: state() }),
      check: (v) => { assert.equal(v.multi, true); assert.deepEqual(v.cars.map((c) => c.leader), ['overall', '', '', 'class']); },
    },
    {
      what: 'the traffic on the stretch, nearest first, with the label',
      view: () => L.compute(frame(FIELD), withLabel, { track: state(), theme: { lang: 'en' } }),
      // The stretch runs from 0.32 to 0.50: cars at 0.45 and 0.40 are in it, 0.30 is not.
      check: (v) => {
        assert.deepEqual(v.ghost.traffic, [{ idx: 3, number: '13', gap: 5 }, { idx: 0, number: '10', gap: 10 }]);
        assert.equal(v.ghost.label, 'PIT +28.0 s \u00B7 traffic: 2 cars');
        assert.deepEqual(v.ghost.marks.map((m) => [m.idx, m.side]), [[0, 'ahead'], [1, 'behind']]);
      },
    },
    {
      what: 'the traffic in Spanish, across the line',
      view: () => L.compute(frame([car(2, 0.05), car(0, 0.01), car(1, 0.98, { pit_status: 'tow' })]), withLabel, { track: state(), theme: { lang: 'es' } }),
      check: (v) => { close(v.ghost.pct, 0.87, 'ghost'); assert.equal(v.ghost.label, 'PIT +28.0 s \u00B7 tr\u00E1fico: 1 auto'); },
    },
    {
      what: 'hidden out of the car, the sample shows anyway',
      view: () => [L.compute(frame(FIELD, { player_mode: 'out_of_car' }), F.defaults(), { track: state() }),
        L.compute(frame(FIELD, { player_mode: 'out_of_car' }), F.defaults(), { track: state(), sample: true })],
      check: ([v, s]) => { assert.equal(v.visible, false); assert.equal(v.why, 'you are not in a car'); assert.equal(s.visible, true); },
    },
  ];
  for (const c of cases) {
    const v = c.view();
    try { c.check(v); } catch (e) { e.message = c.what + ': ' + e.message; throw e; }
  }
});

test('smooth cars: extrapolated only forward, for 150 ms, never over a reset or a gap', () => {
  const cases = [
    ['one sample', [[0, 0.5]], 100, 0.5],
    ['on at its own rate', [[0, 0.5], [100, 0.51]], 150, 0.515],
    ['at most 150 ms past the newest', [[0, 0.5], [100, 0.51]], 1000, 0.525],
    ['across the line', [[0, 0.995], [100, 0.005]], 150, 0.01],
    ['a reset is drawn where it is', [[0, 0.5], [100, 0.2]], 200, 0.2],
    ['a gap over a second', [[0, 0.5], [1100, 0.6]], 1200, 0.6],
    ['two samples at once', [[100, 0.5], [100, 0.6]], 150, 0.6],
  ];
  for (const [what, samples, now, want] of cases) {
    let list = [];
    for (const [at, pct] of samples) list = L.addSample(list, at, pct);
    close(L.interp(list, now), want, what);
  }
  let list = [];
  for (const [at, pct] of [[0, 0.1], [10, 0.1], [20, 0.2], [30, 0.3], [40, 0.4]]) list = L.addSample(list, at, pct);
  assert.deepEqual(list, [{ at: 20, pct: 0.2 }, { at: 30, pct: 0.3 }, { at: 40, pct: 0.4 }], 'unchanged places are no samples; three kept');
});

test('ghost place: along the clean lap, else by pace or lap time', () => {
  // A lap that is slow in its first half: 60 s for 0-50 %, 30 s for 50-100 %.
  const ref = Array.from({ length: 101 }, (_, i) => (i <= 50 ? i * 1.2 : 60 + (i - 50) * 0.6));
  const cases = [
    ['back through the fast half', [0.9, { net: 12, pace: 0.01 }, 90, ref], 0.7],
    ['back over the line into the slow half', [0.1, { net: 30, pace: 0.01 }, 90, ref], 0.1 - 0.1 + 1 - (30 - 12) / 0.6 / 100],
    ['a ref lap that is not increasing: the pace', [0.5, { net: 10, pace: 0.01 }, 90, ref.map((t, i) => (i === 5 ? 0 : t))], 0.4],
    ['no pace: the lap time', [0.5, { net: 10, pace: null }, 100, null], 0.4],
    ['no place', [null, { net: 10, pace: 0.01 }, 100, null], null],
  ];
  for (const [what, args, want] of cases) {
    const g = L.ghostPct(...args);
    if (want === null) assert.equal(g, null, what);
    else close(g, want, what, 1e-9);
  }
});

test('the section: older sections are brought up once, values kept in bounds', () => {
  const cases = [
    ['defaults', {}, { pit_loss_mode: 'auto', my_car_size_pct: 160, marker: 'dot', turn_labels: 'numbers', logo_name: '' }],
    ['a typed pit loss meant manual', { pit_loss_s: 25 }, { pit_loss_mode: 'manual' }],
    ['a stored mode stays', { pit_loss_s: 25, pit_loss_mode: 'auto' }, { pit_loss_mode: 'auto' }],
    ['the marker size from the old multiple', { my_marker_pct: 200, dot_size_pct: 150 }, { my_car_size_pct: 300 }],
    ['clamped to its bounds', { my_marker_pct: 300, dot_size_pct: 220 }, { my_car_size_pct: 660 }],
    ['a set size stays as it is', { my_marker_pct: 300, my_car_size_pct: 90 }, { my_car_size_pct: 90 }],
    ['a usable picture name', { logo_name: 'My helmet_2.png' }, { logo_name: 'My helmet_2.png' }],
    ['a name that climbs out', { logo_name: '../x.png' }, { logo_name: '' }],
    ['a name with a slash', { logo_name: 'a/b' }, { logo_name: '' }],
    ['numbers rounded and bounded', { zoom_pct: 1000, rotation_deg: 12.6 }, { zoom_pct: 400, rotation_deg: 13 }],
  ];
  for (const [what, raw, want] of cases) {
    const n = F.normalize(raw);
    for (const [k, v] of Object.entries(want)) assert.equal(n[k], v, `${what}: ${k}`);
    for (const k of ['col_widths', 'col_styles', 'content', 'header', 'footer']) assert.ok(!(k in n), `${what}: ${k} removed`);
  }
  // The ghost's extras go off once for an older section, then the user's choice stands.
  const on = { pit_loss_label: true, pit_loss_stretch: true, pit_loss_cars: true };
  const first = F.normalize({ features: on });
  assert.deepEqual(F.GHOST_EXTRAS.map((k) => first.features[k]), [false, false, false]);
  assert.equal(first.pit_ghost_v, 1);
  const later = F.normalize({ features: on, pit_ghost_v: 1 });
  assert.deepEqual(F.GHOST_EXTRAS.map((k) => later.features[k]), [true, true, true]);
});

test('turns on a learned outline: corners found by curvature, spaced, numbered from the line', () => {
  // A rounded square: four 90 degree corners.
  const pts = [];
  for (let i = 0; i < 256; i++) {
    const side = Math.floor(i / 64);
    const t = (i % 64) / 64;
    const corners = [[0.1, 0.1], [0.9, 0.1], [0.9, 0.9], [0.1, 0.9]];
    const a = corners[side];
    const b = corners[(side + 1) % 4];
    pts.push([a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t]);
  }
  const turns = L.detectTurns(pts);
  assert.deepEqual(turns.map((t) => [t.n, t.pct]), [[1, 0], [2, 0.25], [3, 0.5], [4, 0.75]]);
  assert.ok(turns.every((t) => t.curv > 1.5), 'clockwise on screen: positive');
  assert.deepEqual(L.detectTurns(L.CIRCLE), [], 'a circle has no corner');
  assert.deepEqual(L.detectTurns(pts.slice(0, 15)), [], 'too few points');
  const v = L.compute(frame(FIELD), F.normalize({ turn_labels: 'names' }), { track: state({ outline: { pts } }), names: { k1: { 2: 'The long name of a corner here' } } });
  assert.deepEqual(v.turns.map((t) => t.text), ['T1', 'The long name of a corne', 'T3', 'T4']);
  assert.deepEqual(L.compute(frame(FIELD), F.normalize({ turn_labels: 'off' }), { track: state({ outline: { pts } }) }).turns, []);
});

test('labels and heading', () => {
  const cases = [
    [{ number: '#123' }, 'number', '123'], [{ number: 98765 }, 'number', '9876'], [{ position: 3 }, 'position', '3'],
    [{ position: 0 }, 'position', ''], [{ name: "Max O'Neil-Smith" }, 'initials', 'MO'], [{ name: 'zoë' }, 'initials', 'Z'],
    [{ name: '  ' }, 'initials', ''], [{}, 'initials', ''],
  ];
  for (const [c, mode, want] of cases) assert.equal(L.labelOf(c, mode), want, JSON.stringify(c) + ' ' + mode);
  // Heading up: on the circle's top the road runs right, so the map turns by -90.
  close(L.headingUp(L.CIRCLE, 0), -90, 'top of the circle', 1e-6);
  const turn = [
    ['no angle yet', [null, 90, 16], 90], ['after a long gap', [0, 90, 1600], 90], ['the short way round', [170, -170, 2000], -170],
    ['eased and capped at 300 a second', [0, 90, 16], 4.8], ['too small to move', [10, 10.02, 16], 10],
  ];
  for (const [what, args, want] of turn) close(L.turnToward(...args), want, what, 1e-9);
  close(L.turnFit([[0.5, 0], [1.2, 0.5]]), 0.5 / 0.7, 'fit', 1e-9);
  assert.equal(L.turnFit(L.CIRCLE), 1);
});
