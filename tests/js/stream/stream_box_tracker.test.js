'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
// The hosted families the page loads by script tags; the tracker reaches them as globals.
for (const m of ['table/table_logic.js', 'chat/chat_logic.js', 'battle/battle_features.js', 'battle/battle_logic.js',
  'incidents/incidents_logic.js']) require(path.join(UI, m));
const T = require(path.join(UI, 'stream/stream_box_tracker.js'));

// A fake core: each request waits until the test answers it (json, text or a failure).
function fakeCore() {
  const asked = [];
  const fetch = (url, opts) => new Promise((resolve, reject) => {
    asked.push({
      url, opts,
      json: (body) => resolve({ ok: true, json: () => Promise.resolve(body), text: () => Promise.resolve(JSON.stringify(body)) }),
      fail: () => reject(new Error('down')),
    });
  });
  return { asked, fetch };
}
const settle = () => new Promise((r) => setImmediate(r));

function car(idx, pct, extra) {
  return Object.assign({ idx, lap_dist_pct: pct, est_time_s: pct * 100, est_lap_s: 100, pit_status: 'track', lap: 3 }, extra);
}
function frame(t, cars, session) {
  return { type: 'frame', t, player_idx: 0, player_mode: 'in_car', track_id: 7, car_path: 'gt3',
    session: Object.assign({ session_id: 1, session_num: 0, state: 'racing', session_type: 'Race' }, session), cars };
}

function tracker(opts) {
  const core = fakeCore();
  const clock = { t: 0 };
  const o = Object.assign({ base: 'http://127.0.0.1:8775', sections: {} }, opts);
  const tr = T.create(() => o.base, (name) => (name in o.sections ? Promise.resolve(o.sections[name]) : Promise.reject(new Error('no'))),
    { now: () => clock.t, fetch: core.fetch });
  return { tr, core, clock, o };
}

const msgs = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => ({ seq: from + i, platform: 'twitch', user: 'u', text: 'm' + (from + i) }));

test('chat: new messages appended, the last 200 kept, a lower sequence number starts over from 0', async () => {
  const { tr, core, clock } = tracker();
  tr.feed(null, ['chat']);
  assert.equal(core.asked[0].url, 'http://127.0.0.1:8775/ombrik/chat?since=0');
  assert.equal(core.asked[0].opts.cache, 'no-store');
  core.asked[0].json({ seq: 250, messages: msgs(1, 250), status: { twitch: { state: 'connected' } } });
  await settle();
  let c = tr.ctx().chat;
  assert.equal(c.messages.length, 200);
  assert.deepEqual([c.messages[0].seq, c.messages[199].seq], [51, 250]);
  // Never two at once, and at most every 1.5 s.
  clock.t = 1000;
  tr.feed(null, ['chat']);
  assert.equal(core.asked.length, 1);
  clock.t = 1500;
  tr.feed(null, ['chat']);
  assert.equal(core.asked[1].url, 'http://127.0.0.1:8775/ombrik/chat?since=250');
  // The core started again: its numbers are lower than ours.
  core.asked[1].json({ seq: 3, messages: msgs(1, 3) });
  await settle();
  c = tr.ctx().chat;
  assert.equal(c.messages.length, 0);
  clock.t = 3000;
  tr.feed(null, ['chat']);
  assert.equal(core.asked[2].url, 'http://127.0.0.1:8775/ombrik/chat?since=0');
  // No chat box shown: no request.
  clock.t = 9000;
  core.asked[2].json({ seq: 3, messages: msgs(1, 3) });
  await settle();
  tr.feed(null, ['relative']);
  assert.equal(core.asked.length, 3);
  assert.equal(tr.ctx().chat.messages.length, 3);
});

test('the core address is asked on every request: none while unknown, a new port at once, "" beside the page', async () => {
  const { tr, core, clock, o } = tracker({ base: null });
  const rows = [
    // [base, whether a request goes out, its address]
    [null, false, null],
    ['http://127.0.0.1:9001', true, 'http://127.0.0.1:9001/ombrik/pitdash/state'],
    ['http://127.0.0.1:9002', true, 'http://127.0.0.1:9002/ombrik/pitdash/state'],
    ['', true, '/ombrik/pitdash/state'],
  ];
  for (const [base, asks, url] of rows) {
    o.base = base;
    clock.t += 1000;
    const before = core.asked.length;
    tr.feed(null, ['pitdash']);
    assert.equal(core.asked.length - before, asks ? 1 : 0, String(base));
    if (asks) {
      assert.equal(core.asked[core.asked.length - 1].url, url);
      core.asked[core.asked.length - 1].json({ view: 'drive' });
      await settle();
    }
  }
});

