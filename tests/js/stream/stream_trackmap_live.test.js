'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const M = require(path.join(__dirname, '..', '..', '..', 'ui', 'stream', 'stream_trackmap_live.js'));

const near = (a, b) => Math.abs(a - b) < 1e-9;

test('a car between two samples: the line is crossed forward, a step back snaps, a small one is noise', () => {
  const rows = [
    // [samples [t, pct], time asked, place]
    [[[0, 0.99], [100, 0.01]], 50, 0],
    [[[0, 0.99], [100, 0.01]], 25, 0.995],
    [[[0, 0.4], [100, 0.5]], 50, 0.45],
    // Back by less than 0.02 of a lap: ignored, the car holds its place.
    [[[0, 0.5], [100, 0.49]], 100, 0.5],
    // A real step back (a tow) is a reset: the list starts at it.
    [[[0, 0.5], [100, 0.2]], 50, 0.2],
    // A sample not newer than the last is dropped.
    [[[100, 0.5], [100, 0.6], [50, 0.7]], 100, 0.5],
  ];
  for (const [list, t, want] of rows) {
    const s = M.samples();
    list.forEach(([at, p]) => s.add(1, at, p));
    assert.ok(near(s.at(1, t), want), JSON.stringify([list, t, s.at(1, t)]));
  }
});

test('past the newest sample a car goes on at its speed for at most 150 ms, never backwards', () => {
  const rows = [
    // [samples, time asked, place]
    [[[0, 0.10], [100, 0.11]], 150, 0.115],
    [[[0, 0.10], [100, 0.11]], 250, 0.125],
    [[[0, 0.10], [100, 0.11]], 2000, 0.125],
    [[[0, 0.995], [100, 0.999]], 200, 0.003],
    [[[0, 0.5]], 300, 0.5],
    [[[0, 0.5], [100, 0.5]], 200, 0.5],
  ];
  for (const [list, t, want] of rows) {
    const s = M.samples();
    list.forEach(([at, p]) => s.add(1, at, p));
    assert.ok(near(s.at(1, t), want), JSON.stringify([list, t, s.at(1, t)]));
  }
  // A step back never gives a speed to carry: after a reset the car waits at its place.
  const s = M.samples();
  [[0, 0.5], [100, 0.6], [200, 0.3]].forEach(([at, p]) => s.add(1, at, p));
  assert.equal(s.at(1, 300), 0.3);
});

function env() {
  const clock = { t: 1000 };
  const feed = { cb: null, onCars(cb) { this.cb = cb; } };
  const drawn = [];
  const render = {
    draw: (doc, el, v, opts) => drawn.push(opts),
    tick: () => false,
  };
  let loops = 0;
  const frames = (step, active) => { loops++; return { kick() {}, stop() {}, active, step }; };
  const map = M.create({ render, frames, feed, page: 'stream_overlays', now: () => clock.t, ratio: () => 1 });
  return { clock, feed, drawn, map, loops: () => loops };
}

test('frames feed the places only after 250 ms without a car message; car times go on the page clock', () => {
  const { clock, feed, map } = env();
  const f = (p) => ({ cars: [{ idx: 2, lap_dist_pct: p }] });
  map.frame(f(0.3));
  assert.equal(map.pos(2, clock.t), 0.3);
  clock.t = 2000;
  feed.cb({ t: 10, cars: [[2, 0.5]] });
  clock.t = 2100;
  feed.cb({ t: 10.1, cars: [[2, 0.51]] });
  clock.t = 2200;
  map.frame(f(0.9));
  assert.ok(near(map.pos(2, 2050), 0.505), String(map.pos(2, 2050)));
  clock.t = 2349;
  map.frame(f(0.9));
  assert.ok(map.pos(2, 2349) < 0.6);
  clock.t = 2351;
  map.frame(f(0.9));
  assert.equal(map.pos(2, 2351), 0.9);
});

test('maps: one persistent element per box id, dropped when a redraw leaves the box out; one loop for all', () => {
  const { map, drawn, loops } = env();
  const body = () => ({ kids: [], appendChild(n) { this.kids.push(n); } });
  const doc = { createElement: () => ({ className: '' }) };
  const view = { v: { cars: [] }, colors: {} };
  const a1 = map.attach(doc, body(), 'so:box0', view, { w: 368, h: 300 });
  const b1 = map.attach(doc, body(), 'so:box1', view, { w: 368, h: 120 });
  map.sweep();
  const a2 = map.attach(doc, body(), 'so:box0', view, { w: 368, h: 300 });
  map.sweep();
  assert.equal(a1, a2);
  const b2 = map.attach(doc, body(), 'so:box1', view, { w: 368, h: 120 });
  assert.notEqual(b1, b2);
  assert.equal(loops(), 1);
  assert.deepEqual(drawn[0].size, { w: 368, h: 300 });
  assert.equal(drawn[0].bare, true);
  assert.equal(drawn[0].cacheBase, true);
  map.sweep();
  map.sweep();
  assert.equal(map.running(), false);
});
