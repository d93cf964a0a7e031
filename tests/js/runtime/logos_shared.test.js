'use strict';
// The page's logo cache with a fake bridge and clock.
const test = require('node:test');
const assert = require('node:assert/strict');
const { fakeClock, fakeBridge } = require('../fakes.js');
const L = require('../../../ui/runtime/logos_shared.js');

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const SVG = 'data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=';

test('a found logo is asked for again every 5 s while on screen; one lookup per key at a time', async () => {
  const clock = fakeClock();
  let answer = '';
  const bridge = fakeBridge({ read_logo: () => answer });
  const cache = L.create(bridge.invoke, clock.now);
  assert.deepEqual(cache.map(['acme', 'acme', '']), {});
  assert.deepEqual(cache.map(['acme']), {}, 'no second lookup while one runs');
  await cache.idle();
  assert.deepEqual(bridge.named('read_logo').map((c) => c.args), [{ make: 'acme' }]);
  answer = PNG; // the user drops a file into the folder
  clock.advance(L.RETRY_MS - 1);
  cache.map(['acme']);
  await cache.idle();
  assert.equal(bridge.named('read_logo').length, 1, 'not before 5 s');
  clock.advance(1);
  cache.map(['acme']);
  await cache.idle();
  assert.deepEqual(cache.map(['acme']), { acme: PNG });
  assert.equal(bridge.named('read_logo').length, 2);
});

test('only PNG and SVG data URLs count as a logo; a failed call is no logo', async () => {
  const cases = [
    [PNG, true], [SVG, true],
    ['data:image/jpeg;base64,/9j/4AAQ', false],
    ['data:text/html;base64,PHNjcmlwdD4=', false],
    ['data:image/png,raw', false],
    [{ url: PNG }, false],
    [null, false],
  ];
  for (const [answer, kept] of cases) {
    const cache = L.create(() => Promise.resolve(answer), () => 0);
    cache.map(['k']);
    await cache.idle();
    assert.deepEqual(cache.map(['k']), kept ? { k: answer } : {}, JSON.stringify(answer));
  }
  const failing = L.create(() => Promise.reject(new Error('Command read_logo not found')), () => 0);
  failing.map(['k']);
  await failing.idle();
  assert.deepEqual(failing.map(['k']), {});
});

test('a logo that disappears is dropped at the next answer', async () => {
  const clock = fakeClock();
  let answer = SVG;
  const cache = L.create(() => answer, clock.now);
  cache.map(['a']);
  await cache.idle();
  answer = '';
  clock.advance(L.RETRY_MS);
  assert.deepEqual(cache.map(['a']), { a: SVG }, 'kept while the new lookup runs');
  await cache.idle();
  assert.deepEqual(cache.map(['a']), {});
});

test('a follower draws again only when a lookup brought a logo that differs', async () => {
  const settle = () => new Promise((r) => setImmediate(r));
  // [first answer, answer 5 s later, draws after the first lookups, after the later ones]
  const cases = [
    ['', '', 0, 0],
    [PNG, PNG, 1, 0],
    ['', PNG, 0, 1],
    [PNG, '', 1, 1],
    [PNG, SVG, 1, 1],
  ];
  for (const [first, later, drawsFirst, drawsLater] of cases) {
    const what = JSON.stringify([first, later]);
    const clock = fakeClock();
    let answer = first;
    const cache = L.create(() => answer, clock.now);
    let again = 0;
    const map = L.follower(cache, () => { again += 1; });
    map(['a', 'b']);
    map(['a', 'b']);  // a second map while the lookups run waits with the first
    await settle();
    assert.equal(again, drawsFirst, what + ': after the first lookups');
    // Maps while no lookup runs, as a page drawing frame after frame makes them.
    for (let i = 0; i < 5; i++) {
      map(['a', 'b']);
      await settle();
    }
    assert.equal(again, drawsFirst, what + ': no lookup, no draw');
    answer = later;
    clock.advance(L.RETRY_MS);
    map(['a', 'b']);
    await settle();
    map(['a', 'b']);
    await settle();
    assert.equal(again, drawsFirst + drawsLater, what + ': after the lookups 5 s later');
  }
});
