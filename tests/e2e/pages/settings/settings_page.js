// modules: runtime/theme.js runtime/registry_shared.js runtime/feed_shared.js runtime/logos_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js table/grid_pick.js table/grid_render.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js
// The shared settings page with a small overlay family and a stand-in shell: the
// follow-the-general switches, the saving delay, dragging rows, the Stream tick, the
// two-click column reset, the preview's fit, the colour picker's Escape and Glass, the
// live preview, click-to-edit and the preview's column edges and names.

// A family of three columns, a header item and the size switches.
function fixtureFamily() {
  var F = window.OmbrikRegistry.make({
    FEATURES: [
      { id: 'col_pos', group: 'content', name: 'Position', default: true, sessions: true, description: 'The place.' },
      { id: 'col_name', group: 'content', name: 'Driver', default: true, sessions: true, description: 'The name.' },
      { id: 'col_gap', group: 'content', name: 'Gap', default: true, sessions: true, description: 'The gap.' },
      { id: 'col_best', group: 'content', name: 'Best lap', default: false, sessions: true, description: 'Best.' },
      { id: 'hdr_clock', group: 'header', name: 'Clock', default: true, description: 'The time of day.' },
      { id: 'use_general_size', group: 'size', name: 'Size: use general', default: true, description: 'General size.' },
      { id: 'use_general_opacity', group: 'size', name: 'Opacity: use general', default: true, description: 'General.' }
    ],
    NUMBERS: {
      size_pct: { def: 100, min: 50, max: 200, int: true, name: 'Size (%)' },
      opacity_pct: { def: 100, min: 20, max: 100, int: true, name: 'Opacity (%)' }
    },
    ORDER: { content: ['col_pos', 'col_name', 'col_gap', 'col_best'], header: ['hdr_clock'], footer: [] }
  });
  F.resetColumns = function (cur) {
    var n = JSON.parse(JSON.stringify(cur));
    n.content = ['col_pos', 'col_name', 'col_gap', 'col_best'];
    return n;
  };
  return F;
}

// The preview draws the accent and the width it is asked for.
function fixtureSession(width) {
  return {
    build: function (settings, theme) {
      var accent = window.OmbrikTheme.resolve(theme).accent;
      return { view: { accent: accent, width: width || 300 }, hash: 'h' + JSON.stringify(settings).length };
    },
    hash: function (settings, theme) { return 'h' + JSON.stringify([settings, theme]).length; }
  };
}

var renderer = {
  draw: function (doc, panel, view) {
    var d = doc.createElement('div');
    d.className = 'fixture-drawing';
    d.style.width = view.width + 'px';
    d.style.height = '40px';
    d.textContent = view.accent;
    panel.appendChild(d);
    return { width: view.width, shrunk: false, clipped: false };
  }
};

var fakeShell = pageTest.settingsShell;

// Timers run only when the test says so; each remembers its delay.
function manualTimers() {
  var queue = [];
  return {
    setTimeout: function (f, ms) { queue.push({ f: f, ms: ms }); return queue.length; },
    clearTimeout: function (id) { if (queue[id - 1]) queue[id - 1].f = null; },
    pending: function () { return queue.filter(function (q) { return q.f; }).map(function (q) { return q.ms; }); },
    runAll: function () { var q = queue.slice(); queue.length = 0; q.forEach(function (t) { if (t.f) t.f(); }); }
  };
}

function mountPage(opts) {
  var o = opts || {};
  var host = document.createElement('div');
  host.id = 'rs-test-' + Math.random().toString(36).slice(2);
  var wrap = document.createElement('div');
  wrap.style.width = (o.width || 900) + 'px';
  wrap.appendChild(host);
  document.body.appendChild(wrap);
  var shell = fakeShell(o.sections || {});
  var timers = manualTimers();
  var clock = { t: 1000 };
  return cssReady.then(function () { return mountWith(o, host, wrap, shell, timers, clock); });
}

