'use strict';
// The Telemetry's recorder, corner verdicts and views, over the cases where a wrong answer
// would keep a bad lap, coach against the wrong point or hide the overlay for no reason.
const test = require('node:test');
const assert = require('node:assert/strict');
const { R, L, F, LEN, reference, lap, frame, drive } = require('./telemetry_fixture.js');

const MINUS = '\u2212';

test('a lap is kept only when it is whole and clean', () => {
  const cases = [
    ['a clean lap from the line to the line', {}, 1],
    ['a lap that touched pit road', { at: (p, f) => { if (p > 0.5 && p < 0.52) f.cars[0].on_pit_road = true; } }, 0],
    ['a lap with the car out of its pit status', { at: (p, f) => { if (p > 0.3 && p < 0.32) f.cars[0].pit_status = 'pit_stall'; } }, 0],
    ['a reset: the place goes back more than 2 %', { at: (p, f) => { if (p > 0.6 && p < 0.62) f.player_lap_dist_pct = 0.55; } }, 0],
    ['a skip of more than 6 % forward', { at: (p, f) => { if (p > 0.4 && p < 0.42) f.player_lap_dist_pct = 0.48; } }, 0],
    ['a gap above 5 % between samples', { step: 0.055 }, 0],
    ['a lap started at 4 %', { from: 0.04 }, 0],
    ['a replay on the way', { at: (p, f) => { if (p > 0.7 && p < 0.72) f.is_replay = true; } }, 0]
  ];
  for (const [what, opts, kept] of cases) {
    const rec = L.recorder();
    assert.equal(drive(rec, opts).length, kept, what);
  }
});

test('the lap time: the sim\'s only when posted at this line, else the lap clock carried to the line', () => {
  // Frames 0.1 s apart, 1 % apart: the line falls between 0.991 (t = 199.0) and 1.001.
  const line = (posted) => {
    const rec = L.recorder();
    const laps = drive(rec, { at: (pct, f, p) => {
      delete f.inputs.lap_cur_s;
      // The sim still holds the previous lap's time in the closing frame, or posts the new one there.
      f.cars[0].last_lap_s = posted && p > 0.999 ? 10.05 : 60;
    } });
    return laps[0].lap_s;
  };
  assert.equal(line(false), 9.99, 'stale: the previous lap\'s 60 s is not this lap\'s time');
  assert.equal(line(true), 10.05, 'fresh: the time the sim posted at this line');
});

test('the recorder keeps the best lap and the last five', () => {
  const rec = L.recorder();
  let t = 100;
  const times = [];
  for (let n = 0; n < 7; n++) {
    const step = n === 3 ? 0.012 : 0.01;
    const laps = drive(rec, { from: 0.001, to: 0.991, step, t0: t });
    assert.equal(laps.length, n === 0 ? 0 : 1);
    if (laps.length) times.push(laps[0].lap_s);
    t += 120;
  }
  assert.equal(rec.laps.length, 5);
  assert.equal(rec.best.lap_s, Math.min(...times));
});

test('gear shifts: a new gear counts after 0.1 s, once, and never below 2 m/s', () => {
  const run = (seq) => {
    const r = L.recorder();
    return seq.map(([t, g, v]) => L.shiftStep(r, g, t, false, v === undefined ? 30 : v)).filter(Boolean)
      .map((s) => s.from + '>' + s.to + '@' + s.t);
  };
  const cases = [
    ['3-4-3 inside 0.1 s is no shift', [[0, 3], [1, 4], [1.05, 3], [1.2, 3]], []],
    ['4 held 0.1 s counts, stamped when first seen', [[0, 3], [1, 4], [1.05, 4], [1.1, 4], [1.2, 4]], ['3>4@1']],
    ['through neutral counts once', [[0, 3], [1, 0], [1.05, 4], [1.1, 4], [1.2, 4]], ['3>4@1.05']],
    ['below 2 m/s the gear is taken without a shift', [[0, 3, 1], [1, 2, 1], [1.2, 2, 1]], []],
    ['a downshift', [[0, 4], [1, 3], [1.2, 3]], ['4>3@1']]
  ];
  for (const [what, seq, want] of cases) assert.deepEqual(run(seq), want, what);
  const r = L.recorder();
  [[0, 3], [1, 4], [1.1, 4]].forEach(([t, g]) => L.shiftStep(r, g, t, false, 30));
  assert.equal(L.SHIFT_FLASH_S, 0.3);
  assert.deepEqual([1, 1.3, 1.31].map((t) => L.shiftFlash(r, t)), ['up', 'up', '']);
});

