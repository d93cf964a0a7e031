'use strict';
// Whole pit visits walked frame by frame: what the tracker learns and what the panel
// says on the way.
const test = require('node:test');
const assert = require('node:assert/strict');
const { L, LIMIT, memStore, driver } = require('./pit_fixture.js');

const KNOWN = () => memStore({ t1: { entry: 0.5, exit: 0.6, stall: 0.55 } });
const states = (views) => views.map((v) => v.state).filter((s, i, a) => i === 0 || a[i - 1] !== s);

test('a visit learns the entry, the stall and the exit, and stores them per track', () => {
  const store = memStore();
  const d = driver(store);
  d.run(0.40, 0.4999, { v: 50, limiter: false });
  d.run(0.4999, 0.549, { v: LIMIT, limiter: true, status: 'pit_road' });
  d.step({ pct: 0.549, v: 0, limiter: true, status: 'pit_stall' });
  d.run(0.549, 0.5999, { v: LIMIT, limiter: true, status: 'pit_road' });
  d.step({ pct: 0.6001, v: 20, limiter: false });
  const p = store.data.t1;
  assert.ok(Math.abs(p.entry - 0.5) < 0.0005, 'entry ' + p.entry);
  assert.equal(p.stall, 0.549);
  assert.ok(Math.abs(p.exit - 0.5999) < 1e-9, 'exit ' + p.exit);
  // Another track starts from nothing and leaves this one's points alone.
  d.step({ pct: 0.2, v: 50, limiter: false, track: 't2' });
  assert.deepEqual(d.tr.points(), { entry: null, exit: null, stall: null });
  assert.ok(store.data.t1.stall === 0.549 && !store.data.t2);
});

test('what must never be learned', () => {
  const cases = [
    ['a tow to the stall sets no entry', (d) => {
      d.run(0.30, 0.32, { v: 50, limiter: false });
      d.step({ pct: 0.55, v: 0, status: 'tow', surface: -1 });
      d.step({ pct: 0.55, v: 0, status: 'pit_stall', limiter: true });
      d.step({ pct: 0.55, v: 0, status: 'pit_stall', limiter: true });
    }, (p) => assert.equal(p.entry, null)],
    ['a flip to the track in the lane before the stall learns no exit', (d) => {
      d.run(0.40, 0.4999, { v: 30, limiter: true, stall: 0.55 });
      d.run(0.4999, 0.52, { v: LIMIT, limiter: true, status: 'pit_road', stall: 0.55 });
      d.step({ pct: 0.5202, v: LIMIT, limiter: true, status: 'track', stall: 0.55 });
      d.run(0.5202, 0.53, { v: LIMIT, limiter: true, status: 'pit_road', stall: 0.55 });
    }, (p) => assert.equal(p.exit, null)],
    ['a jump from the track onto pit road is no drive in', (d) => {
      d.run(0.20, 0.25, { v: 50, limiter: false });
      d.step({ pct: 0.52, v: LIMIT, status: 'pit_road', limiter: true });
    }, (p) => assert.equal(p.entry, null)],
  ];
  for (const [what, walk, check] of cases) {
    const d = driver(memStore());
    walk(d);
    check(d.tr.points(), what);
  }
});

test('an entry learned at or past the stall is not used', () => {
  const store = memStore({ t1: { entry: 0.553, exit: 0.6, stall: 0.55 } });
  const d = driver(store);
  const v = d.run(0.46, 0.49, { v: 30, limiter: true });
  assert.equal(L.entryOf(d.tr.points(), 0.55, 4000), null);
  assert.equal(v[v.length - 1].bar.text, '\u2014 to entry');
  assert.equal(L.entryOf({ entry: 0.5 }, 0.55, 4000), 0.5);
});

test('a race-speed pass by the entry: hidden with the limiter off, cued and held with it on', () => {
  const off = driver(KNOWN());
  const offViews = off.run(0.40, 0.58, { v: 70, limiter: false });
  assert.deepEqual(states(offViews), ['hidden']);
  assert.ok(offViews.every((v) => v.why === 'not near the pits'));

  const on = driver(KNOWN());
  const before = on.run(0.40, 0.41, { v: 70, limiter: true });
  assert.equal(before[before.length - 1].decision.trigger, 'limiter_on');
  const near = on.run(0.41, 0.49, { v: 70, limiter: true });
  assert.ok(near.some((v) => v.bar.text === 'Brake'), 'the full-speed approach asks to brake');
  // Once the learned entry is more than 50 m behind the hold ends.
  const past = on.run(0.49, 0.53, { v: 70, limiter: true });
  assert.equal(past[past.length - 1].decision.trigger, 'limiter_on');
  assert.equal(past[past.length - 1].bar.kind, 'dist');
});

