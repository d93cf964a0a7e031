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
  ];
  for (const [url, want] of cases) assert.equal(A.cleanUrl(url), want, String(url).slice(0, 40));
});
