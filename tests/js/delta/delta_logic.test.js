'use strict';
// The Delta's reading of a frame and its lap recorder, over the cases where a wrong
// answer would show a wrong number or lose a lap.
const test = require('node:test');
const assert = require('node:assert/strict');
const { L, F, V, memStore, driver } = require('./delta_fixture.js');

const MINUS = '\u2212';

function frame(deltas, car = {}, extra = {}) {
  return Object.assign({
    type: 'frame', player_idx: 1, player_mode: 'in_car', speed_ms: 50, player_lap_dist_pct: 0.5,
    session: { session_type: 'Race', session_id: 7, session_num: 0 },
    cars: [Object.assign({ idx: 1, lap: 3, pit_status: 'track', best_lap_s: 90.5, last_lap_s: 91.2 }, car)],
    lap_delta: deltas,
  }, extra);
}
const ok = (s, dd) => ({ s, ok: true, dd: dd === undefined ? 0.1 : dd });
const bad = (s) => ({ s, ok: false, dd: 0.2 });
const settings = (over = {}) => Object.assign({ reference: 'best' }, over);
const view = (f, st, ctx = {}) => L.compute(f, settings(st), Object.assign({ now: 0 }, ctx));

test('texts and the shown reference', () => {
  const cases = [
    ['-0.004 s rounds to 0.00 and still reads faster', () => {
      const v = view(frame({ best: ok(-0.004) }));
      return [v.delta.text, v.delta.tone];
    }, ['0.00', 'faster']],
    ['+0.005 s rounds up', () => view(frame({ best: ok(0.005) })).delta.text, '+0.01'],
    ['-1.234 s takes the minus sign', () => view(frame({ best: ok(-1.234) })).delta.text, MINUS + '1.23'],
    ['59.9996 s carries into the minute', () => L.lapText(59.9996), '1:00.000'],
    ['a lap time below a minute keeps two digits', () => L.lapText(59.9), '0:59.900'],
    ['no lap time', () => L.lapText(-1), '-:--.---'],
    ['session best not valid, best valid, fallback on: best with the waiting tag', () => {
      const v = view(frame({ best: ok(-0.3), session_best: bad(0.1) }), { reference: 'session_best' }, { noRefLap: false });
      return [v.shown, v.delta.text, v.tag, v.fallback];
    }, ['best', MINUS + '0.30', 'vs my best (waiting)', true]],
    ['the same with the fallback off: dashes, never another reference\'s number', () => {
      const v = view(frame({ best: ok(-0.3), session_best: bad(0.1) }),
        { reference: 'session_best', features: { mybest_fallback: false } }, { noRefLap: false });
      return [v.shown, v.delta.text, v.pred.text, v.trend, v.tag];
    }, ['session_best', '-.--', '-:--.---', '', 'vs sess best']],
    ['best not valid, session best valid, no all-time lap: the session best says why', () => {
      const v = view(frame({ best: bad(0.2), session_best: ok(0.45) }), {}, { noRefLap: true });
      return [v.shown, v.auto, v.delta.text, v.tag];
    }, ['session_best', true, '+0.45', 'vs session best (no reference lap)']],
    ['with an all-time lap stored, best stays chosen and shows dashes', () => {
      const v = view(frame({ best: bad(0.2), session_best: ok(0.45) }), {}, { noRefLap: false });
      return [v.shown, v.delta.text];
    }, ['best', '-.--']],
    ['predicted lap = reference time + delta, the time the car\'s best lap', () => {
      const v = view(frame({ best: ok(-0.25) }));
      return [v.pred.text, v.refTime.src];
    }, ['1:30.250', 'best_lap_s']],
    ['the optimal references have no lap time', () => view(frame({ optimal: ok(0.1) }), { reference: 'optimal' }).refTime.src,
      'none'],
    ['last lap time from the recorder when the sim has none', () => {
      const v = view(frame({ last: ok(0.1) }, { last_lap_s: -1 }), { reference: 'last' }, { stored: { last: 92.25 } });
      return [v.refTime.text, v.refTime.src];
    }, ['1:32.250', 'last']],
    ['trend and bar: gaining fills left, capped at the scale', () => {
      const v = view(frame({ best: ok(-0.75, -0.3) }), { bar_scale_s: 0.5 });
      return [v.trend, v.bar];
    }, ['gaining', { dir: 'left', len: 1 }]],
    ['out of the car: hidden', () => view(frame({ best: ok(0) }, {}, { player_mode: 'out_of_car' })).visible, false],
    ['no player car: hidden with the session reason', () => view(frame({ best: ok(0) }, { idx: 2 })).why,
      'no iRacing session (or you are not in a car)'],
  ];
  for (const [what, run, want] of cases) assert.deepEqual(run(), want, what);
});