test('the approach hold: from the first cue until 1000 m or 20 s, whichever first', () => {
  const cases = [
    ['ends after 1000 m', { v: 60, from: 0.10, to: 0.38 }, 1000 / 4000],
    ['ends after 20 s', { v: 30, from: 0.10, to: 0.28 }, null],
  ];
  for (const [what, s, boundary] of cases) {
    // No learned entry: the sim's own approach signal (surface 2) starts the hold.
    const d = driver(memStore());
    d.step({ pct: s.from, v: s.v, limiter: true, surface: 2 });
    const views = d.run(s.from, s.to, { v: s.v, limiter: true });
    const held = views.filter((v) => v.decision.trigger === 'approach_hold');
    assert.ok(held.length > 0, what);
    const firstFree = views.findIndex((v) => v.decision.trigger !== 'approach_hold');
    assert.ok(firstFree > 0, what);
    assert.ok(views.slice(firstFree).every((v) => v.decision.trigger === 'limiter_on'), what + ': no hold again');
    const freedAt = views[firstFree];
    if (boundary !== null) {
      const went = L.fwd(s.from, views[firstFree].decision.lap_dist_pct * 1, 4000);
      assert.ok(went > 1000 && went < 1010, what + ' at ' + went);
    } else {
      assert.ok(freedAt, what);
      const heldFor = held.length * (L.fwd(s.from, s.to, 4000) / views.length / s.v);
      assert.ok(heldFor > 19.9 && heldFor < 20.2, what + ' for ' + heldFor);
    }
  }
});

test('without a known stall there is never a Brake and the box reads a dash', () => {
  const d = driver(memStore({ t1: { entry: 0.5 } }));
  d.run(0.45, 0.4999, { v: LIMIT, limiter: true });
  const lane = d.run(0.4999, 0.56, { v: LIMIT * 1.5, limiter: true, status: 'pit_road' });
  assert.ok(lane.every((v) => v.state === 'to_box'), states(lane).join());
  assert.ok(lane.every((v) => v.bar.text === '\u2014 to box'));
});

test('in the box: GO only after the service was seen running and has stopped', () => {
  const cases = [
    ['service runs then ends', [{ active: false }, { active: true }, { active: true, repair_left_s: 3.2 }, { active: false }],
      ['Stopped', 'Service in progress', 'Repairs {} s left', 'Service done'], 'done'],
    ['no service at all', [{ active: false }, {}, { active: false }], ['Stopped', 'Stopped', 'Stopped'], 'in_box'],
    ['no flag ever', [undefined, undefined], ['Stopped', 'Stopped'], 'in_box'],
  ];
  for (const [what, services, metas, last] of cases) {
    const d = driver(KNOWN());
    d.run(0.53, 0.5499, { v: 5, limiter: true, status: 'pit_road' });
    const views = services.map((svc) => d.step({ pct: 0.55, v: 0, limiter: true, status: 'pit_stall', service: svc, dt: 1 }));
    assert.deepEqual(views.map((v) => v.meta.text), metas, what);
    assert.equal(views[views.length - 1].state, last, what);
    if (what === 'service runs then ends') assert.equal(views[2].meta.n, 4);
    // The stop timer counts from the first standing frame.
    assert.equal(views[1].bar.side || views[1].bar.text, views[1].state === 'in_box' ? '1.0 s' : 'GO', what);
    // Moving off leaves the box for the exit.
    const off = d.run(0.55, 0.56, { v: 8, limiter: true, status: 'pit_road' });
    assert.equal(off[off.length - 1].state, 'to_exit', what);
  }
});

