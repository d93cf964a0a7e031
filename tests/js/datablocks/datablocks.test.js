'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const ui = (f) => path.join(__dirname, '..', '..', '..', 'ui', f);
require(ui('runtime/fields_shared.js'));
require(ui('runtime/fields_tier_0159.js'));
const F = require(ui('datablocks/datablocks_features.js'));
const L = require(ui('datablocks/datablocks_logic.js'));
const S = require(ui('datablocks/datablocks_session.js'));
const V = require(ui('datablocks/datablocks_view.js'));

const RACE = { type: 'frame', player_idx: 1, player_mode: 'in_car', session: { session_type: 'Race', state: 'racing' },
  fuel: { level_l: 40, display_units: 'metric' },
  cars: [{ idx: 0, position: 1, class_id: 1 }, { idx: 1, position: 2, class_id: 1, name: 'Me' }] };
const many = (n, extra) => Array.from({ length: n }, (_, i) => Object.assign({ id: 'k' + i, field: 'lap' }, extra));

test('the section read key by key', () => {
  // [what, saved section, check of the normalised one]
  const cases = [
    ['no blocks key: the Race preset', {}, (n) => {
      assert.deepEqual(n.blocks.map((b) => b.field), F.PRESETS.race.map((p) => p[0]));
      assert.deepEqual(n.blocks.map((b) => b.id), ['b1', 'b2', 'b3', 'b4', 'b5', 'b6', 'b7', 'b8', 'b9', 'b10']);
      assert.deepEqual(n.blocks[4], Object.assign(F.block({ field: 'fuel_level' }, 'b5'), { field2: 'fuel_laps', size_pct: 126, start: [1500, 820] }));
      assert.equal(n.blocks[8].style, 'chip');
    }],
    ['an empty list stays empty', { blocks: [] }, (n) => assert.deepEqual(n.blocks, [])],
    ['a second block of the same id is dropped', { blocks: [{ id: 'a', field: 'lap' }, { id: 'a', field: 'flag' }] },
      (n) => assert.deepEqual(n.blocks.map((b) => [b.id, b.field]), [['a', 'lap']])],
    ['at most 40', { blocks: many(45) }, (n) => assert.equal(n.blocks.length, 40)],
    ['an unknown field is kept, a bad one is the position', { blocks: [{ id: 'a', field: 'from_next_year' }, { id: 'b', field: 'Bad Id' }] },
      (n) => assert.deepEqual(n.blocks.map((b) => b.field), ['from_next_year', 'position'])],
    ['sizes: clamped, rounded, text numbers read', { blocks: [{ id: 'a', size_pct: 20 }, { id: 'b', size_pct: '250.4' }, { id: 'c', size_pct: 900 }, { id: 'd', size_pct: 'big' }] },
      (n) => assert.deepEqual(n.blocks.map((b) => b.size_pct), [50, 250, 300, 100])],
    ['texts: control characters out, cut to length', { blocks: [{ id: 'a', name: 'x\u0000y'.padEnd(60, 'z'), label_text: '<b>\u2028' + 'w'.repeat(40) }] },
      (n) => {
        assert.equal(n.blocks[0].name, ('xy').padEnd(40, 'z'));
        assert.equal(n.blocks[0].label_text, '<b>' + 'w'.repeat(29));
      }],
    ['a format the field lacks, or its first, is empty', { blocks: [{ id: 'a', field: 'last_lap', fmt: 'lap1' }, { id: 'b', field: 'last_lap', fmt: 'lap' }, { id: 'c', field: 'last_lap', fmt: 'd3' }] },
      (n) => assert.deepEqual(n.blocks.map((b) => b.fmt), ['lap1', '', ''])],
    ['the eye, own switches, pill and first spot', { blocks: [{ id: 'a', shown: 0, when: { show_race: false, visible: false, show_other: 'no' }, pill_shape: 'square', x: 10.6, y: -3 }] },
      (n) => {
        const b = n.blocks[0];
        assert.deepEqual([b.shown, b.when, b.pill_shape, b.start], [true, { show_race: false }, 'square', [11, -3]]);
      }],
    ['colours: upper case hex or blank, opacity 0..100 or null', { colors: { value: '#abcdef', label: 'red', bg_opacity: '140' } },
      (n) => assert.deepEqual(n.colors, { value: '#ABCDEF', label: '', bg: '', bg_opacity: 100 })],
    ['saved presets: at most 6, named, in short form', { mine: Array.from({ length: 7 }, (_, i) => ({ name: i === 1 ? ' ' : 'P' + i, blocks: [{ id: 'z', field: 'lap', size_pct: 120, shown: false }] })) },
      (n) => {
        assert.equal(n.mine.length, 6);
        assert.equal(n.mine[1].name, 'My preset 2');
        assert.deepEqual(n.mine[0].blocks, [{ field: 'lap', size_pct: 120 }]);
      }],
    ['legacy ids: long keys and bad ids left out', { id_map: { 'i1/b1': 'b3', ['x'.repeat(65)]: 'b4', 'i1/b2': 'B!' } },
      (n) => assert.deepEqual(n.id_map, { 'i1/b1': 'b3' })],
  ];
  for (const [what, raw, check] of cases) {
    try { check(F.normalize(raw)); } catch (e) { e.message = what + ': ' + e.message; throw e; }
  }
});

