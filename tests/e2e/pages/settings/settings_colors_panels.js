// modules: runtime/theme.js runtime/colors_shared.js runtime/registry_shared.js runtime/feed_shared.js runtime/logos_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js
// The settings page's theme bar, colour blocks, list-row panels and "More display
// options", mounted with a small family and a stand-in shell that keeps its sections.

function family() {
  var R = window.OmbrikRegistry.make({
    FEATURES: [
      { id: 'bold', group: 'display', name: 'Bold names', default: false },
      { id: 'tints', group: 'display', name: 'Tints', default: false },
      { id: 'column_tints', group: 'display', name: 'Column tints', default: true },
      { id: 'compact', group: 'display', name: 'Compact', default: false },
      { id: 'wide', group: 'display', name: 'Wide', default: false },
      { id: 'col_pos', group: 'content', name: 'Position', default: true },
      { id: 'col_logo', group: 'content', name: 'Car logo', default: true },
      { id: 'col_irating', group: 'content', name: 'iRating', default: false },
      { id: 'hdr_flag', group: 'header', name: 'Flag', default: true },
      { id: 'hdr_lap', group: 'header', name: 'Lap', default: true }
    ],
    NUMBERS: {
      me_strength_pct: { def: 100, min: 0, max: 100, int: true, name: 'Highlight' },
      me_bar_px: { def: 3, min: 0, max: 14, int: true, name: 'Bar' },
      digi_flag_px: { def: 5, min: 3, max: 12, int: true, name: 'LED size' },
      class_tint_pct: { def: 22, min: 5, max: 60, int: true, name: 'Row tint opacity (%)' }
    },
    ORDER: { content: ['col_pos', 'col_logo', 'col_irating'], header: ['hdr_flag', 'hdr_lap'], footer: [] }
  });
  return R;
}

// The shell: sections kept with the save rule (absent keys stay, null removes), every
// call in order, and answers for the logos commands.
function shell(sections, answers) {
  var calls = [];
  var a = answers || {};
  return {
    sections: sections, calls: calls,
    invoke: function (cmd, args) {
      calls.push([cmd, args]);
      if (cmd === 'read_section') return Promise.resolve(JSON.stringify(sections[args.name] || {}));
      if (cmd === 'save_section') {
        var next = Object.assign({}, sections[args.name]);
        var patch = JSON.parse(args.json);
        for (var k in patch) { if (patch[k] === null) delete next[k]; else next[k] = patch[k]; }
        sections[args.name] = next;
        return Promise.resolve(JSON.stringify({ ok: true }));
      }
      if (cmd in a) return Promise.resolve(typeof a[cmd] === 'function' ? a[cmd]() : a[cmd]);
      return Promise.resolve(JSON.stringify({ settings: {}, overlays: [] }));
    },
    // The patches saved into a section since `from` calls.
    saved: function (name, from) {
      return calls.slice(from || 0).filter(function (c) { return c[0] === 'save_section' && c[1].name === name; })
        .map(function (c) { return JSON.parse(c[1].json); });
    }
  };
}

function open(o) {
  var host = document.createElement('div');
  host.id = 'cp-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var sh = shell(o.sections || {}, o.answers);
  var clock = { t: 5000 };
  var asked = [];
  var timers = [];
  var store = o.storage || {};
  var api = window.OmbrikSettingsPage.mount({
    features: family(), session: {}, name: 'relative', title: 'Relative', rootId: host.id, invoke: sh.invoke,
    tabBar: false, featSections: o.featSections,
    setTimeout: function (f) { timers.push(f); return timers.length; }, clearTimeout: function (id) { timers[id - 1] = null; },
    setInterval: function () { return 0; }, clearInterval: function () {},
    now: function () { return clock.t; },
    confirm: function (text) { asked.push(text); return o.confirm === true; },
    storage: { getItem: function (k) { return k in store ? store[k] : null; }, setItem: function (k, v) { store[k] = v; } }
  });
  return api.ready.then(function () {
    var p = {
      api: api, shell: sh, clock: clock, asked: asked, host: host,
      q: function (sel) { return host.querySelector(sel); },
      all: function (sel) { return Array.prototype.slice.call(host.querySelectorAll(sel)); },
      message: function () { return host.querySelector('.rs-message').textContent; },
      // Runs the waiting timers (the slider saves).
      flush: function () { var t = timers.slice(); timers.length = 0; t.forEach(function (f) { if (f) f(); }); return settle(); },
      done: function () { api.stop(); host.remove(); }
    };
    if (o.tab) p.q('#rs-tab-' + o.tab).click();
    return p;
  });
}

function settle() { return new Promise(function (r) { setTimeout(r, 0); }).then(function () { return new Promise(function (r) { setTimeout(r, 0); }); }); }

