'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const Streaming = require(path.join(UI, 'stream/streaming.js'));
const Tabs = require(path.join(UI, 'settings/settings_tabs.js'));
const { fakeClock, fakeBridge, fakeSettings } = require('../fakes.js');

// Just enough of a document for the tab's own elements.
class El {
  constructor(tag) {
    this.tagName = tag;
    this.children = [];
    this.id = '';
    this.className = '';
    this.textContent = '';
    this.hidden = false;
    this.on = {};
    const names = new Set();
    this.classList = {
      add: (c) => names.add(c), contains: (c) => names.has(c),
      toggle: (c, on) => (on ? names.add(c) : names.delete(c)),
    };
  }
  appendChild(c) { this.children.push(c); return c; }
  removeChild(c) { this.children.splice(this.children.indexOf(c), 1); return c; }
  get firstChild() { return this.children[0] || null; }
  addEventListener(type, fn) { this.on[type] = fn; }
  click() { return this.on.click(); }
  find(id) {
    if (this.id === id) return this;
    for (const c of this.children) { const f = c.find(id); if (f) return f; }
    return null;
  }
}

function page(sections, core) {
  const clock = fakeClock();
  const settings = fakeSettings(sections);
  const bridge = fakeBridge(Object.assign({ open_obs_page: true }, settings.answers));
  const host = new El('div');
  const doc = { createElement: (t) => new El(t), getElementById: (id) => host.find(id) };
  const copy = {
    field: (d, url, id) => {
      const input = new El('input');
      input.id = id;
      input.value = url;
      const row = new El('div');
      row.appendChild(input);
      return { row, input, set: (u) => { input.value = u; } };
    },
  };
  const fetched = [];
  const fetch = (url) => {
    fetched.push(url);
    const answer = core.answers(url);
    return answer ? Promise.resolve({ ok: true, json: () => Promise.resolve(answer) }) : Promise.reject(new Error('refused'));
  };
  const tab = Streaming.mount(host, { document: doc, invoke: bridge.invoke, fetch, now: clock.now, setInterval: clock.setInterval,
    clearInterval: clock.clearInterval, copy });
  const settle = async () => { for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r)); };
  const urls = () => host.find('streaming-rows').children.map((r) => r.find('obs-url-' + r.id.slice(4)).value);
  return { clock, settings, bridge, host, tab, settle, urls, fetched };
}

test('the rows follow the core port within one check, and a failed read keeps the last port', async () => {
  const core = { answers: (url) => (url.endsWith('/ombrik/section/theme') ? {} : { status: {} }) };
  const p = page({ core: { port: 8776, engine: 'running' } }, core);
  await p.settle();
  assert.deepEqual(p.urls(), Tabs.obsRows(8776).map((r) => r.url));
  assert.equal(p.host.find('obs-size-chat-vertical').textContent, '1080 x 1920');
  assert.equal(p.host.find('streaming-core-down').hidden, true);

  p.settings.sections.core = { port: 9100, engine: 'running' };
  p.clock.advance(Streaming.CHECK_MS);
  await p.settle();
  assert.deepEqual(p.urls(), Tabs.obsRows(9100).map((r) => r.url));
  assert.ok(p.fetched.includes('http://127.0.0.1:9100/ombrik/section/theme'));

  // A field's own text is what "Open in browser" sends.
  p.host.find('obs-url-relative').value = 'http://127.0.0.1:9100/relative.html?layout=x';
  p.host.find('obs-open-relative').click();
  await p.settle();
  assert.deepEqual(p.bridge.named('open_obs_page').map((c) => c.args), [{ url: 'http://127.0.0.1:9100/relative.html?layout=x' }]);

  // The core stops answering and its section can no longer be read: the port stays, the warning shows.
  core.answers = () => null;
  p.settings.answers.read_section = () => { throw new Error('gone'); };
  p.clock.advance(Streaming.CHECK_MS);
  await p.settle();
  assert.deepEqual(p.urls().slice(1), Tabs.obsRows(9100).slice(1).map((r) => r.url));
  assert.equal(p.host.find('obs-url-relative').value, 'http://127.0.0.1:9100/relative.html?layout=x', 'not rebuilt');
  const warn = p.host.find('streaming-core-down');
  assert.equal(warn.hidden, false);
  assert.equal(warn.textContent, Streaming.coreDown(9100));
  p.tab.stop();
  assert.equal(p.clock.pending(), 0);
});

test('the TikTok events app row: the reported state, or whether the engine is down', () => {
  const cases = [
    [{ tiktok: { app: 'running' } }, 'running', 'TikFinity running'],
    [{ tiktok: { app: 'not running' } }, 'running', 'TikFinity not running'],
    [{ tiktok: { app: 'not found' } }, 'running', 'TikFinity not found - set path'],
    [{ tiktok: { app: 'constructor' } }, 'running', ''],
    [{}, 'running', ''],
    [null, 'failed', 'Engine not running'],
    [null, 'starting', 'Engine not running'],
    [null, 'running', ''],
  ];
  for (const [status, engine, want] of cases) assert.equal(Streaming.appText(status, engine), want, JSON.stringify([status, engine]));
});

test('"Open TikFinity" saves the whole tiktok object back with the nudge, only while the engine runs', async () => {
  const core = { answers: () => ({ status: { tiktok: { app: 'running' } } }) };
  const tiktok = { tikfinity_path: 'C:\\TikFinity.exe', tikfinity_auto: false, tikfinity_port: 21213 };
  const p = page({ core: { port: 8775, engine: 'starting' }, chat: { layout: 'side', tiktok } }, core);
  await p.settle();
  assert.equal(p.host.find('streaming-app-status').textContent, 'TikFinity running');
  p.host.find('streaming-tikfinity-open').click();
  await p.settle();
  assert.equal(p.host.find('streaming-app-status').textContent, 'Engine not running');
  assert.equal(p.bridge.named('save_section').length, 0);

  p.settings.sections.core.engine = 'running';
  p.clock.advance(Streaming.CHECK_MS);
  await p.settle();
  p.host.find('streaming-tikfinity-open').click();
  await p.settle();
  assert.deepEqual(p.settings.sections.chat,
    { layout: 'side', tiktok: Object.assign({}, tiktok, { tikfinity_open: String(p.clock.now()) }) });
});

// The shell's test reads the same fixture and checks that open_obs_page accepts each.
test('the OBS address fixture is the Streaming tab\'s own list', () => {
  const fixture = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'fixtures', 'obs_addresses.json'), 'utf8'));
  assert.deepEqual(fixture.urls, Tabs.obsRows(fixture.port).map((r) => r.url));
});

test('the Stream Overlays settings\' OBS address carries the page size unless it is 16:9', () => {
  const Obs = require(path.join(UI, 'stream/stream_settings_obs.js'));
  const cases = [
    ['16x9', 8775, 'http://127.0.0.1:8775/stream_overlays.html', '1920 x 1080'],
    ['21x9_1440', 8776, 'http://127.0.0.1:8776/stream_overlays.html?aspect=21x9_1440', '3440 x 1440'],
    ['9x16', 8775, 'http://127.0.0.1:8775/stream_overlays.html?aspect=9x16', '1080 x 1920'],
    ['unknown', 8775, 'http://127.0.0.1:8775/stream_overlays.html', '1920 x 1080'],
  ];
  for (const [aspect, port, url, size] of cases) {
    assert.equal(Obs.address(port, aspect), url, aspect);
    assert.equal(Obs.sizeText(aspect), size, aspect);
  }
  assert.equal(Obs.portOf({ port: '9001' }), 9001);
  assert.equal(Obs.portOf(null), 8775);
});
