'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const F = require(path.join(__dirname, '..', '..', '..', 'ui', 'stream', 'stream_features.js'));

const kinds = (st) => st.boxes.map((b) => b.kind);

test('right column boxes: always three, saved kinds kept, unknown ones back to that place default', () => {
  const rows = [
    // [saved boxes, kinds read]
    [undefined, ['standings', 'session', 'laps']],
    [[{ kind: 'laps' }], ['laps', 'session', 'laps']],
    [[{ kind: 'weather_radar' }, { kind: 'sponsor' }, 7], ['standings', 'sponsors', 'laps']],
    // A kind the page cannot draw yet stays saved, so the next save does not lose it.
    [[{ kind: 'chat' }, { kind: 'pitlimiter' }, { kind: 'tm_pulse' }], ['chat', 'pitlimiter', 'tm_pulse']],
    [[{ kind: 'card' }, { kind: 'message' }, { kind: 'standings' }, { kind: 'laps' }], ['card', 'message', 'standings']],
  ];
  for (const [boxes, want] of rows) assert.deepEqual(kinds(F.normalize({ boxes })), want, JSON.stringify(boxes));
  assert.equal(F.drawable('chat'), true);
  assert.equal(F.drawable('heartrate'), true);
  assert.equal(F.drawable('pitlimiter'), false);
  assert.equal(F.drawable('tm_pulse'), true);
  assert.equal(F.KINDS.length, 11 + 17 + 7);
});

test("a box's columns, items and message", () => {
  const st = F.normalize({
    boxes: [
      { kind: 'standings', cols: ['name', 'gap_leader', 'name', 'not_a_column', 'pos'] },
      { kind: 'session', items: 'hdr_sof', message: '\u0007  Hi\nthere ' + 'x'.repeat(200) },
      { kind: 'card', items: ['q_delta', 'hdr_lap', 'nope', 'q_delta'], no_data: 'wait', bg_opacity: '45', block_id: '../x' },
    ],
  });
  assert.deepEqual(st.boxes[0].cols, ['name', 'gap_leader', 'pos']);
  assert.deepEqual(st.boxes[1].cols, ['pos', 'flag', 'name', 'gap_leader', 'pos_gain']);
  assert.deepEqual(st.boxes[1].items, ['hdr_session', 'hdr_track', 'track_state', 'hdr_laps', 'hdr_inc']);
  assert.equal(st.boxes[1].message.length, 120);
  assert.match(st.boxes[1].message, /^Hithere x/);
  assert.deepEqual(st.boxes[2].items, ['q_delta', 'hdr_lap']);
  assert.deepEqual([st.boxes[2].no_data, st.boxes[2].bg_opacity, st.boxes[2].block_id], ['wait', 45, '']);
  assert.deepEqual(F.normalize({ boxes: [{ kind: 'laps' }] }).boxes[0].items, ['ftr_last', 'ftr_best', 'ftr_fastest']);
  assert.deepEqual(F.normalize({ boxes: [{ kind: 'card' }] }).boxes[0].items, ['hdr_sof', 'hdr_pos', 'hdr_lap']);
});

test('the dock car cells: the class colour put first once, the name always', () => {
  const rows = [
    // [saved, what is read]
    [{}, ['class_color', 'lane', 'flag', 'name', 'gap']],
    [{ rel_cols: ['lane', 'name', 'gap'] }, ['class_color', 'lane', 'name', 'gap']],
    [{ rel_cols: ['lane', 'name', 'gap'], rel_cols_v: 2 }, ['lane', 'name', 'gap']],
    [{ rel_cols: ['gap', 'flag'], rel_cols_v: 2 }, ['gap', 'flag', 'name']],
    [{ rel_cols: [], rel_cols_v: 2 }, ['name']],
  ];
  for (const [raw, want] of rows) {
    const st = F.normalize(raw);
    assert.deepEqual(st.rel_cols, want, JSON.stringify(raw));
    assert.equal(st.rel_cols_v, 2);
    // Read again, as the settings page saves it: a user who turned it off keeps it off.
    assert.deepEqual(F.normalize(st).rel_cols, want);
  }
});

