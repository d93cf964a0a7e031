// modules: runtime/theme.js table/columns_shared.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js table/table_features.js relative/relative_features.js table/table_logic.js relative/relative_logic.js relative/relative_demo.js runtime/logos_shared.js table/grid_pick.js table/grid_render.js table/table_render.js relative/relative_render.js table/table_session.js relative/relative_session.js settings/settings_tabs.js runtime/keys_shared.js settings/core_note.js home/home_rules.js panel/panel_logic.js newview/newview.js newview/newview_app.js newview/newview_when.js newview/newview_pages.js newview/newview_overlay.js newview/newview_phase3.js newview/newview_preview.js newview/newview_overlay_page.js runtime/i18n.js
// The Relative's page in the New view window, with the real registry and grid and a
// shell held in memory: one control per switch and number, a typed size saved with its
// switch off, the column drag, and a search hit flashing its control.

function memoryStore() {
  var m = {};
  return {
    getItem: function (k) { return Object.prototype.hasOwnProperty.call(m, k) ? m[k] : null; },
    setItem: function (k, v) { m[k] = String(v); }
  };
}

// The sections in memory; every save_section is recorded.
function fakeShell(sections) {
  var shell = { sections: sections, saves: [] };
  shell.invoke = function (cmd, args) {
    switch (cmd) {
      case 'read_section': return Promise.resolve(JSON.stringify(shell.sections[args.name] || {}));
      case 'save_section': {
        var body = JSON.parse(args.json);
        shell.saves.push({ name: args.name, body: body });
        shell.sections[args.name] = Object.assign({}, shell.sections[args.name], body);
        return Promise.resolve(JSON.stringify({ ok: true }));
      }
      case 'get_state': return Promise.resolve(JSON.stringify({ version: '1', engineer: { on: false }, overlays: [], settings: {} }));
      case 'newview_goto_take': return Promise.resolve('');
      case 'panel_state': return Promise.resolve(JSON.stringify(shell.panel || { overlays: [] }));
      default: return Promise.resolve(null);
    }
  };
  shell.layout = function () { return shell.saves.filter(function (s) { return s.name === 'relative'; }); };
  return shell;
}

function openRelative(t, sections) {
  var shell = fakeShell(Object.assign({ newview: { on: true } }, sections));
  var host = document.createElement('div');
  host.style.cssText = 'width: 1200px; height: 760px; position: relative;';
  document.body.appendChild(host);
  return window.OmbrikNewViewApp.start({
    invoke: shell.invoke, document: document, window: window, host: host, local: memoryStore(), session: memoryStore(),
    feed: { frame: function () { return null; }, setPort: function () {}, start: function () {}, close: function () {} },
    navigate: function () {}, load: function () { return Promise.resolve(false); },
    installs: [window.OmbrikNewViewPages, window.OmbrikNewViewWhen, window.OmbrikNewViewOverlayPage]
  }).then(function (app) {
    t.assert(app, 'the window started');
    app.go('ov:relative');
    return t.waitFor(function () { return document.getElementById('nvo-list-content'); }, 10000, 'the page drawn').then(function () {
      return { app: app, shell: shell, close: function () { app.leave(); host.remove(); } };
    });
  });
}

pageTest.test('each switch and number has one control, and the preview draws the sample', function (t) {
  return openRelative(t, {}).then(function (p) {
    var RF = window.RelativeFeatures;
    var when = window.OmbrikNewViewOverlay.WHEN8;
    var ids = RF.FEATURES.map(function (f) { return f.id; }).concat(Object.keys(RF.NUMBERS))
      .filter(function (id) { return when.indexOf(id) < 0; });
    var wrong = ids.filter(function (id) { return document.querySelectorAll('#nvo-' + id).length !== 1; });
    t.equal(wrong, []);
    t.assert(document.querySelectorAll('#nvo-panel .rv-body > *').length > 0, 'the sample rows are drawn');
    t.equal(document.querySelector('#nvo-row-visible .nvo-name').textContent, 'On');
    p.close();
  });
});

pageTest.test('typing 120 into the overlay size saves it with "Use app overlay size" off', function (t) {
  return openRelative(t, {}).then(function (p) {
    var box = document.getElementById('nvo-size_pct');
    box.value = '120';
    box.dispatchEvent(new Event('change'));
    return t.waitFor(function () { return p.shell.layout().length === 1; }, 5000, 'one save').then(function () {
      var body = p.shell.layout()[0].body;
      t.equal([body.size_pct, body.features.use_general_size], [120, false]);
      return t.waitFor(function () {
        var sw = document.getElementById('nvo-use_general_size');
        return sw && sw.checked === false;
      }, 5000, 'the switch drawn off');
    }).then(function () { p.close(); });
  });
});

function pointer(type, target, y) {
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, clientX: 10, clientY: y, button: 0, pointerId: 1 }));
}

function shownRows() { return Array.prototype.slice.call(document.querySelectorAll('#nvo-list-content .nvo-item.on')); }
function middle(el) { var r = el.getBoundingClientRect(); return r.top + r.height / 2; }

