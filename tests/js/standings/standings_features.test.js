'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const F = require(path.join(__dirname, '..', '..', '..', 'ui', 'standings/standings_features.js'));

const FRESH = ['pos_gain', 'pos', 'num', 'logo', 'name', 'class_color', 'gap_leader', 'irating', 'tyre', 'license',
  'pit_since', 'status', 'pit_lap', 'pit_time', 'last_lap', 'best_lap', 'interval'].map((k) => 'col_' + k);
const OLDER = ['pos', 'num', 'logo', 'name', 'class_color', 'irating', 'license', 'gap_leader', 'interval', 'last_lap',
  'best_lap', 'status', 'pit_lap', 'pit_time', 'tyre', 'pit_since'].map((k) => 'col_' + k);
const QUALI_KEEP = ['pos', 'num', 'logo', 'name', 'class_color', 'license', 'irating', 'best_lap', 'gap_leader', 'last_lap',
  'ir_change'].map((k) => 'col_' + k);
const qualiOn = (n) => Object.keys(n.sessions).filter((id) => id.startsWith('col_') && n.sessions[id].quali).sort();

test('the layout stamp picks the column defaults, their order and the tyre style', () => {
  const cases = [
    // name, raw, shown in order, layout_v, tyre style
    ['fresh install', F.fresh(), FRESH, 127, 'plain'],
    ['stamped by the install migration only', { layout_v: 127 }, FRESH, 127, 'plain'],
    ['stamped with styles of its own', { layout_v: 127, col_styles: { irating: 'plain' } }, FRESH, 127, undefined],
    ['section without a stamp', {}, OLDER, undefined, undefined],
    ['unstamped with a saved order keeps it', { content: ['col_best_lap', 'col_pos'] },
      ['col_best_lap', 'col_pos'].concat(OLDER.filter((c) => c !== 'col_best_lap' && c !== 'col_pos')), undefined, undefined],
    ['unstamped with own choices', { features: { col_tyre: false, col_team: true } },
      OLDER.filter((c) => c !== 'col_tyre').concat(['col_team']), undefined, undefined],
  ];
  for (const [name, raw, shown, stamp, tyre] of cases) {
    const n = F.normalize(raw);
    assert.deepEqual(F.shownIds(n, 'content'), shown, name);
    assert.equal(n.layout_v, stamp, name);
    assert.equal(n.col_styles.tyre, tyre, name);
  }
});

test('the Qualifying column set and the iRating change tick are applied once per section', () => {
  const userQuali = { race: true, quali: true, practice: false };
  const irOff = { race: true, quali: false, practice: true };
  const cases = [
    // name, raw, check
    ['a section never stamped gets the Qualifying set, race and practice untouched',
      { sessions: { col_interval: userQuali } }, (n) => {
        assert.deepEqual(qualiOn(n), QUALI_KEEP.slice().sort());
        assert.deepEqual(n.sessions.col_interval, { race: true, quali: false, practice: false });
      }],
    ['a section at 145 keeps its own Qualifying choices and gets iRating change on there',
      { quali_v: 145, sessions: { col_interval: userQuali, col_ir_change: irOff } }, (n) => {
        assert.equal(n.sessions.col_interval.quali, true);
        assert.deepEqual(n.sessions.col_ir_change, { race: true, quali: true, practice: true });
      }],
    ['a section at 145 and 160 keeps iRating change off in Qualifying',
      { quali_v: 145, irq_v: 160, sessions: { col_ir_change: irOff } }, (n) => {
        assert.deepEqual(n.sessions.col_ir_change, irOff);
      }],
  ];
  for (const [name, raw, check] of cases) {
    const n = F.normalize(raw);
    assert.deepEqual([n.quali_v, n.irq_v], [145, 160], name);
    check(n);
    // Normalising the result again changes nothing: the stamps hold.
    assert.deepEqual(F.normalize(n), n, name + ' (again)');
  }
});

