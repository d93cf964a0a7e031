'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const L = require(path.join(UI, 'incidents/incidents_logic.js'));
const Features = require(path.join(UI, 'incidents/incidents_features.js'));

const LEN = 1000;
const ME_PCT = 0.5;

// A frame of a 1000 m track: the driver (idx 0) at half a lap, each other car `m` metres
// ahead of the driver (negative: behind). step: t, count, pulse, cars {idx: m | [m, extra]},
// session (merged into the session), me (merged into the driver's car).
function frame(step) {
  const cars = [Object.assign({ idx: 0, lap_dist_pct: step.mePct === undefined ? ME_PCT : step.mePct, number: '1',
    name: 'Me', lap: 7, incident_count: step.count === undefined ? 0 : step.count }, step.me)];
  for (const [idx, v] of Object.entries(step.cars || {})) {
    const [m, extra] = Array.isArray(v) ? v : [v, {}];
    const pct = (((step.mePct === undefined ? ME_PCT : step.mePct) + m / LEN) % 1 + 1) % 1;
    cars.push(Object.assign({ idx: Number(idx), lap_dist_pct: pct, number: String(idx * 10 + 1), name: 'Driver ' + idx,
      car_make: 'Acme Motors', position: Number(idx) + 1, cust_id: 1000 + Number(idx), lap: 7 }, extra));
  }
  return {
    type: 'frame', t: step.t, player_idx: 0, track_length_m: LEN, player_mode: 'in_car',
    session: Object.assign({ session_id: 77, session_num: 2, session_type: 'Race', state: 'green' }, step.session),
    player_incident: Object.assign({ seq: 0, t: step.t, rep: 0, pen: 0 }, step.pulse),
    cars,
  };
}

// Feeds the steps (10 frames a second between them, cars held) and answers the list,
// every note and the entries made, in order.
function run(steps, tr) {
  const t = tr || L.tracker();
  const notes = [];
  const made = [];
  steps.forEach((s, i) => {
    made.push(...t.feed(frame(s), 1_700_000_000_000 + i * 100));
    notes.push(...t.takeNotes());
  });
  return { list: t.state.list, notes, made, state: t.state };
}

// A pulse at the frame's own clock unless its `t` is given.
const pulse = (seq, rep, extra) => Object.assign({ seq, rep, pen: 0 }, extra);
// Frames every 0.1 s from t0 to t1 with the same cars.
function hold(t0, t1, s) {
  const out = [];
  for (let t = t0; t <= t1 + 1e-9; t = Math.round((t + 0.1) * 10) / 10) out.push(Object.assign({ t }, s));
  return out;
}

