'use strict';
// Reference laps: reading exports the way users hand them over, building the grid and
// its clock, corners and gear changes, checking served files, ids and the choice of a
// reference for the session.
const test = require('node:test');
const assert = require('node:assert/strict');
const R = require('../../../ui/telemetry/telemetry_ref.js');
const { LEN, lapRows, csv, EXPORT } = require('./ref_fixture.js');

const near = (a, b, eps, what) => assert.ok(Math.abs(a - b) <= eps, `${what}: ${a} vs ${b}`);
const channel = (report, name) => report.channels.find((c) => c[0] === name);

// A 2000-point reference from plain arrays (length 4000 m unless given).
function gridRef(fill, meta = {}) {
  const data = { speed: [], throttle: [], brake: [], steer: [], gear: [], rpm: [], lat: [], lon: [], clutch: [], t: null };
  for (let k = 0; k < R.N; k++) {
    const v = fill(k);
    for (const c of ['speed', 'throttle', 'brake', 'gear']) data[c].push(v[c] === undefined ? null : v[c]);
    for (const c of ['steer', 'rpm', 'lat', 'lon', 'clutch']) data[c].push(null);
  }
  return { v: 1, meta: Object.assign({ length_m: 4000, lap_s: 90 }, meta), data };
}

test('the table: separators, quotes, decimal commas, byte-order mark and values', () => {
  const cases = [
    ['semicolons with decimal commas', '\ufeffLapDistPct;Speed;Brake\n0,5;1.234,5;yes\n0,75;12,25;no\n',
      { sep: ';', rows: [[0.5, 1234.5, 1], [0.75, 12.25, 0]] }],
    ['semicolons with decimal points stay points', 'a;b;c\n1.5;2;3\n4;5;6\n', { sep: ';', rows: [[1.5, 2, 3], [4, 5, 6]] }],
    ['tabs and CR line ends', 'x\ty\rz\t1\r2\t3\r', { sep: '\t', rows: [[null, 1], [2, 3]] }],
    ['quoted fields and doubled quotes', '"Speed, [km/h]","Say ""hi"""\n"1,5",TRUE\n2,x\n',
      { sep: ',', header: ['Speed, [km/h]', 'Say "hi"'], rows: [[null, 1], [2, null]] }],
    ['a title line above the header and blank lines', 'Export of lap 3\n\nTime,Speed,Brake\n0,10,0\n\n1,11,0.5\n',
      { sep: ',', header: ['Time', 'Speed', 'Brake'], rows: [[0, 10, 0], [1, 11, 0.5]] }],
    ['rows of one field are skipped; an empty field is missing', 'a,b\n1,2\nnote\n,4\n',
      { sep: ',', rows: [[1, 2], [null, 4]] }],
    ['numbers as exports write them; prefixes, infinities and words are no number', 'a,b,c,d,e,f\n0x10,1e3,-2.5,Infinity,00,.5\n0b1,+3,1.,--1,0o7,no\n',
      { sep: ',', rows: [[null, 1000, -2.5, null, 0, 0.5], [null, 3, 1, null, null, 0]] }],
  ];
  for (const [what, text, want] of cases) {
    const t = R.table(text);
    assert.equal(t.ok, true, what);
    assert.equal(t.sep, want.sep, what);
    assert.deepEqual(t.rows, want.rows, what);
    if (want.header) assert.deepEqual(t.header, want.header, what);
  }
  for (const text of ['', 'a,b\n1,2\n', '\n\n1,2\n\n3,4\n']) {
    assert.deepEqual(R.table(text), { ok: false, error: 'the file has no telemetry rows' }, JSON.stringify(text));
  }
});

