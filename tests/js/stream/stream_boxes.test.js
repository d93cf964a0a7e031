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

test('standings texts written in place: only when nothing but cell texts changed', () => {
  const row = (idx, pos, gap, extra) => ({ idx, me: false, cells: { pos: { text: pos }, flag: { flag: 'nl' }, name: { text: 'Car ' + idx },
    gap_leader: { text: gap }, pos_gain: { text: '+1', tone: 'good' } }, ...extra });
  const box = (rows, more) => ({
    kind: 'standings', title: 'Standings', rect: { x: 0, y: 0, w: 368, h: 400 },
    standings: { cols: cols(['pos', 'flag', 'name', 'gap_leader', 'pos_gain']), rows, pinned: row(9, '9', '+30.0') }, ...more,
  });
  const was = box([row(1, '1', ''), row(2, '2', '+1.0'), row(3, '3', '+2.0')]);
  const edit = (fn) => { const b = JSON.parse(JSON.stringify(was)); fn(b); return b; };
  const rows = [
    // [what changed, the new box, written in place]
    ['nothing', edit(() => {}), true],
    ['one gap', edit((b) => { b.standings.rows[1].cells.gap_leader.text = '+1.4'; }), true],
    ['the pinned row\'s gap', edit((b) => { b.standings.pinned.cells.gap_leader.text = '+31.2'; }), true],
    ['a gap emptied', edit((b) => { b.standings.rows[1].cells.gap_leader.text = ''; }), false],
    ['a gap given where there was none', edit((b) => { b.standings.rows[0].cells.gap_leader.text = '+0.1'; }), false],
    ['two rows swapped', edit((b) => { b.standings.rows.reverse(); }), false],
    ['a row added', edit((b) => { b.standings.rows.push(row(4, '4', '+3.0')); }), false],
    ['a tone', edit((b) => { b.standings.rows[2].cells.pos_gain.tone = 'bad'; }), false],
    ['your row', edit((b) => { b.standings.rows[2].me = true; }), false],
    ['a flag', edit((b) => { b.standings.rows[2].cells.flag.flag = 'de'; }), false],
    ['the box\'s width', edit((b) => { b.rect.w = 300; }), false],
    ['the title', edit((b) => { b.title = 'Top'; }), false],
    ['now waiting', edit((b) => { b.waiting = true; }), false],
  ];
  for (const [what, next, inPlace] of rows) {
    assert.equal(typeof B.textsOnly(was, next) === 'function', inPlace, what);
  }
  assert.equal(B.textsOnly({ kind: 'message', rect: was.rect }, was), null, 'another kind');
});
