'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const F = require(path.join(UI, 'chat/chat_features.js'));
const L = require(path.join(UI, 'chat/chat_logic.js'));

const NOW = 1700000000000;
const KICK = [{ id: 'kick', name: 'Kick', color: '#53FC19' }];
const CHANNELS = { twitch: { handle: 'ombrik' }, youtube: { handle: 'OmbrikTV' }, tiktok: { handle: 'ombrik.live' } };

function settings(over) { return F.normalize(Object.assign({}, CHANNELS, over)); }
function msg(seq, over) {
  return Object.assign({ seq, id: 'm' + seq, platform: 'twitch', user: 'Ana', color: '#FFFFFF', kind: 'chat',
    parts: [{ t: 'text', v: 'hi ' + seq }], text: 'hi ' + seq, badges: [], ts: NOW / 1000 - 5, amount: '' }, over);
}
function emote(url) { return { t: 'emote', url, alt: 'Kappa' }; }
function view(messages, status, over, ctx) {
  return L.compute(messages, status || {}, settings(over), Object.assign({ now: NOW, plugins: KICK }, ctx));
}
const texts = (v) => v.lines.map((l) => l.parts.map((p) => (p.t === 'emote' ? '[' + p.url + ']' : p.v)).join(''));

test('handles as typed or pasted', () => {
  const cases = [
    ['twitch', 'https://www.twitch.tv/Some_Streamer?sr=a#x', 'some_streamer'],
    ['twitch', '  @MixedCase  ', 'mixedcase'],
    ['youtube', 'https://m.youtube.com/channel/UCabc-123/live', 'UCabc-123'],
    ['youtube', 'https://youtube.com/@Ombrik TV', 'OmbrikTV'],
    ['tiktok', 'http://tiktok.com/@ombrik.live?lang=es', 'ombrik.live'],
    ['tiktok', 'ombrik\u0007<b>', 'ombrikb'],
    ['tiktok', 'x'.repeat(50), 'x'.repeat(40)],
    ['twitch', 42, ''],
  ];
  for (const [p, typed, want] of cases) assert.equal(F.handle(p, typed), want, `${p} ${typed}`);
});

test('merging answers: a restarted core starts the list over, 200 kept', () => {
  let st = L.merge(undefined, { seq: 3, messages: [msg(1), msg(2), msg(3)], status: { twitch: { state: 'connected' } } }, 1);
  assert.deepEqual([st.seq, st.messages.map((m) => m.seq), st.messages[0]._at], [3, [1, 2, 3], 1]);
  // An answer repeating what is kept adds nothing.
  st = L.merge(st, { seq: 4, messages: [msg(3), msg(4)], status: {} }, 2);
  assert.deepEqual(st.messages.map((m) => m.seq), [1, 2, 3, 4]);
  // A lower seq: the core restarted; the list starts over and the next ask is from 0.
  const restarted = L.merge(st, { seq: 2, messages: [], status: {} }, 3);
  assert.deepEqual([restarted.restarted, restarted.seq, restarted.messages], [true, 0, []]);
  const again = L.merge(restarted, { seq: 2, messages: [msg(1, { text: 'new' }), msg(2)], status: {} }, 4);
  assert.deepEqual([again.seq, again.messages.map((m) => m.text)], [2, ['new', 'hi 2']]);
  // A restart answer that already holds the new core's messages: they are kept once, and
  // the next ask starts after them.
  const held = L.merge(st, { seq: 3, messages: [msg(1), msg(2), msg(3)], status: {} }, 3);
  const next = L.merge(held, { seq: 3, messages: [msg(1), msg(2), msg(3)], status: {} }, 4);
  assert.deepEqual([held.seq, next.messages.map((m) => m.seq)], [3, [1, 2, 3]]);
  const many = Array.from({ length: 250 }, (_, i) => msg(i + 1));
  const full = L.merge(undefined, { seq: 250, messages: many, status: {} }, 5);
  assert.deepEqual([full.messages.length, full.messages[0].seq], [200, 51]);
  // Not an answer: the list stays.
  assert.equal(L.merge(full, 'oops', 6).messages, full.messages);
  // The core away: every channel waits, the lines stay where they are (the view's part).
  assert.deepEqual(L.offline({ twitch: { state: 'connected', viewers: 5, handle: 'a' } }),
    { twitch: { state: 'offline', viewers: null, handle: 'a' } });
});

