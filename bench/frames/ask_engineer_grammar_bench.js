'use strict';
// What the Engineer does with a heard text that is no exact phrase: the scored match over
// the whole grammar, then the keyword fallback. Heard texts: every phrase with a word
// dropped or an extra word, said with a number, and texts near nothing.
// Target: median under 2 ms per heard text. Reports the load average beside it.
const os = require('node:os');
const { performance } = require('node:perf_hooks');
const G = require('../../ui/ask_engineer/ask_engineer_grammar.js');

const heard = [];
G.list().forEach((s) => s.topics.forEach((t) => ['es', 'en'].forEach((lang) => t.phrases[lang].forEach((p, i) => {
  const ws = p.replace('[n]', String(12 + i)).split(' ');
  heard.push(ws.slice(1).join(' '), ws.concat(i % 2 ? 'please' : 'por favor').join(' '), ws.concat('twenty').join(' '));
}))));
heard.push('the weather was lovely on sunday', 'radio radio radio', 'how far', 'fuel', 'qué tal todo por ahí');

function once(text) {
  const t0 = performance.now();
  G.loose(text);
  G.keyword(text);
  return performance.now() - t0;
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
heard.forEach(once);
const times = [];
for (let round = 0; round < 3; round++) heard.forEach((text) => times.push(once(text)));
const ms = median(times);
const p95 = times.slice().sort((a, b) => a - b)[Math.floor(times.length * 0.95)];
console.log(JSON.stringify({ texts: heard.length, median_ms: +ms.toFixed(3), p95_ms: +p95.toFixed(3), target_ms: 2,
  load_average: os.loadavg().map((x) => +x.toFixed(2)), cpus: os.cpus().length }));
process.exitCode = ms < 2 ? 0 : 1;
