'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const S = require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime/sectors_shared.js'));

const near = (a, b, eps, msg) => assert.ok(typeof a === 'number' && Math.abs(a - b) <= eps, `${msg}: ${a} vs ${b}`);

// A lap table of a car at constant speed over a lap of `lapS` seconds, timed up to `upTo`.
function evenTable(lapS, upTo = 1) {
  return Array.from({ length: S.NB + 1 }, (_, k) => (k / S.NB <= upTo + 1e-12 ? (k / S.NB) * lapS : null));
}

test('sector starts from the feed', () => {
  const cases = [
    { list: [0.7, 0.35, 0.35000001, 1.2], starts: [0, 0.35, 0.7] },
    { list: [0.0000004, 0.5], starts: [0, 0.5] },
    { list: [0.5, 0.25], starts: [0, 0.25, 0.5] },
    { list: [0], starts: [0] },
    { list: [1, -0.1, 'x', null], starts: null },
    { list: 'nope', starts: null },
  ];
  for (const c of cases) assert.deepEqual(S.startsOf(c.list), c.starts, JSON.stringify(c.list));
  assert.deepEqual(S.labels([0, 0.35, 0.7]), ['S1', 'S2', 'S3']);
  const at = [[0, 0], [0.349, 0], [0.35, 1], [0.99, 2]];
  for (const [pct, i] of at) assert.equal(S.sectorAt([0, 0.35, 0.7], pct), i);
});

test('time at a lap fraction', () => {
  const t = evenTable(100, 0.5);
  const cases = [[0, 0], [0.25, 25], [0.2525, 25.25], [0.5, 50], [0.501, null], [-1, 0], [2, null]];
  for (const [pct, want] of cases) {
    const got = S.timeAt(t, pct);
    if (want === null) assert.equal(got, null, String(pct));
    else near(got, want, 1e-9, String(pct));
  }
  near(S.sectorTime(evenTable(100), [0, 0.3], 1), 70, 1e-9, 'last sector ends at the line');
  assert.equal(S.sectorTime(t, [0, 0.3], 1), null);
});

test('the line crossing between two frames is interpolated', () => {
  const clock = S.lapClock();
  assert.equal(clock.feed(0.98, 100.0, false), null);
  assert.equal(clock.feed(0.02, 100.2, false), null); // no lap was running yet
  const now = clock.now();
  assert.equal(now.started, true);
  near(now.elapsed, 0.1, 1e-9, 'lap started at t 100.1');
  near(S.timeAt(now.table, 0.02), 0.1, 1e-9, 'filled up to the frame');
});

// Drives one clock round: frames every `dt` s at a constant lap time, from pct 0.9.
function drive(clock, { laps, lapS, dt = 0.1, t0 = 0, at = () => ({}) }) {
  const done = [];
  let p = 0.9;
  for (let t = t0; p < 1 + laps + 0.05; t += dt) {
    const extra = at(t) || {};
    if (extra.jump) p += extra.jump;
    const lap = clock.feed(p % 1, t, !!extra.inPit);
    if (lap) done.push(lap);
    p += dt / lapS;
  }
  return done;
}

test('a lap is complete only when it was driven cleanly', () => {
  const cases = [
    { why: 'clean', at: () => ({}), complete: [true, true] },
    { why: 'tow (a jump of more than 5 %)', at: (t) => ({ jump: t > 50 && t < 50.05 ? 0.1 : 0 }), complete: [false, true] },
    { why: 'a frame in the pits', at: (t) => ({ inPit: t > 40 && t < 41 }), complete: [false, true] },
    { why: 'a step back', at: (t) => ({ jump: t > 30 && t < 30.05 ? -0.01 : 0 }), complete: [false, true] },
    { why: 'a tolerated jitter', at: (t) => ({ jump: t > 30 && t < 30.05 ? -0.0015 : 0 }), complete: [true, true] },
  ];
  for (const c of cases) {
    const laps = drive(S.lapClock(), { laps: 2, lapS: 90, at: c.at });
    assert.deepEqual(laps.map((l) => l.complete), c.complete, c.why);
    if (c.why === 'clean') near(laps[0].time, 90, 0.01, c.why);
  }
  const back = S.lapClock();
  drive(back, { laps: 0.5, lapS: 90 });
  assert.equal(back.now().started, true);
  back.feed(0.5, 1, false); // a replay or a new session: the clock went back
  assert.equal(back.now().started, false);
});

