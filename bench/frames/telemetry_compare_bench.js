'use strict';
// The settings page's lap compare in node: `compare` of two stored laps (a 4 km lap with
// GPS, A braking later into both corners than B), then `parseCsv` of a 60 MiB export
// holding many laps, which the page reads before it shows what was found.
// Targets: `compare` under 100 ms, the 60 MiB import under 10 s. Run three times and
// report the medians.
const { performance } = require('node:perf_hooks');
const R = require('../../ui/telemetry/telemetry_ref.js');
const C = require('../../ui/telemetry/telemetry_compare.js');
const { ZONES, lapRows, csv, EXPORT } = require('../../tests/js/telemetry/ref_fixture.js');

const MIB = 1024 * 1024;

function refOf(rows, id) {
  const r = R.build(rows, { id, name: id, track: 'Bench Ring', car: 'Bench Car', length_m: 4000 });
  if (r.error) throw new Error(r.error);
  return r;
}

function timed(fn) {
  const t0 = performance.now();
  const v = fn();
  return { ms: performance.now() - t0, v };
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// compare: the first call is what the user waits for after picking the second lap.
const later = ZONES.map((z) => Object.assign({}, z, { brakeM: z.brakeM - 15 }));
const A = refOf(lapRows({ zones: later }), 'a');
const B = refOf(lapRows(), 'b');
const first = timed(() => C.compare(A, B, {}));
if (!first.v.ok) throw new Error('no comparison: ' + first.v.why);
const again = [];
for (let i = 0; i < 9; i++) again.push(timed(() => C.compare(A, B, {})).ms);

// A 60 MiB export: laps of 60 Hz rows one after the other, the clock running on.
const lines = [];
let bytes = 0;
let t0 = 100;
for (let lap = 1; bytes < 60 * MIB - 600 * 1024; lap++) {
  const rows = lapRows({ hz: 60, t0, lap });
  const text = csv(rows, EXPORT);
  const body = lap === 1 ? text : text.slice(text.indexOf('\n') + 1);
  lines.push(body);
  bytes += body.length;
  t0 = rows[rows.length - 1].time + 1 / 60;
}
const big = lines.join('');
const imp = timed(() => R.parseCsv(big, 'laps.csv', {}));
if (!imp.v.ok) throw new Error('the import failed: ' + imp.v.report.problems.join('; '));

const out = {
  compare_first_ms: +first.ms.toFixed(1), compare_median_ms: +median(again).toFixed(1), compare_target_ms: 100,
  corners: first.v.corners.length, top: first.v.top.map((x) => x.id + ' ' + x.time),
  import_mib: +(big.length / MIB).toFixed(1), import_laps: imp.v.report.laps, import_ms: Math.round(imp.ms),
  import_target_ms: 10000
};
console.log(JSON.stringify(out));
process.exitCode = first.ms < 100 && imp.ms < 10000 ? 0 : 1;
