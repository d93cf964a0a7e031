'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
// The looks reach the Relative through its global, as a page that loads it does.
require(path.join(UI, 'relative/relative_logic.js'));
const P = require(path.join(UI, 'stream/presets_logic.js'));

// Nine cars of one class spread round a 100 s lap, car i in place i + 1, 5 s apart.
function car(idx, extra) {
  const pct = 0.9 - idx * 0.05;
  return Object.assign({
    idx, lap_dist_pct: pct, est_time_s: pct * 100, est_lap_s: 100, class_id: 1, class_name: 'GT3', pit_status: 'track',
    lap: 3, completed_laps: 2, position: idx + 1, class_position: idx + 1, number: String(10 + idx), name: 'Driver ' + idx,
    country: 'de', live_position: idx + 1, live_gap_to_leader_s: idx * 5, live_interval_s: idx ? 5 : 0,
  }, extra);
}

function field(n, each) { return Array.from({ length: n }, (_, i) => car(i, each && each(i))); }

function frame(cars, extra, session) {
  return Object.assign({
    type: 'frame', t: 100, player_idx: 4, player_mode: 'in_car',
    session: Object.assign({ session_type: 'Race', state: 'racing', laps_total: 20 }, session), cars,
  }, extra);
}

// GT3 in the even places' cars, LMP2 in the odd ones, each class placed on its own.
function twoClasses() {
  return field(9, (i) => (i % 2
    ? { class_id: 2, class_name: 'LMP2', class_color: '#3366ff', class_position: (i + 1) / 2 }
    : { class_id: 1, class_name: 'GT3', class_color: '#ff3300', class_position: i / 2 + 1 }));
}

const idxs = (rows) => rows.map((r) => r.idx);

test('short3: the last word with a letter, its letters, three, upper case', () => {
  const rows = [
    ['Anna Smith-Jones', 'SMI'],
    ['Jo Al-Ba', 'ALB'],
    ['José Müller', 'MÜL'],
    ['Éric Ærø', 'ÆRØ'],
    ['Driver 4', 'DRI'],
    ["Pat O'Neil", 'ONE'],
    ['Kim Li', 'LI'],
    ['12 34', ''],
    ['\u00d7 \u00f7 7', ''],
    ['  ', ''],
    [null, ''],
  ];
  for (const [name, want] of rows) assert.equal(P.short3(name), want, String(name));
});

test('layoutOf keeps a look of the list and reads anything else as Classic', () => {
  const rows = [
    [P.STREAM, 'hud', 'hud'], [P.STREAM, 'floating', 'classic'], [P.TIKTOK, 'bignum', 'bignum'],
    [P.TIKTOK, 'tv', 'classic'], [P.STREAM, 'retro', 'classic'], [P.STREAM, undefined, 'classic'],
  ];
  for (const [list, value, want] of rows) assert.equal(P.layoutOf(list, value), want, String(value));
  assert.deepEqual(P.STREAM.map((k) => P.STREAM_NAMES[k]), ['Full-screen HUD', 'TV broadcast', 'Classic', 'Minimal']);
  assert.deepEqual(P.TIKTOK.map((k) => P.TIKTOK_NAMES[k]), ['Floating HUD', 'Split screen', 'Classic', 'Big number']);
});

test('around: three cars either side from the Relative, your own row at 0.0 in your colour', () => {
  const f = frame(field(9));
  const rows = P.around(f, {}, 3);
  assert.deepEqual(idxs(rows), [1, 2, 3, 4, 5, 6, 7]);
  const me = rows[3];
  assert.deepEqual([me.me, me.gap, me.tone, me.pos, me.short, me.flag], [true, '0.0', 'me', 5, 'DRI', 'de']);
  assert.deepEqual([rows[2].gap, rows[4].gap, rows[0].pos], ['5.0', '5.0', 2]);
  assert.equal(rows[0].multi, undefined);
  // The theme's decimals, as the Relative itself shows them.
  assert.deepEqual(P.around(f, { time_decimals: 2 }, 1).map((r) => r.gap), ['5.00', '0.00', '5.00']);
  assert.deepEqual(P.around(f, {}, 1).map((r) => r.gap), ['5.0', '0.0', '5.0']);
});

test('around: the watched car while spectating, and class fields with class places in a multiclass field', () => {
  const spect = frame(field(9), { player_mode: 'spectating', player_idx: 0, cam_car_idx: 6 });
  assert.deepEqual(idxs(P.around(spect, {}, 3)), [3, 4, 5, 6, 7, 8]);
  const rows = P.around(frame(twoClasses()), {}, 1);
  assert.deepEqual(idxs(rows), [3, 4, 5]);
  assert.deepEqual(rows.map((r) => [r.pos, r.class_name, r.classColor, r.multi]),
    [[2, 'LMP2', '#3366ff', true], [3, 'GT3', '#ff3300', true], [3, 'LMP2', '#3366ff', true]]);
  assert.deepEqual(P.around(frame(field(9), { player_mode: 'out_of_car' }), {}, 3), []);
});

