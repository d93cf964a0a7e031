'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const SR = require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime/shared_reads.js'));

// A bridge that keeps every call and answers each only when the test says so.
function fakeBridge() {
  const calls = [];
  const invoke = (name, args) => new Promise((resolve) => { calls.push({ name, args, answer: resolve }); });
  return { calls, invoke, names: () => calls.map((c) => c.name + (c.args && c.args.name ? ':' + c.args.name : '')) };
}

test('reads asked together go out once and each caller gets the answer', async () => {
  const bridge = fakeBridge();
  const invoke = SR.wrap(bridge.invoke);
  // Home, its tab bar and its Data Blocks card on one tick, and the tab bar's colours.
  const asked = [invoke('get_state', {}), invoke('get_state', {}), invoke('read_section', { name: 'theme' }),
    invoke('get_state', {}), invoke('read_section', { name: 'core' })];
  assert.deepEqual(bridge.names(), ['get_state', 'read_section:theme', 'read_section:core']);
  bridge.calls[0].answer('{"version":"1"}');
  bridge.calls[1].answer('{"language":"en"}');
  bridge.calls[2].answer('{"port":8775}');
  assert.deepEqual(await Promise.all(asked),
    ['{"version":"1"}', '{"version":"1"}', '{"language":"en"}', '{"version":"1"}', '{"port":8775}']);

  invoke('get_state', {});
  assert.equal(bridge.calls.length, 4, 'a read after the answer came goes out again');
});

test('a read asked after any other command does not get an answer asked before it', async () => {
  const bridge = fakeBridge();
  const invoke = SR.wrap(bridge.invoke);
  const before = invoke('get_state', {});
  invoke('set_overlay', { name: 'relative', on: true });
  const after = invoke('get_state', {});
  assert.deepEqual(bridge.names(), ['get_state', 'set_overlay:relative', 'get_state']);
  bridge.calls[0].answer('old');
  bridge.calls[1].answer(true);
  bridge.calls[2].answer('new');
  assert.deepEqual([await before, await after], ['old', 'new']);
  invoke('get_state', {});
  assert.equal(bridge.calls.length, 4, 'and the answered one is not kept');
});

test('a failed read fails every caller that shared it, and the next one asks again', async () => {
  const calls = [];
  const invoke = SR.wrap((name) => { calls.push(name); return Promise.reject(new Error('busy')); });
  const results = await Promise.allSettled([invoke('get_state', {}), invoke('get_state', {})]);
  assert.deepEqual(results.map((r) => r.status), ['rejected', 'rejected']);
  await invoke('get_state', {}).catch(() => {});
  assert.deepEqual(calls, ['get_state', 'get_state']);
});
