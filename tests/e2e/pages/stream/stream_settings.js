// modules: runtime/overlay_pause.js runtime/i18n.js runtime/theme.js table/columns_shared.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js table/table_features.js table/table_logic.js relative/relative_features.js relative/relative_logic.js standings/standings_features.js standings/standings_logic.js runtime/fuel_features.js runtime/fuel_logic.js fuel/fuel_steady.js delta/delta_features.js trackstatus/trackstatus_features.js radio/radio_features.js gforce/gforce_features.js heartrate/heartrate_features.js pitdash/pitdash_features.js wind/wind_features.js wind/wind_logic.js wind/wind_demo.js wind/wind_chip.js runtime/fields_shared.js runtime/fields_tier_0159.js datablocks/datablocks_features.js stream/stream_gate.js stream/stream_box_show.js stream/stream_geom.js stream/stream_features.js stream/stream_items.js stream/stream_standings.js stream/stream_logic.js stream/presets_logic.js stream/presets_render.js stream/stream_demo.js stream/stream_session.js stream/stream_boxes.js stream/stream_render.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js settings/settings_own_colors.js stream/stream_box_show_ui.js stream/stream_settings_edit.js stream/stream_box_tracker.js stream/stream_content_box.js stream/stream_content_controls.js stream/stream_settings_column.js stream/stream_settings_obs.js stream/stream_settings.js
// The Stream Overlays settings page on the shared settings page, with a stand-in shell on
// a held clock: the box content picker (a saved kind the page cannot draw yet kept and
// offered only as the current one), "shown at <n> %", the dock's parts keeping the
// driver, Reset's two clicks and what it keeps, a content box's own Data Block, field and
// background opacity, and every save going to the page's own section.

var OWN = ['standings', 'session', 'laps', 'card', 'message', 'sponsors', 'tm_inputs', 'tm_brake', 'tm_coach', 'tm_pulse',
  'tm_ribbon'].concat(StreamFeatures.CONTENT_KINDS);

// others: the other overlays' saved sections the page may read.
function mount(section, others) {
  var host = document.createElement('div');
  host.id = 'so-test-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var clock = pageTest.heldClock(1700000000000);
  var shell = pageTest.settingsShell(Object.assign({ stream_overlays: section, theme: {} }, others));
  var calls = [];
  var invoke = function (cmd, args) {
    calls.push({ cmd: cmd, args: args });
    return shell.invoke(cmd, args);
  };
  var api = StreamSettings.mount(OmbrikSettingsPage, {
    rootId: host.id, invoke: invoke, tabBar: false, WebSocket: function () { this.close = function () {}; },
    setInterval: function () { return 0; }, clearInterval: function () {},
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, now: clock.now,
    storage: { getItem: function () { return null; }, setItem: function () {} }
  });
  return pageTest.styles(['runtime/theme.css', 'stream/presets.css', 'stream/stream.css', 'settings/settings_shared.css']).then(function () { return api.ready; }).then(function () {
    var p = {
      api: api, shell: shell, host: host, clock: clock, calls: calls,
      q: function (s) { return host.querySelector(s); },
      saves: function () { return shell.saves('stream_overlays'); },
      last: function () { var s = shell.saves('stream_overlays'); return s[s.length - 1]; },
      message: function () { var m = host.querySelector('.rs-message'); return m ? m.textContent : ''; },
      done: function () { api.stop(); host.remove(); }
    };
    p.saved = function (n) { return pageTest.waitFor(function () { return p.saves().length >= n; }, 5000, n + ' saves'); };
    return p;
  });
}

// Each row on a page of its own, one after the other.
function runRows(rows) {
  var chain = Promise.resolve();
  rows.forEach(function (r) {
    chain = chain.then(function () { return mount(r.section, r.others); }).then(function (p) {
      return Promise.resolve(r.run(p)).then(function () { p.done(); }, function (e) {
        p.done();
        throw new Error(r.what + ': ' + e.message);
      });
    });
  });
  return chain;
}

