// The Pit Dash's stills for the settings preview and move mode without a live session:
// the Drive, Pit and Timing views and a brake-bias popup, each a sample frame, core
// state and page model that the logic draws as it draws a live one.
(function (root) {
  'use strict';

  var STILLS = [['drive', 'Drive'], ['pit', 'Pit'], ['timing', 'Timing'], ['popup', 'Popup']];
  var FIRST = 'drive';

  function isStill(name) { return STILLS.some(function (s) { return s[0] === name; }); }

  function frame() {
    var me = { idx: 3, name: 'Alex Driver', class_id: 1, class_position: 4, pit_status: 'on_track', last_lap_s: 92.481,
      best_lap_s: 92.113 };
    var best = { idx: 1, name: 'Sam Fast', class_id: 1, class_position: 1, pit_status: 'on_track', last_lap_s: 91.93,
      best_lap_s: 91.802 };
    return {
      type: 'frame', source: 'sample', t: 1520, player_idx: 3, player_mode: 'in_car',
      session: { session_type: 'Race', laps_total: 30, air_temp_c: 22.4, track_temp_c: 31.2 },
      fuel: { level_l: 38.6, tank_l: 60, per_lap_l: 2.41, my_progress: 12.4, my_lap_s: 92.4, leader_progress: 12.6,
        leader_lap_s: 91.9, leader_is_me: false, display_units: 'metric' },
      cars: [best, me], lap_delta_best_s: -0.212
    };
  }

  function state() {
    return {
      units: 1, in_car: true, battery_pct: 78, controls: { bb: 54.5, tc: 3, abs: 2, map: 1, farb: 4 }, changed: null,
      pit: { refuel: true, fuel_l: 34, tearoff: true, fast_repair: false, compound: 1,
        tyres: { LF: true, RF: true, LR: false, RR: false }, compounds: [{ index: 0, name: 'Soft' }, { index: 1, name: 'Medium' }],
        fast_repair_left: 1, pressures: { LF: 165, RF: 165, LR: 160, RR: 160 } },
      job: { state: 'done', applied: true, why: '' }
    };
  }

  // The sectors of the Timing still: S1 the class's best, S2 the driver's own best, S3 slower.
  function sectors() {
    var mine = [30.101, 31.4, 30.98];
    return {
      starts: function () { return [0, 0.33, 0.66]; },
      latest: function () { return mine.slice(); },
      reference: function (ref) {
        var times = ref === 'session_optimal' ? [30.101, 31.2, 30.7] : [30.2, 31.4, 30.8];
        return { per: times.map(function (t) { return { time: t, table: null }; }) };
      }
    };
  }

  // What compute is handed for a still; `model` makes the page model of a still.
  function ctxOf(name, model, now) {
    var still = isStill(name) ? name : FIRST;
    var m = model();
    m.stintStart = 1520 - 1234;
    m.view = still === 'popup' ? 'drive' : still;
    m.pit = { refuel: true, fuel: 34, tearoff: true, fast_repair: false, compound: 1,
      tyres: { LF: true, RF: true, LR: false, RR: false } };
    m.field = 1;
    if (still === 'popup') {
      m.popup = { key: 'bb', name: 'Brake bias', token: 'pd_bb', value: '54.5', dir: 'up', at: now - 1200, refuel: false };
    }
    return { model: m, state: state(), sectors: sectors(), frame: frame() };
  }

  var PitDashDemo = { STILLS: STILLS, FIRST: FIRST, isStill: isStill, frame: frame, state: state, ctxOf: ctxOf };

  root.PitDashDemo = PitDashDemo;
  if (typeof module === 'object' && module.exports) module.exports = PitDashDemo;
})(typeof window !== 'undefined' ? window : globalThis);
