// The one settings page every overlay mounts: its tabs, Basic adjustments, a live
// preview drawn by the overlay's own drawing, the Features list, the shared colour
// picker, and the saving rules (layout to the overlay's section, colours to the shared
// theme).
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('./theme.js');
  var Migrate = root.OmbrikMigrate || require('./settings_migrate.js');
  var Tabs = root.OmbrikTabs || require('./settings_tabs.js');
  var ColumnList = root.OmbrikColumnList || require('./column_list_shared.js');

  var SLIDER_SAVE_MS = 120;
  var POLL_MS = 1000;
  var THEME_QUIET_MS = 1500;
  var CONFIRM_MS = 4000;
  var PENDING_WAIT_MS = 150;
  var PREVIEW_EVERY_MS = 3000;
  var FIT_TRIES = 4;
  var OPEN_KEY = 'ombrik.rs.open';
  var CLASSES_KEY = 'ombrik.lastClasses';
  var CLASSES_MAX = 16;
  var TIP_MAX = 140;

  var DEFAULT_TABS = [['general', 'General'], ['content', 'Content'], ['header', 'Header'], ['footer', 'Footer'],
    ['colors', 'Colors']];
  var LIST_TABS = ['content', 'header', 'footer'];
  var COMMON_COLORS = ['#FFFFFF', '#000000', '#9AA6BD', '#FF3B3B', '#FF8A4C', '#FFC93C', '#3DFF8F', '#2BB673',
    '#33D6FF', '#3D8BFF', '#B98CFF', '#FF2BD6'];

  var TEXT = {
    saved: 'Saved. The overlay updates within a second.',
    themeSaved: 'Saved to the shared theme. Every overlay that follows it updates.',
    notSaved: 'Not saved: ',
    badColor: 'A color is six hex digits, like #33D6FF.',
    glassOn: 'Glass blur on: Background opacity lowered to 60 % so the blur shows. Unticking puts it back.',
    glassOff: 'Glass blur off: Background opacity is back to what it was.',
    glassNote: 'While Glass is on, a background above 60 % (shared or an overlay\u2019s own) is shown at 60 % so the ' +
      'blur is visible; the saved value comes back when Glass is off.',
    resetAsk: 'Click again to reset the columns',
    resetDone: 'The columns are back to the defaults.',
    noLive: 'No live session: the overlay stays hidden, with no text on screen, until a session starts.',
    positionTwo: 'Position needs two numbers.'
  };

  // A number that can follow a general value: its switch and where the general value lives.
  var GENERAL = {
    size_pct: { sw: 'use_general_size', value: function (t) { return isNum(t.overlay_size_pct) ? t.overlay_size_pct : 100; } },
    opacity_pct: { sw: 'use_general_opacity', value: function (t) { return isNum(t.overlay_opacity_pct) ? t.overlay_opacity_pct : 100; } },
    text_pct: { sw: 'use_general_text', value: function (t) { return Math.round(Theme.scaleFrom(t.text_scale) * 100); } },
    bg_opacity_pct: { sw: 'use_shared_bg_opacity', value: function (t) { return isNum(t.bg_opacity) ? t.bg_opacity : 60; } }
  };

  var BASIC = [
    ['opacity_pct', 'Opacity'], ['bg_opacity_pct', 'Own background opacity'], ['text_pct', 'Text size'],
    ['size_pct', 'Overall size']
  ];
  var TABLE_BASIC = [['logo_size_pct', 'Car logo size (%)'], ['class_bar_px', 'Class bar size (px)'],
    ['row_opacity_pct', 'Row background opacity (%)']];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }
  function parsed(v) {
    if (typeof v !== 'string') return v;
    try { return JSON.parse(v); } catch (e) { return null; }
  }
  function hex(v) {
    var s = String(v || '').trim();
    if (s && s.charAt(0) !== '#') s = '#' + s;
    return /^#[0-9a-fA-F]{6}$/.test(s) ? s.toUpperCase() : null;
  }

  // Whether a number follows its general value now.
  function follows(key, cur) {
    var g = GENERAL[key];
    return !!g && isObj(cur.features) && cur.features[g.sw] === true;
  }

  // What a Basic adjustments control shows: the general value while it follows it.
  function shownValue(key, cur, theme) {
    return follows(key, cur) ? GENERAL[key].value(isObj(theme) ? theme : {}) : cur[key];
  }

  // The settings with an own value for `key`, its follow switch turned off.
  function ownValue(cur, key, value) {
    var n = copy(cur);
    n[key] = value;
    var g = GENERAL[key];
    if (g && isObj(n.features) && Object.prototype.hasOwnProperty.call(n.features, g.sw)) n.features[g.sw] = false;
    return n;
  }

  // A row's tooltip: the description's first sentence, at most 140 characters.
  function tooltip(desc) {
    var s = String(desc || '');
    var m = /^[\s\S]*?[.!?](\s|$)/.exec(s);
    var first = (m ? m[0] : s).trim();
    return first.length > TIP_MAX ? first.slice(0, TIP_MAX - 3) + '...' : first;
  }

  // The zoom that fits a drawing of `width` into `room` pixels; never above 1.
  function fitZoom(width, room) {
    if (!(width > 0) || !(room > 0) || width <= room) return 1;
    return Math.floor((room / width) * 1000) / 1000;
  }

  function saveAnswer(v) {
    var a = parsed(v);
    if (isObj(a) && a.ok === true) return { ok: true };
    return { ok: false, error: isObj(a) && a.error ? String(a.error) : 'no answer' };
  }

  function mount(cfg) {
    var c = cfg || {};
    var doc = c.document || root.document;
    var win = c.window || root;
    var bridge = win.OmbrikBridge;
    var invoke = c.invoke || function (n, a) {
      return bridge ? bridge.invoke(n, a) : Promise.reject(new Error('Command ' + n + ' not found'));
    };
    var setT = c.setTimeout || function (f, ms) { return win.setTimeout(f, ms); };
    var clearT = c.clearTimeout || function (id) { win.clearTimeout(id); };
    var setI = c.setInterval || function (f, ms) { return win.setInterval(f, ms); };
    var clearI = c.clearInterval || function (id) { win.clearInterval(id); };
    var now = c.now || function () { return Date.now(); };
    var RF = c.features;
    var S = c.session || {};
    var name = c.name;
    var title = c.title || name;
    var tabList = Array.isArray(c.tabs) ? c.tabs : DEFAULT_TABS;
    var grid = c.gridLayout !== false;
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
      picker: null, saveTimer: null, themeSaveTimer: null, themeWroteAt: -Infinity, confirmReset: null,
      open: readOpen(), lastHash: null, lastView: null, clickEdit: true, stopped: false
    };

    function readOpen() {
      var v = parsed(safe(function () { return storage.getItem(OPEN_KEY); }));
      return isObj(v) ? v : {};
    }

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

    function saveLayout() {
      clearT(st.saveTimer);
      st.saveTimer = null;
      return Promise.resolve().then(function () {
        return invoke('save_section', { name: name, json: JSON.stringify(st.cur) });
      }).then(saveAnswer, function (e) { return { ok: false, error: String(e && e.message || e) }; }).then(function (a) {
        say(a.ok, a.ok ? TEXT.saved : TEXT.notSaved + a.error);
        return a.ok;
      });
    }

    function change(next) {
      st.cur = RF.normalize(next);
      var done = saveLayout();
      render();
      return done;
    }

    // A slider or number box: the preview follows at once, the save waits for a pause.
    function changeSoon(next) {
      st.cur = RF.normalize(next);
      drawPreview();
      clearT(st.saveTimer);
      st.saveTimer = setT(saveLayout, SLIDER_SAVE_MS);
    }

    function saveTheme(patch) {
      st.themeWroteAt = now();
      return Promise.resolve().then(function () {
        return invoke('save_section', { name: 'theme', json: JSON.stringify(patch) });
      }).then(saveAnswer, function (e) { return { ok: false, error: String(e && e.message || e) }; }).then(function (a) {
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
        return Promise.all([readSection(name), readSection('theme')]);
      }).then(function (r) {
        st.raw = r[0];
        st.cur = RF.normalize(r[0]);
        st.theme = r[1];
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
        fillPosition();
      }, function () {});
    }

    function pollTheme() {
      if (st.picker || now() - st.themeWroteAt < THEME_QUIET_MS) return Promise.resolve(false);
      return readSection('theme').then(function (t) {
        if (st.picker || now() - st.themeWroteAt < THEME_QUIET_MS) return false;
        if (JSON.stringify(t) === JSON.stringify(st.theme)) return false;
        st.theme = t;
        var a = doc.activeElement;
        if (a && (a.tagName === 'INPUT' && a.type !== 'checkbox' || a.tagName === 'TEXTAREA')) drawPreview();
        else render();
        return true;
      });
    }

    // ---- the page ----

    var refs = {};

    function render() {
      if (st.picker || st.stopped) return;
      var scrolls = [win.scrollY, refs.left ? refs.left.scrollTop : 0];
      var focusId = doc.activeElement && doc.activeElement.id;
      while (host.firstChild) host.removeChild(host.firstChild);
      refs = {};
      host.classList.add('rs-root');
      host.appendChild(visibleRow());
      host.appendChild(basic());
      var cols = el('div', 'rs-cols');
      var left = el('div', 'rs-left');
      var right = el('div', 'rs-right');
      left.appendChild(tabButtons());
      left.appendChild(openTab());
      right.appendChild(previewBlock());
      right.appendChild(featuresList());
      cols.appendChild(left);
      cols.appendChild(right);
      host.appendChild(cols);
      host.appendChild(msgLine);
      refs.left = left;
      left.scrollTop = scrolls[1];
      if (win.scrollTo) win.scrollTo(0, scrolls[0]);
      if (focusId) {
        var f = doc.getElementById(focusId);
        if (f) f.focus();
      }
      fillPosition();
      drawPreview();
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
      var value = shownValue(key, st.cur, st.theme);
      var row = sliderRow(key, label || n.name || key, value, n.min, n.max, step, function (v) {
        var clean = isNum(v) ? v : n.def;
        changeSoon(ownValue(st.cur, key, clean));
        var sw = doc.getElementById('rs-general-' + key);
        if (sw) sw.querySelector('input').checked = false;
      }, render);
      var g = GENERAL[key];
      if (g && feat(g.sw)) {
        var sw = toggle(follows(key, st.cur), function (on) {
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
          drawPreview();
          clearT(st.themeSaveTimer);
          st.themeSaveTimer = setT(function () { st.themeSaveTimer = null; saveTheme({ bg_opacity: v }); }, SLIDER_SAVE_MS);
        }, render);
      box.appendChild(shared);
      if (RF.NUMBERS.bg_opacity_pct) box.appendChild(numberRow('bg_opacity_pct', 'Own background opacity'));
      box.appendChild(glassRow());
      BASIC.slice(2).forEach(function (b) { if (RF.NUMBERS[b[0]]) box.appendChild(numberRow(b[0], b[1])); });
      if (grid) TABLE_BASIC.forEach(function (b) { if (RF.NUMBERS[b[0]]) box.appendChild(numberRow(b[0], b[1])); });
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
      else if (st.tab === 'general') general(box);
      else if (LIST_TABS.indexOf(st.tab) >= 0) listTab(box, st.tab);
      else if (st.tab === 'colors') colors(box);
      return box;
    }

    // ---- General ----

    function general(box) {
      var pos = section('Position (screen pixels)');
      var x = el('input');
      x.type = 'number';
      x.id = 'rs-pos-x';
      x.min = -20000;
      x.max = 20000;
      var y = el('input');
      y.type = 'number';
      y.id = 'rs-pos-y';
      y.min = -20000;
      y.max = 20000;
      function moved() {
        var vx = Number(x.value);
        var vy = Number(y.value);
        if (x.value === '' || y.value === '' || !isFinite(vx) || !isFinite(vy)) { say(false, TEXT.positionTwo); return; }
        invoke('overlay_move', { name: name, x: Math.round(vx), y: Math.round(vy) }).then(function (v) {
          var a = parsed(v);
          if (!isObj(a) || a.ok !== true) { say(false, TEXT.notSaved + (isObj(a) && a.error ? a.error : 'no answer')); return; }
          say(true, a.live ? 'Saved. The ' + title + ' moved.' : 'Saved. The ' + title + ' is not showing; it will start there.');
        }, function (e) { say(false, TEXT.notSaved + String(e && e.message || e)); });
      }
      x.addEventListener('change', moved);
      y.addEventListener('change', moved);
      pos.appendChild(el('span', '', 'X'));
      pos.appendChild(x);
      pos.appendChild(el('span', '', 'Y'));
      pos.appendChild(y);
      var moveBtn = el('button', '', 'Move with the mouse');
      moveBtn.type = 'button';
      moveBtn.id = 'rs-move';
      moveBtn.addEventListener('click', moveWithMouse);
      var reset = el('button', '', 'Reset position');
      reset.type = 'button';
      reset.id = 'rs-reset-pos';
      reset.addEventListener('click', function () {
        invoke('overlay_reset_position', { name: name }).then(function (v) {
          var a = parsed(v);
          if (isObj(a) && a.ok === true) say(true, 'Back on your main monitor (' + a.x + ', ' + a.y + ').');
          else say(false, 'Not reset: ' + (isObj(a) && a.error ? a.error : 'no answer'));
        }, function (e) { say(false, 'Not reset: ' + String(e && e.message || e)); });
      });
      pos.appendChild(moveBtn);
      pos.appendChild(reset);
      pos.appendChild(checkbox('Lock position', locked(), lockPosition));
      box.appendChild(pos);

      var when = section('Show the overlay when');
      RF.FEATURES.forEach(function (f) {
        if (f.group === 'visibility' && f.id !== 'visible') when.appendChild(featureRow(f.id, false));
      });
      box.appendChild(when);

      if (grid) {
        if (RF.NUMBERS.overlay_width_px) box.appendChild(numberRow('overlay_width_px', 'Width'));
        var times = section('Times and deltas');
        var dec = select('rs-time-decimals', [['1', '1'], ['2', '2'], ['3', '3']],
          String([1, 2, 3].indexOf(st.theme.time_decimals) >= 0 ? st.theme.time_decimals : 1),
          function (v) { saveTheme({ time_decimals: Number(v) }); });
        dec.title = 'Every time on every overlay (gaps, intervals, deltas, lap times, pit times), rounded to the nearest.';
        times.appendChild(el('span', '', 'Time decimals'));
        times.appendChild(dec);
        var sign = select('rs-delta-sign', [['plus_gains', '+ = gaining'], ['minus_gains', '\u2212 = gaining (iRacing style)']],
          st.theme.delta_sign === 'minus_gains' ? 'minus_gains' : 'plus_gains', function (v) { saveTheme({ delta_sign: v }); });
        times.appendChild(el('span', '', 'Delta sign convention'));
        times.appendChild(sign);
        box.appendChild(times);
      }

      (Array.isArray(c.general) ? c.general : []).forEach(function (g) {
        var s = section(g.title);
        (g.features || []).forEach(function (id) { s.appendChild(featureRow(id, false)); });
        (g.numbers || []).forEach(function (k) { s.appendChild(numberRow(k)); });
        if (g.note) s.appendChild(el('p', 'rs-note', g.note));
        if (typeof g.build === 'function') g.build(s, api);
        box.appendChild(s);
      });
    }

    function shellSettings() { return isObj(st.shell) && isObj(st.shell.settings) ? st.shell.settings : {}; }
    function locked() {
      var l = shellSettings().locked_overlays;
      return Array.isArray(l) && l.indexOf(name) >= 0;
    }
    function editing() {
      var rows = isObj(st.shell) && Array.isArray(st.shell.overlays) ? st.shell.overlays : [];
      return rows.some(function (r) { return r && r.name === name && r.edit === true; });
    }

    function fillPosition() {
      var s = shellSettings();
      [['rs-pos-x', name + '_x'], ['rs-pos-y', name + '_y']].forEach(function (p) {
        var box = doc.getElementById(p[0]);
        if (box && doc.activeElement !== box && isNum(s[p[1]])) box.value = s[p[1]];
      });
      var b = doc.getElementById('rs-move');
      if (b) b.textContent = editing() ? 'Done moving' : 'Move with the mouse';
    }

    function moveWithMouse() {
      var on = !editing();
      if (on && locked()) {
        say(false, 'The ' + title + ' position is locked. Untick Lock position to move it.');
        return;
      }
      invoke('overlay_edit', { name: name, on: on }).then(function (ok) {
        if (ok === true) say(true, on ? 'Drag the ' + title + ' on your screen, then press Done.' : 'Position saved.');
        else say(false, 'The ' + title + ' is not showing. Show it from the main window first.');
        return pollState();
      }, function (e) { say(false, TEXT.notSaved + String(e && e.message || e)); });
    }

    function lockPosition(on) {
      var list = (shellSettings().locked_overlays || []).filter(function (n) { return n !== name; });
      if (on) list.push(name);
      invoke('save_settings', { json: JSON.stringify({ locked_overlays: list }) }).then(function (v) {
        var a = parsed(v);
        if (isObj(a) && a.ok === false) { say(false, TEXT.notSaved + (a.error || '')); return; }
        say(true, on ? 'Position locked. Ombrik will not move the ' + title + '.' : 'Position unlocked.');
        return pollState();
      }, function (e) { say(false, TEXT.notSaved + String(e && e.message || e)); });
    }

    function featureRow(id, showDesc) {
      var f = feat(id) || { id: id, name: id };
      var row = el('div', 'rs-feature');
      row.id = 'rs-feat-' + id;
      if (f.description) row.title = tooltip(f.description);
      var sw = toggle(st.cur.features[id] === true, function (on) { change(RF.setOn(st.cur, null, id, on)); },
        f.unavailable === true);
      row.appendChild(sw);
      row.appendChild(el('span', 'rs-feature-name', f.name || id));
      if (f.unavailable === true) row.appendChild(el('span', 'rs-unavailable', 'Unavailable: no data source yet'));
      if (showDesc && f.description) row.appendChild(el('p', 'rs-note', f.description));
      return row;
    }

    // ---- Content, Header, Footer ----

    function listTab(box, group) {
      ColumnList.list(listCtx(), box, group);
      if (group === 'content' && typeof RF.resetColumns === 'function') {
        var b = el('button', 'rs-reset-columns', 'Reset columns to defaults');
        b.type = 'button';
        b.id = 'rs-reset-columns';
        b.addEventListener('click', function () {
          var t = now();
          if (st.confirmReset !== null && t - st.confirmReset <= CONFIRM_MS) {
            st.confirmReset = null;
            change(RF.resetColumns(st.cur)).then(function (ok) { if (ok) say(true, TEXT.resetDone); });
            return;
          }
          st.confirmReset = t;
          say(true, TEXT.resetAsk);
        });
        box.appendChild(b);
      }
      if (typeof c.listFoot === 'function' && group === 'content') c.listFoot(box, api);
    }

    function listCtx() {
      return {
        document: doc, el: el, toggle: toggle, checkbox: checkbox, feat: feat, RF: RF, LC: c.LC || root.OmbrikCell,
        cur: function () { return st.cur; }, change: change, prefix: '',
        streamTick: name === 'relative' || name === 'standings',
        focus: function (id) { var r = doc.getElementById('row-' + id); if (r) r.focus(); }
      };
    }

    // ---- Colors ----

    function colors(box) {
      var themes = section('Theme');
      var list = el('div', 'rs-theme-cards');
      var active = Theme.activeId(st.theme);
      Theme.themeList(st.theme).forEach(function (t) {
        var card = el('button', 'rs-theme-card' + (t.id === active ? ' on' : ''));
        card.type = 'button';
        card.id = 'rs-theme-' + t.id;
        ['bg', 'accent', 'text', 'gap'].forEach(function (k) {
          var sw = el('span', 'swatch');
          sw.style.background = t.main[k] || '#000000';
          card.appendChild(sw);
        });
        card.appendChild(el('span', 'name', t.name));
        card.appendChild(el('span', 'tag', t.custom ? 'Custom' : 'Built-in'));
        card.addEventListener('click', function () { saveThemeResult(Theme.select(st.theme, t.id)); });
        list.appendChild(card);
      });
      themes.appendChild(list);
      box.appendChild(themes);
      var main = section('Main colors');
      main.id = 'rs-main-colors';
      var resolved = Theme.resolve(st.theme);
      Theme.MAIN.forEach(function (m) {
        main.appendChild(colorRow(m.id, m.name, resolved[m.id] || resolved.accent, function (v) {
          return saveThemeResult(Theme.setMain(st.theme, m.id, v));
        }));
      });
      box.appendChild(main);
    }

    function colorRow(id, label, value, onSet) {
      var row = el('div', 'rs-color');
      row.id = 'rs-color-' + id;
      var sw = el('button', 'rs-swatch');
      sw.type = 'button';
      sw.style.background = value;
      sw.title = label;
      sw.addEventListener('click', function () { pick(sw, value, onSet); });
      var box = el('input', 'rs-hex');
      box.value = value;
      box.addEventListener('change', function () {
        var v = hex(box.value);
        if (!v) { box.value = value; say(false, TEXT.badColor); return; }
        onSet(v);
      });
      row.appendChild(sw);
      row.appendChild(box);
      row.appendChild(el('span', 'rs-color-name', label));
      return row;
    }

    // A swatch row for one colour token.
    function colorSwatch(id, label) {
      var v = Theme.resolve(st.theme)[id] || '#FFFFFF';
      return colorRow(id, label || id, v, function (next) { return saveThemeResult(Theme.setToken(st.theme, id, next)); });
    }

    // ---- the colour picker ----

    function pick(anchor, start, onSet) {
      closePicker(false);
      var snapshot = { cur: copy(st.cur), theme: copy(st.theme) };
      var chosen = hex(start) || '#FFFFFF';
      var box = el('div', 'rs-picker');
      box.setAttribute('role', 'dialog');
      var chips = el('div', 'rs-chips');
      var curChip = el('span', 'chip', 'Current');
      curChip.style.borderColor = hex(start) || '#FFFFFF';
      var newChip = el('span', 'chip new', 'New');
      newChip.style.borderColor = chosen;
      chips.appendChild(curChip);
      chips.appendChild(newChip);
      box.appendChild(chips);
      var input = el('input', 'rs-hex');
      input.value = chosen;
      function choose(v) {
        chosen = v;
        newChip.style.borderColor = v;
        input.value = v;
        if (st.picker) st.picker.changed = true;
        if (st.picker && typeof st.picker.preview === 'function') st.picker.preview(v);
      }
      function swatches(title, list) {
        box.appendChild(el('div', 'rs-picker-title', title));
        var row = el('div', 'rs-picker-row');
        list.forEach(function (v) {
          var b = el('button', 'rs-swatch');
          b.type = 'button';
          b.style.background = v;
          b.title = v;
          b.addEventListener('click', function () { choose(v); });
          row.appendChild(b);
        });
        box.appendChild(row);
      }
      var derived = [];
      var d = Theme.resolve(st.theme);
      Object.keys(d).forEach(function (k) { var v = hex(d[k]); if (v && derived.indexOf(v) < 0) derived.push(v); });
      swatches('Theme colors', derived.slice(0, 24));
      swatches('Common colors', COMMON_COLORS);
      input.addEventListener('change', function () {
        var v = hex(input.value);
        if (v) choose(v);
        else { input.value = chosen; say(false, TEXT.badColor); }
      });
      var system = el('input');
      system.type = 'color';
      system.value = chosen.toLowerCase();
      system.addEventListener('input', function () { choose(system.value.toUpperCase()); });
      var line = el('div', 'rs-picker-row');
      line.appendChild(input);
      line.appendChild(system);
      box.appendChild(line);
      var buttons = el('div', 'rs-picker-buttons');
      var apply = el('button', 'primary', 'Apply');
      apply.type = 'button';
      apply.addEventListener('click', function () { applyPicker(); });
      var cancel = el('button', '', 'Cancel');
      cancel.type = 'button';
      cancel.addEventListener('click', function () { closePicker(true); });
      buttons.appendChild(apply);
      buttons.appendChild(cancel);
      box.appendChild(buttons);
      doc.body.appendChild(box);
      place(box, anchor);
      function onKey(e) {
        if (e.key === 'Escape') { e.preventDefault(); closePicker(true); }
        else if (e.key === 'Enter') { e.preventDefault(); applyPicker(); }
      }
      function onDown(e) { if (!box.contains(e.target)) closePicker(true); }
      doc.addEventListener('keydown', onKey, true);
      doc.addEventListener('mousedown', onDown, true);
      st.picker = {
        el: box, changed: false, snapshot: snapshot, onKey: onKey, onDown: onDown,
        value: function () { return chosen; }, onSet: onSet,
        preview: function (v) {
          var id = anchor && anchor.closest && anchor.closest('.rs-color') ? anchor.closest('.rs-color').id.replace('rs-color-', '') : null;
          var main = Theme.MAIN.some(function (m) { return m.id === id; });
          var r = id ? (main ? Theme.setMain(st.theme, id, v) : Theme.setToken(st.theme, id, v)) : null;
          if (r && r.ok) st.theme = Theme.applyPatch(st.theme, r.patch);
          drawPreview();
        }
      };
      return st.picker;
    }

    function place(box, anchor) {
      var w = 230;
      box.style.position = 'fixed';
      box.style.width = w + 'px';
      var r = anchor && anchor.getBoundingClientRect ? anchor.getBoundingClientRect() : { left: 6, bottom: 6, top: 6 };
      var vw = win.innerWidth || 800;
      var vh = win.innerHeight || 600;
      var left = Math.max(6, Math.min(r.left, vw - w - 6));
      box.style.left = left + 'px';
      var h = box.offsetHeight || 300;
      var top = r.bottom + 4;
      if (top + h > vh - 6) top = Math.max(6, r.top - h - 4);
      box.style.top = top + 'px';
    }

    function closePicker(restore) {
      var p = st.picker;
      if (!p) return;
      doc.removeEventListener('keydown', p.onKey, true);
      doc.removeEventListener('mousedown', p.onDown, true);
      p.el.remove();
      st.picker = null;
      if (restore) {
        st.cur = p.snapshot.cur;
        st.theme = p.snapshot.theme;
        drawPreview();
      }
    }

    function applyPicker() {
      var p = st.picker;
      if (!p) return Promise.resolve(false);
      var v = p.value();
      closePicker(true);
      return Promise.resolve(p.onSet(v));
    }

    // ---- preview ----

    function previewBlock() {
      var box = section('Preview');
      box.id = 'rs-preview-block';
      var modes = el('div', 'rs-modes');
      [['sample', 'Sample data'], ['live', 'Live session']].forEach(function (m) {
        var b = el('button', st.mode === m[0] ? 'on' : '', m[1]);
        b.type = 'button';
        b.id = 'rs-mode-' + m[0];
        b.addEventListener('click', function () { st.mode = m[0]; render(); });
        modes.appendChild(b);
      });
      box.appendChild(modes);
      var ce = toggle(st.clickEdit, function (on) { st.clickEdit = on; });
      ce.id = 'rs-click-edit';
      box.appendChild(ce);
      box.appendChild(el('span', '', 'Click to edit colors'));
      refs.notes = el('div', 'rs-notes');
      refs.notes.id = 'rs-notes';
      box.appendChild(refs.notes);
      refs.preview = el('div', 'rs-preview');
      refs.preview.id = 'rs-preview';
      // The drawing is zoomed inside a frame that is not, so the frame's width is the
      // drawn width in every engine (an older one reports a zoomed element unzoomed).
      refs.frame = el('div', 'rs-frame');
      refs.frame.style.display = 'inline-block';
      refs.panel = el('div', 'rs-panel');
      refs.frame.appendChild(refs.panel);
      refs.preview.appendChild(refs.frame);
      box.appendChild(refs.preview);
      return box;
    }

    function buildView() {
      if (typeof S.build !== 'function') return null;
      var room = ((win.screen && win.screen.availWidth) || win.innerWidth || 1920) - 16;
      var scale = (shownValue('size_pct', st.cur, st.theme) || 100) / 100;
      try {
        return S.build(st.cur, st.theme, { sample: st.mode === 'sample', maxWidth: Math.floor(room / scale), preview: true });
      } catch (e) {
        return null;
      }
    }

    function drawPreview() {
      if (!refs.panel || st.stopped) return;
      var notes = [];
      var built = st.mode === 'sample' ? buildView() : null;
      var panel = refs.panel;
      panel.style.zoom = '';
      while (panel.firstChild) panel.removeChild(panel.firstChild);
      st.lastView = built && built.view ? built.view : null;
      if (st.mode === 'live') {
        notes.push(TEXT.noLive);
      } else if (built) {
        var renderer = c.renderer || root.OmbrikGrid;
        var drawn = null;
        try { drawn = renderer && renderer.draw ? renderer.draw(doc, panel, built.view, null) : null; } catch (e) { drawn = null; }
        var scale = (shownValue('size_pct', st.cur, st.theme) || 100) / 100;
        var opacity = (shownValue('opacity_pct', st.cur, st.theme) || 100) / 100;
        panel.style.transform = '';
        panel.style.opacity = String(opacity);
        fit(panel, scale);
        if (typeof S.notes === 'function') {
          try { notes = notes.concat(S.notes(st.cur, built.view, null, null) || []); } catch (e) { /* no notes */ }
        }
        if (drawn && drawn.shrunk) {
          notes.push('The overlay window is as wide as this monitor allows (' + drawn.width + ' px): the Driver column is ' +
            'shortened with an ellipsis to fit the columns turned on.');
        }
        if (drawn && drawn.clipped) {
          notes.push('Even with the Driver column at its minimum the columns do not fit this monitor; the right edge is ' +
            'cropped. Turn off a column or lower the size.');
        }
        applied();
      }
      var nb = refs.notes;
      while (nb.firstChild) nb.removeChild(nb.firstChild);
      notes.forEach(function (n) { nb.appendChild(el('p', 'rs-note', String(n))); });
    }

    // The drawing at the overlay's scale, zoomed down until it fits the preview's width,
    // measured again after each step since text and bars do not scale exactly.
    function fit(panel, scale) {
      var box = refs.preview;
      var cs = win.getComputedStyle ? win.getComputedStyle(box) : null;
      var pad = cs ? (parseFloat(cs.paddingLeft) || 0) + (parseFloat(cs.paddingRight) || 0) : 0;
      var room = box.clientWidth - pad;
      var zoom = scale > 0 ? scale : 1;
      panel.style.zoom = String(zoom);
      for (var i = 0; i < FIT_TRIES; i++) {
        var w = refs.frame.getBoundingClientRect().width;
        if (!(room > 0) || w <= room) break;
        zoom = Math.max(0.05, Math.floor(zoom * fitZoom(w, room) * 1000) / 1000);
        panel.style.zoom = String(zoom);
      }
    }

    function applied() {
      if (typeof S.hash !== 'function') return;
      var h;
      try { h = S.hash(st.cur, st.theme); } catch (e) { return; }
      if (h === st.lastHash) return;
      st.lastHash = h;
      Promise.resolve().then(function () { return invoke('preview_settings_applied', { hash: String(h), tMs: now() }); })
        .catch(function () {});
    }

    // ---- Features ----

    function featuresList() {
      var box = section('Features (every one has its own switch)');
      box.id = 'rs-features';
      var detail = el('p', 'rs-detail');
      var groups = Array.isArray(c.featSections) ? c.featSections : defaultSections();
      groups.forEach(function (g) {
        var ids = Array.isArray(g.ids) ? g.ids : RF.FEATURES.filter(function (f) { return f.group === g.group; })
          .map(function (f) { return f.id; });
        if (!ids.length && typeof g.build !== 'function') return;
        var key = String(g.id || g.group || g.name);
        var when = g.group === 'visibility';
        var det = el('details', 'rs-card');
        det.open = when || (Object.prototype.hasOwnProperty.call(st.open, key) ? st.open[key] === true : g.open === true);
        det.appendChild(el('summary', '', when ? 'When to show' : g.name));
        det.addEventListener('toggle', function () {
          st.open[key] = det.open;
          safe(function () { storage.setItem(OPEN_KEY, JSON.stringify(st.open)); });
        });
        ids.forEach(function (id) {
          var f = feat(id);
          if (!f) return;
          var label = checkbox(f.name || id, st.cur.features[id] === true, function (on) { change(RF.setOn(st.cur, null, id, on)); });
          if (f.description) label.title = tooltip(f.description);
          label.addEventListener('mouseenter', function () {
            detail.textContent = (f.name || id) + ': ' + (st.cur.features[id] === true ? 'ON' : 'OFF') + ' - ' + (f.description || '');
          });
          det.appendChild(label);
        });
        (g.numbers || []).forEach(function (k) { det.appendChild(numberRow(k)); });
        if (typeof g.build === 'function') g.build(det, api);
        box.appendChild(det);
      });
      box.appendChild(detail);
      return box;
    }

    function defaultSections() {
      var seen = [];
      RF.FEATURES.forEach(function (f) { if (seen.indexOf(f.group) < 0) seen.push(f.group); });
      return seen.filter(function (g) { return LIST_TABS.indexOf(g) < 0; }).map(function (g) {
        return { id: g, group: g, name: g.charAt(0).toUpperCase() + g.slice(1) };
      });
    }

    // ---- pending changes, for the tab bar ----

    var pending = {
      has: function () { return !!(st.picker && st.picker.changed) || st.saveTimer !== null || st.themeSaveTimer !== null; },
      apply: function () {
        var steps = [];
        if (st.picker && st.picker.changed) steps.push(applyPicker());
        else closePicker(true);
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
        closePicker(true);
        clearT(st.saveTimer);
        st.saveTimer = null;
        clearT(st.themeSaveTimer);
        st.themeSaveTimer = null;
      }
    };

    function classes() {
      var v = parsed(safe(function () { return storage.getItem(CLASSES_KEY); }));
      return Array.isArray(v) ? v.slice(0, CLASSES_MAX) : [];
    }

    var api = {
      el: host, section: section, numberRow: numberRow, featureRow: featureRow, toggle: toggle, checkbox: checkbox,
      change: change, cur: function () { return st.cur; }, say: say, render: render, pick: pick,
      colorSwatch: colorSwatch, view: function () { return st.lastView; }, classes: classes, tabs: null,
      pending: pending, reload: load, pollTheme: pollTheme, ready: null,
      stop: function () {
        st.stopped = true;
        timers.forEach(clearI);
        closePicker(false);
        if (api.tabs && api.tabs.stop) api.tabs.stop();
      }
    };

    if (Tabs && typeof Tabs.mount === 'function' && c.tabBar !== false) {
      api.tabs = Tabs.mount({ current: name, pending: pending, host: head, invoke: c.invoke, document: doc, window: win,
        setInterval: c.setInterval, clearInterval: c.clearInterval });
    }
    win[c.uiName || 'SettingsUI'] = { reload: load, pollTheme: pollTheme };
    var timers = [];
    api.ready = load().then(function () {
      if (st.stopped) return api;
      timers.push(setI(pollState, POLL_MS), setI(pollTheme, POLL_MS), setI(drawPreview, PREVIEW_EVERY_MS));
      win.addEventListener('resize', drawPreview);
      return api;
    });
    return api;
  }

  function safe(f) {
    try { return f(); } catch (e) { return null; }
  }

  var OmbrikSettingsPage = {
    mount: mount, GENERAL: GENERAL, COMMON_COLORS: COMMON_COLORS, TEXT: TEXT,
    shownValue: shownValue, ownValue: ownValue, follows: follows, tooltip: tooltip, fitZoom: fitZoom
  };

  root.OmbrikSettingsPage = OmbrikSettingsPage;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikSettingsPage;
})(typeof window !== 'undefined' ? window : globalThis);
