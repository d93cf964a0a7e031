'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const A = require(path.join(__dirname, '..', '..', '..', 'ui', 'settings', 'alert_sounds.js'));

test('the event of a chat message', () => {
  const cases = [
    [{ platform: 'tiktok', kind: 'gift' }, 'tiktok_gift'],
    [{ platform: 'tiktok', kind: 'follow', text: 'followed' }, 'tiktok_follow'],
    [{ platform: 'tiktok', kind: 'follow', text: 'shared the live' }, ''],
    [{ platform: 'tiktok', kind: 'follow', text: 'followed', likes: 15 }, ''],
    [{ platform: 'tiktok', kind: 'chat' }, ''],
    [{ platform: 'twitch', kind: 'raid' }, 'twitch_raid'],
    [{ platform: 'twitch', kind: 'hype_train' }, 'twitch_hype_train'],
    [{ platform: 'twitch', kind: 'goal' }, ''],
    [{ platform: 'twitch', kind: 'chat' }, ''],
    [{ platform: 'youtube', kind: 'sub' }, ''],
    [null, ''],
  ];
  for (const [msg, want] of cases) assert.equal(A.slotFor(msg), want, JSON.stringify(msg));
});

test('the alerts object is read with its defaults', () => {
  const n = A.normalize({
    on: 'yes', master_volume: 140.2, cooldown_s: 2.6, queue_max: 0, device_label: 'l'.repeat(130), extra: 1,
    alert_box_url: 'ftp://x',
    events: { twitch_raid: { on: false, sound: 'custom', file: '' }, tiktok_gift: { sound: 'custom', file: 'a\nb.mp3', volume: -4 },
      twitch_sub: { sound: 'nope' } },
  });
  assert.deepEqual([n.on, n.master_volume, n.cooldown_s, n.queue_max, n.device_label.length, n.extra, n.alert_box_url],
    [true, 100, 3, 1, 120, undefined, '']);
  assert.deepEqual(n.events.twitch_raid, { on: false, sound: 'fanfare', volume: 80, file: '' });
  assert.deepEqual(n.events.tiktok_gift, { on: true, sound: 'custom', volume: 0, file: 'ab.mp3' });
  assert.equal(n.events.twitch_sub.sound, 'fanfare');
  assert.deepEqual(Object.keys(n.events), A.EVENTS.map((e) => e.slot));
});

test('a message gives way to its own alert sound only while that can play', () => {
  const gift = { platform: 'tiktok', kind: 'gift' };
  const cases = [
    [{}, gift, true], [{ on: false }, gift, false], [{ events: { tiktok_gift: { on: false } } }, gift, false],
    [{}, { platform: 'tiktok', kind: 'chat' }, false],
  ];
  for (const [alerts, msg, want] of cases) assert.equal(A.hasOwnSound(msg, A.normalize(alerts)), want, JSON.stringify(alerts));
});

test('the output that plays', () => {
  const outs = [{ deviceId: 'default' }, { deviceId: 'abc', label: 'Headset' }];
  const cases = [
    [{}, '', ''], [{ device_id: 'default' }, '', ''], [{ device_id: 'abc' }, 'abc', ''],
    [{ device_id: 'gone', device_label: 'USB speakers' }, '', 'the chosen output (USB speakers) is not connected: playing on the system default'],
    // Ids change between runs: the same name is the same output.
    [{ device_id: 'old-id', device_label: 'Headset' }, 'abc', ''],
  ];
  for (const [alerts, id, warning] of cases) assert.deepEqual(A.pickDevice(outs, A.normalize(alerts)), { id, warning }, JSON.stringify(alerts));
});

test("an alert page's address", () => {
  const long = 'https://a.io/' + 'x'.repeat(1987);
  const cases = [
    ['  https://alerts.example/w/abc  ', 'https://alerts.example/w/abc'], ['HTTPS://A.IO/x', 'HTTPS://A.IO/x'],
    ['http://127.0.0.1:8080/box', 'http://127.0.0.1:8080/box'], ['http://localhost/', 'http://localhost/'],
    ['http://localhost:/a', 'http://localhost:/a'], ['http://localhost', ''], ['http://example.com/x', ''],
    ['http://127.0.0.1.evil.io/x', ''], ['https://', ''], ['https://a.io/x y', ''], ['https://a.io/x\u00a0y', ''],
    ['javascript:alert(1)', ''], ['', ''], [null, ''], [long, long], [long + 'x', ''],
    // Only ASCII white space comes off: an address behind any other is refused.
    ['\t\nhttps://alerts.example/w\r\v', 'https://alerts.example/w'], ['\ufeffhttps://alerts.example/w', ''],
    ['\u00a0https://alerts.example/w', ''], ['\u3000HTTPS://alerts.example/w', ''], ['\u2028https://alerts.example/w', ''],
  ];
  for (const [url, want] of cases) assert.equal(A.cleanUrl(url), want, String(url).slice(0, 40));
});