function mountWith(o, host, wrap, shell, timers, clock) {
  var sockets = [];
  var family = o.family || fixtureFamily();
  var api = window.OmbrikSettingsPage.mount({
    features: family, session: o.grid ? gridSession(family, o.grid) : fixtureSession(o.drawWidth),
    renderer: o.grid ? window.OmbrikGrid : renderer, WebSocket: socketMaker(sockets),
    flasher: o.grid && o.grid.flasher, alerter: o.grid && o.grid.alerter,
    name: o.name || 'relative', title: 'Relative', rootId: host.id, invoke: o.invoke ? o.invoke(shell.invoke) : shell.invoke,
    tabBar: false,
    setTimeout: timers.setTimeout, clearTimeout: timers.clearTimeout,
    setInterval: function () { return 0; }, clearInterval: function () {},
    now: function () { return clock.t; },
    storage: o.storage || { getItem: function () { return null; }, setItem: function () {} }
  });
  return api.ready.then(function () {
    return {
      api: api, shell: shell, timers: timers, clock: clock, host: host, sockets: sockets,
      q: function (sel) { return host.querySelector(sel); },
      done: function () { api.stop(); wrap.remove(); }
    };
  });
}

// The page's own stylesheets, as a settings page links them.
var cssReady = pageTest.styles(['settings/settings_shared.css', 'table/grid_panel.css']);

function settle() { return new Promise(function (r) { setTimeout(r, 0); }); }

pageTest.test('the slider turns Use general setting off and saves its value 120 ms later', function (t) {
  return mountPage({ sections: { theme: { overlay_size_pct: 100 } } }).then(function (p) {
    t.equal(p.q('#rs-box-size_pct').value, '100', 'the general value is shown');
    t.equal(p.q('#rs-general-size_pct input').checked, true);
    var range = p.q('#rs-range-size_pct');
    range.value = '120';
    range.dispatchEvent(new Event('input'));
    t.equal(p.q('#rs-general-size_pct input').checked, false, 'the switch went off at once');
    t.equal(p.shell.saves('relative'), [], 'nothing saved while the slider moves');
    t.equal(p.timers.pending(), [120]);
    p.timers.runAll();
    return settle().then(function () {
      var saved = p.shell.saves('relative');
      t.equal(saved.length, 1);
      t.equal([saved[0].size_pct, saved[0].features.use_general_size], [120, false]);
      p.done();
    });
  });
});

// Columns the cells can draw as pills offer Plain / Pill, lit as they are drawn.
function pillFamily() {
  return window.OmbrikRegistry.make({
    FEATURES: [
      { id: 'col_pos', group: 'content', name: 'Position', default: true, description: 'The place.' },
      { id: 'col_irating', group: 'content', name: 'iRating', default: true, description: 'The rating.' },
      { id: 'col_pit_stops', group: 'content', name: 'Pit stops', default: true, description: 'Stops.' }
    ],
    NUMBERS: {},
    ORDER: { content: ['col_pos', 'col_irating', 'col_pit_stops'], header: [], footer: [] }
  });
}

pageTest.test('a pill-capable column shows the style it is drawn with and saves the one clicked', function (t) {
  return mountPage({ family: pillFamily() }).then(function (p) {
    p.q('#rs-tab-content').click();
    function lit(id) {
      var on = p.host.querySelector('[data-row="' + id + '"] .cl-style .on');
      return on ? on.textContent : null;
    }
    t.equal([lit('col_pos'), lit('col_irating'), lit('col_pit_stops')], [null, 'Pill', 'Plain'],
      'no pair for a plain column; each default as drawn');
    p.host.querySelectorAll('[data-row="col_irating"] .cl-style button')[0].click();
    return settle().then(function () {
      var saved = p.shell.saves('relative');
      t.equal(saved.length, 1);
      t.equal(saved[0].col_styles, { irating: 'plain' });
      t.equal(lit('col_irating'), 'Plain');
      p.done();
    });
  });
});

// A pointer drag from a row's handle to a point.
function drag(p, id, toY) {
  var handle = p.q('[data-row="' + id + '"] .cl-handle');
  var r = handle.getBoundingClientRect();
  handle.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, clientX: r.left + 2, clientY: r.top + 2, button: 0 }));
  document.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: r.left + 2, clientY: toY }));
  document.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, clientX: r.left + 2, clientY: toY }));
}

