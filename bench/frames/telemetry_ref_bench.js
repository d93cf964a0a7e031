'use strict';
// Importing a lap export: `parseCsv` (which builds the reference on its 2000-point grid)
// of a one-lap 60 Hz CSV. The first call is what a user waits for on the settings page,
// before the engine has optimised anything; the later ones show the steady cost.
// Target: under 300 ms. Run three times and report the medians.
const { performance } = require('node:perf_hooks');
const R = require('../../ui/telemetry/telemetry_ref.js');
const { lapRows, csv, EXPORT } = require('../../tests/js/telemetry/ref_fixture.js');

const rows = lapRows({ hz: 60 });
const text = csv(rows, EXPORT);

// Wall time, and the process's CPU time (all its threads, the collector's too), which a
// loaded machine disturbs less.
function once() {
  const c0 = process.cpuUsage();
  const t0 = performance.now();
  const got = R.parseCsv(text, 'lap.csv', {});
  const ms = performance.now() - t0;
  const c = process.cpuUsage(c0);
  if (!got.ok) throw new Error('the import failed: ' + got.report.problems.join('; '));
  return { ms, cpu: (c.user + c.system) / 1000 };
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const first = once();
const later = [];
for (let i = 0; i < 9; i++) later.push(once());
console.log(JSON.stringify({ rows: rows.length, bytes: text.length, first_ms: +first.ms.toFixed(1),
  first_cpu_ms: +first.cpu.toFixed(1), median_ms: +median(later.map((x) => x.ms)).toFixed(1),
  median_cpu_ms: +median(later.map((x) => x.cpu)).toFixed(1), target_ms: 300 }));
process.exitCode = first.ms < 300 ? 0 : 1;
