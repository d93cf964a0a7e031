// The Twitch row of the Multi Chat settings: the core's Twitch sign-in (a device code the
// user approves on Twitch's site) with its state pill, the code, and the buttons that
// write the `twitch_auth` nudge.
(function (root) {
  'use strict';

  var Status = root.OmbrikChatStatus || require('../settings/chat_status.js');
  var POLL_MS = 2000;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function text(v, max) { return typeof v === 'string' ? v.trim().slice(0, max) : ''; }

  // What the row shows for the core's status (null: the core does not answer; undefined:
  // not read yet): {pill, cls, code, events, connect, disconnect}.
  function view(status) {
    if (status === undefined) return { pill: '', cls: '', code: '', events: '', connect: false, disconnect: false };
    if (status === null) return { pill: 'Engine not running', cls: 'bad', code: '', events: '', connect: false, disconnect: false };
    var tw = isObj(status) && isObj(status.twitch) ? status.twitch : {};
    var login = text(tw.login, 40);
    var code = text(tw.code, 16);
    if (login) {
      var ev = text(tw.eventsub, 40);
      var events = ev === 'connected' || ev === 'on' ? 'Follows, channel points, hype trains and goals: on'
        : ev === 'connecting' ? 'Follows, channel points, hype trains and goals: connecting'
          : 'Follows, channel points, hype trains and goals: disconnected (' + (text(tw.auth_detail, 120) || ev || 'no answer') +
            '), trying again';
      return { pill: 'Connected as ' + login, cls: 'ok', code: '', events: events, connect: false, disconnect: true };
    }
    if (code) {
      return { pill: 'Waiting for you to approve the code on Twitch', cls: 'warn', code: code, events: '', connect: false, disconnect: true };
    }
    var err = text(tw.auth_detail, 160);
    if (err) return { pill: 'Not connected: ' + err, cls: 'bad', code: '', events: '', connect: true, disconnect: false };
    return { pill: 'Not connected (Twitch chat still works, with subs, gifted subs, bits and raids)', cls: '', code: '',
      events: '', connect: true, disconnect: false };
  }

  // Mounts the row into `host`. env: invoke, fetch, now, setTimeout, clearTimeout.
  // Answers {stop, refresh}.
  function mount(host, env) {
    var mk = Status.elements(host.ownerDocument);
    var el = mk.el;
    var row = el('div', 'chat-twitch', 'chat-card-row');
    var pill = el('span', 'chat-twitch-pill', 'chat-pill');
    var code = el('div', 'chat-twitch-code-row', 'chat-code-row');
    var codeText = el('code', 'chat-twitch-code', '');
    var open = mk.button('chat-twitch-open', 'Open Twitch to approve');
    code.appendChild(codeText);
    code.appendChild(open);
    var events = el('div', 'chat-twitch-events', 'rs-note');
    var connect = mk.button('chat-twitch-connect', 'Connect Twitch', function () { write('connect'); });
    var disconnect = mk.button('chat-twitch-disconnect', 'Disconnect', function () { write('disconnect'); });
    var said = el('div', 'chat-twitch-said', 'rs-note');
    [pill, code, events, connect, disconnect, said].forEach(function (e) { row.appendChild(e); });
    host.appendChild(row);

    function show(status) {
      var v = view(status);
      pill.textContent = v.pill;
      pill.className = 'chat-pill' + (v.cls ? ' ' + v.cls : '');
      codeText.textContent = v.code;
      code.style.display = v.code ? '' : 'none';
      events.textContent = v.events;
      events.style.display = v.events ? '' : 'none';
      connect.style.display = v.connect ? '' : 'none';
      disconnect.style.display = v.disconnect ? '' : 'none';
    }

    var poll = Status.watch(env, POLL_MS, show);
    function write(verb) { Status.write(env, 'twitch_auth', verb, said, poll.now); }
    open.addEventListener('click', function () {
      Promise.resolve(env.invoke('open_twitch_activate', {})).then(function (ok) {
        said.textContent = ok === true ? '' : 'Could not open the browser.';
      }, function () { said.textContent = 'Could not open the browser.'; });
    });
    show(undefined);
    return { stop: poll.stop, refresh: poll.now };
  }

  var ChatTwitch = { view: view, mount: mount, POLL_MS: POLL_MS };

  root.ChatTwitch = ChatTwitch;
  if (typeof module === 'object' && module.exports) module.exports = ChatTwitch;
})(typeof window !== 'undefined' ? window : globalThis);
