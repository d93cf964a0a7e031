// modules: runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js trackmap/trackmap_features.js trackmap/trackmap_logic.js trackmap/trackmap_names.js trackmap/trackmap_demo.js trackmap/trackmap_render.js trackmap/trackmap_session.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js trackmap/trackmap_settings.js
// The Track Map's settings page on the shared settings page, with a stand-in shell: a
// size slider saves only its own key and the driver's marker size, at most every 120 ms;
// a picture is checked before it is stored, then becomes the marker; Remove brings the
// Dot back.

function mount(sections) {
  var host = document.createElement('div');
  host.id = 'tm-test-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var shell = pageTest.settingsShell(sections || {});
  var calls = [];
  var invoke = function (cmd, args) {
    calls.push({ cmd: cmd, args: args, at: performance.now() });
    if (cmd === 'trackmap_logo_save') return Promise.resolve({ ok: true });
    return shell.invoke(cmd, args);
  };
  var api = TrackMapSettings.mount(OmbrikSettingsPage, {
    rootId: host.id, invoke: invoke, tabBar: false, WebSocket: function () { this.close = function () {}; },
    setInterval: function () { return 0; }, clearInterval: function () {},
    storage: { getItem: function () { return null; }, setItem: function () {} }
  });
  return pageTest.styles(['runtime/theme.css', 'trackmap/trackmap.css', 'settings/settings_shared.css']).then(function () {
    return api.ready;
  }).then(function () {
    return {
      api: api, shell: shell, host: host, q: function (s) { return host.querySelector(s); },
      named: function (cmd) { return calls.filter(function (c) { return c.cmd === cmd; }); },
      message: function () { var m = host.querySelector('.rs-message'); return m ? m.textContent : ''; },
      stop: function () { api.stop(); host.remove(); }
    };
  });
}

function drag(range, values) {
  values.forEach(function (v) {
    range.value = String(v);
    range.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function pick(p, file) {
  var input = p.q('#tm-logo-file');
  var dt = new DataTransfer();
  dt.items.add(file);
  input.files = dt.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
}

pageTest.test('a size slider saves only its key and the marker size, at most every 120 ms', function (t) {
  // An older section: the driver's marker size comes from the old multiple, 160 %.
  return mount({ trackmap: { dot_size_pct: 100, my_marker_pct: 160, marker: 'arrow' } }).then(function (p) {
    var range = p.q('#tm-range-dot_size_pct');
    t.assert(range, 'the car size slider');
    var values = [];
    for (var v = 101; v <= 140; v++) values.push(v);
    var i = 0;
    return t.waitFor(function () {
      drag(range, [values[i]]);
      i += 1;
      return i >= values.length;
    }, 30000, 'the drag').then(function () {
      return t.waitFor(function () {
        var s = p.shell.saves('trackmap');
        return s.length && s[s.length - 1].dot_size_pct === 140;
      }, 10000, 'the last value saved');
    }).then(function () {
      var saves = p.named('save_section').filter(function (c) { return c.args.name === 'trackmap'; });
      saves.forEach(function (c) {
        t.equal(Object.keys(JSON.parse(c.args.json)).sort(), ['dot_size_pct', 'my_car_size_pct'], 'only the slider and the marker size');
        t.equal(JSON.parse(c.args.json).my_car_size_pct, 160, 'the driver marker keeps its size');
      });
      for (var k = 1; k < saves.length; k++) t.assert(saves[k].at - saves[k - 1].at >= 110, 'saves spaced: ' + (saves[k].at - saves[k - 1].at));
      t.assert(saves.length < values.length, 'fewer saves than moves: ' + saves.length);
      t.equal(p.shell.sections.trackmap.marker, 'arrow', 'the rest of the section stays');
      p.stop();
    });
  });
});

pageTest.test('a picture is checked, stored under a clean name and becomes the marker; Remove brings the Dot back', function (t) {
  return mount({ trackmap: { marker: 'dot' } }).then(function (p) {
    pick(p, new File([new Uint8Array(2 * 1024 * 1024 + 1)], 'big.png', { type: 'image/png' }));
    return t.waitFor(function () { return p.message() === 'That picture is bigger than 2 MB.'; }, 3000, 'the size refusal').then(function () {
      pick(p, new File([new Uint8Array([71, 73, 70])], 'anim.gif', { type: 'image/gif' }));
      return t.waitFor(function () { return p.message() === 'Pick a PNG (transparency is kept) or a JPG picture.'; }, 3000, 'the type refusal');
    }).then(function () {
      t.equal(p.named('trackmap_logo_save').length, 0, 'nothing stored');
      pick(p, new File([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10])], 'My Helmet!.v2.PNG', { type: 'image/png' }));
      return t.waitFor(function () { return p.message() === 'Logo saved. It is your marker on the map.'; }, 3000, 'the save');
    }).then(function () {
      var call = p.named('trackmap_logo_save')[0].args;
      t.equal(call.name, 'My Helmetv2.png');
      t.equal(call.dataUrl, 'data:image/png;base64,iVBORw0KGgo=');
      t.equal([p.shell.sections.trackmap.logo_name, p.shell.sections.trackmap.marker], ['My Helmetv2.png', 'logo']);
      t.equal(p.q('#tm-logo-name').textContent, 'My Helmetv2.png');
      p.q('#tm-logo-remove').click();
      return t.waitFor(function () { return p.message() === 'Logo removed.'; }, 3000, 'the removal');
    }).then(function () {
      t.equal(p.named('trackmap_logo_save')[1].args, { name: 'My Helmetv2.png', dataUrl: '' });
      t.equal([p.shell.sections.trackmap.logo_name, p.shell.sections.trackmap.marker], ['', 'dot']);
      p.stop();
    });
  });
});
