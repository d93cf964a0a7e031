'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const KICK = require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime', 'kick_plugin.js'));

test("the switch that lets a Kick line show", () => {
  const cases = [
    [{ kind: 'chat' }, 'chat'], [{}, 'chat'], [{ kind: 'follow' }, 'follow'], [{ kind: 'sub' }, 'sub'], [{ kind: 'gift' }, 'gift'],
    [{ kind: 'chat', dedup: 'kick-kicks:91' }, 'kicks'], [{ kind: 'chat', dedup: 'kick:kicks:91' }, 'chat'],
    [{ kind: 'live' }, 'live'], [{ kind: 'offline' }, 'live'], [null, 'chat'],
  ];
  for (const [msg, want] of cases) assert.equal(KICK.featureOf(msg), want, JSON.stringify(msg));
  assert.deepEqual(KICK.features.map((f) => f.key), ['chat', 'follow', 'sub', 'gift', 'kicks', 'live']);
});

test('the plugin list holds Kick once however often the script runs', () => {
  globalThis.OMBRIK_PLATFORM_PLUGINS = [{ id: 'other' }, KICK];
  delete require.cache[require.resolve(path.join(__dirname, '..', '..', '..', 'ui', 'runtime', 'kick_plugin.js'))];
  require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime', 'kick_plugin.js'));
  assert.deepEqual(globalThis.OMBRIK_PLATFORM_PLUGINS.map((p) => p.id), ['other', 'kick']);
  assert.match(KICK.mark, /^M[^Mm]*z$/, 'one closed path');
});