test('the tracker over its cases', async (t) => {
  const cases = [
    ['the first count and the first pulse only set the bases', () => {
      const r = run([{ t: 10, count: 5, pulse: pulse(3, 8, { t: 10 }), cars: { 1: 2 } }]);
      assert.deepEqual([r.list.length, r.notes], [0, []]);
    }],
    ['a count rise with the nearest car 13 m away makes no entry', () => {
      const r = run([...hold(10, 11, { count: 2, cars: { 1: 13 } }), { t: 11.1, count: 4, cars: { 1: 13 } }]);
      assert.equal(r.list.length, 0);
      assert.deepEqual(r.notes, ['incidents: count 2->4; closest_car=#11; closest_m=13; no_entry=contact; no_car_within_m=12']);
    }],
    ['a car-contact pulse with the nearest car 25 m away is an entry for that car', () => {
      const r = run([...hold(10, 11, { cars: { 1: 25, 2: 40 } }),
        { t: 11.1, pulse: pulse(1, 8, { t: 11.05 }), cars: { 1: 25, 2: 40 } }]);
      assert.deepEqual(r.list.map((e) => e.number), ['11']);
      assert.deepEqual(r.notes, ['incidents: pulse rep=8 pen=0; closest_car=#11; closest_m=25; entry_car=#11; entry_m=25']);
    }],
    ['a pulse that is no car contact keeps to 12 m', () => {
      const r = run([...hold(10, 11, { cars: { 1: 25 } }), { t: 11.1, pulse: pulse(1, 2, { pen: 1 }), cars: { 1: 25 } }]);
      assert.deepEqual(r.notes, ['incidents: pulse rep=2 pen=1; closest_car=#11; closest_m=25; no_entry=contact; no_car_within_m=12']);
    }],
    ['a pulse and the count rise 1 s apart are one entry', () => {
      const r = run([...hold(10, 11, { cars: { 1: 5 } }), { t: 11.1, pulse: pulse(1, 7), cars: { 1: 5 } },
        ...hold(11.2, 12, { cars: { 1: 20 } }), { t: 12.1, count: 4, cars: { 1: 20 } }]);
      assert.equal(r.list.length, 1);
      assert.equal(r.notes[1], 'incidents: count 0->4: same incident as the entry for #11');
    }],
    ['a trigger after a car-contact pulse with no hit reaches 30 m', () => {
      const r = run([...hold(10, 11, { cars: { 1: 45 } }), { t: 11.1, pulse: pulse(1, 7), cars: { 1: 45 } },
        ...hold(11.2, 12, { cars: { 1: 28 } }), { t: 12.1, count: 2, cars: { 1: 28 } }]);
      assert.deepEqual(r.notes[1], 'incidents: count 0->2; closest_car=#11; closest_m=28; entry_car=#11; entry_m=28');
    }],
    ['a car 3 m away 2 s before the count rose and 35 m away now is the contact', () => {
      const steps = [...hold(10, 10.4, { cars: { 1: 6, 2: 9 } }), { t: 10.5, cars: { 1: 3, 2: 9 } },
        ...hold(10.6, 12.4, { cars: { 1: 35, 2: 50 } }),
        { t: 12.5, count: 1, cars: { 1: 35, 2: 50 } }];
      const r = run(steps);
      assert.deepEqual(r.list.map((e) => [e.number, e.session_time]), [['11', 10.5]]);
    }],
    ['a pace car and a car that is out are never the contact', () => {
      const cars = { 1: [1, { is_pace_car: true }], 2: [2, { pit_status: 'out' }], 3: 20 };
      const r = run([...hold(10, 11, { cars }), { t: 11.1, count: 1, cars }]);
      assert.deepEqual(r.notes, ['incidents: count 0->1; closest_car=#31; closest_m=20; no_entry=contact; no_car_within_m=12']);
    }],
    ['the distance is the shorter way across the line', () => {
      const r = run([...hold(10, 11, { mePct: 0.998, cars: { 1: 6 } }), { t: 11.1, mePct: 0.998, count: 1, cars: { 1: 6 } }]);
      assert.deepEqual(r.list.map((e) => e.number), ['11']);
      assert.equal(r.notes[0], 'incidents: count 0->1; closest_car=#11; closest_m=6; entry_car=#11; entry_m=6');
    }],
    ['a clock going back (a replay) clears the distances', () => {
      const r = run([...hold(10, 11, { cars: { 1: 3 } }), { t: 5, cars: { 1: 40 } }, { t: 5.1, count: 1, cars: { 1: 40 } }]);
      assert.deepEqual(r.notes, ['incidents: count 0->1; closest_car=#11; closest_m=40; no_entry=contact; no_car_within_m=12']);
    }],
    ['no car within 60 m notes a dash', () => {
      const r = run([...hold(10, 11, { cars: { 1: 80 } }), { t: 11.1, count: 1, cars: { 1: 80 } }]);
      assert.deepEqual(r.notes, ['incidents: count 0->1; closest_car=-; closest_m=>60; no_entry=contact; no_car_within_m=12']);
    }],
    ['a car gone from the frame is not the contact', () => {
      const r = run([...hold(10, 11, { cars: { 1: 3, 2: 15 } }), { t: 11.1, count: 1, cars: { 2: 15 } }]);
      assert.equal(r.list.length, 0);
    }],
    ['a pulse time more than 0.5 s ahead of the clock is taken as the clock', () => {
      const tr = L.tracker();
      run([...hold(10, 11, { cars: { 1: 3 } }), { t: 11.1, pulse: pulse(1, 7, { t: 99 }), cars: { 1: 3 } }], tr);
      assert.equal(tr.state.event.t, 11.1);
    }],
  ];
  for (const [name, fn] of cases) await t.test(name, fn);
});

