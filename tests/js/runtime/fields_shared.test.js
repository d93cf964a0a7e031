'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const F = require(path.join(UI, 'runtime/fields_shared.js'));
const T = require(path.join(UI, 'runtime/fields_tier_0159.js'));

const NOW = Date.UTC(2026, 11, 15, 12, 0, 0);
const M = '\u2212';
const DASH = '\u2014';

// A frame that gives every key a field reads.
function everyKey() {
  const corner = () => ({ temp_c: [80, 84, 82], wear: [0.93, 0.91, 0.95], pressure_kpa: 172.4, cold_kpa: 158 });
  const car = (idx, p, extra) => Object.assign({
    idx, is_pace_car: false, position: p, live_position: p, class_position: p, live_class_position: p, class_id: 7,
    class_name: 'GT3', name: 'Driver ' + idx, number: String(10 + idx), best_lap_s: 137 + idx / 10, live_interval_s: 0.8,
  }, extra);
  return {
    type: 'frame', t: 3127.4, player_idx: 1, player_mode: 'in_car', is_replay: false, car_name: 'GT3 car', track_name: 'Ring',
    track_length_m: 5148, player_lap_dist_pct: 0.634, speed_ms: 61.4, lap_delta_best_s: -0.214, iracing_est_lap_s: 138.2,
    dist_ahead_m: 42.5, dist_behind_m: 27.1, fuel_level_pct: 44.2, fuel_per_hour_l: 82.4, pit_limit_ms: 22.2, tow_time_s: 94,
    pit_limiter: false, spotter_side: 1,
    lap_delta: Object.fromEntries(['best', 'last', 'optimal', 'session_best', 'session_optimal'].map((k) => [k, { ok: true, s: 0.25 }])),
    session: {
      session_type: 'Race', state: 'racing', time_remaining_s: 2538, time_total_s: 5400, laps_total: 44, laps_remain_ex: 12,
      laps_remain: 11, laps_complete_leader: 31, race_laps: 31, track_temp_c: 31.4, air_temp_c: 22.8, humidity_pct: 54,
      precip_pct: 10, wind_ms: 3.2, wind_dir_deg: 240, skies: 1, track_wetness: 1, declared_wet: false, flags: 0x4,
      connection_quality: 1, sof: 2412, avg_lap_s: 139.6, caution_count: 2, caution_laps: 5, lead_changes: 4,
      joker_laps_remain: 1, on_joker_lap: false, pits_open: true, time_of_day_s: 50400,
    },
    fuel: { level_l: 48.6, laps_remaining: 15.2, per_lap_l: 3.19, now_per_lap_l: 3.24, tank_l: 110, valid_laps: 9, display_units: 'metric' },
    inputs: { gear: 4, rpm: 7450, throttle: 1, brake: 0, clutch: 0, steer_rad: -0.2, lap_cur_s: 64.2 },
    tyres: { LF: corner(), RF: corner(), LR: corner(), RR: corner() },
    pit_request: Object.assign({
      sets_left: 255, sets_used: 1, dry_set_limit: 255, fast_repair_left: 1, fast_repair_used: 0, sv_status: 1, sv_flags: 0x1f,
      sv_fuel_l: 45, sv_compound: 1, sv_compound_name: 'medium', sv_lf_kpa: 165, sv_rf_kpa: 165, sv_lr_kpa: 165, sv_rr_kpa: 165,
      fuel_add_l: 45, fuel_fill: 1, autofill_active: true, autofill_enabled: true, charge_add_kwh: 4.5, fast_repair: false,
      tearoff: false, wing_front: 3, wing_rear: 5, lf_cold_kpa: 158, rf_cold_kpa: 158, lr_cold_kpa: 158, rr_cold_kpa: 158,
      jacker_left: 0, jacker_right: 0,
    }, ...['front', 'rear', 'left', 'right', 'lf', 'rf', 'lr', 'rr'].map((w) => ({ [w + '_sets_left']: 4, [w + '_sets_used']: 1 })),
    ...['', 'l_', 'r_', 'lf_', 'rf_', 'lr_', 'rr_'].map((w) => ({ [w + 'tire_change']: true }))),
    pit_service: { active: false, in_stall: false, repair_left_s: 12.4, opt_repair_left_s: 31.8 },
    engine: {
      warnings: 0, water_temp_c: 88, oil_temp_c: 104, oil_press_bar: 4.6, fuel_press_bar: 3.8, voltage: 13.8, oil_level_l: 7.2,
      water_level_l: 9.5, manifold_press_bar: 1.42, shift_blink_rpm: 8900, shift_rpm: 8600, redline_rpm: 9200, sl_first_rpm: 7800,
      sl_last_rpm: 8700, abs_active: false,
    },
    in_car: Object.fromEntries(['brake_bias', 'brake_bias_fine', 'peak_brake_bias', 'abs', 'tc', 'fuel_mixture', 'tc2', 'tc3', 'tc4',
      'engine_braking', 'throttle_shape', 'engine_power', 'diff_entry', 'diff_mid', 'diff_exit', 'arb_front', 'arb_rear', 'brake_misc',
      'fuel_cut', 'weight_jacker_right', 'drivers_so_far', 'driver_change_laps'].map((k) => [k, 2])
      .concat(['tc_on', 'pit_limiter_armed', 'wipers', 'fuel_no_cut'].map((k) => [k, true]))),
    hybrid: {
      push_to_pass: false, drs_status: 2, drs_count: 8, ers_pct: 0.76, ers_deploy_pct: 0.42, mguk_deploy_mode: 1, ers_j: 3120000,
      ers_to_mguk_j: 1850000, mguk_w: 120000, mguh_w: 45000, mguk_nm: 200, mguk_deploy_fixed: 0, mguk_regen: 2, manual_boost: false,
      hys_boost_hold: false,
    },
    pace: { mode: 4, flags: 2, line: 1, row: 3 },
    radio: { push_to_talk: false, talker_idx: 2 },
    cars: [
      car(0, 1, { name: 'Leader' }),
      car(1, 2, {
        start_position: 5, lap: 32, completed_laps: 31, stint_laps: 14, last_lap_s: 138.4, best_lap_s: 137.9, est_lap_s: 138.9,
        gap_behind_s: 0.9, live_gap_to_leader_s: 1.2, live_gap_to_class_leader_s: 1.2, laps_down: 0, tyre_compound: 'medium',
        tyre_laps: 11, pit_stops: 1, stint: 2, laps_since_pit: 14, last_pit_time_s: 38.4, pit_box_s: 24.7, pit_lap: 17,
        on_pit_road: false, is_off_track: false, irating: 2650, irating_change: 42, license: 'A 3.41', safety_rating: 3.41,
        incident_count: 4, team_name: 'Team', flags: 0, p2p_active: false, p2p_left: 120,
      }),
      car(2, 3),
      car(3, 0, { is_pace_car: true, position: 0, live_position: 0, class_position: 0, live_class_position: 0 }),
    ],
  };
}

