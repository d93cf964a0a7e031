'use strict';
// Small laps and references for the Telemetry tests: a 2 km track sampled every metre,
// straights at 200 km/h and corners braked for at a chosen place, a reference in the
// stored format and a recorded lap of the same shape with its brake points moved.
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const R = require(path.join(UI, 'telemetry', 'telemetry_ref.js'));
const L = require(path.join(UI, 'telemetry', 'telemetry_logic.js'));
const F = require(path.join(UI, 'telemetry', 'telemetry_features.js'));

const LEN = 2000;
// Where the reference's brake crosses 10 % (m), the apex and the lowest speed.
const CORNERS = [{ brake: 120.6, apex: 220, vmin: 90 }, { brake: 999.5, apex: 1100, vmin: 80 }];

// Per-metre channels; `onset` moves each corner's braking to start at that metre.
function channels(onset) {
  const speed = [];
  const brake = [];
  const throttle = [];
  const gear = [];
  for (let m = 0; m < LEN; m++) {
    let v = 200;
    let b = 0;
    let th = 1;
    CORNERS.forEach((c, i) => {
      const start = onset ? onset[i] : c.brake;
      if (m >= Math.floor(start) && m < c.apex) {
        v = Math.min(v, 200 - (200 - c.vmin) * (m - Math.floor(start)) / (c.apex - Math.floor(start)));
        th = 0;
        // The reference's first braked metre crosses 10 % exactly at `c.brake`.
        b = !onset && m === Math.floor(start) ? 0 : !onset && m === Math.floor(start) + 1 ? 0.1 / (c.brake - Math.floor(c.brake)) : 0.9;
        if (onset && m === Math.floor(start)) b = 0.9;
      } else if (m >= c.apex && m < c.apex + 100) {
        v = Math.min(v, c.vmin + (200 - c.vmin) * (m - c.apex) / 100);
        th = m < c.apex + 40 ? 0.5 : 1;
      }
    });
    speed.push(Math.round(v * 1000) / 1000);
    brake.push(Math.round(b * 1000) / 1000);
    throttle.push(th);
    gear.push(v < 120 ? 2 : 4);
  }
  return { speed, brake, throttle, gear };
}

// The reference in the stored format; `onset` brakes each corner at that metre instead.
function reference(over = {}, onset = null) {
  const c = channels(onset);
  const ck = R.timesFor(c.speed, LEN);
  const none = new Array(LEN).fill(null);
  return {
    v: 1,
    meta: Object.assign({ id: 'ref-a', name: 'Ref A', source: 'csv', track: 'Test Ring', track_id: 7, car: 'Test Car',
      car_path: 'testcar', length_m: LEN, length_from: 'given', lap_s: ck.lap_s, n: LEN, created: null, samples: LEN,
      driver: '', has_clutch: false }, over),
    data: { speed: c.speed, throttle: c.throttle, brake: c.brake, steer: none.slice(), gear: c.gear, rpm: none.slice(),
      lat: none.slice(), lon: none.slice(), clutch: none.slice(), t: ck.t }
  };
}

// A recorded lap (the recorder's shape) braking at `onset` metres for each corner.
function lap(onset) {
  const c = channels(onset);
  const ck = R.timesFor(c.speed, LEN);
  const pct = c.speed.map((_, m) => m / LEN);
  const none = () => pct.map(() => null);
  return { pct, t: ck.t, speed: c.speed, throttle: c.throttle, brake: c.brake, steer: none(), gear: c.gear, clutch: none(),
    lat: none(), lon: none(), shifts: [], lap_s: ck.lap_s, lap: 3 };
}

// A feed frame on the test track.
function frame(over = {}) {
  return Object.assign({
    type: 'frame', t: 100, player_idx: 0, player_mode: 'in_car', is_on_track: true, is_replay: false, cam_car_idx: 0,
    player_lap_dist_pct: 0.5, speed_ms: 50, track_id: 7, track_name: 'Test Ring', car_path: 'testcar', car_name: 'Test Car',
    track_length_m: LEN, session: { session_id: 1, session_num: 0, state: 'racing', session_type: 'Practice' },
    inputs: { throttle: 1, brake: 0, clutch: 0, steer_rad: 0, gear: 4, rpm: 7000, lap: 3, lap_cur_s: 20 },
    cars: [{ idx: 0, lap: 3, last_lap_s: 60, pit_status: 'track', on_pit_road: false }]
  }, over);
}

// Frames for a lap driven from `from` to past the line, one every `step` of the lap, 0.1 s
// apart from time t0; `at(pct, frame)` changes a frame.
function drive(rec, { from = 0.001, to = 1.02, step = 0.01, t0 = 100, at } = {}) {
  const done = [];
  let t = t0;
  for (let p = from; p <= to + 1e-9; p += step) {
    const pct = Math.round((p % 1) * 1e6) / 1e6;
    const f = frame({ t, player_lap_dist_pct: pct, inputs: { throttle: 1, brake: 0, gear: 4, lap: 3 } });
    if (at) at(pct, f, p);
    const l = rec.feed(f);
    if (l) done.push(l);
    t = Math.round((t + 0.1) * 1000) / 1000;
  }
  return done;
}

module.exports = { R, L, F, LEN, CORNERS, reference, lap, frame, drive, UI };
