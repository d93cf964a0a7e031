'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const Tokens = require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime/colors_shared.js'));
const Theme = require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime/theme.js'));

test('every token but the main ones is in exactly one Advanced group', () => {
  const ids = Tokens.colorTokens().map((t) => t.id);
  assert.equal(new Set(ids).size, ids.length, 'token ids are unique');
  const seen = {};
  for (const g of Tokens.ADVANCED) {
    for (const t of g.tokens) {
      assert.ok(ids.includes(t), `${g.id} lists unknown ${t}`);
      assert.equal(seen[t], undefined, `${t} in ${seen[t]} and ${g.id}`);
      seen[t] = g.id;
    }
  }
  const outside = ids.filter((id) => !seen[id]);
  assert.deepEqual(outside.sort(), Tokens.MAIN_TOKENS.slice().sort());
  assert.equal(Tokens.advancedGroupOf('lapped_ahead'), 'rows');
  assert.equal(Tokens.advancedGroupOf('accent'), null);
  assert.equal(Tokens.TOKENS[Tokens.TOKENS.length - 1].id, 'map_pit_loss');
});

test('generated column tokens and their defaults', () => {
  const dark = Tokens.resolve({ active: 'dark' });
  const cases = [
    ['col_team_text', '#AAB4CC'], ['col_pos_text', '#F4F6FA'], ['col_pit_lap_text', '#FFD166'],
    ['col_license_pill', '#2F333B'], ['col_license_tag', '#575B62'], ['col_tyre_tag', '#575B62'],
    ['pit_car', '#9AA6BD'], ['pb_now_bg', '#3DFF8F'], ['pb_none_bg', '#1F5940'],
  ];
  for (const [tok, want] of cases) assert.equal(dark[tok], want, tok);
  const ids = Tokens.TOKENS.map((t) => t.id);
  assert.ok(!ids.includes('col_irating_pill'), 'iRating pills are drawn on the chip colour');
  assert.ok(!ids.includes('col_pos_pill'));
  assert.deepEqual(Tokens.columnColors('irating').tokens, ['chip', 'chip_text', 'ir_up', 'ir_down', 'col_irating_tag']);
  assert.deepEqual(Tokens.columnColors('pit_stops').tokens, ['pit_info', 'col_pit_stops_pill', 'col_pit_stops_tag']);
  assert.equal(Tokens.columnColors('logo'), null);

  const custom = { active: 'custom-1', themes: [{ id: 'custom-1', name: 'BW', main: { text: '#FFFFFF', bg: '#000000' } }] };
  const bw = Tokens.resolve(custom);
  const follows = [
    ['col_team_text', '#A6A6A6'], ['col_pos_text', '#FFFFFF'], ['col_pit_lap_text', '#FFD166'],
    ['col_license_pill', '#1F1F1F'], ['col_license_tag', '#4D4D4D'], ['pit_car', '#999999'],
    ['pb_now_text', '#000000'], ['pb_none_text', '#FFFFFF'], ['pb_now_bg', '#3DFF8F'],
  ];
  for (const [tok, want] of follows) assert.equal(bw[tok], want, tok);
});

test('class slots', () => {
  const cases = [[1, 'cls_1'], [6, 'cls_6'], [7, 'cls_6'], [9, 'cls_6'], [0, 'cls_1'], [-3, 'cls_1'], [2.7, 'cls_2'], ['3', 'cls_1']];
  for (const [n, want] of cases) assert.equal(Tokens.slotToken(n), want, String(n));
});

test('a style restyles free colours only', () => {
  const neon = Tokens.resolve({ active: 'neon' });
  const dark = Tokens.resolve({ active: 'dark' });
  assert.notEqual(neon.cls_1, dark.cls_1);
  for (const tok of ['lic_r', 'lic_r_text', 'pl_on', 'pd_bb', 'map_sf']) assert.equal(neon[tok], dark[tok], tok);
});

test('references follow what the user set', () => {
  const t = { active: 'custom-1', themes: [{ id: 'custom-1', name: 'x', overrides: { off: '#010203', st_dq_text: '#0A0B0C' } }] };
  const r = Tokens.resolve(t);
  assert.equal(r.st_tow_text, '#010203');
  assert.equal(r.st_dq_text, '#0A0B0C');
  assert.equal(r.st_pit_text, r.pit);
  assert.equal(r.pl_go, '#2BD46B');
  assert.deepEqual(Tokens.own(t), { off: '#010203', st_dq_text: '#0A0B0C' });
  assert.deepEqual(Tokens.own({ palette: 'steel_red', colors: { cls_1: '#abcdef', junk: 'x' } }), { cls_1: '#ABCDEF' });
  assert.deepEqual(Tokens.own({ active: 'dark', colors: { cls_1: '#ABCDEF' } }), { cls_1: '#ABCDEF' });
});

test('older sections with one More columns text colour', () => {
  const up = Tokens.upgrade({ colors: { x_text: '#123456', col_team_text: '#FFFFFF' } });
  assert.equal(up.colors.col_team_text, '#FFFFFF');
  assert.equal(up.colors.x_text, undefined);
  for (const k of Tokens.X_MEMBERS.filter((k) => k !== 'col_team_text')) assert.equal(up.colors[k], '#123456', k);
  assert.equal(Tokens.X_MEMBERS.length, 10);

  const themes = Tokens.upgrade({ themes: [{ id: 'custom-1', name: 'a', overrides: { x_text: '#654321' } }, { id: 'custom-2', name: 'b', overrides: {} }] });
  assert.equal(themes.themes[0].overrides.col_joker_text, '#654321');
  assert.deepEqual(themes.themes[1].overrides, {});

  const plain = { colors: { accent: '#000000' } };
  assert.equal(Tokens.upgrade(plain), plain);
  assert.equal(Tokens.resolve({ colors: { x_text: '#123456' } }).col_joker_text, '#123456');
  assert.ok(Theme.derivedTokens().includes('col_joker_text'));
});
