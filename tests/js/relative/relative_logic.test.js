'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const L = require(path.join(UI, 'relative/relative_logic.js'));

// A car of class 1 on lap 3 whose est time follows its lap distance round a 100 s lap.
function car(idx, pct, extra) {
  return Object.assign({
    idx, lap_dist_pct: pct, est_time_s: pct * 100, est_lap_s: 100, class_id: 1, class_name: 'GT3', pit_status: 'track',
    lap: 3, completed_laps: 2, is_off_track: false, class_position: idx + 1, number: String(10 + idx), name: 'Driver ' + idx,
  }, extra);
}

function frame(cars, extra) {
  return Object.assign({
    type: 'frame', t: 100, player_idx: 0, player_mode: 'in_car', player_track_surface: 3,
    session: { session_type: 'Race', session_id: 7, session_num: 2, state: 'racing' }, cars,
  }, extra);
}

const ME = () => car(0, 0.25);
const rowsOf = (v) => v.rows.map((r) => [r.side, r.idx]);
const rowOf = (v, idx) => v.rows.find((r) => r.idx === idx);
const run = (f, st, ctx) => L.compute(f, st || {}, Object.assign({ gapMem: {} }, ctx));

// One frame after another through one gap memory; answers the gapsToMe result of each.
function sequence(steps) {
  const mem = {};
  return steps.map(([t, me, others]) => L.gapsToMe(frame([me].concat(others || []), { t }), me, mem));
}