test('presets: new ids, every block shown, at most 40; the short form', () => {
  const section = { blocks: [{ id: 'b1' }, { id: 'b3' }] };
  const race = F.preset('race', section);
  assert.equal(race.length, 10);
  assert.deepEqual(race.slice(0, 3).map((b) => b.id), ['b2', 'b4', 'b5']);
  assert.ok(race.every((b) => b.shown === true));
  const mine = { blocks: [], mine: [{ name: 'Big', blocks: many(41, { shown: false }) }] };
  const blocks = F.preset('mine:0', Object.assign({}, mine, { mine: [{ name: 'Big', blocks: many(41) }] }));
  assert.equal(blocks.length, 40);
  assert.equal(F.preset('mine:3', mine), null);
  assert.equal(F.preset('nope', mine), null);
  assert.deepEqual(F.compact({ id: 'b7', shown: false, field: 'fuel_level', field2: 'fuel_laps', size_pct: 126, start: [1, 2] }),
    { field: 'fuel_level', field2: 'fuel_laps', size_pct: 126, start: [1, 2] });
  assert.equal(F.newId({ blocks: [{ id: 'b1' }, { id: 'b2' }] }, ['b3']), 'b4');
  assert.deepEqual(F.sizeOf({ style: 'chip', size_pct: 150 }), { w: 285, h: 45 });
  assert.deepEqual(['a', 'b', 'c', 'd'].map((x) => F.title({ a: { label_text: 'L', name: 'N', field: 'lap' }, b: { name: 'N', field: 'lap' },
    c: { field: 'lap' }, d: { field: 'gone_field' } }[x])), ['L', 'N', 'Lap', 'gone_field']);
});

test('a stream box finds its block by id, or through the converted legacy ids', () => {
  const section = { blocks: [{ id: 'b1', field: 'lap' }, { id: 'b7', field: 'flag' }], id_map: { 'old/b1': 'b7' } };
  const cases = [
    [{ block_id: 'b1' }, 'b1'],
    [{ block_id: 'b1', inst_id: 'old' }, 'b7'],
    [{ block_id: 'b2', inst_id: 'old' }, null],
    [{ block_id: 'b9' }, null],
  ];
  for (const [box, want] of cases) {
    const b = F.resolve(section, box);
    assert.equal(b ? b.id : null, want, JSON.stringify(box));
  }
  const own = F.instance({ block: { field: 'gap_ahead', style: 'value' } });
  assert.deepEqual([own.blocks.length, own.blocks[0].id, own.blocks[0].style], [1, 'box', 'value']);
});

test('units: the block\'s own, else the theme\'s, else the sim\'s', () => {
  const imperialSim = { fuel: { display_units: 'imperial' } };
  const cases = [
    [{ units: 'metric' }, { units: 'imperial' }, imperialSim, 'metric'],
    [{ units: 'app' }, { units: 'imperial' }, null, 'imperial'],
    [{ units: 'app' }, { units: 'auto' }, imperialSim, 'imperial'],
    [{ units: 'app' }, {}, {}, 'metric'],
  ];
  for (const [b, theme, frame, want] of cases) assert.equal(L.unitsFor(b, theme, frame), want, JSON.stringify([b, theme]));
  const v = L.compute(Object.assign({}, RACE, { fuel: { level_l: 10, display_units: 'imperial' } }),
    { blocks: [{ id: 'f', field: 'fuel_level' }] }, 'f', { theme: {}, now: 1 });
  assert.deepEqual([v.block.text, v.block.unit], ['2.6', 'gal']);
});

