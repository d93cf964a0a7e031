'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const ui = (f) => path.join(__dirname, '..', '..', '..', 'ui', f);
const Demo = require(ui('relative/relative_demo.js'));
globalThis.RelativeDemo = Demo;
const Features = require(ui('relative/relative_features.js'));
const Session = require(ui('relative/relative_session.js'));
const Table = require(ui('table/table_view.js'));
const View = require(ui('relative/relative_view.js'));

test('the sample fills every column and shows each kind of row the switches act on', () => {
  const st = Features.fresh();
  Features.COLUMNS.forEach((k) => { st.features['col_' + k] = true; });
  for (const k of ['combine_pos_num', 'combine_lic_ir', 'combine_pit', 'off_track_flash']) st.features[k] = k === 'off_track_flash';
  const { view } = Session.build(st, {}, { sample: true });
  assert.equal(view.visible, true);
  assert.deepEqual(view.columns.slice().sort(), Features.COLUMNS.slice().sort());
  const empty = view.columns.filter((c) => !view.rows.some((r) => r.cells[c] !== null && r.cells[c] !== undefined && r.cells[c] !== ''));
  assert.deepEqual(empty, []);
  const statuses = view.rows.map((r) => r.cells.status && r.cells.status.text).filter(Boolean).sort();
  assert.deepEqual(statuses, ['OUT', 'PIT', 'TOW']);
  assert.deepEqual(view.rows.map((r) => r.lap).filter(Boolean).sort(), ['ahead', 'behind']);
  assert.ok(view.rows.some((r) => r.flash === 'on'), 'an off-track row');
  assert.equal(view.rows.filter((r) => r.kind === 'me').length, 1);
  assert.ok(view.classesSeen.length >= 3, 'three classes');
});

test('the scroll moves one row a step, never past 40 either way, and reset returns to 0', () => {
  for (const [from, dir, want] of [[0, 'down', 1], [0, 'up', -1], [40, 'down', 40], [-40, 'up', -40], [12, 'reset', 0],
    [3, 'left', 2], [undefined, 'down', 1]]) {
    assert.equal(Table.scrolled(from, dir), want, JSON.stringify([from, dir]));
  }
});

test('a class line carries the id, the name as JSON text and the slot or none', () => {
  assert.equal(Table.classInfo({ id: 4, name: 'GT3 "Pro"', slot: 2 }), 'id=4 name="GT3 \\"Pro\\"" slot=2');
  assert.equal(Table.classInfo({ id: null, name: '', slot: null }), 'id= name="" slot=none');
});

test('the gap line writes none for what is missing and rounds to 3 decimals', () => {
  const view = {
    gapWhy: 'off track', gapClock: 99.87654,
    rows: [
      { kind: 'me', idx: 3, cells: { gap: { text: '0.0', tone: 'me' } } },
      { kind: 'car', idx: 5, gapSigned: -1.23456, delta: -0.0123456, lapsRel: 0, cells: { gap: '1.2' } },
      { kind: 'car', idx: 6, gapSigned: null, delta: 0.2, lapsRel: -1, cells: { gap: null } }
    ]
  };
  const frame = { cars: [
    { idx: 3, lap_dist_pct: 0.5, est_lap_s: 100, is_off_track: true, pit_status: 'track' },
    { idx: 5, est_time_s: 48.7654, lap_dist_pct: 0.488, ref_lap_s: 101, pit_status: 'track' },
    { idx: 6, lap_dist_pct: 0.7 }
  ] };
  assert.equal(View.gapNote(view, frame, true),
    'relative: gap_jump mode=lap_distance why=off track fn=relGap clock=99.877 me=3 est=none lap=100 pct=0.5 off=true ' +
    'pit=track cars=5:48.765/101/0.488/on/track/g=-1.235/d=-0.012/l=0/1.2,6:none/none/0.7/on/none/g=none/d=0.2/l=-1/none');
});

test('a TOW pill or mark is noted when it comes, when it goes, and when it moves between the two', () => {
  const shown = (rows, cols) => View.towShown({ visible: true, show: true, columns: cols, rows });
  const pill = { idx: 2, cells: { status: { text: 'TOW', kind: 'tow' } } };
  const mark = { idx: 2, cells: {}, towMark: true };
  const frame = { cars: [{ idx: 2, pit_status: 'tow' }] };
  assert.deepEqual(View.towNotes({}, shown([pill], ['name', 'status']), frame),
    ['relative: tow_pill shown car=2 col_status=true pit_status=tow']);
  assert.deepEqual(View.towNotes(shown([pill], ['name', 'status']), shown([mark], ['name']), frame),
    ['relative: tow_pill shown car=2 col_status=false pit_status=tow']);
  assert.deepEqual(View.towNotes(shown([mark], ['name']), {}, { cars: [{ idx: 2, pit_status: 'track' }] }),
    ['relative: tow_pill gone car=2 col_status=false pit_status=not_tow']);
  assert.deepEqual(shown([pill], ['name']), {}, 'a pill in a column not shown is no pill');
});
