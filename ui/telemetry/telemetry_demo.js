// The Telemetry overlay's sample: an invented 3.6 km circuit with seven corners, a
// reference lap of it in the stored format and "your" lap with slightly different brake
// points, and a frame at any place of the lap. The settings preview, the New view and
// move mode draw it, seen approaching T5 (1950 m), braking for it (2290 m) or after it
// (2470 m).
(function (root) {
  'use strict';

  var LEN = 3600;
  var N = 2000;
  var VMAX = 245;
  var BRAKE_MS2 = 13;
  var ACCEL_MS2 = 4.5;
  var PHASES = { approach: 1950, braking: 2290, after: 2470 };
  // Apex (m), lowest speed (km/h), and how many metres earlier (+) or later (-) "your"
  // lap brakes than the reference there.
  var CORNERS = [
    { apex: 420, vmin: 95, shift: 0 }, { apex: 900, vmin: 150, shift: 6 }, { apex: 1320, vmin: 80, shift: -7 },
    { apex: 1690, vmin: 170, shift: 0 }, { apex: 2340, vmin: 88, shift: 8 }, { apex: 2880, vmin: 120, shift: -4 },
    { apex: 3380, vmin: 105, shift: 3 }
  ];
  var TRACK = { track_id: 9001, track_name: 'Ridgeback Raceway', car_name: 'Ombrik GT3', car_path: 'ombrikgt3' };

  function r3(v) { return Math.round(v * 1000) / 1000; }

  // Speed (km/h) at s metres of a lap whose braking starts `early` metres earlier at
  // each corner.
  function speedAt(s, shifts) {
    var v = VMAX / 3.6;
    var braking = false;
    CORNERS.forEach(function (c, i) {
      var vmin = c.vmin / 3.6;
      var early = shifts ? shifts[i] : 0;
      var a = s <= c.apex ? c.apex - s : c.apex + LEN - s;
      var b = s >= c.apex ? s - c.apex : s + LEN - c.apex;
      var vb = Math.sqrt(vmin * vmin + 2 * BRAKE_MS2 * Math.max(0, a - early));
      var va = Math.sqrt(vmin * vmin + 2 * ACCEL_MS2 * b);
      if (vb < v) { v = vb; braking = true; }
      if (va < v) { v = va; braking = false; }
    });
    return { v: v * 3.6, braking: braking };
  }

  function gearOf(kmh) {
    var tops = [0, 85, 120, 155, 190, 220];
    for (var g = 1; g < tops.length; g++) if (kmh < tops[g]) return g;
    return 6;
  }

  // One lap sampled every `step` metres: the channels of a stored reference or of a lap.
  function lapOf(count, shifts) {
    var out = { pct: [], speed: [], throttle: [], brake: [], steer: [], gear: [], rpm: [], lat: [], lon: [], clutch: [], t: [] };
    var t = 0;
    var prev = null;
    for (var k = 0; k < count; k++) {
      var s = (k / count) * LEN;
      var sp = speedAt(s, shifts);
      var next = speedAt(s + 4, shifts).v;
      var decel = sp.braking && next < sp.v - 0.05;
      var accel = !sp.braking && next > sp.v - 0.01;
      var brake = decel ? Math.min(0.95, 0.35 + (sp.v - next) * 0.5) : 0;
      var throttle = decel ? 0 : accel ? (sp.v >= VMAX - 0.5 ? 1 : Math.min(1, 0.55 + (next - sp.v) * 0.5)) : 0.25;
      if (prev !== null) t += (LEN / count) / Math.max(1, ((prev + sp.v) / 2) / 3.6);
      prev = sp.v;
      var ang = (s / LEN) * 2 * Math.PI;
      var x = Math.cos(ang) * 700 + Math.cos(ang * 3) * 120;
      var y = Math.sin(ang) * 450 + Math.sin(ang * 2) * 90;
      out.pct.push(r3(k / count));
      out.speed.push(r3(sp.v));
      out.throttle.push(r3(throttle));
      out.brake.push(r3(brake));
      out.steer.push(r3(sp.v < VMAX - 1 ? 90 * (1 - sp.v / VMAX) * (Math.sin(ang * 7) >= 0 ? 1 : -1) : 0));
      out.gear.push(gearOf(sp.v));
      out.rpm.push(Math.round(4000 + (sp.v % 35) * 100));
      out.lat.push(Math.round((47.2 + y / 111320) * 1e7) / 1e7);
      out.lon.push(Math.round((8.4 + x / 75600) * 1e7) / 1e7);
      out.clutch.push(0);
      out.t.push(r3(t));
    }
    out.lap_s = r3(t + (LEN / count) / Math.max(1, prev / 3.6));
    return out;
  }

  var memo = {};

  function reference() {
    if (memo.ref) return memo.ref;
    var l = lapOf(N, null);
    var data = {};
    ['speed', 'throttle', 'brake', 'steer', 'gear', 'rpm', 'lat', 'lon', 'clutch', 't'].forEach(function (c) { data[c] = l[c]; });
    memo.ref = {
      v: 1,
      meta: { id: 'sample-reference', name: 'Sample reference', source: 'csv', track: TRACK.track_name, track_id: TRACK.track_id,
        car: TRACK.car_name, car_path: TRACK.car_path, length_m: LEN, length_from: 'given', lap_s: l.lap_s, n: N,
        created: null, samples: N, driver: '', has_clutch: true },
      data: data
    };
    return memo.ref;
  }

  // "Your" lap: 600 samples with the brake points moved, as the recorder keeps a lap.
  function yourLap() {
    if (memo.lap) return memo.lap;
    var l = lapOf(600, CORNERS.map(function (c) { return c.shift; }));
    var shifts = [];
    for (var i = 1; i < l.gear.length; i++) {
      if (l.gear[i] !== l.gear[i - 1]) {
        shifts.push({ pct: l.pct[i], from: l.gear[i - 1], to: l.gear[i], dir: l.gear[i] > l.gear[i - 1] ? 'up' : 'down' });
      }
    }
    memo.lap = { pct: l.pct, t: l.t, speed: l.speed, throttle: l.throttle, brake: l.brake, steer: l.steer, gear: l.gear,
      clutch: l.clutch, lat: l.lat, lon: l.lon, shifts: shifts, lap_s: r3(l.lap_s + 0.412), lap: 7 };
    return memo.lap;
  }

  // The lap up to m metres, as the recorder holds the lap being driven.
  function lapTo(m) {
    var l = yourLap();
    var p = m / LEN;
    var n = 0;
    while (n < l.pct.length && l.pct[n] <= p) n++;
    var out = { shifts: l.shifts.filter(function (s) { return s.pct <= p; }), lap_s: null, lap: 8 };
    ['pct', 't', 'speed', 'throttle', 'brake', 'steer', 'gear', 'clutch', 'lat', 'lon'].forEach(function (c) { out[c] = l[c].slice(0, n); });
    return out;
  }

  function frameAt(m) {
    var l = lapTo(m);
    var i = l.pct.length - 1;
    return {
      type: 'frame', t: 1800 + l.t[i], player_idx: 0, player_mode: 'in_car', is_on_track: true, is_replay: false, cam_car_idx: 0,
      player_lap_dist_pct: r3(m / LEN), speed_ms: r3(l.speed[i] / 3.6), track_id: TRACK.track_id, track_name: TRACK.track_name,
      car_path: TRACK.car_path, car_name: TRACK.car_name, track_length_m: LEN, source: 'sample',
      session: { session_id: 1, session_num: 0, state: 'racing', session_type: 'Practice' },
      inputs: { throttle: l.throttle[i], brake: l.brake[i], clutch: 0, steer_rad: r3(l.steer[i] * Math.PI / 180), gear: l.gear[i],
        rpm: 6200, lap: 8, lap_cur_s: l.t[i] },
      cars: [{ idx: 0, lap: 8, last_lap_s: yourLap().lap_s, pit_status: 'track', on_pit_road: false }]
    };
  }

  // The live trace of the last 8 s before m metres.
  function traceTo(m) {
    var l = lapTo(m);
    var i = l.pct.length - 1;
    var top = l.t[i];
    var out = [];
    for (var k = 0; k <= i; k++) {
      if (l.t[k] >= top - 8) out.push([1800 + l.t[k], l.throttle[k], l.brake[k], l.clutch[k]]);
    }
    return out;
  }

  var TelemetryDemo = { reference: reference, yourLap: yourLap, lapTo: lapTo, frameAt: frameAt, traceTo: traceTo,
    PHASES: PHASES, LEN: LEN, TRACK: TRACK };

  root.TelemetryDemo = TelemetryDemo;
  if (typeof module === 'object' && module.exports) module.exports = TelemetryDemo;
})(typeof window !== 'undefined' ? window : globalThis);
