// modules: runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js pitlimiter/pitlimiter_features.js pitlimiter/pitlimiter_logic.js pitlimiter/pitlimiter_demo.js pitlimiter/pitlimiter_render.js pitlimiter/pitlimiter_session.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js pitlimiter/pitlimiter_settings.js
// The Pit Limiter's settings page on the shared settings page, with a stand-in shell:
// the State buttons choose the preview's still and save nothing; the Pit lane choices
// are saved with the rest of the section kept.

function mount(sections) {
  var host = document.createElement('div');
  host.id = 'pl-test-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var shell = pageTest.settingsShell(sections || {});
  var api = PitLimiterSettings.mount(OmbrikSettingsPage, {
    rootId: host.id, invoke: shell.invoke, tabBar: false, WebSocket: function () { this.close = function () {}; },
    setInterval: function () { return 0; }, clearInterval: function () {},
    storage: { getItem: function () { return null; }, setItem: function () {} }
  });
  return pageTest.styles(['runtime/theme.css', 'pitlimiter/pitlimiter.css', 'settings/settings_shared.css']).then(function () {
    return api.ready;
  }).then(function () {
    return { api: api, shell: shell, host: host, q: function (s) { return host.querySelector(s); } };
  });
}

pageTest.test('the State buttons choose the still without a save; a Pit lane choice is saved', function (t) {
  return mount({ pitlimiter: { size_pct: 120, style: 'leds' } }).then(function (p) {
    var labels = function (id) {
      return Array.prototype.map.call(p.q(id).querySelectorAll('button'), function (b) { return b.textContent; });
    };
    t.equal(labels('#pl-state').length, 9);
    t.equal(p.q('#pl-state-to_box').className, 'on', 'the first still');
    t.equal(labels('#pl-brake_timing'), ['Early', 'Normal', 'Late']);
    t.equal(labels('#pl-approach'), ['200 m / 4 s', '300 m / 6 s', '500 m / 8 s']);
    var act = function () { return p.q('#rs-preview .pl-act'); };
    t.equal(act().textContent, '120 m to box');
    p.q('#pl-state-in_box').click();
    return t.waitFor(function () { return act() && act().textContent === 'In box12.4 s'; }, 5000, 'the In box still')
      .then(function () {
        t.equal(p.shell.saves('pitlimiter').length, 0, 'nothing saved');
        p.q('#pl-brake_timing-late').click();
        return t.waitFor(function () { return p.shell.saves('pitlimiter').length === 1; }, 5000, 'the save');
      }).then(function () {
        var saved = p.shell.saves('pitlimiter')[0];
        t.equal([saved.brake_timing, saved.size_pct, saved.style], ['late', 120, 'leds'], 'the rest of the section is kept');
        t.equal(p.q('#pl-state-in_box').className, 'on', 'the still stays chosen');
        p.api.stop();
        p.host.remove();
      });
  });
});
