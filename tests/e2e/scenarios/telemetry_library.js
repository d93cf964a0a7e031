// modules: runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js telemetry/telemetry_features.js telemetry/telemetry_ref.js telemetry/telemetry_logic.js telemetry/telemetry_demo.js telemetry/telemetry_render.js telemetry/telemetry_session.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js runtime/keys_shared.js settings/keys_ui.js telemetry/telemetry_box.js telemetry/telemetry_compare.js telemetry/telemetry_library.js telemetry/telemetry_compare_tab.js telemetry/telemetry_settings.js
// The Telemetry settings page's reference laps with a stand-in shell (laps are stored
// through the overlay process's own command, deletions only recorded) and the core
// serving the stored laps; the live session comes from a stand-in feed. The test program
// hands the CSV files in between the cases, as a file dialog would.

var SESSION = { type: 'frame', t: 1, player_idx: 0, player_mode: 'in_car', track_id: 7, track_name: 'Test Ring',
  car_path: 'testcar', car_name: 'Test Car', track_length_m: 2000,
  session: { session_id: 1, session_num: 0, session_type: 'Practice', state: 'racing' } };
var page = null;

// Every socket the page opens gets the live frame twice a second.
function Socket() {
  this.close = function () {};
  Socket.all.push(this);
}
Socket.all = [];

function storedLap(id, kmh) {
  var samples = [];
  for (var i = 0; i <= 400; i++) {
    var p = i / 400;
    var braking = p > 0.3 && p < 0.33;
    samples.push({ pct: p, speed: braking ? kmh / 2 : kmh, throttle: braking ? 0 : 1, brake: braking ? 0.8 : 0, gear: 4 });
  }
  return OmbrikTelemetryRef.build(samples, { id: id, name: id, source: 'csv', track: 'Test Ring', track_id: 7, car: 'Test Car',
    car_path: 'testcar', length_m: 2000, created: 1 });
}

function text(sel) {
  var e = page.host.querySelector(sel);
  return e ? e.textContent : null;
}
function rowOf(id) { return page.host.querySelector('.tm-ref-row[data-id="' + id + '"]'); }
function rowText(id) {
  var r = rowOf(id);
  return r ? r.textContent : null;
}

pageTest.test('two stored laps, and the page with a live session', function (t) {
  var saves = [storedLap('fast', 240), storedLap('slow', 200)].map(function (ref) {
    return OmbrikBridge.invoke('telemetry_ref_save', { id: ref.meta.id, json: JSON.stringify(ref) });
  });
  return Promise.all(saves).then(function (answers) {
    t.equal(answers, ['{"ok":true}', '{"ok":true}'], 'stored');
    var host = document.createElement('div');
    host.id = 'tm-lib-test';
    document.body.appendChild(host);
    var shell = pageTest.settingsShell({ core: { port: t.params.port }, telemetry: {} });
    var deletes = [];
    var invoke = function (cmd, args) {
      if (cmd === 'telemetry_ref_save') return OmbrikBridge.invoke(cmd, args);
      if (cmd === 'telemetry_ref_delete') {
        deletes.push(args.id);
        return Promise.resolve('{"ok":true}');
      }
      return shell.invoke(cmd, args);
    };
    var feed = setInterval(function () {
      Socket.all.forEach(function (s) { if (s.onmessage) s.onmessage({ data: JSON.stringify(SESSION) }); });
    }, 500);
    var api = TelemetrySettings.mount(OmbrikSettingsPage, {
      rootId: host.id, invoke: invoke, tabBar: false, WebSocket: Socket,
      setInterval: function () { return 0; }, clearInterval: function () {},
      storage: { getItem: function () { return null; }, setItem: function () {} }
    });
    page = { api: api, shell: shell, host: host, deletes: deletes, feed: feed };
    return api.ready;
  }).then(function () {
    return t.waitFor(function () { return rowOf('fast') && rowOf('slow') && text('.tm-ref-current') === 'Current: Test Ring / Test Car'; },
      20000, 'the list and the session');
  }).then(function () {
    t.equal(text('.tm-ref-chosen'), 'Reference: fast (matches)', 'the faster lap is the overlay\'s');
    t.assert(rowText('fast').indexOf('ACTIVE') >= 0 && !rowOf('fast').querySelector('.tm-ref-use'), 'the chosen one is active');
    t.assert(rowOf('slow').querySelector('.tm-ref-use'), 'another can be used here');
    t.assert(document.getElementById('tm-import-file'), 'the file picker');
  });
});

pageTest.test('a lap list shows only its message and no "Use as reference"', function (t) {
  return t.waitFor(function () { return page.host.querySelector('#tm-import-check'); }, 20000, 'the check').then(function (check) {
    var lines = Array.prototype.map.call(check.querySelectorAll('p, div'), function (e) { return e.textContent; });
    t.equal(lines, [OmbrikTelemetryRef.LAP_LIST_MSG, 'Cancel'], 'only the message');
    t.assert(!page.host.querySelector('#tm-import-use'), 'nothing to save');
    page.host.querySelector('#tm-import-cancel').click();
    t.assert(!page.host.querySelector('#tm-import-check'), 'dropped');
  });
});

