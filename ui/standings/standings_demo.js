// The Standings' sample: a multiclass race of 14 cars in three classes at lap 14 of
// 30, with every field the table can show filled, for the settings preview and for
// move mode without a live session.
(function (root) {
  'use strict';

  // [class, place in class, number, name, make, country, licence, SR, iRating, change, tyre, last, best, interval to the car ahead (s)]
  var CLASSES = {
    1: { name: 'GTP', color: '#FFDA59', ref: 92.4 },
    2: { name: 'LMP2', color: '#33CEFF', ref: 96.8 },
    3: { name: 'GT3', color: '#FF5888', ref: 104.1 }
  };
  var CARS = [
    [1, 1, '01', 'Ava Lindqvist', 'Porsche', 'se', 'A', 4.12, 5210, 38, 'medium', 93.412, 92.701, 0],
    [1, 2, '7', 'Mateo Rojas', 'Cadillac', 'ar', 'A', 3.51, 4877, 21, 'medium', 93.288, 92.955, 2.41],
    [1, 3, '63', 'Hana Sato', 'Acura', 'jp', 'B', 2.96, 4410, 6, 'soft', 93.355, 93.002, 0.27],
    [1, 4, '5', 'Liam Byrne', 'BMW', 'ie', 'A', 3.02, 4302, -12, 'medium', 93.801, 93.140, 4.83],
    [1, 5, '31', 'Noor Haddad', 'Porsche', 'ae', 'B', 2.44, 3980, -25, 'hard', 94.120, 93.460, 6.12],
    [2, 1, '22', 'Jonas Weber', 'Oreca', 'de', 'A', 3.88, 3655, 30, 'medium', 97.204, 96.911, 0],
    [2, 2, '48', 'Chloe Martin', 'Oreca', 'fr', 'B', 3.10, 3420, 11, 'medium', 97.530, 97.102, 0.31],
    [2, 3, '9', 'Diego Alves', 'Oreca', 'br', 'C', 2.75, 2988, -4, 'soft', 97.902, 97.330, 3.77],
    [2, 4, '14', 'Emma Novak', 'Oreca', 'cz', 'C', 1.98, 2710, -19, 'wet', 98.640, 97.801, 9.45],
    [3, 1, '911', 'Omar Farouk', 'Porsche', 'eg', 'B', 3.33, 3102, 27, 'medium', 104.512, 104.100, 0],
    [3, 2, '88', 'Sofia Russo', 'Ferrari', 'it', 'B', 2.81, 2950, 15, 'medium', 104.660, 104.235, 0.22],
    [3, 3, '3', 'Ben Carter', 'Chevrolet', 'us', 'C', 2.40, 2645, 2, 'hard', 105.020, 104.480, 1.96],
    [3, 4, '77', 'Mia Jensen', 'Mercedes-AMG', 'dk', 'D', 1.72, 2210, -8, 'medium', 105.880, 104.990, 5.34],
    [3, 5, '19', 'Arjun Mehta', 'Lamborghini', 'in', 'R', 0.95, 1844, -30, 'soft', 107.115, 105.640, 12.08]
  ];
  var FOCUS = 7;

  function car(row, i, pos) {
    var cls = CLASSES[row[0]];
    var down = row[0] === 3 && row[1] >= 4 ? 1 : 0;
    var pct = (0.93 - i * 0.061 + 1) % 1;
    var c = {
      idx: i, class_id: row[0], class_name: cls.name, class_color: cls.color, class_position: row[1], position: pos,
      live_position: pos, live_class_position: row[1], lap: 14 - down, completed_laps: 13 - down, lap_dist_pct: pct,
      est_time_s: pct * cls.ref, est_lap_s: cls.ref, ref_lap_s: cls.ref, is_off_track: false, pit_status: 'track',
      number: row[2], name: row[3], car_make: row[4], country: row[5], flags: 0, license: row[6], safety_rating: row[7],
      irating: row[8], irating_change: row[9], tyre_compound: row[10], tyre_laps: 6 + (i % 5), last_lap_s: row[11],
      best_lap_s: row[12], avg_lap_5_s: row[11] + 0.18, avg_lap_10_s: row[11] + 0.31, incident_count: i % 4 * 2,
      team_name: cls.name + ' Team ' + row[2], pit_stops: 1, pit_lap: 8 + (i % 3), last_pit_time_s: 41.6 + i * 0.7,
      pit_box_s: 28.4 + i * 0.3, laps_since_pit: 5 + (i % 3), stint_laps: 5 + (i % 3), stint: 2, out_lap: false,
      start_position: ((pos + 3) % 14) + 1, start_class_position: ((row[1] + 1) % 4) + 1,
      live_class_interval_s: row[13], live_interval_s: row[1] === 1 && pos > 1 ? 8.5 : row[13],
      live_gap_to_class_leader_s: row[1] === 1 ? 0 : 2.4 * row[1], live_gap_to_leader_s: pos === 1 ? 0 : 3.1 * pos,
      gap_to_leader_s: pos === 1 ? 0 : 3.1 * pos, laps_down: down, live_class_laps_down: down,
      lap_delta_3: [0.12, -0.31, 0.05], p2p_left: 4 + (i % 3), p2p_active: i === 2, joker_taken: 1, joker_left: 0
    };
    if (down) c.live_class_interval_laps = 1;
    return c;
  }

  function frame() {
    var cars = CARS.map(function (row, i) { return car(row, i, i + 1); });
    cars[4].pit_status = 'pit_road';
    cars[4].pit_time_s = 12.4;
    cars[12].pit_status = 'tow';
    cars[13].pit_status = 'out';
    cars[13].lap_dist_pct = -1;
    return {
      type: 'frame', t: 1652.4, player_idx: FOCUS, focus_idx: FOCUS, cam_car_idx: FOCUS, player_mode: 'in_car',
      player_track_surface: 3, replay: { active: false, session_time: 1652.4, jump: 0 },
      session: {
        session_type: 'Race', state: 'racing', order: 'live', session_id: 90210, session_num: 2, change: 0,
        laps_total: 30, time_remaining_s: 1810, time_of_day_s: 14 * 3600 + 25 * 60, sof: 3412, track_temp_c: 31.4,
        air_temp_c: 22.8, humidity_pct: 48, wind_ms: 3.2, wind_dir_deg: 210, skies: 1, precip_pct: 0, track_wetness: 1,
        declared_wet: false, flags: 0x4, connection_quality: 1, irating_projection: 'ok'
      },
      cars: cars
    };
  }

  var StandingsDemo = { frame: frame, FOCUS: FOCUS };

  root.StandingsDemo = StandingsDemo;
  if (typeof module === 'object' && module.exports) module.exports = StandingsDemo;
})(typeof window !== 'undefined' ? window : globalThis);
