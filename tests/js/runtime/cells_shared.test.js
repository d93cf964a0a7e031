'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const C = require(path.join(UI, 'runtime/cells_shared.js'));
const Columns = require(path.join(UI, 'table/columns_shared.js'));
const { fakeClock, fakeBridge } = require('../fakes.js');

// The session kinds come from the settings engine; until that module is in ui/, a
// stand-in with its rule for races lets the laps-to-go tests run.
if (!fs.existsSync(path.join(UI, 'runtime/registry_shared.js')) && !globalThis.OmbrikRegistry) {
  globalThis.OmbrikRegistry = {
    sessionKind(frame) {
      const t = String((frame.session || {}).session_type || '').trim().toLowerCase();
      if (!t) return null;
      if (t.includes('qual')) return 'qualifying';
      if (['race', 'heat', 'feature'].some((w) => t.includes(w))) return 'race';
      return ['practice', 'testing', 'test'].some((w) => t.includes(w)) ? 'practice' : 'other';
    },
  };
}

const M = '\u2212';

function withDecimals(d, fn) {
  C.setDecimals(d);
  try {
    fn();
  } finally {
    C.setDecimals(1);
  }
}

test('time formats round to nearest and never write a negative zero', () => {
  const cases = [
    [1, 'lapTime', 59.96, '1:00.0'],
    [2, 'lapTime', 92.44, '1:32.44'],
    [1, 'lapTime', 0, ''],
    [1, 'lapTime', -3, ''],
    [1, 'lapTime', 65.04, '1:05.0'],
    [3, 'lapTime', 599.9996, '10:00.000'],
    [1, 'lapTime', 9.95, '10.0'],
    [1, 'secs', -0.04, '0.0'],
    [1, 'secs', -0.06, M + '0.1'],
    [1, 'secs', 0.05, '0.1'],
    [2, 'secs', 1.005, '1.01'],
    [1, 'secs', 'x', ''],
    [1, 'signed1', 0.04, '0.0'],
    [1, 'signed1', 0.25, '+0.3'],
    [3, 'signed1', -1.2345, M + '1.235'],
    [1, 'gained', 0.4, '0'],
    [1, 'gained', 2.6, '+3'],
    [1, 'gained', -2, M + '2'],
  ];
  for (const [dec, fn, v, want] of cases) withDecimals(dec, () => assert.equal(C[fn](v), want, `${fn}(${v}) at ${dec}`));
});

test('lap deltas in both sign conventions', () => {
  const cases = [
    { theirs: 91.0, mine: 90.97, minus: false, want: { text: '0.0', tone: 'even', delta: 0.03 } },
    { theirs: 91.2, mine: 90.9, minus: true, want: { text: M + '0.3', tone: 'faster', delta: 0.3 } },
    { theirs: 91.2, mine: 90.9, minus: false, want: { text: '+0.3', tone: 'faster', delta: 0.3 } },
    { theirs: 90.0, mine: 90.5, minus: false, want: { text: M + '0.5', tone: 'slower', delta: -0.5 } },
    { theirs: 90.0, mine: 90.5, minus: true, want: { text: '+0.5', tone: 'slower', delta: -0.5 } },
    { theirs: 0, mine: 90.5, minus: false, want: null },
  ];
  for (const c of cases) assert.deepEqual(C.deltaCell(c.theirs, c.mine, c.minus), c.want, JSON.stringify(c));

  // Three laps always at one decimal, whatever the time decimals; a lap that cannot be compared is a dash.
  withDecimals(3, () => {
    const d3 = C.delta3Cell({ lap_delta_3: [0.31, null, -0.02] }, {}, false);
    assert.equal(d3.text, '+0.3 \u2013 0.0');
    assert.deepEqual(d3.slots.map((s) => s.tone), ['faster', 'none', 'even']);
    assert.equal(C.delta3Cell({ lap_delta_3: [700, -1.26] }, {}, true).text, '\u2013 +1.3 \u2013');
  });
  assert.equal(C.delta3Cell({ lap_delta_3: [1] }, null, false), null);
});

