// modules: runtime/theme.js runtime/colors_shared.js table/columns_shared.js runtime/registry_shared.js runtime/cells_shared.js runtime/flags_shared.js table/table_features.js relative/relative_features.js table/table_logic.js relative/relative_logic.js relative/relative_demo.js standings/standings_features.js standings/standings_logic.js standings/standings_demo.js runtime/logos_shared.js table/grid_pick.js table/grid_render.js table/table_render.js relative/relative_render.js table/table_session.js relative/relative_session.js standings/standings_session.js settings/settings_migrate.js newview/newview.js newview/newview_colors.js
// The New view's Colors page in the engine we ship, in a stand-in window that offers the
// app's calls over fake shell sections: the picker's hex field, Escape after three
// changes, a change back to the saved colour, fixed and editable parts of the previews.

// The app's calls the page uses, over sections that save as the shell does (null
// removes a key); every save and message is recorded.
function fakeApp(sections) {
  var app = {
    pages: {}, saves: [], said: [], theme: sections.theme || {},
    read: function (name) { return Promise.resolve(JSON.parse(JSON.stringify(sections[name] || {}))); },
    save: function (name, keys) {
      app.saves.push({ name: name, keys: JSON.parse(JSON.stringify(keys)) });
      var next = Object.assign({}, sections[name]);
      Object.keys(keys).forEach(function (k) { if (keys[k] === null) delete next[k]; else next[k] = keys[k]; });
      sections[name] = next;
      return Promise.resolve(true);
    },
    say: function (ok, text) { app.said.push([ok, text]); },
    invoke: function (cmd, args) {
      if (cmd === 'save_section') return app.save(args.name, JSON.parse(args.json)).then(function () { return { ok: true }; });
      return Promise.resolve(cmd === 'read_logo' ? '' : null);
    }
  };
  return app;
}

// The page drawn into a fresh area (the last one left first, as the app does); resolves
// when both previews are drawn.
var shown = null;
function open(sections) {
  if (shown) shown.leave();
  var old = document.getElementById('nvc-under-test');
  if (old) old.remove();
  var area = document.createElement('div');
  area.id = 'nvc-under-test';
  area.style.cssText = 'position:absolute;left:0;top:0;width:1300px;background:#12151d;color:#e8ebf2;z-index:5';
  document.body.appendChild(area);
  var app = fakeApp(sections);
  window.OmbrikNewViewColors.install(app);
  var page = app.pages.colors;
  shown = page;
  return pageTest.styles(['table/grid_panel.css', 'newview/newview_colors.css']).then(function () {
    return page.draw(area, app);
  }).then(function () {
    return pageTest.waitFor(function () { return panel('relative') && panel('standings'); }, 10000, 'both previews');
  }).then(function () { return { app: app, page: page, area: area }; });
}

function panel(kind) { return document.querySelector('#nvc-stage-' + kind + ' .rv-panel'); }
function shownVar(kind, token) { return getComputedStyle(panel(kind)).getPropertyValue('--c-' + token).trim(); }
function key(k, on) { (on || document.activeElement || document).dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })); }
function click(node) { node.dispatchEvent(new MouseEvent('click', { bubbles: true })); }
function typeHex(text) {
  var f = document.getElementById('nvc-hex');
  f.value = text;
  f.dispatchEvent(new Event('input', { bubbles: true }));
}
function themeSaves(app) { return app.saves.filter(function (s) { return s.name === 'theme'; }); }

pageTest.test('the hex field records six digits and previews them, three record nothing; Apply saves the classic patch', function (t) {
  return open({ theme: {} }).then(function (o) {
    var saved = shownVar('relative', 'accent');
    click(document.getElementById('nvc-sw-main-accent'));
    t.assert(document.getElementById('nvc-picker'), 'the picker is open');
    t.equal(document.querySelector('.nvc-picker-title').textContent, 'Accent');
    typeHex('33d');
    t.equal(o.page.picker().changes, [], 'three digits');
    t.equal(shownVar('relative', 'accent'), saved, 'preview after three digits');
    typeHex('33d6ff');
    t.equal(o.page.picker().changes, [{ target: { main: 'accent' }, color: '#33D6FF' }]);
    t.equal([shownVar('relative', 'accent'), shownVar('standings', 'accent')], ['#33D6FF', '#33D6FF']);
    t.equal(document.getElementById('nvc-cmp-new').textContent, '#33D6FF');
    t.equal(themeSaves(o.app), [], 'nothing saved before Apply');
    key('Enter', document.getElementById('nvc-hex'));
    return pageTest.waitFor(function () { return o.app.said.length; }, 5000, 'the message').then(function () {
      t.equal(themeSaves(o.app).map(function (s) { return s.keys; }), [window.OmbrikTheme.setMain({}, 'accent', '#33D6FF').patch]);
      t.equal(o.app.said, [[true, 'Saved. Every overlay updates.']]);
      t.assert(!document.getElementById('nvc-picker'), 'the picker closed');
      t.equal(shownVar('relative', 'accent'), '#33D6FF', 'the saved theme is drawn');
    });
  });
});