test('an import reads each channel into the reference units and says how', () => {
  const rows = lapRows();
  const cases = [
    ['the usual export', EXPORT, { pct: '', speed: 'm/s -> km/h', steer: 'radians -> degrees',
      clutch: '1 = released -> pedal press' }],
    ['0-100 lap distance, speed up to 280 without a unit, pedals in %, steering in degrees',
      { 'Lap Dist %': (r) => r.pct * 100, 'Speed': (r) => r.speed * 280 / 240, 'Throttle': (r) => r.throttle * 100,
        'Brake [%]': (r) => r.brake * 100, 'Steering (deg)': (r) => r.steer * 57.3, 'SessionTime': 'time' },
      { pct: '0-100 -> 0-1', speed: 'km/h (by its values)', throttle: '0-100 % -> 0-1', brake: '0-100 % -> 0-1',
        steer: 'degrees', clutch: undefined }],
    ['metres of lap distance, mph by its key, clutch in % held released',
      { 'LapDist': (r) => r.pct * LEN, 'SpeedMph': (r) => r.speed / 1.609344, 'Brake': 'brake',
        'ClutchRaw': () => 100, 'Time': 'time' },
      { pct: 'from metres (lap 4000 m)', speed: 'mph -> km/h',
        clutch: '0-100 % -> 0-1, 1 = released -> pedal press' }],
  ];
  for (const [what, cols, notes] of cases) {
    const got = R.parseCsv(csv(rows, cols, what.startsWith('metres') ? { sep: ';', decimalComma: true } : {}),
      'C:\\laps\\spa lap.csv', {});
    assert.equal(got.ok, true, what + ': ' + got.report.problems.join('; '));
    for (const [c, note] of Object.entries(notes)) {
      if (note === undefined) assert.deepEqual(channel(got.report, c), [c, false, ''], what);
      else assert.deepEqual(channel(got.report, c), [c, true, note], what + ' ' + c);
    }
    const ref = got.ref;
    assert.equal(ref.meta.name, 'spa lap', what);
    assert.equal(ref.meta.source, 'csv', what);
    const top = Math.max(...ref.data.speed);
    near(top, what.startsWith('0-100') ? 280 : 240, 0.5, what + ' top speed');
    near(Math.max(...ref.data.brake), 0.9, 0.01, what + ' brake');
    assert.ok(ref.data.brake.every((v) => v >= 0 && v <= 1), what);
    if (notes.clutch) assert.ok(ref.data.clutch.every((v) => v === 0), what + ': released all lap is no press');
    else assert.ok(ref.data.clutch.every((v) => v === null) && ref.meta.has_clutch === false, what);
    if (notes.steer) near(Math.max(...ref.data.steer), 28.65, 0.1, what + ' steering');
    assert.equal(got.report.lap_s, ref.meta.lap_s, what);
  }
});

test('an import keeps the fastest complete lap and refuses what is not one', () => {
  const fast = lapRows({ lap: 2, t0: 200 });
  const slow = lapRows({ lap: 1, t0: 100, hz: 50 }).map((r) => Object.assign({}, r, { time: 100 + (r.time - 100) * 1.1 }));
  const two = R.parseCsv(csv(slow.concat(fast), EXPORT), 'two.csv', { length_m: LEN });
  assert.equal(two.ok, true, two.report.problems.join());
  assert.equal(two.report.laps, 2);
  assert.equal(two.ref.meta.samples, fast.length);
  assert.equal(two.ref.meta.length_from, 'given');

  // Without a lap column, or with one that never changes, a new lap starts where the
  // distance wraps.
  const { Lap, ...noLap } = EXPORT;
  assert.equal(R.parseCsv(csv(slow.concat(fast), noLap), 'two.csv', {}).ref.meta.samples, fast.length);
  const stuck = slow.concat(fast).map((r) => Object.assign({}, r, { lap: 7 }));
  assert.equal(R.parseCsv(csv(stuck, EXPORT), 'two.csv', {}).ref.meta.samples, fast.length);

  const cases = [
    ['1.5 % to 98.5 % is a lap', lapRows({ from: 0.015, to: 0.985 }), EXPORT, []],
    ['3 % to 100 % is not', lapRows({ from: 0.03, to: 1 }), EXPORT,
      ['not a full lap: it covers 3.0 % - 100.0 % of the lap']],
    ['a hole of 4 % is not', lapRows().filter((r) => r.pct < 0.5 || r.pct > 0.54), EXPORT,
      ['not a full lap: it covers 0.0 % - 100.0 % of the lap']],
    ['no speed and no brake', lapRows(), { LapDistPct: 'pct', Throttle: 'throttle', Gear: 'gear' },
      ['no speed column', 'no brake column']],
    ['no lap distance', lapRows(), { Speed: 'speed', Brake: 'brake' }, ['no lap distance column (LapDistPct)']],
    ['a lap list', [{ lap: 1, t: 91.2, s1: 30 }, { lap: 2, t: 90.8, s1: 29.9 }],
      { 'Lap': 'lap', 'Lap Time': 't', 'S1': 's1', 'Driver': () => 'Ann' }, [R.LAP_LIST_MSG]],
  ];
  for (const [what, rows, cols, problems] of cases) {
    const got = R.parseCsv(csv(rows, cols), 'x.csv', {});
    assert.deepEqual(got.report.problems, problems, what);
    assert.equal(got.ok, problems.length === 0, what);
    assert.equal(got.report.lapList, problems[0] === R.LAP_LIST_MSG, what);
    if (problems.length) assert.equal(got.ref, null, what);
  }
});

