'use strict';
// The race context sent with a free question: `contextFull` of a 63-car field with long
// names. Target: under 3 ms for the median of 50 calls; the first call, before the engine
// has optimised anything, is reported beside it with its CPU time (a busy machine
// stretches its wall time).
const { performance } = require('node:perf_hooks');
const C = require('../../ui/ask_engineer/ask_engineer_context.js');
const { field } = require('../../tests/js/ask_engineer/answers_fixture.js');

const f = field((i) => `Driver number ${i} with a very long family name indeed`, 'GT3 Pro-Am Endurance Cup');

function once() {
  const c0 = process.cpuUsage();
  const t0 = performance.now();
  const text = C.contextFull(f);
  const ms = performance.now() - t0;
  const c = process.cpuUsage(c0);
  if (text.length > C.MAX_CHARS) throw new Error('the context is too long: ' + text.length);
  return { ms, cpu: (c.user + c.system) / 1000, chars: text.length };
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const first = once();
const later = [];
for (let i = 0; i < 50; i++) later.push(once().ms);
const ms = median(later);
console.log(JSON.stringify({ cars: 63, chars: first.chars, first_ms: +first.ms.toFixed(3), first_cpu_ms: +first.cpu.toFixed(3), median_ms: +ms.toFixed(3), target_ms: 3 }));
process.exitCode = ms < 3 ? 0 : 1;
