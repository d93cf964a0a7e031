'use strict';
// The stand-in core's scripted Telemetry sessions, read as the overlay's lap recorder
// reads frames: which laps are complete and clean, what each took, and the 60 Hz samples
// between the frames. The tests of the overlay rely on these laps being what they say.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const DIR = path.join(__dirname, '../../e2e/scenarios');
const read = (name) => fs.readFileSync(path.join(DIR, name), 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));

// The recorder's rules for a lap: driving (in the car, not spectating, not a replay),
// not in the pits, no jump, at least 50 samples from 3 % to 97 % and no gap above 5 %.
// Its time is the sim's when posted at the line, else the lap clock carried to the line.
function laps(lines) {
  const out = [];
  let cur = null;
  let last = null;
  let prevPosted = null;
  for (const f of lines) {
    if (f.type !== 'frame') continue;
    const me = f.cars.find((c) => c.idx === f.player_idx);
    const driving = typeof f.player_lap_dist_pct === 'number' && f.player_mode !== 'spectating' &&
      f.is_replay !== true && f.is_on_track !== false;
    if (!driving) {
      last = null;
      if (cur) cur.bad = true;
      continue;
    }
    const pct = f.player_lap_dist_pct;
    if (last && last.pct > 0.9 && pct < 0.1) {
      if (cur) {
        const p = cur.samples.map((s) => s[0]);
        const gaps = p.every((v, i) => i === 0 || v - p[i - 1] <= 0.05);
        const complete = !cur.bad && p.length >= 50 && p[0] <= 0.03 && p[p.length - 1] >= 0.97 && gaps;
        const clock = f.t - cur.t0;
        const k = (1 - last.pct) / (pct + 1 - last.pct);
        const carried = last.clock + k * (clock - last.clock);
        const posted = me.last_lap_s > 0 && me.last_lap_s !== prevPosted ? me.last_lap_s : null;
        out.push({ lap: cur.lap, complete, time: posted === null ? carried : posted, stale: posted === null });
      }
      cur = null;
    } else if (last && (pct < last.pct - 0.02 || pct > last.pct + 0.06) && cur) {
      cur.bad = true;
    }
    if (!cur) cur = { lap: me.lap, t0: f.t - f.inputs.lap_cur_s, samples: [], bad: false };
    if (me.pit_status !== 'track' || me.on_pit_road) cur.bad = true;
    if (!cur.samples.length || pct > cur.samples[cur.samples.length - 1][0]) cur.samples.push([pct, f.t - cur.t0]);
    last = { pct, clock: f.t - cur.t0 };
    prevPosted = me.last_lap_s;
  }
  return out;
}

// Each lap's time as the sim posts it later in the script.
function postedTimes(lines) {
  const times = [];
  let prev = -1;
  for (const f of lines) {
    if (f.type !== 'frame') continue;
    const v = f.cars[0].last_lap_s;
    if (v !== prev && v > 0) times.push(v);
    prev = v;
  }
  return times;
}

test('the scripted laps: the clean ones are complete and their times come from the lap clock', () => {
  const cases = [
    ['telemetry_laps.jsonl', [false, true, true, true], (t) => t[2] > t[1] && t[3] < t[1]],
    // The out lap, the clean lap, the in lap and the out lap of the pits, the reset; the
    // lap watched from the car's own camera does not close.
    ['telemetry_events.jsonl', [false, true, false, false, false], () => true],
  ];
  for (const [name, complete, order] of cases) {
    const lines = read(name);
    const got = laps(lines);
    assert.deepEqual(got.map((l) => l.complete), complete, name);
    // The sim posts late: at the line the frame still holds the lap before's time, and
    // the lap clock carried to the line gives the time it posts 1.5 s later.
    const posted = postedTimes(lines);
    got.forEach((l, i) => {
      assert.equal(l.stale, true, name + ' lap ' + i);
      assert.ok(Math.abs(l.time - posted[i]) < 0.02, `${name} lap ${i}: ${l.time} vs ${posted[i]}`);
    });
    assert.ok(order(got.map((l) => l.time)), name + ': ' + got.map((l) => l.time.toFixed(3)).join(' '));
  }
});

test('the scripted samples: 60 a second between the frames, the camera car as its own source', () => {
  const lines = read('telemetry_events.jsonl');
  let cam = null;
  const seen = { player: 0, car: 0 };
  let prev = null;
  const camOf = (f) => (f.cam_car_idx === f.player_idx ? 'player' : 'car:' + f.cam_car_idx);
  const camFrames = lines.filter((l) => l.type === 'frame');
  let next = 0;
  lines.forEach((l) => {
    if (l.type === 'frame') { cam = camOf(l); next += 1; }
    if (l.type === 'inputs') {
      // The camera of the frame before or of the next one (a switch shows in the next frame).
      const source = l.source === 'player' ? 'player' : 'car:' + l.car_idx;
      assert.ok(source === cam || (camFrames[next] && source === camOf(camFrames[next])), 'the camera decides the source');
      // A sample every 1/60 s; one sent with its frame goes at the same moment.
      if (prev === 'inputs') assert.ok(l.delay_ms === 16 || l.delay_ms === 17, 'delay ' + l.delay_ms);
      seen[l.source] += 1;
    }
    prev = l.type;
  });
  assert.ok(seen.player > 1000 && seen.car > 300, JSON.stringify(seen));
  const laps = read('telemetry_laps.jsonl');
  const samples = laps.filter((l) => l.type === 'inputs');
  const frames = laps.filter((l) => l.type === 'frame');
  assert.ok(Math.abs(samples.length / (frames.length - 1) - 6) < 0.1, 'six samples to a frame');
  assert.ok(samples.some((s) => s.inputs.brake > 0.9), 'a brake zone');
});