test('colours, counts, gifts and picture addresses', () => {
  const colours = [['#101010', null], ['#ffcc00', '#FFCC00'], ['red', null], ['#595959', null], ['#5A5A5A', '#5A5A5A']];
  for (const [c, want] of colours) assert.equal(L.userColor(c), want, c);
  const lifted = L.liftColor('#200040');
  assert.ok(L.luminance(lifted) >= 0.35 && lifted !== '#200040', lifted);
  assert.equal(L.liftColor('#25F4EE'), '#25F4EE');

  const counts = [[0, '0'], [42, '42'], [999, '999'], [1234, '1.2K'], [9999, '9.9K'], [10000, '10K'], [12345, '12K'],
    [123456, '123K'], [999999, '999K'], [1250000, '1.2M'], [12000000, '12M'], [null, '\u2014']];
  for (const [n, want] of counts) assert.equal(L.shortCount(n), want, String(n));
  const viewers = [[1234, 1234], ['1234', 1234], ['12a', null], [-1, null], [1.5, null], ['1234567890', null], ['', null]];
  for (const [v, want] of viewers) assert.equal(L.viewersOf(v), want, String(v));

  const tiers = [[{ name: 'Rose', count: 5, diamonds: 1 }, 1, 4], [{ name: 'Lion', count: 1, diamonds: 29999 }, 4, 12],
    [{ name: 'Rocket', count: 1, diamonds: 99 }, 2, 6], [{ count: 2, diamonds: 50 }, 3, 8], [{ count: 0 }, 1, 4],
    [{ count: 20000, diamonds: 1 }, 4, 12]];
  for (const [g, tier, secs] of tiers) {
    const t = L.giftTier(g);
    assert.deepEqual([t.tier, t.secs], [tier, secs], JSON.stringify(g));
  }
  const gifts = [[{ name: 'Rose', count: 1 }, 'en', '@Ana sent a Rose'], [{ name: 'Rose', count: 5 }, 'en', '@Ana sent 5 Roses'],
    [{ name: 'Puppy', count: 2 }, 'en', '@Ana sent 2 Puppies'], [{ name: 'Galaxy Gas', count: 3 }, 'en', '@Ana sent 3 Galaxy Gas'],
    [{ name: 'Key', count: 2 }, 'en', '@Ana sent 2 Keys'], [{ name: 'Rose', count: 1 }, 'es', '@Ana envi\u00f3 1 Rose'],
    [{ name: 'Rose', count: 5 }, 'es', '@Ana envi\u00f3 5 Roses']];
  for (const [g, lang, want] of gifts) assert.equal(L.giftText('Ana', g, lang), want);

  const urls = [['twitch', 'https://static-cdn.jtvnw.net/emoticons/v2/25/default/dark/1.0', true],
    ['twitch', 'http://static-cdn.jtvnw.net/emoticons/1.0', false],
    ['twitch', 'https://static-cdn.jtvnw.net.evil.example/e.png', false],
    ['twitch', 'https://evilstatic-cdn.jtvnw.net/e.png', false],
    ['twitch', 'https://user@static-cdn.jtvnw.net/e.png', false],
    ['youtube', 'https://yt3.ggpht.com/abc=w24', true],
    ['youtube', 'https://static-cdn.jtvnw.net/e.png', false],
    ['tiktok', 'https://p16-webcast.tiktokcdn.com/img/rose.png', true],
    ['tiktok', 'javascript:alert(1)', false], ['reddit', 'https://static-cdn.jtvnw.net/e.png', false]];
  for (const [p, url, ok] of urls) assert.equal(L.pictureUrl(p, url), ok ? url : null, `${p} ${url}`);

  const marks = [['<svg viewBox="0 0 24 24"><path d="M2 2h20v20H2z"/></svg>', { viewBox: '0 0 24 24', d: 'M2 2h20v20H2z' }],
    ['M2 2L22 12L2 22z', { viewBox: '0 0 24 24', d: 'M2 2L22 12L2 22z' }],
    ['<svg viewBox="0 0 24 24"><path d="M2 2h9v9H2z"/><path d="M13 13h9v9h-9z"/></svg>', null],
    ['<svg viewBox="0 0 24 24" onload="alert(1)"><path d="M2 2h20z"/></svg>', null],
    ['<svg viewBox="0 0 24 24"><path d="M2 2h20z" stroke="red"/></svg>', null],
    ['<svg viewBox="0 0 24 24"><path d="url(x)"/></svg>', null], [null, null]];
  for (const [m, want] of marks) assert.deepEqual(L.markPath(m), want, String(m));
});

