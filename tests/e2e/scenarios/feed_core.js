// The feed client in an overlay window against the stand-in core; feed_e2e_test.cpp
// runs these cases one at a time and stops and starts the core between them.
var feedRun = { feed: null, frames: 0, times: [] };

pageTest.test('frames arrive from the port of the core section', function (t) {
  return OmbrikBridge.invoke('read_section', { name: 'core' }).then(function (text) {
    var core = JSON.parse(text);
    t.equal(core.port, t.params.port, 'the port of the core section');
    feedRun.feed = OmbrikFeed.create(function () {
      feedRun.frames += 1;
      feedRun.times.push(Date.now());
    });
    feedRun.feed.setPort(core.port);
    feedRun.feed.start();
    return t.waitFor(function () { return feedRun.frames >= 3; }, 20000, 'three frames');
  }).then(function () {
    var f = feedRun.feed.frame();
    t.assert(f && f.type === 'frame' && f.session && typeof f.session.session_type === 'string',
      'a fresh frame with its session');
    return t.waitFor(function () { return feedRun.feed.fast().length > 0; }, 5000, 'fresh input samples');
  });
});

pageTest.test('with the core gone the frame goes stale', function (t) {
  return t.waitFor(function () { return feedRun.feed.frame() === null; }, 15000, 'no fresh frame');
});

pageTest.test('frames arrive again from the restarted core', function (t) {
  var since = t.params.since;
  return t.waitFor(function () {
    return feedRun.times.some(function (at) { return at >= since; }) && feedRun.feed.frame();
  }, 20000, 'a frame after the restart').then(function () {
    var first = feedRun.times.filter(function (at) { return at >= since; })[0];
    return first - since;
  });
});