test('build: the grid, its three length sources and the lap clock', () => {
  const rows = lapRows();
  const driven = rows[rows.length - 1].time - rows[0].time;
  const noGps = rows.map((r) => Object.assign({}, r, { lat: null, lon: null }));
  const noTime = rows.map((r) => Object.assign({}, r, { time: null }));
  const cases = [
    ['given', rows, { length_m: 4100 }, 4100, 'given'],
    ['a given length of 200 m is no length', noGps, { length_m: 200 }, 4000, 'speed x time'],
    ['speed x time', noGps, {}, 4000, 'speed x time'],
    ['GPS', noTime, {}, null, 'GPS'],
    ['none', noTime.map((r) => Object.assign({}, r, { lat: null })), {}, null, ''],
  ];
  for (const [what, samples, info, len, from] of cases) {
    const ref = R.build(samples, info);
    assert.equal(ref.meta.length_from, from, what);
    assert.equal(ref.meta.n, 2000, what);
    for (const c of ['speed', 'throttle', 'brake', 'gear', 't']) {
      if (ref.data[c]) assert.equal(ref.data[c].length, 2000, what + ' ' + c);
    }
    if (len !== null) near(ref.meta.length_m, len, len * 0.01, what);
    if (from === 'GPS') near(ref.meta.length_m, 4000, 40, what);
    if (from === '') {
      assert.equal(ref.meta.length_m, null, what);
      assert.equal(ref.data.t, null, what);
      assert.equal(ref.meta.lap_s, null, what);
    } else {
      near(ref.data.t[0], 0, 0.02, what + ' starts at the line');
      // From the sample clock, or from the speed where the lap has none.
      near(ref.meta.lap_s, driven, from === 'GPS' ? driven * 0.01 : 0.05, what + ' lap time');
      assert.ok(ref.data.t.every((t, i) => i === 0 || t >= ref.data.t[i - 1]), what + ': a clock never goes back');
    }
  }
  // Unsorted and repeated distances are sorted and thinned; too few are refused.
  const shuffled = rows.slice().reverse().concat(rows.slice(0, 10));
  assert.equal(R.build(shuffled, {}).meta.samples, rows.length);
  assert.deepEqual(R.build(rows.filter((r, i) => i % 300 === 0).concat([{ pct: 1.2 }, { pct: null }]), {}),
    { error: 'too few samples on the lap (14)' });
  // Gear comes from the nearer sample, never between two.
  const g = R.build(Array.from({ length: 40 }, (_, i) => ({ pct: i / 40, speed: 100, gear: i < 20 ? 3 : 4 })), {});
  // Samples at 0.475 (3rd) and 0.5 (4th): grid points 950 to 1000 lie between them.
  assert.deepEqual([950, 974, 975, 990, 1000].map((k) => g.data.gear[k]), [3, 3, 4, 4, 4]);
});

test('reading a reference: wrap, gear, clock and the time at a place', () => {
  const ref = R.build(lapRows(), {});
  const ck = R.clock(ref, 9999);
  assert.equal(ck.t, ref.data.t, 'the file clock wins over a length');
  assert.equal(R.at(ref, 'speed', 1.25), R.at(ref, 'speed', 0.25));
  assert.equal(R.at(ref, 'gear', 0.30049), ref.data.gear[600]);
  const last = ref.data.t[1999];
  near(R.at(ref, 't', 0.99975), last + (last - ref.data.t[1998]) / 2, 1e-9, 'the clock runs on past the last point');
  near(R.tAt(ck, 1), ck.lap_s, 1e-9, 'the line');
  near(R.tAt(ck, 0.99975), (last + ck.lap_s) / 2, 1e-9, 'between the last point and the line');
  for (const p of [0.001, 0.25, 0.3071, 0.5, 0.9991, 0.99975]) near(R.pctAtTime(ck, R.tAt(ck, p)), p, 1e-9, 'round trip ' + p);
  assert.equal(R.pctAtTime(ck, -1), 0);
  assert.equal(R.pctAtTime(ck, ck.lap_s + 5), 1);

  // Without a clock in the file, one from the speed and the length given.
  const flat = gridRef(() => ({ speed: 144 }), { lap_s: null });
  assert.equal(R.clock(flat, 0), null);
  const sc = R.clock(flat, 4000);
  near(sc.lap_s, 100, 1e-9, '4 km at 40 m/s');
  assert.equal(sc.t[1000], 50);
  assert.equal(R.lengthOf(flat, 150), 4000);
  assert.equal(R.lengthOf(flat, 5000), 5000);
  assert.equal(R.lengthOf({ meta: {} }, 0), null);
});

