// The Battle Card's sample: the driver in a GT4 on lap 12 of a race, a faster GT3 a lap
// up 0.89 s ahead and closing, a GT4 1.42 s behind and closing, a pop-up of the last
// line, and sector times over four sectors. The settings preview and move mode draw it.
(function (root) {
  'use strict';

  var ME = 3;
  var CARS = [
    { idx: 3, number: '61', name: 'You', class_id: 3, class_name: 'GT4', class_color: '#FF5888', class_position: 4,
      position: 9, completed_laps: 11, lap: 12, lap_dist_pct: 0.42, pit_status: 'track', last_lap_s: 108.412,
      country: 'gb', car_make: 'aston_martin', license: 'B', safety_rating: 3.12, irating: 2150 },
    { idx: 2, number: '22', name: 'Tomas Lindqvist', class_id: 2, class_name: 'GT3', class_color: '#33CEFF',
      class_position: 3, position: 3, completed_laps: 12, lap: 13, lap_dist_pct: 0.4282, pit_status: 'track',
      last_lap_s: 100.188, country: 'se', car_make: 'bmw', license: 'A', safety_rating: 3.9, irating: 3480 },
    { idx: 8, number: '90', name: 'Aiyana Redcloud', class_id: 3, class_name: 'GT4', class_color: '#FF5888',
      class_position: 5, position: 10, completed_laps: 11, lap: 12, lap_dist_pct: 0.4068, pit_status: 'track',
      last_lap_s: 108.815, country: 'us', car_make: 'mclaren', license: 'C', safety_rating: 2.74, irating: 1710 }
  ];

  function frame() {
    return {
      type: 'frame', t: 1234.5, player_idx: ME, player_mode: 'in_car', source: 'sample', cars: CARS.map(function (c) {
        return Object.assign({}, c);
      }),
      session: { session_type: 'Race', state: 'racing', session_id: 1, session_num: 0, change: 0 }
    };
  }

  function carOf(f, idx) { return f.cars.filter(function (c) { return c.idx === idx; })[0]; }

  // The nearest cars as the card shows them; `stacked`: both sides, else the car ahead.
  function near(f, stacked) {
    var out = { ahead: { idx: 2, car: carOf(f, 2), g: 0.89, lapsRel: 1, faster: true, trend: 'closing' }, behind: null };
    if (stacked) out.behind = { idx: 8, car: carOf(f, 8), g: -1.42, lapsRel: 0, faster: false, trend: 'closing' };
    return out;
  }

  function popup() {
    return { lap: 11, rows: [
      { side: 'ahead', num: '22', text: '\u22120.214', word: 'GAINED', tone: 'good', src: 'gap' },
      { side: 'behind', num: '90', text: '\u22120.387', word: 'LOST', tone: 'bad', src: 'gap' }
    ] };
  }

  // Sector times over four sectors: the driver in sector 3.
  function sectors() {
    var latest = { 2: [27.1, 26.4, 25.8, 21.0], 8: [28.9, 27.7, 27.3, 24.6] };
    return {
      starts: [0, 0.25, 0.5, 0.75], at: 2, mine: [28.7, 27.9, null, null], myLast: [28.8, 27.6, 27.2, 24.8],
      latest: function (idx) { return latest[idx] || []; }
    };
  }

  var BattleDemo = { frame: frame, near: near, popup: popup, sectors: sectors, ME: ME };

  root.BattleDemo = BattleDemo;
  if (typeof module === 'object' && module.exports) module.exports = BattleDemo;
})(typeof window !== 'undefined' ? window : globalThis);
