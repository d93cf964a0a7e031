// The Incident tracker's sample: three contacts of a race, one with no known place, as
// move mode and the settings preview draw them.
(function (root) {
  'use strict';

  var CARS = [
    { idx: 4, number: '27', name: 'Mara Lindqvist', car_make: 'Porsche', position: 6, cust_id: 301274 },
    { idx: 9, number: '8', name: 'Tomás Ferreira', car_make: 'BMW', position: null, cust_id: 288130 },
    { idx: 12, number: '112', name: 'Kenji Arai', car_make: 'Ferrari', position: 11, cust_id: 412551 }
  ];

  // A race frame on lap 9 with the three cars and the driver's own.
  function frame() {
    return {
      type: 'frame', t: 1264.5, player_idx: 0, player_mode: 'in_car', track_length_m: 5800,
      session: { session_id: 1, session_num: 2, session_type: 'Race', state: 'green' },
      cars: [{ idx: 0, number: '44', name: 'You', lap: 9, lap_dist_pct: 0.5, position: 7 }].concat(CARS.map(function (c) {
        return Object.assign({ lap: 9, lap_dist_pct: 0.4 }, c);
      }))
    };
  }

  // The tracker state of the sample: the contacts of the last minutes, the newest last.
  function tracker(nowMs) {
    var now = typeof nowMs === 'number' ? nowMs : Date.now();
    var list = CARS.map(function (c, i) {
      return {
        idx: c.idx, number: c.number, name: c.name, logoKey: c.car_make.toLowerCase(), place: c.position,
        lap: 3 + i * 3, at: now - (3 - i) * 240000, session_num: 2, session_time: 420.5 + i * 380, cust_id: c.cust_id
      };
    });
    return { list: list, last: list[list.length - 1], lastAt: now - 60000 };
  }

  var IncidentsDemo = { frame: frame, tracker: tracker, CARS: CARS };

  root.IncidentsDemo = IncidentsDemo;
  if (typeof module === 'object' && module.exports) module.exports = IncidentsDemo;
})(typeof window !== 'undefined' ? window : globalThis);
