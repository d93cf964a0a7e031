'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { fakeBridge } = require('../fakes.js');

const SR = require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime/shared_reads.js'));

// A bridge whose answers wait until the test hands them out, in the order asked.
function slowBridge() {
  const waiting = [];
  const later = () => new Promise((resolve) => waiting.push(resolve));
  const bridge = fakeBridge({ get_state: later, read_section: later, set_overlay: later });
  bridge.answer = (...values) => values.forEach((v) => waiting.shift()(v));
  bridge.names = () => bridge.calls.map((c) => c.cmd + (c.args && c.args.name ? ':' + c.args.name : ''));
  return bridge;
}

test('reads asked together go out once and each caller gets the answer', async () => {
  const bridge = slowBridge();
  const invoke = SR.wrap(bridge.invoke);
  // Home, its tab bar and its Data Blocks card on one tick, and the tab bar's colours.
  const asked = [invoke('get_state', {}), invoke('get_state', {}), invoke('read_section', { name: 'theme' }),
    invoke('get_state', {}), invoke('read_section', { name: 'core' })];
  assert.deepEqual(bridge.names(), ['get_state', 'read_section:theme', 'read_section:core']);
  bridge.answer('{"version":"1"}', '{"language":"en"}', '{"port":8775}');
  assert.deepEqual(await Promise.all(asked),
    ['{"version":"1"}', '{"version":"1"}', '{"language":"en"}', '{"version":"1"}', '{"port":8775}']);

  invoke('get_state', {});
  assert.equal(bridge.calls.length, 4, 'a read after the answer came goes out again');
});

test('a read asked after any other command does not get an answer asked before it', async () => {
  const bridge = slowBridge();
  const invoke = SR.wrap(bridge.invoke);
  const before = invoke('get_state', {});
  invoke('set_overlay', { name: 'relative', on: true });
  const after = invoke('get_state', {});
  assert.deepEqual(bridge.names(), ['get_state', 'set_overlay:relative', 'get_state']);
  bridge.answer('old', true, 'new');
  assert.deepEqual([await before, await after], ['old', 'new']);
  invoke('get_state', {});
  assert.equal(bridge.calls.length, 4, 'and the answered one is not kept');
});

test('a failed read fails every caller that shared it, and the next one asks again', async () => {
  const bridge = fakeBridge({ get_state: () => Promise.reject(new Error('busy')) });
  const invoke = SR.wrap(bridge.invoke);
  const results = await Promise.allSettled([invoke('get_state', {}), invoke('get_state', {})]);
  assert.deepEqual(results.map((r) => r.status), ['rejected', 'rejected']);
  await invoke('get_state', {}).catch(() => {});
  assert.equal(bridge.named('get_state').length, 2);
});

test('a read asked after the change signal goes out anew: the one on its way may hold the old state', async () => {
  const bridge = slowBridge();
  const listeners = [];
  const invoke = SR.wrap(bridge.invoke, (fn) => listeners.push(fn));
  const before = invoke('get_state', {});
  listeners.forEach((fn) => fn('shell', 1));
  const after = invoke('get_state', {});
  const again = invoke('get_state', {});
  assert.deepEqual(bridge.names(), ['get_state', 'get_state']);
  bridge.answer('{"moving":false}', '{"moving":true}');
  assert.deepEqual(await Promise.all([before, after, again]), ['{"moving":false}', '{"moving":true}', '{"moving":true}']);
});