test('element sizes per look', () => {
  const many = {};
  for (let i = 0; i < 70; i++) many['e' + i] = { w: 120 };
  const st = F.normalize({
    el_size: {
      classic: { box1: { w: 100.4, h: 60 }, box2: { w: 99.6, h: 100 }, box3: { w: 300, h: 10 }, 'bad id': { w: 80 }, box4: 'x' },
      tv: many,
      nolook: { box1: { w: 70 } },
    },
  });
  assert.deepEqual(st.el_size.classic, { box1: { h: 60 }, box3: { w: 150, h: 50 } });
  assert.equal(Object.keys(st.el_size.tv).length, 60);
  assert.equal(st.el_size.nolook, undefined);
});

test('texts, socials, colours, choices and numbers', () => {
  const st = F.normalize({
    title: '  My\u0000 Team ' + 'y'.repeat(60), handle: 42, tagline: '', follow: undefined,
    socials: { twitch: ' @me ', x: 'z'.repeat(45), youtube: 5 }, theme: 'Bad Theme', color_accent: ' #a1b2c3', color_bg: 'red',
    bg_opacity: 'abc', mode: 'party', layout: 'retro', aspect: '21x9', dock_no_data: 'wait', in_place_updates: 0,
    size_pct: 5, idle_after_s: 61.4, box_w_pct: 149.6, right_boxes: 0, col_widths: { name: 90 }, content: ['col_pos'],
  });
  assert.equal(st.title, 'My Team ' + 'y'.repeat(32));
  assert.deepEqual([st.handle, st.tagline, st.follow], ['', '', 'Follow for more']);
  assert.deepEqual(st.socials, { tiktok: '', twitch: '@me', youtube: '', instagram: '', x: 'z'.repeat(40) });
  assert.deepEqual([st.theme, st.color_accent, st.color_bg, st.bg_opacity], ['', '#A1B2C3', '', null]);
  assert.deepEqual([st.mode, st.layout, st.aspect, st.dock_no_data, st.in_place_updates], ['auto', 'classic', '21x9', 'wait', true]);
  assert.deepEqual([st.size_pct, st.idle_after_s, st.box_w_pct, st.right_boxes], [20, 60, 150, 1]);
  for (const k of F.REMOVED) assert.equal(k in st, false, k);
  assert.equal(F.normalize({ aspect: '5x4', in_place_updates: false }).aspect, '16x9');
  assert.equal(F.normalize({ in_place_updates: false }).in_place_updates, false);
});

test('the page shows in every place and session unless Visible is off', () => {
  const F0 = F.defaults().features;
  for (const id of ['visible', 'show_in_car', 'show_spotting', 'show_garage', 'show_spectating', 'show_race', 'show_qualifying']) {
    assert.equal(F0[id], true, id);
  }
  assert.equal(F0.use_general_size, false);
  assert.equal(F0.use_general_opacity, true);
});

test("the stream extras' keys survive a save of the section", () => {
  const saved = { class_tint: false, class_tint_pct: 31, standings_text_pct: 120, tm_smooth_v2: false };
  // Where the extras module is not loaded (the New view) they are kept as saved.
  const X = globalThis.OmbrikStreamExtras;
  delete globalThis.OmbrikStreamExtras;
  try {
    const kept = F.normalize(saved);
    for (const k of Object.keys(saved)) assert.equal(kept[k], saved[k], k);
    assert.equal('class_tint' in F.normalize({}), false);
  } finally {
    if (X) globalThis.OmbrikStreamExtras = X;
  }
  // With it, by its rules: a number out of range is brought in, a bad value is the default.
  require(path.join(__dirname, '..', '..', '..', 'ui', 'stream', 'stream_extras.js'));
  const rows = [
    [saved, saved],
    [{ class_tint_pct: 90, standings_text_pct: 'big', tm_smooth_v2: 1 },
      { class_tint: true, class_tint_pct: 40, standings_text_pct: 100, tm_smooth_v2: true }],
  ];
  for (const [raw, want] of rows) {
    const n = F.normalize(raw);
    assert.deepEqual(Object.fromEntries(Object.keys(want).map((k) => [k, n[k]])), want, JSON.stringify(raw));
  }
});
