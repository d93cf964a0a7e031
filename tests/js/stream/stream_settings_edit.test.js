'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const F = require(path.join(UI, 'stream', 'stream_features.js'));
const E = require(path.join(UI, 'stream', 'stream_settings_edit.js'));

const OWN = ['standings', 'session', 'laps', 'card', 'message', 'sponsors', 'tm_inputs', 'tm_brake', 'tm_coach', 'tm_pulse',
  'tm_ribbon'].concat(F.CONTENT_KINDS);

test('a box offers the kinds the page draws, in picker order; a saved other kind only as the current one', () => {
  const rows = [
    // [current kind, the ids offered]
    ['standings', OWN],
    ['pitlimiter', OWN.concat(['pitlimiter'])],
  ];
  for (const [current, want] of rows) assert.deepEqual(E.kindOptions(current).map((o) => o[0]), want, current);
  assert.deepEqual(E.kindOptions('standings')[0], ['standings', 'Standings (scrolling)']);
  assert.deepEqual(E.kindOptions('heartrate').pop(), ['heartrate', 'Heart Rate']);
});

test('a box that changes kind starts with its items; the same or an unknown kind changes nothing', () => {
  const cur = F.normalize({ boxes: [{ kind: 'session', items: ['hdr_sof'] }] });
  const rows = [
    // [kind, kind after, items after]
    ['laps', 'laps', ['ftr_last', 'ftr_best', 'ftr_fastest']],
    ['card', 'card', ['hdr_sof', 'hdr_pos', 'hdr_lap']],
    ['session', 'session', ['hdr_sof']],
    ['weather_radar', 'session', ['hdr_sof']],
  ];
  for (const [kind, k, items] of rows) {
    const b = E.setKind(cur, 0, kind).boxes[0];
    assert.deepEqual([b.kind, b.items], [k, items], kind);
  }
  assert.deepEqual(cur.boxes[0].items, ['hdr_sof'], 'the section given is left as it was');
});

test('ordered lists: shown, hidden, moved; the driver name of the dock stays shown', () => {
  const L = ['class_color', 'lane', 'flag', 'name', 'gap'];
  const keep = E.locked({ rel: true });
  const rows = [
    // [what, result, want]
    ['hide flag', E.setShown(L, 'flag', false, keep), ['class_color', 'lane', 'name', 'gap']],
    ['hide the name', E.setShown(L, 'name', false, keep), L],
    ['show again at the end', E.setShown(['name', 'gap'], 'lane', true, keep), ['name', 'gap', 'lane']],
    ['show a shown one', E.setShown(L, 'gap', true, keep), L],
    ['up', E.nudge(L, 'name', -1), ['class_color', 'lane', 'name', 'flag', 'gap']],
    ['up from the top', E.nudge(L, 'class_color', -1), L],
    ['down from the end', E.nudge(L, 'gap', 1), L],
    ['dropped on a row', E.moveBefore(L, 'gap', 'lane'), ['class_color', 'gap', 'lane', 'flag', 'name']],
    ['dropped below the last', E.moveBefore(L, 'lane', null), ['class_color', 'flag', 'name', 'gap', 'lane']],
    ['a hidden one dropped on a row', E.moveBefore(['name', 'gap'], 'flag', 'gap'), ['name', 'flag', 'gap']],
  ];
  for (const [what, got, want] of rows) assert.deepEqual(got, want, what);
  assert.deepEqual(E.locked({ box: 0, key: 'items' }), []);
});

test('each list edits its own place of the section', () => {
  const cur = F.normalize({});
  const rows = [
    // [where, key read back, a list, choices count]
    [{ rel: true }, (s) => s.rel_cols, ['name', 'gap'], 5],
    [{ box: 0, key: 'cols' }, (s) => s.boxes[0].cols, ['name', 'team'], 30],
    [{ box: 2, key: 'items' }, (s) => s.boxes[2].items, ['hdr_lap'], 23],
  ];
  for (const [where, read, list, n] of rows) {
    const next = F.normalize(E.withList(cur, where, list));
    assert.deepEqual(read(next), list, JSON.stringify(where));
    assert.deepEqual(E.listOf(next, where), list);
    assert.equal(E.choices(where).length, n);
  }
  assert.deepEqual(cur.boxes[2].items, ['ftr_last', 'ftr_best', 'ftr_fastest'], 'the section given is left as it was');
  assert.deepEqual(E.choices({ box: 0, key: 'items' })[11], ['q_delta', 'Best-lap delta (qualy)']);
  assert.deepEqual(['standings', 'card', 'message', 'tm_inputs'].map(E.listKey), ['cols', 'items', null, null]);
});

test('a box size is kept only when it is not 100, within 50-150, and the column says what it really gives', () => {
  const base = F.normalize({ el_size: { hud: { camera: { w: 120 } } } });
  const rows = [
    // [edits [box, dim, pct], wanted sizes of box 1-3, shown sizes of box 1-3, aspect]
    [[], [100, 100, 100], [100, 100, 100]],
    [[[0, 'h', 150]], [150, 100, 100], [100, 100, 100]],
    [[[2, 'h', 30]], [100, 100, 50], [100, 100, 50]],
    [[[1, 'w', 50], [1, 'h', 200]], [100, 150, 100], [100, 100, 100]],
    [[[0, 'h', 80], [0, 'h', 100]], [100, 100, 100], [100, 100, 100]],
  ];
  for (const [edits, wantH, shownH] of rows) {
    let cur = base;
    for (const [i, dim, pct] of edits) cur = F.normalize(E.setBoxSize(cur, i, dim, pct));
    assert.deepEqual([0, 1, 2].map((i) => E.boxSize(cur, i).h), wantH, JSON.stringify(edits));
    assert.deepEqual(E.shownSizes(cur).map((s) => s.h), shownH, JSON.stringify(edits));
    assert.deepEqual(cur.el_size.hud, { camera: { w: 120 } }, 'another look kept');
  }
  const wide = F.normalize(E.setBoxSize(F.normalize({ right_boxes: 2 }), 1, 'w', 40));
  assert.deepEqual(E.shownSizes(wide), [{ w: 100, h: 100 }, { w: 50, h: 100 }]);
  assert.deepEqual(F.normalize(E.setBoxSize(base, 0, 'h', 100)).el_size, { hud: { camera: { w: 120 } } });
  assert.equal(E.shownNote(150, 100), 'shown at 100 %');
  assert.equal(E.shownNote(80, 80), '');
});

test('Reset puts the layout back and keeps texts, socials, switches and the look', () => {
  const saved = F.normalize({
    right_boxes: 1, boxes: [{ kind: 'message', message: 'Hi' }], aspect: '4x3', rel_cols: ['name'], theme: 'dark',
    bg_opacity: 20, mode: 'race', el_size: { classic: { box1: { h: 80 } } }, color_bg: '#112233', color_panel: '#223344',
    color_accent: '#334455', title: 'MY TEAM', socials: { twitch: 'me' }, tagline: 'Go', layout: 'tv', box_w_pct: 120,
    features: { show_sof: false },
  });
  const next = F.normalize(E.reset(saved));
  const fresh = F.normalize({});
  for (const k of E.RESET_KEYS) assert.deepEqual(next[k], fresh[k], k);
  assert.deepEqual([next.title, next.socials.twitch, next.tagline, next.layout, next.box_w_pct, next.features.show_sof],
    ['MY TEAM', 'me', 'Go', 'tv', 120, false]);
});
