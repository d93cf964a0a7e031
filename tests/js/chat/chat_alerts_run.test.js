// The alert sound player with the process's change signal: at rest it asks nothing but
// the chat read every 30 s that keeps the process following the core, and a chat event, a
// mute or a Test reaches it at its signal.
const test = require('node:test');
const assert = require('node:assert');
const Run = require('../../../ui/chat/chat_alerts_run.js');
const { fakeClock } = require('../fakes.js');

// A player whose process hands `w.news` for `chat_news` and `w.chat` for the chat
// section; `w.signal(topic)` sends a change signal.
function player() {
  const clock = fakeClock();
  const w = { clock, chat: { alerts: {} }, news: { seq: 5, messages: [], muted: false }, calls: [], notices: [], played: [], listeners: [] };
  w.run = Run.create({
    invoke: (cmd, args) => {
      w.calls.push({ cmd, args });
      if (cmd === 'overlay_report') w.notices.push(args.notice);
      if (cmd === 'read_section') return Promise.resolve(JSON.stringify(args.name === 'chat' ? w.chat : {}));
      if (cmd === 'chat_news') return Promise.resolve(JSON.parse(JSON.stringify(w.news)));
      if (/^alert_box_(open|close)$/.test(cmd)) return Promise.resolve(true);
      return Promise.resolve(null);
    },
    onChange: (fn) => w.listeners.push(fn),
    now: clock.now, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    makeAudio: () => { const a = { play: () => { w.played.push(a); return Promise.resolve(); } }; return a; },
    outputs: () => Promise.resolve([]), askMic: () => Promise.resolve(true), soundUrl: (id) => 'sounds/' + id + '.wav',
  });
  w.settle = async () => { for (let i = 0; i < 40; i++) await Promise.resolve(); };
  w.signal = (topic) => w.listeners.forEach((fn) => fn(topic, 1));
  w.asked = (cmd) => w.calls.filter((c) => c.cmd === cmd);
  return w;
}

function raid(seq) { return { seq, platform: 'twitch', kind: 'raid', user: 'ana', text: 'raided' }; }

test('at rest only the 30 s chat read asks, and nothing else runs in the page', async () => {
  const w = player();
  await w.settle();
  assert.deepStrictEqual(w.asked('chat_news').map((c) => c.args.since), [null], 'the place only, at start');
  const before = w.calls.length;
  for (let i = 0; i < 60; i++) { w.clock.advance(1000); await w.settle(); }
  const asks = w.calls.slice(before).map((c) => c.cmd);
  assert.deepStrictEqual(asks.filter((c) => c === 'chat_news').length, 2, 'a minute: one chat read each 30 s');
  assert.strictEqual(asks.length, 2, 'nothing else');
  assert.strictEqual(w.clock.pending(), 1, 'one timer: the chat read\'s');
  w.run.stop();
});

test('a chat event, a mute and a Test each reach the player at their signal, no clock moved', async () => {
  const w = player();
  await w.settle();
  const steps = [
    ['a raid', () => { w.news = { seq: 6, messages: [raid(6)], muted: false }; w.signal('chat'); },
      () => w.played.length === 1 && w.notices.includes('alerts: played twitch_raid (fanfare, 64%, system default)')],
    ['the same answer again plays nothing', () => { w.played[0].onended(); w.signal('chat'); }, () => w.played.length === 1],
    ['muted: the box closes', () => {
      w.chat = { alerts: { alert_box_url: 'https://alerts.example/w/1' } };
      w.signal('settings');
    }, () => w.asked('alert_box_open').length === 1],
    ['', () => { w.news = { seq: 6, messages: [], muted: true }; w.signal('chat'); }, () => w.asked('alert_box_close').length === 1],
    ['a Test while muted', () => {
      w.chat = { alerts: { alert_box_url: 'https://alerts.example/w/1' }, alerts_test: 'twitch_sub:' + w.clock.now() };
      w.signal('settings');
    }, () => w.played.length === 2 && w.played[1].src === 'sounds/fanfare.wav'],
  ];
  for (const [what, act, done] of steps) {
    act();
    await w.settle();
    assert.ok(done(), what || 'unmuted');
  }
  assert.deepStrictEqual(w.asked('chat_news').map((c) => c.args.since), [null, 5, 6, 6], 'each read from the place');
  w.run.stop();
});