test('corners: brake zones in track order, a zone across the line is one corner', () => {
  const zone = (from, to, peak) => (k) => k >= from && k <= to ? peak : null;
  const cases = [
    ['two zones, one tap too light and one too short',
      [zone(400, 440, 0.8), zone(900, 901, 0.9), zone(1200, 1230, 0.12), zone(1500, 1520, 0.6)],
      [['T1', 400, 80], ['T2', 1500, 60]]],
    ['across the line', [zone(1990, 1999, 0.9), zone(0, 15, 0.9), zone(700, 720, 0.5)],
      [['T1', 700, 50], ['T2', 1990, 90]]],
    ['a release shorter than 25 m keeps one zone', [zone(400, 420, 0.8), zone(430, 460, 0.9)], [['T1', 400, 90]]],
    ['a release longer than 25 m makes two', [zone(400, 420, 0.8), zone(435, 460, 0.9)],
      [['T1', 400, 80], ['T2', 435, 90]]],
  ];
  for (const [what, zones, want] of cases) {
    const ref = gridRef((k) => {
      let brake = 0;
      for (const z of zones) brake = z(k) === null ? brake : z(k);
      return { speed: 200, throttle: brake ? 0 : 1, brake, gear: 5 };
    });
    const got = R.corners(ref, 0);
    // The brake point lies where the pedal crosses 10 %, just before the zone's first point.
    assert.deepEqual(got.map((c) => [c.name, Math.ceil(c.brakePct * 2000), c.peak]), want, what);
  }
  // The points of one corner from a real lap.
  const ref = R.build(lapRows(), {});
  const [t1, t2] = R.corners(ref, 0);
  assert.equal(t1.id, 'T1');
  near(t1.brakeM, 1200, 6, 'brake point');
  assert.equal(t1.minKmh, 90);
  near(t1.apexM, 1310, 6, 'apex');
  assert.ok(t1.backM > t1.apexM && t1.backM < 1420, 'back on the throttle after the apex');
  assert.equal(t1.entryKmh, 237);
  assert.equal(t2.peak, 70);
  assert.equal(R.corners(gridRef(() => ({ brake: 0.5 })), 0).length, 0, 'braking all lap has no quiet point');
});

test('gear changes: a change must last, neutral is skipped', () => {
  const runs = (...parts) => {
    const gear = [];
    for (const [g, n] of parts) for (let i = 0; i < n; i++) gear.push(g);
    return { data: { gear: gear.concat(new Array(2000 - gear.length).fill(gear[gear.length - 1])) } };
  };
  const cases = [
    ['up and down', runs([3, 100], [4, 100], [3, 100]), [[100, 3, 4, 'up'], [200, 4, 3, 'down']]],
    ['a blip of 3 points is no change', runs([3, 100], [4, 3], [3, 100]), []],
    ['through neutral counts once', runs([3, 100], [0, 10], [4, 100]), [[110, 3, 4, 'up']]],
    ['missing gears are skipped', runs([2, 50], [null, 10], [2, 50], [3, 50]), [[110, 2, 3, 'up']]],
  ];
  for (const [what, ref, want] of cases) {
    assert.deepEqual(R.shifts(ref).map((s) => [Math.round(s.pct * 2000), s.from, s.to, s.dir]), want, what);
  }
  assert.deepEqual(R.shifts({ data: { gear: new Array(2000).fill(null) } }), []);
});

test('check: what a served file must hold, and what it may lack', () => {
  const n = 120;
  const base = () => ({ v: 1, meta: { id: 'x', name: 'X' },
    data: { speed: new Array(n).fill(100), brake: new Array(n).fill(0), throttle: new Array(n).fill(1),
      clutch: new Array(n).fill(0.2), t: new Array(n).fill(1) } });
  const broken = [
    ['an array', []], ['no data', { meta: {} }], ['null', null],
    ['speed too short', Object.assign(base(), { data: Object.assign(base().data, { speed: new Array(99).fill(1) }) })],
    ['brake not an array', Object.assign(base(), { data: Object.assign(base().data, { brake: 'x' }) })],
  ];
  for (const [what, o] of broken) assert.equal(R.check(o), null, what);
  const odd = base();
  odd.data.clutch = new Array(n - 1).fill(0.5);
  odd.data.t = [1, 2];
  odd.data.gear = new Array(n).fill('4');
  odd.data.speed[3] = '<b>';
  const got = R.check(odd);
  assert.equal(got.meta.has_clutch, false);
  assert.ok(got.data.clutch.every((v) => v === null) && got.data.clutch.length === n);
  assert.equal(got.data.t, null);
  assert.ok(got.data.gear.every((v) => v === null));
  assert.equal(got.data.speed[3], null);
  assert.equal(R.check(base()).meta.has_clutch, true);
});

