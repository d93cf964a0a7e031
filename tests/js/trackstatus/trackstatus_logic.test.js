'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const F = require(path.join(UI, 'trackstatus/trackstatus_features.js'));
const L = require(path.join(UI, 'trackstatus/trackstatus_logic.js'));
const S = require(path.join(UI, 'trackstatus/trackstatus_session.js'));

const SESSION = { session_id: 5, session_num: 1, session_type: 'Race', change: 0 };
function frame(t, session, extra) {
  return Object.assign({ type: 'frame', t, player_mode: 'in_car', player_idx: 99,
    session: Object.assign({}, SESSION, session) }, extra);
}

// The memory fed with wetness readings [t, wetness] (and any session fields), the trend after each.
function trends(steps) {
  const m = L.tracker();
  return steps.map(([t, w, more]) => {
    m.feed(frame(t, Object.assign({ track_wetness: w }, more)));
    return m.state().trend;
  });
}

test('the trend takes a change only once it has held 20 s, and a change back restarts the wait', () => {
  const cases = [
    ['2 then 3: wetter 20 s after the change', [[0, 2], [10, 3], [29.9, 3], [30, 3]], ['stable', 'stable', 'stable', 'wetter']],
    ['2, 3, back to 2 within 20 s: drying, counted from the second change',
      [[0, 2], [10, 3], [20, 2], [35, 2], [40, 2]], ['stable', 'stable', 'stable', 'stable', 'drying']],
    ['the trend stays while the next change waits', [[0, 3], [1, 4], [21, 4], [30, 3], [49, 3], [50, 3]],
      ['stable', 'stable', 'wetter', 'wetter', 'wetter', 'drying']],
    ['a new session starts over at stable', [[0, 2], [1, 3], [21, 3], [22, 3, { session_num: 2 }]],
      ['stable', 'stable', 'wetter', 'stable']],
    ['a reading outside 1..7 is no reading', [[0, 2], [1, 0], [2, 8], [30, 2.5]], ['stable', 'stable', 'stable', 'stable']]
  ];
  for (const [name, steps, want] of cases) assert.deepEqual(trends(steps), want, name);
});

test('RAIN STARTING for 45 s only when the rain goes up from 0', () => {
  const cases = [
    ['0 to 1 %', [[0, 0], [10, 1], [54.9, 1], [55, 1]], [false, true, true, false]],
    ['1 to 5 %', [[0, 1], [10, 5], [20, 5]], [false, false, false]],
    ['a first reading above 0', [[0, 3], [1, 3]], [false, false]],
    ['stops and starts again', [[0, 0], [1, 2], [2, 0], [3, 4], [47.5, 4]], [false, true, true, true, true]],
    ['a new session clears it', [[0, 0], [1, 2], [2, 2, { session_num: 9 }]], [false, true, false]]
  ];
  for (const [name, steps, want] of cases) {
    const m = L.tracker();
    const got = steps.map(([t, p, more]) => {
      m.feed(frame(t, Object.assign({ track_wetness: 2, precip_pct: p }, more)));
      return m.state().alert;
    });
    assert.deepEqual(got, want, name);
  }
});

// A race on a 20 s lap with two sectors at 0 and 0.5: `cars` cars each 0.4 s apart at
// the line, frames every 0.5 s. run(from, to, pace, wet): pace(t) is the lap time the
// cars drive at session time t, wet(t) the wetness; answers the chips after `to`.
function race(m, cars) {
  const n = cars || 5;
  const pos = {};
  for (let i = 0; i < n; i++) pos[i] = 1 - i * 0.02;
  return function run(from, to, pace, wet) {
    for (let t = from; t <= to + 1e-9; t += 0.5) {
      const list = [];
      for (let i = 0; i < n; i++) {
        pos[i] = (pos[i] + 0.5 / pace(t)) % 1;
        list.push({ idx: i, lap_dist_pct: pos[i], pit_status: 'track', on_pit_road: false });
      }
      list.push({ idx: 50, is_pace_car: true, lap_dist_pct: 0.3, pit_status: 'track' });
      m.feed(frame(Math.round(t * 1000) / 1000, { track_wetness: wet ? wet(t) : 2 }, { sectors: [0, 0.5], cars: list }));
    }
    return m.state().chips;
  };
}
const pace = (s) => () => s;
const bands = (chips) => chips.map((c) => c.band);

test('the sector estimate: no state before the dry pace is known, a slower stint opens as Slower, and back with hold', () => {
  const m = L.tracker();
  const run = race(m);
  // One lap of five cars: 5 times per sector, short of the 8 the baseline needs.
  assert.deepEqual(bands(run(0, 21, pace(20))), [null, null]);
  // Dry laps until the baseline is ready: normal at once.
  assert.deepEqual(bands(run(21.5, 200, pace(20))), ['normal', 'normal']);
  // A slower stint in the wet, 2.5 % slower: Slower once the recent window holds it
  // (the wet laps never move the dry baseline).
  const slow = run(200.5, 500, pace(20.5), () => 4);
  assert.deepEqual(bands(slow), ['slower', 'slower']);
  assert.ok(Math.abs(slow[0].pct - 2.5) < 0.1, String(slow[0].pct));
  // 1.5 % slower: still Slower (Normal needs 1 % and 0.15 s or less).
  assert.deepEqual(bands(run(500.5, 800, pace(20.3), () => 4)), ['slower', 'slower']);
  // Back to the dry pace: normal.
  assert.deepEqual(bands(run(800.5, 1100, pace(20))), ['normal', 'normal']);
  // The pace car is never timed; a new session forgets the dry pace.
  m.feed(frame(1101, { track_wetness: 2, session_num: 7 }, { sectors: [0, 0.5], cars: [] }));
  assert.deepEqual(bands(m.state().chips), [null, null]);
});

