'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const ui = (f) => path.join(__dirname, '..', '..', '..', 'ui', f);
require(ui('runtime/fields_shared.js'));
require(ui('runtime/fields_tier_0159.js'));
const F = require(ui('datablocks/datablocks_features.js'));
const DS = require(ui('datablocks/datablocks_settings_logic.js'));
const NV = require(ui('newview/newview.js'));
const O = require(ui('newview/newview_overlay.js'));

const blocks = (n, extra) => Array.from({ length: n }, (_, i) => Object.assign({ id: 'k' + i, field: 'lap' }, extra || {}));

// A section of six saved presets of 40 blocks, each block with a label of `ch` repeated
// and a name.
function heavy(ch, labelLen, nameLen) {
  const b = blocks(40, { label_text: ch.repeat(labelLen), name: 'n'.repeat(nameLen || 0) });
  return { blocks: b, mine: Array.from({ length: 6 }, () => ({ name: 'p', blocks: b })) };
}

test('a section too big to store is refused, by characters and by UTF-8 bytes', () => {
  const json = (s) => JSON.stringify(F.normalize(s));
  const cases = [
    // [what, section, refused]
    ['the Race preset', {}, false],
    ['forty blocks with plain labels', { blocks: blocks(40, { label_text: 'x'.repeat(32) }) }, false],
    ['six full presets of long plain labels and names: over 30000 characters', heavy('x', 32, 10), true],
    ['long plain labels alone pass', heavy('x', 32), false],
    ['shorter non-ASCII labels: under 30000 characters but over 32768 bytes', heavy('\u20ac', 20), true],
    ['the same labels in ASCII pass', heavy('x', 20), false],
  ];
  for (const [what, section, refused] of cases) {
    assert.equal(DS.refuse(section), refused ? DS.TEXT.tooBig : '', what);
  }
  // The byte case really is one the character limit alone lets through.
  const text = json(heavy('\u20ac', 20));
  assert.ok(text.length <= DS.CHARS_MAX && DS.utf8Bytes(text) > DS.BYTES_MAX, `${text.length} chars`);
  assert.equal(DS.utf8Bytes('a\u00e9\u20ac\ud83c\udfc1'), 1 + 2 + 3 + 4);
  assert.equal(DS.TEXT.tooBig, 'Not saved: too much for one settings section. Remove a saved preset or a block first.');
});

test('the page takes over the sizes and eyes the shell saved, and nothing else', () => {
  const page = F.normalize({ blocks: [{ id: 'a', field: 'lap', label_text: 'Mine' }, { id: 'b', field: 'flag' }, { id: 'c', field: 'sof' }] });
  const shell = { blocks: [
    { id: 'a', field: 'position', size_pct: 180, label_text: 'Old' },
    { id: 'b', field: 'flag', shown: false },
    { id: 'x', field: 'lap' },
  ] };
  const r = DS.takeOver(page, shell);
  assert.equal(r.changed, true);
  assert.deepEqual(r.next.blocks.map((b) => [b.id, b.field, b.label_text, b.size_pct, b.shown]), [
    ['a', 'lap', 'Mine', 180, true], ['b', 'flag', '', 100, false], ['c', 'sof', '', 100, true],
  ], 'the page\'s own edits and its removal of x stay; c, gone from the file, is kept');
  assert.equal(page.blocks[0].size_pct, 100, 'the page\'s settings are not changed in place');
  assert.equal(DS.takeOver(r.next, shell).changed, false);
});

test('adding a block: its first spot in rows of eight, selected, and none past forty', () => {
  const cases = [[0, [80, 80]], [7, [1200, 80]], [8, [80, 150]], [17, [240, 220]]];
  for (const [count, at] of cases) {
    const cur = F.normalize({ blocks: blocks(count) });
    const r = DS.addBlock(cur, 'fuel_level');
    const added = F.byId(r.next, r.id);
    assert.deepEqual([added.field, added.start], ['fuel_level', at], String(count));
    assert.equal(r.next.blocks.length, count + 1);
    assert.ok(!cur.blocks.some((b) => b.id === r.id), 'a new id');
  }
  assert.equal(DS.addBlock(F.normalize({ blocks: blocks(40) }), 'lap'), null);
});

