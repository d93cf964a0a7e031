// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js chat/chat_features.js chat/chat_logic.js chat/chat_demo.js chat/chat_render.js chat/chat_session.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js chat/chat_view.js
// The Multi Chat's page in an overlay window, against a fake bridge and a core the test
// answers for: what the chat brings is drawn as text, a plugin's mark only as one filled
// path, and the lines stay while the core is away.

var CHANNELS = { twitch: { handle: 'ombrik' }, youtube: { handle: '' }, tiktok: { handle: '' } };

// A core the test drives: `answer` is what the chat route gives (null: unreachable).
function fakeCore() {
  var core = { answer: { seq: 0, messages: [], status: {} }, asked: [] };
  core.fetch = function (url) {
    core.asked.push(url);
    var body = /\/ombrik\/alerts\/state$/.test(url) ? { muted: false, box: 'off' } : core.answer;
    if (!body) return Promise.reject(new Error('connection refused'));
    return Promise.resolve({ ok: true, json: function () { return Promise.resolve(JSON.parse(JSON.stringify(body))); } });
  };
  return core;
}

function msg(seq, over) {
  return Object.assign({ seq: seq, id: 'm' + seq, platform: 'twitch', user: 'Ana', color: '#FFFFFF', kind: 'chat',
    parts: [{ t: 'text', v: 'line ' + seq }], text: 'line ' + seq, badges: [], ts: Math.floor(Date.now() / 1000), amount: '' }, over);
}

function start(section, core) {
  var host = pageTest.overlayHost();
  var bridge = pageTest.overlayShell('chat', Object.assign({}, CHANNELS, section));
  var page = ChatView.start({ invoke: bridge.invoke, WebSocket: pageTest.feedSockets(), wrap: host.wrap, panel: host.panel,
    fetch: core.fetch });
  return {
    panel: host.panel, bridge: bridge,
    texts: function (sel) {
      return Array.prototype.map.call(host.panel.querySelectorAll(sel), function (n) { return n.textContent; });
    },
    stop: function () {
      page.stop();
      host.wrap.remove();
    }
  };
}

function styles() { return pageTest.styles(['runtime/theme.css', 'chat/chat.css', 'chat/chat_page.css']); }

pageTest.test('a user and a text that look like markup are drawn as text', function (t) {
  var core = fakeCore();
  var evil = '<img src=x onerror=alert(1)>';
  var alerts = [];
  var alertWas = window.alert;
  window.alert = function (v) { alerts.push(v); };
  core.answer = { seq: 2, status: { twitch: { state: 'connected', viewers: '12a' } }, messages: [
    msg(1, { user: evil, text: evil, parts: [{ t: 'text', v: evil }, { t: 'emote', url: 'javascript:alert(2)', alt: '<b>Kappa</b>' }] }),
    msg(2, { user: 'Bo', kind: 'superchat', amount: '<i>$5</i>', parts: [{ t: 'emote', url: 'https://static-cdn.jtvnw.net/x/1.0', alt: 'Pog' }] })
  ] };
  var run;
  // Pictures as they are put in: one whose address does not load (no network here) is
  // replaced by its text at once, so what is drawn later cannot say what was asked for.
  var pictures = {};
  var watch = new MutationObserver(function (changes) {
    changes.forEach(function (c) {
      Array.prototype.forEach.call(c.addedNodes, function (n) {
        if (n.nodeType !== 1) return;
        var imgs = n.tagName === 'IMG' ? [n] : Array.prototype.slice.call(n.querySelectorAll('img'));
        imgs.forEach(function (i) { pictures[JSON.stringify([i.getAttribute('src'), i.referrerPolicy])] = true; });
      });
    });
  });
  function done() {
    watch.disconnect();
    window.alert = alertWas;
    run.stop();
  }
  return styles().then(function () {
    run = start({}, core);
    watch.observe(run.panel, { childList: true, subtree: true });
    return t.waitFor(function () { return run.texts('.ch-line').length === 2; }, 8000, 'two lines');
  }).then(function () {
    t.equal(run.texts('.ch-user'), [evil, 'Bo']);
    t.equal(run.texts('.ch-text')[0], evil + '<b>Kappa</b>');
    t.equal(run.texts('.ch-amount'), ['<i>$5</i>']);
    // The only picture is the emote from Twitch's own server, with no referrer sent.
    return new Promise(function (resolve) { setTimeout(resolve, 0); });
  }).then(function () {
    t.equal(Object.keys(pictures).map(function (k) { return JSON.parse(k); }),
      [['https://static-cdn.jtvnw.net/x/1.0', 'no-referrer']]);
    t.equal(run.panel.querySelectorAll('b, i').length, 0, 'elements made from the chat');
    // A count that is no number shows a dash.
    t.equal(run.texts('.ch-count'), ['\u2014']);
    t.equal(alerts, []);
    done();
  }, function (e) {
    if (run) done();
    throw e;
  });
});

