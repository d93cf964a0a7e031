'use strict';
// The stream page's content-box tracker on every page draw: `feed` with three content
// boxes shown (Battle card, Incident tracker, Track Rejoin: the kinds that take every
// frame) and `ctx` for the boxes' views, over the stand-in's 60-car race moving at 10 Hz
// (the page draws about ten times a second). The core's answers are empty; the sections
// are the overlays' defaults. Ten rounds of 600 frames: the median and p95 of the cost per
// frame over all frames, and the median round's CPU per frame.
const fs = require('node:fs');
const path = require('node:path');
const { performance } = require('node:perf_hooks');

const UI = path.join(__dirname, '..', '..', 'ui');
for (const m of ['runtime/registry_shared.js', 'table/table_logic.js', 'runtime/sectors_shared.js', 'chat/chat_logic.js',
  'battle/battle_features.js', 'battle/battle_logic.js', 'incidents/incidents_logic.js', 'rejoin/rejoin_features.js',
  'rejoin/rejoin_logic.js']) require(path.join(UI, m));
const T = require(path.join(UI, 'stream/stream_box_tracker.js'));

const FRAMES = 600;
const ROUNDS = 10;
const KINDS = ['battle', 'incidents', 'rejoin'];
const base = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'tests/e2e/scenarios/race60.jsonl'), 'utf8').split('\n')[0]);
const frames = [];
for (let i = 0; i < FRAMES; i++) {
  const f = JSON.parse(JSON.stringify(base));
  f.t = (base.t || 0) + i * 0.1;
  f.cars.forEach((c) => {
    if (!c || c.is_pace_car) return;
    const lap = typeof c.est_lap_s === 'number' && c.est_lap_s > 0 ? c.est_lap_s : 90;
    c.lap_dist_pct = ((c.lap_dist_pct || 0) + i * 0.1 / lap) % 1;
    if (typeof c.est_time_s === 'number') c.est_time_s = c.lap_dist_pct * lap;
    if (i % 97 === c.idx % 97) c.incident_count = (c.incident_count || 0) + 1;
  });
  frames.push(f);
}

const nothing = () => Promise.resolve({ ok: true, json: () => Promise.resolve({}), text: () => Promise.resolve('') });

function round(costs) {
  let now = 0;
  const tr = T.create(() => 'http://127.0.0.1:8775', () => Promise.resolve({}), { now: () => now, fetch: nothing });
  const c0 = process.cpuUsage();
  for (const f of frames) {
    now += 100;
    const t0 = performance.now();
    tr.feed(f, KINDS);
    tr.ctx();
    costs.push(performance.now() - t0);
  }
  const c = process.cpuUsage(c0);
  return (c.user + c.system) / 1000 / FRAMES;
}

const pct = (xs, p) => xs.slice().sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const costs = [];
const cpu = [];
round([]); // the engine's first optimisations
for (let r = 0; r < ROUNDS; r++) cpu.push(round(costs));
console.log(JSON.stringify({ frames: FRAMES * ROUNDS, cars: base.cars.length, kinds: KINDS,
  median_ms: +pct(costs, 0.5).toFixed(4), p95_ms: +pct(costs, 0.95).toFixed(4), cpu_ms_per_frame: +pct(cpu, 0.5).toFixed(4),
  load: require('node:os').loadavg().map((x) => +x.toFixed(1)) }));