const raceFrame = (session, fuel) => ({ session: Object.assign({ session_type: 'Race', state: 'green' }, session), fuel });

test('laps to go in lap races, timed races and practice', () => {
  const lapRace = { laps_total: 20, time_remaining_s: 604800 };
  const timed = { laps_total: 32767, time_remaining_s: 300 };
  const me = { my_progress: 5.2, my_lap_s: 100, leader_lap_s: 98 };
  const cases = [
    { why: 'lap race: I take the flag on the leader\'s lap', session: lapRace,
      fuel: { my_progress: 12.4, my_lap_s: 92, leader_progress: 13.1, leader_lap_s: 90 }, line: 20, text: '7.6' },
    { why: 'lap race: a lapped car finishes a lap early', session: lapRace,
      fuel: { my_progress: 11.5, my_lap_s: 100, leader_progress: 16.5, leader_lap_s: 90 }, line: 15, text: '3.5' },
    { why: 'lap race led by me', session: lapRace,
      fuel: { my_progress: 12.4, my_lap_s: 92, leader_progress: 11.1, leader_lap_s: 90, leader_is_me: true }, line: 20, text: '7.6' },
    { why: 'timed: slack 12 s, an extra lap', session: timed, fuel: Object.assign({ leader_progress: 6.0 }, me),
      line: 10, extra: { state: 'yes', plan: 1 }, text: '4.8' },
    { why: 'timed: slack 2.2 s, possible and planned', session: timed, fuel: Object.assign({ leader_progress: 6.1 }, me),
      line: 10, extra: { state: 'possible', plan: 1 }, text: '4.8' },
    { why: 'timed: the leader\'s flag comes first', session: timed, fuel: Object.assign({ leader_progress: 5.9 }, me),
      line: 9, extra: { state: 'no', plan: 0 }, text: '3.8' },
    { why: 'timed: no leader known', session: timed, fuel: { my_progress: 5.2, my_lap_s: 100 }, line: 9, extra: null, text: '3.8' },
    { why: 'a Feature is a race', session: Object.assign({ session_type: 'Feature' }, lapRace),
      fuel: { my_progress: 11.5, my_lap_s: 100, leader_progress: 16.5, leader_lap_s: 90 }, line: 15, text: '3.5' },
    { why: 'no type counts as a race', session: Object.assign({ session_type: '' }, lapRace),
      fuel: { my_progress: 11.5, my_lap_s: 100, leader_progress: 16.5, leader_lap_s: 90 }, line: 15, text: '3.5' },
    { why: 'practice ignores the leader', session: { session_type: 'Practice', laps_total: 20, time_remaining_s: 604800 },
      fuel: { my_progress: 11.5, my_lap_s: 100, leader_progress: 16.5, leader_lap_s: 90 }, line: 20, text: '8.5' },
    { why: 'unlimited practice', session: { session_type: 'Practice', laps_total: 32767, time_remaining_s: 604800 },
      fuel: { my_progress: 3, my_lap_s: 90 }, line: null, text: null },
    { why: 'timed qualifying', session: { session_type: 'Lone Qualify', laps_total: 32767, time_remaining_s: 250 },
      fuel: { my_lap_s: 100 }, line: 3, text: '3.0' },
    { why: 'after the flag', session: Object.assign({ state: 'checkered' }, lapRace), fuel: me, line: null, text: null },
    { why: 'no fuel block', session: lapRace, fuel: undefined, line: null, text: null },
  ];
  for (const c of cases) {
    const f = raceFrame(c.session, c.fuel);
    const got = C.toGo(f);
    assert.equal(got ? got.line : null, c.line, c.why);
    assert.equal(C.toGoText(f), c.text, c.why);
    if ('extra' in c) assert.deepEqual(got.extra, c.extra, c.why);
  }
  const timedLeft = C.toGo(raceFrame(timed, Object.assign({ leader_progress: 6.0 }, me)));
  assert.equal(timedLeft.timeLeft, 300);
  const pastZero = C.raceLeft({ timeLeft: 0, progress: 5.2, lapS: 100 });
  assert.equal(pastZero.line, 6);
  assert.ok(Math.abs(pastZero.timeLeft - 80) < 1e-9, 'after the clock runs out, the time to the flag');
  assert.equal(C.laps1(7.69), '7.6');
});

