'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const L = require(path.join(UI, 'standings/standings_logic.js'));
const Cell = require(path.join(UI, 'runtime/cells_shared.js'));

// A field of three classes (20, 10 and 8 cars), each class spread over a 100 s lap in
// class order; overall places run class by class. Car index = overall place - 1.
const SIZES = [[1, 'GTP', 20, 90], [2, 'LMP2', 10, 95], [3, 'GT3', 8, 100]];
function field(tweak) {
  const cars = [];
  let pos = 1;
  for (const [cls, name, n, ref] of SIZES) {
    for (let k = 1; k <= n; k++) {
      const idx = pos - 1;
      const car = {
        idx, class_id: cls, class_name: name, class_position: k, position: pos, lap: 10, completed_laps: 9,
        lap_dist_pct: 0.9 - k * 0.02, ref_lap_s: ref, pit_status: 'track', number: String(idx), name: 'Driver ' + idx,
        live_class_interval_s: k > 1 ? 1.5 : 0, live_interval_s: 1.5,
      };
      cars.push(tweak ? tweak(car) || car : car);
      pos++;
    }
  }
  return cars;
}

function frame(cars, extra) {
  return Object.assign({
    type: 'frame', t: 500, player_idx: 11, player_mode: 'in_car',
    session: { session_type: 'Race', session_id: 3, session_num: 2, state: 'racing' }, cars,
  }, extra);
}

// The rows as short text: class headers "[name n]", dividers "--", cars by their place
// cell with "*" on the focus car's row.
function shape(v) {
  return v.rows.map((r) => (r.kind === 'classhdr' ? '[' + r.title + ' ' + r.count + ']' : r.kind === 'sep' ? '--'
    : r.cells.pos + (r.kind === 'me' ? '*' : ''))).join(' ');
}
const rowOf = (v, idx) => v.rows.find((r) => r.idx === idx);
const run = (f, st, ctx) => L.compute(f, st || {}, ctx || {});