pageTest.test('a lap 4 % longer than the live track shows the mismatch, saves and is pinned at once', function (t) {
  var id = null;
  return t.waitFor(function () { return page.host.querySelector('#tm-import-use'); }, 30000, 'the usable lap').then(function () {
    t.equal(text('#tm-import-track'), 'Track: this lap is 2080 m, this session\'s track is 2000 m. Check it is the same track and layout.');
    var field = function (sel) { return page.host.querySelector(sel).value; };
    t.equal([field('#tm-import-name'), field('#tm-import-trackname'), field('#tm-import-car')], ['long lap', 'Test Ring', 'Test Car'],
      'the file\'s name and the session\'s names');
    var name = page.host.querySelector('#tm-import-name');
    name.value = 'Long <b>lap</b>';
    name.dispatchEvent(new Event('input'));
    page.host.querySelector('#tm-import-use').click();
    return t.waitFor(function () {
      var pins = page.shell.sections.telemetry.pins;
      return pins && pins['id:7|testcar'];
    }, 20000, 'the pin');
  }).then(function (pinned) {
    id = pinned;
    t.assert(/^long-b-lap-b-\d{8}$/.test(id), 'its id: ' + id);
    return t.waitFor(function () {
      return rowOf(id) && rowText(id).indexOf('ACTIVE') >= 0 && text('.rs-message') === 'Saved on this PC as a reference.';
    }, 20000, 'the pinned lap listed as active, and the page saying so');
  }).then(function () {
    t.equal(text('.tm-ref-chosen'), 'Reference: Long <b>lap</b> (chosen here)', 'pinned over the faster lap');
    t.equal(rowOf(id).querySelector('.tm-ref-name').textContent, 'Long <b>lap</b> \u00b7 Test Ring / Test Car', 'the name as text');
    t.assert(!rowOf(id).querySelector('b'), 'never as markup');
    return fetch('http://127.0.0.1:' + t.params.port + '/ombrik/telemetry/refs', { cache: 'no-store' }).then(function (r) { return r.json(); });
  }).then(function (list) {
    var m = list.refs.filter(function (x) { return x.id === id; })[0];
    t.equal([m.track, m.track_id, m.car, m.car_path, m.length_m, m.source], ['Test Ring', 7, 'Test Car', 'testcar', 2080, 'csv'],
      'the session\'s track id and car path with its names');
  });
});

pageTest.test('Compare laps: two stored laps picked, lined up, and swapped', function (t) {
  var lapRow = function (id) { return page.host.querySelector('.tm-cmp-lap[data-id="' + id + '"]'); };
  page.host.querySelector('#rs-tab-compare').click();
  return t.waitFor(function () { return lapRow('slow') && lapRow('fast'); }, 20000, 'the library').then(function () {
    t.equal(text('#tm-cmp-result'), 'Pick a Lap A and a Lap B in the list above.');
    lapRow('slow').querySelector('.tm-cmp-pick-a').click();
    lapRow('fast').querySelector('.tm-cmp-pick-b').click();
    return t.waitFor(function () { return page.host.querySelector('#tm-cmp-corners'); }, 20000, 'the comparison');
  }).then(function (table) {
    t.equal(page.shell.sections.telemetry.compare, { a: 'slow', b: 'fast' }, 'the choice is saved');
    t.equal(page.host.querySelectorAll('.tm-cmp-chart svg').length, 6, 'six charts');
    t.assert(/^A is \+\d+\.\d{3} s against B over 2000 m$/.test(text('.tm-cmp-sum')), text('.tm-cmp-sum'));
    t.equal(table.querySelectorAll('tr').length, 2, 'the header and T1');
    t.assert(/^T1 \+\d+\.\d{3} s/.test(text('.tm-cmp-loss')), 'the slower lap loses in T1: ' + text('.tm-cmp-loss'));
    t.equal(text('.tm-cmp-nomap'), 'No GPS in these files: no map.');
    t.equal(page.host.querySelectorAll('#tm-cmp-read tr').length, 7, 'the read-out: its head, five channels and the delta');
    page.host.querySelector('#tm-cmp-swap').click();
    return t.waitFor(function () { return text('.tm-cmp-sum') && text('.tm-cmp-sum').indexOf('A is \u2212') === 0; }, 20000, 'swapped');
  }).then(function () {
    t.equal(page.shell.sections.telemetry.compare, { a: 'fast', b: 'slow' });
    t.equal(text('#tm-cmp-top p'), 'A loses no time anywhere.');
    page.host.querySelector('#rs-tab-general').click();
    return t.waitFor(function () { return rowOf('slow'); }, 20000, 'back on General');
  });
});

pageTest.test('Delete needs two clicks', function (t) {
  var del = function () { return rowOf('slow').querySelector('.tm-ref-del'); };
  del().click();
  t.equal(del().textContent, 'Delete? Click again');
  t.equal(page.deletes, [], 'nothing deleted yet');
  del().click();
  return t.waitFor(function () { return page.deletes.length === 1 && text('.rs-message') === 'Deleted from this PC.'; }, 20000,
    'the deletion').then(function () {
    t.equal(page.deletes, ['slow']);
    t.equal(del().textContent, 'Delete', 'asks again next time');
    clearInterval(page.feed);
    page.api.stop();
    page.host.remove();
  });
});