test('Pit Dash state: the answer, then null on a failed poll; polled at most every 250 ms', async () => {
  const { tr, core, clock } = tracker();
  tr.feed(null, ['pitdash']);
  core.asked[0].json({ fuel_add_l: 20 });
  await settle();
  assert.deepEqual(tr.ctx().pd, { fuel_add_l: 20 });
  clock.t = 200;
  tr.feed(null, ['pitdash']);
  assert.equal(core.asked.length, 1);
  clock.t = 250;
  tr.feed(null, ['pitdash']);
  core.asked[1].fail();
  await settle();
  assert.equal(tr.ctx().pd, null);
});

test('track outline: asked for the frame track and car, again after 2 s; an answer for a track left behind is dropped', async () => {
  const { tr, core, clock } = tracker();
  tr.feed(frame(1, [car(0, 0.5)]), ['trackmap']);
  assert.equal(core.asked[0].url, 'http://127.0.0.1:8775/ombrik/trackmap/state?track_id=7&car=gt3');
  clock.t = 100;
  const other = frame(2, [car(0, 0.5)]);
  other.track_id = 9;
  tr.feed(other, ['trackmap']);
  assert.equal(core.asked[1].url, 'http://127.0.0.1:8775/ombrik/trackmap/state?track_id=9&car=gt3');
  core.asked[0].json({ outline: 'old' });
  await settle();
  assert.equal(tr.ctx().track, null);
  core.asked[1].json({ outline: 'new' });
  await settle();
  assert.deepEqual(tr.ctx().track, { outline: 'new' });
  clock.t = 1000;
  tr.feed(other, ['trackmap']);
  assert.equal(core.asked.length, 2);
  clock.t = 2100;
  tr.feed(other, ['trackmap']);
  assert.equal(core.asked.length, 3);
  // Without a Track Map box nothing is asked.
  clock.t = 9000;
  tr.feed(other, ['relative']);
  assert.equal(core.asked.length, 3);
});

test('battle trend: every other car on track within 15 s feeds it with the frame time; a new session starts it afresh', () => {
  const B = globalThis.BattleLogic;
  const made = [];
  const real = B.trendKeeper;
  B.trendKeeper = () => {
    const k = { fed: [], feed: (idx, t, gap) => k.fed.push([idx, t, Math.round(gap * 10) / 10]), get: () => '', reset() {} };
    made.push(k);
    return k;
  };
  try {
    const { tr } = tracker();
    const cars = [car(0, 0.5), car(1, 0.6), car(2, 0.45), car(3, 0.7), car(4, 0.52, { is_pace_car: true }),
      car(5, 0.53, { pit_status: 'pit_road' })];
    tr.feed(frame(12, cars), ['battle']);
    // Car 3 is 20 s away; the pace car and the car in the pits never count.
    assert.deepEqual(made[0].fed, [[1, 12, 10], [2, 12, -5]]);
    assert.equal(tr.ctx().trend, made[0]);
    // Not shown: not fed.
    tr.feed(frame(13, cars), ['relative']);
    assert.equal(made[0].fed.length, 2);
    tr.feed(frame(14, cars, { session_num: 1 }), ['battle']);
    assert.equal(made.length, 2);
    assert.equal(tr.ctx().trend, made[1]);
    assert.deepEqual(made[1].fed.map((f) => f[0]), [1, 2]);
  } finally {
    B.trendKeeper = real;
  }
});

test('sections: all read again at most every 2 s; a failed read keeps the old copy', async () => {
  const { tr, clock, o } = tracker({ sections: { relative: { rows_ahead: 2 }, chat: '{"lines": 5}' } });
  tr.feed(null, []);
  await settle();
  assert.deepEqual(tr.ctx().sections.relative, { rows_ahead: 2 });
  assert.deepEqual(tr.ctx().sections.chat, { lines: 5 });
  o.sections = {};
  clock.t = 1000;
  tr.feed(null, []);
  await settle();
  assert.deepEqual(tr.ctx().sections.relative, { rows_ahead: 2 });
  o.sections = { relative: { rows_ahead: 4 } };
  clock.t = 2000;
  tr.feed(null, []);
  await settle();
  assert.deepEqual(tr.ctx().sections.relative, { rows_ahead: 4 });
  assert.deepEqual(tr.ctx().sections.chat, { lines: 5 });
});
