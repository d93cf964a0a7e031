// The sample session the Stream Overlays page draws in its settings preview and in move
// mode without a live session: fourteen cars of two classes round a 100 s lap, with a
// race, a qualifying and a spectating variant, each with the values every box, pill
// and cell of the page reads (more cars than the standings box has room for, so it
// scrolls; a car being towed; fuel for the Fuel Calculator's cells).
(function (root) {
  'use strict';

  var VARIANTS = ['race', 'qualy', 'spectate'];
  var ME = 5;
  var WATCHED = 4;

  // idx, class, number, name, country, lap distance
  var FIELD = [
    [0, 'gtp', '01', 'Nadia Okafor', 'ng', 0.912],
    [1, 'gtp', '6', 'Pieter van Dam', 'nl', 0.861],
    [2, 'gt3', '22', 'Tomas Lindqvist', 'se', 0.652],
    [3, 'gt3', '7', 'Marisol Reyes', 'mx', 0.611],
    [4, 'gt3', '48', 'Kenji Watanabe', 'jp', 0.574],
    [5, 'gt3', '33', 'Sam Carter', 'gb', 0.552],
    [6, 'gt3', '12', 'Lucas Moreau', 'fr', 0.531],
    [7, 'gtp', '2', 'Ines Albuquerque', 'pt', 0.505],
    [8, 'gt3', '61', 'Elena Petrova', 'bg', 0.488],
    [9, 'gt3', '5', 'Henrik Aas', 'no', 0.452],
    [10, 'gt3', '90', 'Aiyana Redcloud', 'us', 0.418],
    [11, 'gtp', '17', 'Matteo Bruni', 'it', 0.377],
    [12, 'gt3', '77', 'Zofia Nowak', 'pl', 0.331],
    [13, 'gt3', '9', 'Rafael Duarte', 'br', 0.296]
  ];
  var CLASSES = {
    gtp: { id: 1, name: 'GTP', color: '#FFDA59', lap: 92 },
    gt3: { id: 2, name: 'GT3', color: '#33CEFF', lap: 100 }
  };

  function car(row, i, placeInClass) {
    var cls = CLASSES[row[1]];
    var lap = cls.lap;
    return {
      idx: row[0], position: i + 1, class_position: placeInClass, live_position: i + 1, live_class_position: placeInClass,
      start_position: i + 1 + (i % 3) - 1, start_class_position: placeInClass + (i % 2),
      class_id: cls.id, class_name: cls.name, class_color: cls.color,
      number: row[2], name: row[3], country: row[4], team_name: cls.name + ' Works ' + (i + 1),
      lap_dist_pct: row[5], completed_laps: 11, lap: 12, est_time_s: Math.round(row[5] * lap * 1000) / 1000,
      est_lap_s: lap, ref_lap_s: lap, pit_status: row[0] === 9 ? 'tow' : 'track',
      license: ['A', 'B', 'C', 'A', 'P', 'B', 'D'][i % 7], safety_rating: 2.1 + (i % 7) * 0.31,
      irating: 1350 + i * 217, irating_change: [12, -8, 3, 21, -15, 14, 0][i % 7],
      last_lap_s: lap + 0.412 + i * 0.093, best_lap_s: lap - 0.218 + i * 0.061,
      live_interval_s: i ? 0.8 + i * 0.37 : 0, live_class_interval_s: 0.9 + i * 0.41,
      live_gap_to_leader_s: i ? 1.2 + i * 2.3 : 0, gap_to_leader_s: i ? 1.2 + i * 2.3 : 0,
      live_gap_to_class_leader_s: 0.9 + i * 1.7, incident_count: i % 4, pit_stops: i % 2, flags: 0
    };
  }

  function cars() {
    var inClass = {};
    var out = FIELD.map(function (row, i) {
      inClass[row[1]] = (inClass[row[1]] || 0) + 1;
      return car(row, i, inClass[row[1]]);
    });
    out.push({ idx: 20, is_pace_car: true, pit_status: 'pit_stall', lap_dist_pct: 0.5 });
    return out;
  }

  function sessionOf(variant) {
    var s = {
      session_type: 'Race', state: 'racing', session_id: 1, session_num: 2, change: 0, laps_total: 30,
      sof: 2480, track_temp_c: 31.6, air_temp_c: 22.4, track_wetness: 1, flags: 0x4, irating_projection: 'ok',
      order: 'position'
    };
    if (variant === 'qualy') {
      s.session_type = 'Lone Qualify';
      s.session_num = 1;
      s.laps_total = 0;
      s.time_remaining_s = 754;
      s.flags = 0x8;
    }
    return s;
  }

  function variantOf(v) { return VARIANTS.indexOf(v) >= 0 ? v : VARIANTS[0]; }

  // The sample frame of one variant (an unknown one is the race).
  function frame(variant) {
    var v = variantOf(variant);
    var f = {
      type: 'frame', t: 1234.5, player_idx: ME, cam_car_idx: v === 'spectate' ? WATCHED : ME,
      player_mode: v === 'spectate' ? 'spectating' : 'in_car', player_track_surface: 3,
      session: sessionOf(v), cars: cars(),
      fuel: { level_l: 31.5, tank_l: 100, laps_used_l: [2.6, 2.7, 2.65, 2.7], est_per_lap_l: 2.66, my_progress: 11.55, my_lap_s: 100 }
    };
    if (v === 'qualy') f.lap_delta_best_s = -0.214;
    return f;
  }

  var StreamDemo = { frame: frame, variantOf: variantOf, VARIANTS: VARIANTS, ME: ME, WATCHED: WATCHED };

  root.StreamDemo = StreamDemo;
  if (typeof module === 'object' && module.exports) module.exports = StreamDemo;
})(typeof window !== 'undefined' ? window : globalThis);