test('what a message plays, and why not', () => {
  const raid = { platform: 'twitch', kind: 'raid' };
  const cases = [
    ['no slot', { platform: 'twitch', kind: 'chat' }, {}, false, false, null],
    ['plays at master x event volume', raid, { master_volume: 50, events: { twitch_raid: { volume: 45 } } }, false, false,
      { slot: 'twitch_raid', sound: 'fanfare', file: '', volume: 23, why: '' }],
    ['a demo line', Object.assign({ demo: true }, raid), {}, false, false, 'a demo or test line (no sound)'],
    ['a test line', Object.assign({ test: true }, raid), {}, false, false, 'a demo or test line (no sound)'],
    ['while the demo chat is on', raid, {}, false, true, 'a demo or test line (no sound)'],
    ['sounds off', raid, { on: false }, true, false, 'alert sounds are off'],
    ['muted', raid, { events: { twitch_raid: { on: false } } }, true, false, 'muted'],
    ['the event off', raid, { events: { twitch_raid: { on: false } } }, false, false, 'this event is off'],
    ['volume rounds to 0', raid, { master_volume: 1, events: { twitch_raid: { volume: 40 } } }, false, false, 'volume 0'],
  ];
  for (const [what, msg, alerts, muted, demo, want] of cases) {
    const p = A.plan(msg, A.normalize(alerts), muted, demo);
    assert.deepEqual(typeof want === 'string' ? p.why : p, want, what);
  }
});

test('the queue keeps a cooldown per event and drops the oldest waiting sounds', () => {
  const q = new A.Queue(10, 2000);
  assert.deepEqual([q.push('twitch_raid', 'r1', 0), q.push('twitch_raid', 'r2', 1000), q.push('twitch_sub', 's1', 1000)],
    [0, 'cooldown', 0], 'two raids 1 s apart');
  assert.deepEqual([q.push('twitch_raid', 'r3', 2000), q.push('twitch_raid', 'r4', 2500, true)], [0, 0], 'cooldown over; a Test skips it');
  assert.deepEqual([q.next(), q.next()], ['r1', null], 'one plays at a time');
  q.done();
  assert.equal(q.next(), 's1');

  const burst = new A.Queue(10, 0);
  const pushed = [];
  for (let i = 1; i <= 12; i++) pushed.push(burst.push(A.EVENTS[i % 9].slot, i, 0));
  assert.deepEqual(pushed, [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1]);
  assert.deepEqual(burst.items, [3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
  burst.next();
  burst.clear();
  assert.deepEqual([burst.next(), burst.items], [null, []], 'cleared while one plays: nothing waits, the one playing ends first');
});

test('the outputs offered', () => {
  const out = (deviceId, label) => ({ kind: 'audiooutput', deviceId, label });
  const cases = [
    ['named outputs; default and communications left out; inputs too',
      [out('default', 'Default'), out('communications', 'Comms'), out('a1', 'Speakers'), { kind: 'audioinput', deviceId: 'm', label: 'Mic' }], {},
      [['', 'System default'], ['a1', 'Speakers']], false],
    ['nameless outputs are numbered', [out('a1', ''), out('a2', '')], {},
      [['', 'System default'], ['a1', 'Output 1'], ['a2', 'Output 2']], true],
    ['no permission yet: one output without id or name', [out('', '')], {}, [['', 'System default']], true],
    ['the saved output is gone', [out('a1', 'Speakers')], { device_id: 'b9', device_label: 'USB' },
      [['', 'System default'], ['a1', 'Speakers'], ['b9', 'USB (not connected: the system default plays)']], false],
    ['the saved output is back under a new id', [out('a7', 'USB')], { device_id: 'b9', device_label: 'USB' },
      [['', 'System default'], ['a7', 'USB']], false],
    ['no outputs', [], {}, [['', 'System default']], false],
  ];
  for (const [what, outs, alerts, options, nameless] of cases) {
    assert.deepEqual(A.deviceOptions(outs, A.normalize(alerts)), { options, nameless }, what);
  }
});
