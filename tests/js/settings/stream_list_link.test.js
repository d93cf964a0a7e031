'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const Link = require(path.join(__dirname, '..', '..', '..', 'ui', 'settings/stream_list_link.js'));
const { fakeClock, fakeBridge, fakeSettings } = require('../fakes.js');

function fakeStorage(init = {}) {
  const m = new Map(Object.entries(init));
  return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => m.set(k, String(v)), removeItem: (k) => m.delete(k), m };
}

test('target: the first 16:9 box of the overlay\'s kinds, else the first TikTok content box, else the first picker', () => {
  const so = (right, ...kinds) => ({ right_boxes: right, boxes: kinds.map((kind) => ({ kind })) });
  const tt = (n, ...kinds) => ({ content_boxes: n, cboxes: kinds.map((kind) => ({ kind })) });
  const none = { page: 'stream_overlays', id: 'so-box1-kind', kind: '', found: false };
  const cases = [
    ['a fresh 16:9 section lists the standings first', 'standings', {}, {}, { page: 'stream_overlays', id: 'so-box1-kind', kind: 'standings', found: true }],
    ['the Standings look counts for the Standings', 'standings', so(3, 'session', 'standings_panel'), {},
      { page: 'stream_overlays', id: 'so-box2-kind', kind: 'standings_panel', found: true }],
    ['a box beyond right_boxes is not shown', 'relative', so(2, 'session', 'laps', 'relative'), tt(2, 'chat', 'relative'),
      { page: 'tiktok', id: 'tiktok-cbox2-kind', kind: 'relative', found: true }],
    ['a content box beyond content_boxes is not shown', 'relative', so(3, 'session'), tt(1, 'chat', 'relative'), none],
    ['nothing of its kind', 'relative', {}, {}, none],
    ['unreadable sections', 'standings', 'x', null, { page: 'stream_overlays', id: 'so-box1-kind', kind: 'standings', found: true }],
  ];
  for (const [what, name, s, t, want] of cases) assert.deepEqual(Link.target(name, s, t), want, what);
});

test('go leaves the target for the page and opens it; a refusal navigates there', async () => {
  const cases = [
    [true, []],
    [false, ['tiktok_settings.html']],
    [new Error('no shell'), ['tiktok_settings.html']],
  ];
  for (const [answer, navigated] of cases) {
    const clock = fakeClock();
    const settings = fakeSettings({ tiktok: { content_boxes: 1, cboxes: [{ kind: 'standings' }] }, stream_overlays: { boxes: [{ kind: 'chat' }, { kind: 'laps' }, { kind: 'session' }] } });
    const bridge = fakeBridge(Object.assign({ open_settings_page: () => { if (answer instanceof Error) throw answer; return answer; } }, settings.answers));
    const storage = fakeStorage();
    const went = [];
    await Link.go('standings', { invoke: bridge.invoke, now: clock.now, storage, go: (p) => went.push(p) });
    assert.deepEqual(JSON.parse(storage.getItem(Link.KEY)), { page: 'tiktok', id: 'tiktok-cbox1-kind', found: true, at: clock.now() });
    assert.deepEqual(bridge.named('open_settings_page').map((c) => c.args), [{ name: 'tiktok' }]);
    assert.deepEqual(went, navigated, String(answer));
  }
});

test('focusOnLoad takes a fresh target of its own page once, looks for it for a while, marks its row for 2 s', () => {
  const cases = [
    // [what, stored (page, age in ms), appears after n looks, taken, looks, marked]
    ['found on the third look', 'stream_overlays', 59999, 3, true, 3, true],
    ['60 s old', 'stream_overlays', 60000, 1, false, 0, false],
    ['from the future', 'stream_overlays', -5, 1, false, 0, false],
    ['another page\'s', 'tiktok', 10, 1, false, 0, false],
    ['never built', 'stream_overlays', 10, Infinity, true, Link.LOOKS, false],
  ];
  for (const [what, page, age, appearsAt, taken, looks, marked] of cases) {
    const clock = fakeClock();
    const storage = fakeStorage({ [Link.KEY]: JSON.stringify({ page, id: 'so-box2-kind', found: true, at: clock.now() - age }) });
    const classes = new Set();
    const scrolled = [];
    const row = { classList: { add: (c) => classes.add(c), remove: (c) => classes.delete(c) }, scrollIntoView: (o) => scrolled.push(o) };
    const picker = { closest: (sel) => (sel.includes('.so-box') ? row : null) };
    let looked = 0;
    const document = { getElementById: (id) => { assert.equal(id, 'so-box2-kind'); looked++; return looked >= appearsAt ? picker : null; } };
    const env = { storage, now: clock.now, setTimeout: clock.setTimeout, document };
    assert.equal(Link.focusOnLoad('stream_overlays', env), taken, what);
    clock.advance(Link.LOOK_MS * (Link.LOOKS + 5));
    assert.equal(looked, looks, what);
    assert.equal(storage.getItem(Link.KEY) === null, taken, what + ': the key goes once taken');
    assert.deepEqual(scrolled, marked ? [{ block: 'start' }] : [], what);
    if (!marked) continue;
    // Found at 100 ms, marked until 2.1 s: still marked just before.
    const fresh = fakeClock();
    classes.clear();
    looked = 0;
    storage.setItem(Link.KEY, JSON.stringify({ page, id: 'so-box2-kind', found: true, at: fresh.now() }));
    Link.focusOnLoad('stream_overlays', Object.assign({}, env, { now: fresh.now, setTimeout: fresh.setTimeout }));
    fresh.advance(Link.LOOK_MS * 2 + Link.MARK_MS - 1);
    assert.ok(classes.has('rs-stream-focus'), what);
    fresh.advance(1);
    assert.ok(!classes.has('rs-stream-focus'), what);
  }
});
