// The overlay panel page: draws the shell's panel model when the shell says it changed
// (without that signal, every 250 ms), and turns clicks into shell commands (eyes, the
// waiting menu, row order, the title bar's buttons, "+ Add overlay"). It keeps nothing
// that matters between reads. The shell calls `OmbrikPanel.wake()` each time it shows
// the window; while the window is hidden no one sees the panel, and nothing is read.
(function (root) {
  'use strict';

  var L = root.PanelLogic || require('./panel_logic.js');
  var VT = root.OmbrikVisibleTimers || require('../runtime/visible_timers.js');

  // Without the shell's change signal; with it, the model and the theme are read at its
  // signal and when the panel is shown, on no timer (the shell signals its own state, its
  // files and the settings, whoever wrote them).
  var POLL_MS = 250;
  var THEME_MS = 3000;
  var SHELL_TOPICS = ['shell', 'settings'];
  var FAIL_MS = 1000;
  var REDRAW_AFTER_FAIL_MS = 1050;
  var SVG = 'http://www.w3.org/2000/svg';

  // Eye icons as path data on a 24 x 24 box.
  var ICONS = {
    open: ['M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z', 'M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z'],
    clock: ['M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z', 'M12 8v4l2.5 1.5'],
    slashed: ['M2 12s3.6-7 10-7c2 0 3.7.7 5.1 1.6M22 12s-3.6 7-10 7c-2 0-3.7-.7-5.1-1.6', 'M3 3l18 18'],
    gear: ['M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z', 'M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1'],
    close: ['M6 6l12 12M18 6L6 18'],
    grip: ['M9 6h.01M15 6h.01M9 12h.01M15 12h.01M9 18h.01M15 18h.01'],
    move: ['M12 2v20M2 12h20M12 2l-3 3M12 2l3 3M12 22l-3-3M12 22l3-3M2 12l3-3M2 12l3 3M22 12l-3-3M22 12l-3 3'],
    group: ['M4 4h7v7H4zM13 13h7v7h-7z', 'M11 7h4a2 2 0 0 1 2 2v4'],
    collapse: ['M6 15l6-6 6 6'],
    expand: ['M6 9l6 6 6-6']
  };

  function create(env) {
    var doc = env.document;
    var t = typeof env.translate === 'function' ? env.translate : function (s) { return s; };
    var now = env.now || function () { return Date.now(); };
    var shown = VT.create({ document: doc, setInterval: env.setInterval, clearInterval: env.clearInterval,
      changes: env.changes, onChange: env.onChange, invoke: env.invoke });

    var model = null;
    var rows = [];
    var ex = L.extras(null);
    var lastSig = null;
    var lastRaw = null;
    var known = null;
    var closed = false;
    var lastUse = now();
    var hovering = false;
    var clickTimes = {};
    var menuFor = null;
    var optsOpen = false;
    var addOpen = false;
    var failed = {};
    var dragging = null;
    var missed = false;  // a read left out during a row drag, asked when it ends
    var pollTimer = null;
    var hideTimer = null;

    function call(name, args) {
      try {
        return Promise.resolve(env.invoke(name, args || {}));
      } catch (e) {
        return Promise.reject(e);
      }
    }
    function el(id) { return doc.getElementById(id); }
    function node(tag, cls, text) {
      var n = doc.createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined) n.textContent = text;
      return n;
    }
    function icon(name) {
      var s = doc.createElementNS(SVG, 'svg');
      s.setAttribute('viewBox', '0 0 24 24');
      s.setAttribute('class', 'ico');
      ICONS[name].forEach(function (d) {
        var p = doc.createElementNS(SVG, 'path');
        p.setAttribute('d', d);
        s.appendChild(p);
      });
      return s;
    }
    function button(cls, title, iconName, text) {
      var b = node('button', cls);
      b.type = 'button';
      if (title) b.title = t(title);
      if (iconName) b.appendChild(icon(iconName));
      if (text !== undefined) b.appendChild(node('span', null, t(text)));
      return b;
    }
    function used() { lastUse = now(); armHide(); }

    // The panel hides itself a while after its last use: checked when that time comes,
    // not on every read.
    function armHide() {
      if (hideTimer !== null || closed || hovering || !ex.autoHide) return;
      hideTimer = env.setTimeout(function () {
        hideTimer = null;
        checkHide();
      }, Math.max(0, lastUse + L.HIDE_MS - now()));
    }
    function checkHide() {
      if (!ex.autoHide || closed || hovering) return;
      if (L.shouldHide(lastUse, now(), hovering)) closePanel('auto hide');
      else armHide();
    }
    function errText(e) { return e && e.message ? String(e.message) : String(e); }

    // ---- commands ----

    function layout(patch) {
      return call('panel_layout_set', { json: JSON.stringify(patch) }).then(poll, poll);
    }

    function failRow(name, want, e) {
      failed[name] = true;
      var args = { name: name, source: 'panel', err: errText(e).slice(0, 160) };
      if (typeof want === 'boolean') args.want = want;
      call('panel_eye_error', args).catch(function () {});
      draw(true);
      env.setTimeout(function () { delete failed[name]; }, FAIL_MS);
      env.setTimeout(function () { draw(true); }, REDRAW_AFTER_FAIL_MS);
    }

    function setRow(row, want) {
      return call('panel_set', { name: row.name, on: want }).then(function (answer) {
        L.setShown(rows, row.name, answer);
        draw(true);
      }, function (e) { failRow(row.name, want, e); });
    }

    function eyeClick(row) {
      used();
      if (L.eyeAction(row) === 'menu') {
        menuFor = menuFor === row.name ? null : row.name;
        draw(true);
        return;
      }
      var want = L.clickWant(row, clickTimes, now());
      if (want === null) return;
      setRow(row, want);
    }

    function showNow(row) {
      var sn = L.showNow(row);
      menuFor = null;
      if (!sn) return draw(true);
      call('read_section', { name: sn.section }).then(function (raw) {
        var section = typeof raw === 'string' ? JSON.parse(raw) : raw;
        var next = L.withSwitchOn(section, sn.key);
        if (!next) return null;
        return call('save_section', { name: sn.section, json: JSON.stringify(next) });
      }).then(poll, poll);
    }

    function openSettings(row) {
      used();
      call('open_settings_page', { name: row.settings || row.name }).catch(function () {});
    }

    function groupMove(row) {
      used();
      var want = L.groupMoveWant(row);
      if (want === null || row.moveOff) return;
      call('datablocks_group_move', { on: want }).then(poll, function (e) { failRow(row.name, want, e); });
    }

    function closePanel(why) {
      closed = true;
      call('panel_close', { why: why }).catch(function () {});
    }

    // ---- drawing ----

    function eyeLook(row) {
      if (row.real === 'on') return { icon: 'open', tip: 'Shown. Click to hide.' };
      if (row.real === 'hidden_all') return { icon: 'open', tip: 'On, but everything is hidden by Hide all.' };
      if (row.real === 'waiting' && row.enabled) return { icon: 'clock', tip: 'On, waiting. Click for the choices.' };
      if (row.crashed) return { icon: 'slashed', tip: 'It stopped because of a problem. Click to start it again.' };
      return { icon: 'slashed', tip: 'Hidden. Click to show.' };
    }

    function rowClass(row) {
      var c = 'row';
      if (row.real === 'hidden_all') c += ' dimmed';
      else if (row.real !== 'on') c += row.enabled ? ' waiting' : ' off';
      if (row.crashed) c += ' crashed';
      if (row.picked) c += ' picked';
      if (failed[row.name]) c += ' failed';
      return c;
    }

    function subText(row) {
      if (row.group && row.empty) return t('No blocks yet. Click the eye to add one');
      if (row.group && row.master_off) return t('Off. Click the eye to show your {} blocks').replace('{}', String(row.count));
      if (row.real === 'waiting' && row.enabled) return t('On, waiting') + ' · ' + t(L.reason(row.why).text);
      return '';
    }

    function drawMenu(row) {
      var m = node('div', 'menu');
      m.setAttribute('role', 'menu');
      if (L.showNow(row)) {
        var now1 = button('item show-now', null, null, 'Show now');
        now1.addEventListener('click', function () { used(); showNow(row); });
        m.appendChild(now1);
      }
      var when = button('item when', null, null, 'When to show');
      when.addEventListener('click', function () { menuFor = null; openSettings(row); draw(true); });
      m.appendChild(when);
      var off = button('item turn-off', null, null, 'Turn off');
      off.addEventListener('click', function () { used(); menuFor = null; setRow(row, false); });
      m.appendChild(off);
      return m;
    }

    function drawRow(row) {
      var r = node('div', rowClass(row));
      r.setAttribute('data-name', row.name);
      var grip = node('span', 'grip');
      grip.appendChild(icon('grip'));
      grip.addEventListener('pointerdown', function (e) { startRowDrag(e, r, row.name); });
      r.appendChild(grip);

      var look = eyeLook(row);
      var eye = button('eye', look.tip, look.icon);
      eye.addEventListener('click', function () { eyeClick(row); });
      r.appendChild(eye);

      var text = node('div', 'text');
      text.appendChild(node('div', 'title', row.title));
      var sub = subText(row);
      if (sub) text.appendChild(node('div', 'sub', sub));
      r.appendChild(text);

      if (row.group) {
        var gm = button('group-move' + (row.groupMove ? ' lit' : ''), row.moveOff ? 'No blocks yet' : null, 'group');
        gm.disabled = !!row.moveOff;
        gm.addEventListener('click', function () { groupMove(row); });
        r.appendChild(gm);
      }
      var gear = button('gear', 'Open its settings', 'gear');
      gear.addEventListener('click', function () { openSettings(row); });
      r.appendChild(gear);
      var x = button('remove', 'Take it off this panel (the overlay stays as it is)', 'close');
      x.addEventListener('click', function () { used(); layout({ remove: row.name }); });
      r.appendChild(x);

      var box = node('div', 'row-box');
      box.appendChild(r);
      if (menuFor === row.name) box.appendChild(drawMenu(row));
      return box;
    }

    function drawTitle() {
      var moveAll = el('move-all');
      moveAll.className = 'tb' + (ex.moving ? ' lit' : '');
      moveAll.title = t(ex.moving ? 'Move all overlays: on. Click to stop moving.' : 'Move all overlays');
      var hideAll = el('hide-all');
      hideAll.className = 'tb' + (ex.hiddenAll ? ' lit' : '');
      hideAll.title = t(ex.hiddenAll ? 'All overlays are hidden. Click to show them.' : 'Hide all overlays');
      var col = el('collapse');
      col.textContent = '';
      col.appendChild(icon(ex.collapsed ? 'expand' : 'collapse'));
      el('panel').className = ex.collapsed ? 'collapsed' : '';
      el('opts').hidden = !optsOpen || ex.collapsed;
      el('opt-start').checked = ex.atStart;
      el('opt-autohide').checked = ex.autoHideKeys;
    }

    function drawAdd() {
      var add = el('add');
      add.textContent = t(addOpen ? 'Close' : '+ Add overlay');
      var list = el('add-list');
      list.textContent = '';
      list.hidden = !addOpen;
      if (!addOpen) return;
      if (!ex.available.length) {
        list.appendChild(node('div', 'none', t('Every overlay is on the panel.')));
        return;
      }
      ex.available.forEach(function (a) {
        var b = button('pick', null, null);
        b.textContent = a.title;
        b.addEventListener('click', function () { used(); addOpen = false; layout({ add: a.name }); });
        list.appendChild(b);
      });
    }

    // The rows scroll only while the window is shorter than they need (the shell keeps it
    // inside the screen's work area), the bar then beside them. True when that changed.
    function scrollRows() {
      var list = el('list');
      if (!list || !list.classList) return false;
      var over = list.scrollHeight - list.clientHeight > 1;
      if (over === list.classList.contains('scrolls')) return false;
      list.classList.toggle('scrolls', over);
      return true;
    }

    // The window is asked for the whole panel, the rows that scroll counted in.
    function fit() {
      var wrap = el('wrap');
      var list = el('list');
      var go = function () {
        var r = wrap.getBoundingClientRect();
        var hiddenRows = list ? Math.max(0, list.scrollHeight - list.clientHeight) : 0;
        call('panel_fit', { w: Math.ceil(r.width), h: Math.ceil(r.height + hiddenRows) }).catch(function () {});
      };
      if (typeof env.requestAnimationFrame === 'function') env.requestAnimationFrame(go);
      else go();
    }

    function draw(force) {
      var s = L.sig([rows, ex, optsOpen, addOpen, menuFor, failed]);
      if (!force && s === lastSig) return false;
      lastSig = s;
      drawTitle();
      var list = el('list');
      list.textContent = '';
      if (!ex.collapsed) rows.forEach(function (row) { list.appendChild(drawRow(row)); });
      el('add-box').hidden = ex.collapsed;
      drawAdd();
      scrollRows();
      fit();
      return true;
    }

    // ---- row order ----

    function startRowDrag(e, rowEl, name) {
      if (e.button !== 0) return;
      used();
      e.preventDefault();
      var box = rowEl.parentNode;
      if (box.setPointerCapture) {
        try { rowEl.parentNode.setPointerCapture(e.pointerId); } catch (err) { /* the drag still works */ }
      }
      dragging = { name: name, box: box };
      box.classList.add('dragging');
      var list = el('list');
      function move(ev) {
        var boxes = Array.prototype.slice.call(list.children);
        var target = null;
        for (var i = 0; i < boxes.length; i++) {
          if (boxes[i] === box) continue;
          var r = boxes[i].getBoundingClientRect();
          if (ev.clientY < r.top + r.height / 2) { target = boxes[i]; break; }
        }
        if (target) list.insertBefore(box, target);
        else list.appendChild(box);
      }
      function up() {
        box.removeEventListener('pointermove', move);
        box.removeEventListener('pointerup', up);
        box.removeEventListener('pointercancel', up);
        box.classList.remove('dragging');
        dragging = null;
        var names = Array.prototype.slice.call(list.children).map(function (b) {
          return b.firstChild.getAttribute('data-name');
        });
        var before = rows.map(function (r) { return r.name; });
        if (L.sig(names) !== L.sig(before)) layout({ order: names });
        else {
          draw(true);
          if (missed) poll();
        }
      }
      box.addEventListener('pointermove', move);
      box.addEventListener('pointerup', up);
      box.addEventListener('pointercancel', up);
    }

    // ---- poll ----

    function apply(raw) {
      // A read mostly brings nothing new: the shell answers "" when the model is still
      // the generation we have, and the same text is not read again.
      if (raw !== '' && (typeof raw !== 'string' || raw !== lastRaw)) {
        model = typeof raw === 'string' ? JSON.parse(raw) : raw;
        lastRaw = typeof raw === 'string' ? raw : null;
        known = model && typeof model.sig === 'number' ? model.sig : null;
        rows = L.rows(model);
        ex = L.extras(model);
        draw(false);
      }
      checkHide();
    }

    function poll() {
      if (dragging) missed = true;
      if (closed || dragging) return Promise.resolve();
      missed = false;
      return call('panel_state', known === null ? {} : { since: known }).then(apply, function () { /* the next poll tries again */ });
    }

    // The theme text last applied, and what it read as: the same text again leaves the
    // colours as they are, without working them out anew.
    var themeRaw = null;
    var theme = null;
    function readTheme() {
      return call('read_section', { name: 'theme' }).then(function (raw) {
        var same = typeof raw === 'string' && raw === themeRaw;
        var th = same ? theme : typeof raw === 'string' ? JSON.parse(raw) : raw;
        var I18n = root.OmbrikI18n;
        if (I18n && (th.language === 'en' || th.language === 'es') && th.language !== I18n.lang()) I18n.setLang(th.language);
        var Theme = root.OmbrikTheme;
        if (same || !Theme) return;
        Theme.apply(doc, 1, Theme.resolve(th));
        themeRaw = typeof raw === 'string' ? raw : null;
        theme = th;
      }).catch(function () { /* the colours stay */ });
    }

    function wake() {
      closed = false;
      used();
      lastSig = null;
      readTheme();
      return poll();
    }

    function wire() {
      var panel = el('panel');
      ['pointerdown', 'pointermove', 'click'].forEach(function (ev) { panel.addEventListener(ev, used); });
      panel.addEventListener('pointerenter', function () { hovering = true; used(); });
      panel.addEventListener('pointerleave', function () { hovering = false; used(); });
      el('title').addEventListener('mousedown', function (e) {
        if (e.button !== 0 || (e.target.closest && e.target.closest('button, input, label'))) return;
        call('panel_drag_begin', {}).catch(function () {});
      });
      el('move-all').addEventListener('click', function () { call('overlays_move_all', {}).then(poll, poll); });
      el('hide-all').addEventListener('click', function () { call('overlays_hide_all', {}).then(poll, poll); });
      el('options').addEventListener('click', function () { optsOpen = !optsOpen; draw(true); });
      el('collapse').addEventListener('click', function () { layout({ collapsed: !ex.collapsed }); });
      el('close').addEventListener('click', function () { closePanel('hide_button'); });
      el('opt-start').addEventListener('change', function (e) {
        call('save_settings', { json: JSON.stringify({ panel_at_start: !!e.target.checked }) }).then(poll, poll);
      });
      el('opt-autohide').addEventListener('change', function (e) {
        call('save_settings', { json: JSON.stringify({ panel_auto_hide: !!e.target.checked }) }).then(poll, poll);
      });
      el('add').addEventListener('click', function () { addOpen = !addOpen; draw(true); });
    }

    function start() {
      wire();
      // The shell sizes the window: the rows' bar comes or goes with its height.
      var win = doc.defaultView;
      if (win && typeof win.addEventListener === 'function') {
        win.addEventListener('resize', function () { if (scrollRows()) fit(); });
      }
      // Another language, or a font that came in after the first drawing, changes the
      // names' widths: the panel is drawn and fitted again.
      if (env.i18n && typeof env.i18n.onChange === 'function') env.i18n.onChange(function () { draw(true); });
      if (doc.fonts && typeof doc.fonts.addEventListener === 'function') {
        doc.fonts.addEventListener('loadingdone', function () { draw(true); });
      }
      readTheme();
      poll();
      pollTimer = shown.follow(poll, POLL_MS, SHELL_TOPICS);
      shown.follow(readTheme, THEME_MS, ['settings']);
    }

    return {
      start: start, wake: wake, poll: poll,
      state: function () { return { rows: rows, extras: ex, closed: closed, menuFor: menuFor, timer: pollTimer }; }
    };
  }

  var current = null;
  var OmbrikPanel = {
    create: create,
    start: function (env) {
      current = create(env);
      current.start();
      return current;
    },
    wake: function () { return current ? current.wake() : undefined; }
  };

  root.OmbrikPanel = OmbrikPanel;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikPanel;
})(typeof window !== 'undefined' ? window : globalThis);
