'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
// The hosted families the page loads by script tags before its own modules.
for (const m of ['relative/relative_features.js', 'relative/relative_logic.js', 'wind/wind_chip.js']) require(path.join(UI, m));
const L = require(path.join(UI, 'stream/tiktok_logic.js'));
const Slots = require(path.join(UI, 'stream/tiktok_slot_fit.js'));
const F = require(path.join(UI, 'stream/tiktok_features.js'));

// Seven cars of one class round a 100 s lap, yours (idx 3) in the middle, place = idx + 1.
function car(idx, extra) {
  return Object.assign({
    idx, position: idx + 1, class_position: idx + 1, class_id: 1, class_name: 'GT3', lap_dist_pct: 0.56 - idx * 0.02,
    est_time_s: (0.56 - idx * 0.02) * 100, est_lap_s: 100, ref_lap_s: 100, pit_status: 'track', lap: 5,
    completed_laps: 4, name: 'Ana Driver' + idx, number: String(10 + idx), country: 'se', irating: 0,
  }, extra);
}

function frame(extra, session) {
  return Object.assign({
    type: 'frame', t: 50, player_idx: 3, cam_car_idx: 5, player_mode: 'in_car',
    session: Object.assign({ session_type: 'Race', session_id: 1, session_num: 1, laps_total: 20 }, session),
    cars: [0, 1, 2, 3, 4, 5, 6].map((i) => car(i)),
  }, extra);
}

const run = (f, st, ctx) => L.compute(f, st || {}, Object.assign({ now: 0, relMem: {} }, ctx));
const chip = (v, id) => v.strip.chips.find((c) => c.id === id);

test('which view: a saved `live` is the race view, Auto without a car is idle', () => {
  const rows = [
    // [section, frame, view]
    [{}, null, 'idle'],
    [{}, frame(), 'race'],
    [{}, frame({}, { session_type: 'Open Qualify' }), 'qualy'],
    [{}, frame({ player_mode: 'spectating' }), 'spectate'],
    [{ idle_mode: 'live' }, frame({}, { session_type: 'Open Qualify' }), 'race'],
    [{ idle_mode: 'live' }, null, 'race'],
    [{ idle_mode: 'idle' }, frame(), 'idle'],
    [{ idle_mode: 'party' }, frame({ player_mode: 'spectating' }), 'spectate'],
  ];
  for (const [st, f, want] of rows) assert.equal(L.stateOf(st, f), want, JSON.stringify([st, f && f.player_mode]));
  assert.equal(F.normalize({ idle_mode: 'live' }).idle_mode, 'race');
  const forced = run(null, { idle_mode: 'live' });
  assert.deepEqual([forced.state, forced.strip], ['live', { waiting: true }], 'a forced view without a session waits');
});

test('the strength of field: the session\'s, else the drivers\' average, else an en dash', () => {
  const multi = (c) => (c.idx < 3 ? { class_id: 2, class_name: 'GTP', class_position: c.idx + 1 } : {});
  const rows = [
    // [what, frame, sof, chip text]
    ['the session', frame({}, { sof: 2480 }), 2480, '2.5k'],
    ['every iRating 0', frame(), 0, '\u2013'],
    ['the field', frame({ cars: frame().cars.map((c) => Object.assign(c, { irating: 1000 + c.idx * 100 })) }), 1300, '1.3k'],
    ['your class only', frame({ cars: frame().cars.map((c) => Object.assign(c, { irating: 1000 + c.idx * 100 }, multi(c))) }),
      1450, '1.5k'],
    ['not the pace car', frame({ cars: [car(3, { irating: 2000 }), car(7, { irating: 9000, is_pace_car: true })] }), 2000, '2.0k'],
  ];
  for (const [what, f, sof, text] of rows) {
    assert.equal(L.sofOf(f, f.cars.find((c) => c.idx === 3)), sof, what);
    assert.equal(chip(run(f), 'sof').value, text, what);
  }
});

test('the timesheet: best laps and the gap to the leader\'s best, no arrows; a race: leader gaps and places gained', () => {
  const best = [90.04, 90.46, null, 90.01, 91.2, 95, 90.5];
  const q = frame({ cars: best.map((b, i) => car(i, { best_lap_s: b, start_position: 7 - i })) }, { session_type: 'Lone Qualify' });
  const sheet = run(q).standings;
  assert.deepEqual([sheet.title, sheet.sub, sheet.timesheet], ['Timesheet', 'Best lap', true]);
  assert.deepEqual(sheet.rows.map((r) => r.gap), ['', '0.4', '', '0.0', '1.2', '5.0', '0.5']);
  assert.deepEqual(sheet.rows.map((r) => r.gain), ['', '', '', '', '', '', '']);
  assert.equal(sheet.rows[0].best, '1:30.0');
  // The race view of a qualifying session is still a timesheet.
  assert.equal(run(q, { idle_mode: 'race' }).standings.timesheet, true);
  const r = frame({ cars: best.map((b, i) => car(i, { gap_to_leader_s: i * 1.5, start_position: 4 })) });
  const race = run(r).standings;
  assert.equal(race.title, 'Top 10');
  assert.deepEqual(race.rows.map((x) => x.gap), ['', '1.5', '3.0', '4.5', '6.0', '7.5', '9.0']);
  assert.deepEqual(race.rows.slice(0, 5).map((x) => x.gain), ['\u25B23', '\u25B22', '\u25B21', '\u2013', '\u25BC1']);
  const off = run(r, { standings_fields: ['gap'] }).standings.rows[1];
  assert.deepEqual([off.pos, off.flag, off.gain, off.gap, off.name], ['', '', '', '1.5', 'Ana Driver1']);
});

