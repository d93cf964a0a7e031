// modules: runtime/theme.js settings/settings_tabs.js
// The settings tab bar on a page: what a click on a tab asks the shell, the way back by
// plain navigation, the dialog for changes not applied yet, and the dots.

function memoryStorage() {
  var items = {};
  return {
    getItem: function (k) { return Object.prototype.hasOwnProperty.call(items, k) ? items[k] : null; },
    setItem: function (k, v) { items[k] = String(v); }
  };
}

// A bar on its own host with a recording shell; `answer` is what open_settings_page gives
// (a value, or an Error to reject with).
function mountBar(opts) {
  var o = opts || {};
  var host = document.createElement('div');
  document.body.appendChild(host);
  var calls = [];
  var went = [];
  var state = o.state || { overlays: [] };
  var m = window.OmbrikTabs.mount({
    current: o.current || 'home',
    host: host,
    pending: o.pending,
    storage: o.storage || memoryStorage(),
    sessionStorage: memoryStorage(),
    invoke: function (name, args) {
      calls.push([name, args]);
      if (o.answer instanceof Error) return Promise.reject(o.answer);
      return Promise.resolve(o.answer);
    },
    go: function (page) { went.push(page); },
    state: function () { return Promise.resolve(state); },
    theme: function () { return Promise.resolve(o.theme || {}); },
    setInterval: function () { return 0; },
    clearInterval: function () {}
  });
  return {
    m: m, calls: calls, went: went, host: host,
    tab: function (name) { return document.getElementById('ovtab-' + name); },
    done: function () { m.stop(); host.remove(); }
  };
}

function settle() { return new Promise(function (r) { setTimeout(r, 0); }); }

pageTest.test('the current tab does nothing and asks the shell nothing', function (t) {
  var b = mountBar({ current: 'fuel', answer: true });
  t.equal(b.tab('fuel').getAttribute('aria-selected'), 'true');
  b.tab('fuel').click();
  return settle().then(function () {
    t.equal(b.calls, []);
    t.equal(b.went, []);
    b.done();
  });
});

pageTest.test('a tab asks the shell; a false answer or a failure falls back to navigation', function (t) {
  var storage = memoryStorage();
  var yes = mountBar({ answer: true, storage: storage });
  var no = null;
  var broken = null;
  return yes.m.request('relative').then(function (went) {
    t.equal(went, true);
    t.equal(yes.calls, [['open_settings_page', { name: 'relative' }]]);
    t.equal(yes.went, []);
    t.equal(storage.getItem('ombrik.settings.tab'), 'relative');
    yes.done();
    no = mountBar({ answer: false });
    no.tab('standings').click();
    return t.waitFor(function () { return no.went.length === 1; }, 5000, 'navigation');
  }).then(function () {
    t.equal(no.went, ['standings_settings.html']);
    no.done();
    broken = mountBar({ answer: new Error('Command open_settings_page not found') });
    return broken.m.request('streaming');
  }).then(function () {
    t.equal(broken.went, ['streaming_settings.html']);
    broken.done();
  });
});

pageTest.test('changes not applied yet: Apply, Discard, Cancel and Escape', function (t) {
  var log = [];
  var pending = {
    has: function () { return true; },
    apply: function () { log.push('apply'); return Promise.resolve(); },
    discard: function () { log.push('discard'); }
  };
  var b = mountBar({ current: 'fuel', answer: true, pending: pending });
  function dialog() { return document.querySelector('.ombrik-tabs-dialog'); }
  var first = b.m.request('relative');
  t.assert(dialog(), 'the dialog is shown');
  t.equal(dialog().querySelector('p').textContent, 'You have changes that are not applied yet.');
  t.assert(document.activeElement === document.getElementById('ombrik-tabs-apply'), 'Apply has the focus');
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  return first.then(function (went) {
    t.equal(went, false);
    t.assert(dialog() === null, 'Escape closed it');
    t.equal(log, []);
    t.equal(b.calls, []);
    var second = b.m.request('relative');
    document.getElementById('ombrik-tabs-cancel').click();
    return second;
  }).then(function (went) {
    t.equal(went, false);
    t.equal(b.calls, []);
    var third = b.m.request('relative');
    document.getElementById('ombrik-tabs-discard').click();
    return third;
  }).then(function (went) {
    t.equal(went, true);
    t.equal(log, ['discard']);
    t.equal(b.calls, [['open_settings_page', { name: 'relative' }]]);
    var fourth = b.m.request('delta');
    document.getElementById('ombrik-tabs-apply').click();
    return fourth;
  }).then(function () {
    t.equal(log, ['discard', 'apply']);
    t.equal(b.calls[1], ['open_settings_page', { name: 'delta' }]);
    b.done();
  });
});