test('speed delta against the reference lap and why it is missing', () => {
  const trace = [];
  for (let i = 0; i <= 100; i++) if (i < 40 || i > 45) trace.push([i / 100, 40]);
  const cases = [
    ['on the trace: +10 m/s is +36 km/h', {}, { speedRef: trace }, '+36 km/h', ''],
    ['imperial units from the section', { speed_units: 'imperial' }, { speedRef: trace }, '+22 mph', ''],
    ['inside a 0.05 hole (a tow): nothing', {}, { speedRef: trace, pct: 0.42 }, '\u2013', 'no_trace_here'],
    ['no lap recorded yet', {}, { speedRef: null, anyLap: false }, '\u2013', 'waiting_for_lap'],
    ['laps, but none for this reference', {}, { speedRef: null, anyLap: true }, '\u2013', 'no_trace'],
    ['in the pits', {}, { speedRef: trace, car: { pit_status: 'pit_road' } }, '\u2013', 'in_pit'],
    ['on the out lap', {}, { speedRef: trace, car: { out_lap: true } }, '\u2013', 'out_lap'],
  ];
  for (const [what, st, c, text, reason] of cases) {
    const f = frame({ best: ok(0.1) }, c.car || {}, { player_lap_dist_pct: c.pct === undefined ? 0.5 : c.pct });
    const v = view(f, st, { speedRef: c.speedRef, anyLap: c.anyLap });
    assert.deepEqual([v.speed.text, v.speed.reason], [text, reason], what);
  }
  assert.equal(L.speedAt([[0.1, 30], [0.12, 34]], 0.11), 32);
  assert.equal(L.speedAt([[0.1, 30], [0.12, 34]], 0.13), 34, 'just after the last sample');
  assert.equal(L.speedAt([[0.1, 30], [0.12, 34]], 0.15), null, 'too far after it');
});

test('the lap recorder', () => {
  const cases = [
    ['a clean lap becomes the last lap, and best once the sim counts its time', () => {
      const d = driver();
      d.lap();
      d.post(90.5, 90.5);
      const s = d.state();
      return [s.last === s.best, s.bestTime, s.allTime === s.best, d.rec.refTrace().length];
    }, [true, 90.5, true, 100]],
    ['a lap that touched pit road never becomes a reference', () => {
      const d = driver();
      d.feed(0.5, { inPit: true });
      d.lap();
      d.post(95, 95);
      return [d.state().last, d.state().best, d.rec.anyLap()];
    }, [null, null, false]],
    ['a last-lap time of -1 leaves the lap the latest but never best or all-time', () => {
      const d = driver();
      d.lap();
      d.post(-1, -1);
      const s = d.state();
      return [!!s.last, s.best, s.allTime, s.last.time];
    }, [true, null, null, null]],
    ['a time posted late in the next lap still goes to the lap that waited for it', () => {
      const d = driver();
      d.lap();
      for (let i = 1; i < 30; i++) d.feed(i / 100);
      d.post(91.25, 91.25);
      return [d.state().best && d.state().best.time, d.state().pending];
    }, [91.25, null]],
    ['a slower counted lap does not replace best; it is offered as fastest only when faster', () => {
      const d = driver();
      d.lap();
      d.post(90, 90);
      d.lap();
      d.post(92, 90);
      const s = d.state();
      return [s.best.time, s.last.time, s.fastest.time];
    }, [90, 92, 90]],
    ['a lap too short for a reference (under 60 samples) is dropped', () => {
      const d = driver();
      d.lap(50);
      return d.state().last;
    }, null],
    ['following the fallback: the session word takes the session lap, not the all-time one', () => {
      const old = memStore({ 't1|gt3': L.pack({ sorted: Array.from({ length: 80 }, (_, i) => [i / 80, 20]), time: 80 }) });
      const d = driver({ all: old });
      d.lap();
      d.post(90, 90);
      d.rec.setRef('best');
      const my = d.rec.refTrace()[0][1];
      d.rec.setRef('session_best');
      return [my, d.rec.refTrace()[0][1]];
    }, [20, 40]],
  ];
  for (const [what, run, want] of cases) assert.deepEqual(run(), want, what);
});