test('licence chips', () => {
  const cases = [
    [{ license: 'A 3.45', safety_rating: 3.4512 }, { text: 'A 3.45', cls: 'a' }],
    [{ license: 'PWC', safety_rating: 4.5 }, { text: 'PWC 4.50', cls: 'wc' }],
    [{ license: ' wc ' }, { text: 'wc', cls: 'wc' }],
    [{ license: 'Pro' }, { text: 'Pro', cls: 'pro' }],
    [{ license: 'P 2.10' }, { text: 'P 2.10', cls: 'pro' }],
    [{ license: 'r', safety_rating: 2 }, { text: 'R 2.00', cls: 'r' }],
    [{ license: 'Rookie', safety_rating: 1 }, { text: 'Rookie 1.00', cls: '' }],
    [{ license: 'B', safety_rating: -1 }, { text: 'B', cls: 'b' }],
    [{ license: '' }, null],
    [{}, null],
  ];
  for (const [car, want] of cases) assert.deepEqual(C.licCell(car), want, JSON.stringify(car));
});

test('row tints and text on a class colour', () => {
  const tints = [
    ['#FFFFFF', false, 'var(--c-accent)'],
    ['#FF3B6B', false, ''],
    ['#808080', true, 'var(--c-accent)'],
    ['#10202f', false, 'var(--c-accent)'], // channels 16 apart: no hue to tint with
    [undefined, true, ''],
    ['red', false, 'var(--c-accent)'],
  ];
  for (const [hex, tok, want] of tints) assert.equal(C.tintFallback(hex, tok), want, `${hex} ${tok}`);
  const texts = [['#FFFFFF', 'num_text_dark'], ['#000000', 'num_text_light'], ['#FF3B6B', 'num_text_dark'], ['#B0002A', 'num_text_light'], ['#FFC93C', 'num_text_dark'], ['nope', '']];
  for (const [hex, want] of texts) assert.equal(C.textOn(hex), want, hex);
});

test('class slots: fastest class first', () => {
  const cars = [
    { idx: 0, is_pace_car: true, class_id: 1, ref_lap_s: 10 },
    { idx: 1, class_id: 12, class_name: 'GT3', class_color: '#FF3B6B', ref_lap_s: 100 },
    { idx: 2, class_id: 4, class_name: 'GTP', ref_lap_s: 91 },
    { idx: 3, class_id: 4, class_name: 'GTP-late', class_color: '#00AAFF', ref_lap_s: 90 },
    { idx: 4, class_id: 2, class_name: 'Mystery' },
    { idx: 5, class_id: 1, class_name: 'Gone', ref_lap_s: 50, pit_status: 'out' },
    { idx: 6, class_name: 'Named', class_color: 'bad' },
    { idx: 7 },
  ];
  assert.deepEqual(C.classSlots(cars), [
    { key: 'id:4', slot: 1, id: 4, name: 'GTP', color: '#00AAFF' },
    { key: 'id:12', slot: 2, id: 12, name: 'GT3', color: '#FF3B6B' },
    { key: 'id:2', slot: 3, id: 2, name: 'Mystery', color: '' },
    { key: 'name:Named', slot: 4, id: null, name: 'Named', color: '' },
  ]);
  assert.equal(C.classCount([{ class_id: 4, class_position: 1 }, { class_id: 4 }, { class_id: 4, class_position: 2, is_pace_car: true }], 4), 1);
});