pageTest.test('a row dropped below the last row goes to the end; on the hidden rows nothing happens', function (t) {
  return mountPage().then(function (p) {
    p.q('#rs-tab-content').click();
    var hiddenTop = p.q('.cl-hidden').getBoundingClientRect().top;
    var lastShown = p.q('[data-row="col_gap"]').getBoundingClientRect();
    drag(p, 'col_pos', p.q('[data-row="col_best"]').getBoundingClientRect().top + 4);
    return settle().then(function () {
      t.equal(p.shell.saves('relative'), [], 'dropped on a hidden row: nothing');
      t.assert(hiddenTop > lastShown.bottom + 2, 'there is room between the lists');
      drag(p, 'col_pos', Math.floor((lastShown.bottom + hiddenTop) / 2));
      return settle();
    }).then(function () {
      var saved = p.shell.saves('relative');
      t.equal(saved.length, 1);
      t.equal(saved[0].content, ['col_name', 'col_gap', 'col_pos', 'col_best']);
      t.equal(Array.prototype.map.call(p.host.querySelectorAll('.cl-row.shown'), function (r) { return r.getAttribute('data-row'); }),
        ['col_name', 'col_gap', 'col_pos']);
      p.done();
    });
  });
});

pageTest.test('a never-saved Stream tick mirrors the row until it is clicked', function (t) {
  return mountPage().then(function (p) {
    p.q('#rs-tab-content').click();
    function tick(id) {
      var labels = p.host.querySelectorAll('[data-row="' + id + '"] .cl-ticks label');
      return labels[labels.length - 1];
    }
    t.equal(tick('col_gap').textContent, 'Stream');
    t.equal([tick('col_gap').querySelector('input').checked, tick('col_gap').classList.contains('mirror')], [true, true]);
    t.equal([tick('col_best').querySelector('input').checked, tick('col_best').classList.contains('mirror')], [false, true]);
    tick('col_gap').querySelector('input').click();
    return settle().then(function () {
      var saved = p.shell.saves('relative');
      t.equal(saved.length, 1);
      t.equal(saved[0].sessions.col_gap.stream, false);
      t.equal([tick('col_gap').querySelector('input').checked, tick('col_gap').classList.contains('mirror')], [false, false]);
      p.done();
    });
  });
});

pageTest.test('Reset columns needs two clicks within 4 s', function (t) {
  return mountPage({ sections: { relative: { content: ['col_gap', 'col_pos', 'col_name', 'col_best'] } } }).then(function (p) {
    p.q('#rs-tab-content').click();
    p.q('#rs-reset-columns').click();
    t.equal(p.q('.rs-message').textContent, 'Click again to reset the columns');
    p.clock.t += 4001;
    p.q('#rs-reset-columns').click();
    return settle().then(function () {
      t.equal(p.shell.saves('relative'), [], 'two clicks 4 s apart reset nothing');
      p.clock.t += 3000;
      p.q('#rs-reset-columns').click();
      return settle();
    }).then(function () {
      var saved = p.shell.saves('relative');
      t.equal(saved.length, 1);
      t.equal(saved[0].content, ['col_pos', 'col_name', 'col_gap', 'col_best']);
      t.equal(p.q('.rs-message').textContent, 'The columns are back to the defaults.');
      p.done();
    });
  });
});

pageTest.test('a preview wider than its area is zoomed down, never scrolled', function (t) {
  return mountPage({ drawWidth: 3000, width: 900 }).then(function (p) {
    var box = p.q('#rs-preview');
    var panel = p.q('.rs-panel');
    t.assert(Number(panel.style.zoom) < 1, 'zoomed down: ' + panel.style.zoom);
    t.assert(box.scrollWidth <= box.clientWidth + 1, 'no sideways scroll: ' + box.scrollWidth + ' > ' + box.clientWidth);
    t.assert(p.q('.rs-frame').getBoundingClientRect().width <= box.clientWidth + 1, 'the drawing fits');
    p.done();
  });
});

