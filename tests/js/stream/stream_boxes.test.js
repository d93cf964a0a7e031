'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const B = require(path.join(__dirname, '..', '..', '..', 'ui', 'stream', 'stream_boxes.js'));

const cols = (keys) => keys.map((key) => ({ key, head: '' }));

test('standings columns: fixed widths shrink together to 82 % at the least, then the box zooms to 0.7 at the least', () => {
  const many = ['pos', 'num', 'flag', 'name', 'gap_leader', 'interval', 'last_lap', 'best_lap', 'irating', 'license'];
  const rows = [
    // [what, columns, box width, shrink, zoom]
    ['the default columns in the default box', ['pos', 'flag', 'name', 'gap_leader', 'pos_gain'], 368, 1, 1],
    ['a wide box has room for many', many, 900, 1, 1],
    // Eight columns: fixed 392, gaps 42 + 20, the name 100: 368 leaves 206 for 392 of widths.
    ['eight in the default box', ['pos', 'flag', 'name', 'gap_leader', 'interval', 'last_lap', 'best_lap', 'irating'], 368, 0.82,
      368 / (392 * 0.82 + 62 + 100)],
    ['a little too many', ['pos', 'num', 'flag', 'name', 'gap_leader', 'interval', 'pos_gain'], 368, (368 - 56 - 100) / 254, 1],
    ['far too many', many, 368, 0.82, 0.7],
  ];
  for (const [what, keys, w, shrink, zoom] of rows) {
    const p = B.columnPlan(cols(keys), w);
    assert.ok(Math.abs(p.shrink - shrink) < 0.001, `${what}: shrink ${p.shrink}, want ${shrink}`);
    assert.ok(Math.abs(p.zoom - zoom) < 0.001, `${what}: zoom ${p.zoom}, want ${zoom}`);
    assert.equal(p.widths.name, undefined, `${what}: the name takes the rest`);
    assert.equal(p.widths.pos, Math.floor(34 * p.shrink), what);
  }
});
