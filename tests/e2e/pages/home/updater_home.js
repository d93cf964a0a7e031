// modules: runtime/i18n.js settings/updater_rules.js settings/updater_banner.js home/updater_home.js home/beta_home.js
// Home's Updates card, its banner and the shared banner of the other shell pages in the
// engine we ship, on a fake updater, clock and local storage: with updates off nothing
// shows or asks again, one call runs at a time, and every window shares one check stamp.

// Timers the test moves by hand: setTimeout / setInterval on a clock starting at `t`.
function fakeTimers(t) {
  var c = { t: t, list: [] };
  c.now = function () { return c.t; };
  c.setTimeout = function (f, ms) { c.list.push({ f: f, at: c.t + ms, every: 0 }); return c.list.length; };
  c.setInterval = function (f, ms) { c.list.push({ f: f, at: c.t + ms, every: ms }); return c.list.length; };
  c.clearTimeout = c.clearInterval = function (id) { if (c.list[id - 1]) c.list[id - 1].f = null; };
  c.advance = function (ms) {
    var end = c.t + ms;
    for (;;) {
      var next = null;
      c.list.forEach(function (x) { if (x.f && x.at <= end && (!next || x.at < next.at)) next = x; });
      if (!next) break;
      c.t = next.at;
      var f = next.f;
      if (next.every) next.at += next.every; else next.f = null;
      f();
    }
    c.t = end;
  };
  return c;
}

function fakeStorage() {
  var m = {};
  return { getItem: function (k) { return k in m ? m[k] : null; }, setItem: function (k, v) { m[k] = String(v); }, map: m };
}

// A fake shell: the updater's status (`world.status`), its calls (each answered by
// `world.answer(op, args)` or held when `world.hold` names the op), beta_info and the tool jobs.
function fakeShell(status) {
  var world = { status: status, calls: [], held: [], hold: {}, info: null, jobs: {} };
  world.answer = function (op) {
    if (op === 'check') return { ok: true, state: world.status.state, available: world.status.available };
    return { ok: true, state: world.status.state };
  };
  world.invoke = function (cmd, args) {
    world.calls.push(cmd === 'updater_call' ? args.op + ' ' + args.args : cmd + (args && args.kind ? ' ' + args.kind : ''));
    if (cmd === 'updater_status') return Promise.resolve(JSON.stringify(world.status));
    if (cmd === 'updater_call') {
      if (world.hold[args.op]) return new Promise(function (resolve) { world.held.push({ op: args.op, resolve: resolve }); });
      return Promise.resolve(JSON.stringify(world.answer(args.op, JSON.parse(args.args))));
    }
    if (cmd === 'beta_info') return Promise.resolve(JSON.stringify(world.info));
    if (cmd === 'tool_start') return Promise.resolve(true);
    if (cmd === 'tool_status') return Promise.resolve(world.jobs[args.kind] || '');
    if (cmd === 'read_section') return Promise.resolve('{}');
    return Promise.resolve(true);
  };
  world.ops = function (prefix) { return world.calls.filter(function (c) { return c.indexOf(prefix) === 0; }); };
  world.updaterCalls = function () {
    return world.calls.filter(function (c) { return /^(updater_status|check|download|approve|later|go-back|set-channel|note) ?/.test(c); });
  };
  return world;
}

var OFFER = { state: 'available', available: '0.0.168', current: '0.0.167', latest: '0.0.168', last_check: 1700000000,
  required: false, notes_en: 'Faster start.', notes_es: 'Arranque m\u00e1s r\u00e1pido.', go_back: null, go_back_offer: false, channel: 'beta' };
var IDLE = Object.assign({}, OFFER, { state: 'idle', available: null });
var OFF = { available: null, busy_reason: '', channel: 'beta', current: '0.0.167', state: 'off' };

// Home's page as far as the card needs it: the banner's mount at the top, then the cards.
function homePage() {
  var page = document.createElement('main');
  page.innerHTML = '<header id="home-header"><div class="brand"></div></header><div id="updates-home"></div>' +
    '<div class="card" id="status-card"></div><div class="card" id="presets-card"><h2>Presets</h2></div><div id="beta-home"></div>';
  document.body.appendChild(page);
  return page;
}