pageTest.test('Escape in the colour picker puts the colour back and saves nothing', function (t) {
  return mountPage().then(function (p) {
    p.q('#rs-tab-colors').click();
    var before = p.q('.fixture-drawing').textContent;
    p.q('#rs-color-accent .rs-swatch').click();
    var picker = document.querySelector('.rs-picker');
    t.assert(picker, 'the picker is open');
    var red = Array.prototype.filter.call(picker.querySelectorAll('.rs-swatch'), function (b) { return b.title === '#FF3B3B'; })[0];
    red.click();
    t.equal(p.q('.fixture-drawing').textContent, '#FF3B3B', 'the preview shows the new colour');
    t.equal(p.api.pending.has(), true, 'a picked colour is pending');
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    t.assert(!document.querySelector('.rs-picker'), 'the picker closed');
    t.equal(p.q('.fixture-drawing').textContent, before, 'the preview is back');
    t.equal(p.api.pending.has(), false);
    return settle().then(function () {
      t.equal(p.shell.saves('theme'), []);
      p.done();
    });
  });
});

pageTest.test('Glass over an own opacity of 85 leaves a shared 40 as it is', function (t) {
  var sections = {
    theme: { bg_opacity: 40 },
    relative: { bg_opacity_pct: 85, features: { use_shared_bg_opacity: false } }
  };
  return mountPage({ sections: sections }).then(function (p) {
    p.q('#rs-glass input').click();
    return settle().then(settle).then(function () {
      t.equal(p.shell.saves('theme'), [{ glass_blur: true }]);
      t.equal(p.shell.sections.theme, { bg_opacity: 40, glass_blur: true });
      t.equal(p.q('.rs-message').textContent, 'Saved to the shared theme. Every overlay that follows it updates.');
      p.done();
    });
  });
});

// ---- the preview as the table overlays have it: the real grid engine ----

var SAMPLE_FRAME = { type: 'frame', cars: [{ pos: 1, name: 'Sample Driver', gap: '0.0', cls: 'GT3', make: 'ferrari' }] };

// Columns from the shown Content items, rows from a frame (the sample's or the feed's),
// a header chip, the classes of the cars, and a record of what each live build was handed.
function gridSession(family, rec) {
  rec.live = [];
  return {
    build: function (settings, theme, opts) {
      var frame = opts.sample ? SAMPLE_FRAME : opts.frame;
      if (!opts.sample) rec.live.push({ flasher: opts.flasher, alerter: opts.alerter });
      if (!frame || frame.type !== 'frame' || !frame.cars.length) {
        return { view: { visible: false, why: 'nobody on track' }, frame: frame };
      }
      var view = {
        columns: family.shownIds(settings, 'content').map(function (id) { return id.slice(4); }),
        showColumnNames: true, colWidths: settings.col_widths,
        header: [{ id: 'hdr_clock', label: 'Time', value: '12:00' }], footer: [],
        rows: frame.cars.map(function (c) {
          return { kind: 'car', cells: { pos: String(c.pos), name: c.name, gap: c.gap }, classColor: '#FF5500', logoKey: c.make };
        }),
        classSlots: frame.cars.map(function (c, i) { return { key: c.cls, slot: i + 1, id: i, name: c.cls, color: '#FF5500' }; })
      };
      return { view: view, frame: frame };
    },
    hash: function (settings, theme) { return 'h' + JSON.stringify([settings, theme]).length; }
  };
}

// Trackers made by the overlay's factories, counted.
function trackers() {
  var rec = { made: { flasher: 0, alerter: 0 } };
  rec.flasher = function () { rec.made.flasher += 1; return { kind: 'flasher' }; };
  rec.alerter = function () { rec.made.alerter += 1; return { kind: 'alerter' }; };
  return rec;
}