pageTest.test('a column dropped where it was saves nothing; dropped below the last shown column it goes last', function (t) {
  var p;
  return openRelative(t, {}).then(function (opened) {
    p = opened;
    var rows = shownRows();
    var first = rows[0];
    var handle = first.querySelector('.nvo-handle');
    // Down by less than half a row: it lands before the second row, where it was.
    pointer('pointerdown', handle, middle(first));
    pointer('pointermove', document, middle(first) + 8);
    pointer('pointerup', document, middle(first) + 8);
    // A move of 3 pixels or less is no drag.
    var last = rows[rows.length - 1];
    pointer('pointerdown', handle, middle(first));
    pointer('pointermove', document, middle(first) + 3);
    pointer('pointerup', document, last.getBoundingClientRect().bottom + 20);
    // Escape during a drag.
    pointer('pointerdown', handle, middle(first));
    pointer('pointermove', document, last.getBoundingClientRect().bottom + 20);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    pointer('pointerup', document, last.getBoundingClientRect().bottom + 20);
    t.equal(p.shell.layout(), []);

    var id = first.getAttribute('data-id');
    var startY = middle(first);
    pointer('pointerdown', handle, startY);
    pointer('pointermove', document, last.getBoundingClientRect().bottom + 20);
    pointer('pointerup', document, last.getBoundingClientRect().bottom + 20);
    return t.waitFor(function () { return p.shell.layout().length === 1; }, 5000, 'one reorder').then(function () {
      var shown = window.RelativeFeatures.shownIds(p.shell.layout()[0].body, 'content');
      t.equal(shown[shown.length - 1], id);
      return t.waitFor(function () {
        var now = shownRows();
        return now.length && now[now.length - 1].getAttribute('data-id') === id;
      }, 5000, 'the list redrawn');
    });
  }).then(function () { p.close(); });
});

pageTest.test('a search hit for an Advanced setting opens its page and Advanced, and flashes it', function (t) {
  return openRelative(t, {}).then(function (p) {
    p.app.go('home');
    var NV = window.OmbrikNewView;
    var index = NV.searchIndex({ overlays: p.app.overlays(), registry: p.app.registry });
    var hit = NV.search(index, 'row divider thickness').filter(function (e) { return e.page === 'ov:relative'; })[0];
    t.assert(hit, 'the Relative\'s divider thickness is found');
    p.app.go(hit.page, hit.target);
    return t.waitFor(function () {
      var row = document.getElementById('nvo-row-divider_px');
      return row && row.classList.contains('nv-flash');
    }, 5000, 'the row flashed').then(function () {
      t.equal(document.getElementById('nvo-adv').open, true);
      t.equal(document.activeElement && document.activeElement.id, 'nvo-divider_px');
      p.close();
    });
  });
});

// What is left in English on a Spanish page: texts and translated attributes of the
// controls and the preview caption that are no catalogue value, skipping the registry's
// own names and descriptions (translated with the classic pages, not here) and the
// overlay's name.
function englishLeft(values, own) {
  var out = [];
  function check(s) {
    var x = String(s || '').trim();
    if (/[A-Za-z]{2}/.test(x) && !values[x] && !own[x]) out.push(x);
  }
  ['#nvo-left', '.nvo-caption'].forEach(function (sel) {
    var root = document.querySelector(sel);
    var walk = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    while (walk.nextNode()) if (!walk.currentNode.parentNode.closest('[data-noi18n]')) check(walk.currentNode.nodeValue);
    root.querySelectorAll('[title], [placeholder], [aria-label]').forEach(function (el) {
      ['title', 'placeholder', 'aria-label'].forEach(function (a) { if (el.hasAttribute(a)) check(el.getAttribute(a)); });
    });
  });
  return out.filter(function (x, i) { return out.indexOf(x) === i; });
}

function readJson(url) {
  return new Promise(function (resolve, reject) {
    var x = new XMLHttpRequest();
    x.open('GET', url);
    x.onload = function () { resolve(JSON.parse(x.responseText)); };
    x.onerror = function () { reject(new Error(url)); };
    x.send();
  });
}

pageTest.test('in Spanish the page shows its own texts in Spanish, with a live frame too', function (t) {
  var I = window.OmbrikI18n;
  var values = {};
  var own = { Relative: 1 };
  var race = { type: 'frame', session: { session_type: 'Race' }, player_mode: 'in_car' };
  I.start({ window: window, document: document, location: { search: '?lang=es', protocol: 'ombrik:' } });
  return readJson('ombrik://localhost/i18n/es.json').then(function (es) {
    Object.keys(es).forEach(function (k) { values[es[k] || k] = 1; });
    var RF = window.RelativeFeatures;
    function mine(s) { own[s] = 1; own[I.t(s)] = 1; }
    return I.setLang('es').then(function (lang) {
      t.equal(lang, 'es');
      RF.FEATURES.forEach(function (f) { mine(f.name); mine(f.description); });
      Object.keys(RF.NUMBERS).forEach(function (k) { mine(RF.NUMBERS[k].name); });
    });
  }).then(function () {
    return openRelative(t, { relative: { features: { column_names: true } } });
  }).then(function (p) {
    document.getElementById('nvo-adv').open = true;
    t.equal(englishLeft(values, own), [], 'without a session');
    p.app.frame = function () { return race; };
    p.shell.panel = { overlays: [{ name: 'relative', enabled: true, real: 'on', why: '' }] };
    return t.waitFor(function () {
      p.app.pages['ov:relative'].tick();
      return /Carrera/.test(document.getElementById('nvo-status').textContent) &&
        /en el coche/.test(document.getElementById('nvo-panel-line').textContent);
    }, 5000, 'the status and the panel line with the place').then(function () {
      t.equal(englishLeft(values, own), [], 'with a live frame');
      t.equal(document.querySelector('#nvo-panel-line .nvo-panel-text').textContent,
        'Panel de overlays \u00b7 Visible ahora en el coche (regla de la app)');
      p.close();
    });
  }).then(function () { return I.setLang('en'); }, function (e) { return I.setLang('en').then(function () { throw e; }); });
});
