'use strict';
// The Multi Chat window hidden by hide all and shown again, on the test's clock: hidden it
// holds no socket and asks the core nothing; shown again it opens its feed and asks at
// once for the lines since the last it has, and draws what came meanwhile. A browser's
// page (OBS), which is never told, keeps its poll.
const test = require('node:test');
const assert = require('node:assert/strict');

const { fakeClock, overlayDocument, fakeSocketMaker, settle } = require('../fakes.js');
const ChatView = require('../../../ui/chat/chat_view.js');

function startChat({ overlay = true } = {}) {
  const doc = overlayDocument();
  const clock = fakeClock();
  const WS = fakeSocketMaker();
  const listeners = [];
  const page = {
    clock, WS, hidden: false, fetched: [], seq: 0, lines: [],
    chatAsks: () => page.fetched.filter((u) => u.includes('/ombrik/chat?')),
    show(visible) {
      page.hidden = !visible;
      for (const fn of [...listeners]) fn(page.hidden);
    },
    say(text) {
      page.seq += 1;
      page.lines.push({ seq: page.seq, platform: 'twitch', user: 'viewer', text });
    },
  };
  const fetch = (url) => {
    page.fetched.push(url);
    const since = Number(/since=(\d+)/.exec(url)?.[1] ?? 0);
    const body = url.includes('/ombrik/chat?')
      ? { seq: page.seq, messages: page.lines.filter((m) => m.seq > since), status: { twitch: { state: 'live' } } }
      : { muted: false };
    return Promise.resolve({ ok: true, json: () => Promise.resolve(body) });
  };
  const invoke = (name, args) => {
    if (name === 'settings_stamp') return Promise.resolve(1);
    if (name === 'read_section') {
      const sections = { core: { port: 7300 }, chat: { twitch: { handle: 'someone' } }, theme: {} };
      return Promise.resolve(JSON.stringify(sections[args.name] || {}));
    }
    return Promise.resolve(null);
  };
  const pause = {
    install() {}, paused: () => page.hidden, cap: (fn) => fn,
    onChange(fn) { listeners.push(fn); return () => {}; },
  };
  const win = {
    document: doc, location: { protocol: 'file:', search: '' },
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval, clearInterval: clock.clearInterval,
    getComputedStyle: () => ({ marginRight: '0', marginBottom: '0' }),
  };
  if (overlay) win.__OMBRIK = { name: 'chat' };
  page.loop = ChatView.start({
    window: win, document: doc, invoke, fetch, now: clock.now, pause, WebSocket: WS, i18n: {},
    onChange: () => () => {},
  });
  return page;
}

// Time moved on in steps, each followed by the answers it brought.
async function pass(page, ms, step = 100) {
  for (let t = 0; t < ms; t += step) {
    page.clock.advance(step);
    await settle();
  }
}

test('hidden by hide all the chat window holds no socket and asks nothing; shown again it asks at once and keeps every line', async () => {
  const page = startChat();
  await settle();
  page.say('before');
  await pass(page, 1500);
  assert.equal(page.WS.sockets.length, 1);
  assert.ok(page.chatAsks().length >= 1);
  assert.deepEqual(page.loop.poll.state().messages.map((m) => m.text), ['before']);

  page.show(false);
  assert.equal(page.WS.last().closedByClient, true, 'hidden, the feed is closed');
  const asked = page.fetched.length;
  page.say('meanwhile 1');
  page.say('meanwhile 2');
  await pass(page, 60000, 1000);
  assert.equal(page.fetched.length, asked, 'hidden, nothing is asked of the core');
  assert.equal(page.WS.sockets.length, 1, 'hidden, no socket is opened again');

  page.show(true);
  await settle();
  assert.equal(page.WS.sockets.length, 2, 'shown, the feed opens at once');
  const shownAsks = page.chatAsks().slice(-1);
  assert.deepEqual(shownAsks, ['http://127.0.0.1:7300/ombrik/chat?since=1']);
  assert.deepEqual(page.loop.poll.state().messages.map((m) => m.text), ['before', 'meanwhile 1', 'meanwhile 2']);
  page.say('after');
  await pass(page, 800);
  assert.deepEqual(page.loop.poll.state().messages.map((m) => m.text).slice(-1), ['after'], 'shown, the poll runs again');
});

test("a browser's page is never told it is hidden and keeps its poll and its socket", async () => {
  const page = startChat({ overlay: false });
  await settle();
  page.hidden = true;
  const asked = page.chatAsks().length;
  await pass(page, 3000);
  assert.equal(page.WS.last().closedByClient, false);
  assert.equal(page.chatAsks().length, asked, 'its document hidden, it asks nothing');
  page.hidden = false;
  page.say('seen');
  await pass(page, 800);
  assert.deepEqual(page.loop.poll.state().messages.map((m) => m.text), ['seen']);
});
