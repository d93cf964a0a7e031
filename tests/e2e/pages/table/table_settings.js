// modules: runtime/theme.js table/columns_shared.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js table/table_features.js relative/relative_features.js table/table_logic.js relative/relative_logic.js relative/relative_demo.js standings/standings_features.js standings/standings_logic.js standings/standings_demo.js runtime/logos_shared.js table/grid_pick.js table/grid_render.js table/table_render.js relative/relative_render.js table/table_session.js relative/relative_session.js standings/standings_session.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js runtime/keys_shared.js settings/keys_ui.js relative/relative_settings.js standings/standings_settings_extra.js standings/standings_settings.js
// The Relative's and the Standings' settings pages mounted on the shared page with a
// stand-in shell: the preview draws each overlay's own sample through the grid, the
// page's own sections edit the section, and the Standings' Cars shown controls work.

var fakeShell = pageTest.settingsShell;

var cssReady = pageTest.styles(['settings/settings_shared.css', 'table/grid_panel.css']);

// `family` is RelativeSettings or StandingsSettings; `stored` is page storage.
function mountPage(family, sections, stored) {
  var host = document.createElement('div');
  host.id = 'ts-' + Math.random().toString(36).slice(2);
  var wrap = document.createElement('div');
  wrap.style.width = '1200px';
  wrap.appendChild(host);
  document.body.appendChild(wrap);
  var shell = fakeShell(sections || {});
  var store = stored || {};
  var timers = [];
  var ticks = [];
  // The page's own repeating timers, run when the test says (a second has passed).
  var win = { document: document, setInterval: function (f) { ticks.push(f); return ticks.length; } };
  var more = {
    rootId: host.id, invoke: shell.invoke, tabBar: false,
    setTimeout: function (f) { timers.push(f); return timers.length; }, clearTimeout: function () {},
    setInterval: function () { return 0; }, clearInterval: function () {},
    storage: { getItem: function (k) { return store[k] || null; }, setItem: function () {} }
  };
  return cssReady.then(function () {
    var api = family === window.StandingsSettings ? family.mount(window.OmbrikSettingsPage, win, more)
      : family.mount(window.OmbrikSettingsPage, more);
    return api.ready.then(function () {
      return {
        api: api, shell: shell, host: host,
        q: function (sel) { return host.querySelector(sel); },
        // Saves waiting on the slider pause, run now.
        flush: function () { var t = timers.slice(); timers.length = 0; t.forEach(function (f) { f(); }); },
        second: function () { ticks.forEach(function (f) { f(); }); },
        done: function () { api.stop(); wrap.remove(); }
      };
    });
  });
}

function settle() { return new Promise(function (r) { setTimeout(r, 0); }); }

// The preview's car rows (the grid's measuring rows left out), by name cell.
function previewRows(p) {
  return Array.prototype.map.call(p.host.querySelectorAll('#rs-preview .rv-row:not(.rv-sizer)'), function (r) {
    var name = r.querySelector('.rv-k-name');
    return name ? name.textContent : '';
  });
}

function sectionTitles(p) {
  return Array.prototype.map.call(p.host.querySelectorAll('.rs-section h3, .rs-card summary'), function (h) { return h.textContent; });
}

pageTest.test('the Relative page previews its sample and its Cars around you numbers edit the section', function (t) {
  return mountPage(window.RelativeSettings).then(function (p) {
    var titles = sectionTitles(p);
    ['Cars around you', 'Display', 'Combined cells', 'Off-track flash', 'When to show', 'Gaps and iRating', 'Size and opacity']
      .forEach(function (s) { t.assert(titles.indexOf(s) >= 0, 'section ' + s + ' in ' + JSON.stringify(titles)); });
    var behind = ['Kenji Watanabe', 'Elena Petrova', 'Lucas Moreau', 'Aiyana Redcloud'];
    t.equal(previewRows(p), ['Nadia Okafor', 'Tomas Lindqvist', 'Marisol Reyes', 'You'].concat(behind),
      'the sample in track order: the three ahead, the driver, four behind');
    var box = p.q('#rs-box-rows_ahead');
    t.assert(box, 'the cars-ahead box');
    box.value = '1';
    box.dispatchEvent(new Event('input'));
    t.equal(previewRows(p), ['Marisol Reyes', 'You'].concat(behind), 'the preview follows at once');
    p.flush();
    return settle().then(function () {
      var saved = p.shell.saves('relative');
      t.equal(saved.length, 1);
      t.equal([saved[0].rows_ahead, saved[0].rows_behind], [1, 4]);
      p.done();
    });
  });
});