function mountHome(world, clock, storage, win) {
  var page = homePage();
  var q = function (sel) { return page.querySelector(sel); };
  var home = OmbrikUpdaterHome.mount({ invoke: world.invoke, document: document, host: q('#updates-home'), before: q('#presets-card'),
    storage: storage, now: clock.now, lang: function () { return 'en'; }, confirm: function () { return world.confirm !== false; }, window: win,
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval, clearInterval: clock.clearInterval });
  var beta = OmbrikBetaHome.mount({ invoke: world.invoke, document: document, host: q('#beta-home'), heading: q('.brand'),
    updatesOn: home.ready, confirm: function () { return true; }, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout });
  return {
    page: page, home: home, beta: beta, q: q,
    done: function () {
      home.stop();
      beta.stop();
      page.remove();
      document.documentElement.removeAttribute(OmbrikUpdaterBanner.HOME_MARK);
    }
  };
}

function mountBanner(world, clock, storage, win, fit) {
  var host = document.createElement('div');
  document.body.appendChild(host);
  var b = OmbrikUpdaterBanner.mount({ invoke: world.invoke, document: document, host: host, page: 'relative_settings',
    storage: storage, now: clock.now, confirm: function () { return world.confirm !== false; }, window: win, fit: fit,
    setInterval: clock.setInterval, clearInterval: clock.clearInterval });
  return { host: host, banner: b, done: function () { b.stop(); host.remove(); } };
}

// A window the test focuses by hand.
function fakeWindow() {
  var fns = [];
  return { addEventListener: function (n, f) { if (n === 'focus') fns.push(f); },
    removeEventListener: function (n, f) { fns = fns.filter(function (x) { return x !== f; }); },
    focus: function () { fns.forEach(function (f) { f(); }); } };
}

function settle() { return new Promise(function (r) { setTimeout(r, 0); }).then(function () { return new Promise(function (r) { setTimeout(r, 0); }); }); }

pageTest.test('updates off: no card, no banner, and nothing is asked again', function (t) {
  var world = fakeShell(OFF);
  world.info = { beta: true, version: '0.0.167', commit: 'abcdef0123', crash: false, logo_pack_url: '', update_url: '', app_dir: '/a' };
  var clock = fakeTimers(1e12);
  var win = fakeWindow();
  var storage = fakeStorage();
  var h = mountHome(world, clock, storage, win);
  var b = mountBanner(world, clock, storage, win, null);
  return Promise.all([h.home.ready, b.banner.ready]).then(function (r) {
    t.equal(r[0], false, 'Home says updates are off');
    clock.advance(3 * 3600000);
    win.focus();
    return settle();
  }).then(function () {
    t.equal(document.getElementById('updates-card'), null, 'no card');
    t.equal(h.q('#updates-home').textContent, '', 'no Home banner');
    t.equal(b.host.textContent, '', 'no shared banner');
    t.equal(world.updaterCalls(), ['updater_status', 'updater_status'], 'one status read each, no check');
    t.equal(storage.getItem('ombrikUpdaterChecked'), null, 'no stamp');
    h.done();
    b.done();
  });
});

