// modules: runtime/overlay_pause.js runtime/i18n.js runtime/theme.js table/columns_shared.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js table/table_features.js table/table_logic.js relative/relative_features.js relative/relative_logic.js standings/standings_features.js standings/standings_logic.js runtime/fuel_features.js runtime/fuel_logic.js fuel/fuel_steady.js wind/wind_logic.js wind/wind_demo.js wind/wind_chip.js runtime/gamelogos_shared.js stream/stream_pictures.js stream/stream_brand_strip_words.js stream/stream_brand_strip.js stream/gamelogos_settings.js stream/stream_gate.js stream/stream_box_show.js stream/stream_geom.js stream/stream_features.js stream/stream_items.js stream/stream_standings.js stream/stream_logic.js stream/presets_logic.js stream/presets_render.js stream/stream_demo.js stream/stream_session.js stream/stream_boxes.js stream/stream_render.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js settings/settings_own_colors.js stream/stream_box_show_ui.js stream/stream_settings_edit.js stream/stream_settings_column.js stream/stream_settings_obs.js stream/stream_settings.js
// The Logos section of the Stream Overlays settings page with a stand-in shell: an upload
// shrunk and stored, its reference taken into the section; a refused save, a bad address,
// a removal that clears the address too, and the older team logo's source dropped by a
// new upload.

var REF = '0123456789ab';
var NEW_REF = 'fedcba987654';

function mount(section, answer, picture) {
  var host = document.createElement('div');
  host.id = 'gl-test-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var clock = pageTest.heldClock(1700000000000);
  var shell = pageTest.settingsShell({ stream_overlays: section, theme: {} });
  var calls = [];
  var invoke = function (cmd, args) {
    calls.push({ cmd: cmd, args: args });
    if (cmd === 'stream_asset_save') return Promise.resolve(JSON.stringify(answer));
    if (cmd === 'stream_asset_read') return Promise.resolve(picture || '');
    return shell.invoke(cmd, args);
  };
  var api = StreamSettings.mount(OmbrikSettingsPage, {
    rootId: host.id, invoke: invoke, tabBar: false, WebSocket: function () { this.close = function () {}; },
    setInterval: function () { return 0; }, clearInterval: function () {},
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, now: clock.now,
    storage: { getItem: function () { return null; }, setItem: function () {} }
  });
  return api.ready.then(function () {
    return {
      q: function (s) { return host.querySelector(s); },
      uploads: function () { return calls.filter(function (c) { return c.cmd === 'stream_asset_save'; }).map(function (c) { return c.args; }); },
      saves: function () { return shell.saves('stream_overlays'); },
      message: function () { var m = host.querySelector('.rs-message'); return m ? m.textContent : ''; },
      done: function () { api.stop(); host.remove(); }
    };
  });
}

function pngFile(w, h) {
  var c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  c.getContext('2d').fillRect(0, 0, w, h);
  return new Promise(function (resolve) {
    c.toBlob(function (b) { resolve(new File([b], 'logo.png', { type: 'image/png' })); }, 'image/png');
  });
}

function upload(p, slot) {
  return pngFile(1280, 640).then(function (f) {
    var dt = new DataTransfer();
    dt.items.add(f);
    var input = p.q('#so-logo-' + slot + '-file');
    input.files = dt.files;
    input.dispatchEvent(new Event('change'));
  });
}

function setUrl(p, slot, v) {
  var n = p.q('#so-logo-' + slot + '-url');
  n.value = v;
  n.dispatchEvent(new Event('change'));
  return Promise.resolve();
}

// [what, section, save answer, action, message, uploads sent [slot, has a picture], last saved keys or null]
var CASES = [
  ['an upload stored', {}, { ok: true, ref: NEW_REF }, function (p) { return upload(p, 'sponsor_1'); },
    'Sponsor 1 saved.', [['sponsor_1', true]], function (s) { return s.assets.sponsor_1 === NEW_REF; }],
  ['a refused upload', {}, { ok: false, error: 'the image is too big (it is made smaller before saving; try a smaller file)' },
    function (p) { return upload(p, 'sponsor_1'); },
    'Not saved: the image is too big (it is made smaller before saving; try a smaller file)', [['sponsor_1', true]], null],
  ['a removal clears the picture and the address', { assets: { sponsor_2: REF }, urls: { sponsor_2: 'https://x.example/a.png' } },
    { ok: true, ref: '' }, function (p) { p.q('#so-logo-sponsor_2-remove').click(); return Promise.resolve(); },
    'Sponsor 2 removed.', [['sponsor_2', false]], function (s) { return s.assets.sponsor_2 === '' && s.urls.sponsor_2 === ''; }],
  ['a new team logo drops the older header file as its source', { assets: { header_logo: REF } }, { ok: true, ref: NEW_REF },
    function (p) { return upload(p, 'team_logo'); }, 'Team logo saved.', [['team_logo', true]],
    function (s) { return s.assets.team_logo === NEW_REF && !('team_logo' in s.asset_src); }],
  ['a bad address is not saved', {}, { ok: true }, function (p) { return setUrl(p, 'sponsor_3', 'javascript:alert(1)'); },
    'Not a picture URL (http or https).', [], null],
  ['a good address saved', {}, { ok: true }, function (p) { return setUrl(p, 'sponsor_3', ' https://x.example/b.png '); },
    '', [], function (s) { return s.urls.sponsor_3 === 'https://x.example/b.png'; }]
];

