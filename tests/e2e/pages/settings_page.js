// modules: theme.js registry_shared.js colors_shared.js settings_migrate.js settings_tabs.js column_list_shared.js settings_rules.js settings_general.js settings_display_more.js settings_lists.js settings_colors.js settings_picker.js settings_preview.js settings_theme_bar.js settings_color_groups.js settings_row_panels.js settings_page.js
// The shared settings page with a small overlay family and a stand-in shell: the
// follow-the-general switches, the saving delay, dragging rows, the Stream tick, the
// two-click column reset, the preview's fit, the colour picker's Escape and Glass.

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

// The shell's sections behind read_section / save_section (absent keys stay, null
// removes), with every call recorded.
function fakeShell(sections) {
  var calls = [];
  function invoke(cmd, args) {
    calls.push({ cmd: cmd, args: args });
    if (cmd === 'read_section') return Promise.resolve(JSON.stringify(sections[args.name] || {}));
    if (cmd === 'save_section') {
      var patch = JSON.parse(args.json);
      var next = Object.assign({}, sections[args.name]);
      Object.keys(patch).forEach(function (k) { if (patch[k] === null) delete next[k]; else next[k] = patch[k]; });
      sections[args.name] = next;
      return Promise.resolve(JSON.stringify({ ok: true }));
    }
    if (cmd === 'get_state') return Promise.resolve(JSON.stringify({ settings: {}, overlays: [] }));
    return Promise.resolve(null);
  }
  return {
    invoke: invoke, sections: sections,
    saves: function (name) {
      return calls.filter(function (c) { return c.cmd === 'save_section' && c.args.name === name; })
        .map(function (c) { return JSON.parse(c.args.json); });
    }
  };
}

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
  var api = window.OmbrikSettingsPage.mount({
    features: fixtureFamily(), session: fixtureSession(o.drawWidth), renderer: renderer,
    name: o.name || 'relative', title: 'Relative', rootId: host.id, invoke: shell.invoke, tabBar: false,
    setTimeout: timers.setTimeout, clearTimeout: timers.clearTimeout,
    setInterval: function () { return 0; }, clearInterval: function () {},
    now: function () { return clock.t; },
    storage: { getItem: function () { return null; }, setItem: function () {} }
  });
  return api.ready.then(function () {
    return {
      api: api, shell: shell, timers: timers, clock: clock, host: host,
      q: function (sel) { return host.querySelector(sel); },
      done: function () { api.stop(); wrap.remove(); }
    };
  });
}

// The page's own stylesheet, as a settings page links it.
var cssReady = new Promise(function (resolve) {
  var link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = 'settings_shared.css';
  link.onload = resolve;
  link.onerror = resolve;
  document.head.appendChild(link);
});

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