pageTest.test('the card comes before Presets and hides the old update row; the old update job runs only while updates are off', function (t) {
  var cases = [['on', OFFER, true, []], ['off', OFF, false, ['tool_start update']]];
  return cases.reduce(function (prev, c) {
    return prev.then(function () {
      var world = fakeShell(c[1]);
      world.info = { beta: true, version: '0.0.167', commit: 'abcdef0123', crash: false, logo_pack_url: '',
        update_url: 'https://example.invalid/m.json', app_dir: '/a' };
      world.jobs.update = JSON.stringify({ done: true, ok: true, available: true, version: '0.0.170', url: 'u', sha256: 's' });
      var clock = fakeTimers(1e12);
      var h = mountHome(world, clock, fakeStorage(), fakeWindow());
      return Promise.all([h.home.ready, h.beta.ready]).then(settle).then(function () {
        return t.waitFor(function () { return c[2] || world.ops('tool_status update').length > 0; }, 5000, c[0] + ' update job');
      }).then(settle).then(function () {
        var card = document.getElementById('updates-card');
        t.equal(!!card, c[2], c[0] + ': card');
        if (card) t.equal(card.nextElementSibling.id, 'presets-card', c[0] + ': before Presets');
        t.equal(world.ops('tool_start update'), c[3], c[0] + ': old update job');
        t.equal(h.q('#beta-legacy').hidden, c[2], c[0] + ': old update row hidden');
        t.equal(h.q('#beta-badge').textContent, 'BETA 0.0.167 (abcdef0)', c[0] + ': badge');
        h.done();
      });
    });
  }, Promise.resolve());
});

pageTest.test('state lines, buttons and the Home banner follow the status', function (t) {
  var cases = [
    ['idle', IDLE, 'Ombrik is up to date', ['Check now'], null],
    ['available', OFFER, 'Ombrik 0.0.168 is ready', ['Update now', 'Later', 'Check now'], 'Update now'],
    ['required', Object.assign({}, OFFER, { required: true }), 'Ombrik 0.0.168 is ready', ['Update now', 'Check now'], 'Update now'],
    ['ready', Object.assign({}, OFFER, { state: 'ready' }), 'Ombrik 0.0.168 is downloaded and checked',
      ['Install now', 'Install on next launch', 'Later', 'Check now'], 'Install now|Install on next launch'],
    ['pending_close', Object.assign({}, OFFER, { state: 'pending_close' }), 'Will install when you close Ombrik', ['Check now'], ''],
    ['go back', Object.assign({}, IDLE, { go_back: '0.0.166', go_back_offer: true }), 'Ombrik is up to date',
      ['Go back to 0.0.166', 'Check now'], null],
    ['a failed read', null, "Couldn't check for updates. Ombrik keeps working.", ['Check now'], null],
  ];
  return cases.reduce(function (prev, c) {
    return prev.then(function () {
      var world = fakeShell(c[1]);
      if (c[1] === null) world.invoke = function () { return Promise.reject(new Error('gone')); };
      world.info = { beta: false };
      var h = mountHome(world, fakeTimers(1e12), fakeStorage(), fakeWindow());
      return h.home.ready.then(settle).then(function () {
        t.equal(h.q('#upd-state').textContent, c[2], c[0] + ': line');
        t.equal(Array.prototype.map.call(h.q('#upd-buttons').children, function (b) { return b.textContent; }), c[3], c[0] + ': buttons');
        var bar = h.q('#updater-banner-bar');
        t.equal(bar ? Array.prototype.map.call(bar.querySelectorAll('button'), function (b) { return b.textContent; }).join('|') : null,
          c[4], c[0] + ': banner buttons');
        h.done();
      });
    });
  }, Promise.resolve());
});

