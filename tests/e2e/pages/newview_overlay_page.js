// modules: theme.js columns_shared.js registry_shared.js colors_shared.js cells_shared.js flags_shared.js relative_features.js relative_logic.js relative_demo.js logos_shared.js grid_pick.js grid_render.js relative_render.js relative_session.js panel_logic.js newview.js newview_overlay.js newview_phase3.js newview_preview.js newview_overlay_page.js
// The Relative's page of the New view with the real registry and grid: one control per
// switch and number, a typed size saved with its switch off, and the column drag.

function h(tag, o, kids) {
  var el = document.createElement(tag);
  var a = o || {};
  if (a.id) el.id = a.id;
  if (a.cls) el.className = a.cls;
  if (a.text !== undefined) el.textContent = String(a.text);
  if (a.type) el.type = a.type;
  if (a.title) el.title = a.title;
  if (a.value !== undefined) el.value = a.value;
  if (a.attrs) Object.keys(a.attrs).forEach(function (k) { el.setAttribute(k, a.attrs[k]); });
  if (a.on) Object.keys(a.on).forEach(function (k) { el.addEventListener(k, a.on[k]); });
  (kids || []).forEach(function (k) { if (k) el.appendChild(typeof k === 'string' ? document.createTextNode(k) : k); });
  return el;
}

// The app with the sections behind it: a plan lays its bodies over them and is recorded.
function fakeApp(sections) {
  var NV = window.OmbrikNewView;
  var app = {
    pages: {}, state: { settings: {}, overlays: [] }, theme: {}, document: document, h: h, plans: [],
    invoke: function (cmd) { return Promise.resolve(cmd === 'panel_state' ? { overlays: [] } : ''); },
    read: function (name) { return Promise.resolve(JSON.parse(JSON.stringify(sections[name] || {}))); },
    plan: function (saves) {
      app.plans.push(JSON.parse(JSON.stringify(saves)));
      saves.forEach(function (s) { sections[s.section] = Object.assign({}, sections[s.section], s.body); });
      return Promise.resolve(true);
    },
    say: function () {}, frame: function () { return null; }, go: function () {},
    registry: function (name) {
      var o = NV.overlay(name);
      return o && window[o.features] ? window[o.features] : null;
    },
    listed: function () { return true; },
    toggle: function (on, onChange, opts) {
      var i = h('input', { type: 'checkbox', id: opts && opts.id, cls: 'nv-switch' });
      i.checked = on === true;
      i.addEventListener('change', function () { onChange(i.checked, i); });
      return i;
    }
  };
  return app;
}

function openRelative(t, sections) {
  var area = h('div', { cls: 'nv-page' });
  area.style.cssText = 'width: 1100px; height: 700px; overflow-y: auto; position: relative;';
  document.body.appendChild(area);
  var app = fakeApp(sections);
  window.OmbrikNewViewOverlayPage.install(app);
  var page = app.pages['ov:relative'];
  page.draw(area, app);
  return t.waitFor(function () { return document.getElementById('nvo-list-content'); }, 10000, 'the page drawn').then(function () {
    return { app: app, area: area, close: function () { page.leave(app); area.remove(); } };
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
    return t.waitFor(function () { return p.app.plans.length === 1; }, 5000, 'one plan').then(function () {
      var saves = p.app.plans[0];
      t.equal(saves.length, 1);
      t.equal([saves[0].section, saves[0].body.size_pct, saves[0].body.features.use_general_size], ['relative', 120, false]);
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
    t.equal(p.app.plans, []);

    var id = first.getAttribute('data-id');
    var startY = middle(first);
    pointer('pointerdown', handle, startY);
    pointer('pointermove', document, last.getBoundingClientRect().bottom + 20);
    pointer('pointerup', document, last.getBoundingClientRect().bottom + 20);
    return t.waitFor(function () { return p.app.plans.length === 1; }, 5000, 'one reorder').then(function () {
      var shown = window.RelativeFeatures.shownIds(p.app.plans[0][0].body, 'content');
      t.equal(shown[shown.length - 1], id);
      return t.waitFor(function () {
        var now = shownRows();
        return now.length && now[now.length - 1].getAttribute('data-id') === id;
      }, 5000, 'the list redrawn');
    });
  }).then(function () { p.close(); });
});
