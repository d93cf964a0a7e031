// The New view's Colors page: the one shared theme edited by picking a theme, a swatch
// or a part of a live Relative and Standings drawing. The picker only previews; Apply
// saves every colour it recorded as one theme patch, the same patch the classic colour
// pages save for each colour.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');

  // Looked up on use: the page needs them, the pure rules do not.
  function NV() { return root.OmbrikNewView || require('./newview.js'); }
  function Migrate() { return root.OmbrikMigrate || require('../settings/settings_migrate.js'); }
  function Grid() { return root.OmbrikGrid || require('../table/grid_render.js'); }
  function Render() { return root.OmbrikTableRender || require('../table/table_render.js'); }
  function Logos() { return root.OmbrikLogos || require('../runtime/logos_shared.js'); }
  function Session(kind) {
    return kind === 'relative' ? root.RelativeSession || require('../relative/relative_session.js')
      : root.StandingsSession || require('../standings/standings_session.js');
  }

  var PAGE = 'colors';
  var READ_EVERY_MS = 2000;
  var STAGE_MARGIN = 34;
  var NAME_MAX = 40;
  var NOT_EDITABLE = ' (not editable)';
  var STAGES = [['relative', 'Relative'], ['standings', 'Standings']];

  var COMMON = ['#FFFFFF', '#000000', '#9AA6BD', '#FF3B3B', '#FF8A4C', '#FFC93C', '#3DFF8F', '#2BB673', '#33D6FF',
    '#3D8BFF', '#B98CFF', '#FF2BD6'];

  var TEXT = {
    title: 'Colors',
    lead: 'One look for every overlay. Click a color to change it. Apply keeps it. Cancel or Esc throws it away.',
    caption: 'Click a color in a preview to change it.',
    editable: ': click to change its colors',
    fixed: ': matches iRacing, not editable',
    themes: 'Themes',
    saved: 'Saved. Every overlay updates.',
    notChanged: 'Not changed.',
    reset: 'Reset to Ombrik theme',
    resetAsk: 'Reset all overlays to the Ombrik theme and its default colors? Your saved custom themes and the background opacity stay.',
    resetDone: 'Every overlay is back on the Ombrik theme.',
    copy: 'Copy theme',
    newTheme: 'New custom theme',
    rename: 'Rename',
    remove: 'Delete',
    removeAsk: 'Delete this theme?',
    saveTheme: 'Save theme',
    cancel: 'Cancel',
    placeholder: 'Theme name',
    main: 'Main colors',
    lapped: 'Lapped car colors',
    previews: 'It previews here until you press Apply.',
    current: 'Current',
    fresh: 'New',
    useTheme: 'Use the theme color',
    apply: 'Apply',
    where: 'Colors: '
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function has(o, k) { return Object.prototype.hasOwnProperty.call(o, k); }

  // ---- pure rules ----

  function key(t) { return isObj(t) ? (typeof t.main === 'string' ? 'main:' + t.main : 'token:' + t.token) : ''; }
  function same(a, b) { return key(a) === key(b); }

  function tokenNames() {
    var out = {};
    Tokens.colorTokens().forEach(function (t) { if (!has(out, t.id)) out[t.id] = t.name; });
    return out;
  }

  // A target's name as the swatches and the picker show it.
  function nameOf(t, names) {
    if (!isObj(t)) return '';
    if (typeof t.main === 'string') {
      for (var i = 0; i < Theme.MAIN.length; i++) if (Theme.MAIN[i].id === t.main) return Theme.MAIN[i].name;
      return t.main;
    }
    var n = names || tokenNames();
    return has(n, t.token) ? n[t.token] : t.token;
  }

  // The swatch groups: the main colours, each advanced group with the tokens that
  // exist, then the lapped-car colours.
  function groups() {
    var names = tokenNames();
    function tokenItems(list) {
      return list.filter(function (id) { return has(names, id); }).map(function (id) {
        return { target: NV().colorTarget(id), name: names[id], key: id };
      });
    }
    var out = [{
      id: 'main', name: TEXT.main,
      items: Theme.MAIN.map(function (m) { return { target: { main: m.id }, name: m.name, key: m.id }; })
    }];
    Tokens.ADVANCED.forEach(function (g) {
      var items = tokenItems(g.tokens);
      if (items.length) out.push({ id: g.id, name: g.name, items: items });
    });
    out.push({ id: 'lapped', name: TEXT.lapped, items: tokenItems(['lapped_behind', 'lapped_ahead']) });
    return out;
  }

  function themeId(id) { return 'nvc-theme-' + String(id).replace(/[^A-Za-z0-9_-]/g, '_'); }
  function swatchId(group, k) { return 'nvc-sw-' + group + '-' + k; }

  // What the New view's search finds on this page: each theme and each colour.
  function searchEntries(theme) {
    var out = Theme.themeList(theme).map(function (t) {
      return { label: t.name, where: TEXT.where + 'theme', page: PAGE, target: themeId(t.id) };
    });
    groups().forEach(function (g) {
      g.items.forEach(function (it) {
        out.push({ label: it.name, where: TEXT.where + g.name, page: PAGE, target: swatchId(g.id, it.key) });
      });
    });
    return out;
  }

  // The hex field: '#' added when missing; only '#' and six hex digits count.
  function hexInput(text) {
    var s = typeof text === 'string' ? text.trim() : '';
    if (s.charAt(0) !== '#') s = '#' + s;
    return Theme.hex(s);
  }

  // A change recorded for a target keeps the target's first place in the order.
  function record(changes, target, color) {
    var out = [];
    var done = false;
    (Array.isArray(changes) ? changes : []).forEach(function (c) {
      if (same(c.target, target)) {
        if (!done) out.push({ target: c.target, color: color });
        done = true;
      } else out.push(c);
    });
    if (!done) out.push({ target: target, color: color });
    return out;
  }

  function changeOf(changes, target) {
    for (var i = 0; i < changes.length; i++) if (same(changes[i].target, target)) return changes[i].color;
    return null;
  }

  // A part's colour tokens as targets, in order and without duplicates; `~` marks a
  // setting that is not a colour.
  function partTargets(list) {
    var ids = Array.isArray(list) ? list : String(list || '').split(/\s+/);
    var out = [];
    ids.forEach(function (id) {
      if (!id || id.charAt(0) === '~') return;
      var t = NV().colorTarget(id);
      if (!out.some(function (x) { return same(x, t); })) out.push(t);
    });
    return out;
  }

  // The picker's swatches: the active theme's derived colours, then the common ones.
  function palette(theme) {
    var a = Theme.activeTheme(theme);
    var d = Theme.derive(a ? a.main : Theme.DARK_MAIN);
    var out = [];
    Object.keys(d).map(function (k) { return Theme.hex(d[k]); }).concat(COMMON).forEach(function (v) {
      if (v && out.indexOf(v) < 0) out.push(v);
    });
    return out;
  }

  // "Use the theme color" is offered only for a token the theme sets on its own.
  function overridden(theme, t) {
    return isObj(t) && typeof t.token === 'string' && has(Tokens.own(theme), t.token);
  }

  // ---- the page ----

  function page(opts) {
    var o = isObj(opts) ? opts : {};
    var clock = typeof o.now === 'function' ? o.now : function () { return Date.now(); };
    var st = {
      app: null, area: null, doc: null, theme: {}, sections: { relative: {}, standings: {} }, gen: 0,
      readAt: 0, picker: null, line: null, question: null, refs: {}, logos: null, logoWait: false
    };

    function el(tag, cls, text) {
      var n = st.doc.createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined) n.textContent = text;
      return n;
    }

    function button(text, cls, onClick, id) {
      var b = el('button', cls || '', text);
      b.type = 'button';
      if (id) b.id = id;
      b.addEventListener('click', onClick);
      return b;
    }

    function say(ok, text) { if (st.app && typeof st.app.say === 'function') st.app.say(ok, text); }

    function read(name) {
      return Promise.resolve().then(function () { return st.app.read(name); }).then(function (v) {
        return isObj(v) ? v : {};
      }, function () { return {}; });
    }

    function live(gen) { return gen === st.gen && st.area; }

    function busy() { return !!(st.picker || st.line || st.question); }

    // ---- drawing ----

    function draw(area, app) {
      leave();
      var gen = ++st.gen;
      st.app = app;
      st.area = area;
      st.doc = area.ownerDocument;
      st.theme = isObj(app.theme) ? app.theme : {};
      st.logos = Logos().create(function (n, a) { return app.invoke(n, a); }, clock);
      area.appendChild(el('h1', 'nv-title', TEXT.title));
      area.appendChild(el('p', 'nv-lead', TEXT.lead));
      var cols = el('div', 'nvc-cols');
      st.refs.left = el('div', 'nvc-left');
      st.refs.right = el('div', 'nvc-right');
      cols.appendChild(st.refs.left);
      cols.appendChild(st.refs.right);
      area.appendChild(cols);
      stagesBox();
      renderLeft();
      // The overlays' own sections are read once; the theme again now and every 2 s.
      return Promise.all([read('theme'), read('relative'), read('standings')]).then(function (r) {
        if (!live(gen)) return;
        st.readAt = clock();
        st.sections = { relative: r[1], standings: r[2] };
        // Drawn again only when it changed, so a control the search flashed stays.
        if (JSON.stringify(r[0]) !== JSON.stringify(st.theme)) {
          st.theme = r[0];
          renderLeft();
        }
        drawStages();
      });
    }

    function renderLeft() {
      var left = st.refs.left;
      while (left.firstChild) left.removeChild(left.firstChild);
      left.appendChild(themesBox());
      var shown = Tokens.resolve(st.theme);
      groups().forEach(function (g) { left.appendChild(groupBox(g, shown)); });
    }

    function render() {
      if (!st.area) return;
      renderLeft();
      drawStages();
    }

    // ---- themes ----

    function themesBox() {
      var box = el('section', 'nvc-themes');
      box.id = 'nvc-themes';
      box.appendChild(el('h2', '', TEXT.themes));
      var list = el('div', 'nvc-theme-list');
      var active = Theme.activeId(st.theme);
      var activeTheme = null;
      Theme.themeList(st.theme).forEach(function (t) {
        var on = t.id === active;
        if (on) activeTheme = t;
        var b = button(t.name, 'nvc-theme' + (on ? ' on' : ''), function () {
          run(Theme.select(st.theme, t.id), TEXT.saved);
        }, themeId(t.id));
        b.setAttribute('aria-pressed', on ? 'true' : 'false');
        if (t.custom) b.setAttribute('data-noi18n', '');
        list.appendChild(b);
      });
      box.appendChild(list);
      var bar = el('div', 'nvc-theme-bar');
      bar.appendChild(button(TEXT.reset, '', function () { ask('reset'); }, 'nvc-reset'));
      bar.appendChild(button(TEXT.copy, '', function () { run(Theme.duplicate(st.theme, active), TEXT.saved); }, 'nvc-copy'));
      bar.appendChild(button(TEXT.newTheme, '', function () { openLine('new'); }, 'nvc-new'));
      if (activeTheme && activeTheme.custom) {
        bar.appendChild(button(TEXT.rename, '', function () { openLine('rename'); }, 'nvc-rename'));
        bar.appendChild(button(TEXT.remove, '', function () { ask('delete'); }, 'nvc-delete'));
      }
      box.appendChild(bar);
      if (st.line) box.appendChild(nameLine(activeTheme));
      if (st.question) box.appendChild(question(active));
      return box;
    }

    // Every theme action: the theme module's answer, saved when it changes something,
    // then the theme read again and drawn.
    function run(result, okText, after) {
      if (!result || !result.ok) {
        say(false, (result && result.error) || TEXT.notChanged);
        return Promise.resolve(false);
      }
      var gen = st.gen;
      var patch = isObj(result.patch) ? result.patch : {};
      var saving = Object.keys(patch).length ? Promise.resolve(st.app.save('theme', patch)) : Promise.resolve(true);
      return saving.then(function (ok) {
        if (!ok) return false;
        return Promise.resolve(after ? after() : null).then(function () { return read('theme'); }).then(function (t) {
          if (!live(gen)) return true;
          st.theme = t;
          st.readAt = clock();
          render();
          say(true, okText);
          return true;
        });
      });
    }

    function openLine(mode) {
      st.question = null;
      st.line = { mode: mode };
      renderLeft();
      var f = st.doc.getElementById('nvc-name');
      if (f) f.focus();
    }

    function closeLine() {
      st.line = null;
      if (st.area) renderLeft();
    }

    function nameLine(activeTheme) {
      var mode = st.line.mode;
      var line = el('div', 'nvc-line');
      var field = el('input', 'nvc-name');
      field.id = 'nvc-name';
      field.maxLength = NAME_MAX;
      field.placeholder = TEXT.placeholder;
      if (mode === 'rename' && activeTheme) field.value = activeTheme.name;
      function save() {
        var r = mode === 'rename' ? Theme.rename(st.theme, activeTheme && activeTheme.id, field.value)
          : Theme.saveAs(st.theme, field.value);
        if (!r.ok) { say(false, r.error || TEXT.notChanged); return; }
        st.line = null;
        run(r, TEXT.saved);
      }
      field.addEventListener('keydown', function (e) {
        if (e.key === 'Enter') { e.preventDefault(); save(); }
        else if (e.key === 'Escape') { e.preventDefault(); closeLine(); }
      });
      line.appendChild(field);
      line.appendChild(button(mode === 'rename' ? TEXT.rename : TEXT.saveTheme, 'primary', save, 'nvc-name-save'));
      line.appendChild(button(TEXT.cancel, '', closeLine, 'nvc-name-cancel'));
      return line;
    }

    function ask(kind) {
      st.line = null;
      st.question = { kind: kind };
      renderLeft();
    }

    function question(active) {
      var kind = st.question.kind;
      var box = el('div', 'nvc-question');
      box.setAttribute('role', 'alertdialog');
      box.appendChild(el('p', '', kind === 'reset' ? TEXT.resetAsk : TEXT.removeAsk));
      box.appendChild(button(TEXT.cancel, '', function () { st.question = null; renderLeft(); }, 'nvc-ask-cancel'));
      box.appendChild(button(kind === 'reset' ? 'Reset' : TEXT.remove, 'primary', function () {
        st.question = null;
        if (kind === 'reset') {
          // The overlays' old colour keys go too, as the classic reset does.
          run(Theme.resetToOmbrik(), TEXT.resetDone, function () {
            return Migrate().clearOverlayColors(function (n, a) { return st.app.invoke(n, a); });
          });
        } else run(Theme.remove(st.theme, active), TEXT.saved);
      }, 'nvc-ask-ok'));
      return box;
    }

    // ---- swatches ----

    function groupBox(g, shown) {
      var box = el('section', 'nvc-group');
      box.id = 'nvc-group-' + g.id;
      box.appendChild(el('h2', '', g.name));
      g.items.forEach(function (it) {
        var v = Tokens.colorOf(st.theme, it.target, shown) || '#FFFFFF';
        var b = el('button', 'nvc-swatch nv-row');
        b.type = 'button';
        b.id = swatchId(g.id, it.key);
        var chip = el('span', 'nvc-chip');
        chip.style.background = v;
        b.appendChild(chip);
        b.appendChild(el('span', 'nvc-sw-name', it.name));
        var hexText = el('span', 'nvc-sw-hex', v);
        hexText.setAttribute('data-noi18n', '');
        b.appendChild(hexText);
        b.addEventListener('click', function () { openPicker([it.target], null); });
        box.appendChild(b);
      });
      return box;
    }

    // ---- previews ----

    function stagesBox() {
      var right = st.refs.right;
      st.refs.caption = el('p', 'nvc-caption', TEXT.caption);
      st.refs.caption.id = 'nvc-caption';
      right.appendChild(st.refs.caption);
      st.refs.stages = {};
      STAGES.forEach(function (s) {
        var stage = el('div', 'nvc-stage');
        stage.id = 'nvc-stage-' + s[0];
        stage.setAttribute('aria-label', s[1]);
        var frame = el('div', 'nvc-frame');
        stage.appendChild(frame);
        stage.addEventListener('mouseover', function (e) { hover(partOf(e.target, stage)); });
        stage.addEventListener('mouseleave', function () { hover(null); });
        stage.addEventListener('click', function (e) { clickPart(partOf(e.target, stage)); });
        right.appendChild(stage);
        st.refs.stages[s[0]] = { stage: stage, frame: frame };
      });
    }

    function partOf(node, stage) {
      var n = node && node.nodeType === 1 ? node : node && node.parentNode;
      while (n && n !== stage) {
        if (n.hasAttribute && (n.hasAttribute('data-ct') || n.hasAttribute('data-fixed'))) return n;
        n = n.parentNode;
      }
      return null;
    }

    function partLabel(n) {
      var l = n.getAttribute('data-cl') || '';
      if (n.hasAttribute('data-fixed') && l.slice(-NOT_EDITABLE.length) === NOT_EDITABLE) l = l.slice(0, -NOT_EDITABLE.length);
      return l;
    }

    function hover(part) {
      if (st.refs.hot && st.refs.hot !== part) st.refs.hot.classList.remove('nvc-hot');
      st.refs.hot = part;
      if (!part) { st.refs.caption.textContent = TEXT.caption; return; }
      part.classList.add('nvc-hot');
      st.refs.caption.textContent = partLabel(part) + (part.hasAttribute('data-fixed') ? TEXT.fixed : TEXT.editable);
    }

    function clickPart(part) {
      if (!part || part.hasAttribute('data-fixed')) return;
      var targets = partTargets(part.getAttribute('data-ct'));
      if (targets.length) openPicker(targets, partLabel(part));
    }

    // The theme the previews show: the saved one with the picker's changes laid over.
    function shownTheme() {
      if (!st.picker || !st.picker.changes.length) return st.theme;
      var r = NV().colorPatch(st.theme, st.picker.changes);
      return r.ok ? r.theme : st.theme;
    }

    function drawStages() {
      if (!st.refs.stages) return;
      var theme = shownTheme();
      var keys = [];
      STAGES.forEach(function (s) {
        drawStage(s[0], theme).forEach(function (k) { if (keys.indexOf(k) < 0) keys.push(k); });
      });
      // Logos arrive from the shell; draw again once more of them have.
      var found = Object.keys(st.logos.map(keys)).length;
      if (found < keys.length && !st.logoWait) {
        st.logoWait = true;
        var gen = st.gen;
        st.logos.idle().then(function () {
          st.logoWait = false;
          if (live(gen) && Object.keys(st.logos.map(keys)).length > found) drawStages();
        });
      }
    }

    function drawStage(kind, theme) {
      var ref = st.refs.stages[kind];
      var frame = ref.frame;
      while (frame.firstChild) frame.removeChild(frame.firstChild);
      frame.style.zoom = '';
      st.refs.hot = null;
      var built;
      try {
        built = Session(kind).build(st.sections[kind], theme, { sample: true, preview: true });
      } catch (e) {
        built = null;
      }
      if (!built || !built.view) return [];
      Render().dress(built.view, theme);
      var keys = (Array.isArray(built.view.rows) ? built.view.rows : []).map(function (r) { return r && r.logoKey; })
        .filter(Boolean);
      var logos = st.logos.map(keys);
      var panel = el('div', 'rv-panel');
      frame.appendChild(panel);
      Grid().setVars(panel, Render().vars(built.colors, built.view));
      var drawn = null;
      try { drawn = Grid().draw(st.doc, panel, built.view, logos); } catch (e) { drawn = null; }
      var room = ref.stage.clientWidth - STAGE_MARGIN;
      var w = frame.getBoundingClientRect().width || (drawn && drawn.width) || 0;
      if (room > 0 && w > room) frame.style.zoom = String(Math.floor(room / w * 1000) / 1000);
      return keys;
    }

    // ---- the picker ----

    function openPicker(targets, subtitle) {
      closePicker();
      st.line = null;
      st.question = null;
      var names = tokenNames();
      var pk = { targets: targets, edit: targets[0], changes: [], subtitle: subtitle, names: names, refs: {} };
      st.picker = pk;
      var back = el('div', 'nvc-backdrop');
      var box = el('div', 'nvc-picker');
      box.id = 'nvc-picker';
      box.setAttribute('role', 'dialog');
      box.setAttribute('aria-modal', 'true');
      back.appendChild(box);
      pk.refs.title = el('h3', 'nvc-picker-title');
      box.appendChild(pk.refs.title);
      box.appendChild(el('p', 'nvc-picker-sub', subtitle || TEXT.previews));
      if (targets.length > 1) {
        var row = el('div', 'nvc-targets');
        pk.refs.targets = targets.map(function (t, i) {
          var b = button(nameOf(t, names), 'nvc-target', function () { pk.edit = t; sync(null); }, 'nvc-target-' + i);
          row.appendChild(b);
          return b;
        });
        box.appendChild(row);
      }
      var cmp = el('div', 'nvc-compare');
      pk.refs.cur = el('span', 'nvc-cmp');
      pk.refs.cur.id = 'nvc-cmp-current';
      pk.refs.fresh = el('span', 'nvc-cmp');
      pk.refs.fresh.id = 'nvc-cmp-new';
      cmp.appendChild(el('span', 'nvc-cmp-l', TEXT.current));
      cmp.appendChild(pk.refs.cur);
      cmp.appendChild(el('span', 'nvc-cmp-l', TEXT.fresh));
      cmp.appendChild(pk.refs.fresh);
      box.appendChild(cmp);
      var line = el('div', 'nvc-hexline');
      var field = el('input', 'nvc-hex');
      field.id = 'nvc-hex';
      field.maxLength = 7;
      field.setAttribute('data-noi18n', '');
      field.addEventListener('input', function () {
        var v = hexInput(field.value);
        if (v) choose(v, field);
      });
      var system = el('input', 'nvc-system');
      system.type = 'color';
      system.addEventListener('input', function () { choose(system.value.toUpperCase(), system); });
      pk.refs.field = field;
      pk.refs.system = system;
      line.appendChild(field);
      line.appendChild(system);
      box.appendChild(line);
      var sw = el('div', 'nvc-palette');
      palette(st.theme).forEach(function (v) {
        var b = button('', 'nvc-pal', function () { choose(v, null); });
        b.style.background = v;
        b.title = v;
        sw.appendChild(b);
      });
      box.appendChild(sw);
      var buttons = el('div', 'nvc-picker-buttons');
      pk.refs.useTheme = button(TEXT.useTheme, '', function () {
        var t = pk.edit;
        closePicker();
        drawStages();
        run(Theme.resetTokens(st.theme, [t.token]), TEXT.saved);
      }, 'nvc-use-theme');
      buttons.appendChild(pk.refs.useTheme);
      pk.refs.cancel = button(TEXT.cancel, '', cancelPicker, 'nvc-cancel');
      buttons.appendChild(pk.refs.cancel);
      buttons.appendChild(button(TEXT.apply, 'primary', applyPicker, 'nvc-apply'));
      box.appendChild(buttons);
      pk.onKey = function (e) {
        if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          cancelPicker();
        } else if (e.key === 'Enter' && e.target !== pk.refs.cancel && e.target !== pk.refs.useTheme) {
          e.preventDefault();
          e.stopPropagation();
          applyPicker();
        }
      };
      back.addEventListener('mousedown', function (e) { if (e.target === back) cancelPicker(); });
      st.doc.addEventListener('keydown', pk.onKey, true);
      pk.refs.back = back;
      st.doc.body.appendChild(back);
      sync(null);
      field.focus();
    }

    // The picker's texts for the target being edited; `from` is the control that chose
    // the colour, left as the user has it.
    function sync(from) {
      var pk = st.picker;
      if (!pk) return;
      var cur = Tokens.colorOf(st.theme, pk.edit) || '#FFFFFF';
      var next = changeOf(pk.changes, pk.edit) || cur;
      pk.refs.title.textContent = nameOf(pk.edit, pk.names);
      (pk.refs.targets || []).forEach(function (b, i) {
        var on = same(pk.targets[i], pk.edit);
        b.classList.toggle('on', on);
        b.setAttribute('aria-pressed', on ? 'true' : 'false');
      });
      paintChip(pk.refs.cur, cur);
      paintChip(pk.refs.fresh, next);
      if (from !== pk.refs.field) pk.refs.field.value = next;
      if (from !== pk.refs.system) pk.refs.system.value = next.toLowerCase();
      pk.refs.useTheme.style.display = overridden(st.theme, pk.edit) ? '' : 'none';
    }

    function paintChip(chip, v) {
      chip.style.background = v;
      chip.textContent = v;
      chip.setAttribute('data-noi18n', '');
    }

    function choose(v, from) {
      var pk = st.picker;
      if (!pk) return;
      pk.changes = record(pk.changes, pk.edit, v);
      sync(from);
      drawStages();
    }

    function closePicker() {
      var pk = st.picker;
      if (!pk) return;
      st.picker = null;
      st.doc.removeEventListener('keydown', pk.onKey, true);
      if (pk.refs.back.parentNode) pk.refs.back.parentNode.removeChild(pk.refs.back);
    }

    function cancelPicker() {
      var had = !!(st.picker && st.picker.changes.length);
      closePicker();
      if (had) drawStages();
    }

    function applyPicker() {
      var pk = st.picker;
      if (!pk) return Promise.resolve(false);
      var r = NV().colorPatch(st.theme, pk.changes);
      closePicker();
      if (!r.ok) {
        if (r.error !== TEXT.notChanged) say(false, r.error);
        drawStages();
        return Promise.resolve(false);
      }
      drawStages();
      return run(r, TEXT.saved);
    }

    // ---- the loop ----

    function tick() {
      if (!st.area || busy() || clock() - st.readAt < READ_EVERY_MS) return;
      var gen = st.gen;
      st.readAt = clock();
      read('theme').then(function (t) {
        if (!live(gen) || busy()) return;
        if (JSON.stringify(t) === JSON.stringify(st.theme)) return;
        st.theme = t;
        render();
      });
    }

    function leave() {
      closePicker();
      st.line = null;
      st.question = null;
      st.gen++;
      st.area = null;
      st.refs = {};
    }

    return { draw: draw, tick: tick, leave: leave, picker: function () { return st.picker; } };
  }

  function install(app) {
    app.pages[PAGE] = page({});
  }

  var OmbrikNewViewColors = {
    PAGE: PAGE, COMMON: COMMON, TEXT: TEXT,
    groups: groups, searchEntries: searchEntries, hexInput: hexInput, record: record, partTargets: partTargets,
    palette: palette, nameOf: nameOf, page: page, install: install
  };

  root.OmbrikNewViewColors = OmbrikNewViewColors;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikNewViewColors;
})(typeof window !== 'undefined' ? window : globalThis);
