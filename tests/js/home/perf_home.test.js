'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const OmbrikPerfHome = require(path.join(__dirname, '..', '..', '..', 'ui', 'home/perf_home.js'));

test('text of an answer', () => {
  const cases = [
    { answer: { cpu_pct: 1.4, mem_mb: 250 }, cpu: '1.4 %', mem: '250 MB' },
    { answer: { cpu_pct: 12, mem_mb: 0 }, cpu: '12.0 %', mem: '0 MB' },
    { answer: { cpu_pct: 100, mem_mb: 12.6 }, cpu: '100.0 %', mem: '13 MB' },
    { answer: { cpu_pct: null, mem_mb: 80 }, cpu: 'Measuring\u2026', mem: '80 MB' },
    { answer: { cpu_pct: '1.4', mem_mb: '80' }, cpu: 'Measuring\u2026', mem: '-' },
    { answer: { cpu_pct: NaN, mem_mb: Infinity }, cpu: 'Measuring\u2026', mem: '-' },
    { answer: {}, cpu: 'Measuring\u2026', mem: '-' },
    { answer: undefined, cpu: 'Measuring\u2026', mem: '-' },
    { answer: null, cpu: 'Measuring\u2026', mem: '-' },
  ];
  for (const c of cases) {
    assert.deepEqual(OmbrikPerfHome.text(c.answer), { cpu: c.cpu, mem: c.mem }, JSON.stringify(c.answer));
  }
});

// A page with the card, a bridge and timers the test advances by hand.
function fakePage({ withCard = true } = {}) {
  const elements = {};
  for (const id of ['perf-card', 'perf-cpu', 'perf-mem']) {
    if (id === 'perf-card' && !withCard) continue;
    elements[id] = { textContent: '...' };
  }
  const page = {
    now: 0,
    timers: [],
    calls: [],
    answers: [],
    document: { hidden: false, visibilityState: 'visible', getElementById: (id) => elements[id] || null },
    elements,
  };
  const addTimer = (fn, ms, repeat) => {
    const t = { fn, at: page.now + ms, ms, repeat, live: true };
    page.timers.push(t);
    return t;
  };
  page.env = {
    document: page.document,
    invoke: (name, args) => {
      page.calls.push({ name, args, at: page.now });
      const next = page.answers.shift();
      return next instanceof Error ? Promise.reject(next) : Promise.resolve(next);
    },
    setTimeout: (fn, ms) => addTimer(fn, ms, false),
    setInterval: (fn, ms) => addTimer(fn, ms, true),
    clearTimeout: (t) => { t.live = false; },
    clearInterval: (t) => { t.live = false; },
    translate: (s) => (s === 'Measuring\u2026' ? 'Midiendo\u2026' : `?${s}?`),
  };
  page.advance = async (ms) => {
    const end = page.now + ms;
    for (;;) {
      const due = page.timers.filter((t) => t.live && t.at <= end).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      page.now = due.at;
      if (due.repeat) due.at += due.ms; else due.live = false;
      due.fn();
      await new Promise((r) => setImmediate(r));
    }
    page.now = end;
    await new Promise((r) => setImmediate(r));
  };
  return page;
}

test('calls at once, after 1 s, then every 3 s, and shows the answers', async () => {
  const page = fakePage();
  page.answers.push(JSON.stringify({ cores: 8, cpu_pct: null, mem_mb: 310, ok: true, processes: 6 }));
  page.answers.push(JSON.stringify({ cores: 8, cpu_pct: 2.5, mem_mb: 312, ok: true, processes: 6 }));
  const stop = OmbrikPerfHome.start(page.env);
  await page.advance(0);
  assert.equal(page.elements['perf-cpu'].textContent, 'Midiendo\u2026');
  assert.equal(page.elements['perf-mem'].textContent, '310 MB');

  await page.advance(1000);
  assert.equal(page.elements['perf-cpu'].textContent, '2.5 %');
  assert.equal(page.elements['perf-mem'].textContent, '312 MB');

  await page.advance(9000);
  assert.deepEqual(page.calls.map((c) => c.at), [0, 1000, 4000, 7000, 10000]);
  assert.ok(page.calls.every((c) => c.name === 'perf_usage'));

  stop();
  await page.advance(10000);
  assert.equal(page.calls.length, 5);
});

test('hidden page skips calls; failed or empty answers', async () => {
  const page = fakePage();
  page.answers.push(JSON.stringify({ cpu_pct: 3.1, mem_mb: 200 }));
  const stop = OmbrikPerfHome.start(page.env);
  await page.advance(0);
  assert.equal(page.elements['perf-cpu'].textContent, '3.1 %');

  page.document.hidden = true;
  page.document.visibilityState = 'hidden';
  await page.advance(4000);
  assert.equal(page.calls.length, 1);

  page.document.hidden = false;
  page.document.visibilityState = 'visible';
  page.answers.push(new Error('bridge gone'));
  await page.advance(3000);
  assert.equal(page.calls.length, 2);
  assert.equal(page.elements['perf-cpu'].textContent, '3.1 %', 'a failed call changes nothing');

  page.answers.push('not json');
  await page.advance(3000);
  assert.equal(page.elements['perf-cpu'].textContent, 'Midiendo\u2026');
  assert.equal(page.elements['perf-mem'].textContent, '-');
  stop();
});

test('does nothing without a bridge or without the card', async () => {
  for (const [label, page, strip] of [
    ['no card', fakePage({ withCard: false }), false],
    ['no bridge', fakePage(), true],
  ]) {
    if (strip) delete page.env.invoke;
    OmbrikPerfHome.start(page.env);
    await page.advance(10000);
    assert.equal(page.calls.length, 0, label);
    assert.equal(page.timers.length, 0, label);
  }
});