function change(p, sel, value) {
  var n = p.q(sel);
  n.value = value;
  n.dispatchEvent(new Event('change'));
}

function key(p, sel, k) { p.q(sel).dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })); }

function options(p, sel) { return Array.prototype.map.call(p.q(sel).options, function (o) { return [o.value, o.textContent]; }); }

pageTest.test('the edge cases: the picker, a kind not drawn yet, shown at, the driver kept, Reset, the saves', function (t) {
  var rows = [{
    what: 'the content picker offers the drawn kinds in order with their names',
    section: {},
    run: function (p) {
      var opts = options(p, '#so-box1-kind');
      t.equal(opts.map(function (o) { return o[0]; }), OWN);
      t.equal(opts.slice(0, 2), [['standings', 'Standings (scrolling)'], ['session', 'Session info']]);
      t.equal(p.q('#so-box1-kind').value, 'standings');
      t.assert(p.q('#so-box1-row-col_gap_leader'), 'the standings box lists its columns');
      t.assert(p.q('#so-box2-row-hdr_track'), 'the session box lists its items');
      // The preview is the page's own drawing of the sample race: the whole frame.
      var frame = p.q('.rs-preview .so');
      t.assert(frame && frame.querySelector('.so-dock'), 'the preview draws the frame with its dock');
    }
  }, {
    what: 'a saved kind the page cannot draw yet stays chosen and saved, offered only in its own box',
    section: { boxes: [{ kind: 'standings' }, { kind: 'pitlimiter' }, { kind: 'laps' }] },
    run: function (p) {
      t.equal(p.q('#so-box2-kind').value, 'pitlimiter');
      t.equal(options(p, '#so-box2-kind').map(function (o) { return o[0]; }), OWN.concat(['pitlimiter']));
      t.equal(options(p, '#so-box1-kind').map(function (o) { return o[0]; }), OWN);
      change(p, '#so-text-title', 'MY TEAM');
      return p.saved(1).then(function () {
        t.equal(p.last().boxes.map(function (b) { return b.kind; }), ['standings', 'pitlimiter', 'laps']);
        t.equal(p.last().title, 'MY TEAM');
      });
    }
  }, {
    what: 'a box taller than its room says what it is shown at; one that fits says nothing',
    section: {},
    run: function (p) {
      change(p, '#so-box1-h', '150');
      return p.saved(1).then(function () {
        t.equal(p.last().el_size, { classic: { box1: { h: 150 } } });
        t.equal(p.q('#so-box1-h').value, '150');
        t.equal(p.q('#so-box1-h-shown').textContent, 'shown at 100 %');
        change(p, '#so-box3-h', '60');
        return p.saved(2);
      }).then(function () {
        t.equal(p.last().el_size, { classic: { box1: { h: 150 }, box3: { h: 60 } } });
        t.equal(p.q('#so-box3-h-shown'), null);
      });
    }
  }, {
    what: 'the dock parts: the driver cannot be switched off, the others move and hide',
    section: {},
    run: function (p) {
      t.equal(p.q('#so-rel-row-name input').disabled, true, 'the name switch is still');
      key(p, '#so-rel-row-name', ' ');
      t.equal(p.saves().length, 0, 'space on the name row saves nothing');
      key(p, '#so-rel-row-gap', 'ArrowUp');
      return p.saved(1).then(function () {
        t.equal(p.last().rel_cols, ['class_color', 'lane', 'flag', 'gap', 'name']);
        t.equal(document.activeElement && document.activeElement.id, 'so-rel-row-gap', 'the moved row keeps the focus');
        p.q('#so-rel-row-flag input').click();
        return p.saved(2);
      }).then(function () {
        t.equal(p.last().rel_cols, ['class_color', 'lane', 'gap', 'name']);
        t.assert(p.q('.cl-hidden #so-rel-row-flag'), 'the flag listed as hidden');
      });
    }
  }, {
    what: 'Reset needs a second click within 4 s and keeps texts, socials, logos and switches',
    section: {
      right_boxes: 1, boxes: [{ kind: 'message', message: 'Hi' }], aspect: '4x3', rel_cols: ['name'], theme: 'dark', bg_opacity: 20,
      mode: 'race', el_size: { classic: { box1: { h: 80 } } }, color_accent: '#112233', title: 'MY TEAM', socials: { twitch: 'me' },
      features: { show_sof: false }, assets: { sponsor_1: 'ref1' }
    },
    run: function (p) {
      p.q('#so-reset').click();
      t.equal(p.message(), StreamSettings.RESET_ASK);
      p.clock.advance(4001);
      p.q('#so-reset').click();
      // A save goes out on a later turn: one turn of the page's own loop lets it.
      return new Promise(function (r) { setTimeout(r, 0); }).then(function () {
        t.equal(p.saves().length, 0, 'two clicks 4 s apart reset nothing');
        t.equal(p.message(), StreamSettings.RESET_ASK, 'the second click asks again');
        p.clock.advance(3000);
        p.q('#so-reset').click();
        return p.saved(1);
      }).then(function () {
        var s = p.last();
        t.equal([s.right_boxes, s.boxes.map(function (b) { return b.kind; }), s.aspect, s.rel_cols, s.theme, s.bg_opacity, s.mode,
          s.el_size, s.color_accent], [3, ['standings', 'session', 'laps'], '16x9', ['class_color', 'lane', 'flag', 'name', 'gap'], '',
          null, 'auto', {}, '']);
        t.equal([s.title, s.socials.twitch, s.features.show_sof], ['MY TEAM', 'me', false]);
        t.equal(p.shell.sections.stream_overlays.assets, { sponsor_1: 'ref1' }, 'the logos stay in the section');
        return t.waitFor(function () { return p.message() === StreamSettings.RESET_DONE; }, 5000, 'the reset message');
      });
    }
  }, {
    what: 'every save, colours and page size too, goes to the page section only',
    section: {},
    run: function (p) {
      change(p, '#so-aspect', '21x9');
      return p.saved(1).then(function () {
        t.equal(p.last().aspect, '21x9');
        p.q('#rs-tab-colors').click();
        return t.waitFor(function () { return p.q('#so-color_accent-text'); }, 5000, 'the Colors tab');
      }).then(function () {
        change(p, '#so-color_accent-text', '#33d6ff');
        return p.saved(2);
      }).then(function () {
        change(p, '#so-theme', 'neon');
        return p.saved(3);
      }).then(function () {
        t.equal([p.last().color_accent, p.last().theme], ['#33D6FF', 'neon']);
        var writes = p.calls.filter(function (c) { return /^save|theme/.test(c.cmd); });
        t.equal(writes.map(function (c) { return c.cmd + ':' + c.args.name; }), ['save_section:stream_overlays',
          'save_section:stream_overlays', 'save_section:stream_overlays']);
      });
    }
  }];
  return runRows(rows);
});