test('corner verdicts against the reference', () => {
  const ref = reference();
  const ck = R.clock(ref, LEN);
  const corners = R.corners(ref, LEN);
  assert.deepEqual(corners.map((c) => Math.round(c.brakeM * 10) / 10), [120.6, 999.5]);
  const cases = [
    ['5 m late with the reference\'s peak and speed', lap([125.6, 999.5]), 0,
      { brakeWord: '5 m late', tip: 'good', tipText: 'Matches the reference: keep it.' }],
    ['6 m early', lap([120.6, 993.5]), 1,
      { brakeWord: '6 m early', tip: 'early', tipText: 'Brake later: aim for the 1000 m board.' }],
    ['on the reference\'s point', lap([120.6, 999.5]), 1, { brakeWord: 'on point', tip: 'good' }]
  ];
  for (const [what, l, i, want] of cases) {
    const v = L.verdict(l, ref, ck, corners[i], LEN);
    for (const k of Object.keys(want)) assert.equal(v[k], want[k], what + ': ' + k);
  }
  // A lap that has not reached the corner's end yet gets no verdict.
  const part = lap([120.6, 999.5]);
  const cut = part.pct.findIndex((p) => p * LEN > 1050);
  Object.keys(part).forEach((k) => { if (Array.isArray(part[k]) && k !== 'shifts') part[k] = part[k].slice(0, cut); });
  assert.equal(L.verdict(part, ref, ck, corners[1], LEN), null);
  assert.deepEqual(L.cornerDeltas({ entryKmh: 150, refEntryKmh: 152, minKmh: 80, refMin: 80, gear: 2, refGear: 3, time: 0.1 }),
    { entry: MINUS + '2', min: '\u00B10', gear: 'Use 3rd', time: 0.1 });
  assert.deepEqual([1, 2, 3, 4, 11, 12, 13, 21, 22, 111].map(L.ordinal),
    ['1st', '2nd', '3rd', '4th', '11th', '12th', '13th', '21st', '22nd', '111th']);
});

test('cue points passed between two places', () => {
  const corners = [{ id: 'T1', brakePct: 0.1, backPct: 0.15 }, { id: 'T9', brakePct: 0.995, backPct: 0.02 }];
  const cases = [
    ['a brake point inside the step', 0.09, 0.11, ['brake T1']],
    ['nothing on the point itself before it', 0.09, 0.1, ['brake T1']],
    ['the step ends before the point', 0.05, 0.099, []],
    ['over the line, in order', 0.99, 0.03, ['brake T9', 'gas T9']],
    ['a jump of more than 5 % is a reset', 0.05, 0.2, []],
    ['standing still', 0.1, 0.1, []]
  ];
  for (const [what, a, b, want] of cases) {
    assert.deepEqual(L.cuesPassed(a, b, corners).map((c) => c.kind + ' ' + c.id), want, what);
  }
});