// The frame with `over` laid over it: `session`, `fuel`, `inputs` and `me` (the
// player's car) are merged key by key, anything else replaces its key.
function frameWith(over) {
  const f = everyKey();
  for (const [k, v] of Object.entries(over || {})) {
    if (k === 'me') Object.assign(f.cars[1], v);
    else if (['session', 'fuel', 'inputs', 'pit_request', 'engine', 'hybrid', 'pace'].includes(k)) Object.assign(f[k], v);
    else f[k] = v;
  }
  return f;
}

function show(id, over, fmt, units) {
  return F.format(F.get(id), F.context(frameWith(over), NOW), { fmt, units });
}

test('one field over a frame: text, unit, of, tone and the empty mark', () => {
  const no = undefined;
  // [what, field, frame over, format, units, expected (only the keys given)]
  const cases = [
    ['a missing key keeps its unit', 'fuel_level', { fuel: { level_l: null } }, no, no, { text: DASH, unit: 'L', empty: true }],
    ['the imperial unit of a missing key', 'fuel_level', { fuel: { level_l: undefined } }, no, 'imperial', { text: DASH, unit: 'gal' }],
    ['gallons', 'fuel_level', { fuel: { level_l: 10 } }, no, 'imperial', { text: '2.6', unit: 'gal', empty: false }],
    ['degrees Fahrenheit', 'track_temp', { session: { track_temp_c: 30 } }, no, 'imperial', { text: '86', unit: '\u00b0F' }],
    ['miles an hour', 'speed', { speed_ms: 50 }, no, 'imperial', { text: '112', unit: 'mph' }],
    ['a wrong-typed value is no value', 'fuel_level', { fuel: { level_l: '48' } }, no, no, { text: DASH, empty: true }],
    ['a format the field lacks falls back to its first', 'fuel_level', { fuel: { level_l: 48.66 } }, 'lap', no, { text: '48.7' }],
    ['a rounding to the minute carries', 'last_lap', { me: { last_lap_s: 59.9996 } }, 'lap', no, { text: '1:00.000' }],
    ['lap time with one decimal', 'last_lap', { me: { last_lap_s: 138.412 } }, 'lap1', no, { text: '2:18.4' }],
    ['a lap time under a minute', 'best_lap', { me: { best_lap_s: 59.5 } }, no, no, { text: '59.500' }],
    ['a lap time of 0 is none', 'last_lap', { me: { last_lap_s: 0 } }, no, no, { text: DASH, empty: true }],
    ['a clock over an hour', 'session_time', { t: 3725.9 }, no, no, { text: '1:02:05' }],
    ['the unlimited session time is none', 'time_left', { session: { time_remaining_s: 604800 } }, no, no, { text: DASH }],
    ['9999 total laps is none', 'laps_total', { session: { laps_total: 9999 } }, no, no, { text: DASH }],
    ['laps to go: the sim\'s own count first', 'laps_left', { session: { laps_remain_ex: 5, laps_remain: 4 } }, no, no, { text: '5' }],
    ['laps to go: then the other count', 'laps_left', { session: { laps_remain_ex: 32767, laps_remain: 7 } }, no, no, { text: '7' }],
    ['laps to go: else total less the leader\'s laps', 'laps_left',
      { session: { laps_remain_ex: null, laps_remain: 32767, laps_total: 20, laps_complete_leader: 12 } }, no, no, { text: '8' }],
    ['laps to go: never an unlimited total', 'laps_left',
      { session: { laps_remain_ex: 32767, laps_remain: 32767, laps_total: 32767, laps_complete_leader: 12 } }, no, no, { text: DASH }],
    ['lap of a total', 'lap', { me: { lap: 32 } }, no, no, { text: '32', of: '/ 44' }],
    ['fuel short of the finish', 'fuel_to_finish',
      { fuel: { level_l: 10, per_lap_l: 3 }, session: { laps_total: 20, laps_complete_leader: 15 } }, no, no,
      { text: M + '5.0', unit: 'L', hot: 'slower' }],
    ['signed: a value rounding to zero has no sign', 'delta_best', { lap_delta_best_s: -0.0004 }, no, no, { text: '0.000', hot: 'faster' }],
    ['signed: a negative value gets the minus sign', 'delta_best', { lap_delta_best_s: -0.4 }, no, no, { text: M + '0.400' }],
    ['d: no minus on a zero', 'gap_ahead', { me: { live_interval_s: -0.0004 } }, 'd3', no, { text: '0.000' }],
    ['a compound by its letter', 'tyre_compound', { me: { tyre_compound: 'medium', tyre_laps: 11 } }, no, no,
      { text: 'M', of: '11 laps', hot: 'tyre_medium' }],
    ['position among the cars that are not the pace car', 'position', {}, no, no, { text: 'P2', of: '/ 3', hot: 'accent' }],
    ['a start position of 0 is none', 'positions_gained', { me: { start_position: 0 } }, no, no, { text: DASH }],
    ['positions gained', 'positions_gained', { me: { start_position: 5 } }, no, no, { text: '+3', hot: 'faster' }],
    ['last vs best needs both laps', 'last_vs_best', { me: { best_lap_s: 0 } }, no, no, { text: DASH }],
    ['class best leaves out laps of 0', 'session_best', { cars: everyKey().cars.map((c) => Object.assign(c, { best_lap_s: c.idx === 2 ? 0 : 140 + c.idx })) },
      no, no, { text: '2:20.000' }],
    ['a negative lap fraction is none', 'lap_pct', { player_lap_dist_pct: -1 }, no, no, { text: DASH }],
    ['lap progress', 'lap_pct', { player_lap_dist_pct: 0.634 }, no, no, { text: '63', unit: '%' }],
    ['an unknown enum value', 'skies', { session: { skies: 7 } }, no, no, { text: DASH, empty: true }],
    ['an unknown spotter value', 'spotter_side', { spotter_side: 0 }, no, no, { text: DASH }],
    ['bits: the zero text', 'engine_warnings', { engine: { warnings: 0 } }, no, no, { text: 'No warnings' }],
    ['bits: the names of the set bits', 'engine_warnings', { engine: { warnings: 0x05 } }, no, no, { text: 'Water temp \u00b7 Oil pressure' }],
    ['bits: none of the listed bits', 'engine_warnings', { engine: { warnings: 0x80 } }, no, no, { text: 'No warnings' }],
    ['bits without a zero text', 'pace_flags', { pace: { flags: 0 } }, no, no, { text: DASH }],
    ['sets: 255 is unlimited', 'tyre_sets_left', {}, no, no, { text: 'Unlimited' }],
    ['sets: a negative count is none', 'tyre_sets_left', { pit_request: { sets_left: -1 } }, no, no, { text: DASH }],
    ['pct: at 1 it is a fraction', 'ers_pct', { hybrid: { ers_pct: 1 } }, no, no, { text: '100.0', unit: '%' }],
    ['pct: above 1 it is a percent', 'ers_pct', { hybrid: { ers_pct: 60 } }, no, no, { text: '60.0' }],
    ['kilo', 'ers_energy', {}, no, no, { text: '3120', unit: 'kJ' }],
    ['over 0: a tow time of 0 is none', 'tow_time', { tow_time_s: 0 }, no, no, { text: DASH }],
    ['raw: at most two decimals', 'dp_wing_front', { pit_request: { wing_front: 2.456 } }, no, no, { text: '2.46' }],
    ['yes and no', 'dp_tearoff', { pit_request: { tearoff: true } }, no, no, { text: 'Yes' }],
    ['the flag, upper-cased', 'flag', {}, no, no, { text: 'GREEN', hot: 'flag_green' }],
    ['an unstable connection has no flag tone', 'flag', { session: { connection_quality: 0.5 } }, no, no,
      { text: 'UNSTABLE CONNECTION', hot: '' }],
    ['neutral and reverse', 'gear', { inputs: { gear: -1 } }, no, no, { text: 'R' }],
    ['incidents', 'incidents', {}, no, no, { text: '4x' }],
    ['the fast fields read the frame\'s inputs', 'throttle', { inputs: { throttle: 0.5 } }, no, no, { text: '50', unit: '%' }],
    ['a missing input is no 0', 'throttle', { inputs: { throttle: null } }, no, no, { text: DASH }],
  ];
  for (const [what, id, over, fmt, units, want] of cases) {
    const got = show(id, over, fmt, units);
    for (const k of Object.keys(want)) assert.equal(got[k], want[k], `${what}: ${k}`);
  }
});

