// The Kick card of the Multi Chat settings: the core's Kick sign-in (an address the user
// opens to sign in), the connection pill, the plugin's six switches and the buttons that
// write the `kick_auth` nudge. While nobody is signed in the card asks the core to check
// that Kick sign-in works, on opening and at most every 10 minutes.
(function (root) {
  'use strict';

  var Status = root.OmbrikChatStatus || require('../settings/chat_status.js');
  var POLL_MS = 2000;
  var CHECK_MS = 600000;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function text(v, max) { return typeof v === 'string' ? v.trim().slice(0, max) : ''; }
  function viewers(v) {
    if (typeof v === 'number' && isFinite(v) && v >= 0 && Math.floor(v) === v) return String(v);
    return typeof v === 'string' && /^\d{1,9}$/.test(v) ? v : '';
  }

  // What the card shows for the core's status (null: the core does not answer; undefined:
  // not read yet): {account, link, pill, signedIn, signin, signout}.
  function view(status) {
    var none = { account: '', link: '', pill: '', signedIn: false, signin: false, signout: false };
    if (status === undefined) return none;
    if (status === null) return Object.assign(none, { account: 'Engine not running' });
    var k = isObj(status) && isObj(status.kick) ? status.kick : {};
    var note = text(k.note, 40);
    if (k.auth === 'signed_in') {
      var state = text(k.state, 20);
      var err = text(k.error, 160);
      var pill = 'Kick: Connecting...';
      if (state === 'connected') {
        // The core says a live stream in the status's detail.
        var live = k.detail === 'live';
        var n = viewers(k.viewers);
        pill = 'Kick: Connected' + (live ? ' · live' + (n ? ' · ' + n + ' watching' : '') : ' · offline');
      } else if (state === 'reconnecting') {
        pill = 'Kick: Reconnecting (' + (err || 'no answer') + ')';
      } else if (state === 'error') {
        pill = 'Kick: Error (' + (err || 'unknown') + ')';
      }
      return { account: 'Signed in as ' + text(k.login, 40), link: '', pill: pill, signedIn: true, signin: false, signout: true };
    }
    if (note === 'update') return Object.assign(none, { account: 'Update Ombrik to use Kick' });
    if (note === 'unavailable') return Object.assign(none, { account: 'Kick sign-in not available yet' });
    var link = /^https?:\/\/\S+$/.test(text(k.link, 2000)) ? text(k.link, 2000) : '';
    var account = k.auth === 'expired' ? 'Kick sign-in expired' : 'Not signed in';
    return Object.assign(none, { account: account, link: link, signin: true, signout: !!link });
  }

  // Mounts the card into `host`. env: invoke, fetch, now, setTimeout, clearTimeout,
  // plugin (Kick's entry), copy (OmbrikCopy, for the sign-in address).
  function mount(host, env) {
    var doc = host.ownerDocument;
    var plugin = env.plugin;
    var mk = Status.elements(doc);
    var el = mk.el;
    var card = el('div', 'chat-kick', 'chat-card-row');
    var account = el('div', 'chat-kick-account', '');
    var linkRow = el('div', 'chat-kick-link', '');
    linkRow.appendChild(el('div', '', 'rs-note', 'Copy sign-in address'));
    var field = env.copy.field(doc, '', 'chat-kick-signin');
    linkRow.appendChild(field.row);
    var pill = el('span', 'chat-kick-pill', 'chat-pill');
    var switches = el('div', 'chat-kick-features', '');
    var boxes = {};
    plugin.features.forEach(function (f) {
      var label = el('label', '', 'check');
      var box = el('input', 'chat-kick-' + f.key, '');
      box.type = 'checkbox';
      label.appendChild(box);
      label.appendChild(el('span', '', '', f.label));
      switches.appendChild(label);
      boxes[f.key] = box;
    });
    var signin = mk.button('chat-kick-signin-button', 'Sign in with Kick', function () { write('signin'); });
    var signout = mk.button('chat-kick-signout', 'Sign out', function () { write('signout'); });
    var said = el('div', 'chat-kick-said', 'rs-note');
    [account, linkRow, pill, switches, signin, signout, said].forEach(function (e) { card.appendChild(e); });
    host.appendChild(card);

    var lastCheck = -Infinity;
    var wasSignedIn = null;

    function readOwn() {
      return Promise.resolve(env.invoke('read_section', { name: 'chat' })).then(function (raw) {
        var c = Status.parsed(raw);
        return isObj(c[plugin.id]) ? c[plugin.id] : {};
      });
    }

    function showSwitches(own) {
      var f = isObj(own.features) ? own.features : {};
      Object.keys(boxes).forEach(function (k) { boxes[k].checked = f[k] === true; });
    }

    function saveOwn(own) {
      var patch = {};
      patch[plugin.id] = own;
      return Status.save(env, patch).then(function (a) { said.textContent = Status.savedText(a); });
    }

    // At the first sign-in every switch is written on once.
    function firstSignIn() {
      return readOwn().then(function (own) {
        if (isObj(own.features)) { showSwitches(own); return null; }
        var all = {};
        plugin.features.forEach(function (f) { all[f.key] = true; });
        var next = Object.assign({}, own, { on: true, features: all });
        showSwitches(next);
        return saveOwn(next);
      });
    }

    function show(status) {
      var v = view(status);
      account.textContent = v.account;
      field.set(v.link);
      linkRow.style.display = v.link ? '' : 'none';
      pill.textContent = v.pill;
      pill.style.display = v.pill ? '' : 'none';
      switches.style.display = v.signedIn ? '' : 'none';
      signin.style.display = v.signin ? '' : 'none';
      signout.style.display = v.signout ? '' : 'none';
      if (status === undefined || status === null) return;
      if (v.signedIn && wasSignedIn !== true) firstSignIn().then(null, function () {});
      wasSignedIn = v.signedIn;
      if (!v.signedIn && !v.link && env.now() - lastCheck >= CHECK_MS) {
        lastCheck = env.now();
        Status.nudge(env, 'kick_auth', 'check').then(null, function () {});
      }
    }

    var poll = Status.watch(env, POLL_MS, show);
    function write(verb) { Status.write(env, 'kick_auth', verb, said, poll.now); }
    Object.keys(boxes).forEach(function (key) {
      boxes[key].addEventListener('change', function () {
        readOwn().then(function (own) {
          var f = Object.assign({}, isObj(own.features) ? own.features : {});
          f[key] = boxes[key].checked;
          return saveOwn(Object.assign({}, own, { features: f }));
        }).then(null, function (e) { said.textContent = Status.failedText(e); });
      });
    });
    show(undefined);
    return { stop: poll.stop, refresh: poll.now };
  }

  var OmbrikKickSettings = { view: view, mount: mount, POLL_MS: POLL_MS, CHECK_MS: CHECK_MS };

  root.OmbrikKickSettings = OmbrikKickSettings;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikKickSettings;
})(typeof window !== 'undefined' ? window : globalThis);
