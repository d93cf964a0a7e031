'use strict';
// The Engineer's work on every feed frame: the automatic caller's update plus one tick of
// the priority gate (with the situation it needs), over a 60-car race with the spotter,
// the flag, the fuel and the laps all moving. Target: under 0.2 ms a frame.
// Ten rounds of 600 frames; reports the median round's cost per frame.
const { performance } = require('node:perf_hooks');
const L = require('../../ui/ask_engineer/ask_engineer_logic.js');
const G = require('../../ui/ask_engineer/ask_engineer_gate.js');
const { field } = require('../../tests/js/ask_engineer/answers_fixture.js');

const FRAMES = 600;
const SIDES = ['off', 'left', 'off', 2, 5, 'both', 'off', 'right', 6, 0];
const frames = [];
for (let i = 0; i < FRAMES; i++) {
  const f = field((k) => 'Driver ' + k, 'GT3', i * 0.01);
  f.cars = f.cars.slice(0, 60);
  f.car_left_right = SIDES[Math.floor(i / 40) % SIDES.length];
  f.session.flags = Math.floor(i / 150) % 2 ? 0x4000 : 0x4;
  f.fuel.level_l = 30 - i * 0.045;
  frames.push(f);
}

function round() {
  let now = 0;
  let said = 0;
  const caller = L.caller();
  const gate = G.create({ say: () => { said++; }, speaking: () => false, cadence: () => 'normal', log() {}, now: () => now });
  const c0 = process.cpuUsage();
  const t0 = performance.now();
  for (const f of frames) {
    now += 100;
    const sit = G.situation(f, L.me(f), L.gaps(f));
    const lines = caller.update(f, 'en', now);
    for (let i = 0; i < lines.length; i++) gate.push(lines.kinds[i], lines[i], 'en', sit);
    gate.tick(sit);
  }
  const ms = performance.now() - t0;
  const c = process.cpuUsage(c0);
  return { ms: ms / FRAMES, cpu: (c.user + c.system) / 1000 / FRAMES, said };
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rounds = [];
for (let i = 0; i < 10; i++) rounds.push(round());
const ms = median(rounds.map((r) => r.ms));
console.log(JSON.stringify({ cars: 60, frames: FRAMES, lines_said: rounds[0].said, first_round_ms_per_frame: +rounds[0].ms.toFixed(4),
  median_ms_per_frame: +ms.toFixed(4), median_cpu_ms_per_frame: +median(rounds.map((r) => r.cpu)).toFixed(4), target_ms: 0.2 }));
process.exitCode = ms < 0.2 ? 0 : 1;