test('relative logic over its edge cases', async (t) => {
  const cases = [
    ['feed values of the wrong type draw as no value; an unknown joker count is a dash', () => {
      const st = { features: { col_joker: true } };
      const v = run(frame([ME(), car(1, 0.3, { name: { first: 'Ana' }, number: { n: 7 }, joker_left: 2 }),
        car(2, 0.2, { name: true, number: 12 })]), st);
      assert.equal(rowOf(v, 1).cells.name, null);
      assert.equal(rowOf(v, 1).cells.num, null);
      assert.equal(rowOf(v, 1).cells.joker, '\u2013/2');
      assert.equal(rowOf(v, 2).cells.name, null);
      assert.equal(rowOf(v, 2).cells.num, '#12');
      assert.equal(rowOf(v, 2).cells.joker, '\u2013/\u2013');
      assert.doesNotMatch(JSON.stringify(v), /\[object|NaN/);
    }],
    ['a car half a lap away is behind at half the lap clock', () => {
      const v = run(frame([ME(), car(1, 0.75)]));
      assert.deepEqual(rowsOf(v), [['me', 0], ['behind', 1]]);
      assert.equal(rowOf(v, 1).cells.gap, '50.0');
      assert.equal(L.relGap(ME(), car(1, 0.75), {}), -50);
      assert.equal(L.relGap(ME(), car(1, 0.75), { mePct: true }), -50);
    }],
    ['est-time form: 0.1 lap ahead is 10.0 ahead, 0.9 lap ahead is 10.0 behind', () => {
      // Lap distances that disagree with the est times show which form was used.
      const v = run(frame([ME(), car(1, 0.6, { est_time_s: 35 }), car(2, 0.9, { est_time_s: 15 })]));
      assert.deepEqual(rowsOf(v), [['ahead', 1], ['me', 0], ['behind', 2]]);
      assert.equal(rowOf(v, 1).cells.gap.text || rowOf(v, 1).cells.gap, '10.0');
      assert.equal(rowOf(v, 2).cells.gap.text || rowOf(v, 2).cells.gap, '10.0');
      assert.equal(v.gapMode, 'race');
    }],
    ['the focus car clock at 2x the class median is replaced, at 1.6x kept', () => {
      const others = [car(1, 0.3), car(2, 0.4, { est_lap_s: 90 }), car(3, 0.5, { est_lap_s: 110 }), car(4, 0.6, { class_id: 2, est_lap_s: 300 })];
      assert.equal(L.saneClock(car(0, 0.25, { est_lap_s: 200 }), others), 100);
      assert.equal(L.saneClock(car(0, 0.25, { est_lap_s: 160 }), others), 160);
      assert.equal(L.saneClock(car(0, 0.25, { est_lap_s: 59 }), others), 100);
      assert.equal(L.saneClock(car(0, 0.25, { est_lap_s: 200 }), [others[3]]), 200);
    }],
    ['a car without est time takes the lap-distance form beside est-time cars', () => {
      const g = L.gapsToMe(frame([ME(), car(1, 0.35, { est_time_s: undefined }), car(2, 0.9, { est_time_s: 40 }),
        car(3, 0.45, { is_off_track: true, est_time_s: 80 })]), ME(), {});
      assert.equal(g.mode, 'est_time');
      assert.ok(Math.abs(g.gaps[1] - 10) < 1e-9);
      assert.ok(Math.abs(g.gaps[2] - 15) < 1e-9);
      assert.ok(Math.abs(g.gaps[3] - 20) < 1e-9);
    }],
    ['off track switches every gap to lap distance until 1 s after it is trusted again', () => {
      const other = car(1, 0.6, { est_time_s: 35 });
      const r = sequence([
        [100, ME(), [other]],
        [100.5, car(0, 0.26, { est_time_s: 26, is_off_track: true }), [other]],
        [101.0, car(0, 0.27, { est_time_s: 27 }), [other]],
        [101.4, car(0, 0.28, { est_time_s: 28 }), [other]],
        [101.6, car(0, 0.29, { est_time_s: 29 }), [other]],
      ]);
      assert.deepEqual(r.map((x) => [x.mode, x.why]), [['est_time', ''], ['lap_distance', 'off_track'],
        ['lap_distance', 'settling'], ['lap_distance', 'settling'], ['est_time', '']]);
      assert.ok(Math.abs(r[1].gaps[1] - 34) < 1e-9);
      assert.ok(Math.abs(r[4].gaps[1] - 6) < 1e-9);
    }],
    ['an est jump against lap distance within a second distrusts the est time', () => {
      const r = sequence([
        [100, ME(), [car(1, 0.3)]],
        [100.5, car(0, 0.255, { est_time_s: 30 }), [car(1, 0.3)]],
        [101.6, car(0, 0.265, { est_time_s: 31 }), [car(1, 0.3)]],
      ]);
      assert.deepEqual(r.map((x) => x.why), ['', 'est_jump', '']);
      // The player's own surface word says off track too.
      const off = L.gapsToMe(frame([ME()], { player_track_surface: 0 }), ME(), {});
      assert.equal(off.why, 'off_track');
    }],
    ['delta 0 is behind, equal deltas put the lower index first', () => {
      const v = run(frame([ME(), car(3, 0.25), car(2, 0.25), car(5, 0.3), car(4, 0.3)]));
      assert.deepEqual(rowsOf(v), [['ahead', 5], ['ahead', 4], ['me', 0], ['behind', 2], ['behind', 3]]);
    }],
    ['rows 0 and 0 show only the focus car', () => {
      const v = run(frame([ME(), car(1, 0.3), car(2, 0.2)]), { rows_ahead: 0, rows_behind: 0 });
      assert.deepEqual(rowsOf(v), [['me', 0]]);
    }],
    ['scroll +40 stops at the end of the list and keeps the window length', () => {
      const cars = [ME(), car(1, 0.3), car(2, 0.35), car(3, 0.4), car(4, 0.2), car(5, 0.15), car(6, 0.1)];
      const plain = run(frame(cars), { rows_ahead: 2, rows_behind: 2 });
      assert.deepEqual(rowsOf(plain), [['ahead', 2], ['ahead', 1], ['me', 0], ['behind', 4], ['behind', 5]]);
      const far = run(frame(cars), { rows_ahead: 2, rows_behind: 2 }, { scroll: 40 });
      assert.deepEqual(rowsOf(far), [['ahead', 1], ['me', 0], ['behind', 4], ['behind', 5], ['behind', 6]]);
      const back = run(frame(cars), { rows_ahead: 2, rows_behind: 2 }, { scroll: -40 });
      assert.deepEqual(rowsOf(back), [['ahead', 3], ['ahead', 2], ['ahead', 1], ['me', 0], ['behind', 4]]);
      assert.deepEqual(rowsOf(run(frame(cars), { rows_ahead: 2, rows_behind: 2 }, { scroll: 40, sample: true })), rowsOf(plain));
    }],
    ['on the grid no car is a lap up or down', () => {
      const cars = [ME(), car(1, 0.3, { completed_laps: 5 }), car(2, 0.2, { completed_laps: 0 })];
      const racing = run(frame(cars));
      assert.deepEqual([rowOf(racing, 1).lap, rowOf(racing, 2).lap], ['ahead', 'behind']);
      const grid = run(frame(cars, { session: { session_type: 'Race', state: 'grid' } }));
      assert.deepEqual([rowOf(grid, 1).lap, rowOf(grid, 2).lap, rowOf(grid, 1).lapsRel], ['', '', 0]);
    }],
    ['one class id plus cars without a class is single-class; a second id is not', () => {
      const single = run(frame([ME(), car(1, 0.3, { class_id: undefined }), car(2, 0.2)]));
      assert.ok(!single.columns.includes('class_color'));
      const multi = run(frame([ME(), car(1, 0.3, { class_id: 2 }), car(2, 0.2)]));
      assert.ok(multi.columns.includes('class_color'));
      const kept = run(frame([ME(), car(2, 0.2)]), { features: { hide_single_class_bar: false } });
      assert.ok(kept.columns.includes('class_color'));
    }],
    ['a towed car without lap distance keeps its row at its last place; show_tow off drops it', () => {
      const st = { layout_v: 127 };
      const mem = {};
      L.compute(frame([ME(), car(1, 0.3)]), st, { gapMem: mem });
      const towed = frame([ME(), car(1, -1, { pit_status: 'tow' })], { t: 101 });
      const v = L.compute(towed, st, { gapMem: mem });
      assert.deepEqual(rowsOf(v), [['ahead', 1], ['me', 0]]);
      assert.equal(rowOf(v, 1).towMark, true);
      assert.equal(rowOf(v, 1).pit, true);
      assert.equal(rowOf(v, 1).cells.gap, null);
      const off = L.compute(towed, { layout_v: 127, features: { show_tow: false } }, { gapMem: mem });
      assert.deepEqual(rowsOf(off), [['me', 0]]);
      // With the Pit status column shown, the tag is its pill and no mark is added.
      const col = L.compute(towed, {}, { gapMem: mem });
      assert.deepEqual([rowOf(col, 1).towMark, rowOf(col, 1).cells.status.text], [false, 'TOW']);
      assert.deepEqual(rowsOf(L.compute(towed, st, { gapMem: {} })), [['me', 0]]);
    }],
    ['the replay holds the last rows up to 2 s while the watched car is gone; a jump clears it', () => {
      const st = { features: { show_spectating: true } };
      const mem = {};
      const rp = (time, jump, cars) => frame(cars, { player_mode: 'spectating', focus_idx: 0, replay: { active: true, session_time: time, jump } });
      const first = L.compute(rp(50, 0, [ME(), car(1, 0.3)]), st, { gapMem: mem });
      assert.deepEqual(rowsOf(first), [['ahead', 1], ['me', 0]]);
      assert.equal(first.replay, true);
      const gone = [car(1, 0.3)];
      assert.equal(L.compute(rp(51.5, 0, gone), st, { gapMem: mem }), first);
      assert.equal(L.compute(rp(52.5, 0, gone), st, { gapMem: mem }).why, L.WHY.noWatched);
      L.compute(rp(60, 0, [ME(), car(1, 0.3)]), st, { gapMem: mem });
      const jumped = L.compute(rp(60.5, 1, gone), st, { gapMem: mem });
      assert.deepEqual([jumped.visible, jumped.why], [false, L.WHY.noWatched]);
    }],
    ['hidden reasons and the notice without lap data', () => {
      const f = frame([ME()]);
      const why = (fr, st) => run(fr, st).why;
      assert.equal(why(f, { features: { visible: false } }), L.WHY.off);
      assert.equal(why(null), L.WHY.noSession);
      assert.equal(why({ type: 'status' }), L.WHY.noSession);
      assert.equal(why(frame([ME()], { player_mode: 'out_of_car' })), L.WHY.notInCar);
      assert.equal(why(frame([ME()], { player_idx: 9 })), L.WHY.notInCar);
      assert.equal(why(f, { features: { show_in_car: false } }), L.WHY.inCar);
      assert.equal(why(frame([ME()], { player_mode: 'spectating' })), 'you are spectating and Show while spectating is off');
      assert.equal(why(frame([ME()], { player_mode: 'spectating', cam_car_idx: 4 }), { features: { show_spectating: true } }), L.WHY.noWatched);
      const none = run(frame([car(0, -1)]));
      assert.deepEqual([none.visible, none.notice, none.rows.length], [true, 'No lap data yet', 0]);
    }],
    ['close gaps are coloured by side, and the chase flash marks the neighbours', () => {
      const cars = [ME(), car(1, 0.255), car(2, 0.2475), car(3, 0.2425), car(4, 0.245, { class_id: 2 }), car(5, 0.22)];
      const v = run(frame(cars), { close_gap_s: 0.3 });
      assert.deepEqual(v.rows.map((r) => [r.idx, r.cells.gap.tone || '']),
        [[1, 'good'], [0, 'me'], [2, 'bad'], [4, ''], [3, 'warn'], [5, '']]);
      assert.deepEqual(v.rows.map((r) => r.chase), ['ahead', '', 'behind', '', '', '']);
      // A car of another class right behind gets no flash.
      const other = run(frame([ME(), car(4, 0.245, { class_id: 2 })]));
      assert.deepEqual(other.rows.map((r) => r.chase), ['', '']);
    }],
    ['the lap header counts towards a lap total, not towards the sim\'s unlimited laps', () => {
      const lap = (total) => run(frame([ME()], { session: { session_type: 'Race', state: 'racing', laps_total: total } }))
        .header.filter((i) => i.id === 'hdr_lap').map((i) => i.value)[0];
      assert.deepEqual([30, 9999, 32767, 0, undefined].map(lap), ['3 / 30', '3 / 9999', '3', '3', '3']);
    }],
    ['a "Feature" session is a race: its Race ticks apply; warm-up is practice', () => {
      const st = { sessions: { col_irating: { race: false, quali: true, practice: true } } };
      const kindOf = (type) => L.sessionKind(type);
      assert.deepEqual(['Feature', 'Heat 1', 'Race', 'Lone Qualify', 'Warmup', 'Open Practice', 'Offline Testing', 'Other']
        .map(kindOf), ['race', 'race', 'race', 'qualify', 'practice', 'practice', 'practice', 'unknown']);
      const cols = (type) => run(frame([ME()], { session: { session_type: type, state: 'racing' } }), st).columns;
      assert.ok(!cols('Feature').some((c) => c === 'irating' || c === 'lic_ir'));
      assert.ok(cols('Practice').includes('lic_ir'));
      assert.ok(cols('Something else').includes('lic_ir'));
    }],
  ];
  for (const [name, fn] of cases) await t.test(name, fn);
});

test('the off-track flasher blinks from on to off and ends after its duration', () => {
  const fl = L.offFlasher();
  fl.update(10, [{ idx: 1, is_off_track: false }, { idx: 2, is_off_track: true }]);
  fl.update(11, [{ idx: 1, is_off_track: true }, { idx: 2, is_off_track: true }]);
  fl.update(11.2, [{ idx: 1 }]);
  assert.deepEqual([11.1, 11.3, 11.55, 13.9, 14.0].map((t) => fl.state(1, t, 3)), ['on', 'off', 'on', 'off', '']);
  assert.equal(fl.state(2, 11.1, 3), '');
  fl.update(5, []);
  assert.equal(fl.state(1, 5.1, 3), '');
});
