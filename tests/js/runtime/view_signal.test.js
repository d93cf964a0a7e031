'use strict';
// An overlay's view loop with its process's change signal, on the test's clock: a save
// and a switch of the move mode reach the page at once, at rest nothing is asked, and the
// window shown again asks once; without the signal it asks on its timers as before.
const test = require('node:test');
const assert = require('node:assert/strict');

const { fakeClock, overlayDocument, fakeSignal, settle, asksAtRest } = require('../fakes.js');
const View = require('../../../ui/runtime/view_shared.js');

// A window of the overlay process: its settings (stamped), its move mode and the pause
// the test switches, every ask counted.
function startOverlay(options = {}) {
  const doc = overlayDocument();
  const clock = fakeClock();
  const signal = fakeSignal();
  const pauseListeners = [];
  const page = {
    doc, clock, signal, asks: [], stamp: 1, section: { rows: 3 }, editing: false, hidden: false, drawn: [],
    named: (n) => page.asks.filter((a) => a === n).length,
    show(visible) {
      page.hidden = !visible;
      for (const fn of [...pauseListeners]) fn(page.hidden);
    },
  };
  const invoke = (name, args) => {
    page.asks.push(name);
    if (name === 'settings_stamp') return Promise.resolve(page.stamp);
    if (name === 'read_section') return Promise.resolve(JSON.stringify(args.name === 'fixture' ? page.section : args.name === 'core' ? { port: 7200 } : {}));
    if (name === 'overlay_edit_state') return Promise.resolve(page.editing);
    return Promise.resolve(null);
  };
  const pause = {
    install() {}, paused: () => page.hidden, cap: (fn) => fn,
    onChange(fn) { pauseListeners.push(fn); return () => {}; },
  };
  const win = {
    __OMBRIK: { name: 'fixture' }, document: doc,
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval, clearInterval: clock.clearInterval,
    getComputedStyle: () => ({ marginRight: '0', marginBottom: '0' }),
  };
  function Socket() { this.close = () => {}; }
  page.loop = View.run({
    kind: 'fixture',
    build: (settings) => ({ view: { visible: true, show: true, why: '', scale: 1, opacity: 1, textScale: 1, rows: settings.rows }, colors: {} }),
    draw: (result) => { page.drawn.push(result.view.rows); },
    fit: () => {},
  }, {
    window: win, document: doc, invoke, now: clock.now, pause, WebSocket: Socket, i18n: {},
    onChange: options.signal === false ? undefined : signal.onChange,
  });
  return page;
}

test('a save and a switch of the move mode reach an overlay at their signal, with no read on a timer', async () => {
  const page = startOverlay();
  await settle();
  assert.equal(page.drawn[page.drawn.length - 1], 3);
  const cases = [
    { step: 'a save', act: () => { page.section = { rows: 5 }; page.stamp = 2; page.signal.emit('settings', 2); },
      want: () => assert.equal(page.drawn[page.drawn.length - 1], 5) },
    { step: 'move mode on', act: () => page.signal.emit('edit', 1), want: () => assert.equal(page.loop.state().editing, true) },
    { step: 'move mode off', act: () => page.signal.emit('edit', 0), want: () => assert.equal(page.loop.state().editing, false) },
  ];
  for (const c of cases) {
    const before = page.asks.length;
    c.act();
    await settle();
    c.want();
    assert.ok(page.asks.slice(before).every((a) => a !== 'overlay_edit_state'), c.step + ': the mode is not asked');
  }
});

test('an overlay at rest asks nothing with the signal; shown again it asks once; without the signal it polls', async () => {
  const perMinute = async (signal) => {
    const page = startOverlay({ signal });
    const all = await asksAtRest(page);
    return { page, all };
  };
  const rest = await perMinute(true);
  assert.equal(rest.all, 0, 'with the signal: ' + rest.all + ' asks a minute');
  // Hidden by hide all, the move mode switched and a save made meanwhile: shown again,
  // both are asked once and drawn.
  const page = rest.page;
  page.show(false);
  page.editing = true;
  page.section = { rows: 7 };
  page.stamp = 3;
  await settle();
  const before = page.asks.length;
  page.show(true);
  await settle();
  const asked = page.asks.slice(before);
  assert.deepEqual(['settings_stamp', 'overlay_edit_state'].map((n) => asked.filter((a) => a === n).length), [1, 1]);
  assert.equal(page.loop.state().editing, true);
  assert.equal(page.drawn[page.drawn.length - 1], 7);
  // Then nothing but the report of the picture the read changed, within the second.
  const after = page.asks.length;
  assert.equal(await asksAtRest(page), 1);
  assert.deepEqual(page.asks.slice(after), ['overlay_report']);
  assert.equal(await asksAtRest(page), 0, 'and then nothing');

  const polled = await perMinute(false);
  // The stamp and the move mode each at least once a second (a stamp asked while the last
  // is out waits for the next turn).
  assert.ok(polled.page.named('settings_stamp') >= 55, 'stamp asks: ' + polled.page.named('settings_stamp'));
  assert.ok(polled.page.named('overlay_edit_state') >= 55, 'mode asks: ' + polled.page.named('overlay_edit_state'));
});
