'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const RF = require(path.join(UI, 'relative', 'relative_features.js'));
const SF = require(path.join(UI, 'standings', 'standings_features.js'));
require(path.join(UI, 'runtime', 'fuel_features.js'));
require(path.join(UI, 'pitdash', 'pitdash_features.js'));
const F = require(path.join(UI, 'stream', 'stream_features.js'));
const B = require(path.join(UI, 'stream', 'stream_box_show.js'));

const ITEMS = F.ITEMS;
const on = (list) => list.content.filter((id) => list.features[id]);

test('fix cleans each type of list and keeps only its own keys', () => {
  const rows = [
    // [kind, raw, what to look at, want]
    ['session', { items: ['hdr_sof', 'nope', 'hdr_sof', 'hdr_lap', 3] }, (l) => l, { v: 1, items: ['hdr_sof', 'hdr_lap'] }],
    ['card', { items: 'hdr_sof' }, (l) => l, null],
    ['fuel', { features: { show_in_tank: false, show_tank_bar: 'no', visible: false, chip_fuel: true } }, (l) => l,
      { v: 1, features: { show_in_tank: false } }],
    ['pitdash', { features: { chip_fuel: false, show_in_tank: false } }, (l) => l.features, { chip_fuel: false }],
    ['chat', { items: ['hdr_sof'] }, (l) => l, null],
    ['relative', 'not a list', (l) => l, null],
    // A column list keeps its list keys only, filtered to its rows; no "Stream" ticks.
    ['relative', { features: { col_pos: false, visible: false, rows_ahead: 2 }, sessions: { col_gap: { race: false, stream: true } },
      rows_ahead: 2, colour: 'x' },
      (l) => [Object.keys(l).sort(), l.features.col_pos, 'visible' in l.features, l.sessions.col_gap],
      [['col_styles', 'content', 'features', 'footer', 'header', 'sessions', 'v'], false, false,
        { race: false, quali: true, practice: true }]],
  ];
  for (const [kind, raw, look, want] of rows) {
    const got = B.fix(kind, raw, ITEMS);
    assert.deepEqual(got === null ? null : look(got), want, kind + ' ' + JSON.stringify(raw));
  }
});

test('a column list that is already current goes through no layout migration', () => {
  // Off in qualifying is the user's choice; an unstamped Standings section would turn
  // every column but the qualifying set off there, and the older layout would put
  // status back on.
  const saved = B.fix('standings_panel', {
    features: { col_status: false, col_interval: true },
    sessions: { col_interval: { race: true, quali: true, practice: false } },
  }, ITEMS);
  assert.deepEqual([saved.features.col_status, saved.features.col_interval], [false, true]);
  assert.deepEqual(saved.sessions.col_interval, { race: true, quali: true, practice: false });
  assert.deepEqual(B.fix('standings_panel', saved, ITEMS), saved, 'cleaning twice changes nothing');
});

test('fromCols: the older columns on in every session, in their order, header and footer empty', () => {
  const l = B.fromCols(['name', 'pos', 'name', 'bogus', 'gap_leader']);
  assert.deepEqual(on(l), ['col_name', 'col_pos', 'col_gap_leader']);
  assert.deepEqual(l.content.slice(0, 3), ['col_name', 'col_pos', 'col_gap_leader']);
  assert.equal(l.header.filter((id) => l.features[id]).length + l.footer.filter((id) => l.features[id]).length, 0);
  assert.deepEqual(l.sessions.col_pos, { race: true, quali: true, practice: true });
  assert.equal(l.from_cols, true);
  assert.deepEqual(B.fix('standings', l, ITEMS), l, 'the start list survives cleaning as it is');
});

