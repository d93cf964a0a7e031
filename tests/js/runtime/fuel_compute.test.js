'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const L = require(path.join(UI, 'runtime/fuel_logic.js'));
const FF = require(path.join(UI, 'runtime/fuel_features.js'));

// A 30-lap race on lap 11 (progress 10.3), 3 L a lap, a 60 L tank.
function frame(fuel, extra) {
  const f = Object.assign({
    type: 'frame', player_idx: 1, player_mode: 'in_car', source: 'live',
    session: { session_type: 'Race', session_id: 1, session_num: 2, laps_total: 30, state: 'racing' },
    cars: [{ idx: 1, pit_status: 'track' }],
  }, extra);
  f.fuel = fuel === null ? undefined : Object.assign({
    level_l: 30, tank_l: 60, laps_used_l: [3, 3, 3], est_per_lap_l: 3, my_progress: 10.3, my_lap_s: 100, leader_is_me: true,
    display_units: 'metric',
  }, fuel);
  return f;
}
const settings = (raw) => FF.normalize(raw || {});
const run = (f, raw, ctx) => L.compute(f, settings(raw), Object.assign({ units: 'metric' }, ctx));
const lineText = (l) => [l.call, l.title, l.detail].concat(l.segs.map((s) => [s.label, s.value].filter(Boolean).join(' ')))
  .filter(Boolean).join(' | ');

test('compute: the line, first match wins', () => {
  const cases = [
    ['no stop needed', { level_l: 60 }, {}, 'none', 'No stop needed | spare at the flag 0.3 laps | Margin +0.5 lap'],
    ['pit this lap', { level_l: 2.5 }, {}, 'late', 'PIT THIS LAP | Later than lap 11 runs out of fuel'],
    ['the fuel does not reach the line', { level_l: 2 }, {}, 'late', 'PIT THIS LAP | Not enough fuel to reach the line'],
    ['pit next lap', { level_l: 6 }, {}, 'next', 'Pit next lap | Lap 12 is the last the fuel reaches'],
    ['save to finish', { level_l: 56 }, {}, 'extra', 'SAVE TO FINISH | Save 0.16 L/lap = finish'],
    ['window open', { level_l: 30 }, {}, 'open', 'Pit window open | Pit by Lap 20 | in 9 laps | Exact 30.0 L | +1 lap 33.0 L'],
    ['one more lap by saving', { level_l: 30, tank_l: 40 }, {}, 'extra', 'EXTRA LAP POSSIBLE | Save 0.20 L/lap = +1 lap'],
    ['the plain pit line', { level_l: 29.25, tank_l: 40 }, { features: { show_plus1_option: false } }, 'pit',
      'Pit by Lap 20 | in 9 laps | Margin +0.5 lap'],
    ['no saving call on an estimate', { level_l: 56, laps_used_l: [] }, {}, 'nodata', 'No data yet | Complete 1 lap · first estimate 3.00 L a lap'],
    ['in the pit lane with both options', { level_l: 20, tank_l: 80 }, { pit: 'pit_road' }, 'pit', 'In pit lane | Exact 40.0 L | +1 lap 43.0 L'],
    ['in the pit lane, one option', { level_l: 20 }, { pit: 'pit_stall', features: { show_plus1_option: false } }, 'pit',
      'In pit lane | Add 40.6 L to finish'],
    ['finished', { level_l: 4 }, { state: 'checkered' }, 'none', 'Finished | 4.0 L left in the tank'],
  ];
  for (const [what, fuel, o, kind, text] of cases) {
    const f = frame(fuel);
    if (o.pit) f.cars[0].pit_status = o.pit;
    if (o.state) f.session.state = o.state;
    const v = run(f, { features: o.features || {} });
    assert.equal(v.strip.line.kind, kind, what);
    assert.equal(lineText(v.strip.line), text, what);
  }
});

test('compute: banners and chips of the edge cases', () => {
  const practice = frame({ level_l: 45.3 }, { session: { session_type: 'Practice', session_id: 1, session_num: 1, state: 'racing',
    laps_total: 32767, time_remaining_s: 604800 } });
  const v = run(practice);
  assert.equal(v.banner.title, 'Practice \u2013 15.1 laps on this tank');
  assert.equal(v.banner.detail, 'No time or lap limit \u00b7 the tank lasts 25:10');
  assert.deepEqual(v.strip.hdr.map((c) => [c.label, c.value]), [['Lap', '11'], ['Stops', 'No limit']]);
  assert.equal(v.strip.big.find((c) => c.id === 'refill').value, 'No limit');

  const first = run(frame({ laps_used_l: [], my_progress: 0.4 }));
  assert.deepEqual([first.banner.title, first.banner.detail], ['No data yet', 'Complete 1 lap \u00b7 first estimate 3.00 L a lap']);
  assert.equal(first.strip.big.find((c) => c.id === 'per').tone, 'est');

  const wait = run(frame({ level_l: 60, my_progress: 0 }, { session: { session_type: 'Race', laps_total: 30, state: 'racing' } }));
  assert.deepEqual([wait.banner.kind, wait.banner.title, wait.banner.detail, wait.stay],
    ['wait', 'Pit window opens in 10 laps (lap 11)', 'In about 16:40', '']);
  assert.deepEqual(wait.strip.hdr.map((c) => c.label), ['Lap', 'To go', 'Stops']);
  assert.deepEqual(wait.strip.pitBy, { label: 'Pit by', value: 'Lap 20', icon: 'pitby' });

  const gal = run(frame({ level_l: 12.49, display_units: 'imperial' }));
  const tank = gal.strip.big.find((c) => c.id === 'tank');
  assert.deepEqual([tank.value, tank.unit, gal.units], ['3.3', 'gal', 'gal']);
  assert.ok(Math.abs(gal.plan.need - 19.7 * 3) < 1e-9, 'the plan stays in litres');

  const timed = frame({ level_l: 15.2, tank_l: 80, leader_is_me: false, leader_progress: 10.5, leader_lap_s: 95 },
    { session: { session_type: 'Race', session_id: 1, session_num: 2, state: 'racing', laps_total: 32767, time_remaining_s: 1960 } });
  const tv = run(timed);
  assert.equal(tv.extra, 'Extra lap expected: plan fuel for +1');
  assert.match(lineText(tv.strip.line), /Pit window open .* Race \+1 lap expected \| Exact/);
});

