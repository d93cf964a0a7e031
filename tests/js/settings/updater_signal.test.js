'use strict';
// The updater's status on the pages that show it (Home's Updates card, the banner of a
// settings page), with the shell's change signal and on the test's clock: each reads the
// status when the shell tells that the updater's state changed, never on a timer, since
// every read runs an updater process.
const test = require('node:test');
const assert = require('node:assert/strict');

const { fakeClock, fakeDocument, fakeSignal, settle } = require('../fakes.js');
const VT = require('../../../ui/runtime/visible_timers.js');
const R = require('../../../ui/settings/updater_rules.js');
const Banner = require('../../../ui/settings/updater_banner.js');
const UpdaterHome = require('../../../ui/home/updater_home.js');

const IDLE = { ok: true, state: 'idle', available: null, current: '0.0.167', latest: '0.0.167', last_check: 1700000000,
  required: false, notes_en: '', notes_es: '', go_back: null, go_back_offer: false, channel: 'beta', busy_reason: '' };
const READY = Object.assign({}, IDLE, { state: 'ready', available: '0.0.170', latest: '0.0.170' });

// The shell behind the page: the updater's status (changed by the test) and every ask.
function world() {
  const w = { doc: fakeDocument(), clock: fakeClock(), signal: fakeSignal(), status: IDLE, asks: [] };
  w.invoke = (name) => {
    w.asks.push(name);
    if (name === 'updater_status') return Promise.resolve(JSON.stringify(w.status));
    return Promise.resolve(JSON.stringify({ ok: true }));
  };
  // Every window has just checked, so no hourly check falls in the test's minutes.
  const items = { [R.CHECKED_KEY]: String(w.clock.now()) };
  w.storage = { getItem: (k) => (k in items ? items[k] : null), setItem: (k, v) => { items[k] = String(v); } };
  w.reads = () => w.asks.filter((a) => a === 'updater_status').length;
  return w;
}

function mountHome(w) {
  const host = w.doc.createElement('div');
  w.doc.body.appendChild(host);
  const shown = VT.create({ document: w.doc, setInterval: w.clock.setInterval, clearInterval: w.clock.clearInterval,
    onChange: w.signal.onChange });
  UpdaterHome.mount({ invoke: w.invoke, document: w.doc, host, storage: w.storage, now: w.clock.now, lang: () => 'en',
    setTimeout: w.clock.setTimeout, clearTimeout: w.clock.clearTimeout, setInterval: shown.setInterval,
    clearInterval: shown.clearInterval, follow: shown.follow });
  return () => w.doc.getElementById('upd-latest').textContent;
}

// A settings page's banner as its markup starts it, with the page's own bridge.
function mountBanner(w) {
  Banner.autoStart({
    document: w.doc, OmbrikBridge: { invoke: w.invoke, onChange: w.signal.onChange },
    location: { pathname: '/relative_settings.html' }, localStorage: w.storage,
    setInterval: w.clock.setInterval, clearInterval: w.clock.clearInterval, confirm: () => false,
    addEventListener() {}, removeEventListener() {},
  });
  return () => w.doc.getElementById('updater-banner').textContent;
}

test('the status is read on the updater signal alone, and shown', async () => {
  const cases = [
    { page: "Home's Updates card", mount: mountHome, before: 'Latest on the feed: 0.0.167', after: 'Latest on the feed: 0.0.170' },
    { page: "a settings page's banner", mount: mountBanner, before: '', after: /0\.0\.170/ },
  ];
  for (const c of cases) {
    const w = world();
    const shown = c.mount(w);
    await settle();
    assert.equal(shown(), c.before, c.page + ': the first read');
    const first = w.reads();
    for (let s = 0; s < 60; s++) {
      w.clock.advance(10000);
      await settle();
    }
    w.signal.emit('settings');
    await settle();
    assert.equal(w.reads(), first, c.page + ': no read in ten minutes at rest, nor on another topic');

    w.status = READY;
    w.signal.emit('updater');
    await settle();
    assert.equal(w.reads(), first + 1, c.page + ': one read on the signal');
    if (c.after instanceof RegExp) assert.match(shown(), c.after, c.page); else assert.equal(shown(), c.after, c.page);
  }
});