test('the entry holds the car at its closest approach', () => {
  const r = run([...hold(10, 10.3, { cars: { 4: [2.04, { car_make: 'Acme Motors', position: 0, cust_id: 0 }] } }),
    { t: 10.4, count: 1, me: { lap: 0 }, cars: { 4: [8, { car_make: '  ', position: 0, cust_id: 0 }] } }]);
  assert.deepEqual(r.list, [{
    idx: 4, number: '41', name: 'Driver 4', logoKey: '', place: null, lap: null, at: 1_700_000_000_000 + 4 * 100,
    session_num: 2, session_time: 10, cust_id: null,
  }]);
  const e = L.entryOf(frame({ t: 1, cars: { 2: 1 } }), frame({ t: 1, cars: { 2: 1 } }).cars[1], 1.23456, 5);
  assert.deepEqual([e.logoKey, e.place, e.lap, e.session_time, e.cust_id], ['acme_motors', 3, 7, 1.235, 1002]);
});

test('the list keeps 50 contacts, a new session clears it and the chequered flag keeps it', () => {
  const tr = L.tracker();
  let t = 10;
  for (let n = 1; n <= 51; n++) {
    run([{ t, count: n - 1, cars: { [n]: 3 } }, { t: t + 0.1, count: n, cars: { [n]: 3 } }], tr);
    t += 5;
  }
  assert.equal(tr.state.list.length, 50);
  assert.equal(tr.state.list[0].idx, 2);
  assert.equal(tr.state.last.idx, 51);
  run([{ t, count: 51, cars: { 1: 3 }, session: { state: 'checkered' } }], tr);
  assert.equal(tr.state.list.length, 50);
  // The new session's first count is a base again.
  const r = run([{ t: 1, count: 60, cars: { 1: 3 }, session: { session_num: 3 } }], tr);
  assert.deepEqual([r.notes, tr.state.list.length, tr.state.last, tr.state.lastCount], [[], 0, null, 60]);
});

test('at most 40 notes wait between frames', () => {
  const tr = L.tracker();
  for (let n = 0; n < 45; n++) tr.feed(frame({ t: 10 + n * 3, count: n }), 0);
  assert.equal(tr.takeNotes().length, 40);
  assert.deepEqual(tr.takeNotes(), []);
});

