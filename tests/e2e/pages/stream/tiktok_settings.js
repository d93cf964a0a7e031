// modules: runtime/overlay_pause.js runtime/i18n.js runtime/theme.js table/columns_shared.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js table/table_features.js table/table_logic.js relative/relative_features.js relative/relative_logic.js standings/standings_features.js standings/standings_logic.js runtime/fuel_features.js runtime/fuel_logic.js fuel/fuel_steady.js wind/wind_logic.js wind/wind_demo.js wind/wind_chip.js stream/stream_gate.js stream/stream_box_show.js stream/stream_geom.js stream/stream_features.js stream/stream_items.js stream/stream_standings.js stream/stream_logic.js stream/presets_logic.js stream/presets_render.js stream/stream_demo.js stream/stream_session.js stream/stream_boxes.js stream/stream_render.js stream/tiktok_features.js stream/tiktok_logic.js stream/tiktok_demo.js stream/tiktok_slot_fit.js stream/tiktok_session.js stream/tiktok_render.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js settings/settings_own_colors.js stream/stream_box_show_ui.js stream/stream_settings_edit.js stream/stream_settings_column.js stream/stream_settings_obs.js stream/stream_settings.js stream/tiktok_settings.js
// The TikTok Stream settings page on the shared settings page, with a stand-in shell on a
// held clock: its own fields and choices, the driver kept in the standings, every save
// going to `tiktok` only, and the preview drawing the vertical frame.

function mount(section) {
  var host = document.createElement('div');
  host.id = 'tt-test-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var clock = pageTest.heldClock(1700000000000);
  var shell = pageTest.settingsShell({ tiktok: section, theme: {} });
  var api = TikTokSettings.mount(OmbrikSettingsPage, {
    rootId: host.id, invoke: function (cmd, args) { return shell.invoke(cmd, args); }, tabBar: false,
    WebSocket: function () { this.close = function () {}; }, setInterval: function () { return 0; }, clearInterval: function () {},
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, now: clock.now,
    storage: { getItem: function () { return null; }, setItem: function () {} }
  });
  return pageTest.styles(['runtime/theme.css', 'stream/presets.css', 'stream/stream.css', 'stream/tiktok.css',
    'settings/settings_shared.css']).then(function () { return api.ready; }).then(function () {
    var p = {
      shell: shell, q: function (s) { return host.querySelector(s); },
      last: function () { var s = shell.saves('tiktok'); return s[s.length - 1]; },
      done: function () { api.stop(); host.remove(); }
    };
    p.saved = function (n) { return pageTest.waitFor(function () { return shell.saves('tiktok').length >= n; }, 5000, n + ' saves'); };
    return p;
  });
}

function change(p, sel, value) {
  var n = p.q(sel);
  n.value = value;
  n.dispatchEvent(new Event('change'));
}

pageTest.test('the standings fields keep the driver, the choices save to tiktok only, the preview is the 9:16 frame', function (t) {
  return mount({ standings_fields: ['pos', 'name', 'gap'] }).then(function (p) {
    var frame = p.q('.rs-preview .tt');
    t.assert(frame && frame.querySelector('.tt-strip') && frame.querySelector('.tt-side'), 'the preview draws the frame');
    t.equal(['pos', 'flag', 'name', 'gap'].map(function (f) { return p.q('#tt-field-' + f).checked; }), [true, false, true, true]);
    t.equal(p.q('#tt-field-name').disabled, true, 'the driver cannot be switched off');
    p.q('#tt-field-flag').click();
    return p.saved(1).then(function () {
      t.equal(p.last().standings_fields, ['pos', 'flag', 'name', 'gap'], 'in the fields\' own order');
      change(p, '#tt-telemetry', 'coach');
      return p.saved(2);
    }).then(function () {
      t.equal([p.last().telemetry_box, p.last().standings_fields.length], ['coach', 4]);
      change(p, '#tt-standings-mode', 'ticker');
      return p.saved(3);
    }).then(function () {
      t.equal(p.last().standings_mode, 'ticker');
      return pageTest.waitFor(function () { return p.q('.rs-preview .tt-ticker'); }, 5000, 'the preview in Ticker mode');
    }).then(function () {
      t.equal(p.shell.saves('stream_overlays').length, 0, 'the 16:9 page\'s section is never written');
      p.done();
    });
  });
});
