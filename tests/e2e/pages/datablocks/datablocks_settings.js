// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js runtime/fields_shared.js runtime/fields_tier_0159.js datablocks/datablocks_features.js datablocks/datablocks_logic.js datablocks/datablocks_session.js datablocks/datablocks_render.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js datablocks/datablocks_settings_logic.js datablocks/datablocks_settings.js
// The Data Blocks settings page on the shared settings page, with a stand-in shell that
// also writes into the section (a corner resize, an eye) and leaves a block to select:
// the forty-block limit, the size guard by characters and by bytes, presets applied on a
// second click, the shell's sizes kept by the next save, and a pick selecting its block.

function blocks(n, extra) {
  var out = [];
  for (var i = 0; i < n; i++) out.push(Object.assign({ id: 'k' + i, field: 'lap' }, extra || {}));
  return out;
}

function repeat(ch, n) { return new Array(n + 1).join(ch); }

// The page's own settings shell, plus the overlay toggle and the pick mailbox.
// `signal`: hand the page a change signal (its listeners are then the test's to call).
function mount(sections, state, signal) {
  var host = document.createElement('div');
  host.id = 'db-test-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var shell = pageTest.settingsShell(sections);
  var calls = [];
  var polls = [];
  var box = { pick: '', state: state || { settings: { datablocks_enabled: true }, overlays: [] } };
  var invoke = function (cmd, args) {
    calls.push({ cmd: cmd, args: args });
    if (cmd === 'datablocks_pick_take') {
      var id = box.pick;
      box.pick = '';
      return Promise.resolve(id);
    }
    if (cmd === 'get_state') return Promise.resolve(JSON.stringify(box.state));
    if (cmd === 'panel_set') return Promise.resolve(true);
    return shell.invoke(cmd, args);
  };
  var listeners = [];
  var api = DataBlocksSettings.mount(OmbrikSettingsPage, {
    rootId: host.id, invoke: invoke, tabBar: false, window: window, WebSocket: function () { this.close = function () {}; },
    setInterval: function (fn) { polls.push(fn); return polls.length; }, clearInterval: function () {},
    storage: { getItem: function () { return null; }, setItem: function () {} },
    onChange: signal ? function (fn) { listeners.push(fn); } : undefined
  });
  return pageTest.styles(['runtime/theme.css', 'datablocks/datablocks.css', 'settings/settings_shared.css',
    'datablocks/datablocks_settings.css']).then(function () {
    return api.ready;
  }).then(function () {
    return {
      api: api, shell: shell, box: box, host: host,
      q: function (s) { return host.querySelector(s); },
      saves: function () { return shell.saves('datablocks'); },
      named: function (cmd) { return calls.filter(function (c) { return c.cmd === cmd; }).map(function (c) { return c.args; }); },
      // One second of the page's polls.
      tick: function () { polls.forEach(function (fn) { fn(); }); },
      signal: function (topic, stamp) { listeners.forEach(function (fn) { fn(topic, stamp); }); },
      message: function () { var m = host.querySelector('.rs-message'); return m ? m.textContent : ''; },
      done: function () { api.stop(); host.remove(); }
    };
  });
}

function failWith(p) { return function (e) { p.done(); throw e; }; }

pageTest.test('forty blocks disable every "+", and removing one brings them back', function (t) {
  return mount({ datablocks: { blocks: blocks(40) } }).then(function (p) {
    return t.waitFor(function () { return p.q('#db-add-fuel_level'); }, 5000, 'the field list').then(function () {
      t.assert(p.q('#db-add-fuel_level').disabled && p.q('#db-add-position').disabled, 'the "+" buttons are disabled');
      t.equal(p.q('#db-full').textContent, 'You have 40 blocks, the most there can be. Remove one to add another.');
      t.equal(p.q('#db-col-blocks h3').textContent, 'Your blocks \u00b7 40 of 40');
      t.assert(p.q('#db-cat-fuel').open && !p.q('#db-cat-engine').open, 'Fuel is open at first');
      p.q('#db-remove-k3').click();
      return t.waitFor(function () { return p.saves().length === 1; }, 5000, 'the save');
    }).then(function () {
      t.equal(p.saves()[0].blocks.length, 39);
      t.assert(!p.q('#db-add-fuel_level').disabled && !p.q('#db-full'), 'a block can be added again');
      p.q('#db-add-fuel_level').click();
      return t.waitFor(function () { return p.saves().length === 2; }, 5000, 'the second save');
    }).then(function () {
      var added = p.saves()[1].blocks[39];
      t.equal([added.field, added.start], ["fuel_level", [1200, 360]]);
      t.assert(p.q('#db-block-' + added.id).classList.contains('selected'), 'the new block is selected');
      p.done();
    }, failWith(p));
  });
});