test('the live trace: late rows in order, a tap that survives its bucket, clears only on a jump', () => {
  const rec = L.recorder();
  for (let i = 0; i < 60; i++) rec.fast({ t: 10 + i / 60, inputs: { throttle: 0.5, brake: i === 30 ? 0.8 : 0 } });
  rec.fast({ t: 10.2505, inputs: { throttle: 0.5, brake: 0 } });
  rec.fast({ t: 1, inputs: { throttle: 1, brake: 0 } });
  assert.equal(rec.stats.late, 1);
  assert.equal(rec.stats.dropped, 1);
  assert.ok(rec.trace.every((r, i) => i === 0 || r[0] > rec.trace[i - 1][0]));
  const pts = L.tracePoints(rec);
  assert.ok(pts.some((p) => p[2] === 0.8), 'the one-sample brake tap is drawn');
  assert.ok(pts.length < rec.trace.length, 'buckets thin the trace');
  assert.ok(pts.every((p) => p[0] >= 0 && p[0] <= 1));
  // A frame far behind the trace three times in a row is a replay jump.
  for (let i = 0; i < 3; i++) rec.feed(frame({ t: 2 + i * 0.1, player_lap_dist_pct: 0.3 }));
  assert.deepEqual(rec.stats.clears.map((c) => c.why), ['replay_jump']);
  rec.reset();
  assert.deepEqual(rec.stats.clears.map((c) => c.why), ['replay_jump', 'session']);
  assert.deepEqual(rec.trace, []);
});

test('the trace points asked again after each kind of change are the points worked out afresh', () => {
  const sample = (t, brake) => ({ t, inputs: { throttle: 0.5, brake, clutch: 0 } });
  const changes = [
    ['a newer sample and the oldest row out', (rec) => rec.fast(sample(10 + 481 / 60, 0.2))],
    ['a newer sample', (rec) => rec.fast(sample(18.4, 0.2))],
    ['a late sample, a new extreme of its bucket', (rec) => rec.fast(sample(14.005, 0.9))],
    ['a sample at a time already there', (rec) => rec.fast(sample(14.005, 0.1))],
    ['a sample older than the window', (rec) => rec.fast(sample(2, 1))],
    ['a sample that pushes the oldest rows out', (rec) => rec.fast(sample(20, 0))],
    ['pedals missing, held over', (rec) => rec.fast({ t: 20.02, inputs: { clutch: 0.3 } })],
    ['a replay jump', (rec) => { for (let i = 0; i < 3; i++) rec.feed(frame({ t: 5 + i * 0.1, player_lap_dist_pct: 0.3 })); }],
    ['a new session', (rec) => rec.reset()],
    ['a trace handed over whole', (rec) => { rec.trace = [[30, 0.2, 0.4, null], [30.1, null, 0.5, null]]; }]
  ];
  const rec = L.recorder();
  for (let i = 0; i < 480; i++) rec.fast(sample(10 + i / 60, (i % 50) / 50));
  for (const [what, change] of changes) {
    L.tracePoints(rec);
    change(rec);
    const served = L.tracePoints(rec);
    delete rec.traceMemo;
    assert.deepEqual(served, L.tracePoints(rec), what);
  }
});

test('the trace points kept up sample after sample are the points worked out afresh', () => {
  // 3000 samples, each followed by the points: 60 a second with pedals missing for 1 to 5
  // samples at a time (held over, then a break), the clutch only now and then, 9 s at 200
  // a second (the row cap drops rows at the front), gaps, late and repeated samples. The
  // points served after each are compared with those of a copy of the trace.
  const rec = L.recorder();
  let seed = 7;
  const rnd = () => { seed = (seed * 16807) % 2147483647; return seed / 2147483647; };
  let t = 100;
  let gapLeft = 0;
  const bad = [];
  let most = 0;
  for (let i = 0; i < 3000; i++) {
    const fast = i > 700 && i < 2500;
    t = Math.round((t + (fast ? 1 / 200 : 1 / 60) + (!fast && rnd() < 0.01 ? 0.4 : 0)) * 1000) / 1000;
    if (gapLeft === 0 && rnd() < 0.05) gapLeft = 1 + Math.floor(rnd() * 5);
    const missing = gapLeft > 0;
    if (missing) gapLeft--;
    const inputs = missing ? { clutch: rnd() < 0.3 ? 0.2 : undefined }
      : { throttle: Math.round(rnd() * 1000) / 1000, brake: rnd() < 0.2 ? Math.round(rnd() * 1000) / 1000 : 0,
        clutch: i % 400 < 60 ? Math.round(rnd() * 1000) / 1000 : undefined };
    rec.fast({ t, inputs });
    if (rnd() < 0.02) rec.fast({ t: Math.round((t - 0.05) * 1000) / 1000 + 0.0005, inputs: { throttle: 1, brake: 1 } });
    if (rnd() < 0.02) rec.fast({ t, inputs: { throttle: 0, brake: 0 } });
    most = Math.max(most, rec.trace.length);
    const served = L.tracePoints(rec);
    const fresh = L.tracePoints({ trace: rec.trace.slice(), stats: { holds: 0 } });
    if (JSON.stringify(served) !== JSON.stringify(fresh)) bad.push(i);
  }
  assert.ok(rec.stats.late > 10 && most === 900, 'the run had late rows and a full trace');
  assert.deepEqual(bad.slice(0, 5), []);
});