test('a field that throws or is unknown is a dash; a frame that is no frame gives no value', () => {
  assert.equal(F.register({ id: 'boom_test', label: 'Boom', get: () => { throw new Error('x'); }, of: () => { throw new Error('y'); } }), true);
  assert.deepEqual(F.format(F.get('boom_test'), F.context(everyKey(), NOW), {}).text, DASH);
  assert.equal(F.format(null, F.context(everyKey(), NOW), {}).text, DASH);
  assert.equal(F.format(F.get('fuel_level'), F.context({ type: 'hello', fuel: { level_l: 4 } }, NOW), {}).text, DASH);
});

test('register replaces a field by its id and moves it to the end; isNew for seven days', () => {
  assert.equal(F.register({ id: 'x_test', get: () => 1 }), true);
  assert.equal(F.register({ id: 'y_test', get: () => 2 }), true);
  assert.equal(F.register({ id: 'x_test', label: 'Again', get: () => 3, added: '2026-11-30' }), true);
  const ids = F.all().map((d) => d.id);
  assert.equal(ids.filter((i) => i === 'x_test').length, 1);
  assert.equal(ids[ids.length - 1], 'x_test');
  const d = F.get('x_test');
  assert.equal(d.label, 'Again');
  assert.deepEqual([d.short, d.icon, d.formats, d.precision, d.category], ['Again', 'System', ['d'], 0, 'system']);
  assert.equal(F.register({ id: 'no_get' }), false);
  assert.equal(F.register({ get: () => 1 }), false);
  const day = (n, h) => Date.UTC(2026, 10, 30 + n - 1, h);
  assert.deepEqual([day(1, 0), day(7, 23), day(8, 0), day(0, 23)].map((t) => F.isNew(d, t)), [true, true, false, false]);
  assert.equal(F.isNew(F.get('position'), NOW), false);
});