// Frames of a two-car session: the player (idx 1) and another car of the same class.
function session({ sectors = [0, 0.25, 0.5, 0.75], tEnd, lapOf, tow, best, sessionId = 1 }) {
  const frames = [];
  const p = { 1: 0.9, 2: 0.9 };
  for (let t = 0; t <= tEnd; t += 0.1) {
    const cars = [1, 2].map((idx) => {
      if (tow && tow.idx === idx && Math.abs(t - tow.t) < 0.05) p[idx] += 0.2;
      const car = { idx, lap_dist_pct: p[idx] % 1, pit_status: 'track', class_id: 7, best_lap_s: best ? best(idx, t) : null };
      p[idx] += 0.1 / lapOf(idx, Math.floor(p[idx]));
      return car;
    });
    cars.push({ idx: 0, is_pace_car: true, lap_dist_pct: 0.5 });
    frames.push({ type: 'frame', t, sectors, player_idx: 1, cars, session: { session_id: sessionId, session_num: 2, session_type: 'Race', change: 0 } });
  }
  return frames;
}

test('the tracker keeps last laps, bests and sector times per car and class', () => {
  // Player: 90 s laps then a 92 s lap; the other car 88 s laps with a tow on its second lap.
  const lapOf = (idx, lap) => (idx === 1 ? (lap === 2 ? 92 : 90) : 88);
  const frames = session({
    tEnd: 9 + 90 + 92 + 5, lapOf, tow: { idx: 2, t: 9 + 88 + 30 },
    best: (idx, t) => (idx === 1 && t > 100 ? 90.0 : idx === 2 && t > 98 ? 88.0 : null),
  });
  const tr = S.tracker();
  for (const f of frames) tr.feed(f);
  const last = frames[frames.length - 1];

  near(tr.lastLap(1).time, 92, 0.01, 'last lap of the player');
  tr.latest(1).forEach((s, i) => near(s, 23, 0.05, 'latest S' + (i + 1)));
  assert.equal(tr.latest(0).length, 0, 'the pace car is not timed');

  const ref = (kind) => tr.reference(kind, last);
  near(ref('last').per[0].time, 23, 0.01, 'last');
  near(ref('best').per[0].time, 22.5, 0.01, 'best lap matched to the sim best');
  near(ref('optimal').per[3].time, 22.5, 0.01, 'optimal');
  // The other car's towed lap is no lap: its one clean 88 s lap sets the class's bests.
  near(ref('session_optimal').per[1].time, 22, 0.01, 'session optimal');
  near(tr.lastLap(2).time, 88, 0.01, 'the towed lap is not the last lap');
  near(ref('session_best').per[2].time, 22, 0.01, 'the class best is the other car\'s matched lap');
  assert.equal(ref('nonsense'), null);

  // A new session forgets everything.
  tr.feed(Object.assign({}, last, { session: Object.assign({}, last.session, { change: 1 }) }));
  assert.equal(tr.lastLap(1), null);
  assert.equal(tr.reference('last', last), null);
});

test('sector chips against a reference', () => {
  const starts = [0, 0.5, 0.8];
  const ref = { per: starts.map((s, i) => ({ time: (S.sectorTime(evenTable(100), starts, i)), table: evenTable(100) })) };
  const cur = { table: evenTable(105, 0.6), started: true, elapsed: 63, pct: 0.6 };
  const chips = S.chips(starts, cur, ref);
  assert.deepEqual(chips.map((c) => [c.label, c.state, c.d, c.cur]), [
    ['S1', 'done', 2.5, 52.5],
    ['S2', 'live', 0.5, 10.5],
    ['S3', 'todo', null, null],
  ]);
  assert.deepEqual(S.chips(starts, cur, null).map((c) => c.d), [null, null, null]);
  assert.deepEqual(S.chips(starts, { started: false }, ref).map((c) => c.state), ['todo', 'todo', 'todo']);
  assert.deepEqual(S.lapSoFar(starts, cur).map((v) => (v === null ? null : Math.round(v * 1000) / 1000)), [52.5, null, null]);
  assert.deepEqual(S.lapSoFar(starts, { started: false }), [null, null, null]);
});

test('chip texts and tones', () => {
  const cases = [
    [0.0004, '0.000', 'even'],
    [-0.1234, '\u22120.123', 'faster'],
    [0.0005, '+0.001', 'slower'],
    [2, '+2.000', 'slower'],
    [undefined, '\u2013', 'none'],
    [NaN, '\u2013', 'none'],
  ];
  for (const [d, text, tone] of cases) {
    assert.equal(S.chipText(d), text, String(d));
    assert.equal(S.toneOf(d), tone, String(d));
  }
});