test('which lines and chips a view holds', () => {
  const signedIn = { kick: { state: 'connected', auth: 'signed_in', viewers: 7 } };
  const kick = (over) => msg(9, Object.assign({ platform: 'kick', user: 'K' }, over));
  const old = msg(8, { ts: NOW / 1000 - 120 });
  // [what, messages, status, section, ctx, lines, chips]
  const cases = [
    ['plain chat', [msg(1), msg(2)], {}, {}, {}, ['hi 1', 'hi 2'], 'twitch=connecting,youtube=connecting,tiktok=connecting'],
    ['an unknown platform and a demo-only message', [msg(1, { platform: 'reddit' }), msg(2, { demo: true })], {}, {}, {}, [], null],
    ['the last `lines`', Array.from({ length: 5 }, (_, i) => msg(i + 1)), {}, { lines: 3 }, {}, ['hi 3', 'hi 4', 'hi 5'], null],
    ['events off hides gifts, follows and subs', [msg(1, { platform: 'tiktok', kind: 'gift', text: 'sent Rose' }),
      msg(2, { kind: 'follow', text: 'followed' }), msg(3, { kind: 'raid', text: 'raided' })], {}, {}, {}, ['raided'], null],
    ['events on, a Twitch switch off', [msg(1, { kind: 'follow', text: 'followed' }), msg(2, { kind: 'raid', text: 'raided' }),
      msg(3, { platform: 'youtube', kind: 'sub', text: 'member' })], {}, { features: { events: true, tw_raid: false } }, {},
    ['followed', 'member'], null],
    ['Kick signed out', [kick()], { kick: { state: 'off', auth: '' } }, {}, {}, [], 'twitch=connecting,youtube=connecting,tiktok=connecting'],
    ['Kick signed in', [kick()], signedIn, {}, {}, ['hi 9'], 'twitch=connecting,youtube=connecting,tiktok=connecting,kick=connected'],
    ['Kick tips by dedup, switched off', [kick({ dedup: 'kick-kicks:1', kind: 'chat', text: 'tip' }), kick({ seq: 10, dedup: 'kick-msg:2' })],
      signedIn, { kick: { features: { kicks: false } } }, {}, ['hi 9'], null],
    ['fade_old drops the old', [old, msg(9)], {}, { features: { fade_old: true }, fade_s: 60 }, {}, ['hi 9'], null],
    ['fade_old off keeps them', [old, msg(9)], {}, {}, {}, ['hi 8', 'hi 9'], null],
    ['emotes: allowed, on http, a look-alike host, switched off',
      [msg(1, { parts: [emote('https://static-cdn.jtvnw.net/e/1.0'), emote('http://static-cdn.jtvnw.net/e/1.0'),
        emote('https://static-cdn.jtvnw.net.example.org/e')] })], {}, {}, {},
      ['[https://static-cdn.jtvnw.net/e/1.0]KappaKappa'], null],
    ['emotes switched off', [msg(1, { parts: [emote('https://static-cdn.jtvnw.net/e/1.0')] })], {}, { features: { show_emotes: false } }, {},
      ['Kappa'], null],
    ['channels off or blank have no chip', [], {}, { twitch: { handle: 'a', on: false }, youtube: { handle: '  ' } }, {}, [], 'tiktok=connecting'],
    ['status off', [], {}, { features: { show_status: false } }, {}, [], ''],
    ['no channel set, demo: every platform', [], {}, { twitch: {}, youtube: {}, tiktok: {} }, { demo: true }, [],
      'twitch=connecting,youtube=connecting,tiktok=connecting'],
  ];
  for (const [what, messages, status, over, ctx, lines, chips] of cases) {
    const v = view(messages, status, over, ctx);
    assert.deepEqual(texts(v), lines, what);
    if (chips !== null) assert.equal(v.chips.map((c) => c.platform + '=' + c.state).join(','), chips, what);
  }
});

test('a chip: its state word, dot, tooltip and count', () => {
  const cases = [
    [{ state: 'connected', viewers: 1234, detail: '' }, {}, ['Connected', 'ok', 'Twitch: Connected \u00b7 1234 watching', '1.2K']],
    [{ state: 'connected', viewers: '12a' }, {}, ['Connected', 'ok', 'Twitch: Connected', '\u2014']],
    [{ state: 'offline', viewers: 50, detail: 'not live' }, {}, ['Waiting for live', 'wait', 'Twitch: Waiting for live (not live)', '\u2014']],
    [{ state: 'reconnecting', error: 'x'.repeat(200) }, {}, ['Error', 'err', 'Twitch: Error (' + 'x'.repeat(160) + ')', '\u2014']],
    [{ state: 'reconnecting', error: '' }, {}, ['Reconnecting', 'wait', 'Twitch: Reconnecting', '\u2014']],
    [{ state: 'connected', viewers: 0 }, { features: { show_viewers: false } }, ['Connected', 'ok', 'Twitch: Connected', null]],
    [{ state: 'weird' }, {}, ['Waiting for live', 'wait', 'Twitch: Waiting for live', '\u2014']],
  ];
  for (const [s, over, want] of cases) {
    const c = view([], { twitch: s }, Object.assign({ youtube: {}, tiktok: {} }, over)).chips[0];
    assert.deepEqual([c.label, c.dot, c.tip, c.count], want, JSON.stringify(s));
  }
});