test('compute: the fuel table keeps its rows in every state', () => {
  const rows = (fuel, raw) => run(frame(fuel), raw).strip.table.rows;
  const on = { features: { show_fuel_table: true } };
  const none = rows({ laps_used_l: [], est_per_lap_l: null }, on);
  assert.deepEqual(none.map((r) => [r.label, r.lapsLeft, r.add, r.atFinish]),
    [['Last lap', '\u2014', '\u2014', '\u2014'], ['Average', '\u2014', '\u2014', '\u2014'], ['Max', '\u2014', '\u2014', '\u2014'],
      ['+1 lap', '\u2014', '\u2014', '\u2014']]);
  assert.equal(rows({ laps_used_l: [], est_per_lap_l: null }, { features: { show_fuel_table: true, show_plus1_option: false } }).length, 3);
  const est = rows({ laps_used_l: [] }, on);
  assert.deepEqual(est.map((r) => r.add), ['\u2014', '30.0', '\u2014', '33.0'], 'an estimate: the average with the Exact refill');
  const live = rows({ level_l: 30, laps_used_l: [2.8, 3.4, 2.9] }, on);
  assert.deepEqual(live.map((r) => r.label), ['Last lap', 'Average', 'Max', '+1 lap']);
  assert.equal(live[2].lapsLeft, '8.8');
  assert.deepEqual(live.map((r) => r.short), [false, false, true, false], 'the largest lap runs short on the average add');
  assert.match(live[2].atFinish, /^-/);
});

test('compute: hidden, with its reason', () => {
  const cases = [
    ['the switch', frame({}), { features: { visible: false } }, 'the Visible switch is off'],
    ['no frame', null, {}, 'no iRacing session yet: nothing is drawn until a session starts'],
    ['no fuel block', frame(null), {}, 'no iRacing session yet: nothing is drawn until a session starts'],
    ['spectating', frame({}, { player_mode: 'spectating' }), {}, 'you are spectating and Show while spectating is off'],
    ['no fuel reading', frame({ level_l: null }), {}, 'no fuel reading for your car'],
  ];
  for (const [what, f, raw, why] of cases) {
    const v = run(f, raw);
    assert.deepEqual([v.visible, v.why], [false, why], what);
  }
  assert.equal(run(frame({}), { features: { visible: false } }, { sample: true }).visible, true, 'the sample is always drawn');
});

test('compute: the latch holds the shown refill between reasons', () => {
  const latch = L.refillLatch();
  const track = { stopLap: null, stops: 0 };
  const at = (level, p) => run(frame({ level_l: level, my_progress: p }), {}, { latch, track });
  const a = at(30, 10.3);
  assert.equal(a.strip.big.find((c) => c.id === 'refill').value, '31.0');
  assert.equal(latch.log.reason, 'first');
  latch.log = null;
  const b = at(29, 10.6);
  assert.equal(b.strip.big.find((c) => c.id === 'refill').value, '31.0', 'the same lap keeps it');
  assert.equal(b.plan.refill, 31);
  assert.equal(latch.log, null);
  const c = at(27, 11.2);
  assert.equal(c.strip.big.find((x) => x.id === 'refill').value, '31.0', 'at the line a need 0.3 L up is still covered');
  assert.equal(latch.log, null);
  const d = at(25, 12.2);
  assert.equal(d.strip.big.find((x) => x.id === 'refill').value, '30.0', 'the line takes the new need');
  assert.equal(latch.log.reason, 'line');
});

test('settings: the fixed keys of the section', () => {
  const cases = [
    [{}, { fuel_units: 'auto', applied_refill: 'exact', compact_v2: true, steady_v2: true, margin_laps: 0.5, fuel_laps: 7 }],
    [{ fuel_units: 'gal', applied_refill: 'plus1', compact_v2: false, steady_v2: false, margin_laps: 0.34, fuel_laps: 12.4 },
      { fuel_units: 'gal', applied_refill: 'plus1', compact_v2: false, steady_v2: false, margin_laps: 0.3, fuel_laps: 10 }],
    [{ fuel_units: 'kg', applied_refill: 'all', compact_v2: 'yes', margin_laps: -1, fuel_laps: 2 },
      { fuel_units: 'auto', applied_refill: 'exact', compact_v2: true, steady_v2: true, margin_laps: 0, fuel_laps: 5 }],
  ];
  for (const [raw, want] of cases) {
    const n = FF.normalize(raw);
    for (const k of Object.keys(want)) assert.equal(n[k], want[k], `${JSON.stringify(raw)} ${k}`);
  }
});
