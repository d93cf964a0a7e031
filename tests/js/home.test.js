'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const OmbrikHome = require(path.join(__dirname, '..', '..', 'ui', 'home.js'));

test('rows of a state', () => {
  const cases = [
    { state: null, rows: [] },
    { state: { overlays: 'x' }, rows: [] },
    {
      state: { overlays: [
        { name: 'core', state: 'running', pid: 12, restarts: 0 },
        { name: 'test', state: 'restarting', pid: null, restarts: 2 },
        { name: 'fuel', state: 'stopped', pid: null, restarts: 1 },
        { state: 'running' },
      ] },
      rows: [
        { name: 'core', state: 'running', detail: 'pid 12', running: true },
        { name: 'test', state: 'restarting', detail: '2 restarts', running: false },
        { name: 'fuel', state: 'stopped', detail: '1 restart', running: false },
      ],
    },
  ];
  for (const c of cases) assert.deepEqual(OmbrikHome.rows(c.state), c.rows);
});

test('state text that is not an object counts as none', () => {
  assert.equal(OmbrikHome.parseState(''), null);
  assert.equal(OmbrikHome.parseState('nope'), null);
  assert.equal(OmbrikHome.parseState('3'), null);
  assert.deepEqual(OmbrikHome.parseState('{"a":1}'), { a: 1 });
});

// A tiny document: elements by id, made elements, text only.
function fakeDocument() {
  const made = [];
  const el = (id) => ({
    id, textContent: '', children: [], disabled: false, listeners: {},
    get firstChild() { return this.children[0] || null; },
    appendChild(c) { this.children.push(c); return c; },
    removeChild(c) { this.children.splice(this.children.indexOf(c), 1); },
    addEventListener(type, fn) { this.listeners[type] = fn; },
  });
  const byId = { 'overlay-rows': el('overlay-rows'), 'settings-status': el('settings-status'),
                 'overlay-count': el('overlay-count'), 'quit-all': el('quit-all'), message: el('message') };
  return {
    hidden: false, visibilityState: 'visible', byId, made,
    getElementById: (id) => byId[id] || null,
    createElement: (tag) => { const e = el(tag); made.push(e); return e; },
  };
}

test('polls get_state, shows names as text and quits on the button', async () => {
  const doc = fakeDocument();
  const calls = [];
  const name = '<img src=x onerror=alert(1)>';
  const invoke = (cmd) => {
    calls.push(cmd);
    if (cmd === 'get_state') {
      return Promise.resolve(JSON.stringify({ settings_status: 'loaded', overlays: [
        { name: 'core', state: 'running', pid: 5, restarts: 0 }, { name, state: 'gave_up', pid: null, restarts: 5 },
        { name: 'fuel', state: 'stopped', pid: null, restarts: 0 },
      ] }));
    }
    return Promise.resolve(null);
  };
  let ticks = null;
  const stop = OmbrikHome.start({ invoke, document: doc, setInterval: (fn) => { ticks = fn; return 1; },
                                  clearInterval: () => { ticks = null; } });
  await new Promise((r) => setImmediate(r));
  const body = doc.byId['overlay-rows'];
  assert.equal(body.children.length, 2, 'stopped children are not listed');
  assert.deepEqual(body.children[1].children.map((td) => td.textContent), [name, 'gave_up', '5 restarts']);
  assert.equal(doc.byId['settings-status'].textContent, 'loaded');
  assert.equal(doc.byId['overlay-count'].textContent, '1 running');
  ticks();
  await new Promise((r) => setImmediate(r));
  assert.equal(calls.filter((c) => c === 'get_state').length, 2);
  assert.equal(body.children.length, 2, 'a new answer replaces the rows');

  doc.byId['quit-all'].listeners.click();
  assert.equal(calls[calls.length - 1], 'quit_all');
  assert.equal(doc.byId['quit-all'].disabled, true);
  stop();
  assert.equal(ticks, null);
});

test('without a bridge nothing starts', () => {
  const doc = fakeDocument();
  const stop = OmbrikHome.start({ document: doc, setInterval: () => assert.fail('no poll') });
  stop();
});

const OmbrikMigrate = require(path.join(__dirname, '..', '..', 'ui', 'settings_migrate.js'));
const { fakeBridge, fakeSettings } = require('./fakes.js');

async function settle(cond) {
  for (let i = 0; i < 200 && !cond(); i++) await new Promise((r) => setImmediate(r));
}

test('at launch the fresh-install stamp runs first, then the migrations; a change is said', async () => {
  const cases = [
    { run: { ok: true, changed: true }, said: OmbrikMigrate.MESSAGE },
    { run: { ok: false, changed: true }, said: OmbrikMigrate.MESSAGE },
    { run: { ok: true, changed: false }, said: '' },
  ];
  for (const c of cases) {
    const doc = fakeDocument();
    const order = [];
    let stamped;
    const migrate = {
      MESSAGE: OmbrikMigrate.MESSAGE,
      stampFresh: () => { order.push('stamp'); return new Promise((r) => { stamped = r; }); },
      run: () => { order.push('run'); return Promise.resolve(c.run); },
    };
    const stop = OmbrikHome.start({ invoke: () => Promise.resolve(null), document: doc, migrate,
                                    setInterval: () => 1, clearInterval: () => {} });
    await settle(() => false);
    assert.deepEqual(order, ['stamp'], 'the migrations wait for the stamp');
    stamped(true);
    await settle(() => order.length === 2 && doc.byId.message.textContent !== '');
    assert.deepEqual(order, ['stamp', 'run']);
    assert.equal(doc.byId.message.textContent, c.said, JSON.stringify(c.run));
    stop();
  }
});

test('Home moves old colours of a real settings store into the theme', async () => {
  const store = fakeSettings({ fuel: { colors_mode: 'override', colors: { accent: '#FF0000' } } });
  const bridge = fakeBridge(Object.assign({ get_state: JSON.stringify({ fresh_install: false }) }, store.answers));
  const doc = fakeDocument();
  const stop = OmbrikHome.start({ invoke: bridge.invoke, document: doc, migrate: OmbrikMigrate,
                                  setInterval: () => 1, clearInterval: () => {} });
  await settle(() => doc.byId.message.textContent !== '');
  assert.equal(doc.byId.message.textContent, OmbrikMigrate.MESSAGE);
  assert.deepEqual(store.sections.fuel, {});
  assert.ok(store.sections.theme.themes.length === 1, JSON.stringify(store.sections.theme));
  stop();
});