test('presets replace the blocks with new ids; the user\'s own are kept in short form, at most six', () => {
  const cur = F.normalize({ blocks: [{ id: 'b1', field: 'lap', shown: false }, { id: 'b3', field: 'flag', style: 'chip' }] });
  const race = DS.applyPreset(cur, 'race');
  assert.equal(race.blocks.length, 10);
  assert.ok(race.blocks.every((b) => b.shown && b.id !== 'b1' && b.id !== 'b3'), 'every block new and shown');
  assert.equal(DS.applyPreset(cur, 'nope'), null);

  const mine = DS.saveMine(cur);
  assert.deepEqual(mine.mine, [{ name: 'My preset 1', blocks: [{ field: 'lap' }, { field: 'flag', style: 'chip' }] }]);
  const back = DS.applyPreset(F.normalize(Object.assign({}, mine, { blocks: [] })), 'mine:0');
  assert.deepEqual(back.blocks.map((b) => [b.field, b.style, b.shown]), [['lap', 'card', true], ['flag', 'chip', true]]);

  let six = cur;
  for (let i = 0; i < 6; i++) six = DS.saveMine(six);
  assert.deepEqual(six.mine.map((m) => m.name).slice(-1), ['My preset 6']);
  assert.equal(DS.saveMine(six), null);
});

test('a new field takes its own format and short label again', () => {
  const b = F.block({ id: 'a', field: 'last_lap', fmt: 'lap1', label_text: 'Last', field2: 'fuel_level' });
  DS.setField(b, 'fuel_level');
  assert.deepEqual([b.field, b.fmt, b.label_text, b.field2], ['fuel_level', '', '', '']);
});

test('the group line follows the shell: on, off with an eye to click, or off', () => {
  const row = (name, state) => ({ name, state });
  const cases = [
    [{ settings: { datablocks_enabled: true }, overlays: [row('datablocks_b1', 'running')] }, 3, 'Data Blocks is on', 'Hide Data Blocks'],
    [{ settings: { datablocks_enabled: false }, overlays: [row('relative', 'running')] }, 3, 'Off. Click the eye to show your 3 blocks', 'Show Data Blocks'],
    [{ settings: { datablocks_enabled: false }, overlays: [] }, 0, 'Data Blocks is off', 'Show Data Blocks'],
    // Switched off with a window still stopping: not the "click the eye" case yet.
    [{ settings: { datablocks_enabled: false }, overlays: [row('datablocks_b2', 'restarting')] }, 2, 'Data Blocks is off', 'Hide Data Blocks'],
    [null, 2, 'Off. Click the eye to show your 2 blocks', 'Show Data Blocks'],
  ];
  for (const [state, count, text, button] of cases) {
    const m = DS.master(state, count);
    assert.deepEqual([m.text, m.button], [text, button], JSON.stringify(state));
  }
});

test('the field search: label, short label or id, without accents, in either language', () => {
  const fuel = require(ui('runtime/fields_shared.js')).get('fuel_level');
  const es = (s) => (s === 'Fuel level' ? 'Nivel de combustible' : s);
  const cases = [['fuel lev', true], ['FUEL_LEVEL', true], ['Fuel', true], ['nivel', true], ['combustíble', true], ['tyre', false], ['  ', true]];
  for (const [q, want] of cases) assert.equal(DS.matches(fuel, q, es), want, q);
});

test('a block\'s When to show: its own switches, else the section\'s', () => {
  const cur = F.normalize({ features: { show_garage: true }, blocks: [{ id: 'a', field: 'lap', when: { show_race: false } }] });
  const rows = DS.whenRows(cur, cur.blocks[0]);
  const by = Object.fromEntries(rows.map((r) => [r.id, [r.on, r.own]]));
  assert.deepEqual(by.show_race, [false, true]);
  assert.deepEqual(by.show_garage, [true, false]);
  assert.equal(rows.length, 8);
});

test('the New view finds the Data Blocks registry and never writes the blocks', () => {
  assert.equal(NV.overlay('datablocks').features, 'DataBlocksFeatures');
  assert.equal(NV.overlay('datablocks').file, 'datablocks/datablocks_features.js');
  const raw = { blocks: [{ id: 'b7', field: 'lap', size_pct: 150 }], mine: [{ name: 'x', blocks: [] }] };
  const listed = [{ name: 'datablocks', RF: F, raw }];
  const rule = NV.planRule({}, 'show_garage', true, listed);
  assert.deepEqual(rule.map((s) => s.section), ['newview', 'datablocks']);
  const own = NV.planSwitch({}, listed[0], 'show_race', false);
  const feature = O.planFeature('datablocks', F, raw, 'visible', false);
  for (const body of [rule[1].body, own[1].body, feature[0].body]) {
    assert.ok(!('blocks' in body) && !('mine' in body) && !('id_map' in body), JSON.stringify(body));
  }
  assert.equal(rule[1].body.features.show_garage, true);
  assert.equal(feature[0].body.features.visible, false);
});
