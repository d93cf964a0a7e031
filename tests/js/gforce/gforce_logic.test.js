'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const F = require(path.join(UI, 'gforce/gforce_features.js'));
const L = require(path.join(UI, 'gforce/gforce_logic.js'));
const S = require(path.join(UI, 'gforce/gforce_session.js'));
const R = require(path.join(UI, 'gforce/gforce_render.js'));
const I18n = require(path.join(UI, 'runtime/i18n.js'));

const G = 9.80665;
function frame(laps, extra) {
  return Object.assign({ type: 'frame', player_idx: 3, player_mode: 'in_car', t: 100, lat_accel_ms2: 0, long_accel_ms2: 0,
    session: { session_id: 1, session_num: 0, change: 0, session_type: 'Race' }, cars: [{ idx: 3, completed_laps: laps }] }, extra);
}
function meter(over) {
  const st = F.normalize(Object.assign({ smoothing: 0 }, over));
  return L.tracker(() => st);
}
const near = (a, b, msg) => assert.ok(Math.abs(a - b) < 0.005, `${msg}: ${a} vs ${b}`);

test('a right-hander at -18 m/s² is +1.84 G and sets the right peak', () => {
  const m = meter();
  assert.equal(m.sample(-18, -2, 10), true);
  const s = m.state();
  near(s.cur.x, 1.84, 'x');
  near(s.peaks.right, 1.84, 'right');
  assert.equal(s.peaks.left, null);
  near(s.peaks.brake, 2 / G, 'brake');
  const v = L.compute(s, F.normalize({}), { frame: frame(0) });
  assert.deepEqual([v.visible, v.lat, v.side, v.word, v.peakText.right, v.peakText.left], [true, '1.84', 'R', 'Brake', '1.84', '\u2014']);
});

test('samples: duplicates, replay jumps, gaps and noise', () => {
  const cases = [
    // name, samples [lat, long, t], counted, right peak after (null: none), trail length
    ['the same time twice counts once', [[-9.8, 0, 1], [-19.6, 0, 1]], [true, false], 1, 1],
    ['older by up to 0.5 s is dropped', [[-9.8, 0, 1], [-19.6, 0, 0.6]], [true, false], 1, 1],
    ['more than 0.5 s back clears', [[-9.8, 0, 1], [-19.6, 0, 0.4]], [true, false], null, 0],
    ['10 s later (a jump) clears instead of a peak', [[-9.8, 0, 1], [-30, 0, 11]], [true, false], null, 0],
    ['a 7 G spike is ignored', [[-9.8, 0, 1], [-7 * G, 0, 1.1]], [true, false], 1, 1],
    ['after a jump the next sample counts again', [[-9.8, 0, 1], [-30, 0, 11], [-19.6, 0, 11.05]], [true, false, true], 2, 1]
  ];
  for (const [name, samples, counted, right, trail] of cases) {
    const m = meter();
    assert.deepEqual(samples.map(([a, b, t]) => m.sample(a, b, t)), counted, name);
    const s = m.state();
    if (right === null) assert.equal(s.peaks.right, null, name);
    else near(s.peaks.right, right * 9.8 / G, name);
    assert.equal(s.trail.length, trail, name);
  }
});

test('smoothing averages the last n points; peaks take the raw one; the trail keeps trail_s', () => {
  const m = meter({ smoothing: 2, trail_s: 0.2 });
  [[-G, 0, 1], [-3 * G, 0, 1.1], [-G, 0, 1.2], [-G, 0, 1.35]].forEach(([a, b, t]) => m.sample(a, b, t));
  const s = m.state();
  near(s.cur.x, 1, 'two of the raw points averaged');
  near(s.peaks.right, 3, 'raw peak');
  assert.deepEqual(s.trail.map((p) => p.t), [1.2, 1.35]);
});