// Home reads the status every 5 s. A read that says what the card shows writes nothing to
// it, in either language (in Spanish the card shows the translations of what was written);
// a change writes its own rows only, and the channel box only when the channel changed.
pageTest.test('a status read writes only what changed on the card', function (t) {
  var READY = Object.assign({}, OFFER, { state: 'ready' });
  // [what, language, the next status, rows written, channel box writes]
  var rows = [
    ['the same status', 'en', IDLE, [], 0],
    ['the same status in Spanish', 'es', IDLE, [], 0],
    ['another channel', 'en', Object.assign({}, IDLE, { channel: 'stable' }), [], 1],
    ['an update ready', 'en', READY, ['upd-buttons', 'upd-notes', 'upd-restart', 'upd-state'], 0],
  ];
  var valueOf = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value');
  var i18n = window.OmbrikI18n;
  return rows.reduce(function (prev, c) {
    return prev.then(function () {
      if (c[1] !== 'es') return null;
      i18n.start({ window: window, document: document, location: { search: '?lang=es', protocol: 'ombrik:' } });
      return i18n.setLang('es');
    }).then(function () {
      var world = fakeShell(IDLE);
      world.info = { beta: false };
      var clock = fakeTimers(1e12);
      var storage = fakeStorage();
      storage.setItem(OmbrikUpdaterRules.CHECKED_KEY, String(clock.now()));
      storage.setItem(OmbrikUpdaterHome.AUTO_KEY, JSON.stringify(OmbrikUpdaterRules.remember(null, 'downloaded', '0.0.168')));
      var h = mountHome(world, clock, storage, fakeWindow());
      var card;
      var records = [];
      var observer = new MutationObserver(function (list) { records = records.concat(list); });
      var writes = 0;
      return h.home.ready.then(settle).then(function () {
        card = document.getElementById('updates-card');
        observer.observe(card, { childList: true, subtree: true, attributes: true, characterData: true });
        Object.defineProperty(h.q('#upd-channel'), 'value', { configurable: true, get: function () { return valueOf.get.call(this); },
          set: function (v) { writes += 1; valueOf.set.call(this, v); } });
        world.status = c[2];
        clock.advance(5000);
        return h.home.refresh();
      }).then(settle).then(function () {
        records = records.concat(observer.takeRecords());
        observer.disconnect();
        var ids = {};
        records.forEach(function (r) {
          var n = r.target;
          while (n && n !== card && !n.id) n = n.parentNode;
          ids[n && n.id ? n.id : '?'] = true;
        });
        t.equal(Object.keys(ids).sort(), c[3], c[0] + ': rows written');
        t.equal(writes, c[4], c[0] + ': channel box writes');
        t.equal(h.q('#upd-channel').value, c[2].channel, c[0] + ': channel shown');
        h.done();
        return c[1] === 'es' ? i18n.setLang('en') : null;
      });
    });
  }, Promise.resolve());
});

pageTest.test('one call at a time: clicks while a download runs do nothing', function (t) {
  var world = fakeShell(OFFER);
  world.info = { beta: false };
  world.hold.download = true;
  var h = mountHome(world, fakeTimers(1e12), fakeStorage(), fakeWindow());
  return h.home.ready.then(settle).then(function () {
    h.q('#upd-download').click();
    h.q('#upd-download').click();
    h.q('#upd-later').click();
    h.q('#upd-check').click();
    h.q('#updb-update').click();
    return settle();
  }).then(function () {
    t.equal(world.ops('download').concat(world.ops('later'), world.ops('check')), ['download {}'], 'one call');
    world.held[0].resolve(JSON.stringify({ ok: true, state: 'available' }));
    return settle();
  }).then(function () {
    h.q('#upd-later').click();
    return settle();
  }).then(function () {
    t.equal(world.ops('later'), ['later {}'], 'free again after the answer');
    h.done();
  });
});

pageTest.test('a banner installs after downloading, once the updater says ready, and asks first for an install now', function (t) {
  var NOTE = function (what, page) { return 'note {"what":"' + what + '","page":"' + page + '"}'; };
  var cases = [
    ["Home's Update now", 'home', 'updb-update', true, true, ['download {}', NOTE('install_now', 'home'), 'approve {}']],
    ["Home's Update now, declined", 'home', 'updb-update', true, false, ['download {}', NOTE('install_now', 'home')]],
    ['the shared Next launch', 'shared', 'updb-next', true, true,
      ['download {}', NOTE('next_launch', 'relative_settings'), 'approve {"when":"next"}']],
    ['a download that is not ready', 'shared', 'updb-update', false, true, ['download {}']],
  ];
  return cases.reduce(function (prev, c) {
    return prev.then(function () {
      var world = fakeShell(OFFER);
      world.info = { beta: false };
      world.confirm = c[4];
      world.answer = function (op) {
        if (op === 'download' && c[3]) world.status = Object.assign({}, OFFER, { state: 'ready' });
        return { ok: true, state: world.status.state };
      };
      var clock = fakeTimers(1e12);
      var storage = fakeStorage();
      storage.setItem('ombrikUpdaterChecked', String(clock.now()));
      // Its download by itself already tried (and the offer still standing), so only the click downloads.
      storage.setItem(OmbrikUpdaterHome.AUTO_KEY, JSON.stringify(OmbrikUpdaterRules.remember(null, 'downloaded', '0.0.168')));
      var m = c[1] === 'home' ? mountHome(world, clock, storage, fakeWindow()) : mountBanner(world, clock, storage, fakeWindow(), null);
      return (m.home ? m.home.ready : m.banner.ready).then(settle).then(function () {
        world.calls.length = 0;
        document.getElementById(c[2]).click();
        return settle();
      }).then(settle).then(function () {
        t.equal(world.calls.filter(function (x) { return x !== 'updater_status'; }), c[5], c[0]);
        m.done();
      });
    });
  }, Promise.resolve());
});

