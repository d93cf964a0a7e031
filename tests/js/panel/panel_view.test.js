'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');

const Panel = require('../../../ui/panel/panel_view.js');

// The panel window's document: elements that take listeners, a visibility the test
// switches, and interval timers it fires by hand.
function fakeWindow(hidden) {
  const listeners = [];
  const el = () => ({ addEventListener() {}, appendChild() {}, style: {}, classList: { add() {}, remove() {} } });
  const win = {
    calls: [],
    intervals: new Map(),
    nextId: 1,
    document: {
      hidden,
      visibilityState: hidden ? 'hidden' : 'visible',
      getElementById: el,
      addEventListener: (type, fn) => { if (type === 'visibilitychange') listeners.push(fn); },
      removeEventListener() {},
    },
    invoke: (name) => {
      win.calls.push(name);
      // Nothing new, and the theme unread: the page draws nothing.
      return name === 'panel_state' ? Promise.resolve('') : Promise.reject(new Error('no theme'));
    },
    setTimeout: () => 0,
    setInterval: (fn, ms) => { const id = win.nextId++; win.intervals.set(id, { fn, ms }); return id; },
    clearInterval: (id) => { win.intervals.delete(id); },
    fire: () => { for (const t of [...win.intervals.values()]) t.fn(); },
    armed: () => [...win.intervals.values()].map((t) => t.ms).sort((a, b) => a - b),
    show: (visible) => {
      win.document.hidden = !visible;
      win.document.visibilityState = visible ? 'visible' : 'hidden';
      for (const fn of [...listeners]) fn();
    },
  };
  return win;
}

test('a hidden panel window polls nothing; shown, it reads at once and then on its periods', async () => {
  const win = fakeWindow(true);
  Panel.create(win).start();
  await new Promise((r) => setImmediate(r));
  const count = () => ({
    state: win.calls.filter((n) => n === 'panel_state').length,
    theme: win.calls.filter((n) => n === 'read_section').length,
  });
  // The first reads at start, as the page loads behind the hidden window.
  const cases = [
    { step: 'hidden at start', act: () => {}, armed: [], calls: { state: 1, theme: 1 } },
    { step: 'hidden ticks', act: () => { win.fire(); win.fire(); }, armed: [], calls: { state: 1, theme: 1 } },
    { step: 'shown', act: () => win.show(true), armed: [250, 3000], calls: { state: 2, theme: 2 } },
    { step: 'a tick shown', act: () => win.fire(), armed: [250, 3000], calls: { state: 3, theme: 3 } },
    { step: 'hidden again', act: () => win.show(false), armed: [], calls: { state: 3, theme: 3 } },
  ];
  for (const c of cases) {
    c.act();
    await new Promise((r) => setImmediate(r));
    assert.deepEqual(win.armed(), c.armed, c.step + ': timers');
    assert.deepEqual(count(), c.calls, c.step + ': reads');
  }
});

test('the colours are worked out again only when the theme text changed', async () => {
  const win = fakeWindow(false);
  let answer = '';
  win.invoke = (name) => Promise.resolve(name === 'panel_state' ? '' : answer);
  const resolved = [];
  globalThis.OmbrikTheme = { resolve: (th) => { resolved.push(th.accent); return {}; }, apply() {} };
  try {
    const panel = Panel.create(win);
    const cases = [
      { step: 'first read', theme: '{"accent":"#111111"}', act: () => panel.start(), resolved: ['#111111'] },
      { step: 'the same text', theme: '{"accent":"#111111"}', act: () => panel.wake(), resolved: ['#111111'] },
      { step: 'a new colour', theme: '{"accent":"#222222"}', act: () => panel.wake(), resolved: ['#111111', '#222222'] },
      { step: 'the first text back', theme: '{"accent":"#111111"}', act: () => panel.wake(),
        resolved: ['#111111', '#222222', '#111111'] },
    ];
    for (const c of cases) {
      answer = c.theme;
      c.act();
      await new Promise((r) => setImmediate(r));
      assert.deepEqual(resolved, c.resolved, c.step);
    }
  } finally {
    delete globalThis.OmbrikTheme;
  }
});