function checked(p, sel) { return p.q(sel + ' input').checked; }
function texts(p, sel) { return Array.prototype.map.call(p.host.querySelectorAll(sel), function (n) { return n.textContent; }); }
function onIds(list) { return list.content.filter(function (id) { return list.features[id]; }); }
function ownOf(p, i, kind) { return (p.last().boxes[i].show_by_kind || {})[kind]; }

pageTest.test('each box\'s own lists: follow the overlay until changed, copy on the first edit, ask before clearing', function (t) {
  var ownRel = OmbrikBoxShow.copyDesktop('relative', {});
  ownRel.features.col_irating = false;
  var rows = [{
    what: 'a standings box lists only its columns; the first edit keeps a list of its own made from its columns',
    section: {},
    run: function (p) {
      t.equal(texts(p, '#so-box1-show .so-show-group'), ['Columns']);
      t.equal(p.q('#so-box1-note').textContent, OmbrikBoxShowUI.MIRROR_NOTE);
      t.equal(p.q('#so-box1-follow'), null, 'the scrolling standings box has no follow switch');
      p.q('#so-box1-row-col_pos input').click();
      return p.saved(1).then(function () {
        t.equal(onIds(ownOf(p, 0, 'standings')), ['col_flag', 'col_name', 'col_gap_leader', 'col_pos_gain']);
        t.equal(p.q('#so-box1-note').textContent, OmbrikBoxShowUI.OWN_NOTE);
        p.q('#so-box1-reset').click();
        return p.saved(2);
      }).then(function () {
        t.equal(ownOf(p, 0, 'standings'), undefined, 'Reset goes back to the box\'s columns');
        t.assert(p.q('#so-box1-row-col_pos input').checked, 'and shows them');
      });
    }
  }, {
    what: 'a Relative box follows the Relative page\'s list; the first edit copies it; only the page section is written',
    section: { boxes: [{ kind: 'relative' }] },
    others: { relative: { layout_v: 127, features: { col_gap: false, col_irating: true } } },
    run: function (p) {
      t.equal(checked(p, '#so-box1-follow'), true);
      return t.waitFor(function () { return p.q('#so-box1-row-col_gap'); }, 5000, 'the Relative\'s rows').then(function () {
        t.equal(texts(p, '#so-box1-show .so-show-group'), ['Columns', 'Header', 'Footer']);
        t.assert(p.q('#so-box1-show .cl-hidden #so-box1-row-col_gap'), 'the Relative page\'s hidden column is hidden here');
        p.q('#so-box1-row-col_gap input').click();
        return p.saved(1);
      }).then(function () {
        var own = ownOf(p, 0, 'relative');
        t.equal([own.features.col_gap, own.features.col_irating], [true, true]);
        t.equal(checked(p, '#so-box1-follow'), false);
        t.equal(p.calls.filter(function (c) { return c.cmd === 'save_section'; }).map(function (c) { return c.args.name; }),
          ['stream_overlays']);
      });
    }
  }, {
    what: 'switching the follow switch on asks first: keeping keeps the list, clearing follows the page again',
    section: { boxes: [{ kind: 'relative', show_by_kind: { relative: ownRel } }] },
    run: function (p) {
      t.equal(checked(p, '#so-box1-follow'), false);
      t.equal(checked(p, '#so-box1-row-col_irating'), false, 'the box\'s own list is shown');
      p.q('#so-box1-follow input').click();
      t.equal(p.q('#so-box1-ask').textContent.indexOf(OmbrikBoxShowUI.ASK.relative), 0);
      p.q('#so-box1-ask-no').click();
      t.equal([p.q('#so-box1-ask'), checked(p, '#so-box1-follow')], [null, false]);
      p.q('#so-box1-follow input').click();
      p.q('#so-box1-ask-yes').click();
      return p.saved(1).then(function () {
        t.equal(ownOf(p, 0, 'relative'), undefined);
        t.equal(p.saves().length, 1, 'asking saved nothing');
      });
    }
  }, {
    what: 'a panel box has one switch per field; the first edit copies the overlay\'s switches',
    section: { boxes: [{ kind: 'fuel' }] },
    others: { fuel: { features: { show_tank_bar: false } } },
    run: function (p) {
      return t.waitFor(function () { return p.q('#so-box1-field-show_in_tank'); }, 5000, 'the fields').then(function () {
        var ids = OmbrikBoxShow.listIds('fuel');
        t.equal(Array.prototype.map.call(p.q('#so-box1-show').querySelectorAll('.so-show-field'), function (n) { return n.id; }),
          ids.map(function (id) { return 'so-box1-field-' + id; }));
        t.equal(checked(p, '#so-box1-field-show_tank_bar'), false);
        p.q('#so-box1-field-show_in_tank input').click();
        return p.saved(1);
      }).then(function () {
        var f = ownOf(p, 0, 'fuel').features;
        t.equal([f.show_in_tank, f.show_tank_bar, f.show_save_tip], [false, false, true]);
      });
    }
  }, {
    what: 'a box without a list shows its overlay as it is; a Data Block says nothing; none of them has lists',
    section: { boxes: [{ kind: 'chat' }, { kind: 'datablock' }, { kind: 'trackmap' }] },
    run: function (p) {
      t.equal(texts(p, '#so-box1-show .so-show-asis'), [OmbrikBoxShowUI.AS_IS]);
      t.equal(texts(p, '#so-box2-show .so-show-asis'), []);
      t.equal(texts(p, '#so-box3-show .so-show-asis'), [OmbrikBoxShowUI.AS_IS]);
      t.equal(p.q('#so-box1-show .cl-list, #so-box3-show .cl-list'), null);
    }
  }, {
    what: 'When there\'s no data: per box and for the dock, saved in the page section; a chat box is never held back',
    section: { boxes: [{ kind: 'standings' }, { kind: 'chat' }, { kind: 'laps' }] },
    run: function (p) {
      t.equal(p.q('#so-box2-no_data'), null);
      t.equal(p.q('#so-box1-no_data-hide').getAttribute('aria-pressed'), 'true', 'hide by default');
      p.q('#so-box3-no_data-wait').click();
      return p.saved(1).then(function () {
        t.equal(p.last().boxes.map(function (b) { return b.no_data; }), ['hide', 'hide', 'wait']);
        p.q('#so-dock_no_data-wait').click();
        return p.saved(2);
      }).then(function () {
        t.equal(p.last().dock_no_data, 'wait');
      });
    }
  }];
  return runRows(rows);
});

