// modules: runtime/kick_plugin.js settings/chat_status.js settings/chat_test_events.js
// The Test events row in the engine we ship: a click asks the core first, and only a
// core that answers gets the nudge.

pageTest.test('a test event is sent only while the core answers', function (t) {
  var cases = [
    ['up', function () { return Promise.resolve({ ok: true, json: function () { return Promise.resolve({ seq: 3, status: {} }); } }); },
      'Sent: Follow', 1],
    ['refused', function () { return Promise.resolve({ ok: false }); }, 'Engine not running', 0],
    ['away', function () { return Promise.reject(new TypeError('Failed to fetch')); }, 'Engine not running', 0],
  ];
  return cases.reduce(function (prev, c) {
    return prev.then(function () {
      var shell = pageTest.settingsShell({ core: { port: 8802 }, chat: {} });
      var urls = [];
      var host = document.createElement('div');
      document.body.appendChild(host);
      var row = OmbrikTestEvents.mount(host, {
        invoke: shell.invoke, now: function () { return 1700000000123.6; }, plugins: window.OMBRIK_PLATFORM_PLUGINS,
        fetch: function (url) { urls.push(url); return c[1](); }
      });
      document.getElementById('chat-test-follow').click();
      return t.waitFor(function () { return row.said.textContent; }, 5000, c[0]).then(function () {
        t.equal(row.said.textContent, c[2], c[0]);
        t.equal(urls, ['http://127.0.0.1:8802/ombrik/chat?since=999999999'], c[0]);
        t.equal(shell.saves('chat'), c[3] ? [{ test_event: 'follow:1700000000123' }] : [], c[0]);
        host.remove();
      });
    });
  }, Promise.resolve());
});

pageTest.test("each plugin's test event has its button after the fixed ones", function (t) {
  var host = document.createElement('div');
  OmbrikTestEvents.mount(host, { invoke: function () { return Promise.resolve(null); }, plugins: window.OMBRIK_PLATFORM_PLUGINS });
  var names = Array.prototype.map.call(host.querySelectorAll('button'), function (b) { return b.id + '=' + b.textContent; });
  t.equal(names.length, 12);
  t.equal(names[0], 'chat-test-gift_small=Small gift');
  t.equal(names[11], 'chat-test-msg_kick=Kick message');
});