test('ids and keys, and the kept best lap of a long key', () => {
  assert.equal(R.idFor('Spa – Équipe Rouge!', 1717171717171), 'spa-equipe-rouge-71717171');
  assert.equal(R.idFor('', 5), 'reference-5');
  assert.equal(R.idFor('!!!', 123456789), 'reference-23456789');
  assert.equal(R.idFor('x'.repeat(80), 1).length, 42);
  assert.equal(R.trackKey({ track_id: 93, track_name: 'Spa' }), 'id:93');
  assert.equal(R.trackKey({ track_id: null, track: 'Spa-Francorchamps (GP)' }), 'name:spafrancorchampsgp');
  assert.equal(R.carKey({ car_path: 'Porsche 992_GT3R', car_name: 'x' }), 'porsche992gt3r');
  assert.equal(R.carKey({ car: 'Mazda MX-5' }), 'mazdamx5');
  assert.equal(R.bestId({ track_id: 93, car_path: 'mx5 cup' }), 'ombrik-best-id-93-mx5cup');

  const track = 'Nürburgring Combined Gesamtstrecke 24h Layout';
  const a = R.bestId({ track_name: track, car_path: 'porsche911gt3cup992' });
  const b = R.bestId({ track_name: track, car_path: 'porsche911gt3cup991' });
  assert.equal(a.length, 64);
  assert.notEqual(a, b);
  assert.equal(a.slice(0, 56), b.slice(0, 56));
  assert.match(a, /^ombrik-best-name-nrburgringcombinedgesamtstrecke24hlayo-[0-9a-f]{8}$/);
  assert.equal(a, R.bestId({ track_name: track, car_path: 'porsche911gt3cup992' }), 'the same lap keeps its id');
  assert.match(a, /^[a-z0-9][a-z0-9_-]{0,63}$/);
});

test('choose: a pin, then the fastest reference of this track and car', () => {
  const list = [
    { id: 'pinned-slow', track_id: 93, track: 'Spa', car_path: 'mx5', lap_s: 140 },
    { id: 'fast', track_id: 93, track: 'Spa', car_path: 'mx5', lap_s: 130 },
    { id: 'faster-other-car', track_id: 93, track: 'Spa', car_path: 'gt3', car: 'GT3', lap_s: 120 },
    { id: 'no-time', track_id: 93, car_path: 'mx5', lap_s: null },
    { id: 'by-name', track_id: null, track: 'Road Atlanta (Full)', car_path: '', lap_s: 80 },
    { id: 'by-length', track: '', length_m: 4000, car: 'Mazda MX-5', lap_s: 70 },
  ];
  const spa = { track_id: 93, track_name: 'Spa', car_path: 'mx5', car_name: 'Mazda MX-5', length_m: 7004 };
  const cases = [
    ['a pin wins over a faster match', list, spa, { 'id:93|mx5': 'pinned-slow' }, { id: 'pinned-slow', why: 'pinned' }],
    ['a pin to a reference no longer listed is passed over', list, spa, { 'id:93|mx5': 'gone' }, { id: 'fast', why: 'matched' }],
    ['the fastest of the car', list, spa, {}, { id: 'fast', why: 'matched' }],
    ['a missing lap time comes last', list.slice(3, 4).concat(list[1]), spa, null, { id: 'fast', why: 'matched' }],
    ['the car by its name', list, Object.assign({}, spa, { car_path: 'gt3x', car_name: 'GT3' }), {},
      { id: 'faster-other-car', why: 'matched' }],
    ['the track by its name', list, { track_name: 'road atlanta full', car_path: 'mx5' }, {},
      { id: 'by-name', why: 'matched' }],
    ['the track by its length within 1.5 %', list, { length_m: 4059, car_path: 'mazdamx5' }, {},
      { id: 'by-length', why: 'matched' }],
    ['beyond 1.5 %', list, { length_m: 4061, car_path: 'mazdamx5' }, {},
      { id: null, why: 'no reference for this track and car' }],
    ['another track id', list, { track_id: 94, track_name: 'Spa', car_path: 'mx5' }, {},
      { id: null, why: 'no reference for this track and car' }],
    ['an empty list', [], spa, {}, { id: null, why: 'no reference for this track and car' }],
  ];
  for (const [what, l, session, pins, want] of cases) assert.deepEqual(R.choose(l, session, pins), want, what);
});