test('combined cells', () => {
  const on = { combine_pos_num: true, combine_lic_ir: true, combine_pit: true };
  const cases = [
    { cols: ['pos', 'num', 'license', 'irating'], styles: { irating: 'plain' }, want: ['pos_num', 'license', 'irating'] },
    { cols: ['pos', 'num', 'license', 'irating'], styles: {}, want: ['pos_num', 'lic_ir'] },
    { cols: ['name', 'pit_box', 'pit_lap', 'gap', 'pit_time'], styles: {}, want: ['name', 'pit', 'gap'] },
    { cols: ['name', 'pit_box', 'pit_lap'], styles: {}, want: ['name', 'pit_box', 'pit_lap'] },
    { cols: ['num', 'pos'], styles: {}, on: { combine_pos_num: false }, want: ['num', 'pos'] },
  ];
  for (const c of cases) assert.deepEqual(C.combine(c.cols, c.on || on, c.styles), c.want, JSON.stringify(c));
  assert.deepEqual(C.partsOf('pit'), ['pit_lap', 'pit_time', 'pit_box']);
  assert.deepEqual(C.partsOf('gap'), ['gap']);

  const inPit = { pit_lap: { text: 'L3', live: true }, pit_time: { text: '12.0', live: true } };
  assert.deepEqual(C.comboCell('pit', inPit), { lap: inPit.pit_lap, time: inPit.pit_time, live: true, inPit: true, box: null });
  assert.equal(C.comboCell('pit', { pit_box: null }), null);
  assert.equal(C.comboCell('pit', { status: { text: 'PIT', kind: 'pit' } }).inPit, true);
  assert.equal(C.comboCell('lic_ir', {}), null);
  assert.deepEqual(C.comboCell('pos_num', { pos: 3 }), { pos: 3, num: null });
});

test('every table names real columns', () => {
  const known = new Set(Columns.KEYS.concat(C.COMBOS.map((c) => c.id)));
  const named = Object.keys(C.PILL_TAGS).concat(C.PILL_DEFAULT, C.DASH, C.QUALI_DASH, C.ALWAYS_COLUMNS,
    ...C.COMBOS.map((c) => c.parts.concat(c.also)));
  for (const k of named) assert.ok(known.has(k), k);
  assert.deepEqual(C.COMBO_FEATURES.map((f) => f.id), C.COMBOS.map((c) => c.switch));
  const sizer = C.sizerRows(C.combine(Columns.KEYS, {}, {}), { leader: true });
  assert.equal(sizer.length, 2);
  assert.equal(sizer[1].gap_leader, 'Leader');
  assert.equal(sizer[0].pit.box, null);
  assert.equal(C.sizerRows(['pit'], { box: true })[0].pit.box, '88.8', 'the pit box column is on');
  assert.equal(C.sizerRows(['gap'], {}).length, 1);
});

test('pills', () => {
  const cases = [
    ['pit_since', null, { tag: 'S', text: '\u2013', empty: true }],
    ['incidents', '', { tag: 'INC', text: '\u2013', empty: true }],
    ['tyre', C.tyreCell({ tyre_compound: 'Slicks', tyre_laps: 15.2 }), { tag: 'D', tagTok: 'tyre_dry', text: '15L', empty: false }],
    ['tyre', C.tyreCell({ tyre_compound: 'inter-mediate' }), { tag: 'I', tagTok: 'dim', text: '\u2013', empty: false }],
    ['pit_since', C.stintCell({ pit_stops: 1, laps_since_pit: 0 }), { tag: 'S2', text: '\u2013', empty: false }],
    ['pit_since', C.stintCell({ completed_laps: 16 }), { tag: 'S1', text: '16L', empty: false }],
    ['license', { text: 'A 3.45', cls: 'a' }, { tag: '', text: 'A 3.45', empty: false, fill: 'lic_a', textTok: 'lic_a_text' }],
    ['status', { text: 'PIT', kind: 'pit' }, { tag: '', text: 'PIT', empty: false, kind: 'pit' }],
    ['pos_gain', { text: '\u25B22', tone: 'gained' }, { tag: '', text: '\u25B22', empty: false, tone: 'gained' }],
  ];
  for (const [col, v, want] of cases) assert.deepEqual(C.pillOf(col, v), want, col + ' ' + JSON.stringify(v));
  const styles = [['gap', { col_styles: { gap: 'pill' } }, 'plain'], ['tyre', {}, 'pill'], ['tyre', { col_styles: { tyre: 'plain' } }, 'plain'], ['pit_box', {}, 'plain']];
  for (const [col, st, want] of styles) assert.equal(C.columnStyle(st, col), want, col);
});

