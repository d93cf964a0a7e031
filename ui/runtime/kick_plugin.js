// Kick as a platform plugin of the chat: no handle box (the core signs in), its own
// colour, mark, test event, sound and switches per kind of line. Adds itself to the page
// global list OMBRIK_PLATFORM_PLUGINS, which the chat page, its settings and the chat
// sound player read.
(function (root) {
  'use strict';

  var FEATURES = [
    ['chat', 'Kick chat messages'], ['follow', 'Kick follows'], ['sub', 'Kick subs and resubs'],
    ['gift', 'Kick gifted subs'], ['kicks', 'Kick Kicks (tips)'], ['live', 'Kick stream live / offline']
  ];
  var TIP_PREFIX = 'kick-kicks:';

  // The switch that lets a Kick line show: tips are told by their dedup key.
  function featureOf(msg) {
    var m = msg && typeof msg === 'object' ? msg : {};
    if (typeof m.dedup === 'string' && m.dedup.indexOf(TIP_PREFIX) === 0) return 'kicks';
    if (m.kind === 'follow' || m.kind === 'sub' || m.kind === 'gift') return m.kind;
    if (m.kind === 'live' || m.kind === 'offline') return 'live';
    return 'chat';
  }

  var KICK = {
    id: 'kick', name: 'Kick', color: '#53FC19', handle: false, signIn: true, sound: true,
    testEvent: { kind: 'msg_kick', name: 'Kick message' },
    features: FEATURES.map(function (f) { return { key: f[0], label: f[1] }; }),
    featureOf: featureOf,
    // One filled path on a 24 x 24 box: a blocky K.
    mark: 'M4 3h5v6h2l4-6h6l-5.5 9L21 21h-6l-4-6H9v6H4z'
  };

  var list = Array.isArray(root.OMBRIK_PLATFORM_PLUGINS) ? root.OMBRIK_PLATFORM_PLUGINS : [];
  root.OMBRIK_PLATFORM_PLUGINS = list.filter(function (p) { return !p || p.id !== KICK.id; }).concat([KICK]);
  if (typeof module === 'object' && module.exports) module.exports = KICK;
})(typeof window !== 'undefined' ? window : globalThis);