pageTest.test("a plugin's mark is drawn only when it is one filled path", function (t) {
  var core = fakeCore();
  var one = 'M3 3h18v18H3z';
  core.answer = { seq: 1, status: { kick: { state: 'connected', auth: 'signed_in' } }, messages: [msg(1, { platform: 'kick' })] };
  var cases = [
    ['<svg viewBox="0 0 24 24"><path d="' + one + '"/></svg>', one, false],
    ['<svg viewBox="0 0 24 24"><path d="M2 2h9v9H2z"/><path d="M13 13h9v9h-9z"/></svg>', null, true],
    ['<svg viewBox="0 0 24 24"><script>alert(1)</script><path d="' + one + '"/></svg>', null, true]
  ];
  var run;
  var i = 0;
  function next() {
    if (i >= cases.length) return Promise.resolve();
    var c = cases[i++];
    window.OMBRIK_PLATFORM_PLUGINS = [{ id: 'kick', name: 'Kick', color: '#53FC19', mark: c[0] }];
    run = start({}, core);
    return t.waitFor(function () { return run.panel.querySelector('.ch-line .ch-mark'); }, 8000, 'the Kick line').then(function (m) {
      var paths = m.querySelectorAll('path');
      t.equal(paths.length, 1, c[0]);
      t.equal(m.classList.contains('ch-mark-plain'), c[2], c[0]);
      if (c[1]) t.equal(paths[0].getAttribute('d'), c[1]);
      t.equal(m.querySelectorAll('script').length, 0);
      run.stop();
      return next();
    });
  }
  return styles().then(next).then(function () {
    delete window.OMBRIK_PLATFORM_PLUGINS;
  }, function (e) {
    delete window.OMBRIK_PLATFORM_PLUGINS;
    if (run) run.stop();
    throw e;
  });
});

pageTest.test('with the core away the lines stay and the channel waits; a restarted core starts over', function (t) {
  var core = fakeCore();
  core.answer = { seq: 2, status: { twitch: { state: 'connected', viewers: 1234 } }, messages: [msg(1), msg(2)] };
  var run;
  function dot() {
    var c = run.panel.querySelector('.ch-chip');
    return c ? c.className : '';
  }
  return styles().then(function () {
    run = start({}, core);
    return t.waitFor(function () { return run.texts('.ch-line').length === 2 && /ch-chip-ok/.test(dot()); }, 8000, 'two lines');
  }).then(function () {
    t.equal(run.texts('.ch-count'), ['1.2K']);
    core.answer = null;
    return t.waitFor(function () { return /ch-chip-wait/.test(dot()); }, 8000, 'the channel waiting');
  }).then(function () {
    t.equal(run.texts('.ch-text'), ['line 1', 'line 2']);
    t.equal(run.texts('.ch-count'), ['\u2014']);
    // Back with a lower number: the core started again, and what it has now is drawn alone.
    core.answer = { seq: 1, status: { twitch: { state: 'connected', viewers: 5 } }, messages: [msg(1, { text: 'fresh', parts: [] })] };
    return t.waitFor(function () { return run.texts('.ch-line').length === 1; }, 8000, 'the fresh list');
  }).then(function () {
    t.equal(run.texts('.ch-count'), ['5']);
    // Each ask came from the newest kept message, and after the restart from the start.
    t.assert(core.asked.some(function (u) { return /\/ombrik\/chat\?since=2$/.test(u); }), core.asked.join(' '));
    return t.waitFor(function () {
      return run.bridge.named('overlay_report').some(function (c) { return c.args.notice === 'chat: side twitch=connected'; });
    }, 8000, 'the report of the connected channel');
  }).then(function () {
    run.stop();
  }, function (e) {
    if (run) run.stop();
    throw e;
  });
});

pageTest.test('drawn again as messages come, the chat is what a fresh drawing of the same view gives', function (t) {
  var host = document.createElement('div');
  document.body.appendChild(host);
  var state;
  var section = Object.assign({}, CHANNELS, { lines: 5, features: { show_viewers: false } });
  var status = { twitch: { state: 'connected', viewers: 3 } };
  function shown(view) {
    var kept = pageTest.shape(host.firstChild);
    var fresh = pageTest.freshShape(document.body, function (p) { ChatRender.draw(document, p, view); });
    return [kept, fresh[4][0]];
  }
  // One message at a time, a changed one in between (the same message, another colour),
  // and the core restarting with the same numbers for other messages.
  var answers = [1, 2, 3, 4, 5, 6, 7].map(function (n) { return { seq: n, messages: [msg(n)], status: status }; });
  answers.push({ seq: 2, messages: [], status: status });
  answers.push({ seq: 2, messages: [msg(1, { text: 'after', parts: [{ t: 'text', v: 'after' }] }), msg(2)], status: status });
  answers.forEach(function (a, i) {
    state = ChatLogic.merge(state, a, i);
    var view = ChatSession.build(section, {}, { chat: state, now: Date.now() }).view;
    if (i === 3) view.lines[0].userColor = '#00FF00';
    ChatRender.draw(document, host, view);
    var s = shown(view);
    t.equal(s[0], s[1], 'after answer ' + (i + 1));
  });
  t.equal(Array.prototype.map.call(host.querySelectorAll('.ch-text'), function (n) { return n.textContent; }), ['after', 'line 2']);
  host.remove();
});