function key(input, k) { input.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })); }

function type(input, text) {
  input.focus();
  input.value = text;
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

var MINE = { id: 'custom-1', name: 'Mine', base: 'dark', main: { accent: '#FF00FF' }, overrides: { pit: '#111111', lic_r: '#222222' } };
var OTHER = { id: 'custom-2', name: 'Other', base: 'light', main: {}, overrides: {} };

pageTest.test('a rename is saved; a taken name is refused and the box stays open', function (t) {
  return open({ tab: 'colors', sections: { theme: { active: 'custom-1', themes: [MINE, OTHER] } } }).then(function (p) {
    t.assert(!p.q('#rs-bar-name'), 'no name box yet');
    p.q('#rs-bar-rename').click();
    var box = p.q('#rs-bar-name');
    t.equal(box.value, 'Mine');
    type(box, 'other');
    key(box, 'Enter');
    return settle().then(function () {
      t.equal(p.message(), 'There is already a theme called "other".');
      t.equal(p.shell.saved('theme'), []);
      box = p.q('#rs-bar-name');
      t.assert(box, 'the box is still open');
      type(box, '  Night   out ');
      key(box, 'Enter');
      return settle();
    }).then(function () {
      t.equal(p.shell.saved('theme').length, 1);
      t.equal(p.shell.sections.theme.themes.map(function (x) { return x.name; }), ['Night out', 'Other']);
      t.equal(p.shell.sections.theme.active, 'custom-1');
      t.assert(!p.q('#rs-bar-name'), 'the box closed');
      t.equal(p.q('#rs-theme-custom-1 .name').textContent, 'Night out');
      p.done();
    });
  });
});

pageTest.test('Save as new theme: Escape closes the box and saves nothing; Enter saves the look under the name', function (t) {
  return open({ tab: 'colors', sections: { theme: { active: 'neon' } } }).then(function (p) {
    t.assert(!p.q('#rs-bar-rename') && !p.q('#rs-bar-delete'), 'a built-in cannot be renamed or deleted');
    p.q('#rs-bar-save-as').click();
    key(p.q('#rs-bar-name'), 'Escape');
    t.assert(!p.q('#rs-bar-name'), 'closed');
    p.q('#rs-bar-save-as').click();
    type(p.q('#rs-bar-name'), 'Pink');
    p.q('#rs-bar-name-save').click();
    return settle().then(function () {
      var th = p.shell.sections.theme;
      t.equal(p.shell.saved('theme').length, 1);
      t.equal([th.active, th.themes[0].name, th.themes[0].base, th.themes[0].main.accent], ['custom-1', 'Pink', 'neon', '#FF2BD6']);
      t.assert(p.q('#rs-theme-custom-1').classList.contains('on'), 'the new theme is in use');
      t.assert(p.q('#rs-bar-delete'), 'and can be deleted');
      p.done();
    });
  });
});

pageTest.test('Delete asks for a second click within 4 s, then the Ombrik theme is in use', function (t) {
  return open({ tab: 'colors', sections: { theme: { active: 'custom-1', themes: [MINE, OTHER], bg_opacity: 35 } } }).then(function (p) {
    p.q('#rs-bar-delete').click();
    t.equal(p.message(), 'Click again to delete');
    p.clock.t += 4001;
    p.q('#rs-bar-delete').click();
    return settle().then(function () {
      t.equal(p.shell.saved('theme'), [], 'two clicks more than 4 s apart delete nothing');
      p.clock.t += 3999;
      p.q('#rs-bar-delete').click();
      return settle();
    }).then(function () {
      t.equal(p.shell.sections.theme, { active: 'ombrik', themes: [OTHER], bg_opacity: 35 });
      t.assert(p.q('#rs-theme-ombrik').classList.contains('on'));
      t.assert(!p.q('#rs-theme-custom-1'), 'its card is gone');
      p.done();
    });
  });
});

pageTest.test('Reset to Ombrik theme asks first, then resets the theme and every overlay section\'s colours', function (t) {
  var theme = { active: 'custom-1', themes: [MINE], bg_opacity: 35, pill_style: 'solid', glass_blur: true, text_scale: 1.2 };
  return open({ tab: 'colors', sections: { theme: JSON.parse(JSON.stringify(theme)) } }).then(function (p) {
    var from = p.shell.calls.length;
    p.q('#rs-bar-ombrik').click();
    return settle().then(function () {
      t.equal(p.asked, ['Reset all overlays to the Ombrik theme and its default colors? Your saved custom themes and the background opacity stay.']);
      t.equal(p.shell.calls.length, from, 'answered Cancel: nothing saved');
      p.done();
      return open({ tab: 'colors', confirm: true, sections: { theme: JSON.parse(JSON.stringify(theme)) } });
    }).then(function (q) {
      var start = q.shell.calls.length;
      q.q('#rs-bar-ombrik').click();
      return q.api.ready.then(function () {
        return pageTest.waitFor(function () { return q.message() === 'Every overlay is back on the Ombrik theme.'; }, 5000, 'the message');
      }).then(function () {
        var saves = q.shell.calls.slice(start).filter(function (c) { return c[0] === 'save_section'; })
          .map(function (c) { return [c[1].name, JSON.parse(c[1].json)]; });
        t.equal(saves[0], ['theme', { active: 'ombrik', colors: {}, palette: null, pill_style: null, glass_blur: null, glass_prev_opacity: null }]);
        t.equal(saves.slice(1).map(function (s) { return s[0]; }), ['relative', 'standings', 'fuel', 'flag'], 'the theme first');
        t.equal(saves[1][1], { colors: null, colors_mode: null });
        t.equal(q.shell.sections.theme, { active: 'ombrik', themes: [MINE], bg_opacity: 35, text_scale: 1.2, colors: {} },
          'custom themes and the opacity stay');
        t.assert(q.q('#rs-theme-ombrik').classList.contains('on'));
        q.done();
      });
    });
  });
});

pageTest.test('Reset to theme takes two clicks and puts back the base colours and the default opacity', function (t) {
  return open({ tab: 'colors', sections: { theme: { active: 'custom-1', themes: [MINE], bg_opacity: 35 } } }).then(function (p) {
    t.equal(p.q('#rs-color-accent .rs-hex').value, '#FF00FF');
    p.q('#rs-bar-reset').click();
    t.equal(p.message(), 'Click again to reset to the theme');
    p.q('#rs-bar-reset').click();
    return settle().then(function () {
      var th = p.shell.sections.theme;
      t.equal([th.themes[0].overrides, th.bg_opacity, th.active], [{}, undefined, 'custom-1']);
      t.equal(p.q('#rs-color-accent .rs-hex').value, '#33D6FF', 'the row shows the base accent');
      t.assert(!p.q('#rs-bar-reset'), 'nothing left to reset');
      p.done();
    });
  });
});

pageTest.test('an Advanced block resets only its own colours; on a built-in theme it says there is nothing to reset', function (t) {
  return open({ tab: 'colors', sections: { theme: { active: 'custom-1', themes: [MINE] } } }).then(function (p) {
    var block = p.q('#rs-adv-gaps');
    t.equal(block.open, false, 'closed by default');
    block.open = true;
    return pageTest.waitFor(function () { return p.q('#rs-color-pit'); }, 5000, 'the rows').then(function () {
      t.assert(p.q('#rs-color-pit .rs-own-dot'), 'set on its own');
      t.assert(!p.q('#rs-color-off .rs-own-dot'), 'the theme\'s own');
      p.q('#rs-adv-gaps .rs-group-reset').click();
      return settle();
    }).then(function () {
      t.equal(p.shell.sections.theme.themes[0].overrides, { lic_r: '#222222' }, 'the chips keep theirs');
      t.equal(p.q('#rs-adv-gaps').open, true, 'the block stays open');
      p.done();
      return open({ tab: 'colors', sections: { theme: { active: 'carbon' } }, storage: { 'ombrik.rs.open': '{"adv-gaps":true}' } });
    }).then(function (q) {
      q.q('#rs-adv-gaps .rs-group-reset').click();
      return settle().then(function () {
        t.equal(q.message(), 'Built-in themes are never changed, so there is nothing to reset.');
        t.equal(q.shell.saved('theme'), []);
        q.done();
      });
    });
  });
});

pageTest.test('class slots are named after the last session\'s classes and show the sim\'s colour until one is set', function (t) {
  var classes = ['GT3', 'GT4', 'LMP2', 'TCR', 'MX5', 'F4', 'Cup'].map(function (n, i) { return { slot: i + 1, name: n, color: i === 1 ? '#123456' : '' }; });
  var store = { 'ombrik.lastClasses': JSON.stringify(classes), 'ombrik.rs.open': '{"adv-classes":true}' };
  return open({ tab: 'colors', storage: store, sections: { theme: { active: 'dark' } } }).then(function (p) {
    var names = p.all('#rs-adv-classes .rs-color-name').map(function (n) { return n.textContent; });
    t.equal(names, ['Class 1 (GT3)', 'Class 2 (GT4)', 'Class 3 (LMP2)', 'Class 4 (TCR)', 'Class 5 (MX5)', 'Class 6 (F4, Cup)']);
    t.equal(p.q('#rs-color-cls_2 .rs-hex').value, '#123456');
    t.equal(p.q('#rs-adv-classes .rs-note').textContent, 'Classes beyond 6 use the Class 6 color.');
    var hex = p.q('#rs-color-cls_2 .rs-hex');
    hex.value = '00ff00';
    hex.dispatchEvent(new Event('change'));
    return settle().then(function () {
      var th = p.shell.sections.theme;
      t.equal(th.themes[0].overrides, { cls_2: '#00FF00' });
      t.equal(p.q('#rs-color-cls_2 .rs-hex').value, '#00FF00');
      t.assert(p.q('#rs-color-cls_2 .rs-own-dot'));
      p.done();
    });
  });
});

pageTest.test('your row\'s numbers save to the overlay\'s section, not to the theme', function (t) {
  return open({ tab: 'colors', sections: { theme: { active: 'dark' } } }).then(function (p) {
    var range = p.q('#rs-main-colors #rs-range-me_bar_px');
    range.value = '6';
    range.dispatchEvent(new Event('input'));
    return p.flush().then(function () {
      t.equal(p.shell.saved('relative').map(function (s) { return s.me_bar_px; }), [6]);
      t.equal(p.shell.saved('theme'), []);
      t.assert(p.q('#rs-main-colors #rs-range-me_strength_pct'), 'the highlight strength is there too');
      p.done();
    });
  });
});

pageTest.test('the logo row\'s panel shows the logos folder under the row and opens it', function (t) {
  var opens = [JSON.stringify({ ok: false, error: 'could not start the file manager' }), JSON.stringify({ ok: true, dir: '/x/logos' })];
  var answers = {
    logos_info: JSON.stringify({ count: 3, dir: '/x/logos', exists: true }),
    open_logos_folder: function () { return opens.shift(); }
  };
  return open({ tab: 'content', answers: answers }).then(function (p) {
    t.assert(p.q('#rs-link-col_irating') && !p.q('#rs-link-col_pos'), 'only rows with settings have the link');
    p.q('#rs-link-col_logo').click();
    var panel = p.q('#rs-panel-col_logo');
    t.equal(panel.previousElementSibling.getAttribute('data-row'), 'col_logo', 'right under its row');
    return pageTest.waitFor(function () { return p.q('#rs-logos-status').textContent; }, 5000, 'the status').then(function (text) {
      t.equal(text, '3 logos found: /x/logos');
      p.q('#rs-open-logos').click();
      return pageTest.waitFor(function () { return p.message(); }, 5000, 'a message');
    }).then(function (text) {
      t.equal(text, 'Could not open the logos folder: could not start the file manager');
      p.q('#rs-open-logos').click();
      return pageTest.waitFor(function () { return p.message() === 'Opened /x/logos'; }, 5000, 'opened');
    }).then(function () {
      p.q('#rs-link-col_logo').click();
      t.assert(!p.q('#rs-panel-col_logo'), 'the link closes it');
      p.done();
    });
  });
});

pageTest.test('the header flag\'s panel saves the flag style to the theme and stays open', function (t) {
  return open({ tab: 'header', sections: { theme: { active: 'dark', flag_style: 'regular' } } }).then(function (p) {
    p.q('#rs-link-hdr_flag').click();
    var style = p.q('#rs-panel-hdr_flag #rs-flag-style');
    t.equal(style.value, 'regular');
    style.value = 'digi';
    style.dispatchEvent(new Event('change'));
    return settle().then(function () {
      t.equal(p.shell.saved('theme'), [{ flag_style: 'digi' }]);
      t.equal(p.q('#rs-panel-hdr_flag #rs-flag-style').value, 'digi', 'redrawn with the panel open');
      t.assert(p.q('#rs-panel-hdr_flag #rs-range-digi_flag_px'), 'with the LED size');
      p.done();
    });
  });
});

pageTest.test('More display options gathers the display switches no section shows, after the third section', function (t) {
  var sections = [
    { id: 'when', name: 'When to show', group: 'visibility' },
    { id: 'rows', name: 'Rows', ids: ['bold', 'column_tints'] },
    { id: 'own', name: 'Own', ids: [], build: function (body, api) { body.appendChild(api.featureRow('tints')); } },
    { id: 'cols', name: 'Columns', group: 'content' }
  ];
  return open({ featSections: sections }).then(function (p) {
    var titles = p.all('#rs-features > details > summary').map(function (s) { return s.textContent; });
    t.equal(titles, ['When to show', 'Rows', 'Own', 'More display options', 'Columns']);
    var more = p.all('#rs-features > details')[3];
    var names = Array.prototype.map.call(more.querySelectorAll('label span'), function (s) { return s.textContent; });
    t.equal(names, ['Compact', 'Wide']);
    more.querySelector('input').click();
    return settle().then(function () {
      t.equal(p.shell.saved('relative').map(function (s) { return s.features.compact; }), [true]);
      p.done();
    });
  });
});
