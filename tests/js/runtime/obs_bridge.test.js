'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');

const Obs = require('../../../ui/runtime/obs_bridge.js');

// The page's fetch, answering from `routes` (path -> {status, body} or a thrown error).
function fakeFetch(routes) {
  const asked = [];
  function f(url, init) {
    asked.push({ url, init });
    const r = routes[url];
    if (r instanceof Error) return Promise.reject(r);
    if (!r) return Promise.resolve({ ok: false, status: 404, text: () => Promise.resolve('not found') });
    return Promise.resolve({ ok: r.status === 200, status: r.status, text: () => Promise.resolve(r.body) });
  }
  f.asked = asked;
  return f;
}

function obsWindow(port) {
  const classes = new Set();
  return {
    location: { port, origin: 'http://127.0.0.1:' + port },
    document: { documentElement: { classList: { add: (c) => classes.add(c) } } },
    classes,
  };
}

test('sections come from the page origin, uncached; anything but an OK answer reads as {}', async () => {
  const fetch = fakeFetch({
    '/ombrik/section/theme': { status: 200, body: '{"text_scale":1.2}' },
    '/ombrik/section/fuel': { status: 500, body: 'oops' },
    '/ombrik/section/delta': new TypeError('Failed to fetch'),
  });
  const win = obsWindow('8775');
  assert.equal(Obs.install(win, fetch), true);
  const inv = win.OmbrikBridge.invoke;
  assert.equal(await inv('read_section', { name: 'theme' }), '{"text_scale":1.2}');
  assert.equal(await inv('read_section', { name: 'fuel' }), '{}');
  assert.equal(await inv('read_section', { name: 'delta' }), '{}');
  assert.equal(await inv('read_section', { name: 'nothing_here' }), '{}');
  assert.deepEqual(fetch.asked[0], { url: '/ombrik/section/theme', init: { cache: 'no-store' } });
  assert.equal(await inv('read_section', { name: 'a/../b' }), '{}');
  assert.equal(fetch.asked[fetch.asked.length - 1].url, '/ombrik/section/a%2F..%2Fb');
});

test('window-only commands answer as nothing to do; core is the page port', async () => {
  const cases = [
    ['overlay_edit_state', {}, false],
    ['overlay_glass', { on: true, rects: [] }, false],
    ['read_logo', { key: 'bmw' }, ''],
    ['settings_stamp', {}, null],
    ['overlay_fit', { cssW: 100, cssH: 50 }, null],
  ];
  const win = obsWindow('9000');
  Obs.install(win, fakeFetch({}));
  for (const [cmd, args, want] of cases) assert.equal(await win.OmbrikBridge.invoke(cmd, args), want, cmd);
  assert.equal(await win.OmbrikBridge.invoke('read_section', { name: 'core' }), '{"port":9000}');
  const plain = obsWindow('');
  Obs.install(plain, fakeFetch({}));
  assert.equal(await plain.OmbrikBridge.invoke('read_section', { name: 'core' }), '{"port":80}');
});

test('the stream ticks of Relative and Standings replace the window switches', async () => {
  const relative = {
    features: { gap: true, irating: true, license: false },
    sessions: { gap: { race: true, stream: false }, license: { stream: true }, irating: { race: true } },
  };
  const fetch = fakeFetch({
    '/ombrik/section/relative': { status: 200, body: JSON.stringify(relative) },
    '/ombrik/section/fuel': { status: 200, body: JSON.stringify(relative) },
    '/ombrik/section/standings': { status: 200, body: '{not json' },
  });
  const win = obsWindow('8775');
  Obs.install(win, fetch);
  const got = JSON.parse(await win.OmbrikBridge.invoke('read_section', { name: 'relative' }));
  assert.deepEqual(got.features, { gap: false, irating: true, license: true });
  assert.equal(await win.OmbrikBridge.invoke('read_section', { name: 'fuel' }), JSON.stringify(relative));
  assert.equal(await win.OmbrikBridge.invoke('read_section', { name: 'standings' }), '{not json');
  assert.equal(win.__OMBRIK_OBS_TICKS__('{"sessions":{"a":{"stream":true}}}'), '{"sessions":{"a":{"stream":true}},"features":{"a":true}}');
});

test('installed only without a process bridge and outside an overlay window', () => {
  const withBridge = obsWindow('8775');
  const own = { invoke() {} };
  withBridge.OmbrikBridge = own;
  assert.equal(Obs.install(withBridge, fakeFetch({})), false);
  assert.equal(withBridge.OmbrikBridge, own);

  const overlay = obsWindow('8775');
  overlay.__OMBRIK = { name: 'relative' };
  assert.equal(Obs.install(overlay, fakeFetch({})), false);
  assert.equal(overlay.__OMBRIK_OBS__, undefined);

  const obs = obsWindow('8775');
  Obs.install(obs, fakeFetch({}));
  assert.equal(obs.__OMBRIK_OBS__, true);
  assert.ok(obs.classes.has('ombrik-obs'));
  assert.equal(obs.OmbrikObsEmpty({ columns: [] }), true);
  assert.equal(obs.OmbrikObsEmpty({ columns: ['pos'] }), false);
  assert.equal(obs.OmbrikObsEmpty({ show: true }), false);
});