test('standings logic over its edge cases', async (t) => {
  const cases = [
    ['the 12th of 20 with Top 3 and 3 ahead and 3 behind: leaders, a divider, the window; other classes their top 3', () => {
      const v = run(frame(field()));
      assert.equal(shape(v), '[GTP 20] 1 2 3 -- 9 10 11 12* 13 14 15 [LMP2 10] 1 2 3 [GT3 8] 1 2 3');
      assert.deepEqual(v.carCount, { shown: 16, total: 38 });
    }],
    ['scroll +5 moves the window to 14-20 and keeps the leaders; +40 stops at the end of the class', () => {
      assert.equal(shape(run(frame(field()), {}, { scroll: 5 })), '[GTP 20] 1 2 3 -- 14 15 16 17 18 19 20 [LMP2 10] 1 2 3 [GT3 8] 1 2 3');
      assert.equal(shape(run(frame(field()), {}, { scroll: 40 })), '[GTP 20] 1 2 3 -- 17 18 19 20 [LMP2 10] 1 2 3 [GT3 8] 1 2 3');
      assert.equal(shape(run(frame(field()), {}, { scroll: 5, sample: true })), shape(run(frame(field()))), 'no scroll in the preview');
    }],
    ['leaders Off and Leader, and the focus car among the leaders', () => {
      assert.match(shape(run(frame(field()), { class_leaders: 'off' })), /^\[GTP 20\] 9 10 11 12\* 13 14 15 \[/);
      assert.match(shape(run(frame(field()), { class_leaders: 'leader' })), /^\[GTP 20\] 1 -- 9 10 11 12\* 13 14 15 \[/);
      assert.match(shape(run(frame(field(), { player_idx: 1 }))), /^\[GTP 20\] 1 2\* 3 4 5 \[/);
    }],
    ['spectating with no own car and no camera car in the field: every class shows its top cars', () => {
      const v = run(frame(field(), { player_mode: 'spectating', player_idx: 99, cam_car_idx: 77 }),
        { features: { show_spectating: true }, other_shown: 2 });
      assert.equal(shape(v), '[GTP 20] 1 2 [LMP2 10] 1 2 [GT3 8] 1 2');
      assert.ok(v.rows.every((r) => r.kind !== 'me'));
    }],
    ['class_each: a class found by its name under a new id, a class never seen at 2', () => {
      const cars = field((c) => (c.class_id === 2 ? Object.assign(c, { class_id: 42 }) : c));
      const st = { features: { class_each: true }, other_shown: 5, other_per: { 'name:LMP2': 4, 'id:3': 1, 'id:1': 9 } };
      assert.equal(shape(run(frame(cars, { player_idx: 99 }), st)), '[GTP 20] 1 2 3 4 5 6 7 8 9 [LMP2 10] 1 2 3 4 [GT3 8] 1');
      const fresh = field((c) => (c.class_id === 3 ? Object.assign(c, { class_id: 8, class_name: 'TCR' }) : c));
      assert.match(shape(run(frame(fresh, { player_idx: 99 }), st)), /\[TCR 8\] 1 2$/);
    }],
    ['practice by best lap is always grouped; a race with grouping off lists the field by overall place', () => {
      const prac = frame(field(), { session: { session_type: 'Practice', session_id: 3, session_num: 1, order: 'best_lap' } });
      assert.equal(shape(run(prac, { features: { group_by_class: false } })), shape(run(frame(field()))));
      const v = run(frame(field()), { features: { group_by_class: false } });
      // Overall places: GTP 1-3 and 9-15, then the top 3 of each other class.
      assert.equal(shape(v), '1 2 3 -- 9 10 11 12* 13 14 15 -- 21 22 23 -- 31 32 33');
    }],
    ['headers off, a class with no car and its header only on request', () => {
      const st = { features: { class_headers: false }, other_shown: 0 };
      assert.equal(shape(run(frame(field()), st)), '1 2 3 -- 9 10 11 12* 13 14 15');
      const asked = { features: { class_headers: false, class_rows_hidden_hdr: true }, other_shown: 0 };
      assert.equal(shape(run(frame(field()), asked)), '1 2 3 -- 9 10 11 12* 13 14 15 [LMP2 10] [GT3 8]');
    }],
    ['show all cars shows every car of every block', () => {
      assert.equal(run(frame(field()), { features: { show_all_cars: true } }).carCount.shown, 38);
    }],
    ['a car in the garage keeps its place and its row, dimmed', () => {
      const v = run(frame(field((c) => (c.idx === 10 ? Object.assign(c, { pit_status: 'out', lap_dist_pct: -1 }) : c))));
      const r = rowOf(v, 10);
      assert.deepEqual([r.cells.pos, r.away, r.pit], ['11', true, true]);
      assert.equal(rowOf(v, 9).away, false);
    }],
    ['the gap column is lap distance times the focus car reference lap, with whole laps, not the Relative gap', () => {
      const cars = field((c) => {
        if (c.idx === 9) Object.assign(c, { completed_laps: 11, lap_dist_pct: 0.6 });
        if (c.idx === 12) Object.assign(c, { lap_dist_pct: 0.6, completed_laps: 9 });
        if (c.idx === 11) Object.assign(c, { lap_dist_pct: 0.7, est_time_s: 1, est_lap_s: 100 });
        return c;
      });
      const v = run(frame(cars), { layout_v: 127, features: { col_gap: true } });
      assert.ok(v.columns.includes('gap'));
      assert.deepEqual(rowOf(v, 11).cells.gap, { text: '0.0', tone: 'me' });
      assert.equal(rowOf(v, 12).cells.gap, '9.0');
      assert.equal(rowOf(v, 9).cells.gap, '171.0');
      const noRef = run(frame(field((c) => (c.idx === 11 ? Object.assign(c, { ref_lap_s: 0 }) : c))), { features: { col_gap: true } });
      assert.equal(rowOf(noRef, 12).cells.gap, null);
    }],
    ['places per class when grouped, overall when not; intervals and gaps to the leader likewise', () => {
      const cars = field((c) => Object.assign(c, { live_position: c.position, live_class_interval_s: 2, live_interval_s: 7 }));
      const g = run(frame(cars), { features: { battle_flash: false } });
      assert.deepEqual([rowOf(g, 21).cells.pos, rowOf(g, 21).cells.interval], ['2', '2.0']);
      const o = run(frame(cars), { features: { group_by_class: false, battle_flash: false } });
      assert.deepEqual([rowOf(o, 21).cells.pos, rowOf(o, 21).cells.interval], ['22', '7.0']);
    }],
    ['the field is every placed car; none placed hides with its reason', () => {
      const v = run(frame(field((c) => Object.assign(c, { position: 0, class_position: 0 }))));
      assert.deepEqual([v.visible, v.why], [false, 'no cars have a place yet']);
      assert.equal(run(null).why, 'no iRacing session yet: nothing is drawn until a session starts');
      assert.equal(run(frame(field()), { features: { visible: false } }).why, 'the Visible switch is off');
      assert.equal(run(frame(field(), { player_mode: 'out_of_car' })).why, 'you are not in a car');
    }],
    ['one class: the window over the field, no class bar, the top cars without a focus car', () => {
      const one = field().filter((c) => c.class_id === 1);
      assert.equal(shape(run(frame(one))), '1 2 3 -- 9 10 11 12* 13 14 15');
      assert.ok(!run(frame(one)).columns.includes('class_color'));
      assert.equal(shape(run(frame(one, { player_idx: 99 }), { other_shown: 4 })), '1 2 3 4');
      assert.equal(shape(run(frame(one, { player_idx: 99 }), { other_shown: 4 }, { scroll: 30 })), '17 18 19 20');
    }],
  ];
  for (const [name, fn] of cases) await t.test(name, fn);
});

test('the battle flash: on at the gap, held to 0.05 s past it, never against a lapped, pitting or other-class car', async (t) => {
  // Car 12 (13th of GTP) runs behind car 11 at the given interval.
  function step(tracker, interval, tweak, st) {
    const cars = field((c) => {
      if (c.idx === 12) c.live_class_interval_s = interval;
      if (c.idx === 12) c.live_interval_s = interval;
      return tweak ? tweak(c) || c : c;
    });
    const v = L.compute(frame(cars), Object.assign({ layout_v: 127 }, st), { battle: tracker });
    return rowOf(v, 12).cells.interval;
  }
  const flashing = (cell) => !!(cell && typeof cell === 'object' && cell.battle);
  await t.test('0.30 flashes, 0.34 keeps flashing, 0.36 stops, 0.34 stays off', () => {
    const tr = Cell.battleTracker();
    const seq = [0.30, 0.34, 0.36, 0.34].map((s) => flashing(step(tr, s)));
    assert.deepEqual(seq, [true, true, false, false]);
    const cell = step(Cell.battleTracker(), 0.2, null, { battle_speed: 'fast' });
    assert.deepEqual([cell.text, cell.ms, cell.period], ['0.2', 1000, 1000]);
    assert.ok(cell.ink === 'num_text_dark' || cell.ink === 'num_text_light');
  });
  const never = [
    ['a lapped car ahead', (c) => { if (c.idx === 11) c.completed_laps = 10; }],
    ['the car ahead in the pits', (c) => { if (c.idx === 11) c.pit_status = 'pit_road'; }],
    ['the car itself in its stall', (c) => { if (c.idx === 12) c.pit_status = 'pit_stall'; }],
    ['an interval in laps', (c) => { if (c.idx === 12) c.live_class_interval_laps = 1; }],
    ['battle flash off', null, { features: { battle_flash: false } }],
  ];
  for (const [name, tweak, st] of never) {
    await t.test(name, () => assert.equal(flashing(step(Cell.battleTracker(), 0.2, tweak, st)), false));
  }
  await t.test('another class one overall place ahead', () => {
    // Ungrouped, the first LMP2 car's overall place follows the last GTP car.
    const tr = Cell.battleTracker();
    const cars = field((c) => { if (c.idx === 20) c.live_interval_s = 0.1; });
    const v = L.compute(frame(cars, { player_idx: 20 }), { layout_v: 127, features: { group_by_class: false } }, { battle: tr });
    assert.equal(flashing(rowOf(v, 20).cells.interval), false);
  });
  await t.test('qualifying never flashes', () => {
    const cars = field((c) => { if (c.idx === 12) c.live_class_interval_s = 0.1; });
    const v = L.compute(frame(cars, { session: { session_type: 'Qualify', session_id: 3, session_num: 1 } }), {}, { battle: Cell.battleTracker() });
    assert.equal(flashing(rowOf(v, 12).cells.interval), false);
  });
});

test('the replay hold keeps the last view while the watched car is gone, and a jump clears it', () => {
  const mem = {};
  const st = { features: { show_spectating: true } };
  const at = (t, idx, jump) => frame(field(), {
    t, player_mode: 'spectating', player_idx: 99, cam_car_idx: idx, replay: { active: true, session_time: t, jump },
  });
  const good = L.compute(at(100, 11, 1), st, { holdMem: mem });
  assert.equal(good.rows.filter((r) => r.kind === 'me').length, 1);
  assert.equal(L.compute(at(101.5, 99, 1), st, { holdMem: mem }), good, 'within 2 s: the held view');
  assert.notEqual(L.compute(at(102.5, 99, 1), st, { holdMem: mem }), good, 'older than 2 s');
  L.compute(at(100, 11, 1), st, { holdMem: mem });
  assert.notEqual(L.compute(at(100.5, 99, 2), st, { holdMem: mem }), good, 'a jump forgets it');
  L.compute(at(100, 11, 1), st, { holdMem: mem });
  assert.equal(mem.good.t, 100);
  L.compute(at(98.5, 99, 1), st, { holdMem: mem });
  assert.equal(mem.good, null, 'the clock going back more than 1 s forgets it');
});

test('header and footer items', () => {
  const cars = field((c) => Object.assign(c, { best_lap_s: 80 + c.idx }));
  const items = (extra, sess) => {
    const f = frame(cars, { session: Object.assign({ session_type: 'Race', session_id: 3, session_num: 2 }, sess) });
    const st = { features: { hdr_clock: true, hdr_simtime: true, ftr_cars: true, ftr_fastest: true, hdr_flag: false, hdr_sof: false } };
    const v = L.compute(f, Object.assign(st, extra), { now: new Date(2026, 0, 1, 7, 5).getTime() });
    return Object.fromEntries(v.header.concat(v.footer).map((i) => [i.id, i.label + ' ' + i.value]));
  };
  const cases = [
    [{ laps_total: 30, time_of_day_s: 86400 + 13 * 3600 + 7 * 60 + 59 }, {
      hdr_session: 'Session Race', hdr_laps: 'Lap 10 / 30', hdr_clock: 'Clock 7:05', hdr_simtime: 'Sim 13:07',
      ftr_cars: 'Cars 38', ftr_fastest: 'Fastest 1:20.0',
    }],
    [{ time_remaining_s: 754.6, time_of_day_s: -1 }, { hdr_laps: 'To go 12:35' }],
    [{}, { hdr_laps: 'Lap 10' }],
    // The sim's unlimited laps and time are no total.
    [{ laps_total: 32767, time_remaining_s: 754.6 }, { hdr_laps: 'To go 12:35' }],
    [{ laps_total: 32767, time_remaining_s: 604800 }, { hdr_laps: 'Lap 10' }],
  ];
  for (const [sess, want] of cases) {
    const got = items({}, sess);
    for (const k of Object.keys(want)) assert.equal(got[k], want[k], JSON.stringify(sess) + ' ' + k);
    if (sess.time_of_day_s === -1) assert.equal(got.hdr_simtime, undefined);
  }
});
