// modules: runtime/feed_shared.js
// The feed client in an overlay window: the page's own socket, pause hook and bridge.

// A socket the test drives, recording each one made.
function fakeMaker() {
  var made = [];
  function Sock(url) {
    this.url = url;
    made.push(this);
  }
  Sock.prototype.close = function () { if (this.onclose) this.onclose({}); };
  Sock.made = made;
  return Sock;
}

pageTest.test('frames are read by kind, held while the page is paused, parsed when asked for', function (t) {
  var frames = [];
  var WS = fakeMaker();
  var feed = OmbrikFeed.create(function (f) { frames.push(f); }, WS);
  feed.start();
  var s = WS.made[0];
  t.equal(s.url, 'ws://127.0.0.1:8775/');
  s.onopen({});
  s.onmessage({ data: '{"type":"frame","session":{"session_id":1,"session_num":0,"session_type":"Race"},"t":1}' });
  t.equal(frames.length, 1);
  window.OmbrikPause.set(true);
  try {
    s.onmessage({ data: '{"type":"frame","t":2}' });
    s.onmessage({ data: '{"type":"inputs","x":1}' });
    t.equal(frames.length, 1, 'no frame handed over while paused');
  } finally {
    window.OmbrikPause.set(false);
  }
  s.onmessage({ data: '{"type":"inputs","x":2}' });
  t.equal(feed.frame().t, 2);
  t.equal(feed.fast().map(function (m) { return m.x; }), [2]);
  feed.close();
});

pageTest.test('a reconnect asks the process for a place check through the bridge', function (t) {
  var bridge = window.OmbrikBridge;
  var asked = [];
  var answers = [];
  var original = bridge.invoke;
  bridge.invoke = function (cmd, args) {
    asked.push([cmd, args]);
    var p = original.call(bridge, cmd, args);
    answers.push(p);
    return p;
  };
  var WS = fakeMaker();
  var feed = OmbrikFeed.create(function () {}, WS);
  try {
    feed.start();
    WS.made[0].onopen({});
    feed.setPort(8776);
    WS.made[1].onopen({});
  } finally {
    bridge.invoke = original;
    feed.close();
  }
  t.equal(asked, [['overlay_place_check', { source: 'reconnect' }]]);
  return answers[0].then(function (v) { t.equal(v, null, 'the answer'); });
});

pageTest.test('with nothing listening the page socket is tried again each second', function (t) {
  var urls = [];
  function WS(url) {
    urls.push(url);
    return new WebSocket(url);
  }
  var feed = OmbrikFeed.create(function () {}, WS);
  feed.setPort(1);  // nothing listens on port 1
  feed.start();
  return t.waitFor(function () { return urls.length >= 3; }, 10000, 'three attempts').then(function () {
    feed.close();
    t.equal(feed.frame(), null);
    t.equal(urls[2], 'ws://127.0.0.1:1/');
  });
});