pageTest.test('Shift-click on Check now shows the private channel; a change sends set-channel, then check', function (t) {
  var world = fakeShell(IDLE);
  world.info = { beta: false };
  var h = mountHome(world, fakeTimers(1e12), fakeStorage(), fakeWindow());
  var values = function () { return Array.prototype.map.call(h.q('#upd-channel').options, function (o) { return o.value; }); };
  return h.home.ready.then(settle).then(function () {
    t.equal(values(), ['beta', 'stable'], 'before');
    h.q('#upd-check').click();
    return settle();
  }).then(function () {
    t.equal(values(), ['beta', 'stable'], 'a plain click');
    h.q('#upd-check').dispatchEvent(new MouseEvent('click', { shiftKey: true, bubbles: true }));
    return settle();
  }).then(function () {
    t.equal(values(), ['beta', 'stable', 'beta-test'], 'after a Shift-click');
    world.calls.length = 0;
    h.q('#upd-channel').value = 'beta-test';
    h.q('#upd-channel').dispatchEvent(new Event('change'));
    return settle();
  }).then(function () {
    t.equal(world.calls.filter(function (c) { return c.indexOf('updater_status') < 0; }),
      ['set-channel {"channel":"beta-test"}', 'check {}'], 'calls');
    h.done();
  });
});

pageTest.test('an offered version downloads by itself once, also when another window checked, never after Later', function (t) {
  // [case, memory, another window's check a minute ago, downloads]
  var cases = [['first offer', null, false, ['download {}']], ['downloaded before', 'downloaded', false, []],
    ['put off', 'later', false, []], ["the panel's banner checked first", null, true, ['download {}']]];
  return cases.reduce(function (prev, c) {
    return prev.then(function () {
      var world = fakeShell(OFFER);
      world.info = { beta: false };
      var storage = fakeStorage();
      if (c[1]) storage.setItem(OmbrikUpdaterHome.AUTO_KEY, JSON.stringify(OmbrikUpdaterRules.remember(null, c[1], '0.0.168')));
      var clock = fakeTimers(1e12);
      if (c[2]) storage.setItem(OmbrikUpdaterRules.CHECKED_KEY, String(1e12 - 60000));
      var h = mountHome(world, clock, storage, fakeWindow());
      return h.home.ready.then(settle).then(function () {
        clock.advance(4000);
        return settle();
      }).then(function () {
        clock.advance(0);
        return settle();
      }).then(function () {
        t.equal(world.ops('check'), c[2] ? [] : ['check {}'], c[0] + ': the first check');
        t.equal(world.ops('download'), c[3], c[0] + ': download');
        h.done();
      });
    });
  }, Promise.resolve());
});

pageTest.test('a failed check is tried again 2 minutes later, after each failure, until one works', function (t) {
  var world = fakeShell(IDLE);
  world.info = { beta: false };
  var fails = 3;
  world.answer = function () { return fails-- > 0 ? { ok: false, error: 'error', state: 'error' } : { ok: true, state: 'idle' }; };
  var clock = fakeTimers(1e12);
  var h = mountHome(world, clock, fakeStorage(), fakeWindow());
  var seen = [];
  var step = function (ms) {
    return function () {
      clock.advance(ms);
      return settle().then(function () { seen.push(world.ops('check').length); });
    };
  };
  return h.home.ready.then(settle).then(step(4000)).then(step(119999)).then(step(1)).then(step(120000)).then(step(120000))
    .then(step(120000)).then(function () {
      t.equal(seen, [1, 1, 2, 3, 4, 4], 'checks');
      h.done();
    });
});

