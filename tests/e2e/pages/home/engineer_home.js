// modules: home/engineer_home.js
// Home's Ask the Engineer card in the engine we ship, on a fake invoke, clock and tick:
// the switch shows the user's choice, the buttons only while on, and the tool is asked
// at most every 15 s while the state is read on every tick.

function mountCard(flag, state) {
  var calls = [];
  var ticks = [];
  var clock = { ms: 1000 };
  var pending = null;  // a flag-set held until the test answers it
  var refreshed = 0;
  var world = { flag: flag, state: state, setAnswer: null };
  var host = document.createElement('div');
  host.id = 'engineer-home';
  document.body.appendChild(host);
  var card = OmbrikEngineerHome.mount({
    invoke: function (cmd, args) {
      calls.push(cmd === 'engineer_call' ? args.op + ' ' + args.args : cmd + (cmd === 'get_state' ? '' : ' ' + JSON.stringify(args)));
      if (cmd === 'get_state') return Promise.resolve(JSON.stringify(world.state));
      if (cmd === 'engineer_call' && args.op === 'flag') return Promise.resolve(JSON.stringify(world.flag));
      if (cmd === 'engineer_call' && args.op === 'flag-set') {
        return new Promise(function (resolve, reject) { pending = { resolve: resolve, reject: reject }; });
      }
      return Promise.resolve(cmd === 'open_settings_page' ? false : true);
    },
    document: document, host: host, now: function () { return clock.ms; },
    panelHome: { refresh: function () { refreshed++; } },
    setInterval: function (fn, ms) { ticks.push([fn, ms]); return 1; }, clearInterval: function () {}
  });
  return {
    world: world, calls: calls, card: card, clock: clock,
    refreshed: function () { return refreshed; },
    tick: function (ms) { clock.ms += ms; ticks.forEach(function (t) { t[0](); }); },
    tickMs: function () { return ticks.map(function (t) { return t[1]; }); },
    answerSet: function (how) { var p = pending; pending = null; how(p); },
    held: function () { return pending !== null; },
    done: function () { card.stop(); host.remove(); }
  };
}

function el(id) { return document.getElementById(id); }
function row(name, st) { return { name: name, state: st, pid: 1, edit: false, restarts: 0, spawns: 1 }; }
function settle() { return new Promise(function (r) { setTimeout(r, 0); }); }

pageTest.test('the box shows the choice, the buttons only while on, Show or Hide by the window', function (t) {
  var cases = [
    ['off', { ok: true, on: false, wanted: false }, { engineer: { on: false }, overlays: [row('relative', 'running')] },
      false, true, 'Show Ask the Engineer', 0],
    ['wanted but not in effect', { ok: true, on: false, wanted: true }, { engineer: { on: false }, overlays: [] },
      true, true, 'Show Ask the Engineer', 0],
    ['on, window running', { ok: true, on: true, wanted: true }, { engineer: { on: true }, overlays: [row('ask_engineer', 'running')] },
      true, false, 'Hide Ask the Engineer', 1],
    ['on, window restarting', { ok: true, on: true, wanted: true }, { engineer: { on: true }, overlays: [row('ask_engineer', 'restarting')] },
      true, false, 'Hide Ask the Engineer', 1],
    ['on, window stopped', { ok: true, on: true, wanted: true }, { engineer: { on: true }, overlays: [row('ask_engineer', 'stopped')] },
      true, false, 'Show Ask the Engineer', 1],
    ['a failed flag read keeps the box', { ok: false, error: 'no_helper' }, { engineer: { on: false }, overlays: [] },
      false, true, 'Show Ask the Engineer', 0],
  ];
  return cases.reduce(function (prev, c) {
    return prev.then(function () {
      var m = mountCard(c[1], c[2]);
      return t.waitFor(function () { return m.calls.length === 2; }, 5000, c[0] + ' read').then(settle).then(function () {
        t.equal(el('ae-flag').checked, c[3], c[0] + ': box');
        t.equal(el('ae-buttons').hidden, c[4], c[0] + ': buttons hidden');
        t.equal(el('aetog').textContent, c[5], c[0] + ': label');
        t.equal(m.refreshed() > 0, c[6] > 0, c[0] + ': panel card refreshed');
        m.done();
      });
    });
  }, Promise.resolve());
});

