'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const F = require(path.join(UI, 'heartrate/heartrate_features.js'));
const L = require(path.join(UI, 'heartrate/heartrate_logic.js'));
const S = require(path.join(UI, 'heartrate/heartrate_session.js'));

const IN_CAR = { type: 'frame', player_idx: 0, player_mode: 'in_car', session: { session_type: 'Race' }, cars: [{ idx: 0 }] };

function settings(over) { return F.normalize(Object.assign({}, over)); }
function on(ids, over) {
  const features = {};
  ids.forEach((id) => { features[id] = true; });
  return settings(Object.assign({ features }, over));
}
function live(bpm, extra) { return Object.assign({ bpm, battery: null, status: 'live', source: 'pulsoid', why: '', ts: 1 }, extra); }

test('zones against the maximum, from the age or the number', () => {
  const byAge = on(['use_age'], { age: 40 });
  assert.equal(L.maxHr(byAge), 180);
  assert.equal(L.maxHr(settings({ max_hr: 200 })), 200);
  const cases = [[161, 4], [162, 5], [107, 1], [108, 2], [126, 3], [144, 4], [null, null], ['150', null]];
  for (const [bpm, zone] of cases) assert.equal(L.zone(bpm, 180), zone, `${bpm} bpm`);
  assert.equal(L.zone(150, 0), null);
  const v = L.compute(live(162), on(['use_age', 'show_zone'], { age: 40 }), { frame: IN_CAR });
  assert.deepEqual([v.bpm, v.zone, v.zoneText, v.tint, v.dim, v.live], ['162', 5, 'Z5', true, false, true]);
  const plain = L.compute(live(162), settings({ features: { use_age: true, zone_color: false }, age: 40 }), { frame: IN_CAR });
  assert.deepEqual([plain.zone, plain.tint, plain.zoneText], [null, false, '']);
});

test('what the face shows for each reading', () => {
  const st = settings();
  const cases = [
    ['live', live(131.6), { visible: true, bpm: '132', dim: false, live: true }],
    ['stale with a number', live(120, { status: 'stale' }), { visible: true, bpm: '120', dim: true, live: false }],
    ['searching', { bpm: null, status: 'searching', why: '' }, { visible: true, bpm: '--', dim: true, live: false }],
    ['paused with a number', live(120, { status: 'paused' }), { visible: true, bpm: '--', dim: true }],
    ['bluetooth off', { bpm: null, status: 'disconnected', why: 'bt_off' }, { visible: true, bpm: '--', placeholder: undefined }],
    ['token rejected', { status: 'disconnected', why: 'token_rejected' }, { visible: true, bpm: '--', placeholder: undefined }],
    ['no token', { status: 'disconnected', why: 'no_token' }, { visible: true, bpm: '--', placeholder: true }],
    ['unknown status', live(100, { status: 'weird' }), { visible: true, bpm: '--', placeholder: true }],
    ['no reading', null, { visible: true, bpm: '--', placeholder: true, reason: L.NO_SOURCE }],
  ];
  for (const [name, reading, want] of cases) {
    const v = L.compute(reading, st, { frame: IN_CAR });
    for (const k of Object.keys(want)) assert.equal(v[k], want[k], `${name}: ${k}`);
  }
  const off = L.compute({ status: 'disconnected', why: 'no_token' }, settings({ placeholder_v2: false }), { frame: IN_CAR });
  assert.equal(off.visible, false);
  assert.equal(off.why, L.NO_SOURCE);
});

test('hidden outside the car; a sample only follows the Visible switch', () => {
  assert.equal(L.compute(live(100), settings(), { frame: null }).visible, false);
  assert.equal(L.compute(live(100), settings(), { frame: Object.assign({}, IN_CAR, { player_mode: 'garage' }) }).visible, false);
  assert.equal(L.compute(live(100), settings(), { sample: true }).visible, true);
  const hidden = L.compute(live(100), settings({ features: { visible: false } }), { sample: true });
  assert.deepEqual([hidden.visible, hidden.why], [false, 'the Visible switch is off']);
});

test('max and average count each reading once; battery and sizes', () => {
  const mem = L.stats();
  [live(120, { ts: 1 }), live(120, { ts: 1 }), live(140, { ts: 2 }), live(150, { ts: 3, status: 'stale' }), live(null, { ts: 4 }),
    live(131, { ts: 5 })].forEach((r) => mem.take(r));
  assert.deepEqual(mem.value(), { max: 140, avg: 130, count: 3 });
  const v = L.compute(live(130, { battery: 81.6 }), on(['show_maxavg', 'show_battery']), { frame: IN_CAR, stats: mem.value() });
  assert.equal(v.maxavg, 'MAX 140 · AVG 130');
  assert.equal(v.battery, '82%');
  assert.equal(L.compute(live(130), on(['show_maxavg']), { frame: IN_CAR, stats: null }).maxavg, '');
  const own = L.compute(live(130), settings({ features: { use_general_size: false, use_general_opacity: false }, size_pct: 180,
    opacity_pct: 70 }), { frame: IN_CAR, generalSize: 120, generalOpacity: 90 });
  assert.deepEqual([own.scale, own.opacity], [1.8, 0.7]);
  const general = L.compute(live(130), settings(), { frame: IN_CAR, generalSize: 120, generalOpacity: 90 });
  assert.deepEqual([general.scale, general.opacity], [1.2, 0.9]);
  assert.equal(L.compute(live(130), settings({ layout: 'pill' }), { frame: IN_CAR }).show_trace, false);
});