pageTest.test('dots follow the running overlays and Ask the Engineer comes and goes', function (t) {
  var b = mountBar({ state: { overlays: [{ name: 'fuel', state: 'running' }, { name: 'flag', state: 'stopped' },
    { name: 'ask_engineer', state: 'restarting' }] } });
  return b.m.poll().then(function () {
    var fuel = b.tab('fuel').querySelector('.dot');
    t.equal([fuel.classList.contains('on'), fuel.title], [true, 'Fuel is on']);
    t.equal(b.tab('flag').querySelector('.dot').title, 'Flag is off');
    t.assert(b.tab('ask_engineer'), 'the Ask the Engineer tab is there');
    t.assert(b.tab('ask_engineer').nextElementSibling === b.tab('streaming'), 'right before Streaming');
    t.equal(b.tab('home').style.order, '0', 'Home shows first');
    t.assert(Number(b.tab('abs').style.order) < Number(b.tab('battle').style.order), 'ABS before Battle Card');
    b.m.bar.remove();
    b.done();
  });
});

pageTest.test('Ctrl+Tab on Home goes to the remembered tab, else the first overlay', function (t) {
  var storage = memoryStorage();
  storage.setItem('ombrik.settings.tab', 'wind');
  var b = mountBar({ answer: true, storage: storage });
  t.assert(b.tab('wind').classList.contains('remembered'), 'the remembered tab is outlined');
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', ctrlKey: true, bubbles: true }));
  return t.waitFor(function () { return b.calls.length === 1; }, 5000, 'a request').then(function () {
    t.equal(b.calls[0], ['open_settings_page', { name: 'wind' }]);
    b.done();
    var fresh = mountBar({ answer: true });
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', ctrlKey: true, bubbles: true }));
    return t.waitFor(function () { return fresh.calls.length === 1; }, 5000, 'a request').then(function () {
      t.equal(fresh.calls[0], ['open_settings_page', { name: 'relative' }]);
      fresh.done();
    });
  });
});

pageTest.test('the bar takes its colours from each new theme text, and works out the same text only once', function (t) {
  var text = '';
  var resolved = 0;
  var host = document.createElement('div');
  document.body.appendChild(host);
  var m = window.OmbrikTabs.mount({
    current: 'home',
    host: host,
    storage: memoryStorage(),
    sessionStorage: memoryStorage(),
    invoke: function (name) { return Promise.resolve(name === 'read_section' ? text : '{"overlays":[]}'); },
    themeModule: { resolve: function (th) { resolved += 1; return window.OmbrikTheme.resolve(th); } },
    setInterval: function () { return 0; },
    clearInterval: function () {}
  });
  var cases = [
    { step: 'a theme', text: '{"colors":{"accent":"#112233"}}', resolved: 1, accent: '#112233' },
    { step: 'the same text again', text: '{"colors":{"accent":"#112233"}}', resolved: 1, accent: '#112233' },
    { step: 'another accent', text: '{"colors":{"accent":"#445566"}}', resolved: 2, accent: '#445566' },
    { step: 'the first text back', text: '{"colors":{"accent":"#112233"}}', resolved: 3, accent: '#112233' }
  ];
  return cases.reduce(function (p, c) {
    return p.then(function () {
      text = c.text;
      return m.paint();
    }).then(function () {
      t.equal(resolved, c.resolved, c.step + ': worked out');
      t.assert(m.bar.getAttribute('style').indexOf('--tabs-accent:' + c.accent) >= 0, c.step + ': accent');
    });
  }, settle()).then(function () { m.stop(); host.remove(); });
});