test('peaks reset on a new lap only with the lap reset on; a new session clears', async () => {
  // The header as Spanish shows it, through the catalogue.
  const i18n = I18n.create();
  i18n.setDict(JSON.parse(fs.readFileSync(path.join(UI, 'i18n', 'es.json'), 'utf8')));
  assert.equal(await i18n.setLang('es'), 'es');
  for (const [on, peak, head, es] of [[true, null, 'Lap 6 \u00B7 reset', 'Vuelta 6 \u00B7 reiniciados'],
    [false, 2, 'Lap 6', 'Vuelta 6']]) {
    const m = meter({ features: { reset_each_lap: on } });
    m.frame(frame(4));
    m.sample(-2 * G, 0, 1);
    m.frame(frame(5));
    const s = m.state();
    if (peak === null) assert.equal(s.peaks.right, null);
    else near(s.peaks.right, peak, 'kept');
    const shown = L.compute(s, F.normalize({}), { frame: frame(5) }).headPeaks;
    assert.equal(shown, head, String(on));
    assert.equal(i18n.t(shown), es, String(on));
  }
  const m = meter();
  m.frame(frame(4));
  m.sample(-2 * G, 0, 1);
  m.frame(frame(4, { session: { session_id: 1, session_num: 1, change: 0 } }));
  assert.deepEqual([m.state().cur, m.state().lap], [null, 4]);
  m.sample(-G, 0, 2);
  m.resetNow();
  assert.deepEqual([m.state().peaks.right, m.state().resetLap], [null, 4]);
});

test('not shown while spectating, for another car or without lateral data', () => {
  const st = F.normalize({ features: { show_spectating: true } });
  const cases = [
    [frame(0, { player_mode: 'spectating' }), null, L.OTHER_CAR],
    [frame(0), { source: 'car', lat_accel_ms2: 1 }, L.OTHER_CAR],
    [frame(0, { lat_accel_ms2: undefined }), null, L.NO_DATA],
    [null, null, L.NO_DATA],
    [frame(0, { lat_accel_ms2: undefined }), { source: 'player', lat_accel_ms2: 1 }, ''],
    [frame(0, { player_mode: 'out_of_car' }), null, 'you are not in a car']
  ];
  for (const [f, input, why] of cases) {
    const v = L.compute({}, st, { frame: f, input });
    assert.deepEqual([v.visible, v.why], [why === '', why], JSON.stringify([f && f.player_mode, input]));
  }
  const sample = S.build({}, {}, { sample: true }).view;
  assert.deepEqual([sample.visible, sample.lat, sample.side, sample.word, sample.peakText.brake, sample.headPeaks],
    [true, '1.84', 'R', 'Brake', '2.64', 'Lap 14']);
});

test('the plot pulls far points back onto 1.04 x the outer ring', () => {
  const p = R.toPlot(2.5, 0, 2);
  near((p.x - 100) / (90 / 2), 2.08, 'on the 2.08 G circle');
  const q = R.toPlot(1, -1, 3);
  assert.deepEqual([q.x, q.y], [130, 130]);
  assert.deepEqual(R.thin([1, 2, 3, 4, 5], 3), [1, 3, 5]);
});

test('the shared reset: asked once a second, the first count is the baseline, each later change resets once', async () => {
  let answers = [4, 4, 5, 5, 7];
  let now = 0;
  let resets = 0;
  const w = S.resetWatch({
    fetch: () => Promise.resolve({ ok: true, json: () => Promise.resolve({ resets: answers.shift() }) }),
    now: () => now, url: () => 'x', active: () => true, reset: () => { resets += 1; }
  });
  const seen = [];
  for (let i = 0; i < 5; i++) {
    if (i > 0) {
      now += 999;
      assert.equal(w.tick(), false, 'not asked again within the second');
      now += 1;
    }
    assert.equal(w.tick(), true);
    assert.equal(w.tick(), false, 'one request at a time');
    await new Promise((r) => setImmediate(r));
    seen.push(resets);
  }
  assert.deepEqual(seen, [0, 0, 1, 1, 2]);
  answers = [];
  assert.equal(S.coreUrl({ protocol: 'http:' }, 9000, S.STATE_ROUTE), '/ombrik/overlay/gforce/state');
  assert.equal(S.coreUrl({ protocol: 'ombrik:' }, null, S.RESET_ROUTE), 'http://127.0.0.1:8775/ombrik/overlay/gforce/reset_peaks');
});