test('when to show, with a reason held back for 1.5 s of frame time', () => {
  const st = (features) => ({ view: 'inputs', features });
  const cases = [
    ['no frame', null, st({}), 'no iRacing session (Show when offline is off)'],
    ['no frame with Show when offline', null, st({ show_offline: true }), ''],
    ['Visible off', frame(), st({ visible: false }), 'the Visible switch is off'],
    ['spectating the own car on track counts as in the car',
      frame({ player_mode: 'spectating', cam_car_idx: 0 }), st({ show_spectating: false }), ''],
    ['spectating another car with the switch off', frame({ player_mode: 'spectating', cam_car_idx: 3 }),
      st({ show_spectating: false }), 'you are spectating and Show while spectating is off'],
    ['out of the car', frame({ player_mode: 'out_of_car' }), st({}), 'you are not in a car'],
    ['out of the car with Show when offline', frame({ player_mode: 'out_of_car' }), st({ show_offline: true }), '']
  ];
  for (const [what, f, s, why] of cases) assert.equal(L.compute(f, s, {}).why, why, what);
  assert.equal(L.compute(frame({ player_mode: 'spectating', cam_car_idx: 0 }), st({}), {}).decision.override, true);

  const rec = L.recorder();
  const out = (t) => L.compute(frame({ t, player_mode: 'out_of_car' }), st({}), { rec });
  const a = out(10);
  assert.deepEqual([a.visible, a.decision.held], [true, 'you are not in a car']);
  assert.equal(out(11.4).visible, true);
  const c = out(11.5);
  assert.deepEqual([c.visible, c.why, c.decision.held], [false, 'you are not in a car', '']);
  // Back in the car, the hold starts over.
  assert.equal(L.compute(frame({ t: 12 }), st({}), { rec }).visible, true);
  assert.equal(out(12.1).visible, true);
});

test('a coaching view without a reference: Inputs with the note in the window, dashes in a stream box', () => {
  const v = L.compute(frame({ track_name: 'Test <Ring>' }), { view: 'brake' }, {});
  assert.deepEqual([v.view, v.standIn, v.refWhy], ['inputs', true, 'no reference lap for this track and car']);
  assert.equal(v.note, 'No reference lap for Test <Ring> / Test Car. Import one in Ombrik > Telemetry > Import reference lap.');
  assert.equal(L.compute(frame({ track_name: '', car_name: '' }), { view: 'pulse' }, { refWhy: 'the reference file could not be read' }).note,
    'No reference lap for this track / this car. Import one in Ombrik > Telemetry > Import reference lap.');
  const box = L.compute(frame(), { view: 'ribbon' }, { stream: true });
  assert.deepEqual([box.view, box.noRef, box.layout], ['ribbon', true, 'compact']);
});

