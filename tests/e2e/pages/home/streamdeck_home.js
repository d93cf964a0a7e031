// modules: home/streamdeck_home.js
// Home's Stream Deck card in the engine we ship: the pack present, missing, or its state
// not to be had, and what a click on the button says.

function mountCard(answers) {
  var calls = [];
  var host = document.createElement('div');
  document.body.appendChild(host);
  OmbrikStreamdeckHome.mount({
    invoke: function (cmd, args) {
      calls.push(cmd);
      var a = answers[cmd];
      if (a instanceof Error) return Promise.reject(a);
      return a === undefined ? Promise.reject(new Error('Command ' + cmd + ' not found')) : Promise.resolve(a);
    },
    document: document, host: host
  });
  return { host: host, calls: calls, stop: function () { host.remove(); } };
}

function byId(id) { return document.getElementById(id); }
function settled() { return new Promise(function (r) { setTimeout(r, 0); }); }

pageTest.test('each state of the pack sets the button', function (t) {
  var cases = [
    { what: 'present', state: JSON.stringify({ present: true, bytes: 5120 }), disabled: false, text: 'Download Stream Deck pack' },
    { what: 'missing', state: JSON.stringify({ present: false }), disabled: true, text: 'Not in this build' },
    { what: 'no such command', state: undefined, disabled: true, text: 'Not in this build' },
    { what: 'an answer that is not JSON', state: 'oops', disabled: true, text: 'Not in this build' }
  ];
  return cases.reduce(function (p, c) {
    return p.then(function () {
      var m = mountCard({ streamdeck_pack_state: c.state });
      return t.waitFor(function () { return m.calls.length === 1 && byId('sd-download').disabled === c.disabled &&
        byId('sd-download').textContent === c.text; }, 5000, c.what).then(function () {
        t.equal(byId('sd-models').textContent, 'Includes a layout for every Stream Deck model.');
        t.equal(byId('sd-download').className, 'sec');
        t.equal(m.host.querySelectorAll('.sd-box').length, 1);
        m.stop();
      }, function (e) { m.stop(); throw e; });
    });
  }, Promise.resolve());
});

pageTest.test('a click saves the pack and says where, or why not', function (t) {
  var cases = [
    { answer: JSON.stringify({ ok: true, file: '/home/me/Downloads/com.ombrik.deck.streamDeckPlugin' }),
      msg: 'Saved: /home/me/Downloads/com.ombrik.deck.streamDeckPlugin. Double-click it to add it to Stream Deck.' },
    { answer: JSON.stringify({ ok: false, error: 'no user folder' }), msg: 'Not saved: no user folder' },
    { answer: new Error('disk full'), msg: 'Not saved: disk full' }
  ];
  return cases.reduce(function (p, c) {
    return p.then(function () {
      var m = mountCard({ streamdeck_pack_state: JSON.stringify({ present: true, bytes: 1 }), save_streamdeck_pack: c.answer });
      return t.waitFor(function () { return !byId('sd-download').disabled; }, 5000, 'enabled').then(function () {
        byId('sd-download').click();
        byId('sd-download').click();  // a second click while saving asks nothing
        return t.waitFor(function () { return byId('sd-msg').textContent === c.msg; }, 5000, c.msg);
      }).then(settled).then(function () {
        t.equal(m.calls.filter(function (n) { return n === 'save_streamdeck_pack'; }).length, 1);
        t.equal(byId('sd-download').disabled, false);
        m.stop();
      }, function (e) { m.stop(); throw e; });
    });
  }, Promise.resolve());
});
