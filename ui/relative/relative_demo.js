// The still the Relative draws in its settings preview and in move mode when there is
// no live session: nine cars of three classes around the driver, with a value for
// every column (a car in the pits, one being towed, one off track, one lapping the
// driver and one a lap down), so each switch shows what it does.
(function (root) {
  'use strict';

  var LAP_S = 100;
  var ME = 4;

  // idx, place in class, class, number, name, make, country, lap distance, laps done, pit status
  var FIELD = [
    [1, 1, 'gtp', '01', 'Nadia Okafor', 'porsche', 'ng', 0.412, 14, 'track'],
    [2, 3, 'gt3', '22', 'Tomas Lindqvist', 'bmw', 'se', 0.371, 13, 'track'],
    [3, 2, 'gt3', '7', 'Marisol Reyes', 'ferrari', 'mx', 0.349, 13, 'pit_road'],
    [4, 4, 'gt3', '33', 'You', 'audi', 'gb', 0.330, 13, 'track'],
    [5, 5, 'gt3', '48', 'Kenji Watanabe', 'mercedes', 'jp', 0.318, 13, 'track'],
    [6, 2, 'gt4', '61', 'Elena Petrova', 'aston_martin', 'bg', 0.301, 13, 'tow'],
    [7, 6, 'gt3', '12', 'Lucas Moreau', 'lamborghini', 'fr', 0.280, 13, 'track'],
    [8, 1, 'gt4', '90', 'Aiyana Redcloud', 'mclaren', 'us', 0.262, 12, 'track'],
    [9, 7, 'gt3', '5', 'Henrik Aas', 'ford', 'no', 0.238, 13, 'track']
  ];
  var CLASSES = {
    gtp: { id: 1, name: 'GTP', color: '#FFDA59', lap: 88 },
    gt3: { id: 2, name: 'GT3', color: '#33CEFF', lap: LAP_S },
    gt4: { id: 3, name: 'GT4', color: '#FF5888', lap: 108 }
  };

  function car(row, i) {
    var cls = CLASSES[row[2]];
    var lap = cls.lap;
    var done = row[8];
    var pct = row[7];
    var c = {
      idx: row[0], position: row[0], class_position: row[1], live_position: row[0], live_class_position: row[1],
      start_position: row[0] + (i % 3) - 1, start_class_position: row[1] + 1,
      class_id: cls.id, class_name: cls.name, class_color: cls.color,
      number: row[3], name: row[4], car_make: row[5], country: row[6],
      lap_dist_pct: pct, completed_laps: done, lap: done + 1,
      est_time_s: Math.round(pct * lap * 1000) / 1000, est_lap_s: lap, ref_lap_s: lap,
      pit_status: row[9], is_off_track: row[0] === 7, out_lap: row[0] === 5,
      license: ['A', 'B', 'C', 'A', 'P', 'B', 'D', 'C', 'A'][i], safety_rating: 2.1 + i * 0.31,
      irating: 1350 + i * 517, irating_change: [12, -8, 3, 21, -15, 0, 6, -4, 9][i],
      tyre_compound: i % 3 === 0 ? 'soft' : i % 3 === 1 ? 'medium' : 'hard', tyre_laps: 3 + i,
      pit_stops: i % 2, laps_since_pit: 4 + i, stint_laps: 4 + i, pit_lap: 9 - (i % 2), pit_time_s: 31.4 + i,
      last_pit_time_s: 31.4 + i,
      last_lap_s: lap + 0.412 + i * 0.173, best_lap_s: lap - 0.218 + i * 0.121,
      avg_lap_5_s: lap + 0.6 + i * 0.11, avg_lap_10_s: lap + 0.8 + i * 0.09,
      live_interval_s: 0.8 + i * 0.37, live_class_interval_s: 0.9 + i * 0.41,
      live_gap_to_leader_s: 4.2 + i * 3.1, live_gap_to_class_leader_s: 2.5 + i * 2.2, gap_to_leader_s: 4.2 + i * 3.1,
      lap_delta_3: [0.31 - i * 0.07, -0.12 + i * 0.05, 0.2], incident_count: i % 4,
      team_name: cls.name + ' Works ' + (i + 1), pit_box_s: 22.5 + i, p2p_left: 12 - i, p2p_active: i === 1,
      joker_taken: i % 2, joker_left: 1 - (i % 2), flags: 0
    };
    return c;
  }

  // The sample frame; `sample` is the caller's choice of still (one still here).
  function frame() {
    var cars = FIELD.map(car);
    cars.push({ idx: 0, is_pace_car: true, pit_status: 'pit_stall', lap_dist_pct: 0.5 });
    return {
      type: 'frame', t: 1234.5, player_idx: ME, player_mode: 'in_car', player_track_surface: 3, cars: cars,
      session: {
        session_type: 'Race', state: 'racing', session_id: 1, session_num: 0, change: 0, laps_total: 30,
        sof: 2480, track_temp_c: 31.6, flags: 0x4, connection_quality: 1, irating_projection: 'ok',
        order: 'position'
      }
    };
  }

  var RelativeDemo = { frame: frame, ME: ME };

  root.RelativeDemo = RelativeDemo;
  if (typeof module === 'object' && module.exports) module.exports = RelativeDemo;
})(typeof window !== 'undefined' ? window : globalThis);