test('compute: hidden, the popup, the tab and the list', async (t) => {
  const st = (raw) => Features.normalize(raw);
  const NOW = 1_000_000;
  const entry = { number: '11', at: NOW - 1000 };
  const tracker = { list: [{ number: '5' }, entry], last: entry, lastAt: NOW - 1000 };
  const f = frame({ t: 10 });
  const cases = [
    ['visible off', f, { features: { visible: false } }, { tracker }, { visible: false, why: 'the Visible switch is off' }],
    ['no frame', null, {}, { tracker }, { visible: false, why: 'no session' }],
    ['no tracker', f, {}, {}, { visible: false, why: 'no session' }],
    ['when to show', frame({ t: 1, session: { session_type: 'Race' } }), { features: { show_race: false } }, { tracker },
      { visible: false, why: 'this is a Race session and Show in Race is off' }],
    ['a new entry pops up', f, {}, { tracker, now: NOW }, { mode: 'popup', entry, count: 2 }],
    ['until its time is over', f, { popup_time: '3' }, { tracker, now: NOW + 2000 }, { mode: 'collapsed', entry: null }],
    ['or until tapped', f, { popup_time: 'tap' }, { tracker, now: NOW + 600000 }, { mode: 'popup' }],
    ['a tapped popup ends', f, { popup_time: 'tap' }, { tracker, now: NOW, ended: entry.at }, { mode: 'collapsed' }],
    ['an unknown time is 5 s', f, { popup_time: '7' }, { tracker, now: NOW + 3900 }, { mode: 'popup' }],
    ['the popup switched off', f, { features: { live_popup: false } }, { tracker, now: NOW }, { mode: 'collapsed' }],
    ['the list open', f, {}, { tracker, now: NOW, open: true }, { mode: 'expanded', entry: null }],
    ['after the flag', frame({ t: 1, session: { state: 'cooldown' } }), {}, { tracker, now: NOW + 9000 },
      { mode: 'collapsed', postRace: true }],
    ['own size and opacity', f, { size_pct: 150, opacity_pct: 10, features: { use_general_size: false, use_general_opacity: false } },
      { tracker, now: NOW + 9000 }, { scale: 1.5, opacity: 0.2 }],
    ['general size and opacity', f, {}, { tracker, now: NOW + 9000, generalSize: 80, generalOpacity: 90 }, { scale: 0.8, opacity: 0.9 }],
  ];
  for (const [name, fr, raw, ctx, want] of cases) {
    await t.test(name, () => {
      const v = L.compute(fr, st(raw), ctx);
      for (const k of Object.keys(want)) assert.deepEqual(v[k], want[k], k);
    });
  }
  assert.deepEqual(L.compute(f, st({}), { tracker, now: NOW, open: true }).entries.map((e) => e.number), ['11', '5']);
});

test('jumpRequest: the request for a contact', () => {
  const cases = [
    [{ session_num: 2, session_time: 100, number: '123' }, {}, { sessionNum: 2, sessionTime: 100, car: '123', play: true }, 95000],
    [{ session_num: 2, session_time: 100, number: '1234' }, { pre_roll_s: 10 }, { sessionNum: 2, sessionTime: 95, car: '', play: true }, 90000],
    [{ session_num: 0, session_time: 12.3456, number: '7' }, { pre_roll_s: 0 }, { sessionNum: 0, sessionTime: 17.346, car: '7', play: true }, 12345.6],
    [{ session_num: 1, session_time: 3, number: 'A1' }, { pre_roll_s: 30 }, { sessionNum: 1, sessionTime: 0, car: '', play: true }, 0],
    [{ session_num: 1, session_time: 50, number: '' }, { pre_roll_s: 99 }, { sessionNum: 1, sessionTime: 25, car: '', play: true }, 20000],
    [{ session_num: 1, session_time: 50, number: '12' }, { pre_roll_s: 'x' }, { sessionNum: 1, sessionTime: 50, car: '12', play: true }, 45000],
  ];
  for (const [entry, settings, args, targetMs] of cases) {
    const r = L.jumpRequest(entry, settings);
    assert.deepEqual(r.args, args, JSON.stringify(entry));
    assert.ok(Math.abs(r.targetMs - targetMs) < 1e-6, String(r.targetMs));
  }
  for (const entry of [{ session_num: null, session_time: 5 }, { session_num: -1, session_time: 5 }, { session_num: 1, session_time: null },
    { session_num: 1, session_time: -0.5 }, null]) {
    assert.deepEqual(L.jumpRequest(entry, {}), { ok: false, text: 'No replay time was saved for this contact.' });
  }
});