pageTest.test('the Logos section: uploads, removals and addresses', function (t) {
  return CASES.reduce(function (prev, c) {
    return prev.then(function () { return mount(c[1], c[2]); }).then(function (p) {
      return c[3](p).then(function () {
        return t.waitFor(function () { return c[4] ? p.message() === c[4] : p.saves().length > 0; }, 10000, c[0] + ': ' + c[4]);
      }).then(function () {
        t.equal(p.uploads().map(function (u) { return [u.slot, u.dataUrl.indexOf('data:image/png;base64,') === 0]; }), c[5], c[0]);
        var saves = p.saves();
        if (c[6] === null) t.equal(saves.length, 0, c[0] + ': nothing saved');
        else t.assert(saves.length && c[6](saves[saves.length - 1]), c[0] + ': ' + JSON.stringify(saves[saves.length - 1]));
      }).then(p.done, function (e) { p.done(); throw e; });
    });
  }, Promise.resolve());
});

function press(target, type, x, y) {
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, button: 0, buttons: 1, clientX: x, clientY: y, isPrimary: true }));
}

pageTest.test('the gameplay editor: a logo dropped at the left edge, halfway down, is saved at the left', function (t) {
  var c = document.createElement('canvas');
  c.width = 200;
  c.height = 100;
  c.getContext('2d').fillRect(0, 0, 200, 100);
  var section = { assets: { sponsor_3: REF }, game: { sponsor_3: { on: true } } };
  return mount(section, { ok: true }, c.toDataURL('image/png')).then(function (p) {
    return t.waitFor(function () {
      var img = p.q('.gl-editor img');
      return img && img.complete && img.naturalWidth && img.getBoundingClientRect().width > 0 && img;
    }, 10000, 'the logo in the editor').then(function (img) {
      var stage = p.q('.gl-stage').getBoundingClientRect();
      var r = img.getBoundingClientRect();
      var x = r.left + r.width / 2;
      var y = r.top + r.height / 2;
      var dx = stage.left + stage.width * 0.01 - r.left;
      var dy = stage.top + stage.height / 2 - r.height / 2 - r.top;
      press(img, 'pointerdown', x, y);
      press(window, 'pointermove', x + dx, y + dy);
      press(window, 'pointerup', x + dx, y + dy);
      return t.waitFor(function () { return p.saves().length > 0; }, 10000, 'the save');
    }).then(function () {
      var g = p.saves()[p.saves().length - 1].game.sponsor_3;
      t.equal([g.on, g.pos, Math.round(g.y)], [true, 'l', 50], JSON.stringify(g));
      t.assert(/Sponsor 3: left, 12 % wide/.test(p.q('#so-logo-last').textContent), p.q('#so-logo-last').textContent);
    }).then(p.done, function (e) { p.done(); throw e; });
  });
});

pageTest.test('the branding strip section: picking a position, even the shown one, puts this look back in its band', function (t) {
  var section = { layout: 'hud', brand_strip_pos: 'top', brand_strip_xy: { hud: { x: 1, y: 2 }, tv: { x: 3, y: 4 } } };
  return mount(section, { ok: true }).then(function (p) {
    t.assert(p.q('#so-brand-pos-top').classList.contains('on'), 'the shown position marked');
    p.q('#so-brand-pos-top').click();
    return t.waitFor(function () { return p.saves().length > 0; }, 10000, 'the save').then(function () {
      var s = p.saves()[p.saves().length - 1];
      t.equal([s.brand_strip_pos, s.brand_strip_xy], ['top', { tv: { x: 3, y: 4 } }]);
    }).then(p.done, function (e) { p.done(); throw e; });
  });
});
