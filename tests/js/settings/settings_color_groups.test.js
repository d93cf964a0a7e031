'use strict';
// The Colors tab's rows without a page: the main colours shown, which of them the
// user's own theme sets apart from its base, and the six class slots.
const test = require('node:test');
const assert = require('node:assert/strict');
const Theme = require('../../../ui/runtime/theme.js');
const Tokens = require('../../../ui/runtime/colors_shared.js');
const G = require('../../../ui/settings/settings_color_groups.js');

test('the main colours shown are the theme\'s own, also your row and the gap colour', () => {
  const own = { active: 'custom-1', themes: [{ id: 'custom-1', name: 'M', base: 'dark', main: { accent: '#112233', me: '#445566', gap: '#778899' } }] };
  const cases = [
    ['your row and gap of their own', own, { accent: '#112233', bg: '#141821', text: '#F4F6FA', me: '#445566', gap: '#778899' }],
    ['a preset: your row follows the accent', { active: 'light' },
      { accent: '#0A6CFF', bg: '#F2F4F8', text: '#161B26', me: '#0A6CFF', gap: '#161B26' }],
    ['an older section: what its colours draw', { palette: 'steel_red', colors: { me_tint: '#010203', gap_time: '#040506' } },
      { accent: '#FF5A5A', bg: '#1B1416', text: '#F4F6FA', me: '#010203', gap: '#040506' }],
  ];
  for (const [what, t, want] of cases) assert.deepEqual(G.mainValues(t), want, what);

  assert.deepEqual(G.ownMain(own), { accent: '#33D6FF', me: '#33D6FF', gap: '#F4F6FA' }, 'each with its base value');
  assert.deepEqual(G.ownMain({ active: 'neon' }), {}, 'a preset sets nothing of its own');
});

test('the class slots: names from the session, the sim\'s colour until one is set, slot 6 for the rest', () => {
  const resolved = Tokens.resolve({});
  const eight = ['GT3', 'GT4', 'LMP2', 'TCR', 'MX5', 'F4', 'Cup', 'Legends'].map((name, i) => ({ slot: i + 1, name, color: i === 0 ? '#ff0000' : '' }));
  const r = G.classSlotRows(eight, { cls_2: '#00ff00' }, resolved);
  assert.equal(r.beyond, true);
  assert.deepEqual(r.rows.map((x) => x.title),
    ['Class 1 (GT3)', 'Class 2 (GT4)', 'Class 3 (LMP2)', 'Class 4 (TCR)', 'Class 5 (MX5)', 'Class 6 (F4, Cup, Legends)']);
  assert.deepEqual(r.rows.slice(0, 3).map((x) => [x.token, x.value, x.own]),
    [['cls_1', '#FF0000', false], ['cls_2', '#00FF00', true], ['cls_3', resolved.cls_3, false]]);

  const none = G.classSlotRows(undefined, {}, resolved);
  assert.equal(none.beyond, false);
  assert.deepEqual(none.rows.map((x) => x.title), ['Class 1', 'Class 2', 'Class 3', 'Class 4', 'Class 5', 'Class 6']);
  assert.deepEqual(G.classSlotRows([{ name: 'A' }, { name: 'A', slot: 1 }], {}, resolved).rows[0].title, 'Class 1 (A)',
    'a name once per slot; a class without a slot takes its place in the list');
});

test('the lapped-car colours have their own block, not the Rows one', () => {
  const rows = Tokens.ADVANCED.find((g) => g.id === 'rows');
  assert.ok(rows.tokens.includes('lapped_ahead'));
  assert.deepEqual(G.groupTokens(rows).filter((id) => G.LAPPED.includes(id)), []);
  const shown = Tokens.ADVANCED.flatMap((g) => G.groupTokens(g)).concat(G.LAPPED);
  assert.deepEqual(Tokens.TOKENS.map((t) => t.id).filter((id) => !shown.includes(id)), [], 'every token has a row');
});