test('jumpOutcome: every answer and its time limits', () => {
  const TAP = 1_700_000_000_000;
  const job = (shell) => ({ at: TAP, args: { sessionNum: 2, sessionTime: 100 }, shell });
  const res = (extra) => JSON.stringify(Object.assign({ at_ms: TAP + 50, session_num: 2, session_time: 100, ok: true }, extra));
  const going = { done: false, tone: 'wait', text: 'Replay: going to the contact\u2026' };
  const bad = (text) => ({ done: true, tone: 'bad', text });
  const cases = [
    ['the shell refused', job(false), res({ read_back: { matches: true } }), 10, bad('The replay could not be moved.')],
    ['no result yet', job(true), '', 2999, going],
    ['no answer after 3 s', job(true), '', 3000, bad('No answer from iRacing. The replay was not moved.')],
    ['a result too old is not ours', job(true), res({ at_ms: TAP - 1001, read_back: { matches: true } }), 3000,
      bad('No answer from iRacing. The replay was not moved.')],
    ['a result of another session is not ours', job(true), res({ session_num: 1, read_back: { matches: true } }), 100, going],
    ['a result 0.02 s off is not ours', job(true), res({ session_time: 100.02, read_back: { matches: true } }), 100, going],
    ['0.01 s off is ours', job(true), res({ at_ms: TAP - 1000, session_time: 100.01, read_back: { matches: true } }), 100,
      { done: true, tone: 'ok', text: 'Replay: showing the contact.' }],
    ['in the car', job(true), res({ ok: false, why: 'replays are only shown in the pits or after the race' }), 100,
      bad('Replay: only out of the car, in your pit stall or after the race.')],
    ['no session time', job(true), res({ ok: false, why: 'no session time in the sim' }), 100,
      bad('No replay time was saved for this contact.')],
    ['another failure', job(true), res({ ok: false, why: 'busy' }), 100, bad('The replay could not be moved.')],
    ['older', job(true), res({ read_back: { matches: false, why: 'older' } }), 100,
      bad('That contact is older than iRacing\'s replay memory. iRacing only keeps the last part of the session.')],
    ['refused', job(true), res({ read_back: { matches: false, why: 'refused' } }), 100,
      bad('iRacing did not move the replay. Leave the car (Esc), then tap the contact again.')],
    ['another miss', job(true), res({ read_back: { matches: false, why: 'another session' } }), 100,
      bad('iRacing\'s replay does not have that moment any more (too old, or another session).')],
    ['no read-back yet', job(true), res({}), 8999, going],
    ['no read-back after 9 s', job(true), res({}), 9000,
      bad('iRacing\'s replay does not have that moment any more (too old, or another session).')],
    ['the shell not answered yet', job(null), 'not json', 100, going],
  ];
  for (const [name, j, result, after, want] of cases) assert.deepEqual(L.jumpOutcome(j, result, TAP + after), want, name);
});

test('tapAllowed: one tap at a time, 600 ms apart', () => {
  const cases = [
    [{ lastTap: null, busy: false }, 0, true],
    [{ lastTap: 1000, busy: false }, 1599, false],
    [{ lastTap: 1000, busy: false }, 1600, true],
    [{ lastTap: 1000, busy: true }, 9000, false],
    [{}, 5, true],
  ];
  for (const [tap, now, want] of cases) assert.equal(L.tapAllowed(tap, now), want, JSON.stringify([tap, now]));
});

test('the section: popup time and numbers', () => {
  const cases = [
    [{}, { popup_time: '5', pre_roll_s: 5, size_pct: 100, opacity_pct: 100 }],
    [{ popup_time: 'tap', pre_roll_s: 40, size_pct: 20, opacity_pct: 5 }, { popup_time: 'tap', pre_roll_s: 30, size_pct: 50, opacity_pct: 20 }],
    [{ popup_time: 10, pre_roll_s: 2.6 }, { popup_time: '10', pre_roll_s: 3 }],
    [{ popup_time: 'never' }, { popup_time: '5' }],
  ];
  for (const [raw, want] of cases) {
    const n = Features.normalize(raw);
    for (const k of Object.keys(want)) assert.equal(n[k], want[k], JSON.stringify(raw) + ' ' + k);
  }
  const F = Features.normalize({}).features;
  assert.deepEqual([F.visible, F.live_popup, F.use_general_size, F.use_general_opacity], [true, true, true, true]);
});