test('content boxes: the band, the least height, the Telemetry box and the branding strip', () => {
  const two = { content_boxes: 2 };
  const rects = (st, o) => L.cboxRects(st, o).map((r) => [r.y, r.h]);
  // Classic: 876..1324, two shares of 218.
  assert.deepEqual(rects(two, { look: 'classic' }), [[1106, 218], [876, 218]]);
  // Above the Telemetry box the band is 876..1076: room for one 120 px box only.
  assert.deepEqual(rects(two, { look: 'classic', tm: true }), [[876, 200]]);
  assert.deepEqual(rects(Object.assign({ box_h_pct: 150 }, two), { look: 'split' }), [[1306, 182], [1112, 182]]);
  // The branding strip low in the band pushes its bottom above it; high in it, its top below.
  const low = { x: 30, y: 1280, w: 600, h: 40 };
  assert.deepEqual(rects({ content_boxes: 1 }, { look: 'classic', live: true, strip: low }), [[876, 392]]);
  const high = { x: 30, y: 877, w: 600, h: 40 };
  assert.deepEqual(rects({ content_boxes: 1 }, { look: 'classic', live: true, strip: high }), [[929, 395]]);
  assert.deepEqual(rects({ content_boxes: 1 }, { look: 'classic', live: false, strip: low }), [[876, 448]]);
  // A box's own growth gives way first.
  const grown = { content_boxes: 2, el_size: { classic: { cbox1: { h: 150, w: 50 } } } };
  const g = L.cboxRects(grown, { look: 'classic' });
  assert.deepEqual(g.map((r) => [r.h, r.w]), [[218, 429], [218, 858]]);
  assert.deepEqual(g[0].shown, { w: 50, h: 100 });
});

test('the gameplay switch: off, no box and no Telemetry box over the gameplay; on, both stand above it', () => {
  const st = { content_boxes: 2, telemetry_box: 'inputs' };
  const off = Slots.apply(run(frame(), st), F.normalize(st), frame(), {});
  assert.deepEqual([off.cboxes, off.tm], [[], null]);
  const onSt = Object.assign({ features: { allow_over_gameplay: true } }, st);
  const on = Slots.apply(run(frame(), onSt), F.normalize(onSt), frame(), {});
  assert.equal(on.tm.rect.y, 1088);
  // Only one fits above the Telemetry box.
  assert.ok(on.cboxes.length >= 1 && on.cboxes.every((b) => b.rect.y + b.rect.h <= 1088 - 12));
});

test('the layout slots: the side panel\'s region is never drawn in Ticker mode', () => {
  globalThis.OmbrikStreamLayout = {
    pageView: (family, section, look, view) => Object.assign({}, view, {
      slots: [{ region: 'right', i: 0, el: 'chat' }, { region: 'strip', i: 0, el: 'flag' }], slotsReplace: ['right', 'strip'],
    }),
  };
  try {
    for (const [mode, regions] of [['side', ['right', 'strip']], ['ticker', ['strip']]]) {
      const st = { standings_mode: mode, features: { show_flag: true } };
      const v = Slots.apply(run(frame(), st, { sample: true }), F.normalize(st), frame(), {});
      assert.deepEqual(v.slots.map((s) => s.region), regions, mode);
      assert.deepEqual(v.slotsReplace, regions, mode);
      assert.equal(v.slots.find((s) => s.el === 'flag').flag.key, 'yellow', mode);
    }
    globalThis.OmbrikStreamLayout = { pageView: () => { throw new Error('broken'); } };
    const v = run(frame(), {});
    assert.equal(Slots.apply(v, F.normalize({}), frame(), {}), v, 'an error leaves the view as it was');
  } finally {
    delete globalThis.OmbrikStreamLayout;
  }
});