test('normalising keeps no token and only an address-like device', () => {
  const n = F.normalize({
    token: 'secret', pulsoid_token: 'secret', access_token: 'secret', content: ['x'], col_widths: { a: 50 },
    layout: 'round', source: 'strap', ble_device: { id: 'aa:bb:cc:dd:ee:ff', name: 'x'.repeat(50) }, color_bpm: 'ff00aa',
    color_heart: '#12345', max_hr: 300, age: 4.6, features: { use_shared_bg_opacity: false }, bg_opacity_pct: 33,
  });
  for (const k of ['token', 'pulsoid_token', 'access_token', 'content', 'col_widths', 'header', 'footer']) {
    assert.equal(k in n, false, k);
  }
  assert.equal(JSON.stringify(n).includes('secret'), false);
  assert.deepEqual([n.layout, n.source, n.ble_device.id, n.ble_device.name.length], ['strip', 'strap', 'AA:BB:CC:DD:EE:FF', 40]);
  assert.deepEqual([n.color_bpm, n.color_heart, n.max_hr, n.age, n.bg_opacity, n.placeholder_v2], ['#FF00AA', '', 230, 10, 33, true]);
  for (const id of ['AA-BB-CC-DD-EE-FF', 'AABBCCDDEE', 'AA:BB:CC:DD:EE:FF:00:11', 42]) {
    assert.equal(F.normalize({ ble_device: { id, name: '' } }).ble_device, null, String(id));
  }
  const d = F.defaults();
  assert.deepEqual([d.layout, d.source, d.ble_device, d.bg_opacity, d.placeholder_v2, d.max_hr, d.size_pct],
    ['strip', 'pulsoid', null, null, true, 190, 100]);
  assert.equal(F.normalize({ placeholder_v2: 0 }).placeholder_v2, true);
  assert.equal(F.normalize({ placeholder_v2: false }).placeholder_v2, false);
  const want = { visible: true, show_bpm: true, show_trace: true, zone_color: true, show_zone: false, show_maxavg: false,
    show_battery: false, use_age: false, use_general_size: true, use_general_opacity: true, use_shared_bg_opacity: true };
  for (const k of Object.keys(want)) assert.equal(d.features[k], want[k], k);
});

test('the zone colours fall back to the theme, zone 5 to the heart\'s default', () => {
  const tokens = { off: '#FF3B4E', text: '#F4F6FA', accent: '#33D6FF', dim: '#AAB4CC', pit: '#FFB020', bg: '#0A0E16' };
  const c = S.colors(settings({ color_heart: '#00FF00' }), tokens);
  assert.deepEqual(c, { heart: '#00FF00', bpm: '#F4F6FA', trace: '#33D6FF', z1: '#AAB4CC', z2: '#22D36B', z3: '#33D6FF',
    z4: '#FFB020', z5: '#FF3B4E', bg: '#0A0E16' });
});

test('the poll: one request in flight, one a second, a reading counts for 5 s', async () => {
  let t = 0;
  const asked = [];
  const answers = [];
  const poll = S.poller({
    now: () => t,
    url: () => 'http://127.0.0.1:8775/ombrik/heartrate/state',
    fetch: (url, opts) => {
      asked.push([url, opts.cache]);
      return new Promise((resolve, reject) => answers.push({ resolve, reject }));
    },
  });
  const settle = () => new Promise((r) => setImmediate(r));
  assert.equal(poll.tick(), true);
  assert.equal(poll.tick(), false);  // still in flight
  answers[0].resolve({ ok: true, json: () => live(120, { ts: 10 }) });
  await settle();
  assert.equal(poll.reading().bpm, 120);
  t = 999;
  assert.equal(poll.tick(), false);  // less than a second since the answer
  t = 1000;
  assert.equal(poll.tick(), true);
  answers[1].resolve({ ok: false, json: () => live(130) });
  await settle();
  assert.equal(poll.reading(), null);  // a non-OK answer is no reading
  t = 2000;
  poll.tick();
  answers[2].resolve({ ok: true, json: () => live(125, { ts: 11 }) });
  await settle();
  t = 6999;
  assert.equal(poll.reading().bpm, 125);
  t = 7000;
  assert.equal(poll.reading(), null);  // older than 5 s: never shown
  poll.tick();
  answers[3].reject(new Error('refused'));
  await settle();
  assert.equal(poll.reading(), null);
  assert.deepEqual(poll.stats(), { max: 125, avg: 123, count: 2 });
  assert.equal(asked.length, 4);
  assert.deepEqual(asked[0], ['http://127.0.0.1:8775/ombrik/heartrate/state', 'no-store']);

  const noPort = S.poller({ now: () => 0, url: () => null, fetch: () => { throw new Error('asked'); } });
  assert.equal(noPort.tick(), false);
  assert.equal(S.stateUrl({ protocol: 'ombrik:' }, 8790), 'http://127.0.0.1:8790/ombrik/heartrate/state');
  assert.equal(S.stateUrl({ protocol: 'http:' }, null), '/ombrik/heartrate/state');
  assert.equal(S.stateUrl({ protocol: 'ombrik:' }, undefined), null);
  assert.equal(S.stateUrl({ protocol: 'ombrik:' }, 70000), null);
});
