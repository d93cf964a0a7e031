'use strict';
// Synthetic laps for the reference tests and the import benchmark: a 4 km track driven
// at 60 Hz with two brake zones, written out as the CSV a lap export would be.

const LEN = 4000;
const FAST = 240;
// A circle of the track's length at 50° N, so its GPS path is the lap.
const LAT_R = LEN / (2 * Math.PI) / 111195;
const LON_R = LAT_R / Math.cos(50 * Math.PI / 180);
const ZONES = [
  { at: 0.30, brakeM: 110, peak: 0.9, min: 90 },
  { at: 0.70, brakeM: 80, peak: 0.7, min: 120 },
];

// Speed (km/h), throttle and brake at a lap fraction.
function inputsAt(p, zones = ZONES, len = LEN) {
  for (const z of zones) {
    const m = ((p - z.at + 1) % 1) * len;  // metres past the brake point
    if (m < z.brakeM) {
      const k = m / z.brakeM;
      return { speed: FAST - (FAST - z.min) * k, throttle: 0, brake: z.peak * Math.min(1, k * 4 + 0.2) };
    }
    if (m < z.brakeM + 300) {
      const k = (m - z.brakeM) / 300;
      return { speed: z.min + (FAST - z.min) * k, throttle: Math.min(1, 0.3 + k * 2), brake: 0 };
    }
  }
  return { speed: FAST, throttle: 1, brake: 0 };
}

// One lap's rows at `hz` from `from` to `to` (lap fractions), the clock starting at `t0`.
function lapRows({ hz = 60, from = 0, to = 1, t0 = 100, lap = 1, len = LEN, zones = ZONES } = {}) {
  const rows = [];
  let p = from;
  let t = t0;
  while (p <= to) {
    const v = inputsAt(p, zones, len);
    const ang = p * 2 * Math.PI;
    rows.push({ time: t, pct: p, speed: v.speed, throttle: v.throttle, brake: v.brake,
      steer: v.brake > 0 ? 0.5 : 0.05, gear: v.speed > 200 ? 6 : v.speed > 150 ? 5 : 4, rpm: 7000, clutch: 1,
      lat: 50 + Math.sin(ang) * LAT_R, lon: 6 + Math.cos(ang) * LON_R, lap });
    p += v.speed / 3.6 / len / hz;
    t += 1 / hz;
  }
  return rows;
}

// The rows as CSV: `cols` maps a header cell to a row's value (a key or a function).
function csv(rows, cols, { sep = ',', decimalComma = false, before = [] } = {}) {
  const cells = Object.keys(cols);
  const fmt = (v) => {
    const s = typeof v === 'number' ? String(Math.round(v * 1e6) / 1e6) : String(v);
    return decimalComma ? s.replace('.', ',') : s;
  };
  const lines = before.concat([cells.join(sep)]);
  for (const r of rows) {
    lines.push(cells.map((c) => fmt(typeof cols[c] === 'function' ? cols[c](r) : r[cols[c]])).join(sep));
  }
  return lines.join('\n') + '\n';
}

// The usual export's columns: lap distance 0..1, speed in m/s, pedals 0..1, steering in radians.
const EXPORT = {
  'LapDistPct': 'pct', 'Speed [m/s]': (r) => r.speed / 3.6, 'Throttle': 'throttle', 'Brake': 'brake',
  'SteeringWheelAngle [rad]': 'steer', 'Gear': 'gear', 'RPM': 'rpm', 'Clutch': 'clutch', 'Lat': 'lat', 'Lon': 'lon',
  'SessionTime': 'time', 'Lap': 'lap',
};

module.exports = { LEN, ZONES, inputsAt, lapRows, csv, EXPORT };
