'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const VT = require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime/visible_timers.js'));

// A document whose visibility the test switches, and interval timers it fires by hand.
function fakePage() {
  const listeners = [];
  const page = {
    intervals: new Map(),
    nextId: 1,
    document: {
      hidden: false,
      visibilityState: 'visible',
      addEventListener: (type, fn) => { if (type === 'visibilitychange') listeners.push(fn); },
      removeEventListener: (type, fn) => { const i = listeners.indexOf(fn); if (i >= 0) listeners.splice(i, 1); },
    },
    periods: new Map(),
    setInterval: (fn, ms) => { const id = page.nextId++; page.intervals.set(id, fn); page.periods.set(id, ms); return id; },
    clearInterval: (id) => { page.intervals.delete(id); page.periods.delete(id); },
    fire: () => { for (const fn of [...page.intervals.values()]) fn(); },
    armed: () => [...page.periods.values()].sort((a, b) => a - b),
    show: (visible) => {
      page.document.hidden = !visible;
      page.document.visibilityState = visible ? 'visible' : 'hidden';
      for (const fn of [...listeners]) fn();
    },
    listeners,
  };
  return page;
}

test('pollers rest while the page is hidden and each runs once when it is shown again', () => {
  const page = fakePage();
  const timers = VT.create(page);
  const runs = { a: 0, b: 0, gone: 0 };
  timers.setInterval(() => runs.a++, 1000);
  timers.setInterval(() => runs.b++, 3000);
  const gone = timers.setInterval(() => runs.gone++, 1000);
  timers.clearInterval(gone);

  const cases = [
    { step: 'visible tick', act: () => page.fire(), want: { a: 1, b: 1, gone: 0 } },
    { step: 'hidden', act: () => page.show(false), want: { a: 1, b: 1, gone: 0 } },
    { step: 'hidden ticks', act: () => { page.fire(); page.fire(); }, want: { a: 1, b: 1, gone: 0 } },
    { step: 'shown again', act: () => page.show(true), want: { a: 2, b: 2, gone: 0 } },
    { step: 'visible tick after', act: () => page.fire(), want: { a: 3, b: 3, gone: 0 } },
  ];
  for (const c of cases) {
    c.act();
    assert.deepEqual(runs, c.want, c.step);
  }

  timers.stop();
  assert.equal(page.intervals.size, 0, 'stop clears every timer');
  assert.equal(page.listeners.length, 0, 'and stops listening');
  page.show(false);
  page.show(true);
  assert.deepEqual(runs, { a: 3, b: 3, gone: 0 });
});

test('no page timer is armed while the page is hidden', () => {
  const page = fakePage();
  const timers = VT.create(page);
  const runs = [];
  timers.setInterval(() => runs.push('a'), 1000);
  timers.setInterval(() => runs.push('b'), 3000);
  assert.deepEqual(page.armed(), [1000, 3000]);
  page.show(false);
  assert.deepEqual(page.armed(), [], 'minimised: nothing wakes the page');
  timers.setInterval(() => runs.push('c'), 1000);
  assert.deepEqual(page.armed(), [], 'nor does a poller set while hidden');
  page.show(true);
  assert.deepEqual(runs.sort(), ['a', 'b', 'c'], 'each runs once when shown');
  assert.deepEqual(page.armed(), [1000, 3000]);
});

test('pollers of one period set together share one timer and run in the order they were set', async () => {
  const page = fakePage();
  const timers = VT.create(page);
  const runs = [];
  const first = timers.setInterval(() => runs.push('tabs'), 1000);
  timers.setInterval(() => runs.push('blocks'), 1000);
  timers.setInterval(() => runs.push('home'), 1000);
  const note = timers.setInterval(() => runs.push('note'), 3000);
  assert.deepEqual(page.armed(), [1000, 3000]);
  for (const [id, fn] of page.intervals) if (page.periods.get(id) === 1000) fn();
  assert.deepEqual(runs, ['tabs', 'blocks', 'home'], 'one firing runs the period\'s pollers together');

  timers.clearInterval(first);
  assert.deepEqual(page.armed(), [1000, 3000], 'the timer stays while a poller of its period is left');
  runs.length = 0;
  page.fire();
  assert.deepEqual(runs, ['blocks', 'home', 'note']);
  timers.clearInterval(note);
  assert.deepEqual(page.armed(), [1000], 'the last poller of a period takes its timer with it');

  // Set in a later task (the readout's repeat, a second after the page set up): a timer of
  // its own, so its period counts from when it was set.
  await Promise.resolve();
  timers.setInterval(() => runs.push('later'), 1000);
  assert.deepEqual(page.armed(), [1000, 1000]);
});

test('a follower reads on its topics\' signal and when shown again, on no timer; without the signal, on its own period', async () => {
  const { fakeSignal, settle } = require('../fakes.js');
  const page = fakePage();
  const signal = fakeSignal();
  const timers = VT.create(Object.assign({}, page, { onChange: signal.onChange }));
  const runs = { shell: 0, theme: 0, slow: 0, timed: 0 };
  timers.follow(() => runs.shell++, 1000, ['shell', 'settings']);
  const theme = timers.follow(() => runs.theme++, 250, ['settings']);
  timers.follow(() => runs.slow++, 15000, ['shell']);
  // A fact no signal reaches, beside them.
  timers.setInterval(() => runs.timed++, 15000);
  assert.deepEqual(page.armed(), [15000], 'no timer but the plain one');

  const cases = [
    { step: 'the plain timer fires', act: () => page.fire(), want: { shell: 0, theme: 0, slow: 0, timed: 1 } },
    { step: 'the shell changed', act: () => signal.emit('shell'), want: { shell: 1, theme: 0, slow: 1, timed: 1 } },
    { step: 'the settings changed', act: () => signal.emit('settings'), want: { shell: 2, theme: 1, slow: 1, timed: 1 } },
    { step: 'a topic no one follows', act: () => signal.emit('edit'), want: { shell: 2, theme: 1, slow: 1, timed: 1 } },
    { step: 'hidden: the signal waits for the showing', act: () => { page.show(false); signal.emit('shell'); },
      want: { shell: 2, theme: 1, slow: 1, timed: 1 } },
    { step: 'hidden: no timer', act: () => assert.deepEqual(page.armed(), []), want: { shell: 2, theme: 1, slow: 1, timed: 1 } },
    { step: 'shown: everything read once, timer or not', act: () => page.show(true), want: { shell: 3, theme: 2, slow: 2, timed: 2 } },
    { step: 'a follower stopped hears no more', act: () => { timers.clearInterval(theme); signal.emit('settings'); },
      want: { shell: 4, theme: 2, slow: 2, timed: 2 } },
    { step: 'nor is it read when shown', act: () => { page.show(false); page.show(true); }, want: { shell: 5, theme: 2, slow: 3, timed: 3 } },
    { step: 'all stopped', act: () => { timers.stop(); signal.emit('shell'); page.show(false); page.show(true); },
      want: { shell: 5, theme: 2, slow: 3, timed: 3 } },
  ];
  for (const c of cases) {
    c.act();
    await settle();
    assert.deepEqual(runs, c.want, c.step);
  }
  assert.deepEqual(page.armed(), []);

  const plain = fakePage();
  const without = VT.create(plain);
  without.follow(() => {}, 1000, ['shell']);
  without.follow(() => {}, 250, ['settings']);
  assert.deepEqual(plain.armed(), [250, 1000], 'without the signal each keeps its period');
});
