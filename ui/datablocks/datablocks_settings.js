// The Data Blocks settings page on the shared settings page: the Blocks tab in three
// columns (every field to add, the user's blocks with the group switch and the presets,
// the selected block), the General tab, and the section's switches on the right. The
// shell writes into the same section (a corner resize, a block's eye), so every second,
// and right before each save, the page takes over the sizes and eyes saved meanwhile;
// every second it also asks which block the control window was opened for.
(function (root) {
  'use strict';

  var Fields = root.OmbrikFields || require('../runtime/fields_shared.js');
  var Features = root.DataBlocksFeatures || require('./datablocks_features.js');
  var Logic = root.DataBlocksLogic || require('./datablocks_logic.js');
  var Session = root.DataBlocksSession || require('./datablocks_session.js');
  var Render = root.DataBlocksRender || require('./datablocks_render.js');

  var M = root.DataBlocksSettingsLogic || require('./datablocks_settings_logic.js');
  var Changes = root.OmbrikChanges || require('../runtime/changes.js');

  var NAME = 'datablocks';
  var POLL_MS = 1000;
  var FIRST_OPEN = 'fuel';
  var T = M.TEXT;
  var FMT_NAMES = M.FMT_NAMES;
  var PREFIX = M.PREFIX;

  var COLOR_ROWS = [['value', 'Value text'], ['label', 'Label & icon'], ['bg', 'Background']];
  var EYE = 'M1 7s2.5-4.5 6-4.5S13 7 13 7s-2.5 4.5-6 4.5S1 7 1 7z M7 5a2 2 0 1 0 0 4a2 2 0 1 0 0-4z';
  var EYE_OFF = EYE + ' M2 12L12 2';
  var HEX_RE = /^#?[0-9A-Fa-f]{6}$/;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  var copy = M.copy;
  var fill = M.fill;
  var parse = M.parse;
  var fold = M.fold;

    function el(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  // A user's own text: drawn as it is in every language.
  function own(node) {
    node.setAttribute('data-noi18n', '');
    return node;
  }

  function button(doc, id, text, onClick, cls) {
    var b = el(doc, 'button', cls || '', text);
    b.type = 'button';
    if (id) b.id = id;
    b.addEventListener('click', onClick);
    return b;
  }

  function svg(doc, path, cls) {
    var NS = 'http://www.w3.org/2000/svg';
    var s = doc.createElementNS(NS, 'svg');
    s.setAttribute('viewBox', '0 0 14 14');
    s.setAttribute('class', cls);
    var p = doc.createElementNS(NS, 'path');
    p.setAttribute('d', path);
    s.appendChild(p);
    return s;
  }

  function choiceRow(doc, id, label, options, cur, onPick) {
    var row = el(doc, 'div', 'rs-choice');
    row.id = id;
    row.appendChild(el(doc, 'span', 'db-s-label', label));
    options.forEach(function (o) {
      var b = button(doc, id + '-' + o[0], o[1], function () { onPick(o[0]); }, cur === o[0] ? 'on' : '');
      b.setAttribute('aria-pressed', cur === o[0] ? 'true' : 'false');
      row.appendChild(b);
    });
    return row;
  }

  // A select of every registered field by category; `extra` options go first.
  function fieldSelect(doc, id, value, extra, skip) {
    var sel = el(doc, 'select');
    sel.id = id;
    extra.forEach(function (o) {
      var opt = el(doc, 'option', '', o[1]);
      opt.value = o[0];
      sel.appendChild(opt);
    });
    Fields.CATEGORIES.forEach(function (c) {
      var defs = Fields.inCategory(c.id).filter(function (d) { return d.id !== skip; });
      if (!defs.length) return;
      var g = el(doc, 'optgroup');
      g.label = c.name;
      defs.forEach(function (d) {
        var opt = el(doc, 'option', '', d.label);
        opt.value = d.id;
        g.appendChild(opt);
      });
      sel.appendChild(g);
    });
    sel.value = value;
    return sel;
  }

  function mountBlocks(api, env) {
    var doc = api.document;
    var ps = env.state;

    function cur() { return api.cur(); }
    function change(next) { ps.armed = null; return api.change(next); }
    function selectedBlock() {
      var c = cur();
      var b = ps.selected ? Features.byId(c, ps.selected) : null;
      if (!b && c.blocks.length) b = c.blocks[0];
      ps.selected = b ? b.id : null;
      return b;
    }

    // ---- Add a block ----

    function fieldRow(def, full) {
      var row = el(doc, 'div', 'db-s-field');
      row.id = 'db-field-' + def.id;
      row.appendChild(el(doc, 'span', 'db-s-fname', def.label));
      if (Fields.isNew(def, env.now())) row.appendChild(el(doc, 'span', 'db-s-new', 'NEW'));
      var sample = el(doc, 'span', 'db-s-sample', M.sampleText(def, env.units()));
      if (!def.words) own(sample);
      row.appendChild(sample);
      var add = button(doc, 'db-add-' + def.id, '+', function () {
        var r = M.addBlock(cur(), def.id);
        if (!r) return;
        ps.selected = r.id;
        change(r.next);
      }, 'db-s-add');
      add.disabled = full;
      add.title = full ? T.full : '';
      row.appendChild(add);
      return row;
    }

    function fillFields(list) {
      list.textContent = '';
      var full = cur().blocks.length >= Features.MAX;
      var searching = fold(ps.query).trim() !== '';
      var any = false;
      Fields.CATEGORIES.forEach(function (c) {
        var defs = Fields.inCategory(c.id).filter(function (d) { return M.matches(d, ps.query, env.t); });
        if (!defs.length) return;
        any = true;
        var det = el(doc, 'details', 'db-s-cat');
        det.id = 'db-cat-' + c.id;
        det.open = searching || ps.openCats[c.id] === true;
        var sum = el(doc, 'summary');
        sum.appendChild(svg(doc, Fields.ICONS[c.icon] || Fields.ICONS.System, 'db-icon'));
        sum.appendChild(el(doc, 'span', '', c.name));
        sum.appendChild(el(doc, 'span', 'db-s-count', String(defs.length)));
        det.appendChild(sum);
        det.addEventListener('toggle', function () { if (!searching) ps.openCats[c.id] = det.open; });
        defs.forEach(function (d) { det.appendChild(fieldRow(d, full)); });
        list.appendChild(det);
      });
      if (!any) list.appendChild(el(doc, 'p', 'rs-note', T.noMatch));
    }

    function addColumn() {
      var col = el(doc, 'section', 'rs-section db-s-col db-s-add-col');
      col.id = 'db-col-add';
      col.appendChild(el(doc, 'h3', '', T.add));
      var search = el(doc, 'input', 'db-s-search');
      search.id = 'db-search';
      search.type = 'search';
      search.placeholder = fill(T.search, Fields.all().length);
      search.value = ps.query;
      col.appendChild(search);
      if (cur().blocks.length >= Features.MAX) col.appendChild(el(doc, 'p', 'rs-note db-s-full', T.full)).id = 'db-full';
      var list = el(doc, 'div', 'db-s-fields');
      list.id = 'db-fields';
      search.addEventListener('input', function () {
        ps.query = search.value;
        fillFields(list);
      });
      fillFields(list);
      col.appendChild(list);
      return col;
    }

    // ---- Your blocks ----

    function masterBar() {
      var bar = el(doc, 'div', 'db-s-master');
      bar.id = 'db-master';
      var m = M.master(ps.shell, cur().blocks.length);
      bar.classList.toggle('on', m.on);
      bar.appendChild(el(doc, 'span', 'db-s-master-text', m.text)).id = 'db-master-text';
      bar.appendChild(button(doc, 'db-master-btn', m.button, function () {
        env.groupSwitch(m.running === 0);
      }));
      return bar;
    }

    function blockRow(b) {
      var def = Fields.get(b.field);
      var row = el(doc, 'div', 'db-s-block' + (b.id === ps.selected ? ' selected' : '') + (b.shown ? '' : ' off'));
      row.id = 'db-block-' + b.id;
      row.setAttribute('data-id', b.id);
      row.appendChild(Render.icon(doc, def ? def.icon : 'System'));
      var title = el(doc, 'span', 'db-s-title', Features.title(b));
      if (b.label_text || b.name || !def) own(title);
      row.appendChild(title);
      if (!def) row.appendChild(el(doc, 'span', 'db-s-unknown', T.unknown));
      row.appendChild(own(el(doc, 'span', 'db-s-size', b.size_pct + '%')));
      var eye = button(doc, 'db-eye-' + b.id, '', function (e) {
        e.stopPropagation();
        env.eye(b.id, !b.shown);
      }, 'db-s-eye' + (b.shown ? ' on' : ''));
      eye.title = b.shown ? T.shownEye : T.hiddenEye;
      eye.appendChild(svg(doc, b.shown ? EYE : EYE_OFF, 'db-icon'));
      row.appendChild(eye);
      var rm = button(doc, 'db-remove-' + b.id, '\u00d7', function (e) {
        e.stopPropagation();
        if (ps.selected === b.id) ps.selected = null;
        change(M.removeBlock(cur(), b.id));
      }, 'db-s-remove');
      rm.title = T.remove;
      row.appendChild(rm);
      row.addEventListener('click', function () {
        if (ps.selected === b.id) return;
        ps.selected = b.id;
        api.render();
      });
      return row;
    }

    function presetButton(id, text, isMine) {
      var b = button(doc, 'db-preset-' + id.replace(':', '-'), text, function () {
        if (ps.armed !== id) {
          ps.armed = id;
          api.render();
          return;
        }
        var next = M.applyPreset(cur(), id);
        if (!next) return;
        ps.selected = next.blocks.length ? next.blocks[0].id : null;
        change(next);
      }, ps.armed === id ? 'armed' : '');
      if (isMine) own(b);
      return b;
    }

    function presetsCard() {
      var c = cur();
      var card = el(doc, 'div', 'db-s-card');
      card.id = 'db-presets';
      card.appendChild(el(doc, 'h4', '', 'Presets'));
      var row = el(doc, 'div', 'db-s-presets');
      Features.PRESET_IDS.forEach(function (id) { row.appendChild(presetButton(id, Features.PRESET_NAMES[id], false)); });
      c.mine.forEach(function (m, i) {
        var wrap = el(doc, 'span', 'db-s-mine');
        wrap.appendChild(presetButton('mine:' + i, m.name, true));
        var rm = button(doc, 'db-mine-remove-' + i, '\u00d7', function () {
          var next = copy(cur());
          next.mine.splice(i, 1);
          change(next);
        }, 'db-s-remove');
        rm.title = T.removePreset;
        wrap.appendChild(rm);
        row.appendChild(wrap);
      });
      card.appendChild(row);
      if (ps.armed) card.appendChild(el(doc, 'p', 'rs-note', T.again)).id = 'db-preset-again';
      var full = c.mine.length >= Features.MINE_MAX;
      var save = button(doc, 'db-save-mine', 'Save mine', function () {
        var next = M.saveMine(cur());
        if (next) change(next);
      });
      save.disabled = full;
      card.appendChild(save);
      if (full) card.appendChild(el(doc, 'p', 'rs-note', T.mineFull)).id = 'db-mine-full';
      card.appendChild(choiceRow(doc, 'db-pill', 'Pill shape', [['round', 'Rounded'], ['square', 'Square']], c.pill_shape,
        function (v) {
          var next = copy(cur());
          next.pill_shape = v;
          change(next);
        }));
      var colors = el(doc, 'div', 'db-s-colors');
      colors.appendChild(el(doc, 'h4', '', 'Colors \u00b7 every block'));
      colorEditor(colors, 'db-all', c.colors, function (fn) {
        var next = copy(cur());
        fn(next.colors);
        change(next);
      });
      card.appendChild(colors);
      return card;
    }

    function blocksColumn() {
      var c = cur();
      var col = el(doc, 'section', 'rs-section db-s-col');
      col.id = 'db-col-blocks';
      col.appendChild(el(doc, 'h3', '', fill(T.yours, c.blocks.length, Features.MAX)));
      col.appendChild(masterBar());
      var list = el(doc, 'div', 'db-s-list');
      list.id = 'db-blocks';
      c.blocks.forEach(function (b) { list.appendChild(blockRow(b)); });
      if (!c.blocks.length) list.appendChild(el(doc, 'p', 'rs-note', T.none)).id = 'db-none';
      col.appendChild(list);
      col.appendChild(presetsCard());
      return col;
    }

    // ---- colours: of every block, or of one ----

    function colorEditor(box, prefix, colors, edit) {
      COLOR_ROWS.forEach(function (r) {
        var key = r[0];
        var row = el(doc, 'div', 'rs-color db-s-color');
        row.id = prefix + '-' + key;
        var pick = el(doc, 'input', 'db-s-pick');
        pick.type = 'color';
        pick.id = prefix + '-' + key + '-pick';
        pick.value = colors[key] ? colors[key].toLowerCase() : '#000000';
        var text = el(doc, 'input', 'rs-hex');
        text.id = prefix + '-' + key + '-text';
        text.maxLength = 7;
        text.placeholder = 'theme';
        text.value = colors[key] || '';
        function set(v) {
          if (v !== '' && !HEX_RE.test(v)) {
            text.value = colors[key] || '';
            api.say(false, 'A color is six hex digits, like #33D6FF.');
            return;
          }
          var c = v === '' ? '' : (v.charAt(0) === '#' ? v : '#' + v).toUpperCase();
          edit(function (o) { o[key] = c; });
        }
        pick.addEventListener('change', function () { set(pick.value); });
        text.addEventListener('change', function () { set(text.value.trim()); });
        row.appendChild(pick);
        row.appendChild(text);
        row.appendChild(el(doc, 'span', 'rs-color-name', r[1]));
        box.appendChild(row);
      });
      var op = el(doc, 'div', 'db-s-row');
      op.appendChild(el(doc, 'span', 'db-s-label', 'Background opacity'));
      var num = el(doc, 'input');
      num.type = 'number';
      num.id = prefix + '-bg_opacity';
      num.min = 0;
      num.max = 100;
      num.placeholder = 'theme';
      num.value = isNum(colors.bg_opacity) ? String(colors.bg_opacity) : '';
      num.addEventListener('change', function () {
        var v = num.value.trim();
        edit(function (o) { o.bg_opacity = v === '' || !isFinite(Number(v)) ? null : Math.max(0, Math.min(100, Math.round(Number(v)))); });
      });
      op.appendChild(num);
      box.appendChild(op);
      box.appendChild(button(doc, prefix + '-reset', 'Reset to theme', function () {
        edit(function (o) {
          o.value = '';
          o.label = '';
          o.bg = '';
          o.bg_opacity = null;
        });
      }));
    }

    // ---- Selected block ----

    function selectedColumn() {
      var c = cur();
      var b = selectedBlock();
      var col = el(doc, 'section', 'rs-section db-s-col');
      col.id = 'db-col-selected';
      var head = el(doc, 'h3', '', fill(T.selected, b ? Features.title(b) : '\u2014'));
      if (b && (b.label_text || b.name)) own(head);
      col.appendChild(head);
      if (!b) return col;
      var def = Fields.get(b.field);
      function edit(fn) { change(M.editBlock(cur(), b.id, fn)); }
      function row(label, control) {
        var r = el(doc, 'div', 'db-s-row');
        r.appendChild(el(doc, 'span', 'db-s-label', label));
        r.appendChild(control);
        col.appendChild(r);
        return r;
      }

      var field = fieldSelect(doc, 'db-sel-field', b.field, def ? [] : [[b.field, b.field + ' ' + T.unknown]], null);
      field.addEventListener('change', function () { edit(function (x) { M.setField(x, field.value); }); });
      row('Field', field);

      var second = fieldSelect(doc, 'db-sel-field2', b.field2, [['', 'None']], b.field);
      second.addEventListener('change', function () { edit(function (x) { x.field2 = second.value; }); });
      row('Second value', second);

      if (def && def.formats.length > 1) {
        var fmt = el(doc, 'select');
        fmt.id = 'db-sel-fmt';
        def.formats.forEach(function (f) {
          var o = el(doc, 'option', '', FMT_NAMES[f] || f);
          o.value = f;
          fmt.appendChild(o);
        });
        fmt.value = b.fmt || def.formats[0];
        fmt.addEventListener('change', function () { edit(function (x) { x.fmt = fmt.value; }); });
        row('Format', fmt);
      }
      var units = M.unitChoices(def);
      if (units) {
        col.appendChild(choiceRow(doc, 'db-sel-units', 'Units', units, b.units, function (v) {
          edit(function (x) { x.units = v; });
        }));
      }

      var checks = el(doc, 'div', 'db-s-row');
      checks.appendChild(api.checkbox('Show icon', b.icon, function (on) { edit(function (x) { x.icon = on; }); }));
      checks.appendChild(api.checkbox('Show label', b.label, function (on) { edit(function (x) { x.label = on; }); }));
      checks.querySelectorAll('input')[0].id = 'db-sel-icon';
      checks.querySelectorAll('input')[1].id = 'db-sel-label';
      col.appendChild(checks);
      var label = own(el(doc, 'input', 'db-s-text'));
      label.id = 'db-sel-label-text';
      label.maxLength = Features.LABEL_MAX;
      label.placeholder = def ? def.short : b.field;
      label.value = b.label_text;
      label.addEventListener('change', function () { edit(function (x) { x.label_text = label.value; }); });
      row('Label text', label);

      col.appendChild(choiceRow(doc, 'db-sel-style', 'Style', Features.STYLES.map(function (s) {
        return [s, Features.STYLE_NAMES[s]];
      }), b.style, function (v) { edit(function (x) { x.style = v; }); }));

      var size = el(doc, 'input');
      size.type = 'range';
      size.id = 'db-sel-size';
      size.min = Features.SIZE_MIN;
      size.max = Features.SIZE_MAX;
      size.step = 1;
      size.value = b.size_pct;
      var sizeBox = own(el(doc, 'span', 'db-s-size', b.size_pct + '%'));
      size.addEventListener('input', function () { sizeBox.textContent = size.value + '%'; });
      size.addEventListener('change', function () { edit(function (x) { x.size_pct = Number(size.value); }); });
      row('Size', size).appendChild(sizeBox);

      var colors = el(doc, 'div', 'db-s-colors');
      colors.appendChild(el(doc, 'h4', '', 'Colors \u00b7 this block'));
      colorEditor(colors, 'db-sel', b.colors, function (fn) { edit(function (x) { fn(x.colors); }); });
      col.appendChild(colors);

      var when = el(doc, 'div', 'db-s-when');
      when.id = 'db-sel-when';
      when.appendChild(el(doc, 'h4', '', 'When to show \u00b7 this block'));
      M.whenRows(c, b).forEach(function (w) {
        var f = null;
        Features.FEATURES.forEach(function (x) { if (x.id === w.id) f = x; });
        var r = el(doc, 'div', 'rs-feature db-s-when-row' + (w.own ? ' own' : ''));
        r.id = 'db-when-' + w.id;
        var sw = api.toggle(w.on, function (on) { edit(function (x) { x.when[w.id] = on; }); });
        r.appendChild(sw);
        r.appendChild(el(doc, 'span', 'rs-feature-name', f && f.name ? f.name : w.id));
        r.appendChild(el(doc, 'span', 'db-s-tag', w.own ? T.thisBlock : T.same));
        when.appendChild(r);
      });
      when.appendChild(button(doc, 'db-sel-when-reset', 'Use the Data Blocks rules', function () {
        edit(function (x) { x.when = {}; });
      }));
      col.appendChild(when);
      return col;
    }

    return function build(box) {
      var grid = el(doc, 'div', 'db-s-grid');
      grid.id = 'db-grid';
      grid.appendChild(addColumn());
      grid.appendChild(blocksColumn());
      grid.appendChild(selectedColumn());
      box.appendChild(grid);
    };
  }

  function generalTab(box, api) {
    box.appendChild(el(api.document, 'p', 'rs-note db-s-general', T.general)).id = 'db-general';
  }

  function pageInvoke(win) {
    return function (name, args) {
      var b = win && win.OmbrikBridge;
      if (!b || typeof b.invoke !== 'function') return Promise.reject(new Error('Command ' + name + ' not found'));
      return b.invoke(name, args);
    };
  }

  // more: the shared page's options; `invoke` and `setInterval` / `clearInterval` reach
  // this page's poll as well.
  function config(more) {
    var m = isObj(more) ? more : {};
    var win = m.window || root;
    var invoke = m.invoke || pageInvoke(win);
    var ps = { selected: null, query: '', openCats: {}, armed: null, shell: null, theme: {}, api: null };
    ps.openCats[FIRST_OPEN] = true;

    function call(name, args) {
      return Promise.resolve().then(function () { return invoke(name, args || {}); }).then(parse);
    }
    function readSaved() {
      return call('read_section', { name: NAME }).then(function (v) { return isObj(v) ? v : null; }, function () { return null; });
    }

    var colors = null;
    var session = {
      hash: function (s, theme) { return Session.hash(s, theme, ps.selected || ''); },
      build: function (s, theme, opts) {
        var r = Session.build(s, theme, Object.assign({}, opts, { block: ps.selected || '' }));
        if (r) colors = r.colors;
        return r;
      }
    };
    var renderer = {
      draw: function (doc, panel, view) {
        var vars = Render.colorVars(colors);
        Object.keys(vars).forEach(function (k) { panel.style.setProperty(k, vars[k]); });
        return Render.draw(doc, panel, view);
      }
    };

    var env = {
      state: ps,
      now: m.now || function () { return Date.now(); },
      t: function (s) { var i = win.OmbrikI18n; return i && typeof i.t === 'function' ? i.t(s) : s; },
      units: function () { return Logic.unitsFor(null, ps.theme, null); },
      eye: function (id, on) {
        var api = ps.api;
        call('panel_set', { name: PREFIX + id, on: on, source: 'page' }).then(function () {
          return sync(false);
        }, function (e) { api.say(false, 'Not saved: ' + (e && e.message ? e.message : String(e))); });
      },
      groupSwitch: function (on) {
        var api = ps.api;
        call('panel_set', { name: NAME, on: on, source: 'page' }).then(function () {
          return Promise.all([sync(true), pollShell()]).then(function () { api.render(); });
        }, function (e) { api.say(false, 'Not saved: ' + (e && e.message ? e.message : String(e))); });
      }
    };

    // The sizes and eyes the shell saved; `blocks`: also the blocks themselves when the
    // page has none (the group switch adds a first block to an empty section).
    function sync(blocks) {
      return readSaved().then(function (saved) {
        var api = ps.api;
        if (!saved || !api) return false;
        var c = api.cur();
        if (blocks && !c.blocks.length) {
          var theirs = Features.normalize(saved);
          if (theirs.blocks.length) {
            var next = copy(c);
            next.blocks = theirs.blocks;
            api.take(next);
            return true;
          }
        }
        var r = M.takeOver(c, saved);
        if (r.changed) api.take(r.next);
        return r.changed;
      });
    }

    function pollShell() {
      return call('get_state', {}).then(function (s) {
        if (!isObj(s)) return false;
        var before = JSON.stringify(M.master(ps.shell, 0));
        ps.shell = s;
        return before !== JSON.stringify(M.master(s, 0));
      }, function () { return false; });
    }

    // The answer is the id itself (a text), or "".
    function pick() {
      return Promise.resolve().then(function () { return invoke('datablocks_pick_take', {}); }).then(function (id) {
        var api = ps.api;
        if (typeof id !== 'string' || !id || !api || !Features.byId(api.cur(), id)) return false;
        ps.selected = id;
        var doc = api.document;
        var tab = doc.getElementById('rs-tab-blocks');
        if (tab && tab.getAttribute('aria-selected') !== 'true') tab.click();
        else api.render();
        return true;
      }, function () { return false; });
    }

    // Once a second: the section's sizes and eyes, the group's state and a pick.
    function poll() {
      var api = ps.api;
      if (!api) return Promise.resolve();
      return Promise.all([sync(false), pollShell()]).then(function (r) {
        if (r[1]) updateMaster(api.document);
        return pick();
      });
    }

    function updateMaster(doc) {
      var m = M.master(ps.shell, ps.api.cur().blocks.length);
      var text = doc.getElementById('db-master-text');
      var btn = doc.getElementById('db-master-btn');
      if (text) text.textContent = m.text;
      if (btn) btn.textContent = m.button;
      var bar = doc.getElementById('db-master');
      if (bar) bar.classList.toggle('on', m.on);
    }

    var cfg = {
      features: Features, session: session, renderer: renderer, name: NAME, title: 'Data Blocks', gridLayout: false,
      tabs: [['blocks', 'Blocks'], ['general', 'General']],
      tabBuild: { general: generalTab },
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'background', name: 'Background', ids: ['use_shared_bg_opacity'], open: true }
      ],
      refuse: M.refuse,
      // What the shell saved into the section meanwhile is kept by this save.
      beforeSave: function (c) {
        return readSaved().then(function (saved) {
          // The settings as they are now: another change may have come in meanwhile.
          var now = ps.api ? ps.api.cur() : c;
          if (!saved) return now;
          var r = M.takeOver(now, saved);
          if (r.changed && ps.api) win.setTimeout(function () { ps.api.render(); }, 0);
          return r.next;
        });
      },
      datablocks: { state: ps, poll: poll, sync: sync }
    };
    cfg.tabBuild.blocks = function (box, api) {
      ps.api = api;
      mountBlocks(api, env)(box);
    };
    cfg.readTheme = function () {
      return call('read_section', { name: 'theme' }).then(function (t) { ps.theme = isObj(t) ? t : {}; }, function () {});
    };
    return cfg;
  }

  function mount(page, more) {
    var m = isObj(more) ? more : {};
    var c = config(m);
    var api = page.mount(Object.assign(c, m, { refuse: c.refuse, beforeSave: c.beforeSave, tabBuild: c.tabBuild }));
    var db = c.datablocks;
    db.state.api = api;
    var win = m.window || root;
    var setI = m.setInterval || function (f, ms) { return win.setInterval(f, ms); };
    var clearI = m.clearInterval || function (id) { win.clearInterval(id); };
    var timer = null;
    var stopped = false;
    // The shell's change signal (the one handed in, else the window's when the page asks
    // through its bridge): the sizes, the group's state and a pick are read when the
    // shell or the settings change, on no timer; without it, every second.
    var changes = m.changes ||
      (typeof m.onChange === 'function' ? Changes.create({ onChange: m.onChange, invoke: m.invoke || pageInvoke(win) })
        : m.invoke ? null : Changes.of(win));
    var followed = null;
    function pollOnce() {
      return stopped ? null : db.poll().then(null, function () {});
    }
    api.ready = Promise.resolve(api.ready).then(function () { return c.readTheme(); }).then(function () {
      api.render();
      if (changes) {
        followed = changes.follow(['shell', 'settings'], pollOnce);
        return followed.run();
      }
      timer = setI(db.poll, POLL_MS);
      return pollOnce();
    }).then(function () { return api; });
    var stop = api.stop;
    api.stop = function () {
      stopped = true;
      if (timer !== null) clearI(timer);
      timer = null;
      if (followed) followed.stop();
      stop();
    };
    api.datablocks = db;
    return api;
  }

  var DataBlocksSettings = { config: config, mount: mount };

  root.DataBlocksSettings = DataBlocksSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = DataBlocksSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'datablocks_settings') {
    DataBlocksSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