test('top: by place, leader without gap or interval, signed intervals; a class of its own in a multiclass field', () => {
  const cars = field(12, (i) => (i === 11 ? { is_pace_car: true, position: 0, class_position: 0 } : i === 10 ? { position: 0, class_position: 0 } : null));
  cars.reverse();
  const rows = P.top(frame(cars), cars.find((c) => c.idx === 4), 10, true);
  assert.deepEqual(idxs(rows), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
  assert.deepEqual(rows.slice(0, 3).map((r) => [r.pos, r.gap, r.interval]), [[1, '', ''], [2, '5.0', '+5.0'], [3, '10.0', '+5.0']]);
  assert.deepEqual(rows.filter((r) => r.me).map((r) => [r.idx, r.tone]), [[4, 'me']]);
  // Out of a race the interval column shows the gap, and laps down keep their own sign.
  const q = field(3, (i) => ({ live_position: undefined, gap_to_leader_s: i * 1.5, laps_down: i === 2 ? 1 : 0 }));
  assert.deepEqual(P.top(frame(q, null, { session_type: 'Open Qualify' }), q[0], 10, false).map((r) => r.interval),
    ['', '+1.5', '+1 L']);
  const multi = twoClasses();
  const gt3 = P.top(frame(multi), multi[4], 10, true);
  assert.deepEqual(gt3.map((r) => [r.idx, r.pos, r.class_name]), [[0, 1, 'GT3'], [2, 2, 'GT3'], [4, 3, 'GT3'], [6, 4, 'GT3'], [8, 5, 'GT3']]);
});

test('build: waiting, live and qualifying look data', () => {
  const cars = field(9, (i) => (i === 4 ? { last_lap_s: 93.456, team_name: 'Blue' } : null));
  const f = frame(cars);
  const rows = [
    // [frame, car, extra, what to read, expected]
    [f, null, { live: true }, (d) => [d.live, d.pill, d.me], [false, 'LIVE', undefined]],
    [f, cars[4], {}, (d) => [d.live, d.pill, d.rel], [false, 'WAITING', undefined]],
    [f, cars[4], { live: true, pill: 'QUALY', handle: '@me', cam: { name: 'Cam', flag: 'DE', spectate: false } },
      (d) => [d.pill, d.handle, d.cam], ['QUALY', '@me', { name: 'Cam', flag: '', spectate: false }]],
    [f, cars[4], { live: true }, (d) => [d.me.pos, d.me.of, d.me.posText, d.me.num, d.me.team, d.me.clsTok, d.lap, d.last, d.label],
      ['P5', '9', 'P5 / 9', '#14', 'Blue', 'cls_1', '3 / 20', '1:33.5', '']],
    [f, cars[4], { live: true, posText: 'P5 of 9', lap: 'L3', last: '1:40.0', fuel: '4.2', ir: { text: '+12', dir: 'up' }, flag: 'yellow' },
      (d) => [d.me.posText, d.lap, d.last, d.fuel, d.ir, d.flag], ['P5 of 9', 'L3', '1:40.0', '4.2', { text: '+12', dir: 'up' }, 'yellow']],
    [f, cars[4], { live: true }, (d) => [d.ahead.idx, d.behind.idx, d.you.idx, d.top.length, d.flag, d.ir], [3, 5, 4, 9, null, null]],
    [frame(cars, null, { laps_total: 32767 }), cars[4], { live: true }, (d) => d.lap, '3'],
    [frame(cars, null, { laps_total: 0 }), cars[4], { live: true }, (d) => d.lap, '3'],
    [frame(cars, null, { session_type: 'Lone Qualify' }), cars[4], { live: true },
      (d) => [d.label, d.ahead, d.behind, d.you.idx, d.rel.length], ['QUALY', null, null, 4, 7]],
    [frame(cars, { player_mode: 'spectating', cam_car_idx: 4 }), cars[4], { live: true }, (d) => d.label, 'SPECTATING'],
  ];
  rows.forEach(([fr, c, extra, read, want], i) => assert.deepEqual(read(P.build(fr, c, extra)), want, `row ${i}`));
});

test('build: the first car has no car ahead and the last none behind', () => {
  const cars = field(3);
  const first = P.build(frame(cars, { player_idx: 0 }), cars[0], { live: true });
  assert.deepEqual([first.ahead, first.behind.idx, first.top[0].interval, first.top[0].gap], [null, 1, '', '']);
  const last = P.build(frame(cars, { player_idx: 2 }), cars[2], { live: true });
  assert.deepEqual([last.ahead.idx, last.behind], [1, null]);
});