// Sockets the feed opens, kept so a test can hand them messages.
function socketMaker(list) {
  function FakeSocket(url) { this.url = url; list.push(this); }
  FakeSocket.prototype.close = function () { this.closed = true; };
  FakeSocket.prototype.send = function () {};
  FakeSocket.prototype.message = function (obj) { this.onmessage({ data: JSON.stringify(obj) }); };
  return FakeSocket;
}

function memoryStorage() {
  var data = {};
  return {
    data: data,
    getItem: function (k) { return Object.prototype.hasOwnProperty.call(data, k) ? data[k] : null; },
    setItem: function (k, v) { data[k] = String(v); }
  };
}

function texts(nodes) { return Array.prototype.map.call(nodes, function (n) { return n.textContent; }); }

function liveFrame(cars) { return { type: 'frame', session: { session_id: 7, session_num: 0, session_type: 'Race' }, cars: cars }; }

pageTest.test('the live preview draws the feed\'s frames once a session comes, and keeps its classes', function (t) {
  var rec = trackers();
  var mem = memoryStorage();
  return mountPage({ grid: rec, storage: mem, sections: { core: { port: 8799 } } }).then(function (p) {
    var panel = function () { return p.q('.rs-panel').textContent; };
    t.equal(p.sockets.map(function (s) { return s.url; }), ['ws://127.0.0.1:8799/'], 'the feed is on the core\'s port');
    t.assert(panel().indexOf('Sample Driver') >= 0, 'the sample is drawn first');
    t.equal(mem.data['ombrik.lastClasses'], undefined, 'sample classes are never kept');

    p.q('#rs-mode-live').click();
    t.equal(texts(p.host.querySelectorAll('#rs-notes p')), [window.OmbrikSettingsPage.TEXT.noLive]);
    t.equal(panel(), '', 'nothing is drawn without a session');
    t.equal([p.api.classes().length, p.api.classes().live], [0, false]);

    p.sockets[0].message(liveFrame([{ pos: 3, name: 'Live Driver', gap: '1.2', cls: 'LMP2' },
      { pos: 4, name: 'Other Driver', gap: '2.5', cls: 'GT3' }]));
    t.assert(panel().indexOf('Live Driver') >= 0 && panel().indexOf('Sample Driver') < 0, 'the live frame is drawn: ' + panel());
    t.equal(texts(p.host.querySelectorAll('#rs-notes p')), []);
    t.equal(JSON.parse(mem.data['ombrik.lastClasses']).map(function (c) { return c.name; }), ['LMP2', 'GT3']);
    t.equal([p.api.classes().map(function (c) { return c.name; }), p.api.classes().live], [['LMP2', 'GT3'], true]);

    p.clock.t += 100;
    p.sockets[0].message(liveFrame([{ pos: 1, name: 'Next Driver', gap: '0.4', cls: 'LMP2' }]));
    t.assert(panel().indexOf('Live Driver') >= 0, 'a frame 100 ms later waits');
    t.equal(p.timers.pending(), [300]);
    p.clock.t += 300;
    p.timers.runAll();
    t.assert(panel().indexOf('Next Driver') >= 0, 'and is drawn when the 400 ms are over');

    p.clock.t += 500;
    p.sockets[0].message(liveFrame([]));
    t.equal(texts(p.host.querySelectorAll('#rs-notes p')), ['Hidden live: nobody on track.']);
    t.equal(panel(), '');
    t.equal([p.api.classes().map(function (c) { return c.name; }), p.api.classes().live], [['LMP2'], false],
      'the last session\'s classes once the live one has none');

    t.equal(rec.made, { flasher: 1, alerter: 1 }, 'the trackers are made once');
    t.assert(rec.live.length >= 3 && rec.live.every(function (b) {
      return b.flasher && b.flasher.kind === 'flasher' && b.alerter && b.alerter.kind === 'alerter';
    }), 'every live build is handed them');
    p.done();
    t.equal(p.sockets[0].closed, true, 'the feed closes with the page');
  });
});

function hoverOn(node) { node.dispatchEvent(new MouseEvent('mousemove', { bubbles: true })); }

