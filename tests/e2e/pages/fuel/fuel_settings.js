// modules: runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/fuel_features.js runtime/fuel_logic.js fuel/fuel_demo.js fuel/fuel_render.js fuel/fuel_session.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js fuel/fuel_settings.js
// The Fuel Calculator's settings page on the shared settings page, with a stand-in
// shell: its two tabs, the Fuel block with its choice rows, and the preview drawing the
// sample race in gallons.

function mount(sections) {
  var host = document.createElement('div');
  host.id = 'fu-test-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var shell = pageTest.settingsShell(sections || {});
  var api = FuelSettings.mount(OmbrikSettingsPage, {
    rootId: host.id, invoke: shell.invoke, tabBar: false, WebSocket: function () { this.close = function () {}; },
    setInterval: function () { return 0; }, clearInterval: function () {},
    storage: { getItem: function () { return null; }, setItem: function () {} }
  });
  return pageTest.styles(['runtime/theme.css', 'fuel/fuel.css', 'settings/settings_shared.css']).then(function () {
    return api.ready;
  }).then(function () {
    return { api: api, shell: shell, host: host, q: function (s) { return host.querySelector(s); } };
  });
}

pageTest.test('General holds the Fuel block; a choice is saved; the preview draws the sample in gallons', function (t) {
  return mount({ fuel: { fuel_laps: 6 } }).then(function (p) {
    var tabs = Array.prototype.map.call(document.querySelectorAll('.rs-tabs button'), function (b) { return b.textContent; });
    t.equal(tabs, ['General', 'Colors']);
    t.equal(p.q('#rs-box-fuel_laps').value, '6');
    t.assert(p.q('#rs-box-margin_laps'), 'the margin');
    t.equal(p.q('#fu-fuel_units-auto').className, 'on');
    t.equal(Array.prototype.map.call(p.q('#fu-fuel_units').querySelectorAll('button'), function (b) { return b.textContent; }),
      ['Auto (iRacing)', 'Liters', 'Gallons']);
    t.equal(Array.prototype.map.call(p.q('#fu-applied_refill').querySelectorAll('button'), function (b) { return b.textContent; }),
      ['Exact to finish', '+1 lap']);
    t.assert(p.host.textContent.indexOf(FuelSettings.NOTE) >= 0, 'the note');
    var tank = function () { return p.q('#rs-preview [data-cell="tank"]'); };
    t.equal(tank().querySelector('.fu-num').textContent + ' ' + tank().querySelector('.fu-unit').textContent, '2.2 gal');
    t.equal(p.q('#rs-preview .fu-line').className, 'fu-line k-open', 'the sample has the window open');
    p.q('#fu-fuel_units-l').click();
    return t.waitFor(function () { return p.shell.saves('fuel').length === 1; }, 5000, 'the save').then(function () {
      t.equal(p.shell.saves('fuel')[0].fuel_units, 'l');
      t.equal(p.shell.saves('fuel')[0].fuel_laps, 6, 'the rest of the section is kept');
      t.equal(p.q('#fu-fuel_units-l').className, 'on');
      t.equal(tank().querySelector('.fu-unit').textContent, 'L');
      p.q('#fu-applied_refill-plus1').click();
      return t.waitFor(function () { return p.shell.saves('fuel').length === 2; }, 5000, 'the second save');
    }).then(function () {
      t.equal(p.shell.saves('fuel')[1].applied_refill, 'plus1');
      t.equal(p.q('#rs-preview .fu-opt.on .fu-ol').textContent, '+1 lap', 'the applied refill is marked');
      p.api.stop();
      p.host.remove();
    });
  });
});
