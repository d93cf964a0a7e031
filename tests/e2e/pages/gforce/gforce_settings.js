// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js gforce/gforce_features.js gforce/gforce_logic.js gforce/gforce_demo.js gforce/gforce_render.js gforce/gforce_session.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js settings/settings_own_colors.js gforce/gforce_settings.js
// The G-Force's settings page with a stand-in shell and core: "Reset peaks now" asks the
// core on the port of the `core` section and says how it went for 1.5 s.

function mount(answerOk) {
  var host = document.createElement('div');
  host.id = 'gf-test-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var shell = pageTest.settingsShell({});
  var asked = [];
  var timers = [];
  var invoke = function (cmd, args) {
    if (cmd === 'read_section' && args.name === 'core') return Promise.resolve('{"port":8790}');
    return shell.invoke(cmd, args);
  };
  var api = GForceSettings.mount(OmbrikSettingsPage, {
    rootId: host.id, invoke: invoke, tabBar: false, WebSocket: function () { this.close = function () {}; },
    setInterval: function () { return 0; }, clearInterval: function () {},
    storage: { getItem: function () { return null; }, setItem: function () {} },
    location: { protocol: 'ombrik:' },
    timers: { setTimeout: function (fn, ms) { timers.push([fn, ms]); return timers.length; } },
    fetch: function (url) {
      asked.push(url);
      return answerOk === null ? Promise.reject(new Error('refused')) : Promise.resolve({ ok: answerOk });
    }
  });
  return pageTest.styles(['runtime/theme.css', 'gforce/gforce.css', 'settings/settings_shared.css']).then(function () {
    return api.ready;
  }).then(function () {
    return { api: api, host: host, asked: asked, timers: timers, button: function () { return host.querySelector('#gf-reset-peaks'); } };
  });
}

pageTest.test('Reset peaks now asks the core, says so for 1.5 s, then reads as before', function (t) {
  var cases = [[true, 'Peaks reset'], [false, 'Ombrik is not running'], [null, 'Ombrik is not running']];
  return cases.reduce(function (prev, c) {
    return prev.then(function () { return mount(c[0]); }).then(function (p) {
      t.equal(p.button().textContent, 'Reset peaks now');
      p.button().click();
      return t.waitFor(function () { return p.button().textContent === c[1]; }, 5000, c[1]).then(function () {
        t.equal(p.asked, ['http://127.0.0.1:8790/ombrik/overlay/gforce/reset_peaks']);
        t.equal(p.timers.map(function (x) { return x[1]; }), [1500]);
        p.timers[0][0]();
        t.equal(p.button().textContent, 'Reset peaks now');
        p.api.stop();
        p.host.remove();
      });
    });
  }, Promise.resolve());
});
