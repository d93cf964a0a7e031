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
    setInterval: (fn) => { const id = page.nextId++; page.intervals.set(id, fn); return id; },
    clearInterval: (id) => { page.intervals.delete(id); },
    fire: () => { for (const fn of [...page.intervals.values()]) fn(); },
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
