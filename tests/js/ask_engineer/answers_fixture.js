'use strict';
// A race as the Engineer sees it: me (idx 1, P3 overall, P2 in class GT3) on lap 18 of
// 20 with 9.1 L at 2.6 L a lap, the car ahead (P2, same class), the car behind (P4, GT4)
// and the leader (GT4); the core's car values; my and the car ahead's last sector times.

function frame() {
  return {
    t: 5000, player_idx: 1, player_mode: 'in_car', track_name: 'Long Track',
    session: { session_type: 'Race', laps_total: 20, time_remaining_s: 1865.4, flags: 0x4, track_temp_c: 30.4, air_temp_c: 21.6,
      track_wetness: 1, session_num: 2 },
    fuel: { level_l: 9.1, est_per_lap_l: 2.6, tank_l: 60, my_lap_s: 90, display_units: 1 },
    lap_delta: { best: { s: -0.234, ok: true } },
    sectors: [0, 0.33, 0.66],
    cars: [
      { idx: 1, name: 'Ana Ruiz', lap: 18, completed_laps: 17, position: 3, class_position: 2, class_id: 7, class_name: 'GT3',
        gap_ahead_s: 1.23, gap_behind_s: 2.46, last_lap_s: 91.234, best_lap_s: 90.5, incident_count: 4, tyre_compound: 'Soft',
        irating: 2000, license: 'A 3.2' },
      { idx: 2, name: 'Bo Lee', position: 2, class_position: 1, class_id: 7, class_name: 'GT3', last_lap_s: 59.5, best_lap_s: 89.95,
        irating: 3000, license: 'B 2.1', tyre_compound: 'Medium' },
      { idx: 3, name: 'Cy Fox', position: 4, class_position: 1, class_id: 8, class_name: 'GT4', best_lap_s: 88.0, irating: 1001 },
      { idx: 4, name: 'Dee Park', position: 1, class_position: 2, class_id: 8, class_name: 'GT4' },
    ],
  };
}

function car() {
  return {
    display_units: 1, fuel_pct: 0.152, laps_remain_ex: 3, team_incidents: 6, my_flags: 0,
    wear_pct: { LF: [92.4, 90.6, 91], RF: [88, 89, 90], LR: [95, 96, 97], RR: [94, 93.4, 95] },
    tyre_temp_c: { LF: [80, 85.4, 82], RF: [81, 86, 83], LR: [78, 79.6, 77], RR: [77, 80, 79] },
    cold_kpa: { LF: 172.4, RF: 172, LR: 165, RR: 165.5 },
    tyre_sets_available: 4, oil_temp_c: 95.4, water_temp_c: 88, voltage: 13.84, engine_warnings: 0x10,
    tow_time_s: 0, repair_left_s: 0, opt_repair_left_s: 0, fast_repair_available: 1, incident_limit: 17, weight_penalty_kg: 0,
    pits_open: true, pitsv: { PitSvFlags: 16 | 1 | 2 | 64, PitSvFuel: 20 }, on_track: true, replay: false,
    compounds: [{ index: 0, name: 'Hard' }, { index: 1, name: 'Soft' }, { index: 2, name: 'Wet' }],
  };
}

const sectors = () => ({ last: { 1: [30.1, 29.5, 31.0], 2: [30.5, 29.0, 31.2] } });

// A full field: 63 cars of one class, me idx 10 in P11, on track at fractions spread
// round the lap; `lap` moves every car on by that many laps.
function field(name, className, lap = 0) {
  const cars = [];
  for (let i = 0; i < 63; i++) {
    const pct = (i * 0.37 + lap * (1 + i * 0.001)) % 1;
    cars.push({ idx: i, name: name(i), number: String(i + 1), class_id: 1, class_name: className, position: i + 1,
      class_position: i + 1, lap: 12 + Math.floor(lap), lap_dist_pct: pct, gap_to_class_leader_s: i * 1.111, live_interval_s: 1.111,
      last_lap_s: 90.1234, on_pit_road: false, pit_status: 'track', est_time_s: pct * 90, est_lap_s: 90 });
  }
  return { player_idx: 10, player_mode: 'in_car', track_name: 'Long Track', session: { session_type: 'Race', laps_total: 30 },
    fuel: { level_l: 30, est_per_lap_l: 2.5, my_lap_s: 90 }, cars };
}

// Applies {path: value} to a fixture: "car.x" the car values, "me.x" my car, "ahead.x"
// the car ahead, "x.y" the frame; undefined deletes.
function patch(f, c, changes) {
  const roots = { car: c, me: f.cars[0], ahead: f.cars[1], behind: f.cars[2], leader: f.cars[3] };
  for (const [p, v] of Object.entries(changes || {})) {
    const parts = p.split('.');
    let at = roots[parts[0]] && parts.length > 1 ? roots[parts.shift()] : f;
    while (parts.length > 1) at = at[parts.shift()];
    if (v === undefined) delete at[parts[0]];
    else at[parts[0]] = v;
  }
}

module.exports = { frame, car, sectors, patch, field };