test('gap, interval and car cells', () => {
  const cases = [
    ['gapLeader', [{ laps_down: 2, gap_to_leader_s: 5 }], '+2 L'],
    ['gapLeader', [{ laps_down: 0, gap_to_leader_s: 5.04 }], '5.0'],
    ['gapLeader', [{ gap_to_leader_s: 0 }], null],
    ['intervalCell', [{ live_class_interval_laps: 1, live_class_interval_s: 80 }, true], '+1 L'],
    ['intervalCell', [{ live_interval_s: 0 }, false], '0.0'],
    ['intervalCell', [{ live_interval_s: -1 }, false], null],
    ['leaderGapCell', [{ live_position: 3, live_gap_to_class_leader_s: 1.26 }, 'pq', true], '1.3'],
    ['leaderGapCell', [{ live_position: 3, live_class_position: 1 }, 'race', true], 'Leader'],
    ['leaderGapCell', [{ live_position: 3, live_class_laps_down: 1, laps_down: 2 }, 'race', true], '+1 L'],
    ['leaderGapCell', [{ live_position: 3, live_gap_to_leader_s: 4 }, 'race', false], '4.0'],
    ['leaderGapCell', [{ laps_down: 3 }, 'race', false], '+3 L'],
    ['displayName', ['  Ana\u0000 Ruiz ', 7], 'Ana Ruiz'],
    ['displayName', ['??\uFFFD ?', 7], 'Car #7'],
    ['displayName', ['???', undefined], ''],
    ['displayName', ['Jos\uFFFD', 7], 'Jos'],
    // A value of the wrong type from the feed is no value, never "[object Object]".
    ['displayName', [{ first: 'Ana' }, 7], ''],
    ['displayName', [true, 7], ''],
    ['displayName', [42, 7], '42'],
    ['displayName', ['???', { n: 7 }], ''],
    ['displayName', ['???', 12], 'Car #12'],
    ['classKeyOf', [{ class_id: { id: 3 }, class_name: 'GT3' }], 'name:GT3'],
    ['classKeyOf', [{ class_id: [1], class_name: ['GT3'] }], ''],
    ['classKeyOf', [{ class_id: 3 }], 'id:3'],
    ['kfmt', [3612], '3.6k'],
    ['kfmt', [999.6], '1000'],
    ['flagCode', ['gb-eng'], 'gb-eng'],
    ['flagCode', ['US'], ''],
    ['logoMark', [''], ''],
    ['posGainCell', [{ start_position: 5, position: 3 }, false, false], { text: '\u25B22', tone: 'gained' }],
    ['posGainCell', [{ start_class_position: 1, class_position: 4, live_class_position: 1 }, true, true], { text: '\u2013', tone: 'even' }],
    ['posGainCell', [{ start_position: 2 }, false, false], null],
    ['pitTimeCell', [{ pit_status: 'pit_stall', pit_time_s: 12.34, last_pit_time_s: 30 }], { text: '12.3', live: true }],
    ['pitTimeCell', [{ pit_status: 'track', pit_time_s: 12.34, last_pit_time_s: 30 }], { text: '30.0', live: false }],
    ['pitLapCell', [{ pit_status: 'pit_road', pit_lap: 23 }], { text: 'L23', live: true }],
    ['isOutLap', [{ pit_status: 'track', pit_stops: 1, laps_since_pit: 0 }], true],
    ['isOutLap', [{ pit_status: 'track', out_lap: false, pit_stops: 1, laps_since_pit: 0 }], false],
    ['isOutLap', [{ pit_status: 'pit_road', out_lap: true }], false],
    ['irCell', [{ irating: 3612, irating_change: -12.4 }, true], { text: '3.6k', change: { dir: 'down', text: '-12' } }],
    ['irChangeCell', [{ irating_change: 0.2 }], { text: '0', tone: 'even' }],
    ['stintCell', [{ pit_status: 'out', stint_laps: 3 }], null],
    ['tyreCell', [{ tyre_compound: '--' }], null],
  ];
  for (const [fn, args, want] of cases) assert.deepEqual(C[fn](...args), want, `${fn}(${JSON.stringify(args)})`);
});

