'use strict';
// The overlay panel with the shell's change signal, on the test's clock: a change the
// shell tells of is drawn at once, without waiting for a read on a timer, and the panel
// reads again when it is shown; at rest it asks nothing.
const test = require('node:test');
const assert = require('node:assert/strict');

const { fakeClock, fakeDocument, fakeSignal, settle, asksAtRest } = require('../fakes.js');
const Panel = require('../../../ui/panel/panel_view.js');
const L = require('../../../ui/panel/panel_logic.js');

const IDS = ['wrap', 'panel', 'title', 'move-all', 'hide-all', 'collapse', 'options', 'close', 'opts', 'opt-start',
  'opt-autohide', 'list', 'add-box', 'add', 'add-list'];

// The shell behind the panel: its model (changed by the test) with a generation, the
// theme, and every ask counted.
function fakeShell(doc, options = {}) {
  const clock = fakeClock();
  const signal = fakeSignal();
  for (const id of IDS) {
    const el = doc.createElement(id === 'opt-start' || id === 'opt-autohide' ? 'input' : 'div');
    el.id = id;
    doc.body.appendChild(el);
  }
  const shell = {
    clock, signal,
    model: { overlays: [{ name: 'relative', title: 'Relative', real: 'on', enabled: true, shown: true }], moving: false },
    gen: 1,
    theme: { accent: '#111111' },
    asks: [],
    set(patch) { Object.assign(shell.model, patch); shell.gen += 1; },
    named: (n) => shell.asks.filter((a) => a === n).length,
  };
  const invoke = (name, args) => {
    shell.asks.push(name);
    if (name === 'panel_state') {
      if (args && args.since === shell.gen) return Promise.resolve('');
      return Promise.resolve(JSON.stringify(Object.assign({ sig: shell.gen }, shell.model)));
    }
    if (name === 'read_section') return Promise.resolve(JSON.stringify(shell.theme));
    return Promise.resolve(null);
  };
  shell.env = {
    document: doc, invoke, now: clock.now, setTimeout: clock.setTimeout,
    setInterval: clock.setInterval, clearInterval: clock.clearInterval,
    onChange: options.signal === false ? undefined : signal.onChange,
  };
  return shell;
}

const lit = (doc) => doc.getElementById('move-all').classList.contains('lit');

test('a change the shell tells of is drawn at once, without a read on a timer', async () => {
  const doc = fakeDocument();
  const shell = fakeShell(doc);
  const applied = [];
  globalThis.OmbrikTheme = { resolve: (th) => th, apply: (d, scale, th) => applied.push(th.accent) };
  try {
    Panel.create(shell.env).start();
    await settle();
    const cases = [
      { step: 'move mode switched on', change: () => shell.set({ moving: true }), topic: 'shell',
        want: () => assert.equal(lit(doc), true) },
      { step: 'an overlay hidden', change: () => shell.set({ overlays: [{ name: 'relative', title: 'Relative', real: 'off' }] }),
        topic: 'shell', want: () => assert.match(doc.getElementById('list').children[0].children[0].className, /\boff\b/) },
      { step: 'hide all on', change: () => shell.set({ hidden_all: true }), topic: 'shell',
        want: () => assert.equal(doc.getElementById('hide-all').classList.contains('lit'), true) },
      { step: 'the theme changed', change: () => { shell.theme = { accent: '#222222' }; }, topic: 'settings',
        want: () => assert.deepEqual(applied.slice(-1), ['#222222']) },
      { step: 'a section saved that the panel shows', change: () => shell.set({ at_start: false }), topic: 'settings',
        want: () => assert.equal(doc.getElementById('opt-start').checked, false) },
      { step: 'another process\'s topic: nothing read', change: () => {}, topic: 'edit', asks: 0,
        want: () => {} },
    ];
    for (const c of cases) {
      const before = shell.asks.length;
      c.change();
      shell.signal.emit(c.topic, 2);
      await settle();
      c.want();
      if (c.asks !== undefined) assert.equal(shell.asks.length - before, c.asks, c.step + ': asks');
      const reads = shell.asks.slice(before).filter((a) => a === 'panel_state' || a === 'read_section');
      assert.ok(reads.length <= 2, c.step + ': one read of each');
    }
  } finally {
    delete globalThis.OmbrikTheme;
  }
});

test('a change no signal told of is drawn when the panel is shown again, not on a timer', async () => {
  const doc = fakeDocument();
  const shell = fakeShell(doc);
  Panel.create(shell.env).start();
  await settle();
  shell.set({ moving: true });
  shell.clock.advance(60000);
  await settle();
  assert.equal(lit(doc), false, 'no read on a timer');
  doc.show(false);
  doc.show(true);
  await settle();
  assert.equal(lit(doc), true, 'read when shown');
});

test('a change signalled while a row is dragged is read when the drag ends', async () => {
  const doc = fakeDocument();
  const shell = fakeShell(doc);
  shell.model.overlays.push({ name: 'standings', title: 'Standings', real: 'on', enabled: true, shown: true });
  shell.gen += 1;
  Panel.create(shell.env).start();
  await settle();
  const grip = doc.getElementById('list').children[0].querySelector('.grip');
  grip.fire('pointerdown');
  shell.set({ moving: true });
  shell.signal.emit('shell', 2);
  await settle();
  assert.equal(lit(doc), false, 'not drawn under the drag');
  grip.parentNode.parentNode.fire('pointerup');
  await settle();
  assert.equal(lit(doc), true, 'read once the row is let go');
});

test('at rest the panel asks nothing; without the signal it polls as before', async () => {
  const perMinute = async (signal) => {
    const shell = fakeShell(fakeDocument(), { signal });
    Panel.create(shell.env).start();
    return { all: await asksAtRest(shell) };
  };
  const cases = [
    { step: 'with the signal', signal: true, most: 0 },
    { step: 'without it', signal: false, least: 240 },
  ];
  for (const c of cases) {
    const got = await perMinute(c.signal);
    if (c.most !== undefined) assert.ok(got.all <= c.most, c.step + ': ' + got.all + ' asks a minute');
    if (c.least !== undefined) assert.ok(got.all >= c.least, c.step + ': ' + got.all + ' asks a minute');
  }
});

test('the panel hides itself when its time comes after the last use, with no read to check it', async () => {
  const doc = fakeDocument();
  const shell = fakeShell(doc);
  shell.model.auto_hide = true;
  Panel.create(shell.env).start();
  await settle();
  const closes = () => shell.named('panel_close');
  const cases = [
    { step: 'used just before the time', advance: L.HIDE_MS - 100, act: () => doc.getElementById('panel').fire('click'),
      closes: 0 },
    { step: 'the first time passes, the use counts', advance: 200, closes: 0 },
    { step: 'hovered past the time', advance: 0, act: () => doc.getElementById('panel').fire('pointerenter'), closes: 0 },
    { step: 'still hovered', advance: L.HIDE_MS * 2, closes: 0 },
    { step: 'left, then not used', advance: 0, act: () => doc.getElementById('panel').fire('pointerleave'), closes: 0 },
    { step: 'just before the time', advance: L.HIDE_MS - 1, closes: 0 },
    { step: 'the time', advance: 1, closes: 1 },
    { step: 'hidden stays hidden', advance: L.HIDE_MS * 3, closes: 1 },
  ];
  for (const c of cases) {
    shell.clock.advance(c.advance);
    if (c.act) c.act();
    await settle();
    assert.equal(closes(), c.closes, c.step);
  }
  assert.ok(shell.named('panel_state') <= 8, 'no read to check the time: ' + shell.named('panel_state'));
});