test('the fuel line: laps, fuel to add, the tank and the pit text', () => {
  const big = (add, tone) => [{ id: 'tank', value: '31.5', unit: 'L' }, { id: 'laps', value: '11.8' },
    { id: 'refill', value: add, unit: 'L', tone }];
  const line = (kind, segs) => ({ kind, segs: segs || [] });
  const rows = [
    [{ big: big('19.0', 'pit'), line: line('open', [{ label: 'Pit window open', value: '' }, { value: 'Lap 23' }]) },
      '11.8 laps \u00b7 +19.0 L \u00b7 31.5 L \u00b7 L23'],
    [{ big: big('0.0', 'off'), line: line('none') }, '11.8 laps \u00b7 0.0 L \u00b7 31.5 L \u00b7 no stop'],
    [{ big: big('19.0', 'pit'), line: line('late') }, '11.8 laps \u00b7 +19.0 L \u00b7 31.5 L \u00b7 NOW'],
    [{ big: [{ id: 'laps', value: '\u2014' }, { id: 'tank', value: '31.5', unit: 'L' }], line: line('nodata') }, null],
  ];
  for (const [fuel, want] of rows) {
    const got = L.fuelLine(fuel);
    assert.equal(got && got.text, want, JSON.stringify(fuel.line));
  }
});

test('content boxes show their overlay in the vertical form; only live data boxes keep the branding strip', () => {
  const asked = [];
  globalThis.OmbrikContentBox = {
    view: (kind, box, ctx) => {
      asked.push([kind, ctx.tiktok]);
      return kind === 'wind' ? { waiting: true } : { kind, label: 'Blocks \u00b7 Fuel left' };
    },
  };
  try {
    const rows = [
      // [the two boxes' kinds, [title/sub, content slot, waiting] per box, no live data (with the strip and top 10 gone)]
      [['trackmap', 'datablock'], [['Track Map', 'tt:cbox1', false], ['Fuel left', undefined, false]], false],
      [['chat', 'wind'], [['Multi Chat', undefined, false], ['Wind', null, true]], true],
    ];
    for (const [kinds, want, none] of rows) {
      const st = { content_boxes: 2, cboxes: kinds.map((kind) => ({ kind })) };
      const v = run(frame(), st);
      const got = v.cboxes.map((b) => [b.kind === 'datablock' ? b.sub : b.title, b.content ? b.content.slot : null, !!b.waiting]);
      assert.deepEqual(got, want, kinds.join());
      assert.deepEqual(v.cboxes.map((b) => b.id), ['tt:cbox1', 'tt:cbox2']);
      const bare = Object.assign({}, v, { strip: { waiting: true }, standings: { rows: [] } });
      assert.equal(L.liveParts(bare) === 0, none, kinds.join());
    }
    assert.ok(asked.every(([, tiktok]) => tiktok === true), 'every view is asked in the vertical form');
    const own = run(frame(), { content_boxes: 1, cboxes: [{ kind: 'fuel', bg_opacity: 40 }] }, { colors: { panel: '#102030' } });
    assert.match(own.cboxes[0].bg, /rgba\(/, 'a box with its own opacity has its own panel background');
    assert.equal(run(frame(), { content_boxes: 1, cboxes: [{ kind: 'fuel' }] }, { colors: { panel: '#102030' } }).cboxes[0].bg,
      undefined);
  } finally {
    delete globalThis.OmbrikContentBox;
  }
});

test('the gate: the strip, the top 10, the Telemetry box and each content box follow their overlay\'s rule', () => {
  const notNow = { features: { show_race: false } };
  const st = { content_boxes: 2, cboxes: [{ kind: 'fuel', no_data: 'wait' }, { kind: 'chat' }], telemetry_box: 'inputs',
    strip_no_data: 'wait', layout: 'split' };
  const parts = (v) => [v.strip.gated || (v.strip.waiting ? 'waiting' : 'shown'), v.standings.gated || v.standings.rows.length,
    v.tm ? 'tm' : 'no tm'].concat(v.cboxes.map((b) => b.gated || 'shown'));
  const rows = [
    // [what, steps of [ms, gated sections], the parts at each step]
    ['held 300 ms, then as each no-data choice says; chat never goes',
      [[0, { relative: notNow, standings: notNow, telemetry: notNow, fuel: notNow }],
        [300, { relative: notNow, standings: notNow, telemetry: notNow, fuel: notNow }]],
      [['shown', 7, 'tm', 'shown', 'shown'], ['wait', 'hide', 'no tm', 'wait', 'shown']]],
    ['the first good frame brings them back', [[0, { relative: notNow }], [400, { relative: notNow }], [410, {}]],
      [['shown', 7, 'tm', 'shown', 'shown'], ['wait', 7, 'tm', 'shown', 'shown'], ['shown', 7, 'tm', 'shown', 'shown']]],
    ['off with the sample', [[0, { relative: notNow }], [500, { relative: notNow }]],
      [['shown', 7, 'tm', 'shown', 'shown'], ['shown', 7, 'tm', 'shown', 'shown']], { sample: true }],
  ];
  for (const [what, steps, want, more] of rows) {
    const gateMem = {};
    const got = steps.map(([now, gated]) => parts(run(frame(), st, Object.assign({ now, gated, gateMem }, more))));
    assert.deepEqual(got, want, what);
  }
});
