// modules: runtime/overlay_pause.js runtime/i18n.js runtime/theme.js table/columns_shared.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js table/table_features.js table/table_logic.js relative/relative_features.js relative/relative_logic.js standings/standings_features.js standings/standings_logic.js runtime/fuel_features.js runtime/fuel_logic.js fuel/fuel_steady.js wind/wind_logic.js wind/wind_demo.js wind/wind_chip.js runtime/gamelogos_shared.js stream/stream_pictures.js stream/stream_brand_strip_words.js stream/stream_brand_strip.js stream/gamelogos_settings.js stream/stream_gate.js stream/stream_box_show.js stream/stream_geom.js stream/stream_features.js stream/stream_items.js stream/stream_standings.js stream/stream_logic.js stream/presets_logic.js stream/presets_render.js stream/stream_demo.js stream/stream_session.js stream/stream_boxes.js stream/stream_render.js stream/tiktok_features.js stream/tiktok_logic.js stream/tiktok_demo.js stream/tiktok_slot_fit.js stream/tiktok_session.js stream/tiktok_render.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js settings/settings_own_colors.js stream/stream_extras.js stream/stream_layout.js stream/stream_layout_draw.js stream/stream_layout_ui.js stream/stream_box_show_ui.js stream/stream_box_tracker.js stream/stream_content_box.js stream/stream_content_controls.js stream/stream_settings_edit.js stream/stream_settings_column.js settings/copy_field.js stream/stream_settings_obs.js stream/stream_settings.js stream/tiktok_settings_boxes.js stream/tiktok_settings.js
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

pageTest.test('content boxes, the OBS address, and a save that keeps the strip, logo and layout keys', function (t) {
  var kept = {
    brand_strip_xy: { classic: { x: 40, y: 1200 } }, assets: { driver_logo: 'a1b2c3d4e5f6' },
    regions: { classic: { right: { split: 1, boxes: [{ el: 'chat' }] } } }
  };
  return mount(Object.assign({ content_boxes: 0 }, kept)).then(function (p) {
    t.equal(p.q('#tt-obs-url').value, 'http://127.0.0.1:8775/tiktok.html');
    t.equal(p.q('#tt-obs-size').textContent, '1080 x 1920');
    t.equal(p.q('#rs-num-box_h_pct input').disabled, true, 'the boxes\' height is greyed without a box');
    t.assert(p.q('#rs-num-box_h_pct').textContent.indexOf('Add a content box to use this') >= 0, 'with its note');
    t.assert(p.q('#tt-layout-regions') && p.q('#tiktok-content_boxes'), 'the layout regions and content boxes sections');
    p.q('#tiktok-content_boxes-2').click();
    return p.saved(1).then(function () {
      var s = p.last();
      t.equal([s.content_boxes, s.brand_strip_xy.classic, s.assets.driver_logo, s.regions.classic.right.boxes[0].el],
        [2, kept.brand_strip_xy.classic, 'a1b2c3d4e5f6', 'chat'], 'the other keys kept through the save');
      return pageTest.waitFor(function () { return p.q('#tiktok-cbox2-kind'); }, 5000, 'the second box\'s card');
    }).then(function () {
      t.equal([p.q('#tiktok-cbox1-kind').value, p.q('#tiktok-cbox2-kind').value], ['chat', 'battle'], 'the default contents');
      t.equal(p.q('#rs-num-box_h_pct input').disabled, false);
      change(p, '#tiktok-cbox2-kind', 'relative');
      return p.saved(2);
    }).then(function () {
      t.equal(p.last().cboxes.map(function (b) { return b.kind; }), ['chat', 'relative']);
      change(p, '#tiktok-cbox1-h', '150');
      return p.saved(3);
    }).then(function () {
      t.equal(p.last().el_size.classic.cbox1, { h: 150 }, 'the box\'s own height in the current look');
      t.equal(p.shell.saves('stream_overlays').length, 0);
      p.done();
    });
  });
});