test('after the exit line: GO for 2.5 s, then hidden until the latch ends', () => {
  const visit = (store) => {
    const d = driver(store);
    d.run(0.45, 0.4999, { v: LIMIT, limiter: true });
    d.run(0.4999, 0.5499, { v: LIMIT, limiter: true, status: 'pit_road' });
    d.step({ pct: 0.55, v: 0, limiter: true, status: 'pit_stall' });
    d.run(0.55, 0.5999, { v: LIMIT, limiter: true, status: 'pit_road' });
    return d;
  };
  const d = visit(KNOWN());
  const out = [d.step({ pct: 0.6002, v: 20, limiter: true, dt: 0.1 })];
  out.push(d.step({ pct: 0.601, v: 20, limiter: true, dt: 2.3 }));
  out.push(d.step({ pct: 0.602, v: 20, limiter: true, dt: 0.2 }));
  assert.deepEqual(out.map((v) => v.state), ['go', 'go', 'hidden']);
  assert.deepEqual([out[0].top.text, out[0].bar.text, out[0].meta.text], ['Limiter off', 'GO', 'Pit exit crossed']);
  assert.equal(out[2].why, 'left pit road (limiter still on)');

  const cases = [
    ['limiter off then on again', (x) => { x.step({ pct: 0.61, v: 30, limiter: false }); return x.step({ pct: 0.612, v: 30, limiter: true }); }],
    ['half a lap on', (x) => { const r = x.run(0.61, 0.1101, { v: 60, limiter: true }); return r[r.length - 1]; }],
    ['the next pit entry', (x) => x.step({ pct: 0.62, v: 10, limiter: true, status: 'pit_road' })],
  ];
  for (const [what, act] of cases) {
    const x = visit(KNOWN());
    x.step({ pct: 0.6002, v: 20, limiter: true, dt: 0.1 });
    const held = x.run(0.6002, 0.61, { v: 10, limiter: true });
    assert.ok(held.slice(-3).every((v) => v.state === 'hidden'), what);
    assert.notEqual(act(x).state, 'hidden', what);
  }
  // A reset to the stall (no drive out past it) gives no GO.
  const r = driver(KNOWN());
  r.run(0.45, 0.4999, { v: LIMIT, limiter: true });
  r.run(0.4999, 0.52, { v: LIMIT, limiter: true, status: 'pit_road' });
  assert.notEqual(r.step({ pct: 0.10, v: 0, limiter: false }).state, 'go');
});

test('limiter off on pit road flashes on the clock; an unknown limiter is not off', () => {
  const d = driver(KNOWN());
  d.run(0.45, 0.4999, { v: LIMIT, limiter: true });
  const v1 = d.step({ pct: 0.51, v: 10, limiter: false, status: 'pit_road', t: 1000.1 });
  const v2 = d.step({ pct: 0.5101, v: 10, limiter: false, status: 'pit_road', t: 1000.3 });
  assert.deepEqual([v1.state, v1.bar.text, v1.meta.n], ['pitroad_off', 'Turn on limiter', 160]);
  assert.deepEqual([v1.flashOff, v2.flashOff], [false, true]);
  const u = d.step({ pct: 0.511, v: 10, limiter: null, status: 'pit_road' });
  assert.deepEqual([u.state, u.top.kind, u.top.text], ['to_box', 'unknown', 'Pit limiter']);
});

test('the own When-to-show: a spectated own car in the lane shows, a held panel survives a brief hide', () => {
  const d = driver(KNOWN());
  d.run(0.45, 0.4999, { v: LIMIT, limiter: true });
  d.step({ pct: 0.51, v: LIMIT, limiter: true, status: 'pit_road' });
  const s = { pct: 0.511, v: LIMIT, limiter: true, status: 'pit_road', t: d.t + 0.1 };
  const f = require('./pit_fixture.js').frame(s);
  f.player_mode = 'spectating';
  f.is_on_track = false;
  const w = L.pitWhen(f, d.settings, d.tr.state, s.t * 1000);
  assert.deepEqual([w.why, w.mine], ['', true]);
  // Garage off and a pit-road frame: held for 1.5 s after the last unheld show.
  const g = Object.assign({}, f, { player_mode: 'garage' });
  const now = d.tr.state.shownAt;
  assert.equal(L.pitWhen(g, d.settings, d.tr.state, now + 1400).held, true);
  const late = L.pitWhen(g, d.settings, d.tr.state, now + 1600);
  assert.deepEqual([late.held, late.why], [false, 'you are in the garage and Show in the garage is off']);
  const raceOff = Object.assign({}, d.settings, { features: Object.assign({}, d.settings.features, { show_race: false }) });
  assert.equal(L.pitWhen(g, raceOff, d.tr.state, now + 100).held, false);
});
