// modules: runtime/overlay_pause.js runtime/kick_plugin.js settings/copy_field.js settings/chat_status.js chat/chat_twitch.js chat/kick_settings.js
// The Twitch row and the Kick card of the Multi Chat settings in the engine we ship, on a
// held clock with a stand-in shell and core: they follow the core's status and write
// their nudges.

// A card's world: `status` is what the core answers (null: it does not answer).
function cardWorld(chat) {
  var clock = pageTest.heldClock(1700000000000);
  var shell = pageTest.settingsShell({ core: { port: 8803 }, chat: chat || {} });
  var w = { clock: clock, shell: shell, status: {}, reads: 0, calls: [] };
  w.env = {
    invoke: function (cmd, args) { w.calls.push(cmd); return cmd === 'open_twitch_activate' ? Promise.resolve(true) : shell.invoke(cmd, args); },
    fetch: function (url) {
      w.reads += 1;
      if (w.status === null) return Promise.reject(new TypeError('Failed to fetch'));
      var body = { seq: 5, messages: [], status: JSON.parse(JSON.stringify(w.status)) };
      return Promise.resolve({ ok: true, json: function () { return Promise.resolve(body); } });
    },
    now: clock.now, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    plugin: window.OMBRIK_PLATFORM_PLUGINS.filter(function (p) { return p.id === 'kick'; })[0], copy: window.OmbrikCopy
  };
  w.host = document.createElement('div');
  document.body.appendChild(w.host);
  // The next status read: moves the clock on one poll and waits for the read.
  w.next = function (t) {
    var before = w.reads;
    clock.advance(2000);
    return t.waitFor(function () { return w.reads > before; }, 5000, 'a status read');
  };
  return w;
}

function shown(id) {
  var e = document.getElementById(id);
  return e && e.style.display !== 'none' ? e.textContent : null;
}

pageTest.test('the Twitch row takes the user through the device code', function (t) {
  var w = cardWorld();
  var row = ChatTwitch.mount(w.host, w.env);
  return t.waitFor(function () { return shown('chat-twitch-connect') === 'Connect Twitch'; }, 5000, 'not connected').then(function () {
    t.equal(shown('chat-twitch-pill'), 'Not connected (Twitch chat still works, with subs, gifted subs, bits and raids)');
    t.equal(shown('chat-twitch-disconnect'), null);
    document.getElementById('chat-twitch-connect').click();
    return t.waitFor(function () { return w.shell.saves('chat').length === 1; }, 5000, 'the nudge');
  }).then(function () {
    t.equal(w.shell.saves('chat'), [{ twitch_auth: 'connect:1700000000000' }]);
    w.status = { twitch: { code: 'WXYZ-1234' } };
    return w.next(t);
  }).then(function () {
    return t.waitFor(function () { return shown('chat-twitch-code') === 'WXYZ-1234'; }, 5000, 'the code');
  }).then(function () {
    t.equal(shown('chat-twitch-pill'), 'Waiting for you to approve the code on Twitch');
    document.getElementById('chat-twitch-open').click();
    return t.waitFor(function () { return w.calls.indexOf('open_twitch_activate') >= 0; }, 5000, 'the browser');
  }).then(function () {
    w.status = { twitch: { login: 'ana', eventsub: 'connected' } };
    return w.next(t);
  }).then(function () {
    return t.waitFor(function () { return shown('chat-twitch-pill') === 'Connected as ana'; }, 5000, 'connected');
  }).then(function () {
    t.equal([shown('chat-twitch-code-row'), shown('chat-twitch-events')], [null, 'Follows, channel points, hype trains and goals: on']);
    document.getElementById('chat-twitch-disconnect').click();
    return t.waitFor(function () { return w.shell.saves('chat').length === 2; }, 5000, 'disconnect');
  }).then(function () {
    t.equal(w.shell.saves('chat')[1], { twitch_auth: 'disconnect:1700000004000' });
    w.status = null;
    return w.next(t);
  }).then(function () {
    return t.waitFor(function () { return shown('chat-twitch-pill') === 'Engine not running'; }, 5000, 'the core away');
  }).then(function () { row.stop(); w.host.remove(); });
});

pageTest.test('the Kick card checks while signed out, shows the sign-in address and switches every line on at the first sign-in', function (t) {
  var w = cardWorld({ kick: { on: true } });
  var card = OmbrikKickSettings.mount(w.host, w.env);
  return t.waitFor(function () { return w.shell.saves('chat').length === 1; }, 5000, 'the check').then(function () {
    t.equal(w.shell.saves('chat'), [{ kick_auth: 'check:1700000000000' }]);
    t.equal([shown('chat-kick-account'), shown('chat-kick-features'), shown('chat-kick-pill')], ['Not signed in', null, null]);
    return w.next(t);
  }).then(function () {
    t.equal(w.shell.saves('chat').length, 1, 'no second check within 10 minutes');
    document.getElementById('chat-kick-signin-button').click();
    return t.waitFor(function () { return w.shell.saves('chat').length === 2; }, 5000, 'sign in');
  }).then(function () {
    t.equal(w.shell.saves('chat')[1], { kick_auth: 'signin:1700000002000' });
    w.status = { kick: { link: 'http://127.0.0.1:8803/ombrik/kick/signin' } };
    return w.next(t);
  }).then(function () {
    return t.waitFor(function () { return document.getElementById('chat-kick-signin').value; }, 5000, 'the address');
  }).then(function () {
    t.equal(document.getElementById('chat-kick-signin').value, 'http://127.0.0.1:8803/ombrik/kick/signin');
    t.equal(shown('chat-kick-signout'), 'Sign out');
    w.status = { kick: { auth: 'signed_in', login: 'ana', state: 'connected', detail: 'live', viewers: 42 } };
    return w.next(t);
  }).then(function () {
    return t.waitFor(function () { return w.shell.saves('chat').length === 3; }, 5000, 'the switches');
  }).then(function () {
    t.equal(w.shell.saves('chat')[2], { kick: { on: true, features: { chat: true, follow: true, sub: true, gift: true, kicks: true, live: true } } });
    t.equal([shown('chat-kick-account'), shown('chat-kick-pill')], ['Signed in as ana', 'Kick: Connected · live · 42 watching']);
    t.equal(document.getElementById('chat-kick-kicks').checked, true);
    document.getElementById('chat-kick-kicks').click();
    return t.waitFor(function () { return w.shell.saves('chat').length === 4; }, 5000, 'one switch');
  }).then(function () {
    t.equal(w.shell.saves('chat')[3].kick.features.kicks, false);
    t.equal(w.shell.saves('chat')[3].kick.features.chat, true);
    return w.next(t);
  }).then(function () {
    t.equal(w.shell.saves('chat').length, 4, 'the switches are written on once');
    card.stop();
    w.host.remove();
  });
});