pageTest.test('flag is asked at open and then at most every 15 s; get_state on every 5 s tick', function (t) {
  var m = mountCard({ ok: true, on: false, wanted: false }, { engineer: { on: false }, overlays: [] });
  var counts = function () {
    return [m.calls.filter(function (c) { return c.indexOf('flag ') === 0; }).length,
      m.calls.filter(function (c) { return c === 'get_state'; }).length];
  };
  t.equal(m.tickMs(), [5000]);
  // Once the first read is answered: a tick while it is out asks no second one.
  return t.waitFor(function () { return counts()[1] === 1; }, 5000, 'open').then(settle).then(function () {
    var seen = [counts()];
    [5000, 5000, 4999, 1, 5000].forEach(function (ms) { m.tick(ms); seen.push(counts()); });
    t.equal(seen, [[1, 1], [1, 2], [1, 3], [1, 4], [2, 5], [2, 6]]);
    m.done();
  });
});

pageTest.test('a switch change is sent once, the box is held meanwhile and goes back when it fails', function (t) {
  var cases = [
    ['ok', function (p) { p.resolve(JSON.stringify({ ok: true })); }, true, ''],
    ['not ok', function (p) { p.resolve(JSON.stringify({ ok: false, error: 'timeout' })); }, false,
      'Ask the Engineer could not be switched on.'],
    ['no answer', function (p) { p.resolve('not json'); }, false, 'Ask the Engineer could not be switched on.'],
    ['the call failed', function (p) { p.reject(new Error('gone')); }, false, 'Ask the Engineer could not be switched on.'],
  ];
  return cases.reduce(function (prev, c) {
    return prev.then(function () {
      var m = mountCard({ ok: true, on: false, wanted: false }, { engineer: { on: false }, overlays: [] });
      return t.waitFor(function () { return m.calls.length === 2; }, 5000, 'open').then(settle).then(function () {
        el('ae-flag').click();
        t.assert(el('ae-flag').disabled, c[0] + ': disabled while it runs');
        el('ae-flag').dispatchEvent(new Event('change'));  // a change the disabled box let through
        t.equal(m.calls.filter(function (x) { return x.indexOf('flag-set') === 0; }), ['flag-set {"on":true}'], c[0]);
        if (c[2]) m.world.flag = { ok: true, on: true, wanted: true };
        m.answerSet(c[1]);
        // Asked again at once, whatever the answer.
        return t.waitFor(function () { return m.calls.length === 5; }, 5000, c[0] + ' re-read');
      }).then(settle).then(function () {
        t.equal(m.calls.slice(3).sort(), ['flag {}', 'get_state'], c[0] + ': re-read');
        t.equal(el('ae-flag').checked, c[2], c[0] + ': box');
        t.assert(!el('ae-flag').disabled, c[0] + ': enabled again');
        t.equal(el('ae-msg').textContent, c[3], c[0] + ': message');
        m.done();
      });
    });
  }, Promise.resolve());
});

pageTest.test('Show / Hide asks for the opposite and reads again; settings opens its page', function (t) {
  var m = mountCard({ ok: true, on: true, wanted: true }, { engineer: { on: true }, overlays: [row('ask_engineer', 'running')] });
  return t.waitFor(function () { return el('aetog').textContent === 'Hide Ask the Engineer'; }, 5000, 'open').then(function () {
    m.calls.length = 0;
    el('aetog').click();
    return t.waitFor(function () { return m.calls.length === 3; }, 5000, 'hide and read');
  }).then(function () {
    t.equal(m.calls[0], 'panel_set {"name":"ask_engineer","on":false}');
    t.equal(m.calls.slice(1).sort(), ['flag {}', 'get_state']);
    m.calls.length = 0;
    el('ae-set').click();
    return t.waitFor(function () { return el('ae-msg').textContent !== ''; }, 5000, 'no page yet');
  }).then(function () {
    t.equal(m.calls, ['open_settings_page {"name":"ask_engineer"}']);
    t.equal(el('ae-msg').textContent, 'The Ask the Engineer settings page is not in this version yet.');
    m.done();
  });
});
