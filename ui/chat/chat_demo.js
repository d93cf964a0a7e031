// The Multi Chat's sample: a few lines of each platform (a moderator, a Super Chat, an
// emote drawn by its name, a follow and a TikTok gift) and every channel connected. The
// settings preview, move mode and the demo chat (`?demo=1` or the Demo switch) draw it;
// it names no outside picture, so drawing it fetches nothing.
(function (root) {
  'use strict';

  var LINES = [
    ['twitch', 'RaceFan_88', '#FF7F50', 'chat', 'Clean pass into turn 1!', [], ''],
    ['youtube', 'Marta G.', '#FFD166', 'chat', 'Saludos desde Madrid', [], ''],
    ['tiktok', 'lapking', '', 'follow', 'followed', [], ''],
    ['twitch', 'ModSquad', '#8BE9FD', 'chat', 'Keep it friendly in chat please', ['moderator'], ''],
    ['youtube', 'Pit Wall', '#FFFFFF', 'superchat', 'Box this lap?', [], '$5.00'],
    ['tiktok', 'nina.drives', '', 'gift', 'sent Rose', [], ''],
    ['twitch', 'sim_rookie', '#7CFC00', 'chat', 'What wheel is that? ', [], '']
  ];

  // The sample messages, the newest at `nowMs` (Unix ms).
  function messages(nowMs) {
    var now = typeof nowMs === 'number' && isFinite(nowMs) ? nowMs : 0;
    return LINES.map(function (l, i) {
      var m = {
        seq: i + 1, id: 'demo-' + (i + 1), platform: l[0], user: l[1], color: l[2], kind: l[3], text: l[4],
        parts: [{ t: 'text', v: l[4] }], badges: l[5], amount: l[6], ts: Math.floor(now / 1000) - (LINES.length - i) * 4,
        _at: now - (LINES.length - i) * 400
      };
      if (i === LINES.length - 1) m.parts.push({ t: 'emote', url: '', alt: 'PogChamp' });
      if (l[3] === 'gift') m.gift = { name: 'Rose', count: 5, diamonds: 1, image: '' };
      return m;
    });
  }

  function status() {
    return {
      twitch: { state: 'connected', viewers: 1234 },
      youtube: { state: 'connected', viewers: 87 },
      tiktok: { state: 'connected', viewers: 12345 }
    };
  }

  var ChatDemo = { messages: messages, status: status };

  root.ChatDemo = ChatDemo;
  if (typeof module === 'object' && module.exports) module.exports = ChatDemo;
})(typeof window !== 'undefined' ? window : globalThis);
