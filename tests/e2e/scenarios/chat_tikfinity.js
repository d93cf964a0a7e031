// The TikFinity row against a WebSocket server of the test (params.open) and a port
// where nothing listens (params.closed): what it finds, says and saves. Its own timers
// run on a held clock; the probes are real connections.

function tikWorld(tiktok) {
  var clock = pageTest.heldClock(1700000000000);
  var shell = pageTest.settingsShell({ core: { port: 8804 }, chat: { tiktok: tiktok } });
  var w = { clock: clock, shell: shell, status: { tiktok: { state: 'connected', source: 'backup', app: 'running' } }, calls: [] };
  w.env = {
    invoke: function (cmd, args) { w.calls.push(cmd); return cmd === 'open_tikfinity_site' ? Promise.resolve(true) : shell.invoke(cmd, args); },
    fetch: function () {
      var body = { seq: 1, messages: [], status: JSON.parse(JSON.stringify(w.status)) };
      return Promise.resolve({ ok: true, json: function () { return Promise.resolve(body); } });
    },
    now: clock.now, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, WebSocket: window.WebSocket
  };
  w.host = document.createElement('div');
  document.body.appendChild(w.host);
  w.row = ChatTikFinity.mount(w.host, w.env);
  w.pill = function () { return document.getElementById('chat-tikfinity-pill').textContent; };
  w.done = function () { w.row.stop(); w.host.remove(); };
  return w;
}

function visible(id) { return document.getElementById(id).style.display !== 'none'; }

pageTest.test('the probe finds a WebSocket server and nothing on a closed port', function (t) {
  var env = { WebSocket: window.WebSocket, setTimeout: window.setTimeout.bind(window), clearTimeout: window.clearTimeout.bind(window) };
  return Promise.all([ChatTikFinity.probe(env, pageTest.params.open), ChatTikFinity.probe(env, pageTest.params.closed)])
    .then(function (found) { t.equal(found, [true, false]); });
});

pageTest.test('TikFinity found while the core uses the backup: the core is told, the whole tiktok object kept', function (t) {
  var w = tikWorld({ handle: 'ana', tikfinity_port: pageTest.params.open, tikfinity_auto: false });
  return t.waitFor(function () { return w.shell.saves('chat').length === 1; }, 5000, 'the check nudge').then(function () {
    t.equal(w.shell.saves('chat'), [{ tiktok: { handle: 'ana', tikfinity_port: pageTest.params.open, tikfinity_auto: false,
      tikfinity_check: '1700000000000' } }]);
    return t.waitFor(function () { return w.pill() === 'TikTok: using backup connection'; }, 5000, 'backup');
  }).then(function () {
    t.equal([visible('chat-tikfinity-connect'), document.getElementById('chat-tikfinity-app-said').textContent], [false, 'TikFinity running']);
    w.status = { tiktok: { state: 'connected', source: 'tikfinity', app: 'running' } };
    w.clock.advance(2000);
    return t.waitFor(function () { return w.pill() === 'TikTok connected via TikFinity'; }, 5000, 'via TikFinity');
  }).then(function () {
    document.getElementById('chat-tikfinity-open').click();
    return t.waitFor(function () { return w.shell.saves('chat').length === 2; }, 5000, 'open');
  }).then(function () {
    var saved = w.shell.saves('chat')[1].tiktok;
    t.equal([saved.tikfinity_open, saved.tikfinity_check, saved.handle], ['1700000002000', '1700000000000', 'ana']);
    w.done();
  });
});

pageTest.test('no TikFinity: not connected, and the guide opens the download site', function (t) {
  var w = tikWorld({ tikfinity_port: pageTest.params.closed });
  w.status = { tiktok: { state: 'error', app: 'not found' } };
  return t.waitFor(function () { return w.pill() === 'TikTok: not connected'; }, 5000, 'not connected').then(function () {
    t.equal(document.getElementById('chat-tikfinity-app-said').textContent, 'TikFinity not found - set path');
    t.equal([visible('chat-tikfinity-connect'), visible('chat-tikfinity-guide')], [true, false]);
    document.getElementById('chat-tikfinity-connect').click();
    t.equal([visible('chat-tikfinity-connect'), visible('chat-tikfinity-guide'), visible('chat-tikfinity-port-row')], [false, true, false]);
    document.getElementById('chat-tikfinity-download').click();
    return t.waitFor(function () { return w.calls.indexOf('open_tikfinity_site') >= 0; }, 5000, 'the site');
  }).then(function () {
    w.clock.advance(120000);
    return t.waitFor(function () { return visible('chat-tikfinity-port-row'); }, 5000, 'the port box after 120 s');
  }).then(function () {
    t.equal(w.shell.saves('chat'), [], 'nothing found, nothing told');
    w.done();
  });
});