test('the coaching views against a reference', () => {
  const ref = reference();
  const rec = L.recorder();
  rec.cur = lap([120.6, 993.5]);
  Object.keys(rec.cur).forEach((k) => {
    if (Array.isArray(rec.cur[k]) && k !== 'shifts') rec.cur[k] = rec.cur[k].slice(0, 1030);
  });
  const at = (m, over = {}) => frame(Object.assign({ player_lap_dist_pct: m / LEN }, over));
  const brake = L.compute(at(1029, { inputs: { brake: 0.9, throttle: 0, gear: 2 } }), { view: 'brake' }, { ref, rec, now: 0 });
  assert.deepEqual([brake.view, brake.phase, brake.braking.corner, brake.braking.word], ['brake', 'braking', 'T2', '6 m early']);
  const near = L.compute(at(700), { view: 'coach', approach_m: 400 }, { ref, rec, now: 0 });
  assert.deepEqual([near.phase, near.cue.kind, near.cue.m, near.next.id, near.approach.refGear, near.cue.gear],
    ['approach', 'brake', 300, 'T2', '2', '2']);
  const far = L.compute(at(300), { view: 'coach', approach_m: 400 }, { ref, rec, now: 0 });
  assert.equal(far.cue.kind, 'cruise');
  assert.equal(L.compute(at(700), { view: 'brake', focus: 'T1' }, { ref, rec, now: 0 }).next.id, 'T1');
  // Expanded off the track, compact in the car; the layout key overrides.
  assert.equal(L.compute(at(700, { player_mode: 'garage' }), { view: 'brake', features: { show_garage: true } }, { ref, rec }).layout,
    'expanded');
  assert.equal(L.compute(at(700), { view: 'brake', layout: 'expanded' }, { ref, rec }).layout, 'expanded');
  const rib = L.compute(at(1000), { view: 'ribbon' }, { ref, rec, now: 0 });
  assert.equal(rib.ribbon.ref.length, 131);
  assert.ok(rib.ribbon.mine.length > 0 && rib.ribbon.mine.every((p) => p[0] <= rib.ribbon.now + 1e-9));
  assert.deepEqual(rib.ribbon.marks.map((m) => m.id), ['T2']);
});

test('fast samples over a frame, and the section\'s keys', () => {
  const f = frame({ t: 10 });
  const samples = [
    { t: 10.0, at: 1000, inputs: { throttle: 0, brake: 1, gear: 3 }, speed_ms: 40, player_lap_dist_pct: 0.5 },
    { t: 10.02, at: 1020, inputs: { throttle: 1, brake: 0, gear: 4 }, speed_ms: 50, player_lap_dist_pct: 0.501 },
    { t: 10.03, source: 'car', car_idx: 4, at: 1025, inputs: { throttle: 0.3 } }
  ];
  const mid = L.withFast(f, samples, 1030);
  const r3 = (v) => Math.round(v * 1000) / 1000;
  assert.deepEqual([r3(mid.inputs.throttle), r3(mid.inputs.brake), mid.inputs.gear, r3(mid.speed_ms), mid.t], [0.5, 0.5, 4, 45, 10.02]);
  assert.equal(L.withFast(frame({ t: 11 }), samples, 1030).t, 11, 'a frame newer than the samples stands');
  const cases = [
    [{}, { view: 'brake', layout: 'auto', focus: '', view_changes: 0, bg_opacity: null }],
    [{ view: 'pulse', layout: 'wide', focus: 'T12', view_changes: 1000001.6 }, { view: 'pulse', layout: 'auto', focus: 'T12', view_changes: 2 }],
    [{ view: 'x', focus: 'T123', features: { use_shared_bg_opacity: false }, bg_opacity_pct: 30 }, { view: 'brake', focus: '', bg_opacity: 30 }],
    [{ pins: { 'id:7|testcar': 'ref-a', bad: 'Not An Id', x: '-lead' }, compare: { a: 'ref-a', b: 7 } },
      { pins: { 'id:7|testcar': 'ref-a' }, compare: { a: 'ref-a', b: '' } }]
  ];
  for (const [raw, want] of cases) {
    const n = F.normalize(raw);
    for (const k of Object.keys(want)) assert.deepEqual(n[k], want[k], JSON.stringify(raw) + ' ' + k);
  }
  assert.equal(F.normalize({}).features.show_spectating, true);
  assert.deepEqual(['inputs', 'brake', 'ribbon', 'nope'].map(F.nextView), ['brake', 'coach', 'inputs', 'inputs']);
});
