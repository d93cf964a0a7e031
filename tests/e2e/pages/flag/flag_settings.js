// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js flag/flag_features.js flag/flag_logic.js flag/flag_demo.js flag/flag_render.js flag/flag_session.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js flag/flag_settings.js
// The Flag's settings page with a stand-in shell: a test flag button saves the flag with
// an end 60 s away and shows as chosen; Stop clears both; the rest of the section stays.

pageTest.test('a test flag runs for 60 s from the click; Stop ends it', function (t) {
  var host = document.createElement('div');
  host.id = 'fl-test-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var shell = pageTest.settingsShell({ flag: { flag_mode: 'small' } });
  var clock = 1700000000000;
  var api = FlagSettings.mount(OmbrikSettingsPage, {
    rootId: host.id, invoke: shell.invoke, tabBar: false, WebSocket: function () { this.close = function () {}; },
    setInterval: function () { return 0; }, clearInterval: function () {},
    storage: { getItem: function () { return null; }, setItem: function () {} },
    now: function () { return clock; }
  });
  var q = function (s) { return host.querySelector(s); };
  return pageTest.styles(['runtime/theme.css', 'flag/flag.css', 'settings/settings_shared.css']).then(function () {
    return api.ready;
  }).then(function () {
    t.equal(Array.prototype.map.call(q('#fl-test').querySelectorAll('button'), function (b) { return b.textContent; }),
      ['Furled black', 'Yellow', 'Full course caution', 'Blue', 'Stop']);
    q('#fl-test-blue').click();
    return t.waitFor(function () { return shell.saves('flag').length === 1; }, 5000, 'the save');
  }).then(function () {
    var saved = shell.saves('flag')[0];
    t.equal([saved.test_flag, saved.test_until, saved.flag_mode], ['blue', clock + 60000, 'small']);
    t.equal(q('#fl-test-blue').getAttribute('aria-pressed'), 'true');
    q('#fl-test-stop').click();
    return t.waitFor(function () { return shell.saves('flag').length === 2; }, 5000, 'the second save');
  }).then(function () {
    var saved = shell.saves('flag')[1];
    t.equal([saved.test_flag, saved.test_until, saved.flag_mode], ['', 0, 'small']);
    api.stop();
    host.remove();
  });
});
