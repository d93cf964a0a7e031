'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const H = require(path.join(__dirname, '..', '..', '..', 'ui', 'home', 'datablocks_home.js'));

test('the Data Blocks card\'s status: running blocks, else the group switch', () => {
  const row = (name, state, edit) => ({ name, state, edit: !!edit });
  const cases = [
    [{ settings: { datablocks_enabled: true }, overlays: [row('datablocks_b1', 'running'), row('datablocks_b2', 'restarting', true),
      row('datablocks_b3', 'stopped'), row('relative', 'running')] }, '2 on', true],
    [{ settings: { datablocks_enabled: true }, overlays: [row('datablocks_b1', 'stopped')] }, 'on', false],
    [{ settings: { datablocks_enabled: false }, overlays: [] }, 'off', false],
    [null, 'off', false],
  ];
  for (const [state, text, editing] of cases) {
    const b = H.blocksOf(state);
    assert.deepEqual([H.statusText(b), b.editing], [text, editing], JSON.stringify(state));
  }
});
