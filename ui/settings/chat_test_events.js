// The Test events row: one button per made-up chat event. A click checks that the core
// answers, then asks it for the event with the `test_event` nudge of the `chat` section,
// which sends it through the real path (chat window, OBS, sounds).
(function (root) {
  'use strict';

  var EVENTS = [
    ['gift_small', 'Small gift'], ['gift_medium', 'Medium gift'], ['gift_big', 'Big gift'], ['combo', 'Gift combo'],
    ['follow', 'Follow'], ['like', 'Like'], ['share', 'Share'], ['sub', 'Sub'],
    ['msg_twitch', 'Twitch message'], ['msg_youtube', 'YouTube message'], ['msg_tiktok', 'TikTok message']
  ];
  var Status = root.OmbrikChatStatus || require('./chat_status.js');

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The buttons: the fixed events, then each plugin's own.
  function events(plugins) {
    var out = EVENTS.map(function (e) { return { kind: e[0], name: e[1] }; });
    (Array.isArray(plugins) ? plugins : []).forEach(function (p) {
      if (isObj(p) && isObj(p.testEvent) && p.testEvent.kind) out.push({ kind: p.testEvent.kind, name: p.testEvent.name });
    });
    return out;
  }

  // Mounts the row into `host`. env: invoke, fetch, now, plugins.
  function mount(host, env) {
    var doc = host.ownerDocument;
    var row = doc.createElement('div');
    row.className = 'rs-chips chat-test-events';
    var said = doc.createElement('div');
    said.className = 'rs-note';
    said.id = 'chat-test-said';

    function send(ev) {
      return Status.read(env).then(function (status) { return status !== null; })
        .then(function (up) {
          if (!up) return 'Engine not running';
          return Status.nudge(env, 'test_event', ev.kind).then(function (answer) {
            return answer.ok === false ? 'Not sent: ' + String(answer.error || '') : 'Sent: ' + ev.name;
          });
        }).then(null, function (e) { return 'Not sent: ' + String(e && e.message || e); })
        .then(function (text) { said.textContent = text; });
    }

    events(env.plugins).forEach(function (ev) {
      var b = doc.createElement('button');
      b.type = 'button';
      b.id = 'chat-test-' + ev.kind;
      b.textContent = ev.name;
      b.addEventListener('click', function () { send(ev); });
      row.appendChild(b);
    });
    host.appendChild(row);
    host.appendChild(said);
    return { row: row, said: said, send: send };
  }

  var OmbrikTestEvents = { EVENTS: EVENTS, events: events, mount: mount };

  root.OmbrikTestEvents = OmbrikTestEvents;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTestEvents;
})(typeof window !== 'undefined' ? window : globalThis);
