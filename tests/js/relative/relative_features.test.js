'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const F = require(path.join(__dirname, '..', '..', '..', 'ui', 'relative/relative_features.js'));

const FRESH = ['col_pos', 'col_class_color', 'col_num', 'col_logo', 'col_name', 'col_irating', 'col_gap'];
const OLDER = ['col_pos', 'col_class_color', 'col_num', 'col_logo', 'col_name', 'col_license', 'col_irating', 'col_gap',
  'col_status', 'col_pit_lap', 'col_pit_time', 'col_tyre', 'col_pit_since'];

test('the layout stamp picks the column defaults for switches never set', () => {
  const cases = [
    ['fresh install', F.fresh(), FRESH, 127],
    ['stamped section', { layout_v: 127 }, FRESH, 127],
    ['later stamp', { layout_v: 200 }, FRESH, 200],
    ['section without a stamp', {}, OLDER, undefined],
    ['older stamp', { layout_v: 100 }, OLDER, 100],
    ['unstamped with own choices', { features: { col_status: false, col_flag: true } },
      OLDER.filter((c) => c !== 'col_status').concat(['col_flag']), undefined],
  ];
  for (const [name, raw, shown, stamp] of cases) {
    const n = F.normalize(raw);
    assert.deepEqual(F.shownIds(n, 'content').sort(), shown.slice().sort(), name);
    assert.equal(n.layout_v, stamp, name);
  }
});

test('editing calls keep the stamp as it was; reset columns sets the fresh layout and stamps it', () => {
  const old = { features: { col_team: true }, rows_ahead: 2, col_styles: { irating: 'plain' }, col_widths: { name: 150 },
    content: ['col_gap', 'col_pos'], sessions: { col_gap: { race: false, quali: true, practice: false } } };
  const on = F.setOn(old, 'content', 'col_flag', true);
  assert.equal(on.layout_v, undefined);
  assert.ok(F.shownIds(on, 'content').includes('col_status'));
  assert.equal(F.nudge(F.fresh(), 'content', 'col_gap', -1).layout_v, 127);
  const r = F.resetColumns(Object.assign({}, old, { features: { col_team: true, combine_pit: false, compact_mode: true } }));
  assert.deepEqual(F.shownIds(r, 'content'), FRESH);
  assert.deepEqual([r.layout_v, r.rows_ahead, r.features.compact_mode, r.features.combine_pit], [127, 2, true, true]);
  assert.deepEqual([r.col_styles, r.col_widths, r.content], [{}, {}, F.ORDER.content]);
  assert.deepEqual(r.sessions.col_gap, { race: true, quali: true, practice: true });
});

test('numbers clamp field by field and the close gap raises the warn gap', () => {
  const cases = [
    [{ warn_gap_s: 0.3, close_gap_s: 0.5 }, { warn_gap_s: 0.5, close_gap_s: 0.5 }],
    [{ warn_gap_s: 2, close_gap_s: 0.5 }, { warn_gap_s: 2, close_gap_s: 0.5 }],
    [{ warn_gap_s: 0.05, close_gap_s: 9 }, { warn_gap_s: 5, close_gap_s: 5 }],
    [{ rows_ahead: 8.6, rows_behind: -1, me_bar_px: 'x' }, { rows_ahead: 8, rows_behind: 0, me_bar_px: 3 }],
  ];
  for (const [raw, want] of cases) {
    const n = F.normalize(raw);
    for (const k of Object.keys(want)) assert.equal(n[k], want[k], JSON.stringify(raw) + ' ' + k);
  }
});
