// The Delta's sample: a race session on lap 14 with a delta for every reference (the
// optimal ones not valid yet), the car's best and last laps, a speed, a speed delta of
// 0.83 m/s and sector chips over four sectors. The settings preview and move mode draw it.
(function (root) {
  'use strict';

  var SPEED_DELTA = 0.83;
  var CHIPS = [
    { label: 'S1', state: 'done', d: -0.124 }, { label: 'S2', state: 'done', d: 0.051 },
    { label: 'S3', state: 'live', d: -0.032 }, { label: 'S4', state: 'todo', d: null }
  ];

  function frame() {
    return {
      type: 'frame', t: 1234.5, player_idx: 4, player_mode: 'in_car', source: 'sample', speed_ms: 52.4,
      player_lap_dist_pct: 0.612, track_id: 'sample', car_path: 'sample_gt3',
      session: { session_type: 'Race', state: 'racing', session_id: 1, session_num: 0, change: 0 },
      cars: [{ idx: 4, lap: 14, completed_laps: 13, lap_dist_pct: 0.612, pit_status: 'track', on_pit_road: false,
        out_lap: false, last_lap_s: 100.412, best_lap_s: 99.782 }],
      lap_delta: {
        best: { s: -0.214, ok: true, dd: -0.12 }, optimal: { s: 0.38, ok: false, dd: null },
        session_best: { s: 0.162, ok: true, dd: 0.05 }, session_optimal: { s: 0.51, ok: false, dd: null },
        last: { s: -0.43, ok: true, dd: -0.2 }
      },
      fuel: { display_units: 'metric' }
    };
  }

  function chips() { return CHIPS.map(function (c) { return Object.assign({}, c); }); }

  var DeltaDemo = { frame: frame, chips: chips, SPEED_DELTA: SPEED_DELTA };

  root.DeltaDemo = DeltaDemo;
  if (typeof module === 'object' && module.exports) module.exports = DeltaDemo;
})(typeof window !== 'undefined' ? window : globalThis);
