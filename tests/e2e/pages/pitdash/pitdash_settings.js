// modules: runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/fuel_features.js runtime/fuel_logic.js pitdash/pitdash_features.js pitdash/pitdash_logic.js pitdash/pitdash_demo.js pitdash/pitdash_render.js pitdash/pitdash_session.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js runtime/keys_shared.js settings/keys_ui.js settings/settings_page.js pitdash/pitdash_settings.js
// The Pit Dash's settings page on the shared settings page, with a stand-in shell and
// core: the Show buttons choose the preview's still and save nothing; the popup switch of
// a control the car lacks is dimmed; the refuel step reads in the core's units and is
// saved with the rest of the section kept; every Pit Dash action has its key box.

function mount(sections) {
  var host = document.createElement('div');
  host.id = 'pd-test-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var shell = pageTest.settingsShell(sections || {});
  var car = { units: 0, in_car: true, controls: { bb: 52.5, tc: 3 } };
  var api = PitDashSettings.mount(OmbrikSettingsPage, {
    rootId: host.id, invoke: shell.invoke, tabBar: false, WebSocket: function () { this.close = function () {}; },
    setInterval: function () { return 0; }, clearInterval: function () {},
    storage: { getItem: function () { return null; }, setItem: function () {} },
    fetch: function (url) {
      return Promise.resolve({ ok: url.indexOf('/ombrik/pitdash/state') >= 0, json: function () { return Promise.resolve(car); } });
    }
  });
  return pageTest.styles(['runtime/theme.css', 'pitdash/pitdash.css', 'settings/settings_shared.css']).then(function () {
    return api.ready;
  }).then(function () {
    return { api: api, shell: shell, host: host, q: function (s) { return host.querySelector(s); } };
  });
}

pageTest.test('stills without a save, the missing controls dimmed, the step in gallons saved, a box per action', function (t) {
  return mount({ core: { port: 1 }, pitdash: { size_pct: 120, start_view: 'timing' } }).then(function (p) {
    var labels = function (id) {
      return Array.prototype.map.call(p.q(id).querySelectorAll('button'), function (b) { return b.textContent; });
    };
    t.equal(labels('#pd-still'), ['Drive', 'Pit', 'Timing', 'Popup']);
    p.q('#pd-still-pit').click();
    return t.waitFor(function () { return p.q('#rs-preview .pd-bar.pd-pit'); }, 5000, 'the Pit still').then(function () {
      t.equal(p.shell.saves('pitdash').length, 0, 'nothing saved');
      return t.waitFor(function () { return p.q('#rs-feat-pop_map.pd-missing'); }, 5000, 'the dimmed Map popup switch');
    }).then(function () {
      t.equal(p.q('#rs-feat-pop_map .pd-missing-why').textContent, ' not on this car');
      t.assert(!p.q('#rs-feat-pop_bb.pd-missing'), 'the car has brake bias');
      t.equal(labels('#pd-refuel_step'), ['1 gal', '5 gal']);
      var boxes = Array.prototype.map.call(p.host.querySelectorAll('input[id^="pd-key-"]'), function (b) { return b.id; });
      t.equal(boxes, PitDashSettings.KEYS.map(function (k) { return 'pd-key-' + k[0]; }));
      p.q('#pd-refuel_step-5').click();
      return t.waitFor(function () { return p.shell.saves('pitdash').length === 1; }, 5000, 'the save');
    }).then(function () {
      var saved = p.shell.saves('pitdash')[0];
      t.equal([saved.refuel_step, saved.size_pct, saved.start_view], [5, 120, 'timing'], 'the rest of the section is kept');
      t.equal(p.q('#pd-still-pit').className, 'on', 'the still stays chosen');
      p.api.stop();
      p.host.remove();
    });
  });
});
