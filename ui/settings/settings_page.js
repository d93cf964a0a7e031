// The one settings page every overlay mounts: its tabs, Basic adjustments, a live
// preview drawn by the overlay's own drawing, the Features list, the shared colour
// picker, and the saving rules (layout to the overlay's section, colours to the shared
// theme). The parts of the page live in their own modules (settings_general,
// settings_lists, settings_colors, settings_picker, settings_preview,
// settings_part_editor), each made with
// the page object `P` this module builds: its state, its element makers, the saving
// paths and the api.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Changes = root.OmbrikChanges || require('../runtime/changes.js');
  var Migrate = root.OmbrikMigrate || require('./settings_migrate.js');
  var Tabs = root.OmbrikTabs || require('./settings_tabs.js');
  var R = root.OmbrikSettingsRules || require('./settings_rules.js');
  var General = root.OmbrikSettingsGeneral || require('./settings_general.js');
  var Lists = root.OmbrikSettingsLists || require('./settings_lists.js');
  var Colors = root.OmbrikSettingsColors || require('./settings_colors.js');
  var Picker = root.OmbrikSettingsPicker || require('./settings_picker.js');
  var Preview = root.OmbrikSettingsPreview || require('./settings_preview.js');
  var ThemeBar = root.OmbrikThemeBar || require('./settings_theme_bar.js');
  var ColorGroups = root.OmbrikColorGroups || require('./settings_color_groups.js');
  var RowPanels = root.OmbrikRowPanels || require('./settings_row_panels.js');
  var PartEditor = root.OmbrikSettingsPartEditor || require('./settings_part_editor.js');

  var SLIDER_SAVE_MS = 120;
  var POLL_MS = 1000;
  var THEME_QUIET_MS = 1500;
  var PENDING_WAIT_MS = 150;
  var PREVIEW_EVERY_MS = 3000;

  var DEFAULT_TABS = [['general', 'General'], ['content', 'Content'], ['header', 'Header'], ['footer', 'Footer'],
    ['colors', 'Colors']];

  var BASIC = [
    ['opacity_pct', 'Opacity'], ['bg_opacity_pct', 'Own background opacity'], ['text_pct', 'Text size'],
    ['size_pct', 'Overall size']
  ];
  var TABLE_BASIC = [['logo_size_pct', 'Car logo size (%)'], ['class_bar_px', 'Class bar size (px)'],
    ['row_opacity_pct', 'Row background opacity (%)']];

  var TEXT = R.TEXT;
  var GENERAL = R.GENERAL;
  var isObj = R.isObj;
  var isNum = R.isNum;
  var copy = R.copy;
  var parsed = R.parsed;
  var safe = R.safe;

  function mount(cfg) {
    var c = cfg || {};
    var doc = c.document || root.document;
    var win = c.window || root;
    var bridge = win.OmbrikBridge;
    // The page's calls go through the window's change receiver, which reads a section
    // once per change for all the page's modules.
    var invoke = c.invoke || function (n, a) {
      var own = Changes.of(win);
      if (own) return own.invoke(n, a);
      return bridge ? bridge.invoke(n, a) : Promise.reject(new Error('Command ' + n + ' not found'));
    };
    var setT = c.setTimeout || function (f, ms) { return win.setTimeout(f, ms); };
    var clearT = c.clearTimeout || function (id) { win.clearTimeout(id); };
    var setI = c.setInterval || function (f, ms) { return win.setInterval(f, ms); };
    var clearI = c.clearInterval || function (id) { win.clearInterval(id); };
    var now = c.now || function () { return Date.now(); };
    // The page's change receiver (one over the signal handed in, else the window's when the
    // page asks through its bridge): the shell state, the theme and the section are read
    // when the process tells of a change.
    var changes = c.changes || (typeof c.onChange === 'function' ? Changes.forDocument(c.onChange, invoke, doc)
      : !c.invoke ? Changes.of(win) : null);
    // Signals heard from here on, while the page loads, are read once its followers are set.
    var since = changes ? changes.mark() : 0;
    var RF = c.features;
    var name = c.name;
    var title = c.title || name;
    var tabList = Array.isArray(c.tabs) ? c.tabs : DEFAULT_TABS;
    var storage = c.storage || safe(function () { return win.localStorage; });

    var host = doc.getElementById(c.rootId || 'rel-settings');
    if (!host) {
      host = doc.createElement('div');
      host.id = c.rootId || 'rel-settings';
      doc.body.appendChild(host);
    }
    var head = doc.createElement('div');
    head.className = 'rs-head';
    host.parentNode.insertBefore(head, host);
    var msgLine = doc.createElement('div');
    msgLine.className = 'rs-message';
    msgLine.setAttribute('role', 'status');

    var st = {
      raw: {}, cur: RF.normalize({}), theme: {}, tab: tabList[0][0], mode: 'sample', shell: null,
      picker: null, part: null, saveTimer: null, themeSaveTimer: null, themeWroteAt: -Infinity, confirmReset: null,
      open: {}, lastHash: null, lastView: null, clickEdit: true, stopped: false, nameEdit: null, ask: null, rowPanel: null
    };

    // The page as its modules see it. Functions are looked up on it when called, so a
    // module may use another's before that one is made.
    var keyWritten = Array.isArray(RF.KEY_WRITTEN) ? RF.KEY_WRITTEN.slice() : [];
    st.keyBase = {};

    var P = {
      cfg: c, doc: doc, win: win, invoke: invoke, now: now, setTimeout: setT, clearTimeout: clearT,
      RF: RF, session: c.session || {}, name: name, title: title, grid: c.gridLayout !== false, storage: storage,
      st: st, refs: {}, api: null
    };

    function say(ok, text) {
      msgLine.textContent = text;
      msgLine.className = 'rs-message ' + (ok ? 'ok' : 'bad');
    }

    function el(tag, cls, text) {
      var e = doc.createElement(tag);
      if (cls) e.className = cls;
      if (text !== undefined) e.textContent = text;
      return e;
    }

    // A checkbox in a label: a switch (`rs-switch`, drawn as a slider) or a tick with text.
    function boxLabel(cls, on, onChange, disabled, after) {
      var label = el('label', cls);
      var box = el('input');
      box.type = 'checkbox';
      box.checked = !!on;
      box.disabled = !!disabled;
      box.addEventListener('change', function () { onChange(box.checked); });
      label.appendChild(box);
      label.appendChild(after);
      return label;
    }

    function toggle(on, onChange, disabled) { return boxLabel('rs-switch', on, onChange, disabled, el('span', 'slider')); }

    function checkbox(text, on, onChange) { return boxLabel('rs-check', on, onChange, false, el('span', '', text)); }

    function select(id, options, value, onChange) {
      var box = el('select');
      box.id = id;
      options.forEach(function (p) {
        var o = el('option', '', p[1]);
        o.value = p[0];
        box.appendChild(o);
      });
      box.value = value;
      box.addEventListener('change', function () { onChange(box.value); });
      return box;
    }

    function feat(id) {
      for (var i = 0; i < RF.FEATURES.length; i++) if (RF.FEATURES[i].id === id) return RF.FEATURES[i];
      return null;
    }

    // ---- saving ----

    // An overlay may bring its settings up to date right before they are written
    // (`beforeSave(cur)` -> the settings to save, or a Promise of them).
    function saveLayout() {
      clearT(st.saveTimer);
      st.saveTimer = null;
      return Promise.resolve().then(function () {
        return typeof c.beforeSave === 'function' ? c.beforeSave(st.cur) : st.cur;
      }).then(function (cur) {
        if (isObj(cur) && cur !== st.cur) st.cur = RF.normalize(cur);
        sent = ownKeys();
        return invoke('save_section', { name: name, json: JSON.stringify(sent.out) });
      }).then(R.saveAnswer, function (e) { return { ok: false, error: R.errorText(e) }; }).then(function (a) {
        if (a.ok && sent) sent.keys.forEach(function (k) { st.keyBase[k] = st.cur[k]; });
        say(a.ok, a.ok ? TEXT.saved : TEXT.notSaved + a.error);
        return a.ok;
      });
    }

    // The section as saved: the keys another writer sets (a family's `KEY_WRITTEN`, the
    // reference key's for one) only when this page changed them, so a save of a slider
    // never puts back what the key wrote meanwhile. The save merges into the section.
    var sent = null;
    function ownKeys() {
      var out = Object.assign({}, st.cur);
      var keys = [];
      keyWritten.forEach(function (k) {
        if (JSON.stringify(st.cur[k]) === JSON.stringify(st.keyBase[k])) delete out[k];
        else keys.push(k);
      });
      return { out: out, keys: keys };
    }

    // The keys another writer set, taken over as they are in the saved section.
    function pollKeyWritten() {
      if (!keyWritten.length) return Promise.resolve(false);
      return readSection(name).then(function (raw) {
        var n = RF.normalize(raw);
        var moved = keyWritten.filter(function (k) {
          return JSON.stringify(n[k]) !== JSON.stringify(st.keyBase[k]) &&
            JSON.stringify(st.cur[k]) === JSON.stringify(st.keyBase[k]);
        });
        if (!moved.length) return false;
        // A new section object: the pages work a section out once per object.
        var next = Object.assign({}, st.cur);
        moved.forEach(function (k) {
          next[k] = n[k];
          st.keyBase[k] = n[k];
        });
        st.cur = next;
        render();
        return true;
      });
    }

    // An overlay may refuse a change (`refuse(next)` -> the message, or nothing): the
    // settings stay as they were and nothing is saved.
    function refused(next) {
      var why = typeof c.refuse === 'function' ? c.refuse(next) : '';
      if (!why) return false;
      say(false, why);
      return true;
    }

    function change(next) {
      var n = RF.normalize(next);
      if (refused(n)) {
        render();
        return Promise.resolve(false);
      }
      st.cur = n;
      var done = saveLayout();
      render();
      return done;
    }

    // A row of buttons, one per option ([value, label]): `isOn(value)` marks the chosen one,
    // `pick(value)` runs on a click. Ids: <prefix>-<id>, and <prefix>-<id>-<value> per button.
    function buttonRow(box, prefix, id, label, options, isOn, pick) {
      var row = el('div', 'rs-choice');
      row.id = prefix + '-' + id;
      row.appendChild(el('span', 'rs-num-label', label));
      options.forEach(function (o) {
        var on = isOn(o[0]);
        var b = el('button', on ? 'on' : '', o[1]);
        b.type = 'button';
        b.id = prefix + '-' + id + '-' + o[0];
        b.setAttribute('aria-pressed', on ? 'true' : 'false');
        b.addEventListener('click', function () { pick(o[0]); });
        row.appendChild(b);
      });
      box.appendChild(row);
      return row;
    }

    // The same for one of the section's choices: a click saves it.
    function choiceRow(box, prefix, key, label, options) {
      return buttonRow(box, prefix, key, label, options, function (v) { return st.cur[key] === v; }, function (v) {
        var next = JSON.parse(JSON.stringify(st.cur));
        next[key] = v;
        change(next);
      });
    }

    // A slider or number box: the preview follows at once, the save waits for a pause.
    function changeSoon(next) {
      var n = RF.normalize(next);
      if (refused(n)) return;
      st.cur = n;
      P.drawPreview();
      clearT(st.saveTimer);
      st.saveTimer = setT(saveLayout, SLIDER_SAVE_MS);
    }

    function saveTheme(patch) {
      st.themeWroteAt = now();
      return Promise.resolve().then(function () {
        return invoke('save_section', { name: 'theme', json: JSON.stringify(patch) });
      }).then(R.saveAnswer, function (e) { return { ok: false, error: R.errorText(e) }; }).then(function (a) {
        st.themeWroteAt = now();
        if (a.ok) st.theme = Theme.applyPatch(st.theme, patch);
        say(a.ok, a.ok ? TEXT.themeSaved : TEXT.notSaved + a.error);
        return a.ok;
      });
    }

    function saveThemeResult(r) {
      if (!r || !r.ok) {
        say(false, TEXT.notSaved + (r && r.error ? r.error : 'no change'));
        return Promise.resolve(false);
      }
      return saveTheme(r.patch).then(function (ok) { render(); return ok; });
    }

    // ---- load ----

    function load() {
      return Promise.resolve().then(function () { return Migrate.run(invoke); }).catch(function () {}).then(function () {
        return Promise.all([readSection(name), readSection('theme'), readSection('core')]);
      }).then(function (r) {
        st.raw = r[0];
        st.cur = RF.normalize(r[0]);
        keyWritten.forEach(function (k) { st.keyBase[k] = st.cur[k]; });
        st.theme = r[1];
        P.setPort(r[2].port);
        Theme.apply(doc, st.theme.text_scale);
        return pollState();
      }).then(function () { render(); });
    }

    function readSection(n) {
      return Promise.resolve().then(function () { return invoke('read_section', { name: n }); }).then(function (v) {
        var o = parsed(v);
        return isObj(o) ? o : {};
      }, function () { return {}; });
    }

    function pollState() {
      return Promise.resolve().then(function () { return invoke('get_state', {}); }).then(function (v) {
        var s = parsed(v);
        if (isObj(s)) st.shell = s;
        P.fillPosition();
      }, function () {});
    }

    // Not while a colour or a theme name is being chosen, and not just after this page
    // wrote the theme.
    function themeBusy() { return !!(st.picker || st.part || st.nameEdit) || now() - st.themeWroteAt < THEME_QUIET_MS; }

    function pollTheme() {
      if (themeBusy()) return Promise.resolve(false);
      return readSection('theme').then(function (t) {
        if (themeBusy()) return false;
        if (JSON.stringify(t) === JSON.stringify(st.theme)) return false;
        st.theme = t;
        var a = doc.activeElement;
        if (a && (a.tagName === 'INPUT' && a.type !== 'checkbox' || a.tagName === 'TEXTAREA')) P.drawPreview();
        else render();
        return true;
      });
    }

    // ---- the page ----

    function render() {
      if (st.picker || st.stopped) return;
      var scrolls = [win.scrollY, P.refs.left ? P.refs.left.scrollTop : 0];
      var focusId = doc.activeElement && doc.activeElement.id;
      while (host.firstChild) host.removeChild(host.firstChild);
      P.refs = {};
      host.classList.add('rs-root');
      host.appendChild(visibleRow());
      host.appendChild(basic());
      var cols = el('div', 'rs-cols');
      var left = el('div', 'rs-left');
      var right = el('div', 'rs-right');
      left.appendChild(tabButtons());
      left.appendChild(openTab());
      right.appendChild(P.previewBlock());
      right.appendChild(P.featuresList());
      cols.appendChild(left);
      cols.appendChild(right);
      host.appendChild(cols);
      host.appendChild(msgLine);
      P.refs.left = left;
      left.scrollTop = scrolls[1];
      if (win.scrollTo) win.scrollTo(0, scrolls[0]);
      if (focusId) {
        var f = doc.getElementById(focusId);
        if (f) f.focus();
      }
      P.fillPosition();
      P.drawPreview();
    }

    function visibleRow() {
      var row = el('div', 'rs-visible');
      row.appendChild(el('h1', 'rs-title', title));
      var sw = toggle(st.cur.features.visible !== false, function (on) { change(RF.setOn(st.cur, null, 'visible', on)); });
      sw.id = 'rs-visible';
      row.appendChild(sw);
      row.appendChild(el('span', 'rs-visible-label', 'Visible'));
      return row;
    }

    function section(t) {
      var box = el('section', 'rs-section');
      if (t) box.appendChild(el('h3', '', t));
      return box;
    }

    function sliderRow(key, label, value, min, max, step, onInput, onRelease) {
      var row = el('div', 'rs-num');
      row.id = 'rs-num-' + key;
      row.appendChild(el('span', 'rs-num-label', label));
      function input(type, id) {
        var i = el('input');
        i.type = type;
        i.min = min;
        i.max = max;
        i.step = step;
        i.value = value;
        i.id = id;
        return i;
      }
      var range = input('range', 'rs-range-' + key);
      var box = input('number', 'rs-box-' + key);
      range.addEventListener('input', function () { box.value = range.value; onInput(Number(range.value)); });
      range.addEventListener('change', function () { onRelease(); });
      box.addEventListener('input', function () {
        var v = Number(box.value);
        if (box.value === '' || !isFinite(v)) return;
        range.value = v;
        onInput(v);
      });
      box.addEventListener('change', function () { onRelease(); });
      row.appendChild(range);
      row.appendChild(box);
      return row;
    }

    // A number of the overlay's section, with "Use general setting" where it can follow.
    function numberRow(key, label) {
      var n = RF.NUMBERS[key];
      if (!n) return el('div');
      var step = n.int ? 1 : (isNum(n.step) ? n.step : 0.1);
      var value = R.shownValue(key, st.cur, st.theme);
      var row = sliderRow(key, label || n.name || key, value, n.min, n.max, step, function (v) {
        var clean = isNum(v) ? v : n.def;
        changeSoon(R.ownValue(st.cur, key, clean));
        var sw = doc.getElementById('rs-general-' + key);
        if (sw) sw.querySelector('input').checked = false;
      }, render);
      var g = GENERAL[key];
      if (g && feat(g.sw)) {
        var sw = toggle(R.follows(key, st.cur), function (on) {
          var next = copy(st.cur);
          next.features[g.sw] = on;
          change(next);
        });
        sw.id = 'rs-general-' + key;
        row.appendChild(sw);
        row.appendChild(el('span', 'rs-general-label', key === 'bg_opacity_pct' ? 'Use shared opacity' : 'Use general setting'));
      }
      return row;
    }

    function sharedOpacity() { return isNum(st.theme.bg_opacity) ? st.theme.bg_opacity : Theme.BG_OPACITY_DEF; }

    function basic() {
      var box = section('Basic adjustments');
      box.id = 'rs-basic';
      box.appendChild(numberRow('opacity_pct', 'Opacity'));
      var shared = sliderRow('theme_bg_opacity', 'Background opacity \u2014 shared theme (every overlay)', sharedOpacity(),
        0, 100, 1, function (v) {
          st.theme = Theme.applyPatch(st.theme, { bg_opacity: v });
          P.drawPreview();
          clearT(st.themeSaveTimer);
          st.themeSaveTimer = setT(function () { st.themeSaveTimer = null; saveTheme({ bg_opacity: v }); }, SLIDER_SAVE_MS);
        }, render);
      box.appendChild(shared);
      if (RF.NUMBERS.bg_opacity_pct) box.appendChild(numberRow('bg_opacity_pct', 'Own background opacity'));
      box.appendChild(glassRow());
      BASIC.slice(2).forEach(function (b) { if (RF.NUMBERS[b[0]]) box.appendChild(numberRow(b[0], b[1])); });
      if (P.grid) TABLE_BASIC.forEach(function (b) { if (RF.NUMBERS[b[0]]) box.appendChild(numberRow(b[0], b[1])); });
      return box;
    }

    function glassRow() {
      var row = el('div', 'rs-glass');
      var on = st.theme.glass_blur === true;
      var sw = toggle(on, function (next) {
        // What Glass changes is the shared opacity, so that is the one it is given.
        var patch = Theme.glassToggle(st.theme, next, sharedOpacity());
        var before = sharedOpacity();
        saveTheme(patch).then(function (ok) {
          if (!ok) return;
          var after = sharedOpacity();
          if (after !== before) say(true, next ? TEXT.glassOn : TEXT.glassOff);
          render();
        });
      });
      sw.id = 'rs-glass';
      row.appendChild(sw);
      row.appendChild(el('span', '', 'Glass'));
      var pill = select('rs-pill-style', [['soft', 'Soft'], ['solid', 'Solid']],
        st.theme.pill_style === 'solid' ? 'solid' : 'soft', function (v) { saveTheme({ pill_style: v }); });
      row.appendChild(el('span', 'rs-pill-label', 'Pill style'));
      row.appendChild(pill);
      if (on) row.appendChild(el('p', 'rs-note', TEXT.glassNote));
      return row;
    }

    function tabButtons() {
      var bar = el('div', 'rs-tabs');
      bar.setAttribute('role', 'tablist');
      tabList.forEach(function (t) {
        var b = el('button', st.tab === t[0] ? 'on' : '', t[1]);
        b.type = 'button';
        b.id = 'rs-tab-' + t[0];
        b.setAttribute('role', 'tab');
        b.setAttribute('aria-selected', st.tab === t[0] ? 'true' : 'false');
        b.addEventListener('click', function () { st.tab = t[0]; render(); });
        bar.appendChild(b);
      });
      return bar;
    }

    function openTab() {
      var box = el('div', 'rs-tab');
      box.id = 'rs-tab-body';
      var own = isObj(c.tabBuild) && typeof c.tabBuild[st.tab] === 'function' ? c.tabBuild[st.tab] : null;
      if (own) own(box, api);
      else if (st.tab === 'general') P.general(box);
      else if (Lists.LIST_TABS.indexOf(st.tab) >= 0) P.listTab(box, st.tab);
      else if (st.tab === 'colors') P.colors(box);
      return box;
    }

    function featureRow(id, showDesc) {
      var f = feat(id) || { id: id, name: id };
      var row = el('div', 'rs-feature');
      row.id = 'rs-feat-' + id;
      row.setAttribute('data-feature', id);
      if (f.description) row.title = R.tooltip(f.description);
      var sw = toggle(st.cur.features[id] === true, function (on) { change(RF.setOn(st.cur, null, id, on)); },
        f.unavailable === true);
      row.appendChild(sw);
      row.appendChild(el('span', 'rs-feature-name', f.name || id));
      if (f.unavailable === true) row.appendChild(el('span', 'rs-unavailable', 'Unavailable: no data source yet'));
      if (showDesc && f.description) row.appendChild(el('p', 'rs-note', f.description));
      return row;
    }

    // ---- pending changes, for the tab bar ----

    var pending = {
      has: function () { return !!(st.picker && st.picker.changed) || st.saveTimer !== null || st.themeSaveTimer !== null; },
      apply: function () {
        var steps = [];
        if (st.picker && st.picker.changed) steps.push(P.applyPicker());
        else P.closePicker(true);
        if (st.saveTimer !== null) steps.push(saveLayout());
        if (st.themeSaveTimer !== null) {
          clearT(st.themeSaveTimer);
          st.themeSaveTimer = null;
          steps.push(saveTheme({ bg_opacity: sharedOpacity() }));
        }
        return Promise.all(steps).then(function () {
          return new Promise(function (r) { setT(r, PENDING_WAIT_MS); });
        });
      },
      discard: function () {
        P.closePicker(true);
        clearT(st.saveTimer);
        st.saveTimer = null;
        clearT(st.themeSaveTimer);
        st.themeSaveTimer = null;
      }
    };

    var own = {
      say: say, el: el, toggle: toggle, checkbox: checkbox, select: select, feat: feat, section: section,
      numberRow: numberRow, sliderRow: sliderRow, featureRow: featureRow, change: change, changeSoon: changeSoon,
      saveLayout: saveLayout, saveTheme: saveTheme, saveThemeResult: saveThemeResult, render: render,
      pollState: pollState, sharedOpacity: sharedOpacity
    };
    Object.keys(own).forEach(function (k) { P[k] = own[k]; });
    [General, Lists, Colors, Picker, Preview, ThemeBar, ColorGroups, RowPanels, PartEditor].forEach(function (m) {
      var made = m.create(P);
      Object.keys(made).forEach(function (k) { P[k] = made[k]; });
    });
    st.open = P.readOpen();

    var api = {
      el: host, section: section, numberRow: numberRow, featureRow: featureRow, toggle: toggle, checkbox: checkbox,
      change: change, cur: function () { return st.cur; }, theme: function () { return st.theme; }, say: say, render: render, pick: P.pick,
      buttonRow: buttonRow, choiceRow: choiceRow,
      // Settings another writer changed meanwhile, taken over without a save.
      take: function (next) { st.cur = RF.normalize(next); render(); },
      // Settings shown in the preview at once, saved by the caller its own way.
      preview: function (next) { st.cur = RF.normalize(next); P.drawPreview(); },
      colorSwatch: P.colorSwatch, view: function () { return st.lastView; }, classes: P.classes, tabs: null,
      invoke: invoke, document: doc,
      timers: { setTimeout: setT, clearTimeout: clearT, setInterval: setI, clearInterval: clearI, now: now },
      pending: pending, reload: load, pollTheme: pollTheme, pollKeyWritten: pollKeyWritten, ready: null,
      stop: function () {
        st.stopped = true;
        timers.forEach(clearI);
        follows.forEach(function (f) { f.stop(); });
        P.stopFeed();
        P.closePart();
        P.closePicker(false);
        if (api.tabs && api.tabs.stop) api.tabs.stop();
      }
    };
    P.api = api;

    // `fn` on a signal of one of `topics`, through the receiver, on no timer; without the
    // signal, every `ms`. A topic signalled while the page loads is read at once when its
    // follower is set.
    var follows = [];
    function follow(fn, ms, topics) {
      if (!changes) return setI(fn, ms);
      follows.push(changes.follow(topics, function () { return st.stopped ? null : fn(); }, { since: since }));
      return null;
    }

    if (Tabs && typeof Tabs.mount === 'function' && c.tabBar !== false) {
      api.tabs = Tabs.mount({ current: name, pending: pending, host: head, invoke: c.invoke, document: doc, window: win,
        setInterval: c.setInterval, clearInterval: c.clearInterval, follow: changes ? follow : undefined });
    }
    win[c.uiName || 'SettingsUI'] = { reload: load, pollTheme: pollTheme };
    var timers = [];
    api.ready = load().then(function () {
      if (st.stopped) return api;
      P.startFeed();
      if (keyWritten.length) timers.push(follow(pollKeyWritten, POLL_MS, ['settings']));
      timers.push(follow(pollState, POLL_MS, ['shell', 'settings']), follow(pollTheme, POLL_MS, ['settings']),
        setI(function () { P.drawPreview(); P.refreshLogos(); }, PREVIEW_EVERY_MS));
      win.addEventListener('resize', P.drawPreview);
      return api;
    });
    return api;
  }

  var OmbrikSettingsPage = {
    mount: mount, GENERAL: GENERAL, COMMON_COLORS: R.COMMON_COLORS, TEXT: TEXT,
    shownValue: R.shownValue, ownValue: R.ownValue, follows: R.follows, tooltip: R.tooltip, fitZoom: R.fitZoom
  };

  root.OmbrikSettingsPage = OmbrikSettingsPage;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikSettingsPage;
})(typeof window !== 'undefined' ? window : globalThis);