test('what the recorder keeps: the session slot and the all-time laps', () => {
  // The slot comes back only for its own session.
  const slot = memStore();
  const first = driver({ slot });
  first.lap();
  first.post(90, 90);
  const again = driver({ slot, all: memStore() });
  again.feed(0.5);
  assert.equal(again.state().bestTime, 90, 'same session: restored');
  const other = driver({ slot, all: memStore(), session: { id: 8, num: 0, type: 'Race', change: 0 } });
  other.feed(0.5);
  assert.equal(other.state().best, null, 'another session: not restored');
  assert.equal(slot.value.key, '7|0|Race', 'the other session did not overwrite the slot yet');

  // The 41st track and car drops the oldest; a newly saved key moves to the end.
  const all = memStore();
  const d = driver({ all });
  for (let k = 0; k < 41; k++) {
    d.setCar('t' + k + '|gt3');
    d.lap();
    d.post(100 - k * 0.01, 100 - k * 0.01);
  }
  const keys = Object.keys(all.value);
  assert.equal(keys.length, 40);
  assert.equal(keys[0], 't1|gt3');
  assert.equal(keys[39], 't40|gt3');
  const lap = all.value['t40|gt3'];
  assert.ok(JSON.stringify(lap).length < 3000, 'a packed lap stays small');
  assert.ok(lap.sorted.every((p) => p[0] === Math.round(p[0] * 1e5) / 1e5), 'rounded lap distance');

  // A store that throws leaves the recorder working in memory.
  const broken = { load() { throw new Error('x'); }, save() { throw new Error('x'); } };
  const b = driver({ slot: broken, all: broken });
  b.lap();
  b.post(90, 90);
  assert.equal(b.state().bestTime, 90);
});

test('the reference key: five presses come back to the first, each with the note', () => {
  let st = F.normalize({ reference: 'best', ref_changes: 999999, ref_key: 'Ctrl+Shift+D<script>' });
  assert.equal(st.ref_key, 'Ctrl+Shift+Dscript', 'only letters, digits, "+" and spaces');
  const seen = [];
  for (let i = 0; i < 5; i++) {
    st = F.normalize(Object.assign({}, st, { reference: F.nextRef(st.reference), ref_changes: st.ref_changes + 1 }));
    const v = L.compute(frame({ best: ok(0) }), st, { now: 1000, toastUntil: 2500 });
    seen.push(v.toast.name);
  }
  assert.deepEqual(seen, ['MY OPTIMAL', 'SESSION BEST', 'SESSION OPTIMAL', 'LAST LAP', 'MY BEST']);
  assert.equal(st.reference, 'best');
  assert.equal(st.ref_changes, 4, 'the count wraps at a million');
  assert.equal(F.nextRef('nonsense'), 'optimal');
  assert.equal(L.compute(frame({ best: ok(0) }), st, { now: 2500, toastUntil: 2500 }).toast, null, 'the note ends');

  // The page starts the note on each change after its first read of the section, not on that read.
  let now = 5000;
  const toast = V.toaster(() => now);
  assert.equal(toast({ reference: 'best', ref_changes: 3 }), null, 'the first read');
  assert.equal(toast({ reference: 'best', ref_changes: 3 }), null, 'nothing changed');
  now = 6000;
  assert.equal(toast({ reference: 'optimal', ref_changes: 4 }), 6000 + V.TOAST_MS);
  now = 9000;
  assert.equal(toast({ reference: 'optimal', ref_changes: 5 }), 9000 + V.TOAST_MS, 'a press back to the same id still counts');
});

test('the section: colours, opacity and the removed column keys', () => {
  const st = F.normalize({ color_faster: '00ff66', color_slower: '#12345', bg_opacity: '55.6', col_widths: { a: 40 },
    bar_scale_s: 3, outline: 'bold' });
  assert.deepEqual([st.color_faster, st.color_slower, st.bg_opacity, st.col_widths, st.bar_scale_s, st.outline],
    ['#00FF66', '', 56, undefined, 1, 'normal']);
  assert.equal(st.features.use_shared_bg_opacity, undefined, 'one background opacity, the section\'s own');
  const reset = F.resetColors(Object.assign({}, st, { color_bg: '#101010' }));
  assert.deepEqual([reset.color_bg, reset.color_faster, reset.bg_opacity], ['', '', null]);
});
