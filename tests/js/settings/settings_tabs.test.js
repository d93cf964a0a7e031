'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const OmbrikTabs = require(path.join(__dirname, '..', '..', '..', 'ui', 'settings/settings_tabs.js'));

// The address the OBS opener accepts: loopback, a 1-5 digit port, a flat lower-case
// page, at most one layout= or aspect= parameter.
const OBS_RULE = /^http:\/\/127\.0\.0\.1:\d{1,5}\/[a-z._]{1,}\.html(\?(layout|aspect)=[A-Za-z0-9=_]*)?$/;

test('obsRows: every OBS address in build order, the vertical chat right after the chat', () => {
  const rows = OmbrikTabs.obsRows('8776');
  const ids = rows.map((r) => r.id);
  const chat = ids.indexOf('chat');
  assert.deepEqual(rows[chat + 1], {
    name: 'chat', id: 'chat-vertical', title: 'Multi Chat (vertical)', desc: OmbrikTabs.OBS.chat.desc,
    url: 'http://127.0.0.1:8776/chat.html?layout=vertical', w: 1080, h: 1920,
  });
  assert.equal(rows[0].url, 'http://127.0.0.1:8776/relative.html');
  const built = OmbrikTabs.OVERLAYS.map((o) => o.name).filter((n) => n !== 'datablocks' && n !== 'incidents');
  assert.deepEqual(ids.filter((id) => id !== 'chat-vertical'), built, 'overlays without an OBS page have no row');
  for (const r of rows) {
    assert.match(r.url, OBS_RULE);
    assert.ok(r.url.slice(r.url.indexOf('/', 7) + 1).split('?')[0].length > 5, r.url);
    assert.ok(r.w > 0 && r.h > 0 && r.desc, r.id);
  }
});

test('obsRows: a port that is not a usable number gives 8775', () => {
  const cases = [[8776, 8776], ['8776', 8776], [undefined, 8775], ['abc', 8775], ['12.5', 8775], [NaN, 8775],
    [0, 8775], [70000, 8775], ['', 8775], [null, 8775]];
  for (const [port, want] of cases) {
    assert.equal(OmbrikTabs.obsRows(port)[0].url, `http://127.0.0.1:${want}/relative.html`, String(port));
  }
});

test('cycle: Ctrl+Tab and Ctrl+Shift+Tab in build order, wrapping; Home goes to the remembered tab', () => {
  const cases = [
    ['relative', 1, {}, 'standings'],
    ['relative', -1, {}, 'home'],
    ['heartrate', 1, {}, 'streaming'],
    ['heartrate', 1, { ask: true }, 'ask_engineer'],
    ['streaming', 1, {}, 'home'],
    ['home', -1, {}, 'streaming'],
    ['home', 1, {}, 'relative'],
    ['home', 1, { remembered: 'flag' }, 'flag'],
    ['home', -1, { remembered: 'flag' }, 'streaming'],
    ['home', 1, { remembered: 'nope' }, 'relative'],
    ['home', 1, { remembered: 'ask_engineer' }, 'relative'],
    ['fuel', 1, { remembered: 'delta' }, 'flag'],
  ];
  for (const [current, dir, opts, want] of cases) {
    assert.equal(OmbrikTabs.cycle(current, dir, opts), want, `${current} ${dir} ${JSON.stringify(opts)}`);
  }
});

const SPANISH = {
  home: 'Inicio', relative: 'Relativo', standings: 'Clasificación', fuel: 'Combustible', flag: 'Bandera',
  tiktok: 'Directo de TikTok', chat: 'Multichat', stream_overlays: 'Overlays de stream', delta: 'Delta',
  battle: 'Tarjeta de batalla', wind: 'Viento', trackmap: 'Mapa del circuito', telemetry: 'Telemetría',
  datablocks: 'Bloques de datos', pitlimiter: 'Limitador de pit', incidents: 'Registro de incidentes',
  rejoin: 'Reincorporación', blindspot: 'Ángulo muerto', abs: 'ABS', pitdash: 'Pit Dash',
  trackstatus: 'Estado de la pista', radio: 'Quién habla', gforce: 'Fuerza G', heartrate: 'Ritmo cardíaco',
  streaming: 'Streaming',
};

test('in Spanish the tabs sort by their Spanish labels while Ctrl+Tab keeps the build order', () => {
  const shown = OmbrikTabs.displayOrder(OmbrikTabs.tabs(), (t) => SPANISH[t.name], 'es').map((t) => t.name);
  assert.deepEqual(shown.slice(0, 6), ['home', 'abs', 'blindspot', 'flag', 'datablocks', 'standings']);
  assert.equal(shown.length, OmbrikTabs.tabs().length);
  const english = OmbrikTabs.displayOrder(OmbrikTabs.tabs(), (t) => t.title, 'en').map((t) => t.name);
  assert.deepEqual(english.slice(0, 4), ['home', 'abs', 'battle', 'blindspot']);
  assert.notDeepEqual(shown, english);
  assert.equal(OmbrikTabs.cycle('fuel', 1), 'flag');
  assert.equal(OmbrikTabs.cycle('flag', -1), 'fuel');

  // The page language's collation: ñ is a letter of its own in Spanish only.
  const two = [{ name: 'a', title: 'Ñu' }, { name: 'b', title: 'Nz' }];
  assert.deepEqual(OmbrikTabs.displayOrder(two, (t) => t.title, 'es').map((t) => t.name), ['b', 'a']);
  assert.deepEqual(OmbrikTabs.displayOrder(two, (t) => t.title, 'en').map((t) => t.name), ['a', 'b']);
  // Numbers by value; equal labels keep build order.
  const nums = [{ name: 'x', title: 'Tab 10' }, { name: 'y', title: 'Tab 9' }, { name: 'z', title: 'tab 9' }];
  assert.deepEqual(OmbrikTabs.displayOrder(nums, (t) => t.title, 'en').map((t) => t.name), ['y', 'z', 'x']);
});

test('lastTab: only names of the tab list count', () => {
  const store = (v) => ({ getItem: (k) => (k === OmbrikTabs.TAB_KEY ? v : null) });
  const cases = [['flag', 'flag'], ['ask_engineer', 'ask_engineer'], ['streaming', 'streaming'], ['nope', null],
    ['home', null], [null, null]];
  for (const [saved, want] of cases) assert.equal(OmbrikTabs.lastTab(store(saved)), want, String(saved));
  assert.equal(OmbrikTabs.lastTab({ getItem: () => { throw new Error('denied'); } }), null);
});
