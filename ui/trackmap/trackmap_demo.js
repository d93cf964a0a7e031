// The Track Map's sample: an invented road course (its outline, pit lane, stop times
// and turn names) with a multiclass or single-class field on it, for the settings
// preview, the New view and move mode.
(function (root) {
  'use strict';

  var N = 256;
  var KEY = 'ombrik_demo_course';
  // The course's corners, clockwise on screen, in 0..1.
  var CORNERS = [[0.18, 0.80], [0.10, 0.52], [0.22, 0.20], [0.42, 0.14], [0.50, 0.34], [0.62, 0.16], [0.88, 0.12],
    [0.90, 0.42], [0.70, 0.52], [0.86, 0.78], [0.60, 0.88]];
  var NAMES = { 1: 'Hairpin', 2: 'Esses', 3: 'Kink', 4: 'Chicane', 5: 'Top bend', 6: 'Long right', 7: 'Dip', 8: 'Carousel',
    9: 'Last corner' };
  var LAP_S = 92.4;

  // Corners rounded off, then points at equal steps along the road.
  function outline() {
    var pts = CORNERS.slice();
    for (var pass = 0; pass < 3; pass++) {
      var next = [];
      pts.forEach(function (p, i) {
        var q = pts[(i + 1) % pts.length];
        next.push([p[0] * 0.75 + q[0] * 0.25, p[1] * 0.75 + q[1] * 0.25]);
        next.push([p[0] * 0.25 + q[0] * 0.75, p[1] * 0.25 + q[1] * 0.75]);
      });
      pts = next;
    }
    var len = [0];
    for (var i = 0; i < pts.length; i++) {
      var a = pts[i];
      var b = pts[(i + 1) % pts.length];
      len.push(len[i] + Math.hypot(b[0] - a[0], b[1] - a[1]));
    }
    var total = len[len.length - 1];
    var out = [];
    var k = 0;
    for (var j = 0; j < N; j++) {
      var d = total * j / N;
      while (len[k + 1] < d) k++;
      var t = (d - len[k]) / (len[k + 1] - len[k]);
      var p0 = pts[k];
      var p1 = pts[(k + 1) % pts.length];
      out.push([Math.round((p0[0] + (p1[0] - p0[0]) * t) * 1e4) / 1e4, Math.round((p0[1] + (p1[1] - p0[1]) * t) * 1e4) / 1e4]);
    }
    return out;
  }

  var PTS = outline();

  function refLap() {
    var out = [];
    for (var i = 0; i <= 100; i++) out.push(Math.round(LAP_S * i / 100 * 1000) / 1000);
    return out;
  }

  function state() {
    return {
      ok: true, key: KEY, outline: { pts: PTS, sectors: [0.33, 0.66] }, pit: { in: 0.955, out: 0.06 },
      pitloss: { session_s: null, session_net_s: null, typical_s: 24.6, field_s: 25.2, min_s: 14.5, rate_pct_s: 1 / LAP_S,
        ref_lap: refLap() }
    };
  }

  // [idx, lap fraction, class, position, class position, number, name, pit status]
  var FIELD = [
    [0, 0.42, 'GTP', 1, 1, '01', 'Ana Ortega', 'track'],
    [1, 0.39, 'GTP', 2, 2, '7', 'Ben Kowalski', 'track'],
    [2, 0.31, 'GTP', 3, 3, '24', 'Chloe Martin', 'track'],
    [3, 0.975, 'GTP', 4, 4, '5', 'Dmitri Volkov', 'pit_road'],
    [4, 0.24, 'GT3', 5, 1, '88', 'Emma Lindqvist', 'track'],
    [5, 0.21, 'GT3', 6, 2, '12', 'Felipe Costa', 'track'],
    [6, 0.17, 'GT3', 7, 3, '33', 'Grace Obi', 'track'],
    [7, 0.13, 'GT3', 8, 4, '46', 'Hugo Laurent', 'track'],
    [8, 0.08, 'GT3', 9, 5, '9', 'Isla Brennan', 'track'],
    [9, 0.72, 'GT3', 10, 6, '71', 'Jonas Weber', 'track'],
    [10, 0.64, 'GT3', 11, 7, '18', 'Kenji Mori', 'track'],
    [11, 0.56, 'GT3', 12, 8, '3', 'Lucia Romano', 'track']
  ];
  var ME = 5;
  var CLASSES = { GTP: [4001, '#FFDA59'], GT3: [4002, '#33CEFF'] };

  // A sample frame: `multi` (two classes) or `single` (one).
  function frame(kind) {
    var multi = kind !== 'single';
    return {
      type: 'frame', player_idx: ME, player_mode: 'in_car', track_id: 901, car_path: 'demo_gt3', track_length_m: 4210,
      pit_limit_ms: 22.2, sectors: [0.33, 0.66], fuel: { my_lap_s: LAP_S },
      session: { session_type: 'Race' },
      cars: FIELD.map(function (c) {
        var cls = multi ? CLASSES[c[2]] : CLASSES.GT3;
        return {
          idx: c[0], lap_dist_pct: c[1], class_id: cls[0], class_name: multi ? c[2] : 'GT3', class_color: cls[1],
          position: c[3], class_position: multi ? c[4] : c[3], number: c[5], name: c[6], pit_status: c[7],
          on_pit_road: c[7] === 'pit_road', is_pace_car: false, last_lap_s: LAP_S + c[0] * 0.2, best_lap_s: LAP_S
        };
      })
    };
  }

  var TrackMapDemo = {
    KEY: KEY, N: N, ME: ME, LAP_S: LAP_S, outline: function () { return PTS; }, state: state, frame: frame,
    names: function () { var out = {}; out[KEY] = NAMES; return out; }
  };

  root.TrackMapDemo = TrackMapDemo;
  if (typeof module === 'object' && module.exports) module.exports = TrackMapDemo;
})(typeof window !== 'undefined' ? window : globalThis);