test('which block shows, and why one does not', () => {
  const section = {
    blocks: [{ id: 'a', field: 'position' }, { id: 'b', field: 'lap', shown: false, label_text: 'My lap' },
      { id: 'c', field: 'from_next_year' }, { id: 'd', field: 'lap', when: { show_race: false } }]
  };
  const cases = [
    ['a', RACE, true, ''],
    ['', RACE, true, ''],
    ['zz', RACE, false, 'no such Data Block'],
    ['b', RACE, false, 'My lap is hidden (Overlay Panel)'],
    ['d', RACE, false, 'this is a Race session and Show in Race is off'],
    ['a', null, false, 'no iRacing session yet: nothing is drawn until a session starts'],
  ];
  for (const [id, frame, visible, why] of cases) {
    const v = L.compute(frame, section, id, { now: 1 });
    assert.deepEqual([v.visible, v.why], [visible, why], id);
  }
  const unknown = L.compute(RACE, section, 'c', { now: 1 }).block;
  assert.deepEqual([unknown.text, unknown.empty, unknown.known, unknown.field], ['\u2014', true, false, 'from_next_year']);
  const off = L.compute(null, { features: { visible: false }, blocks: [{ id: 'a' }] }, 'a', { sample: true });
  assert.equal(off.why, 'the Visible switch is off');
});

test('a preview and move mode without a session show samples with fixed "of" texts', () => {
  const section = { blocks: [{ id: 'a', field: 'position', field2: 'incidents' }, { id: 'b', field: 'incidents' }] };
  const a = S.build(section, {}, { block: 'a', sample: true, now: 1 }).view.block;
  assert.deepEqual([a.text, a.of, a.hot, a.second], ['P4', '/ 23', 'accent', { text: '4x', unit: '' }]);
  const moving = S.build(section, {}, { block: 'b', editing: true, frame: null, now: 1 });
  assert.deepEqual([moving.view.visible, moving.view.block.of], [true, '/ 17x']);
  const live = S.build(section, {}, { block: 'a', frame: RACE, now: 1 }).view.block;
  assert.deepEqual([live.text, live.of, live.second], ['P2', '/ 2', { text: '\u2014', unit: '' }]);
});

test('colours: the block\'s own, else every block\'s, else the theme\'s', () => {
  const theme = { bg_opacity: 40 };
  const section = { colors: { value: '#111111', bg_opacity: 80 }, blocks: [{ id: 'a', colors: { label: '#222222' } }, { id: 'b', colors: { value: '#333333', bg_opacity: 0 } }] };
  const a = S.build(section, theme, { block: 'a', sample: true }).colors;
  const b = S.build(section, theme, { block: 'b', sample: true }).colors;
  const plain = S.build({ blocks: [{ id: 'a' }] }, theme, { block: 'a', sample: true }).colors;
  assert.deepEqual([a.value, a.label, a.bg_opacity], ['#111111', '#222222', 80]);
  assert.deepEqual([b.value, b.bg_opacity], ['#333333', 0]);
  assert.deepEqual([plain.value !== '#111111', plain.bg_opacity], [true, 40]);
  const glass = S.build(section, { bg_opacity: 40, glass_blur: true }, { block: 'a', sample: true }).colors;
  assert.ok(glass.bg_opacity < 80, 'the glass cap');
});

test('a window\'s hash follows its own block and the shared keys only', () => {
  const base = { blocks: [{ id: 'a', field: 'lap' }, { id: 'b', field: 'flag' }] };
  const other = { blocks: [{ id: 'a', field: 'lap' }, { id: 'b', field: 'flag', size_pct: 200 }] };
  const own = { blocks: [{ id: 'a', field: 'lap', size_pct: 200 }, { id: 'b', field: 'flag' }] };
  assert.match(S.hash(base, {}, 'a'), /^[0-9a-f]{8}$/);
  assert.equal(S.hash(other, {}, 'a'), S.hash(base, {}, 'a'));
  assert.notEqual(S.hash(own, {}, 'a'), S.hash(base, {}, 'a'));
  assert.notEqual(S.hash(Object.assign({ pill_shape: 'square' }, base), {}, 'a'), S.hash(base, {}, 'a'));
  assert.notEqual(S.hash(base, { units: 'imperial' }, 'a'), S.hash(base, {}, 'a'));
  assert.notEqual(S.hash(other, {}, ''), S.hash(base, {}, ''), 'without an id every block counts');
});

test('the window\'s block and the corner resize of that block alone', () => {
  assert.deepEqual(['datablocks_b4', 'datablocks_', 'relative', undefined].map(V.idOf), ['b4', '', '', '']);
  const sized = V.withSize('b2');
  const section = { blocks: [{ id: 'b1', size_pct: 100 }, { id: 'b2', size_pct: 100 }] };
  const over = sized.override(section, { pct: 180 });
  assert.deepEqual(over.blocks.map((b) => b.size_pct), [100, 180]);
  assert.deepEqual(section.blocks[1].size_pct, 100, 'the saved section is not changed');
  assert.deepEqual([sized.saved(section, { pct: 180 }), sized.saved(over, { pct: 180 })], [false, true]);
  assert.deepEqual(V.describe({ block: { field: 'lap' } }), { rows: 1, cars: 0, what: 'lap' });
  assert.deepEqual(V.describe({ block: null }), { rows: 0, cars: 0, what: '' });
});
