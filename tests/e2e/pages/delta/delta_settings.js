// modules: runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/sectors_shared.js delta/delta_features.js delta/delta_demo.js delta/delta_logic.js delta/delta_render.js delta/delta_session.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js runtime/keys_shared.js settings/keys_ui.js settings/settings_own_colors.js delta/delta_settings.js
// The Delta's settings page on the shared settings page, with a stand-in shell: a
// reference the key wrote while the page is open is taken over and never saved back,
// a reference chosen on the page is saved, and the colours go back to the theme.

function mount(sections) {
  var host = document.createElement('div');
  host.id = 'dl-test-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var shell = pageTest.settingsShell(sections || {});
  var api = DeltaSettings.mount(OmbrikSettingsPage, {
    rootId: host.id, invoke: shell.invoke, tabBar: false, WebSocket: function () { this.close = function () {}; },
    setInterval: function () { return 0; }, clearInterval: function () {},
    storage: { getItem: function () { return null; }, setItem: function () {} }
  });
  return pageTest.styles(['runtime/theme.css', 'delta/delta.css', 'settings/settings_shared.css']).then(function () {
    return api.ready;
  }).then(function () {
    return { api: api, shell: shell, host: host, q: function (s) { return host.querySelector(s); } };
  });
}

pageTest.test('a key-written reference survives a save of the page; one chosen on the page is saved', function (t) {
  return mount({ delta: { reference: 'best', ref_changes: 2, size_pct: 120 } }).then(function (p) {
    // The key writes the next reference while the page is open.
    p.shell.sections.delta = Object.assign({}, p.shell.sections.delta, { reference: 'optimal', ref_changes: 3, ref_key: 'F5' });
    p.q('#dl-bar_scale_s-2').click();
    return t.waitFor(function () { return p.shell.saves('delta').length === 1; }, 5000, 'the save').then(function () {
      var saved = p.shell.saves('delta')[0];
      t.equal(['reference' in saved, 'ref_changes' in saved, 'ref_key' in saved, saved.bar_scale_s], [false, false, false, 2],
        'the key\'s keys are left out');
      t.equal([p.shell.sections.delta.reference, p.shell.sections.delta.ref_changes], ['optimal', 3], 'the key\'s reference stays');
      return p.api.pollKeyWritten();
    }).then(function () {
      t.equal(p.q('#dl-reference-optimal').className, 'on', 'the page shows what the key chose');
      p.q('#dl-reference-last').click();
      return t.waitFor(function () { return p.shell.saves('delta').length === 2; }, 5000, 'the second save');
    }).then(function () {
      var saved = p.shell.saves('delta')[1];
      t.equal([saved.reference, 'ref_changes' in saved], ['last', false], 'the page\'s own choice is saved');
      p.q('#dl-color_faster-text').value = '12ab34';
      p.q('#dl-color_faster-text').dispatchEvent(new Event('change'));
      return t.waitFor(function () { return p.shell.sections.delta.color_faster === '#12AB34'; }, 5000, 'the colour');
    }).then(function () {
      p.q('#dl-colors-reset').click();
      return t.waitFor(function () { return p.shell.sections.delta.color_faster === ''; }, 5000, 'the reset');
    }).then(function () {
      t.equal(p.shell.sections.delta.reference, 'last', 'the reset keeps the reference');
      p.api.stop();
      p.host.remove();
    });
  });
});