var CLASSES = [
  { key: 'id:1', slot: 1, name: 'GTP', color: '#FFDA59', count: 5 },
  { key: 'id:2', slot: 2, name: 'LMP2', color: '#33CEFF', count: 4 }
];

pageTest.test('the Standings page builds Cars shown: leaders, a number per class and the showing line', function (t) {
  var sections = { standings: { features: { class_each: true }, other_per: { 'name:GTP': 4 } } };
  var stored = { 'ombrik.lastClasses': JSON.stringify(CLASSES) };
  return mountPage(window.StandingsSettings, sections, stored).then(function (p) {
    var card = Array.prototype.filter.call(p.host.querySelectorAll('.rs-card'), function (d) {
      return d.querySelector('summary').textContent === 'Cars shown';
    })[0];
    t.assert(card, 'the Cars shown section');
    var names = Array.prototype.map.call(card.querySelectorAll('.rs-class'), function (r) {
      return [r.querySelector('.rs-class-name').textContent, r.querySelector('input').value];
    });
    t.equal(names, [['GTP', '4'], ['LMP2', '2']], 'stored under the name, else the default');
    var count = p.api.view() && p.api.view().carCount;
    t.assert(count && count.total > 0, 'the preview counted its cars');
    p.second();
    t.equal(card.querySelector('.rs-showing').textContent, 'Showing ' + count.shown + ' of ' + count.total + ' cars');
    t.assert(previewRows(p).length > 0, 'the preview drew the sample');
    var lmp2 = card.querySelectorAll('.rs-class input')[1];
    lmp2.value = '7';
    lmp2.dispatchEvent(new Event('change'));
    return settle().then(function () {
      var leader = Array.prototype.filter.call(p.host.querySelectorAll('.rs-card .rs-choice button'), function (b) {
        return b.textContent === 'Leader';
      })[0];
      leader.click();
      return settle();
    }).then(function () {
      var saved = p.shell.saves('standings');
      t.equal(saved.length, 2);
      t.equal(saved[0].other_per, { 'name:GTP': 4, 'name:LMP2': 7 });
      t.equal(saved[1].class_leaders, 'leader');
      p.done();
    });
  });
});

pageTest.test('with Show all cars on, Cars shown says so and every control below the switch is disabled', function (t) {
  var sections = { standings: { features: { show_all_cars: true, class_each: true } } };
  var stored = { 'ombrik.lastClasses': JSON.stringify(CLASSES) };
  return mountPage(window.StandingsSettings, sections, stored).then(function (p) {
    function card() {
      return Array.prototype.filter.call(p.host.querySelectorAll('.rs-card'), function (d) {
        return d.querySelector('summary').textContent === 'Cars shown';
      })[0];
    }
    function controls() {
      return Array.prototype.map.call(card().querySelectorAll('.rs-cars-rest input, .rs-cars-rest button'), function (n) {
        return n.disabled;
      });
    }
    var notes = Array.prototype.map.call(card().querySelectorAll('.rs-note'), function (n) { return n.textContent; });
    t.assert(notes.indexOf('"Show all cars" is on: every car shows and the settings below are not used.') >= 0,
      'the note: ' + JSON.stringify(notes));
    var on = controls();
    t.assert(on.length >= 8, 'leaders, window, per-class numbers and the switches: ' + on.length);
    t.assert(on.every(function (d) { return d; }), 'all disabled: ' + JSON.stringify(on));
    var all = card().querySelector('[data-feature="show_all_cars"] input');
    t.assert(all && !all.disabled, 'the switch itself stays usable');
    all.click();
    return settle().then(function () {
      var off = controls();
      t.assert(off.length >= 8 && off.every(function (d) { return !d; }), 'enabled again: ' + JSON.stringify(off));
      p.done();
    });
  });
});