test('track-condition chips', () => {
  const s = { track_wetness: 4, declared_wet: true, precip_pct: 12.6, air_temp_c: 21.4, humidity_pct: 55, wind_ms: 5, wind_dir_deg: -40, skies: 2 };
  const cases = [
    ['hdr_wet', s, 'metric', 'Lightly wet, declared wet'],
    ['hdr_rain', s, 'metric', '13%'],
    ['hdr_air', s, 'metric', '21\u00B0C'],
    ['hdr_air', s, 'imperial', '71\u00B0F'],
    ['hdr_humidity', s, 'metric', '55%'],
    ['hdr_wind', s, 'metric', '18 km/h NW'],
    ['hdr_wind', s, 'imperial', '11 mph NW'],
    ['hdr_sky', s, 'metric', 'Mostly cloudy'],
    ['hdr_wet', { track_wetness: 9 }, 'metric', ''],
    ['hdr_sky', {}, 'metric', ''],
  ];
  for (const [id, sess, units, want] of cases) assert.equal(C.conditionValue(id, sess, units), want, id + ' ' + units);
});

test('battle flash with hysteresis', () => {
  const battle = C.battleTracker();
  const steps = [
    [0.98, true, true],
    [1.04, true, true],
    [1.06, true, false],
    [1.04, true, false], // a car not yet in battle needs the threshold itself
    [0.5, false, false],
  ];
  for (const [iv, eligible, want] of steps) assert.equal(battle(7, iv, eligible, 1.0), want, String(iv));
  assert.equal(C.battleMs('fast'), 1000);
  assert.equal(C.battleMs('whatever'), 1500);
});

test('status hold with a fake clock', () => {
  const clock = fakeClock(0);
  const hold = C.statusHold(clock);
  const steps = [
    [0, 'PIT', 'PIT'],
    [1000, null, 'PIT'],
    [1500, undefined, 'PIT'],
    [1501, null, null],
    [2000, 'OUT', 'OUT'],
    [4000, null, null],
  ];
  for (const [t, status, want] of steps) {
    clock.advance(t - clock.now());
    assert.equal(hold(3, status), want, 't=' + t);
  }
  assert.equal(hold(4, null), null);
});

test('column tracker keeps seen columns for the session', () => {
  const tr = C.columnTracker();
  const cols = ['pos', 'num', 'name', 'gap', 'class_color', 'tyre', 'irating', 'joker', 'team'];
  const rows1 = [{ pos: 1, tyre: { c: 'soft', laps: null } }, { irating: null }, null];
  assert.deepEqual(tr.filter('s1', cols, rows1, ['team']), ['pos', 'num', 'name', 'gap', 'class_color', 'tyre', 'team']);
  assert.deepEqual(tr.filter('s1', cols, [{ irating: { text: '1.2k' } }], []), ['pos', 'num', 'name', 'gap', 'class_color', 'tyre', 'irating']);
  assert.deepEqual(tr.filter('s1', cols, [], []), ['pos', 'num', 'name', 'gap', 'class_color', 'tyre', 'irating']);
  assert.deepEqual(tr.filter('s2', cols, [{ joker: { taken: null } }], []), ['pos', 'num', 'name', 'gap', 'class_color']);
  assert.deepEqual(tr.seen(), []);
});

test('draw guard: keep the last picture 2 s, log every 30 s', () => {
  const g = C.drawGuard();
  const steps = [
    [1000, { keep: true, log: true }],
    [2500, { keep: true, log: false }],
    [3000, { keep: true, log: false }],
    [3001, { keep: false, log: false }],
    [31000, { keep: false, log: true }],
    [40000, { keep: false, log: false }],
  ];
  for (const [t, want] of steps) assert.deepEqual(g.fail('boom', t), want, 't=' + t);
  g.ok();
  assert.deepEqual(g.fail('boom', 41000), { keep: true, log: true });
});

