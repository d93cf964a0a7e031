// The Fuel Calculator's sample: a 30-lap race with a 10.0 gal tank, 0.62 gal a lap and
// 1:42 laps, on lap 16 with the pit window open, in a sim set to imperial units. The
// settings preview and move mode draw it.
(function (root) {
  'use strict';

  var GAL = 3.785411784;

  function gal(v) { return Math.round(v * GAL * 1000) / 1000; }

  function frame() {
    return {
      type: 'frame', t: 0, player_idx: 0, player_mode: 'in_car', source: 'sample',
      session: { session_type: 'Race', state: 'racing', session_id: 0, session_num: 0, laps_total: 30 },
      cars: [{ idx: 0, pit_status: 'track', lap: 16, completed_laps: 15 }],
      fuel: {
        level_l: gal(2.2), tank_l: gal(10), est_per_lap_l: gal(0.62),
        laps_used_l: [0.61, 0.63, 0.62, 0.62, 0.61, 0.63, 0.62].map(gal),
        my_progress: 15.4, my_lap_s: 102, leader_is_me: true, display_units: 'imperial'
      }
    };
  }

  var FuelDemo = { frame: frame };

  root.FuelDemo = FuelDemo;
  if (typeof module === 'object' && module.exports) module.exports = FuelDemo;
})(typeof window !== 'undefined' ? window : globalThis);