test('reset columns sets the fresh layout and applies the Qualifying set again', () => {
  const st = F.normalize({ quali_v: 145, irq_v: 160, other_shown: 5, features: { col_team: true, combine_pit: false },
    sessions: { col_interval: { race: false, quali: true, practice: true } }, col_widths: { name: 140 } });
  assert.equal(st.sessions.col_interval.quali, true);
  const r = F.resetColumns(st);
  assert.deepEqual(F.shownIds(r, 'content'), FRESH);
  assert.deepEqual(r.sessions.col_interval, { race: true, quali: false, practice: true });
  assert.deepEqual([r.layout_v, r.quali_v, r.irq_v, r.other_shown, r.features.combine_pit], [127, 145, 160, 5, true]);
  assert.deepEqual([r.col_widths, r.content], [{}, F.ORDER.content]);
});

test('choices, per-class numbers and older keys normalise field by field', () => {
  const long = 'name:' + 'x'.repeat(75);
  const many = {};
  for (let i = 0; i < 20; i++) many['id:' + i] = i;
  const cases = [
    [{ class_leaders: 'leader', battle_speed: 'fast' }, { class_leaders: 'leader', battle_speed: 'fast' }],
    [{ class_leaders: 'top5', battle_speed: 'warp' }, { class_leaders: 'top3', battle_speed: 'slow' }],
    [{ class_leaders: 3, battle_speed: null }, { class_leaders: 'top3', battle_speed: 'slow' }],
    [{ other_per: { 'id:4': 2 } }, { other_per: {} }],
    [{ features: { class_each: true }, other_per: { 'id:4': 2.6, 'name:GT3': 40, 'id:5': '3', 'id:6': -2, [long]: 1, [long + 'y']: 1 } },
      { other_per: { 'id:4': 3, 'name:GT3': 10, 'id:6': 0, [long]: 1 } }],
    [{ features: { class_each: true }, other_per: many }, { other_per: Object.fromEntries(Object.entries(many).slice(0, 16).map(([k, v]) => [k, Math.min(10, v)])) }],
    [{ battle_gap_s: 2, other_shown: 3.4, class_ahead: -1, class_behind: 11 }, { battle_gap_s: 1, other_shown: 3, class_ahead: 0, class_behind: 10 }],
    [{ rows_mode: 'mine', top_n: 5, around_me: 2, class_shown: 1, class_rows_per: {} },
      { rows_mode: 'all', top_n: undefined, around_me: undefined, class_shown: undefined, class_rows_per: undefined }],
  ];
  for (const [raw, want] of cases) {
    const n = F.normalize(raw);
    for (const k of Object.keys(want)) assert.deepEqual(n[k], want[k], JSON.stringify(raw).slice(0, 80) + ' ' + k);
  }
  const showAll = [
    [{ features: { class_rows: false } }, true],
    [{ features: { class_rows: false, show_all_cars: false } }, false],
    [{ features: { class_rows: true } }, false],
  ];
  for (const [raw, want] of showAll) assert.equal(F.normalize(raw).features.show_all_cars, want, JSON.stringify(raw));
});

test('a class finds its own number by name first, then by key, else the class default', () => {
  const st = F.normalize({ features: { class_each: true }, other_shown: 5,
    other_per: { 'name:GT3 Class': 4, 'id:9': 7, ['name:' + 'L'.repeat(74)]: 1 } });
  const cases = [
    ['by name under a new id', 'id:77', 'GT3 Class', 4],
    ['by key when the name has none', 'id:9', 'GTP', 7],
    ['a long name by its first 74 characters', 'id:1', 'L'.repeat(90), 1],
    ['a class never seen', 'id:3', 'LMP2', 2],
  ];
  for (const [name, key, cls, want] of cases) assert.equal(F.otherShown(st, key, cls), want, name);
  assert.equal(F.otherShown(F.normalize({ other_shown: 5, other_per: { 'id:9': 7 } }), 'id:9', 'GTP'), 5, 'one number for all');
  assert.equal(F.classNameKey({ name: 'GT3 Class' }), 'name:GT3 Class');
});
