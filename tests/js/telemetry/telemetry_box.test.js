'use strict';
// The stream pages' telemetry boxes over a fake feed and a fake core: the reference is
// chosen for the live track and car and fetched once, asked again after a failed request
// but not after a file that fails the check, dropped on a new session, and a box without
// a reference or data shows dashes, never an error.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
// The page loads the Telemetry's modules before the box; so does this test.
globalThis.TelemetryFeatures = require(path.join(UI, 'telemetry', 'telemetry_features.js'));
globalThis.OmbrikTelemetryRef = require(path.join(UI, 'telemetry', 'telemetry_ref.js'));
globalThis.TelemetryLogic = require(path.join(UI, 'telemetry', 'telemetry_logic.js'));
globalThis.TelemetrySession = require(path.join(UI, 'telemetry', 'telemetry_session.js'));
globalThis.TelemetryRender = require(path.join(UI, 'telemetry', 'telemetry_render.js'));
const Box = require(path.join(UI, 'telemetry', 'telemetry_box.js'));
const { reference, frame } = require('./telemetry_fixture.js');

// A core whose answers the test sets: `list` (the stored metas), `files` (id -> body, or
// a number for an HTTP error); every request is recorded and answered when `flush` runs.
function fakeCore() {
  const core = { list: [], files: {}, asked: [], pending: [] };
  core.fetch = (url) => new Promise((resolve) => {
    core.asked.push(url);
    core.pending.push(() => {
      if (url.endsWith('/ombrik/telemetry/refs')) {
        resolve({ ok: true, status: 200, json: () => Promise.resolve({ refs: core.list }) });
        return;
      }
      const id = decodeURIComponent(url.slice(url.lastIndexOf('/') + 1));
      const body = core.files[id];
      if (typeof body === 'number' || body === undefined) resolve({ ok: false, status: body || 404 });
      else resolve({ ok: true, status: 200, json: () => Promise.resolve(JSON.parse(JSON.stringify(body))) });
    });
  });
  core.flush = async () => {
    while (core.pending.length) {
      core.pending.splice(0).forEach((f) => f());
      await new Promise((r) => setImmediate(r));
    }
  };
  return core;
}

function tracker(core, clock, settings) {
  const reports = [];
  const T = Box.create('http://127.0.0.1:9', () => settings || {}, {
    fetch: core.fetch, now: () => clock.now, report: (n) => reports.push(n)
  });
  return { T, reports };
}

test('the box chooses, fetches and keeps the reference of the live track and car', async () => {
  const core = fakeCore();
  const clock = { now: 0 };
  const ref = reference();
  core.list = [ref.meta, Object.assign({}, ref.meta, { id: 'other', track_id: 99 })];
  core.files['ref-a'] = ref;
  const { T, reports } = tracker(core, clock);
  T.feed(frame({ t: 1 }));
  await core.flush();
  assert.deepEqual(core.asked, ['http://127.0.0.1:9/ombrik/telemetry/refs']);
  T.feed(frame({ t: 1.1 }));
  await core.flush();
  assert.equal(core.asked[1], 'http://127.0.0.1:9/ombrik/telemetry/ref/ref-a');
  assert.equal(T.refs.ref().meta.id, 'ref-a');
  assert.deepEqual(reports, ['telemetry: reference Ref A (matched)']);
  const v = T.view('tm_brake', {}, frame({ t: 1.2, player_lap_dist_pct: 0.3 }));
  assert.deepEqual([v.visible, v.view, v.stream, v.layout, v.ref.name], [true, 'brake', true, 'compact', 'Ref A']);
  // The list is read again only after 10 s; the chosen file is not fetched again.
  clock.now = 9000;
  T.feed(frame({ t: 10 }));
  clock.now = 10000;
  T.feed(frame({ t: 11 }));
  await core.flush();
  assert.equal(core.asked.length, 3);
  // A new session: nothing chosen until the list is read again.
  T.feed(frame({ t: 12, track_id: 99 }));
  assert.equal(T.refs.ref(), null);
  assert.equal(T.rec.stats.clears[T.rec.stats.clears.length - 1].why, 'session');
});

test('a failed request is asked again at the next list read; a file failing the check is not', async () => {
  for (const [what, body, again] of [['an HTTP error', 503, true], ['a file that is no reference', { meta: {}, data: {} }, false]]) {
    const core = fakeCore();
    const clock = { now: 0 };
    const ref = reference();
    core.list = [ref.meta];
    core.files['ref-a'] = body;
    const { T } = tracker(core, clock);
    T.feed(frame());
    await core.flush();
    T.feed(frame());
    await core.flush();
    assert.equal(T.refs.ref(), null, what);
    assert.equal(T.refs.why(), 'the reference file could not be read', what);
    core.files['ref-a'] = ref;
    clock.now = 10000;
    T.feed(frame());
    await core.flush();
    const fetched = core.asked.filter((u) => u.endsWith('/ref/ref-a')).length;
    assert.equal(fetched, again ? 2 : 1, what);
    assert.equal(T.refs.ref() !== null, again, what);
  }
});

test('boxes without a reference or data show dashes; an unknown kind is the Brake Coach', () => {
  const core = fakeCore();
  const { T } = tracker(core, { now: 0 });
  const cases = [
    ['tm_inputs', null, 'inputs'], ['tm_coach', frame(), 'coach'], ['tm_pulse', frame(), 'pulse'],
    ['tm_ribbon', frame(), 'ribbon'], ['tm_nosuch', frame(), 'brake']
  ];
  for (const [kind, f, view] of cases) {
    const v = T.view(kind, {}, f);
    assert.equal(v.view, view, kind);
    const html = TelemetryRender.html(v);
    assert.ok(html.length > 0, kind + ' draws');
    if (view !== 'inputs') assert.equal(v.noRef, true, kind);
  }
  // The overlay's own When-to-show switches count, with Visible on.
  const off = Box.box('tm_brake', frame({ player_mode: 'spectating', cam_car_idx: 4 }),
    { settings: { features: { visible: false, show_spectating: false } } });
  assert.equal(off.why, 'you are spectating and Show while spectating is off');
  assert.equal(Box.box('tm_brake', frame(), { settings: { features: { visible: false } } }).visible, true);
});

test('the boxes\' inputs rows follow the fast samples of the feed', () => {
  const samples = [];
  const feed = { onInputs: (cb) => { feed.cb = cb; }, fast: () => samples };
  const T = Box.create(null, () => ({}));
  const steps = [];
  const ticks = [];
  const node = { querySelectorAll: () => [] };
  const box = { node, view: { visible: true, flash: '' }, frame: frame({ t: 10 }) };
  const orig = TelemetryRender.tick;
  TelemetryRender.tick = (n, v) => { ticks.push(v.inputs.brake); return true; };
  try {
    const s = Box.smooth(feed, T, {}, () => [box], null, { now: () => 1000, raf: (f) => steps.push(f), setTimeout: () => 0, clearTimeout: () => {} });
    const q = { t: 10.02, at: 990, inputs: { throttle: 0, brake: 0.6 }, speed_ms: 30, player_lap_dist_pct: 0.2 };
    feed.cb(q);
    samples.push(q);
    steps.shift()();
    assert.equal(ticks[ticks.length - 1], 60);
    assert.equal(T.rec.trace.length, 1, 'the sample went to the recorder');
    s.stop();
  } finally {
    TelemetryRender.tick = orig;
  }
});