pageTest.test('Escape after three changes saves nothing and draws the saved theme again', function (t) {
  return open({ theme: { active: 'dark' } }).then(function (o) {
    var header = document.querySelector('#nvc-stage-relative .rv-head');
    t.equal(header.getAttribute('data-ct'), 'bar accent bar_text divider');
    var before = ['bar', 'accent', 'bar_text'].map(function (k) { return shownVar('relative', k); });
    click(header);
    t.equal(document.querySelector('.nvc-picker-sub').textContent, 'Header bar');
    t.equal(Array.prototype.map.call(document.querySelectorAll('.nvc-target'), function (b) { return b.textContent; }),
      ['Header and footer', 'Accent', 'Header and footer text', 'Dividers between rows']);
    ['#101010', '#202020', '#303030'].forEach(function (c, i) {
      click(document.getElementById('nvc-target-' + i));
      typeHex(c);
    });
    t.equal(o.page.picker().changes.length, 3);
    t.equal(['bar', 'accent', 'bar_text'].map(function (k) { return shownVar('relative', k); }), ['#101010', '#202020', '#303030']);
    key('Escape');
    t.assert(!document.getElementById('nvc-picker'), 'the picker closed');
    t.equal(['bar', 'accent', 'bar_text'].map(function (k) { return shownVar('relative', k); }), before);
    t.equal(o.app.saves, []);
  });
});

pageTest.test('a colour changed and changed back saves nothing on Apply', function (t) {
  return open({ theme: { active: 'dark' } }).then(function (o) {
    click(document.getElementById('nvc-sw-panel-dim'));
    var current = document.getElementById('nvc-cmp-current').textContent;
    typeHex('#123456');
    typeHex(current);
    click(document.getElementById('nvc-apply'));
    t.assert(!document.getElementById('nvc-picker'), 'the picker closed');
    return Promise.resolve().then(function () {
      t.equal(o.app.saves, []);
      t.equal(o.app.said, []);
    });
  });
});

pageTest.test('a fixed part opens no picker; an editable one opens its colours, main ones as main colours', function (t) {
  var rel = { features: { col_flag: true, col_tyre: true } };
  return open({ theme: {}, relative: rel }).then(function () {
    var stage = document.getElementById('nvc-stage-relative');
    var fixed = stage.querySelector('[data-fixed]');
    t.assert(fixed, 'the preview draws a fixed part');
    fixed.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    var label = fixed.getAttribute('data-cl').replace(' (not editable)', '');
    t.equal(document.getElementById('nvc-caption').textContent, label + ': matches iRacing, not editable');
    click(fixed);
    t.assert(!document.getElementById('nvc-picker'), 'no picker for a fixed part');
    stage.dispatchEvent(new MouseEvent('mouseleave'));
    t.equal(document.getElementById('nvc-caption').textContent, 'Click a color in a preview to change it.');

    var row = stage.querySelector('[data-ct="bg divider text"]');
    t.assert(row, 'a plain row');
    row.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    t.equal(document.getElementById('nvc-caption').textContent, 'Row: click to change its colors');
    click(row);
    t.assert(document.getElementById('nvc-picker'), 'the picker is open');
    t.equal(document.querySelector('.nvc-picker-title').textContent, 'Background');
    t.equal(document.querySelector('.nvc-picker-sub').textContent, 'Row');
    t.equal(Array.prototype.map.call(document.querySelectorAll('.nvc-target'), function (b) { return b.textContent; }),
      ['Background', 'Dividers between rows', 'Text']);
    key('Escape');
  });
});
