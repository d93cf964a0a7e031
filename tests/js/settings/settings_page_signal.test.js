'use strict';
// A settings page opened from the shell, with the bridge's change signal, on the test's
// clock: the theme, the shell state and its tab bar are read when the shell tells of a
// change and on no timer, so a page left open asks nothing.
const test = require('node:test');
const assert = require('node:assert/strict');

const { fakeClock, fakeDocument, fakeSignal, settle, asksAtRest } = require('../fakes.js');
const Page = require('../../../ui/settings/settings_page.js');
const WindSettings = require('../../../ui/wind/wind_settings.js');

function openPage(options = {}) {
  const doc = fakeDocument();
  const clock = fakeClock();
  const signal = fakeSignal();
  const host = doc.createElement('div');
  host.id = 'rel-settings';
  doc.body.appendChild(host);
  const shell = {
    doc, clock, signal, asks: [], held: null,
    state: { overlays: [{ name: 'wind', state: 'stopped', edit: false }], settings: {} },
    theme: { accent: '#111111' },
    named: (n) => shell.asks.filter((a) => a === n).length,
  };
  const bridge = {
    invoke: (name, args) => {
      shell.asks.push(name);
      if (name === 'get_state' && shell.held === null && shell.named('get_state') === options.holdState) {
        return new Promise((resolve) => { shell.held = () => resolve(JSON.stringify(shell.state)); });
      }
      if (name === 'get_state') return Promise.resolve(JSON.stringify(shell.state));
      if (name === 'read_section') return Promise.resolve(JSON.stringify(args.name === 'theme' ? shell.theme : {}));
      return Promise.resolve(null);
    },
  };
  if (options.signal !== false) bridge.onChange = signal.onChange;
  const win = {
    OmbrikBridge: bridge, innerWidth: 1000, addEventListener() {}, removeEventListener() {},
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval,
    clearInterval: clock.clearInterval, requestAnimationFrame: (f) => clock.setTimeout(f, 16),
    WebSocket: function () { this.close = () => {}; },
  };
  shell.api = WindSettings.mount(Page, { document: doc, window: win, now: clock.now, storage: null });
  return shell;
}

const dotOn = (shell) => shell.api.tabs.bar.querySelector('#ovtab-wind').querySelector('.dot').classList.contains('on');

test('a settings page reads what the shell tells it changed at once, without a read on a timer', async () => {
  const shell = openPage();
  await shell.api.ready;
  await settle();
  const cases = [
    { step: 'the theme saved elsewhere', topic: 'settings', change: () => { shell.theme = { accent: '#222222' }; },
      want: () => assert.equal(shell.api.theme().accent, '#222222') },
    { step: 'its overlay started', topic: 'shell', change: () => { shell.state.overlays[0].state = 'running'; },
      want: () => assert.equal(dotOn(shell), true) },
    { step: 'another process\'s topic', topic: 'edit', change: () => { shell.state.overlays[0].state = 'stopped'; },
      want: () => assert.equal(dotOn(shell), true, 'nothing read') },
  ];
  for (const c of cases) {
    c.change();
    shell.signal.emit(c.topic, 2);
    await settle();
    c.want();
  }
});

test('a change signalled while the page loads is read once it has loaded', async () => {
  // The page's load has read the theme and asks the shell state (after the tab bar's
  // read of it) when the theme is saved elsewhere.
  const shell = openPage({ holdState: 2 });
  for (let i = 0; i < 50 && !shell.held; i++) await settle(1);
  assert.ok(shell.held, 'the load asks the shell state');
  shell.theme = { accent: '#333333' };
  shell.signal.emit('settings', 2);
  shell.held();
  await shell.api.ready;
  await settle();
  assert.equal(shell.api.theme().accent, '#333333');
});

test('a settings page at rest asks nothing; without the signal it polls as before', async () => {
  const perMinute = async (signal) => {
    const shell = openPage({ signal });
    await shell.api.ready;
    return asksAtRest(shell);
  };
  const cases = [
    { step: 'with the signal', signal: true, most: 0 },
    { step: 'without it', signal: false, least: 200 },
  ];
  for (const c of cases) {
    const asks = await perMinute(c.signal);
    if (c.most !== undefined) assert.ok(asks <= c.most, c.step + ': ' + asks + ' asks a minute');
    if (c.least !== undefined) assert.ok(asks >= c.least, c.step + ': ' + asks + ' asks a minute');
  }
});