test('each line: user, colours, kind, amount, mark, gift picture; the gift cards', () => {
  const memory = L.giftMemory();
  memory.take({ platform: 'tiktok', gift: { name: 'Lion', image: 'https://p16-webcast.tiktokcdn.com/lion.png' } });
  memory.take({ platform: 'tiktok', test: true, gift: { name: 'Rose', image: 'https://p16-webcast.tiktokcdn.com/test.png' } });
  const gift = (seq, name, count, diamonds, at) => msg(seq, { platform: 'tiktok', kind: 'gift', user: 'G' + seq, text: 'sent',
    gift: { name, count, diamonds, image: '' }, _at: at });
  const messages = [
    msg(1, { user: 'u'.repeat(50), color: '#101010', kind: 'superchat', amount: '$5.00 and a very long tail', badges: ['moderator'] }),
    gift(2, 'Lion', 1, 29999, NOW - 11500), gift(3, 'Rose', 5, 1, NOW - 1000), gift(4, 'Rose', 1, 1, NOW - 5000),
    gift(5, 'Rose', 1, 1, NOW - 100), gift(6, 'Rose', 2, 1, NOW - 200)];
  const v = view(messages, {}, { features: { events: true, gift_fx: true }, platform_colors: { twitch: '#100010' } },
    { memory, lang: 'en' });
  const first = v.lines[0];
  assert.deepEqual([first.user.length, first.userColor, first.kind, first.amount, first.mod],
    [40, null, 'superchat', '$5.00 and a very lon', true]);
  assert.ok(L.luminance(first.color) >= 0.35, first.color);
  assert.deepEqual(v.lines[1].gift, { name: 'Lion', image: 'https://p16-webcast.tiktokcdn.com/lion.png' });
  assert.deepEqual(v.lines[2].gift, { name: 'Rose', image: null });
  // At most three, the newest; the Lion's 12 s end with a fade; the 4 s Rose is gone.
  assert.deepEqual(v.cards.map((c) => [c.tier, c.text, c.fading]),
    [[1, '@G3 sent 5 Roses', false], [1, '@G5 sent a Rose', false], [1, '@G6 sent 2 Roses', false]]);
  const lion = view([messages[1]], {}, { features: { gift_fx: true } }, { memory }).cards;
  assert.deepEqual(lion.map((c) => [c.tier, c.fading, c.image]), [[4, true, 'https://p16-webcast.tiktokcdn.com/lion.png']]);
  assert.deepEqual(view(messages, {}, {}, {}).cards, [], 'gift cards off');
});

test('when the view shows, its size and its report', () => {
  const IN_CAR = { type: 'frame', player_idx: 0, player_mode: 'in_car', session: { session_type: 'Race' }, cars: [{ idx: 0 }] };
  const cases = [
    ['no session: only Visible counts', {}, {}, true],
    ['Visible off', { features: { visible: false } }, {}, false],
    ['a race with Show in Race off', { features: { show_race: false } }, { frame: IN_CAR }, false],
    ['the OBS page ignores when to show', { features: { show_race: false } }, { frame: IN_CAR, obs: true }, true],
  ];
  for (const [what, over, ctx, visible] of cases) assert.equal(view([], {}, over, ctx).visible, visible, what);
  const side = view([], {}, { width_px: 300, text_pct: 150, features: { use_general_text: false } }, {});
  assert.deepEqual([side.layout, side.width, side.fontPx], ['side', 300, 21]);
  const vertical = view([], {}, {}, { layout: 'vertical', generalText: 1 });
  assert.deepEqual([vertical.layout, vertical.width, vertical.fontPx], ['vertical', 1080, 25.2]);
  assert.equal(view([], {}, { layout: 'vertical' }, { layout: 'nope' }).layout, 'vertical');
  const muted = [[{}, true], [{ obs: true }, false]];
  for (const [ctx, want] of muted) assert.equal(view([], {}, {}, Object.assign({ muted: true }, ctx)).muted, want);
  assert.equal(L.describe(view([], { twitch: { state: 'connected' } }, { youtube: {}, tiktok: {} })), 'chat: side twitch=connected');
  assert.equal(L.describe(view([], {}, { twitch: {}, youtube: {}, tiktok: {} })), 'chat: side -');
});