pageTest.test('clicking a part of the preview edits its colours and leads to them in the Colors tab', function (t) {
  var sections = {};
  return mountPage({ grid: trackers(), sections: sections }).then(function (p) {
    var name = p.q('.rs-panel [data-cl="Driver name"]');
    hoverOn(name);
    t.equal(p.q('#rs-hover').textContent, 'Driver name \u2014 click to edit its colors');
    t.assert(name.classList.contains('rs-part-hover'), 'the part is outlined');

    p.q('.rs-panel [data-cl="Header bar"]').click();
    var editor = document.querySelector('.rs-part-editor');
    t.equal(editor.querySelector('.rs-part-title').textContent, 'Header bar');
    t.equal(texts(editor.querySelectorAll('.rs-color-name')),
      ['Header and footer', 'Labels and accent underline', 'Header and footer text', 'Dividers between rows']);

    // The accent is a main colour: it goes through the main-colour path.
    editor.querySelector('[data-token="accent"] .rs-swatch').click();
    var picker = document.querySelector('.rs-picker');
    Array.prototype.filter.call(picker.querySelectorAll('.rs-swatch'), function (b) { return b.title === '#FF3B3B'; })[0].click();
    picker.querySelector('.primary').click();
    return settle().then(settle).then(function () {
      t.equal(window.OmbrikTheme.activeTheme(sections.theme).main.accent, '#FF3B3B');
      t.equal(window.OmbrikTheme.activeTheme(sections.theme).overrides.accent, undefined);
      var again = document.querySelectorAll('.rs-part-editor');
      t.equal(again.length, 1, 'one editor');
      t.equal(again[0].querySelector('.rs-part-title').textContent, 'Header bar', 'reopened on the same part');
      t.equal(again[0].querySelector('[data-token="accent"] .rs-part-value').textContent, '#FF3B3B');

      again[0].querySelector('.rs-part-show').click();
      t.assert(!document.querySelector('.rs-part-editor'), 'the editor closed');
      t.equal(p.q('#rs-tab-colors').classList.contains('on'), true, 'the Colors tab is open');
      t.equal(p.q('#rs-color-accent').classList.contains('rs-flash'), true, 'the accent row flashes');
      t.equal(p.q('.rs-message').textContent,
        'Header bar: Header and footer, Labels and accent underline, Header and footer text, Dividers between rows');
      t.equal(p.timers.pending().indexOf(2600) >= 0, true);
      p.timers.runAll();
      t.equal(p.q('#rs-color-accent').classList.contains('rs-flash'), false, 'the flash ends');

      p.q('#rs-click-edit input').click();
      p.q('.rs-panel [data-cl="Driver name"]').click();
      t.assert(!document.querySelector('.rs-part-editor'), 'with the switch off a click opens nothing');
      p.done();
    });
  });
});

function pointer(target, type, x, y) {
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0, pointerId: 1 }));
}

function centre(node) {
  var r = node.getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2, r: r };
}