test('a sector switches only after the new band was wanted for 8 s and 3 new times', () => {
  const m = L.tracker();
  const run = race(m);
  run(0, 200, pace(20));
  // A much slower pace, frame by frame: when the new band is first wanted, and when taken.
  let wanted = null;
  let taken = null;
  for (let t = 200.5; t <= 400 && taken === null; t += 0.5) {
    const c = run(t, t, pace(21.6))[0];
    if (wanted === null && L.bandFrom(c.band, c.pct, c.abs) !== c.band) wanted = t;
    if (c.band !== 'normal') taken = t;
  }
  assert.ok(wanted !== null && taken !== null, `${wanted} ${taken}`);
  // Times come at the line, a burst of five a lap: the 8 s and the 3 times, whichever is later.
  assert.ok(taken - wanted >= 8 && taken - wanted <= 8 + 21.6, `wanted at ${wanted}, taken at ${taken}`);
});

test('the view: hidden without a session or a wetness reading, the note, only slower, °F', () => {
  const st = (over) => F.normalize({ features: over || {} });
  const chips = (bands) => bands.map((b, i) => ({ label: 'S' + (i + 1), band: b }));
  const mem = (bands) => ({ trend: 'drying', alert: true, chips: chips(bands) });
  const wet = frame(1, { track_wetness: 3, precip_pct: 12.6, declared_wet: true, track_temp_c: 30, air_temp_c: 20.4 });
  const hidden = [
    [null, st(), 'no iRacing session yet'],
    [frame(1, {}), st(), 'no wetness reading'],
    [wet, st({ visible: false }), 'the Visible switch is off'],
    [frame(1, { track_wetness: 3 }, { player_mode: 'garage' }), st(), 'you are in the garage and Show in the garage is off']
  ];
  for (const [f, s, why] of hidden) {
    const v = L.compute(f, s, { mem: mem([]) });
    assert.deepEqual([v.visible, v.why], [false, why], why);
  }
  const sectors = [
    // bands, only_slower, note, labels, two columns
    [[], false, 'No dry pace yet', [], false],
    [[null, null, null], false, 'No dry pace yet', [], false],
    [['normal', 'normal', 'normal'], true, 'All normal', [], false],
    [['normal', 'slower', 'much'], true, '', ['S2 Slower', 'S3 Much slower'], false],
    [['normal', null, 'normal', 'much'], false, '', ['S1 Normal', 'S2 \u2013', 'S3 Normal', 'S4 Much slower'], true],
    [['normal', 'slower'], true, '', ['S2 Slower'], false],
    [['normal', 'slower'], false, '', ['S1 Normal', 'S2 Slower'], true]
  ];
  for (const [bands, only, note, labels, cols2] of sectors) {
    const v = L.compute(wet, st({ only_slower: only }), { mem: mem(bands) });
    assert.deepEqual([v.sectors.note, v.sectors.chips.map((c) => c.label + ' ' + c.text), v.sectors.cols2],
      [note, labels, cols2], JSON.stringify(bands) + ' ' + only);
  }
  const v = L.compute(wet, st({ show_track_temp: true, show_air_temp: true }), { mem: mem([]), theme: { units: 'imperial' } });
  assert.deepEqual([v.word, v.level, v.rain, v.declared, v.trackTemp, v.airTemp, v.alert, v.trend.text],
    ['Very lightly wet', 'wet', 13, true, '86\u00B0F', '69\u00B0F', true, 'Drying']);
  const metric = L.compute(wet, st({ show_track_temp: true, rain_alert: false, show_rain: false }), { mem: mem([]) });
  assert.deepEqual([metric.trackTemp, metric.airTemp, metric.alert, metric.rain], ['30\u00B0C', '', false, null]);
  assert.deepEqual([1, 2, 3, 5, 6, 7].map(L.levelOf), ['dry', 'dry', 'wet', 'wet', 'xwet', 'xwet']);
});

test('the extra-wet colour is the wet one mixed 45 % towards #2A1FBF, and follows a wet colour set by the user', () => {
  const mixed = (raw) => S.build(raw, {}, { sample: true }).colors.xwet;
  assert.equal(mixed({}), '#345AE2');
  assert.equal(mixed({ color_wet: '#FFFFFF' }), '#9F9AE2');
  assert.equal(mixed({ color_wet: '#FFFFFF', color_xwet: '#00ff00' }), '#00FF00');
});