pageTest.test('a change that would make the section too big is not made, by characters or by bytes', function (t) {
  function section(ch, labelLen, nameLen) {
    var b = blocks(40, { label_text: repeat(ch, labelLen), name: repeat('n', nameLen) });
    var mine = [];
    for (var i = 0; i < 5; i++) mine.push({ name: 'p' + i, blocks: b });
    return { blocks: b, mine: mine };
  }
  var cases = [['characters', section('x', 32, 10)], ['bytes', section('\u20ac', 20, 0)]];
  return cases.reduce(function (chain, c) {
    return chain.then(function () {
      return mount({ datablocks: c[1] }).then(function (p) {
        return t.waitFor(function () { return p.q('#db-save-mine'); }, 5000, 'Save mine').then(function () {
          p.q('#db-save-mine').click();
          return t.waitFor(function () { return p.message(); }, 5000, 'the message');
        }).then(function () {
          t.equal(p.message(), 'Not saved: too much for one settings section. Remove a saved preset or a block first.', c[0]);
          t.equal(p.saves().length, 0, c[0] + ': nothing saved');
          t.equal(p.api.cur().mine.length, 5, c[0] + ': the presets as they were');
          t.equal(p.host.querySelectorAll('.db-s-mine').length, 5, c[0]);
          // Removing a saved preset makes room again.
          p.q('#db-mine-remove-0').click();
          return t.waitFor(function () { return p.saves().length === 1; }, 5000, 'the removal');
        }).then(function () {
          t.equal(p.saves()[0].mine.length, 4, c[0]);
          p.done();
        }, failWith(p));
      });
    });
  }, Promise.resolve());
});

pageTest.test('a preset replaces the blocks only on a second click', function (t) {
  return mount({ datablocks: { blocks: [{ id: 'b1', field: 'lap' }, { id: 'b2', field: 'flag', shown: false }] } }).then(function (p) {
    return t.waitFor(function () { return p.q('#db-preset-streamer'); }, 5000, 'the presets').then(function () {
      p.q('#db-preset-streamer').click();
      return t.waitFor(function () { return p.q('#db-preset-again'); }, 5000, 'the hint');
    }).then(function () {
      t.equal(p.q('#db-preset-again').textContent, 'Click the same preset again to replace your blocks with it.');
      t.equal(p.saves().length, 0, 'one click saves nothing');
      p.q('#db-preset-race').click();
      p.q('#db-preset-streamer').click();
      t.equal(p.saves().length, 0, 'a click on another preset starts again');
      p.q('#db-preset-streamer').click();
      return t.waitFor(function () { return p.saves().length === 1; }, 5000, 'the save');
    }).then(function () {
      var saved = p.saves()[0].blocks;
      t.equal(saved.map(function (b) { return b.field; }), ['position', 'gap_ahead', 'gap_behind', 'last_lap', 'irating', 'incidents']);
      t.assert(saved.every(function (b) { return b.shown === true && b.id !== 'b1' && b.id !== 'b2'; }), 'new ids, all shown');
      t.assert(p.q('#db-block-' + saved[0].id).classList.contains('selected'), 'the first block is selected');
      t.assert(!p.q('#db-preset-again'), 'the hint is gone');
      p.done();
    }, failWith(p));
  });
});

pageTest.test('what the shell saved meanwhile is kept by the next save and shown within a second', function (t) {
  var sections = { datablocks: { blocks: [{ id: 'b1', field: 'lap' }, { id: 'b2', field: 'flag' }, { id: 'b3', field: 'sof' }] } };
  return mount(sections).then(function (p) {
    return t.waitFor(function () { return p.q('#db-block-b2'); }, 5000, 'the list').then(function () {
      // The shell saves a corner resize of b2 and closes b3's eye; the page has not polled yet.
      sections.datablocks.blocks[1].size_pct = 180;
      sections.datablocks.blocks[2].shown = false;
      p.q('#db-block-b1').click();
      var label = p.q('#db-sel-label-text');
      label.value = '<b>Lap</b>';
      label.dispatchEvent(new Event('change'));
      return t.waitFor(function () { return p.saves().length === 1; }, 5000, 'the save');
    }).then(function () {
      var saved = p.saves()[0].blocks;
      t.equal(saved.map(function (b) { return [b.id, b.size_pct, b.shown, b.label_text]; }),
        [['b1', 100, true, '<b>Lap</b>'], ['b2', 180, true, ''], ['b3', 100, false, '']]);
      return t.waitFor(function () { return p.q('#db-block-b2 .db-s-size').textContent === '180%'; }, 5000, 'the size in the list');
    }).then(function () {
      t.equal(p.q('#db-block-b1 .db-s-title').textContent, '<b>Lap</b>', 'a label with markup stays text');
      t.equal(p.q('#db-block-b1 .db-s-title').children.length, 0);
      // A resize while the page only polls: taken over without a save.
      sections.datablocks.blocks[0].size_pct = 60;
      p.tick();
      return t.waitFor(function () { return p.q('#db-block-b1 .db-s-size').textContent === '60%'; }, 5000, 'the poll');
    }).then(function () {
      t.equal(p.saves().length, 1, 'a takeover saves nothing');
      p.q('#db-eye-b2').click();
      return t.waitFor(function () { return p.named('panel_set').length === 1; }, 5000, 'the eye');
    }).then(function () {
      t.equal(p.named('panel_set')[0], { name: 'datablocks_b2', on: false, source: 'page' });
      t.equal(p.saves().length, 1, 'the eye goes through the shell, not a section save');
      p.done();
    }, failWith(p));
  });
});