test('the registry: 87 built-in and 167 further fields, each complete', () => {
  const all = F.all().filter((d) => !/_test$/.test(d.id));
  assert.equal(all.filter((d) => d.added === '').length, 87);
  assert.equal(all.filter((d) => d.added === T.added).length, 167);
  assert.equal(T.ids.length, 167);
  assert.equal(new Set(all.map((d) => d.id)).size, all.length);
  const cats = F.CATEGORIES.map((c) => c.id);
  assert.equal(cats.length, 19);
  assert.equal(Object.keys(F.ICONS).length, 25);
  for (const d of all) {
    assert.ok(cats.includes(d.category), d.id);
    assert.ok(Object.keys(F.ICONS).includes(d.icon), d.id);
    assert.ok(d.formats.every((f) => F.FORMATS.includes(f)), d.id);
    assert.ok(d.sample !== null && d.sample !== undefined, d.id + ' has a sample');
  }
  for (const c of F.CATEGORIES) assert.ok(F.ICONS[c.icon], c.id);
});

test('every field gives a value over a frame with every key, and over no frame a dash', () => {
  const ctx = F.context(everyKey(), NOW);
  const none = F.context(null, NOW);
  for (const d of F.all().filter((x) => !/_test$/.test(x.id))) {
    for (const units of ['metric', 'imperial']) {
      for (const fmt of d.formats) {
        const r = F.format(d, ctx, { fmt, units });
        assert.equal(r.empty, false, `${d.id} ${fmt} ${units}`);
        assert.notEqual(r.text, DASH, d.id);
        assert.ok(!/NaN|undefined|null|Infinity/.test(r.text + r.of), `${d.id}: ${r.text}`);
      }
    }
    assert.equal(F.format(d, none, {}).text, DASH, d.id);
  }
});

test('number helpers', () => {
  assert.deepEqual([F.lapTime(0), F.lapTime(-1), F.lapTime(61.25), F.lapTime(119.96, 1)], [null, null, '1:01.250', '2:00.0']);
  assert.deepEqual([F.clock(-1), F.clock(59.9), F.clock(3600), F.clock(36000)], [null, '0:59', '1:00:00', '10:00:00']);
  assert.deepEqual([F.signed(0.0004, 3), F.signed(2, 0), F.signed(-1.25, 1)], ['0.000', '+2', M + '1.3']);
  assert.deepEqual(F.convert('pressure_bar', 2, 'imperial'), { value: 29.0076, unit: 'psi' });
  assert.deepEqual(F.convert('nope', 2, 'imperial'), { value: 2, unit: '' });
});
