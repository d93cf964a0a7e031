'use strict';
// Home with the shell's change signal, on the test's clock, with the cards and the tab
// bar it mounts: a change the shell tells of (a child's state, move mode, a section
// saved) is shown at once, without a read on a timer, and what Home shows is read again
// when it is shown; at rest it asks nothing.
const test = require('node:test');
const assert = require('node:assert/strict');

const { fakeClock, fakeDocument, fakeSignal, settle, asksAtRest } = require('../fakes.js');
const VT = require('../../../ui/runtime/visible_timers.js');
const Changes = require('../../../ui/runtime/changes.js');
const Home = require('../../../ui/home/home.js');
const Tabs = require('../../../ui/settings/settings_tabs.js');
const DataBlocksHome = require('../../../ui/home/datablocks_home.js');
const CoreNote = require('../../../ui/settings/core_note.js');
const NewViewHome = require('../../../ui/home/newview_home.js');
const Copy = require('../../../ui/settings/copy_field.js');
const EngineerHome = require('../../../ui/home/engineer_home.js');
const ChatSoundHome = require('../../../ui/home/chat_sound_home.js');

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
    sections: { theme: {}, core: { port: 7700, wanted_port: 7700 }, newview: {}, chat: { sound: { beep_on: true } } },
    named: (n) => shell.asks.filter((a) => a === n).length,
    holding: false, held: [],  // get_state answers held back by the test
    flag: true,  // the Engineer switch, as the core's tool answers for it
  };
  const asked = (name, args) => {
    shell.asks.push(name);
    if (name === 'get_state') {
      const answer = JSON.stringify(shell.state);  // the state as it is when asked
      if (!shell.holding) return Promise.resolve(answer);
      return new Promise((resolve) => shell.held.push(() => resolve(answer)));
    }
    if (name === 'read_section') return Promise.resolve(JSON.stringify(shell.sections[args.name] || {}));
    if (name === 'engineer_call') return Promise.resolve(JSON.stringify({ ok: true, on: shell.flag, wanted: shell.flag }));
    return Promise.resolve(null);
  };
  // The page's one receiver over the shell's signal: Home's modules read through it.
  const changes = options.signal === false ? null : Changes.forDocument(signal.onChange, asked, doc);
  const invoke = changes ? changes.invoke : asked;
  const win = { innerWidth: 1000, addEventListener() {}, removeEventListener() {} };
  Home.start({
    document: doc, host, invoke, changes,
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    setInterval: clock.setInterval, clearInterval: clock.clearInterval, visibleTimers: VT, copy: Copy,
    tabs: { mount: (c) => Tabs.mount(Object.assign({ window: win, document: doc, storage: null, sessionStorage: null }, c)) },
    dataBlocksHome: DataBlocksHome, coreNote: CoreNote, newView: NewViewHome, engineerHome: EngineerHome,
    chatSoundHome: ChatSoundHome, chatBeep: () => Promise.resolve(true),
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
    { step: 'the core failed', topic: 'settings',
      change: () => { shell.sections.core = { engine: 'failed', engine_error: 'no python' }; },
      want: () => assert.equal(text(shell, 'core-note'), "Ombrik engine couldn't start: no python") },
    { step: 'the Engineer\'s window started', topic: 'shell',
      change: () => { shell.state.overlays.push({ name: 'ask_engineer', state: 'running', edit: false }); },
      want: () => assert.equal(text(shell, 'aetog'), 'Hide Ask the Engineer') },
    { step: 'the Engineer switched off by the core\'s tool', topic: 'engineer', change: () => { shell.flag = false; },
      want: () => assert.equal(shell.doc.getElementById('ae-flag').checked, false) },
    { step: 'beeps switched off on the settings page', topic: 'settings',
      change: () => { shell.sections.chat = { sound: { beep_on: false } }; },
      want: () => assert.equal(shell.doc.getElementById('chat-beep-home').checked, false) },
  ];
  for (const [i, c] of cases.entries()) {
    c.change();
    shell.signal.emit(c.topic, 2 + i);
    await settle();
    c.want();
  }
});

test('a change signalled while a read of the state is on its way shows once that read is answered', async () => {
  const shell = startHome();
  await settle();
  shell.holding = true;
  shell.signal.emit('shell', 2);  // a read goes out and is held, with the state before the change
  await settle();
  assert.ok(shell.held.length >= 1);
  shell.state.overlays[0].state = 'running';
  shell.signal.emit('shell', 3);
  await settle();
  shell.holding = false;
  while (shell.held.length) shell.held.shift()();
  await settle();
  assert.equal(text(shell, 'state-relative'), 'running');
});

test('a change no signal told of shows when Home is shown again, not on a timer', async () => {
  const shell = startHome();
  await settle();
  shell.state.overlays[0].state = 'running';
  shell.sections.core = { port: 7701, wanted_port: 7700 };
  shell.clock.advance(60000);
  await settle();
  assert.equal(text(shell, 'state-relative'), 'stopped', 'no read on a timer');
  shell.doc.show(false);
  shell.doc.show(true);
  await settle();
  assert.equal(text(shell, 'state-relative'), 'running', 'read when shown');
  assert.match(text(shell, 'core-note'), /^Port 7700 was in use/);
});

test('Home at rest asks nothing; without the signal it polls as before', async () => {
  const perMinute = async (signal) => {
    const shell = startHome({ signal });
    await settle();
    const before = shell.asks.length;
    const all = await asksAtRest(shell);
    const by = {};
    for (const a of shell.asks.slice(before)) by[a] = (by[a] || 0) + 1;
    return { all, by };
  };
  const cases = [
    { step: 'with the signal', signal: true, by: {} },
    { step: 'without it', signal: false, least: 150 },
  ];
  for (const c of cases) {
    const got = await perMinute(c.signal);
    if (c.by !== undefined) assert.deepEqual(got.by, c.by, c.step);
    if (c.least !== undefined) assert.ok(got.all >= c.least, c.step + ': ' + got.all + ' asks a minute');
  }
});
