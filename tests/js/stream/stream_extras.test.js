'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const X = require(path.join(UI, 'stream', 'stream_extras.js'));
const Cell = require(path.join(UI, 'runtime', 'cells_shared.js'));
const TelemetryLogic = require(path.join(UI, 'telemetry', 'telemetry_logic.js'));
const Playback = globalThis.OmbrikTmPlayback;

test('norm: every key falls back to its default or is brought into its range', () => {
  const rows = [
    // [section, expected]
    [undefined, { class_tint: true, class_tint_pct: 22, standings_text_pct: 100, tm_smooth_v2: true }],
    [{ class_tint: false, tm_smooth_v2: false }, { class_tint: false, class_tint_pct: 22, standings_text_pct: 100, tm_smooth_v2: false }],
    [{ class_tint: 'no', tm_smooth_v2: 0 }, { class_tint: true, class_tint_pct: 22, standings_text_pct: 100, tm_smooth_v2: true }],
    [{ class_tint_pct: 4, standings_text_pct: 151 }, { class_tint: true, class_tint_pct: 5, standings_text_pct: 150, tm_smooth_v2: true }],
    [{ class_tint_pct: 40.4, standings_text_pct: 79.6 }, { class_tint: true, class_tint_pct: 40, standings_text_pct: 80, tm_smooth_v2: true }],
    [{ class_tint_pct: 12.5, standings_text_pct: 'big' }, { class_tint: true, class_tint_pct: 13, standings_text_pct: 100, tm_smooth_v2: true }],
    [{ class_tint_pct: NaN, standings_text_pct: Infinity }, { class_tint: true, class_tint_pct: 22, standings_text_pct: 100, tm_smooth_v2: true }]
  ];
  for (const [section, want] of rows) assert.deepEqual(X.norm(section), want, JSON.stringify(section));
  // A page normaliser that drops unknown keys keeps them through fixKeys.
  assert.deepEqual(X.fixKeys({ size_pct: 80 }, { class_tint_pct: 30, other: 1 }),
    { size_pct: 80, class_tint: true, class_tint_pct: 30, standings_text_pct: 100, tm_smooth_v2: true });
});

test('zoom16: 100 % leaves the zoom exactly as it was; other sizes multiply it', () => {
  const rows = [[100, 0.73, 0.73], [150, 0.8, 1.2], [80, 1, 0.8]];
  for (const [pct, zoom, want] of rows) {
    X.set({ standings_text_pct: pct });
    assert.equal(X.zoom16(zoom), want, String(pct));
  }
  X.set({});
});

test('class colours: only in a multiclass field, never on your own row; a slot without a hex takes its token', () => {
  const car = (idx, cls) => ({ idx, class_id: cls, class_name: 'C' + cls });
  const multi = { cars: [car(0, 1), car(1, 2), car(2, 1)] };
  const single = { cars: [car(0, 1), car(1, 1)] };
  const standings = { rows: [{ idx: 0, classColor: '#112233' }, { idx: 1, classColor: '', classToken: 'cls_2' }, { idx: 2, classColor: '#445566' }] };
  const rows = [{ idx: 0 }, { idx: 1 }, { idx: 2, me: true }, { idx: 9 }];
  assert.deepEqual(X.carry(rows, standings, multi, Cell).map((r) => r.cc), ['#112233', 'var(--c-cls_2)', undefined, undefined]);
  assert.deepEqual(X.carry(rows, standings, single, Cell).map((r) => r.cc), [undefined, undefined, undefined, undefined]);
  const slots = [[{ color: '#A0B0C0', slot: 0 }, '#A0B0C0'], [{ color: 'red', slot: 2 }, 'var(--c-cls_3)'], [{ slot: 9 }, 'var(--c-cls_6)']];
  for (const [slot, want] of slots) assert.equal(X.ccOf(slot), want, JSON.stringify(slot));
});

test('which section a page reads its extras from', () => {
  const rows = [['/stream_overlays.html', 'stream_overlays'], ['/tiktok.html?x=1', 'tiktok'], ['/relative.html', null]];
  for (const [p, want] of rows) assert.equal(X.sectionFor(p), want, p);
});

// Own-car samples: session time t (s), arrival at (ms), the throttle following t.
const sample = (t, at) => ({ type: 'inputs', t, at, inputs: { throttle: t - 10 } });
const base = { type: 'frame', t: 10, inputs: { throttle: 0 } };

test('playback: two samples 16 ms apart, then late ones: the shown time never runs backwards', () => {
  X.set({});
  const clock = Playback.clock();
  const shown = [];
  const q = [sample(10, 1000), sample(10.016, 1016)];
  // The kept offset is -9000 ms; over 2 s on, the next samples come 230 ms late (the
  // first two have left the fast queue): a larger offset replaces the aged one and
  // would move the time back.
  for (const now of [1066, 1080]) { clock.frame(TelemetryLogic, base, q, now); shown.push(clock.shown()); }
  const late = [sample(10.032, 3300), sample(10.048, 3316)];
  for (const now of [3320, 3340, 3400]) {
    assert.ok(clock.frame(TelemetryLogic, base, late, now), 'an eased frame at ' + now);
    shown.push(clock.shown());
  }
  for (let i = 1; i < shown.length; i++) assert.ok(shown[i] >= shown[i - 1], 'shown ' + shown.join(', '));
});

test('playback: the eased value lies between the two samples around the shown time', () => {
  X.set({});
  const clock = Playback.clock();
  const q = [sample(10, 1000), sample(10.05, 1050), sample(10.1, 1100)];
  // Shown time = (now - 1000 ms offset... ) : offset 0, shown = (now - 50) / 1000.
  const rows = [[1075, 0.025], [1100, 0.05], [1150, 0.1], [2000, 0.1]];
  for (const [now, want] of rows) {
    const f = clock.frame(TelemetryLogic, base, q, now);
    assert.ok(Math.abs(f.inputs.throttle - want) < 1e-9, now + ': ' + f.inputs.throttle);
  }
});

test('playback: the plain frame with fewer than two samples, the switch off, or an error', () => {
  const q = [sample(10, 1000), sample(10.05, 1050)];
  const rows = [
    [{}, [sample(10, 1000)], TelemetryLogic],
    [{}, [{ source: 'car', t: 10, at: 1000 }, { source: 'car', t: 10.05, at: 1050 }], TelemetryLogic],
    [{ tm_smooth_v2: false }, q, TelemetryLogic],
    [{}, q, { withFast: () => { throw new Error('bad'); } }]
  ];
  for (const [section, queue, logic] of rows) {
    X.set(section);
    const errors = [];
    const clock = Playback.clock((e) => errors.push(String(e)));
    assert.equal(clock.frame(logic, base, queue, 1100), null, JSON.stringify(section));
    clock.frame(logic, base, queue, 1200);
    assert.ok(errors.length <= 1, 'an error is told once');
  }
  X.set({});
});