pageTest.test('a content box\'s own controls: its Data Block (a gone one kept chosen), a field, its opacity, saved in the page\'s section', function (t) {
  var blocks = { blocks: [{ id: 'spd', field: 'speed' }, { id: 'gear1', field: 'gear', shown: false }] };
  function picked(p) {
    return p.last().boxes.slice(0, 2).map(function (b) { return [b.kind, b.block_id, b.inst_id, b.field, b.bg_opacity]; });
  }
  return runRows([{
    what: 'the picker lists the Data Blocks\' blocks; a change of block, field and opacity each saves',
    section: { right_boxes: 2, boxes: [{ kind: 'datablock', block_id: 'gone1', inst_id: 'old1' }, { kind: 'relative', bg_opacity: 30 }] },
    others: { datablocks: blocks },
    run: function (p) {
      return pageTest.waitFor(function () { return p.q('#so-box1-block') && p.q('#so-box1-block').options.length === 3; }, 5000,
        'the block picker').then(function () {
        t.equal(options(p, '#so-box1-block'), [['spd', 'Speed'], ['gear1', 'Gear (hidden)'], ['gone1', 'The saved block is gone']]);
        t.equal(p.q('#so-box1-block').value, 'gone1');
        t.equal(p.q('#so-box1-field').value, '');
        t.equal([p.q('#so-box1-bg_opacity').value, p.q('#so-box2-bg_opacity').value, p.q('#so-box2-block')], ['', '30', null]);
        change(p, '#so-box1-block', 'gear1');
        return p.saved(1);
      }).then(function () {
        t.equal(picked(p), [['datablock', 'gear1', '', '', null], ['relative', '', '', '', 30]]);
        change(p, '#so-box1-field', 'speed');
        return p.saved(2);
      }).then(function () {
        t.equal(picked(p)[0], ['datablock', 'gear1', '', 'speed', null]);
        change(p, '#so-box2-bg_opacity', '');
        return p.saved(3);
      }).then(function () {
        t.equal(picked(p)[1], ['relative', '', '', '', null]);
        change(p, '#so-box1-bg_opacity', '140');
        return p.saved(4);
      }).then(function () {
        t.equal(picked(p)[0][4], 100);
      });
    }
  }, {
    what: 'no blocks: the box says where to add one, and a field can still be picked',
    section: { right_boxes: 1, boxes: [{ kind: 'datablock' }] },
    others: { datablocks: { blocks: [] } },
    run: function (p) {
      t.equal(p.q('#so-box1-block'), null);
      t.assert(p.q('#so-box1 .rs-note') && /No Data Blocks yet/.test(p.q('#so-box1').textContent), 'the note');
      t.assert(p.q('#so-box1-field'), 'the field picker');
    }
  }]);
});