pageTest.test('two banners on one storage check once an hour; Home loaded again within 15 minutes checks none', function (t) {
  var world = fakeShell(IDLE);
  var clock = fakeTimers(1e12);
  var storage = fakeStorage();
  var w1 = fakeWindow();
  var a = mountBanner(world, clock, storage, w1, null);
  var b = mountBanner(world, clock, storage, fakeWindow(), null);
  var checks = function () { return world.ops('check').length; };
  var seen = [];
  return Promise.all([a.banner.ready, b.banner.ready]).then(settle).then(function () {
    seen.push(checks());  // no stamp yet: the first to look checks
    clock.advance(60000);
    return settle();
  }).then(function () {
    seen.push(checks());
    clock.advance(3600000 - 120000);  // a minute short of the hour
    return settle();
  }).then(function () {
    seen.push(checks());
    clock.advance(60000);
    return settle();
  }).then(function () {
    seen.push(checks());
    w1.focus();  // a minute after the last check
    return settle();
  }).then(function () {
    seen.push(checks());
    t.equal(seen, [1, 1, 1, 2, 2], 'checks');
    a.done();
    b.done();
    // Home, loaded 5 minutes after the last check: its first check waits for 15 minutes.
    clock.advance(5 * 60000);
    var h = mountHome(world, clock, storage, fakeWindow());
    return h.home.ready.then(settle).then(function () {
      clock.advance(4000);
      return settle();
    }).then(function () {
      t.equal(checks(), 2, 'Home checked none');
      h.done();
    });
  });
});

pageTest.test("the panel's banner fits the panel as it comes and goes", function (t) {
  var world = fakeShell(IDLE);
  var clock = fakeTimers(1e12);
  var fitTo = document.createElement('div');
  fitTo.style.cssText = 'display: inline-block; width: 250px;';
  document.body.appendChild(fitTo);
  var host = document.createElement('div');
  fitTo.appendChild(host);
  var b = OmbrikUpdaterBanner.mount({ invoke: world.invoke, document: document, host: host, page: 'panel', storage: fakeStorage(),
    now: clock.now, window: fakeWindow(), fit: fitTo, setInterval: clock.setInterval, clearInterval: clock.clearInterval });
  var fits = function () { return world.ops('panel_fit').length; };
  return b.ready.then(settle).then(function () {
    t.equal(fits(), 0, 'no banner, no fit');
    world.status = OFFER;
    clock.advance(15000);
    return settle();
  }).then(function () {
    t.assert(!!host.querySelector('#updater-banner-bar'), 'the banner shows');
    t.equal(fits(), 1, 'fitted as it came');
    t.equal(world.ops('note'), ['note {"what":"shown","page":"panel"}'], 'shown noted');
    clock.advance(15000);
    return settle();
  }).then(function () {
    t.equal(fits(), 1, 'the same banner fits nothing');
    world.status = IDLE;
    clock.advance(15000);
    return settle();
  }).then(function () {
    t.equal(fits(), 2, 'fitted as it went');
    b.stop();
    fitTo.remove();
  });
});

