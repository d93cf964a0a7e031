// The further fields of the field registry: tyre corners, tyre sets, pit requests, the
// engine, in-car adjustments, hybrid systems, pacing and radio. They register into
// OmbrikFields when this file loads (it loads after fields_shared.js), with the lookup
// tables that turn the sim's numbers and bit words into words.
(function (root) {
  'use strict';

  var Fields = root.OmbrikFields || require('./fields_shared.js');
  var R = Fields.read;
  var isNum = R.isNum;
  var isObj = R.isObj;
  var num = R.num;
  var text = R.text;

  var ADDED = '2026-11-30';
  var DOT = ' \u00b7 ';

  var SPOTTER = { 1: 'All clear', 2: 'Car left', 3: 'Car right', 4: 'Cars both sides', 5: 'Two cars left', 6: 'Two cars right' };
  var PACE_MODE = { 0: 'Single-file start', 1: 'Double-file start', 2: 'Single-file restart', 3: 'Double-file restart', 4: 'Not pacing' };
  var PACE_FLAGS = { bits: [[0x01, 'End of line'], [0x02, 'Free pass'], [0x04, 'Wave around']], zero: null };
  var ENGINE_WARNINGS = {
    bits: [[0x01, 'Water temp'], [0x02, 'Fuel pressure'], [0x04, 'Oil pressure'], [0x08, 'Stalled'], [0x10, 'Pit limiter'],
      [0x20, 'Rev limiter'], [0x40, 'Oil temp']],
    zero: 'No warnings'
  };
  var PIT_SERVICES = {
    bits: [[0x01, 'LF'], [0x02, 'RF'], [0x04, 'LR'], [0x08, 'RR'], [0x10, 'Fuel'], [0x20, 'Tearoff'], [0x40, 'Fast repair']],
    zero: 'None'
  };
  var PIT_STATUS = {
    0: 'None', 1: 'In progress', 2: 'Complete', 100: 'Too far left', 101: 'Too far right', 102: 'Too far forward',
    103: 'Too far back', 104: 'Bad angle', 105: 'Cannot fix that'
  };
  var DRS = { 0: 'Closed', 1: 'Next zone', 2: 'Available', 3: 'Open' };

  // ---- readings ----

  function bits(t) {
    return function (v) {
      if (!isNum(v)) return null;
      var w = Math.round(v) >>> 0;
      var names = t.bits.filter(function (b) { return (w & b[0]) !== 0; }).map(function (b) { return b[1]; });
      return names.length ? names.join(DOT) : t.zero;
    };
  }
  function sets(v) { return !isNum(v) || v < 0 ? null : v === 255 ? 'Unlimited' : String(Math.round(v)); }
  function pct(read) { return function (c) { var v = num(read(c)); return v !== null && v <= 1 ? v * 100 : v; }; }
  function kilo(read) { return function (c) { var v = num(read(c)); return v !== null ? v / 1000 : null; }; }
  function over0(read) { return function (c) { var v = num(read(c)); return v !== null && v > 0 ? v : null; }; }
  function raw(v) {
    if (typeof v === 'boolean') return R.yesNo(v);
    return isNum(v) ? (v === Math.round(v) ? String(v) : String(Number(v.toFixed(2)))) : String(v);
  }
  function numOrBool(read) {
    return function (c) { var v = read(c); return isNum(v) || typeof v === 'boolean' ? v : null; };
  }

  function part(obj, k) { return R.part(obj, k); }
  function n(read) { return function (c) { return num(read(c)); }; }
  function corner(w, k, i) {
    return function (c) {
      var t = c.f && isObj(c.f.tyres) && isObj(c.f.tyres[w]) ? c.f.tyres[w][k] : null;
      return i === undefined ? num(t) : Array.isArray(t) ? num(t[i]) : null;
    };
  }
  function pr(k) { return part('pit_request', k); }
  function ps(k) { return part('pit_service', k); }
  function eng(k) { return part('engine', k); }
  function inCar(k) { return part('in_car', k); }
  function hy(k) { return part('hybrid', k); }
  function car(k) { return function (c) { return c.me ? c.me[k] : null; }; }

  var YN = { fmt: R.yesNo, words: true, sample: false };
  var RAW = { fmt: raw, words: true, sample: 3 };
  var SETS = { fmt: sets, words: true, sample: 255 };
  function look(map, sample) { return { fmt: R.table(map), words: true, sample: sample }; }
  function yes(read) { return R.yn(read); }

  var TEMP = { unit_kind: 'temp', formats: ['d0', 'd1'] };
  var WEAR = { unit: '%', formats: ['d0', 'd1'] };
  var KPA = { unit_kind: 'pressure_kpa', formats: ['d1', 'd0'] };
  var BAR = { unit_kind: 'pressure_bar' };
  var RPM = { unit: 'rpm', formats: ['d0'] };
  var KJ = { formats: ['d0', 'd1'] };
  var DELTA3 = { formats: ['signed', 'signed2'], precision: 3 };
  function x(a, b) { return Object.assign({}, a, b); }

  var TIER = [
    ['session', [
      ['session_time_total', 'Session length', 'Length', 'Time', function (c) {
        var v = num(part('session', 'time_total_s')(c));
        return v !== null && v < Fields.UNLIMITED_S ? v : null;
      }, { formats: ['clock'], sample: 5400 }],
      ['session_avg_lap', 'Session average lap', 'Avg lap', 'Time', n(part('session', 'avg_lap_s')), { formats: ['lap', 'lap1'], sample: 139.6 }],
      ['caution_count', 'Cautions so far', 'Cautions', 'Flag', n(part('session', 'caution_count')), { sample: 2 }],
      ['caution_laps', 'Caution laps', 'Caut. laps', 'Flag', n(part('session', 'caution_laps')), { sample: 5 }],
      ['lead_changes', 'Lead changes', 'Lead ch.', 'Lap', n(part('session', 'lead_changes')), { sample: 4 }],
      ['joker_laps', 'Joker laps left', 'Joker left', 'Lap', n(part('session', 'joker_laps_remain')), { sample: 1 }],
      ['on_joker_lap', 'On joker lap', 'Joker lap', 'Lap', yes(part('session', 'on_joker_lap')), YN]
    ]],
    ['position', [
      ['iracing_est_lap', 'iRacing estimated lap', 'iR est. lap', 'Time', n(R.frameKey('iracing_est_lap_s')),
        { formats: ['lap', 'lap1'], sample: 138.2 }]
    ]],
    ['gaps', [
      ['dist_ahead', 'Distance ahead', 'Dist. ahead', 'Gap', n(R.frameKey('dist_ahead_m')), { unit_kind: 'length', formats: ['d1', 'd0'], sample: 42.5 }],
      ['dist_behind', 'Distance behind', 'Dist. behind', 'Gap', n(R.frameKey('dist_behind_m')), { unit_kind: 'length', formats: ['d1', 'd0'], sample: 27.1 }]
    ]],
    ['fuel', [
      ['fuel_pct', 'Fuel percent', 'Fuel %', 'Fuel', n(R.frameKey('fuel_level_pct')), { unit: '%', formats: ['d1', 'd0'], sample: 44.2 }],
      ['fuel_per_hour', 'Fuel use per hour', 'L/h', 'Fuel', n(R.frameKey('fuel_per_hour_l')),
        { unit_kind: 'volume_per_hour', formats: ['d1', 'd2'], sample: 82.4 }]
    ]],
    ['tyres', [
      ['tyre_temp_lf_m', 'LF mid temp', 'LF mid', 'Tyre', corner('LF', 'temp_c', 1), x(TEMP, { sample: 81 })],
      ['tyre_temp_lf_i', 'LF inside temp', 'LF inside', 'Tyre', corner('LF', 'temp_c', 0), x(TEMP, { sample: 84 })],
      ['tyre_temp_lf_o', 'LF outside temp', 'LF outside', 'Tyre', corner('LF', 'temp_c', 2), x(TEMP, { sample: 78 })],
      ['tyre_wear_lf_m', 'LF mid wear', 'LF wear m', 'Tyre', pct(corner('LF', 'wear', 1)), x(WEAR, { sample: 93 })],
      ['tyre_wear_lf_i', 'LF inside wear', 'LF wear i', 'Tyre', pct(corner('LF', 'wear', 0)), x(WEAR, { sample: 93 })],
      ['tyre_wear_lf_o', 'LF outside wear', 'LF wear o', 'Tyre', pct(corner('LF', 'wear', 2)), x(WEAR, { sample: 93 })],
      ['tyre_press_lf', 'LF hot pressure', 'LF press.', 'Tyre', corner('LF', 'pressure_kpa'), x(KPA, { sample: 172.4 })],
      ['tyre_temp_rf_m', 'RF mid temp', 'RF mid', 'Tyre', corner('RF', 'temp_c', 1), x(TEMP, { sample: 81 })],
      ['tyre_temp_rf_i', 'RF inside temp', 'RF inside', 'Tyre', corner('RF', 'temp_c', 0), x(TEMP, { sample: 84 })],
      ['tyre_temp_rf_o', 'RF outside temp', 'RF outside', 'Tyre', corner('RF', 'temp_c', 2), x(TEMP, { sample: 78 })],
      ['tyre_wear_rf_m', 'RF mid wear', 'RF wear m', 'Tyre', pct(corner('RF', 'wear', 1)), x(WEAR, { sample: 93 })],
      ['tyre_wear_rf_i', 'RF inside wear', 'RF wear i', 'Tyre', pct(corner('RF', 'wear', 0)), x(WEAR, { sample: 93 })],
      ['tyre_wear_rf_o', 'RF outside wear', 'RF wear o', 'Tyre', pct(corner('RF', 'wear', 2)), x(WEAR, { sample: 93 })],
      ['tyre_press_rf', 'RF hot pressure', 'RF press.', 'Tyre', corner('RF', 'pressure_kpa'), x(KPA, { sample: 172.4 })],
      ['tyre_temp_lr_m', 'LR mid temp', 'LR mid', 'Tyre', corner('LR', 'temp_c', 1), x(TEMP, { sample: 81 })],
      ['tyre_temp_lr_i', 'LR inside temp', 'LR inside', 'Tyre', corner('LR', 'temp_c', 0), x(TEMP, { sample: 84 })],
      ['tyre_temp_lr_o', 'LR outside temp', 'LR outside', 'Tyre', corner('LR', 'temp_c', 2), x(TEMP, { sample: 78 })],
      ['tyre_wear_lr_m', 'LR mid wear', 'LR wear m', 'Tyre', pct(corner('LR', 'wear', 1)), x(WEAR, { sample: 93 })],
      ['tyre_wear_lr_i', 'LR inside wear', 'LR wear i', 'Tyre', pct(corner('LR', 'wear', 0)), x(WEAR, { sample: 93 })],
      ['tyre_wear_lr_o', 'LR outside wear', 'LR wear o', 'Tyre', pct(corner('LR', 'wear', 2)), x(WEAR, { sample: 93 })],
      ['tyre_press_lr', 'LR hot pressure', 'LR press.', 'Tyre', corner('LR', 'pressure_kpa'), x(KPA, { sample: 172.4 })],
      ['tyre_temp_rr_m', 'RR mid temp', 'RR mid', 'Tyre', corner('RR', 'temp_c', 1), x(TEMP, { sample: 81 })],
      ['tyre_temp_rr_i', 'RR inside temp', 'RR inside', 'Tyre', corner('RR', 'temp_c', 0), x(TEMP, { sample: 84 })],
      ['tyre_temp_rr_o', 'RR outside temp', 'RR outside', 'Tyre', corner('RR', 'temp_c', 2), x(TEMP, { sample: 78 })],
      ['tyre_wear_rr_m', 'RR mid wear', 'RR wear m', 'Tyre', pct(corner('RR', 'wear', 1)), x(WEAR, { sample: 93 })],
      ['tyre_wear_rr_i', 'RR inside wear', 'RR wear i', 'Tyre', pct(corner('RR', 'wear', 0)), x(WEAR, { sample: 93 })],
      ['tyre_wear_rr_o', 'RR outside wear', 'RR wear o', 'Tyre', pct(corner('RR', 'wear', 2)), x(WEAR, { sample: 93 })],
      ['tyre_press_rr', 'RR hot pressure', 'RR press.', 'Tyre', corner('RR', 'pressure_kpa'), x(KPA, { sample: 172.4 })],
      ['tyre_sets_left', 'Tyre sets left', 'Sets left', 'Tyre', n(pr('sets_left')), SETS],
      ['tyre_sets_used', 'Tyre sets used', 'Sets used', 'Tyre', n(pr('sets_used')), x(SETS, { sample: 2 })],
      ['dry_set_limit', 'Dry tyre set limit', 'Dry limit', 'Tyre', n(pr('dry_set_limit')), SETS],
      ['front_sets_left', 'Front tyre sets left', 'Front left', 'Tyre', n(pr('front_sets_left')), SETS],
      ['front_sets_used', 'Front tyre sets used', 'Front used', 'Tyre', n(pr('front_sets_used')), x(SETS, { sample: 2 })],
      ['rear_sets_left', 'Rear tyre sets left', 'Rear left', 'Tyre', n(pr('rear_sets_left')), SETS],
      ['rear_sets_used', 'Rear tyre sets used', 'Rear used', 'Tyre', n(pr('rear_sets_used')), x(SETS, { sample: 2 })],
      ['left_sets_left', 'Left-side tyre sets left', 'Left sets', 'Tyre', n(pr('left_sets_left')), SETS],
      ['left_sets_used', 'Left-side tyre sets used', 'Left used', 'Tyre', n(pr('left_sets_used')), x(SETS, { sample: 2 })],
      ['right_sets_left', 'Right-side tyre sets left', 'Right sets', 'Tyre', n(pr('right_sets_left')), SETS],
      ['right_sets_used', 'Right-side tyre sets used', 'Right used', 'Tyre', n(pr('right_sets_used')), x(SETS, { sample: 2 })],
      ['lf_sets_left', 'LF tyres left', 'LF left', 'Tyre', n(pr('lf_sets_left')), SETS],
      ['lf_sets_used', 'LF tyres used', 'LF used', 'Tyre', n(pr('lf_sets_used')), x(SETS, { sample: 2 })],
      ['rf_sets_left', 'RF tyres left', 'RF left', 'Tyre', n(pr('rf_sets_left')), SETS],
      ['rf_sets_used', 'RF tyres used', 'RF used', 'Tyre', n(pr('rf_sets_used')), x(SETS, { sample: 2 })],
      ['lr_sets_left', 'LR tyres left', 'LR left', 'Tyre', n(pr('lr_sets_left')), SETS],
      ['lr_sets_used', 'LR tyres used', 'LR used', 'Tyre', n(pr('lr_sets_used')), x(SETS, { sample: 2 })],
      ['rr_sets_left', 'RR tyres left', 'RR left', 'Tyre', n(pr('rr_sets_left')), SETS],
      ['rr_sets_used', 'RR tyres used', 'RR used', 'Tyre', n(pr('rr_sets_used')), x(SETS, { sample: 2 })]
    ]],
    ['pit', [
      ['pit_speed_limit', 'Pit speed limit', 'Pit limit', 'Pit', n(R.frameKey('pit_limit_ms')), { unit_kind: 'speed', formats: ['d0', 'd1'], sample: 22.22 }],
      ['pit_stop_active', 'Pit stop active', 'In service', 'Pit', yes(ps('active')), YN],
      ['in_pit_stall', 'In pit stall', 'In stall', 'Pit', yes(ps('in_stall')), YN],
      ['pit_repair_left', 'Repair time left', 'Repair', 'Pit', n(ps('repair_left_s')), { unit: 's', formats: ['d1', 'clock'], sample: 12.4 }],
      ['pit_opt_repair_left', 'Optional repair left', 'Opt. repair', 'Pit', n(ps('opt_repair_left_s')), { unit: 's', formats: ['d1', 'clock'], sample: 31.8 }],
      ['tow_time', 'Tow time left', 'Tow', 'Pit', over0(R.frameKey('tow_time_s')), { formats: ['clock', 'd1'], sample: 94 }],
      ['fast_repair_left', 'Fast repairs left', 'FR left', 'Pit', n(pr('fast_repair_left')), { sample: 1 }],
      ['fast_repair_used', 'Fast repairs used', 'FR used', 'Pit', n(pr('fast_repair_used')), { sample: 0 }],
      ['pit_sv_status', 'Pit service status', 'Pit status', 'Pit', n(pr('sv_status')), look(PIT_STATUS, 0)],
      ['pit_sv_flags', 'Pit services requested', 'Pit req.', 'Pit', n(pr('sv_flags')), { fmt: bits(PIT_SERVICES), words: true, sample: 0x1f }],
      ['pit_sv_fuel', 'Pit fuel to add', 'Pit fuel', 'Pit', n(pr('sv_fuel_l')), { unit_kind: 'volume', formats: ['d1', 'd0'], sample: 45 }],
      ['pit_sv_compound', 'Pit tyre compound', 'Pit tyres', 'Tyre', function (c) {
        var name = text(pr('sv_compound_name')(c));
        if (name !== null) return R.withUpper(name);
        var v = num(pr('sv_compound')(c));
        return v !== null ? '#' + v : null;
      }, { sample: 'Medium' }],
      ['pit_sv_press_lf', 'Pending LF pressure', 'Pit LF', 'Tyre', n(pr('sv_lf_kpa')), x(KPA, { sample: 165.5 })],
      ['pit_sv_press_rf', 'Pending RF pressure', 'Pit RF', 'Tyre', n(pr('sv_rf_kpa')), x(KPA, { sample: 165.5 })],
      ['pit_sv_press_lr', 'Pending LR pressure', 'Pit LR', 'Tyre', n(pr('sv_lr_kpa')), x(KPA, { sample: 165.5 })],
      ['pit_sv_press_rr', 'Pending RR pressure', 'Pit RR', 'Tyre', n(pr('sv_rr_kpa')), x(KPA, { sample: 165.5 })],
      ['dp_fuel_add', 'Fuel-add request', 'Fuel add', 'Pit', n(pr('fuel_add_l')), { unit_kind: 'volume', formats: ['d1', 'd0'], sample: 45 }],
      ['dp_fuel_fill', 'Fuel-fill request', 'Fuel fill', 'Pit', numOrBool(pr('fuel_fill')), x(RAW, { sample: 1 })],
      ['dp_fuel_autofill_active', 'Auto-fill active', 'Autofill on', 'Pit', yes(pr('autofill_active')), YN],
      ['dp_fuel_autofill_enabled', 'Auto-fill available', 'Autofill', 'Pit', yes(pr('autofill_enabled')), YN],
      ['dp_charge_add', 'Charge to add', 'Charge kWh', 'Bolt', n(pr('charge_add_kwh')), { unit: 'kWh', formats: ['d1', 'd2'], sample: 4.5 }],
      ['dp_fast_repair', 'Fast-repair request', 'FR req.', 'Pit', yes(pr('fast_repair')), YN],
      ['dp_tire_change', 'Change all tyres', 'All tyres', 'Pit', yes(pr('tire_change')), YN],
      ['dp_l_tire_change', 'Change left tyres', 'Left tyres', 'Pit', yes(pr('l_tire_change')), YN],
      ['dp_r_tire_change', 'Change right tyres', 'Right tyres', 'Pit', yes(pr('r_tire_change')), YN],
      ['dp_lf_tire_change', 'Change LF tyre', 'LF tyre', 'Pit', yes(pr('lf_tire_change')), YN],
      ['dp_rf_tire_change', 'Change RF tyre', 'RF tyre', 'Pit', yes(pr('rf_tire_change')), YN],
      ['dp_lr_tire_change', 'Change LR tyre', 'LR tyre', 'Pit', yes(pr('lr_tire_change')), YN],
      ['dp_rr_tire_change', 'Change RR tyre', 'RR tyre', 'Pit', yes(pr('rr_tire_change')), YN],
      ['dp_tearoff', 'Tearoff request', 'Tearoff', 'Pit', yes(pr('tearoff')), YN],
      ['dp_wing_front', 'Front wing request', 'Wing F', 'Pit', numOrBool(pr('wing_front')), RAW],
      ['dp_wing_rear', 'Rear wing request', 'Wing R', 'Pit', numOrBool(pr('wing_rear')), RAW],
      ['dp_lf_cold', 'LF cold pressure request', 'LF cold', 'Tyre', n(pr('lf_cold_kpa')), x(KPA, { sample: 158.6 })],
      ['dp_rf_cold', 'RF cold pressure request', 'RF cold', 'Tyre', n(pr('rf_cold_kpa')), x(KPA, { sample: 158.6 })],
      ['dp_lr_cold', 'LR cold pressure request', 'LR cold', 'Tyre', n(pr('lr_cold_kpa')), x(KPA, { sample: 158.6 })],
      ['dp_rr_cold', 'RR cold pressure request', 'RR cold', 'Tyre', n(pr('rr_cold_kpa')), x(KPA, { sample: 158.6 })],
      ['dp_jacker_left', 'Left weight-jacker request', 'Jacker L', 'Pit', numOrBool(pr('jacker_left')), RAW],
      ['dp_jacker_right', 'Right weight-jacker request', 'Jacker R', 'Pit', numOrBool(pr('jacker_right')), RAW]
    ]],
    ['engine', [
      ['engine_warnings', 'Engine warnings', 'Warnings', 'Engine', n(eng('warnings')), { fmt: bits(ENGINE_WARNINGS), words: true, sample: 0 }],
      ['pit_limiter_on', 'Pit limiter on', 'Limiter', 'Pit', yes(R.frameKey('pit_limiter')), YN],
      ['water_temp', 'Water temp', 'Water', 'Engine', n(eng('water_temp_c')), x(TEMP, { sample: 88 })],
      ['oil_temp', 'Oil temp', 'Oil', 'Engine', n(eng('oil_temp_c')), x(TEMP, { sample: 104 })],
      ['oil_press', 'Oil pressure', 'Oil press.', 'Engine', n(eng('oil_press_bar')), x(BAR, { formats: ['d1', 'd2'], sample: 4.6 })],
      ['fuel_press', 'Fuel pressure', 'Fuel press.', 'Engine', n(eng('fuel_press_bar')), x(BAR, { formats: ['d1', 'd2'], sample: 3.8 })],
      ['voltage', 'Voltage', 'Volts', 'Engine', n(eng('voltage')), { unit: 'V', formats: ['d1', 'd2'], sample: 13.8 }],
      ['oil_level', 'Oil level', 'Oil lvl', 'Engine', n(eng('oil_level_l')), { unit_kind: 'volume', formats: ['d1', 'd2'], sample: 7.2 }],
      ['water_level', 'Coolant level', 'Water lvl', 'Engine', n(eng('water_level_l')), { unit_kind: 'volume', formats: ['d1', 'd2'], sample: 9.5 }],
      ['manifold_press', 'Manifold pressure', 'MAP', 'Engine', n(eng('manifold_press_bar')), x(BAR, { formats: ['d2', 'd1'], sample: 1.42 })],
      ['shift_blink_rpm', 'Shift-light blink RPM', 'Blink RPM', 'Speed', over0(eng('shift_blink_rpm')), x(RPM, { sample: 8900 })],
      ['shift_rpm', 'Shift RPM', null, 'Speed', over0(eng('shift_rpm')), x(RPM, { sample: 8600 })],
      ['redline', 'Redline', null, 'Speed', over0(eng('redline_rpm')), x(RPM, { sample: 9200 })],
      ['shift_light_first_rpm', 'Shift-light first RPM', 'SL first', 'Speed', over0(eng('sl_first_rpm')), x(RPM, { sample: 7800 })],
      ['shift_light_last_rpm', 'Shift-light last RPM', 'SL last', 'Speed', over0(eng('sl_last_rpm')), x(RPM, { sample: 8700 })],
      ['abs_active', 'ABS active now', 'ABS act.', 'Engine', yes(eng('abs_active')), YN]
    ]],
    ['adjustments', [
      ['brake_bias', 'Brake bias', 'Bias', 'Adjust', n(inCar('brake_bias')), {
        formats: ['d1', 'd2'], of: function (c) { var v = num(inCar('brake_bias')(c)); return v !== null && v >= 1 && v <= 100 ? '%' : ''; },
        sample: 54.5
      }],
      ['brake_bias_fine', 'Brake bias fine', 'Bias fine', 'Adjust', numOrBool(inCar('brake_bias_fine')), RAW],
      ['peak_brake_bias', 'Peak brake bias', 'Peak bias', 'Adjust', numOrBool(inCar('peak_brake_bias')), RAW],
      ['abs', 'ABS setting', 'ABS', 'Adjust', numOrBool(inCar('abs')), RAW],
      ['tc', 'Traction control', 'TC', 'Adjust', numOrBool(inCar('tc')), RAW],
      ['tc_on', 'Traction control on', 'TC on', 'Adjust', yes(inCar('tc_on')), YN],
      ['fuel_mixture', 'Fuel mixture', 'Mixture', 'Adjust', numOrBool(inCar('fuel_mixture')), RAW],
      ['pit_limiter_armed', 'Pit limiter armed', 'Lim. armed', 'Adjust', yes(inCar('pit_limiter_armed')), YN],
      ['wipers', 'Wipers', null, 'Adjust', yes(inCar('wipers')), YN],
      ['tc2', 'Traction control 2', 'TC 2', 'Adjust', numOrBool(inCar('tc2')), RAW],
      ['tc3', 'Traction control 3', 'TC 3', 'Adjust', numOrBool(inCar('tc3')), RAW],
      ['tc4', 'Traction control 4', 'TC 4', 'Adjust', numOrBool(inCar('tc4')), RAW],
      ['engine_braking', 'Engine braking', 'Eng. brake', 'Adjust', numOrBool(inCar('engine_braking')), RAW],
      ['throttle_shape', 'Throttle shape', 'Throttle map', 'Adjust', numOrBool(inCar('throttle_shape')), RAW],
      ['engine_power', 'Engine map', 'Eng. map', 'Adjust', numOrBool(inCar('engine_power')), RAW],
      ['diff_entry', 'Diff entry', 'Diff in', 'Adjust', numOrBool(inCar('diff_entry')), RAW],
      ['diff_mid', 'Diff mid', null, 'Adjust', numOrBool(inCar('diff_mid')), RAW],
      ['diff_exit', 'Diff exit', 'Diff out', 'Adjust', numOrBool(inCar('diff_exit')), RAW],
      ['arb_front', 'Front anti-roll', 'ARB F', 'Adjust', numOrBool(inCar('arb_front')), RAW],
      ['arb_rear', 'Rear anti-roll', 'ARB R', 'Adjust', numOrBool(inCar('arb_rear')), RAW],
      ['brake_misc', 'Brake setting', 'Brake misc', 'Adjust', numOrBool(inCar('brake_misc')), RAW],
      ['fuel_cut', 'Fuel-cut position', 'Fuel cut', 'Adjust', numOrBool(inCar('fuel_cut')), RAW],
      ['fuel_no_cut', 'Fuel no-cut', 'No-cut', 'Adjust', yes(inCar('fuel_no_cut')), YN],
      ['weight_jacker_right', 'Right weight jacker', 'Wedge R', 'Adjust', numOrBool(inCar('weight_jacker_right')), RAW],
      ['team_drivers_so_far', 'Team drivers so far', 'Drivers', 'Adjust', n(inCar('drivers_so_far')), { sample: 2 }],
      ['driver_change_laps', 'Driver-change laps', 'DC laps', 'Adjust', numOrBool(inCar('driver_change_laps')), RAW]
    ]],
    ['hybrid', [
      ['p2p_active', 'Push-to-pass active', 'P2P on', 'Bolt', yes(car('p2p_active')), YN],
      ['p2p_left', 'Push-to-pass left', 'P2P left', 'Bolt', n(car('p2p_left')), { sample: 120 }],
      ['p2p_button', 'Push-to-pass button', 'P2P btn', 'Bolt', yes(hy('push_to_pass')), YN],
      ['drs_status', 'DRS status', 'DRS', 'Bolt', n(hy('drs_status')), look(DRS, 2)],
      ['drs_left', 'DRS left', null, 'Bolt', n(hy('drs_count')), { sample: 8 }],
      ['ers_pct', 'ERS battery %', 'ERS %', 'Bolt', pct(hy('ers_pct')), { unit: '%', formats: ['d1', 'd0'], sample: 76.5 }],
      ['ers_deploy_pct', 'Deploy left this lap', 'Deploy %', 'Bolt', pct(hy('ers_deploy_pct')), { unit: '%', formats: ['d1', 'd0'], sample: 42 }],
      ['mguk_deploy_mode', 'MGU-K deploy mode', 'Deploy mode', 'Bolt', numOrBool(hy('mguk_deploy_mode')), RAW],
      ['ers_energy', 'ERS energy', 'ERS kJ', 'Bolt', kilo(hy('ers_j')), x(KJ, { unit: 'kJ', sample: 3120 })],
      ['ers_to_mguk_lap', 'Energy to MGU-K this lap', 'To MGU-K', 'Bolt', kilo(hy('ers_to_mguk_j')), x(KJ, { unit: 'kJ', sample: 1850 })],
      ['mguk_power', 'MGU-K power', 'MGU-K kW', 'Bolt', kilo(hy('mguk_w')), x(KJ, { unit: 'kW', sample: 120 })],
      ['mguh_power', 'MGU-H power', 'MGU-H kW', 'Bolt', kilo(hy('mguh_w')), x(KJ, { unit: 'kW', sample: 45 })],
      ['mguk_torque', 'MGU-K torque', 'MGU-K Nm', 'Bolt', n(hy('mguk_nm')), x(KJ, { unit: 'Nm', sample: 200 })],
      ['mguk_deploy_fixed', 'MGU-K deploy fixed', 'Deploy fixed', 'Bolt', numOrBool(hy('mguk_deploy_fixed')), RAW],
      ['mguk_regen', 'MGU-K regen gain', 'Regen', 'Bolt', numOrBool(hy('mguk_regen')), RAW],
      ['manual_boost', 'Manual boost', 'Boost', 'Bolt', yes(hy('manual_boost')), YN],
      ['hys_boost_hold', 'Hybrid boost hold', 'Boost hold', 'Bolt', numOrBool(hy('hys_boost_hold')), x(RAW, { sample: false })]
    ]],
    ['delta', [
      ['delta_session_optimal', 'Delta to session optimal', '\u0394 sess. opt.', 'Delta', function (c) {
        var d = c.f && isObj(c.f.lap_delta) ? c.f.lap_delta.session_optimal : null;
        return isObj(d) && d.ok === true ? num(d.s) : null;
      }, x(DELTA3, { hot: R.deltaTone, sample: 0.744 })]
    ]],
    ['flags', [
      ['spotter_side', 'Cars beside you', 'Spotter', 'Gap', n(R.frameKey('spotter_side')), look(SPOTTER, 1)],
      ['pits_open', 'Pits open', 'Pits', 'Pit', yes(part('session', 'pits_open')), x(YN, { sample: true })],
      ['pace_mode', 'Pace mode', 'Pace', 'Flag', n(part('pace', 'mode')), look(PACE_MODE, 4)],
      ['pace_flags', 'Pace flags', null, 'Flag', n(part('pace', 'flags')), { fmt: bits(PACE_FLAGS), words: true, sample: 2 }],
      ['pace_line', 'Pace line', null, 'Flag', n(part('pace', 'line')), { sample: 1 }],
      ['pace_row', 'Pace row', null, 'Flag', n(part('pace', 'row')), { sample: 3 }]
    ]],
    ['inputs', [
      ['clutch', 'Clutch', null, 'Inputs', R.hundred(part('inputs', 'clutch')), { unit: '%', formats: ['d0'], fast: true, sample: 0 }]
    ]],
    ['radio', [
      ['push_to_talk', 'Push to talk', 'PTT', 'Radio', yes(part('radio', 'push_to_talk')), YN],
      ['radio_talker', 'Who is talking', 'Radio', 'Radio', function (c) {
        var idx = num(part('radio', 'talker_idx')(c));
        if (idx === null || idx < 0) return null;
        for (var i = 0; i < c.cars.length; i++) {
          var nr = c.cars[i].number;
          if (c.cars[i].idx === idx) return typeof nr === 'string' && nr !== '' ? nr : isNum(nr) ? String(nr) : null;
        }
        return null;
      }, { fmt: R.pre('#'), sample: '44' }]
    ]],
    ['clock', [
      ['time_of_day', 'Sim time of day', 'Sim time', 'Time', n(part('session', 'time_of_day_s')), {
        fmt: function (s) {
          var all = Math.floor(s);
          var h = Math.floor(all / 3600) % 24;
          if (h < 0) h += 24;
          var m = Math.floor((all % 3600 + 3600) % 3600 / 60);
          return (h < 10 ? '0' : '') + h + ':' + (m < 10 ? '0' : '') + m;
        }, sample: 50400
      }]
    ]]
  ];

  var before = Fields.all().length;
  Fields.registerAll(TIER, { added: ADDED, tier: 2 });
  var ids = [];
  TIER.forEach(function (g) { g[1].forEach(function (e) { ids.push(e[0]); }); });

  var OmbrikFieldsTier = {
    ids: ids, added: ADDED, registered: Fields.all().length - before,
    SPOTTER: SPOTTER, PACE_MODE: PACE_MODE, PACE_FLAGS: PACE_FLAGS, ENGINE_WARNINGS: ENGINE_WARNINGS,
    PIT_SERVICES: PIT_SERVICES, PIT_STATUS: PIT_STATUS, DRS: DRS
  };

  root.OmbrikFieldsTier = OmbrikFieldsTier;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikFieldsTier;
})(typeof window !== 'undefined' ? window : globalThis);