test('memory keys and the focus note', async () => {
  assert.equal(C.sessionKey({ session: { session_id: 5, session_num: 2, session_type: 'Race', change: 3 } }), '5|2|Race|3');
  assert.equal(C.sessionKey({}), '');
  assert.equal(C.replayKey({ replay: { active: true, jump: 4 } }), '4');
  assert.equal(C.replayKey({ replay: { active: false, jump: 4 } }), '');

  const bridge = fakeBridge({ overlay_note: null });
  const inv = bridge.invoke;
  const seen = {};
  const view = { show: true, why: '', rows: [1, 2] };
  const spectating = { player_mode: 'spectating', cam_car_idx: 9, player_idx: 1 };
  assert.equal(C.focusNote(inv, 'relative', spectating, view, seen), true);
  assert.equal(C.focusNote(inv, 'relative', spectating, view, seen), false);
  const hidden = { show: false, why: 'x'.repeat(80), rows: [] };
  C.focusNote(inv, 'relative', { player_mode: 'in_car', focus_idx: 3, player_idx: 1 }, hidden, seen);
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(bridge.calls, [
    { cmd: 'overlay_note', args: { msg: 'relative: focus car=9 mode=spectating shown=1 why= rows=2' } },
    { cmd: 'overlay_note', args: { msg: 'relative: focus car=3 mode=in_car shown=0 why=' + 'x'.repeat(60) + ' rows=0' } },
  ]);
  // A bridge that refuses the note costs the page nothing.
  C.focusNote(fakeBridge({}).invoke, 'relative', { player_idx: 2 }, view, {});
  await new Promise((r) => setImmediate(r));
});

test("logo keys match the shell's key for every make of the shared list", () => {
  const doc = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'fixtures', 'logo_keys.json'), 'utf8'));
  assert.ok(doc.cases.length >= 9);
  for (const c of doc.cases) assert.equal(C.logoKey(c.make), c.key, JSON.stringify(c.make));
  assert.equal(C.logoKey(null), '');
});

test('a pulse is written only when its step changes, set to the middle of the step', () => {
  const clock = C.pulseClock(['rv-flash']);
  const writes = [];
  let delay = '';
  const node = {
    isConnected: true, classList: { contains: (c) => c === 'rv-flash' },
    ownerDocument: { defaultView: { setTimeout: () => 1 } },
    style: { get animationDelay() { return delay; }, set animationDelay(v) { delay = v; writes.push(v); } }
  };
  // A 1200 ms cycle in twelve steps of 100 ms.
  clock.pulse(node, 1200, 10);
  const draws = [[40, 1], [99, 1], [100, 2], [170, 2], [1250, 3], [1290, 3]];
  for (const [now, n] of draws) {
    clock.drawn(now);
    assert.equal(writes.length, n, `writes after a draw at ${now}`);
  }
  assert.deepEqual(writes, ['-50ms', '-150ms', '-50ms']);
});

test('the pulse clock rests while its page is hidden and looks again once it is shown', () => {
  const timers = [];
  const listeners = [];
  const doc = {
    hidden: false,
    addEventListener: (ev, fn) => listeners.push(fn),
    removeEventListener: (ev, fn) => listeners.splice(listeners.indexOf(fn), 1),
  };
  const win = { document: doc, setTimeout: (fn) => { timers.push(fn); return timers.length; } };
  const node = { isConnected: true, classList: { contains: (c) => c === 'rv-flash' }, ownerDocument: { defaultView: win }, style: {} };
  const clock = C.pulseClock(['rv-flash']);
  const run = () => { const list = timers.splice(0); list.forEach((fn) => fn()); return list.length; };
  clock.pulse(node, 1200, Date.now());
  assert.equal(run(), 1, 'shown: it looks');
  assert.equal(timers.length, 1, 'and looks again');
  doc.hidden = true;
  assert.equal(run(), 1);
  assert.deepEqual([timers.length, listeners.length], [0, 1], 'hidden: no timer, waiting to be shown');
  clock.pulse(node, 1200, Date.now());
  assert.equal(timers.length, 0, 'a pulse drawn while hidden starts no timer');
  doc.hidden = false;
  listeners.slice().forEach((fn) => fn());
  assert.deepEqual([timers.length, listeners.length], [1, 0], 'shown again');
});