pageTest.test('a report of blanks starts no job; Not now and a sent crash report dismiss the crash', function (t) {
  var world = fakeShell(OFF);
  world.info = { beta: true, version: '0.0.167', commit: 'abcdef0123', crash: true, logo_pack_url: '', update_url: '', app_dir: '/a' };
  var clock = fakeTimers(1e12);
  var h = mountHome(world, clock, fakeStorage(), fakeWindow());
  return h.beta.ready.then(settle).then(function () {
    h.q('#beta-report-open').click();
    h.q('#beta-report-text').value = '  \n\t ';
    h.q('#beta-report-send').click();
    return settle();
  }).then(function () {
    t.equal(h.q('#beta-report-msg').textContent, 'Write a few words first.', 'refused');
    t.equal(world.ops('tool_start report'), [], 'no job');
    h.q('#beta-crash-no').click();
    return settle();
  }).then(function () {
    t.equal(world.ops('crash_dismiss'), ['crash_dismiss'], 'Not now');
    t.assert(h.q('#beta-crash').hidden, 'the offer goes');
    world.calls.length = 0;
    world.jobs.report = JSON.stringify({ done: true, ok: true, sent: true });
    h.q('#beta-crash-send').click();
    return t.waitFor(function () { return world.ops('crash_dismiss').length > 0; }, 5000, 'dismissed after sending');
  }).then(function () {
    t.equal(world.ops('tool_start report'), ['tool_start report'], 'the crash report');
    t.equal(h.q('#beta-crash-msg').textContent, 'Thanks: the report was sent.', 'said');
    h.done();
  });
});

pageTest.test('a refused old-path update says why in plain words and keeps its offer and address in view', function (t) {
  var refused = function (code) { return JSON.stringify({ done: true, ok: false, error: 'x', refused: code }); };
  var ok = JSON.stringify({ done: true, ok: true });
  // [name, the download's last line, run_update's answer, the download's line after it, what the card says]
  var cases = [
    ['no key', refused('no_key'), null, null, OmbrikUpdaterRules.refusal({ refused: 'no_key' })],
    ['not signed', refused('signature'), null, null, 'Not installed: the update is not signed by the Ombrik publisher.'],
    ['an old installer offered as new', refused('manifest'), null, null,
      'Not installed: the signed update is not the version the update feed announces.'],
    ['changed after its download', ok, false, refused('file'),
      'Not installed: the downloaded file is not the signed one. Download it again.'],
    ['an install that did not start', ok, false, ok, 'The installer did not start. Try again later.'],
    ['any other download failure', JSON.stringify({ done: true, ok: false, error: 'checksum' }), null, null,
      'The download did not work (checksum). Try again later.'],
  ];
  return cases.reduce(function (prev, c) {
    return prev.then(function () {
      var world = fakeShell(OFF);
      world.info = { beta: true, version: '0.0.167', commit: 'abcdef0123', crash: false, logo_pack_url: '',
        update_url: 'https://example.invalid/m.json', app_dir: '/a' };
      world.jobs.update = JSON.stringify({ done: true, ok: true, available: true, version: '0.0.170',
        url: 'https://feed.example/Ombrik-Beta-Setup', sha256: 's' });
      world.jobs.getupdate = c[1];
      var invoke = world.invoke;
      world.invoke = function (cmd, args) {
        if (cmd !== 'run_update') return invoke(cmd, args);
        world.calls.push(cmd);
        world.jobs.getupdate = c[3];
        return Promise.resolve(c[2]);
      };
      var clock = fakeTimers(1e12);
      var h = mountHome(world, clock, fakeStorage(), fakeWindow());
      return h.beta.ready.then(function () {
        return t.waitFor(function () { return !!h.q('#beta-legacy-get'); }, 5000, c[0] + ': offer shown');
      }).then(function () {
        h.q('#beta-legacy-get').click();
        return t.waitFor(function () { return h.q('#beta-legacy-msg').textContent === c[4]; }, 5000, c[0] + ': says why');
      }).then(function () {
        t.equal(world.ops('run_update').length, c[2] === null ? 0 : 1, c[0] + ': install asked');
        t.equal(h.q('#beta-legacy').hidden, false, c[0] + ': the offer stays');
        t.equal(h.q('#beta-legacy-from').textContent, 'Offered by: https://feed.example/Ombrik-Beta-Setup', c[0] + ': its address');
        t.equal(h.q('#beta-legacy-get').disabled, false, c[0] + ': can be tried again');
        h.done();
      });
    });
  }, Promise.resolve());
});
