'use strict';
// Home with the shell's change signal, on the test's clock, with the cards and the tab
// bar it mounts: a change the shell tells of (a child's state, move mode, a section
// saved) is shown at once, without a read on a timer; the timers are only a 5 s safety
// net, so Home at rest asks next to nothing.
const test = require('node:test');
const assert = require('node:assert/strict');

const { fakeClock, fakeDocument, fakeSignal, settle, asksAtRest } = require('../fakes.js');
const VT = require('../../../ui/runtime/visible_timers.js');
const SharedReads = require('../../../ui/runtime/shared_reads.js');
const Home = require('../../../ui/home/home.js');
const Tabs = require('../../../ui/settings/settings_tabs.js');
const DataBlocksHome = require('../../../ui/home/datablocks_home.js');
const CoreNote = require('../../../ui/settings/core_note.js');
const NewViewHome = require('../../../ui/home/newview_home.js');
const Copy = require('../../../ui/settings/copy_field.js');

// The shell behind Home: its state and sections (changed by the test), every ask counted.
function startHome(options = {}) {
  const doc = fakeDocument();
  const clock = fakeClock();
  const signal = fakeSignal();
  const host = doc.createElement('div');
  host.id = 'home';
  doc.body.appendChild(host);
  const shell = {
    doc, clock, signal, asks: [],
    state: {
      version: '1.0', settings_status: 'loaded', log_file: 'shell.log', hotkeys: {}, settings: { datablocks_enabled: false },
      overlays: [{ name: 'relative', state: 'stopped', edit: false }, { name: 'datablocks_b1', state: 'stopped', edit: false }],
    },
    sections: { theme: {}, core: { port: 7700, wanted_port: 7700 }, newview: {} },
    named: (n) => shell.asks.filter((a) => a === n).length,
  };
  const invoke = SharedReads.wrap((name, args) => {
    shell.asks.push(name);
    if (name === 'get_state') return Promise.resolve(JSON.stringify(shell.state));
    if (name === 'read_section') return Promise.resolve(JSON.stringify(shell.sections[args.name] || {}));
    return Promise.resolve(null);
  });
  const win = { innerWidth: 1000, addEventListener() {}, removeEventListener() {} };
  Home.start({
    document: doc, host, invoke, onChange: options.signal === false ? undefined : signal.onChange,
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    setInterval: clock.setInterval, clearInterval: clock.clearInterval, visibleTimers: VT, copy: Copy,
    tabs: { mount: (c) => Tabs.mount(Object.assign({ window: win, document: doc, storage: null, sessionStorage: null }, c)) },
    dataBlocksHome: DataBlocksHome, coreNote: CoreNote, newView: NewViewHome,
  });
  return shell;
}

const text = (shell, id) => shell.doc.getElementById(id).textContent;

test('a change the shell tells of shows on Home at once, without a read on a timer', async () => {
  const shell = startHome();
  await settle();
  const cases = [
    { step: 'an overlay started', topic: 'shell', change: () => { shell.state.overlays[0].state = 'running'; },
      want: () => assert.equal(text(shell, 'state-relative'), 'running') },
    { step: 'move mode switched on', topic: 'shell', change: () => { shell.state.overlays[0].edit = true; },
      want: () => assert.equal(text(shell, 'move-all'), 'Done moving (all overlays)') },
    { step: 'a data block started', topic: 'shell', change: () => { shell.state.overlays[1].state = 'running'; },
      want: () => assert.equal(text(shell, 'datablocks-status'), '1 on') },
    { step: 'hide all on', topic: 'shell', change: () => { shell.state.hidden_all = true; },
      want: () => assert.equal(text(shell, 'hide-all'), 'Show all overlays') },
    { step: 'the core took another port', topic: 'settings', change: () => { shell.sections.core = { port: 7701, wanted_port: 7700 }; },
      want: () => assert.match(text(shell, 'core-note'), /^Port 7700 was in use/) },
    { step: 'the core failed', topic: 'shell',
      change: () => { shell.sections.core = { engine: 'failed', engine_error: 'no python' }; },
      want: () => assert.equal(text(shell, 'core-note'), "Ombrik engine couldn't start: no python") },
  ];
  for (const c of cases) {
    c.change();
    shell.signal.emit(c.topic, 2);
    await settle();
    c.want();
  }
});

test('what no signal reaches shows on Home within the 5 s safety net', async () => {
  const shell = startHome();
  await settle();
  shell.state.overlays[0].state = 'running';
  shell.clock.advance(4999);
  await settle();
  assert.equal(text(shell, 'state-relative'), 'stopped', 'not read before 5 s');
  shell.clock.advance(1);
  await settle();
  assert.equal(text(shell, 'state-relative'), 'running', 'read at 5 s');
});

test('Home at rest asks only on its safety nets; without the signal it polls as before', async () => {
  const perMinute = (signal) => asksAtRest(startHome({ signal }));
  // Home's state and the Data Blocks card and tab bar's reads of it go out together;
  // the theme, the core's section and the New view's are one read each per 5 s.
  const cases = [
    { step: 'with the signal', signal: true, most: 48 },
    { step: 'without it', signal: false, least: 150 },
  ];
  for (const c of cases) {
    const asks = await perMinute(c.signal);
    if (c.most !== undefined) assert.ok(asks <= c.most, c.step + ': ' + asks + ' asks a minute');
    if (c.least !== undefined) assert.ok(asks >= c.least, c.step + ': ' + asks + ' asks a minute');
  }
});
