'use strict';
// A 4000 m track whose pit road runs from 0.50 to 0.60 with the stall at 0.55, and a
// driver that can be walked through it frame by frame.
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const L = require(path.join(UI, 'pitlimiter/pitlimiter_logic.js'));
const PF = require(path.join(UI, 'pitlimiter/pitlimiter_features.js'));

const LEN = 4000;
const LIMIT = 60 / 3.6;

function memStore(init) {
  const data = JSON.parse(JSON.stringify(init || {}));
  return {
    data,
    load: (k) => (Object.prototype.hasOwnProperty.call(data, k) ? JSON.parse(JSON.stringify(data[k])) : null),
    save: (k, v) => { data[k] = JSON.parse(JSON.stringify(v)); },
  };
}

// One frame; `s` sets what moves: pct, status, v, limiter, surface, t, stall, service.
function frame(s) {
  const status = s.status || 'track';
  const surface = s.surface !== undefined ? s.surface
    : status === 'pit_stall' ? 1 : status === 'pit_road' ? 2 : status === 'tow' ? -1 : 3;
  const f = {
    type: 'frame', t: s.t, player_idx: 1, cam_car_idx: 1, player_mode: 'in_car', is_on_track: true, is_replay: false,
    track_id: s.track || 't1', track_name: 'Test Ring', track_length_m: LEN, car_path: s.car || 'gt3',
    speed_ms: s.v, pit_limit_ms: LIMIT, pit_limiter: s.limiter === undefined ? null : s.limiter,
    player_track_surface: surface, session: { session_type: 'Race', state: 'racing' },
    cars: [{ idx: 1, lap_dist_pct: s.pct, pit_status: status }],
  };
  if (s.stall !== undefined) f.player_pit_pct = s.stall;
  if (s.service) f.pit_service = s.service;
  if (s.tyres) f.tyres = s.tyres;
  return f;
}

// A driver on one tracker: each step updates, then computes, as the page does.
function driver(store, raw) {
  const tr = L.tracker(store || memStore());
  const settings = PF.normalize(raw || {});
  let t = 100;
  const self = {
    tr, settings,
    step(s) {
      t = s.t !== undefined ? s.t : t + (s.dt || 0.1);
      const f = frame(Object.assign({}, s, { t }));
      tr.update(f, t * 1000);
      return L.compute(f, settings, { tracker: tr, now: t * 1000, theme: { units: s.units || 'metric' } });
    },
    // Drives at a steady speed from pct a to b (forward, wrapping) in 0.1 s frames.
    run(a, b, s) {
      const views = [];
      const dist = L.fwd(a, b, LEN);
      const v = s.v;
      const n = Math.max(1, Math.ceil(dist / (v * 0.1)));
      for (let i = 1; i <= n; i++) {
        const pct = (a + (dist * i / n) / LEN) % 1;
        views.push(self.step(Object.assign({}, s, { pct, dt: dist / n / v })));
      }
      return views;
    },
    get t() { return t; },
  };
  return self;
}

module.exports = { L, PF, LEN, LIMIT, memStore, frame, driver };