pageTest.test('dragging a column edge or name in the preview saves its width or the order; a drop where it was saves nothing', function (t) {
  return mountPage({ grid: trackers() }).then(function (p) {
    p.q('#rs-preview').scrollIntoView();
    var head = function (col) { return p.q('.rs-panel .rv-hc[data-col="' + col + '"]'); };
    var saves = function () { return p.shell.saves('relative'); };

    var start = Math.round(head('gap').getBoundingClientRect().width);
    var g = centre(head('gap').querySelector('.rv-grip'));
    pointer(head('gap').querySelector('.rv-grip'), 'pointerdown', g.x, g.y);
    pointer(window, 'pointerup', g.x, g.y);
    return settle().then(function () {
      t.equal(saves(), [], 'an edge pressed and let go where it was');

      g = centre(head('gap').querySelector('.rv-grip'));
      pointer(head('gap').querySelector('.rv-grip'), 'pointerdown', g.x, g.y);
      pointer(window, 'pointermove', g.x + 30, g.y);
      t.equal(saves(), [], 'nothing saved while the edge moves');
      pointer(window, 'pointerup', g.x + 30, g.y);
      return settle();
    }).then(function () {
      t.equal(saves().map(function (s) { return s.col_widths; }), [{ gap: start + 30 }]);

      head('gap').querySelector('.rv-grip').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
      return settle();
    }).then(function () {
      t.equal(saves().length, 2);
      t.equal(saves()[1].col_widths, {}, 'a double-click gives the width back to the engine');

      var own = centre(head('pos').querySelector('.rv-hl'));
      pointer(head('pos').querySelector('.rv-hl'), 'pointerdown', own.x, own.y);
      pointer(window, 'pointermove', own.x + 5, own.y);
      pointer(window, 'pointerup', own.x + 5, own.y);
      return settle();
    }).then(function () {
      t.equal(saves().length, 2, 'a name dropped on its own column');

      var from = centre(head('gap').querySelector('.rv-hl'));
      var to = centre(head('pos').querySelector('.rv-hl'));
      pointer(head('gap').querySelector('.rv-hl'), 'pointerdown', from.x, from.y);
      pointer(window, 'pointermove', to.x, to.y);
      pointer(window, 'pointerup', to.x, to.y);
      return settle();
    }).then(function () {
      t.equal(saves().length, 3);
      t.equal(saves()[2].content, ['col_gap', 'col_pos', 'col_name', 'col_best']);
      t.equal(Array.prototype.map.call(p.host.querySelectorAll('.rs-panel .rv-hc'), function (c) { return c.getAttribute('data-col'); }),
        ['gap', 'pos', 'name'], 'the preview shows the new order');
      p.done();
    });
  });
});

pageTest.test('in a preview drawn at half size a dragged edge stays under the pointer', function (t) {
  return mountPage({ grid: trackers(), sections: { theme: { overlay_size_pct: 50 } } }).then(function (p) {
    p.q('#rs-preview').scrollIntoView();
    t.equal(p.q('.rs-panel').style.zoom, '0.5');
    var head = p.q('.rs-panel .rv-hc[data-col="gap"]');
    var start = Math.round(head.getBoundingClientRect().width);
    var g = centre(head.querySelector('.rv-grip'));
    pointer(head.querySelector('.rv-grip'), 'pointerdown', g.x, g.y);
    pointer(window, 'pointermove', g.x + 15, g.y);
    pointer(window, 'pointerup', g.x + 15, g.y);
    return settle().then(function () {
      t.equal(p.shell.saves('relative').map(function (s) { return s.col_widths; }), [{ gap: start + 30 }]);
      p.done();
    });
  });
});

pageTest.test('the preview draws the car logos the overlay would, looked up through the shell', function (t) {
  var family = window.OmbrikRegistry.make({
    FEATURES: [
      { id: 'col_pos', group: 'content', name: 'Position', default: true, sessions: true, description: 'The place.' },
      { id: 'col_logo', group: 'content', name: 'Car logo', default: true, sessions: true, description: 'The make.' },
      { id: 'col_name', group: 'content', name: 'Driver', default: true, sessions: true, description: 'The name.' },
      { id: 'use_general_size', group: 'size', name: 'Size: use general', default: true, description: 'General size.' }
    ],
    NUMBERS: { size_pct: { def: 100, min: 50, max: 200, int: true, name: 'Size (%)' } },
    ORDER: { content: ['col_pos', 'col_logo', 'col_name'], header: [], footer: [] }
  });
  var svg = 'data:image/svg+xml;base64,' + btoa('<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>');
  var asked = [];
  var withLogos = function (inner) {
    return function (cmd, args) {
      if (cmd !== 'read_logo') return inner(cmd, args);
      asked.push(args.make);
      return Promise.resolve(args.make === 'ferrari' ? svg : '');
    };
  };
  return mountPage({ grid: trackers(), family: family, invoke: withLogos }).then(function (p) {
    return t.waitFor(function () {
      var img = p.q('#rs-preview img.rv-logo');
      return img && img.getAttribute('src') === svg;
    }, 5000, 'the logo in the preview').then(function () {
      t.equal(asked, ['ferrari'], 'one lookup for the one make');
    }).then(p.done, function (e) { p.done(); throw e; });
  });
});
