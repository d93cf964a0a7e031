// modules: runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js telemetry/telemetry_features.js telemetry/telemetry_ref.js telemetry/telemetry_logic.js telemetry/telemetry_demo.js telemetry/telemetry_render.js telemetry/telemetry_session.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js runtime/keys_shared.js settings/keys_ui.js telemetry/telemetry_box.js telemetry/telemetry_compare.js telemetry/telemetry_library.js telemetry/telemetry_compare_tab.js telemetry/telemetry_settings.js
// The Telemetry's settings page on the shared settings page, with a stand-in shell: a
// view the key wrote while the page is open is never saved back, a view chosen on the
// page is saved, the focus takes only a corner, and the preview shows the moment chosen.

function mount(sections) {
  var host = document.createElement('div');
  host.id = 'tm-test-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var shell = pageTest.settingsShell(sections || {});
  var api = TelemetrySettings.mount(OmbrikSettingsPage, {
    rootId: host.id, invoke: shell.invoke, tabBar: false, WebSocket: function () { this.close = function () {}; },
    setInterval: function () { return 0; }, clearInterval: function () {},
    storage: { getItem: function () { return null; }, setItem: function () {} }
  });
  return pageTest.styles(['runtime/theme.css', 'telemetry/telemetry.css', 'settings/settings_shared.css']).then(function () {
    return api.ready;
  }).then(function () {
    return { api: api, shell: shell, host: host, q: function (s) { return host.querySelector(s); } };
  });
}

pageTest.test('a view the key wrote survives a save of the page; one chosen on the page is saved', function (t) {
  return mount({ telemetry: { view: 'brake', view_changes: 4 } }).then(function (p) {
    t.assert(p.q('#tm-key-telemetry_view'), 'the view key row');
    // The key writes the next view while the page is open.
    p.shell.sections.telemetry = Object.assign({}, p.shell.sections.telemetry, { view: 'coach', view_changes: 5 });
    p.q('#tm-layout-compact').click();
    return t.waitFor(function () { return p.shell.saves('telemetry').length === 1; }, 5000, 'the save').then(function () {
      var saved = p.shell.saves('telemetry')[0];
      t.equal(['view' in saved, 'view_changes' in saved, saved.layout], [false, false, 'compact'], 'the key\'s keys are left out');
      t.equal([p.shell.sections.telemetry.view, p.shell.sections.telemetry.view_changes], ['coach', 5], 'the key\'s view stays');
      return p.api.pollKeyWritten();
    }).then(function () {
      t.equal(p.q('#tm-view-coach').className, 'on', 'the page shows what the key chose');
      p.q('#tm-view-ribbon').click();
      return t.waitFor(function () { return p.shell.saves('telemetry').length === 2; }, 5000, 'the second save');
    }).then(function () {
      t.equal(p.shell.saves('telemetry')[1].view, 'ribbon', 'the page\'s own choice is saved');
      var focus = p.q('#tm-focus');
      focus.value = 'turn 5';
      focus.dispatchEvent(new Event('change'));
      t.equal(p.shell.saves('telemetry').length, 2, 'no corner, nothing saved');
      t.equal(focus.value, '', 'the field shows the saved focus again');
      focus.value = ' t5 ';
      focus.dispatchEvent(new Event('change'));
      return t.waitFor(function () { return p.shell.sections.telemetry.focus === 'T5'; }, 5000, 'the focus');
    }).then(function () {
      p.q('#tm-view-brake').click();
      return t.waitFor(function () { return p.shell.sections.telemetry.view === 'brake'; }, 5000, 'the Brake Coach');
    }).then(function () {
      p.q('#tm-moment-after').click();
      return t.waitFor(function () { return p.host.querySelector('.tm-bigword'); }, 5000, 'the preview after the corner');
    }).then(function (word) {
      t.equal(word.textContent, 's lost in T5');
      p.api.stop();
      p.host.remove();
    });
  });
});