pageTest.test('a block left by the control window is selected; the group line follows the shell', function (t) {
  var state = { settings: { datablocks_enabled: false }, overlays: [] };
  var sections = { datablocks: { blocks: [{ id: 'b1', field: 'lap' }, { id: 'b4', field: 'fuel_level', label_text: 'Tank' }] } };
  return mount(sections, state).then(function (p) {
    return t.waitFor(function () { return p.q('#db-master-text'); }, 5000, 'the group line').then(function () {
      t.equal(p.q('#db-master-text').textContent, 'Off. Click the eye to show your 2 blocks');
      t.assert(p.q('#db-block-b1').classList.contains('selected'), 'the first block at first');
      p.box.pick = 'b4';
      p.box.state = { settings: { datablocks_enabled: true }, overlays: [{ name: 'datablocks_b4', state: 'running' }] };
      p.tick();
      return t.waitFor(function () { return p.q('#db-block-b4').classList.contains('selected'); }, 5000, 'the pick');
    }).then(function () {
      t.equal(p.q('#db-col-selected h3').textContent, 'Selected block \u00b7 Tank');
      t.equal(p.q('#db-sel-field').value, 'fuel_level');
      t.assert(!!p.q('#db-sel-units'), 'a field with a unit family offers units');
      return t.waitFor(function () { return p.q('#db-master-text').textContent === 'Data Blocks is on'; }, 5000, 'on');
    }).then(function () {
      t.equal(p.q('#db-master-btn').textContent, 'Hide Data Blocks');
      // An id the section does not hold selects nothing.
      p.box.pick = 'b9';
      p.tick();
      return t.waitFor(function () { return p.named('datablocks_pick_take').length >= 3; }, 5000, 'the next pick');
    }).then(function () {
      t.assert(p.q('#db-block-b4').classList.contains('selected'), 'b4 stays selected');
      p.q('#db-master-btn').click();
      return t.waitFor(function () { return p.named('panel_set').length === 1; }, 5000, 'the group switch');
    }).then(function () {
      t.equal(p.named('panel_set')[0], { name: 'datablocks', on: false, source: 'page' });
      p.done();
    }, failWith(p));
  });
});

// With the shell's change signal the page polls on no timer: at rest it asks nothing, and
// the group's state, a pick and a resize the shell saved show at the signal.
pageTest.test('with the change signal a pick, the group line and a saved size show at the signal, on no timer', function (t) {
  var state = { settings: { datablocks_enabled: false }, overlays: [] };
  var sections = { datablocks: { blocks: [{ id: 'b1', field: 'lap', size_pct: 100 }, { id: 'b4', field: 'fuel_level' }] } };
  return mount(sections, state, true).then(function (p) {
    return t.waitFor(function () { return p.q('#db-master-text'); }, 5000, 'the group line').then(function () {
      var asked = p.named('get_state').length;
      for (var s = 0; s < 60; s++) p.tick();
      t.equal(p.named('get_state').length, asked, 'a minute of the page\'s timers asks no state');
      p.box.pick = 'b4';
      p.box.state = { settings: { datablocks_enabled: true }, overlays: [{ name: 'datablocks_b4', state: 'running' }] };
      p.shell.sections.datablocks = { blocks: [{ id: 'b1', field: 'lap', size_pct: 60 }, { id: 'b4', field: 'fuel_level' }] };
      t.equal(p.named('get_state').length, asked, 'nothing asked before the signal');
      p.signal('shell', 2);
      return t.waitFor(function () {
        return p.q('#db-block-b4').classList.contains('selected') && p.q('#db-master-text').textContent === 'Data Blocks is on' &&
          p.q('#db-block-b1 .db-s-size').textContent === '60%';
      }, 5000, 'the pick, the group line and the size at the signal');
    }).then(function () {
      p.done();
    }, failWith(p));
  });
});