test('fixMap: a box saved before lists gets its standings list from its columns once', () => {
  const rows = [
    // [raw map, raw box, standings list made from the columns]
    [undefined, { kind: 'standings', cols: ['pos', 'name'] }, ['col_pos', 'col_name']],
    [undefined, { kind: 'standings' }, null],
    [undefined, { kind: 'session', cols: ['pos'] }, null],
    // Once the map is saved, a list taken away (back to the page's columns) stays away.
    [{ v: 1 }, { kind: 'standings', cols: ['pos', 'name'] }, null],
    [{ standings: B.fromCols(['gap']) }, { kind: 'standings', cols: ['pos'] }, ['col_gap']],
  ];
  for (const [raw, box, want] of rows) {
    const m = B.fixMap(raw, box);
    assert.equal(m.v, 1);
    assert.deepEqual(m.standings ? on(m.standings) : null, want, JSON.stringify([raw && Object.keys(raw), box]));
  }
  const many = { chat: { items: [] }, session: { items: ['hdr_sof', 'x'] }, fuel: { features: { show_in_tank: false } } };
  assert.deepEqual(Object.keys(B.fixMap(many, {})).sort(), ['fuel', 'session', 'v'], 'only kinds that have a list');
});

test('apply lays the box list over the desktop section; everything else stays the desktop\'s', () => {
  const desk = RF.normalize({ layout_v: RF.LAYOUT_V, rows_ahead: 2, features: { col_gap: true, col_pos: true },
    sessions: { col_gap: { race: true, quali: true, practice: true, stream: false } }, col_styles: { tyre: 'pill' } });
  const own = B.copyDesktop('relative', desk, ITEMS);
  own.features.col_gap = false;
  own.content = ['col_name'].concat(own.content.filter((id) => id !== 'col_name'));
  own.sessions.col_pos = { race: false };
  own.col_styles = { irating: 'plain' };
  const rows = [
    // [kind, own, desktop, look, want]
    ['relative', own, desk, (s) => [s.features.col_gap, s.features.col_pos, s.content[0], s.rows_ahead],
      [false, true, 'col_name', 2]],
    ['relative', own, desk, (s) => [s.sessions.col_pos, s.sessions.col_gap], [{ race: false, quali: true, practice: true },
      { race: true, quali: true, practice: true }]],
    ['relative', own, desk, (s) => s.col_styles, { tyre: 'pill', irating: 'plain' }],
    // No list: the desktop's section as it is, without its own page's "Stream" ticks.
    ['relative', null, desk, (s) => [s.features.col_gap, s.sessions.col_gap], [true, { race: true, quali: true, practice: true }]],
    ['fuel', { v: 1, features: { show_in_tank: false } }, { features: { show_in_tank: true, visible: false }, tank: 5 },
      (s) => s, { features: { show_in_tank: false, visible: false }, tank: 5 }],
  ];
  for (const [kind, list, desktop, look, want] of rows) {
    assert.deepEqual(look(B.apply(kind, list, desktop)), want, kind + ' ' + JSON.stringify(want));
  }
  assert.equal(desk.features.col_gap, true, 'the desktop section is never changed');
  // The box draws its own sessions even though the desktop section was never stamped.
  const old = B.apply('standings_panel', B.fix('standings_panel', { sessions: { col_status: { quali: true } } }, ITEMS), {});
  assert.equal(SF.normalize(old).sessions.col_status.quali, true);
});

test('empty: a list that would draw nothing makes the box wait', () => {
  const rel = B.copyDesktop('relative', {}, ITEMS);
  const relOff = JSON.parse(JSON.stringify(rel));
  relOff.content.forEach((id) => { relOff.features[id] = false; });
  const headerOnly = JSON.parse(JSON.stringify(relOff));
  headerOnly.features.hdr_lap = true;
  const rows = [
    ['session', { v: 1, items: [] }, true],
    ['session', { v: 1, items: ['hdr_sof'] }, false],
    ['fuel', { v: 1, features: { show_in_tank: false, show_tank_bar: false } }, true],
    ['fuel', { v: 1, features: { show_in_tank: false, show_tank_bar: true } }, false],
    ['fuel', { v: 1, features: {} }, false],
    ['relative', rel, false],
    ['relative', relOff, true],
    ['relative', headerOnly, true],
    ['relative', null, false],
    ['chat', { v: 1 }, false],
  ];
  for (const [kind, list, want] of rows) assert.equal(B.empty(kind, list), want, kind + ' ' + JSON.stringify(list && list.features));
});
