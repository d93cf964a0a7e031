// The New view's overlay pages ("ov:" + name): every switch and number of the
// overlay's registry laid out by OmbrikNewViewOverlay (When to show, Basic, the Header
// and Columns lists, Advanced, the door to the classic page), saved through the app's
// plans exactly as the classic page saves them, with a live preview beside them: the
// table overlays drawn on the page, every other overlay in its own preview frame.
(function (root) {
  'use strict';

  var NV = root.OmbrikNewView || require('./newview.js');
  var OV = root.OmbrikNewViewOverlay || require('./newview_overlay.js');
  var Phase3 = root.OmbrikNewViewPhase3 || require('./newview_phase3.js');
  var Preview = root.OmbrikPreview || require('./newview_preview.js');
  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var SEP = ' \u2013 ';
  var NOW_SEP = ' \u00b7 ';
  var DRAG_MIN_PX = 3;
  var STAGE_PAD = 34;
  var FRAME_PAD = 32;
  var FRAME_MIN = 200;
  var TABLES = ['relative', 'standings'];
  var TICK_NAMES = [['race', 'Race'], ['quali', 'Quali'], ['practice', 'Practice']];
  var COLUMNS_NOTE = 'Turn a column on or off, drag it to a new place, and set its width (empty = Auto).';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function sig(v) { return JSON.stringify(v); }
  function errorText(e) { return String(e && e.message ? e.message : e); }
  function parse(v) {
    if (typeof v !== 'string') return v;
    try { return JSON.parse(v); } catch (e) { return null; }
  }

  function Cell() { return root.OmbrikCell || null; }

  // The page of one overlay while it is shown.
  function open(area, app, name) {
    var h = app.h;
    var doc = app.document;
    var win = doc.defaultView || root;
    var o = NV.overlay(name) || { name: name, title: name, desc: '' };
    var RF = app.registry(name);
    var st = { raw: {}, nv: {}, theme: isObj(app.theme) ? app.theme : {}, advOpen: false, busy: false, status: null,
      stopped: false, reading: false };
    var els = {};

    area.appendChild(h('h1', { cls: 'nvo-title', text: o.title }));
    if (!RF) {
      area.appendChild(doorCard(Object.prototype.hasOwnProperty.call(OV.MORE, name) ? OV.MORE[name] : OV.MORE_ELSE));
      return { ready: Promise.resolve(), tick: function () {}, stop: function () { st.stopped = true; } };
    }
    var L = OV.layout(name, RF, o);
    if (L.spec.lede) area.appendChild(h('p', { cls: 'nv-lede', text: L.spec.lede }));
    els.left = h('div', { cls: 'nvo-left', id: 'nvo-left' });
    els.right = h('div', { cls: 'nvo-right', id: 'nvo-right' });
    area.appendChild(h('div', { cls: 'nvo-cols' }, [els.left, els.right]));
    var panelLine = null;

    // ---- small parts ----

    function cur() { return RF.normalize(st.raw); }

    function textBlock(id, extraHint) {
      var lab = OV.label(RF, id);
      var hint = extraHint !== undefined ? extraHint : lab.hint;
      return h('span', { cls: 'nv-grow nvo-text' }, [h('span', { cls: 'nvo-name', text: lab.name }),
        hint ? h('small', { cls: 'nvo-hint', text: hint }) : null]);
    }

    function switchRow(id, dim) {
      var f = null;
      RF.FEATURES.forEach(function (x) { if (x.id === id) f = x; });
      var n = cur();
      var sw = app.toggle(n.features[id] === true, function (on) {
        run(OV.planFeature(name, RF, st.raw, id, on));
      }, { id: OV.controlId(id), label: OV.label(RF, id).name });
      if (f && f.unavailable === true) sw.disabled = true;
      return h('div', { cls: 'nv-row nvo-switch' + (dim ? ' nvo-dim' : ''), id: 'nvo-row-' + id, attrs: { 'data-id': id } },
        [textBlock(id), sw]);
    }

    function numberRow(id, dim) {
      var spec = RF.NUMBERS[id];
      var n = cur();
      var step = spec.int ? 1 : 0.1;
      var box = h('input', { type: 'number', id: OV.controlId(id), cls: 'nvo-number', value: String(n[id]),
        attrs: { min: String(spec.min), max: String(spec.max), step: String(step) } });
      box.addEventListener('change', function () {
        var v = box.value;
        var saves = OV.planNumber(name, RF, st.raw, id, v);
        // A value that is not a number puts the old one back.
        if (v === '' || !isFinite(Number(v))) box.value = String(cur()[id]);
        run(saves);
      });
      return h('div', { cls: 'nv-row nvo-num' + (dim ? ' nvo-dim' : ''), id: 'nvo-row-' + id, attrs: { 'data-id': id } },
        [textBlock(id, spec.min + SEP + spec.max), box]);
    }

    function card(title, id, kids) {
      return h('section', { cls: 'nv-card nvo-card', id: id }, [h('h2', { text: title })].concat(kids));
    }

    function doorCard(text) {
      return h('section', { cls: 'nv-card nvo-more', id: 'nvo-more' }, [h('div', { cls: 'nv-row' }, [
        h('span', { cls: 'nv-grow nvo-text' }, [h('span', { cls: 'nvo-name', text: text || OV.MORE_ELSE }),
          h('small', { cls: 'nvo-hint', text: 'In the current view.' })]),
        h('button', { type: 'button', id: 'nvo-classic', text: 'Open its settings', on: { click: openClassic } })])]);
    }

    function openClassic() {
      app.invoke('open_current_settings', { name: name }).then(null, function (e) { app.say(false, errorText(e)); });
    }

    // ---- saving ----

    // Runs a plan (one at a time), then reads everything again and redraws.
    function run(saves, quiet) {
      if (!saves || !saves.length) return Promise.resolve(false);
      if (st.busy) return Promise.resolve(false);
      st.busy = true;
      return app.plan(saves, quiet).then(function (ok) {
        return reread().then(function () {
          st.busy = false;
          drawAll();
          return ok;
        });
      }, function () {
        st.busy = false;
        return false;
      });
    }

    function reread() {
      return Promise.all([app.read(name), app.read(NV.SECTION), app.read('theme')]).then(function (r) {
        var changed = sig(r) !== sig([st.raw, st.nv, st.theme]);
        st.raw = r[0];
        st.nv = r[1];
        st.theme = r[2];
        return changed;
      });
    }

    // ---- the cards ----

    function whenCard() {
      var status = OV.status(Registry, RF, st.raw, app.frame());
      st.status = status;
      if (!panelLine) panelLine = Phase3.mount(h('div'), app, name);
      var blockBox = h('div', { cls: 'nvo-when-block' });
      var c = card('When to show', 'nvo-when', [h('p', { cls: 'nvo-status', id: 'nvo-status' }, statusParts(status)), panelLine.el,
        blockBox]);
      panelLine.update(lineCtx());
      if (root.OmbrikNewViewWhen && typeof root.OmbrikNewViewWhen.block === 'function') {
        root.OmbrikNewViewWhen.block(blockBox, name, {
          newview: st.nv, RF: RF, raw: st.raw, app: app,
          onPlan: function (saves) { return run(saves); },
          onEditRule: function () { app.go('when', 'nv-rule-' + NV.WHEN_PAGE[0]); }
        });
      }
      return c;
    }

    // The status, the place and the session each in a span of its own, so each is
    // translated alone.
    function statusParts(status) {
      var out = [];
      status.split(NOW_SEP).forEach(function (p, i) {
        if (i) out.push(NOW_SEP);
        out.push(h('span', { text: p }));
      });
      return out;
    }

    function lineCtx() {
      var follows = false;
      try { follows = NV.follows(st.nv, name, RF, st.raw); } catch (e) { follows = false; }
      return { frame: app.frame(), follows: follows };
    }

    function startRow() {
      var key = o.start;
      var settings = isObj(app.state) && isObj(app.state.settings) ? app.state.settings : {};
      var box = h('input', { type: 'checkbox', id: 'nvo-start' });
      box.checked = settings[key] === true;
      box.addEventListener('change', function () {
        var want = box.checked;
        var body = {};
        body[key] = want;
        app.invoke('save_settings', { json: JSON.stringify(body) }).then(function (a) {
          a = parse(a);
          if (isObj(a) && a.ok === false) throw new Error(a.error || 'no answer');
          if (isObj(app.state) && isObj(app.state.settings)) app.state.settings[key] = want;
          app.say(true, 'Saved.');
        }).then(null, function (e) {
          box.checked = !want;
          app.say(false, 'Not saved: ' + errorText(e));
        });
      });
      return h('div', { cls: 'nv-row', id: 'nvo-row-start' }, [h('span', { cls: 'nv-grow nvo-name', text: 'Show when Ombrik starts' }), box]);
    }

    function basicCard() {
      var n = cur();
      var kids = [];
      L.basic.forEach(function (id) {
        kids.push(switchRow(id));
        if (id === 'visible' && o.start) kids.push(startRow());
      });
      L.numbers.forEach(function (id) { kids.push(numberRow(id)); });
      var bgSwitch = L.bg.indexOf(OV.BG_PAIR[0]) >= 0;
      if (bgSwitch) kids.push(switchRow(OV.BG_PAIR[0]));
      if (L.bg.indexOf(OV.BG_PAIR[1]) >= 0) kids.push(numberRow(OV.BG_PAIR[1], bgSwitch && n.features[OV.BG_PAIR[0]] === true));
      return card('Basic', 'nvo-basic', kids);
    }

    function advancedCard() {
      var n = cur();
      var body = [];
      L.advanced.forEach(function (id) {
        body.push(switchRow(id));
        (L.under[id] || []).forEach(function (num) { body.push(numberRow(num, n.features[id] !== true)); });
      });
      L.choices.forEach(function (c) { body.push(choiceRow(c, n)); });
      L.advNumbers.forEach(function (id) { body.push(numberRow(id)); });
      if (L.pairs.length) {
        body.push(h('h3', { text: 'Size, text and opacity for this overlay' }));
        L.pairs.forEach(function (p) {
          if (p.sw) body.push(switchRow(p.sw));
          if (p.num) body.push(numberRow(p.num, !!p.sw && n.features[p.sw] === true));
        });
      }
      if (L.footer.length) body.push(listBox('footer', 'Footer'));
      if (name === 'standings' && n.features.class_each === true) {
        body.push(h('div', { cls: 'nv-row', id: 'nvo-row-class-each' }, [
          h('span', { cls: 'nv-grow nvo-text' }, [h('span', { cls: 'nvo-name', text: 'Cars shown for each class' }),
            h('small', { cls: 'nvo-hint', text: 'Set per class in the current view.' })]),
          h('button', { type: 'button', text: 'Open its settings', on: { click: openClassic } })]));
      }
      var det = h('details', { cls: 'nv-card nvo-card nvo-adv', id: 'nvo-adv' }, [h('summary', { text: 'Advanced' })].concat(body));
      det.open = st.advOpen;
      det.addEventListener('toggle', function () { st.advOpen = det.open; });
      return det;
    }

    function choiceRow(c, n) {
      var group = h('span', { cls: 'nvo-choice', id: OV.controlId(c.key), attrs: { role: 'group', 'aria-label': c.label } });
      c.options.forEach(function (opt) {
        var b = h('button', { type: 'button', cls: n[c.key] === opt[0] ? 'on' : '', text: opt[1], attrs: { 'data-value': opt[0] },
          on: { click: function () { run(OV.planChoice(name, RF, st.raw, c.key, opt[0])); } } });
        group.appendChild(b);
      });
      return h('div', { cls: 'nv-row', id: 'nvo-row-' + c.key }, [h('span', { cls: 'nv-grow nvo-name', text: c.label }), group]);
    }

    // ---- the lists ----

    // The group's items in the section's saved order (only ids placed there), then any
    // placed item the order lacks, in the registry's order.
    function listOrder(group) {
      var n = cur();
      var saved = Array.isArray(n[group]) ? n[group] : [];
      var list = saved.filter(function (id) { return L[group].indexOf(id) >= 0; });
      L[group].forEach(function (id) { if (list.indexOf(id) < 0) list.push(id); });
      return list;
    }

    // A list as its own card (Header, Columns) or inside Advanced (Footer).
    function listBox(group, title, note, asCard) {
      var n = cur();
      var box = h('div', { cls: 'nvo-list', id: 'nvo-list-' + group, attrs: { 'data-group': group } });
      listOrder(group).forEach(function (id) { box.appendChild(itemRow(group, id, n)); });
      var kids = [note ? h('p', { cls: 'nvo-note', text: note }) : null, box];
      if (asCard) return card(title, 'nvo-' + group, kids);
      return h('div', { cls: 'nvo-list-wrap' }, [h('h3', { text: title })].concat(kids));
    }

    function itemRow(group, id, n) {
      var on = n.features[id] === true;
      var f = null;
      RF.FEATURES.forEach(function (x) { if (x.id === id) f = x; });
      var handle = h('button', { type: 'button', cls: 'nvo-handle', text: '\u2261', title: 'Drag to reorder',
        attrs: { 'aria-label': 'Drag to reorder' } });
      handle.disabled = !on;
      var row = h('div', { cls: 'nv-row nvo-item' + (on ? ' on' : ''), id: 'nvo-row-' + id, attrs: { 'data-id': id } }, [handle,
        app.toggle(on, function (v) { run(OV.planFeature(name, RF, st.raw, id, v)); },
          { id: OV.controlId(id), label: OV.label(RF, id).name }),
        h('span', { cls: 'nv-grow nvo-name', text: OV.label(RF, id).name, title: f && f.description ? f.description : '' })]);
      if (f && f.sessions) row.appendChild(ticks(id, n));
      var key = OV.columnKey(id);
      var C = Cell();
      if (group === 'content' && key && C && Object.prototype.hasOwnProperty.call(C.PILL_TAGS, key)) {
        row.appendChild(stylePair(id, key, n, C));
      }
      if (group === 'content' && key) row.appendChild(widthBox(id, key, n));
      handle.addEventListener('keydown', function (e) {
        if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
        e.preventDefault();
        run(OV.planMove(name, RF, st.raw, group, id, e.key === 'ArrowUp' ? -1 : 1), true).then(function () {
          var again = doc.querySelector('#nvo-row-' + id + ' .nvo-handle');
          if (again) again.focus();
        });
      });
      handle.addEventListener('pointerdown', function (e) { drag(e, group, id, row); });
      return row;
    }

    function ticks(id, n) {
      var s = isObj(n.sessions) && isObj(n.sessions[id]) ? n.sessions[id] : {};
      var box = h('span', { cls: 'nvo-ticks' });
      var list = TICK_NAMES.map(function (t) { return [t[0], t[1], s[t[0]] !== false]; });
      if (TABLES.indexOf(name) >= 0) list.push(['stream', 'Stream', typeof s.stream === 'boolean' ? s.stream : n.features[id] === true]);
      list.forEach(function (t) {
        var c = h('input', { type: 'checkbox', id: 'nvo-' + id + '-' + t[0] });
        c.checked = t[2];
        c.addEventListener('change', function () { run(OV.planSession(name, RF, st.raw, id, t[0], c.checked)); });
        box.appendChild(h('label', { cls: 'nvo-tick' }, [c, h('span', { text: t[1] })]));
      });
      return box;
    }

    function stylePair(id, key, n, C) {
      var now = C.columnStyle(n, key);
      var pair = h('span', { cls: 'nvo-style' });
      [['plain', 'Plain'], ['pill', 'Pill']].forEach(function (s) {
        pair.appendChild(h('button', { type: 'button', cls: now === s[0] ? 'on' : '', text: s[1], id: 'nvo-' + id + '-' + s[0],
          on: { click: function () { run(OV.planStyle(name, RF, st.raw, id, s[0])); } } }));
      });
      return pair;
    }

    function widthBox(id, key, n) {
      var w = isObj(n.col_widths) && isNum(n.col_widths[key]) ? String(n.col_widths[key]) : '';
      var box = h('input', { type: 'number', cls: 'nvo-width', id: 'nvo-' + id + '-width', value: w,
        attrs: { min: '20', max: '600', step: '1', placeholder: 'Auto', 'aria-label': 'Width (px)' } });
      box.addEventListener('change', function () {
        var v = box.value.trim();
        if (v !== '' && !isFinite(Number(v))) {
          box.value = w;
          return;
        }
        run(OV.planWidth(name, RF, st.raw, id, v === '' ? null : Number(v)));
      });
      return box;
    }

    // The row follows the pointer; a line shows where it lands: before the first other
    // shown row whose middle is below the pointer, else after the last one. A move of
    // 3 pixels or less, a drop where the item was, or Escape saves nothing.
    function drag(e, group, id, row) {
      if ((e.button !== undefined && e.button !== 0) || cur().features[id] !== true) return;
      e.preventDefault();
      var list = row.parentNode;
      var y0 = e.clientY;
      var moved = false;
      var line = h('div', { cls: 'nvo-drop-line' });
      row.classList.add('dragging');

      function others() {
        return Array.prototype.filter.call(list.querySelectorAll('.nvo-item.on'), function (r) { return r !== row; });
      }
      function target(y) {
        var rs = others();
        for (var i = 0; i < rs.length; i++) {
          var b = rs[i].getBoundingClientRect();
          if (b.top + b.height / 2 > y) return { before: rs[i].getAttribute('data-id'), el: rs[i] };
        }
        return { before: null, el: rs.length ? rs[rs.length - 1] : null };
      }
      function move(ev) {
        var dy = ev.clientY - y0;
        if (Math.abs(dy) > DRAG_MIN_PX) moved = true;
        row.style.transform = 'translateY(' + dy + 'px)';
        if (!moved) return;
        var t = target(ev.clientY);
        if (!t.el) return;
        if (t.before) list.insertBefore(line, t.el);
        else list.insertBefore(line, t.el.nextSibling);
      }
      function end() {
        doc.removeEventListener('pointermove', move, true);
        doc.removeEventListener('pointerup', up, true);
        doc.removeEventListener('keydown', key, true);
        row.classList.remove('dragging');
        row.style.transform = '';
        if (line.parentNode) line.parentNode.removeChild(line);
      }
      function up(ev) {
        end();
        if (!moved) return;
        run(OV.planReorder(name, RF, st.raw, group, id, target(ev.clientY).before), true);
      }
      function key(ev) {
        if (ev.key !== 'Escape') return;
        ev.preventDefault();
        end();
      }
      doc.addEventListener('pointermove', move, true);
      doc.addEventListener('pointerup', up, true);
      doc.addEventListener('keydown', key, true);
    }

    // ---- drawing ----

    function drawLeft() {
      var scroll = area.scrollTop;
      var focusId = doc.activeElement && doc.activeElement.id && area.contains(doc.activeElement) ? doc.activeElement.id : null;
      var left = els.left;
      left.textContent = '';
      left.appendChild(whenCard());
      left.appendChild(basicCard());
      if (L.header.length) left.appendChild(listBox('header', 'Header', null, true));
      if (L.content.length) left.appendChild(listBox('content', 'Columns', COLUMNS_NOTE, true));
      left.appendChild(advancedCard());
      // A generic page, or one whose family keeps part of its settings on the classic page.
      if (L.spec.generic || L.spec.more) left.appendChild(doorCard(L.spec.more));
      area.scrollTop = scroll;
      if (focusId) {
        var f = doc.getElementById(focusId);
        if (f && f.focus) f.focus({ preventScroll: true });
      }
    }

    function drawAll() {
      if (st.stopped) return;
      drawLeft();
      preview.redraw();
    }

    var preview = TABLES.indexOf(name) >= 0 ? tablePreview() : framePreview();

    // The stage on the right: caption, "Open Colors" and the drawing.
    function stage() {
      var box = h('div', { cls: 'nvo-stage-box', id: 'nvo-stage-box' });
      var s = h('div', { cls: 'nvo-stage', id: 'nvo-stage' }, [h('div', { cls: 'nv-row nvo-caption' }, [
        h('span', { cls: 'nv-grow', text: 'Live preview' }),
        h('button', { type: 'button', id: 'nvo-colors', text: 'Open Colors', on: { click: function () { app.go('colors'); } } })]), box]);
      els.right.appendChild(s);
      return box;
    }

    function tablePreview() {
      var box = stage();
      var panel = h('div', { cls: 'ov', id: 'nvo-panel' });
      var wrap = h('div', { cls: 'nvo-wrap', id: 'nvo-wrap' }, [panel]);
      box.appendChild(wrap);
      var logos = root.OmbrikLogos ? root.OmbrikLogos.create(app.invoke) : null;
      var shownLogos = '{}';
      function redraw() {
        var room = box.clientWidth - STAGE_PAD;
        var map = {};
        var a = null;
        try {
          a = Preview.paint(doc, wrap, panel, name, st.raw, st.theme, { room: room > 0 ? room : 0, logos: map });
        } catch (e) {
          a = null;
        }
        if (!a || !logos || !a.view) return;
        var keys = (Array.isArray(a.view.rows) ? a.view.rows : []).map(function (r) { return r && r.logoKey; });
        map = logos.map(keys);
        if (sig(map) !== shownLogos) {
          shownLogos = sig(map);
          Preview.paint(doc, wrap, panel, name, st.raw, st.theme, { room: room > 0 ? room : 0, logos: map });
        }
        logos.idle().then(function () {
          if (!st.stopped && sig(logos.map(keys)) !== shownLogos) redraw();
        });
      }
      return { redraw: redraw, stop: function () {} };
    }

    // Every other overlay draws in its own frame, so its styles and scripts never touch
    // this page. The frame acts only on its parent's messages; this page only on its
    // frame's, and only for this page's overlay.
    function framePreview() {
      var box = stage();
      var width = Math.max(FRAME_MIN, box.clientWidth - FRAME_PAD);
      var frame = h('iframe', { cls: 'nvo-frame', id: 'nvo-frame', title: 'Live preview',
        attrs: { src: 'newview_preview.html?name=' + encodeURIComponent(name) + '&w=' + width } });
      box.appendChild(frame);
      var origin = win.location && win.location.origin && win.location.origin !== 'null' ? win.location.origin : '*';
      function post() {
        if (frame.contentWindow) frame.contentWindow.postMessage({ ombrikPreviewFor: name, raw: st.raw, theme: st.theme }, origin);
      }
      function heard(e) {
        var d = e.data;
        if (st.stopped || e.source !== frame.contentWindow || !isObj(d) || d.ombrikPreview !== name || !app.listed(name)) return;
        if (d.loaded === true) {
          post();
          return;
        }
        if (isNum(d.h)) frame.style.height = Math.max(0, Math.min(Preview.MAX_H, Math.ceil(d.h))) + 'px';
        frame.classList.toggle('nvo-empty', d.filled !== true);
      }
      win.addEventListener('message', heard);
      return { redraw: post, stop: function () { win.removeEventListener('message', heard); } };
    }

    // ---- every second ----

    function tick() {
      if (st.stopped) return;
      if (panelLine) panelLine.update(lineCtx());
      var status = OV.status(Registry, RF, st.raw, app.frame());
      if (status !== st.status && !st.busy) {
        var old = doc.getElementById('nvo-when');
        if (old && old.parentNode) old.parentNode.replaceChild(whenCard(), old);
      }
      var a = doc.activeElement;
      if (st.busy || st.reading || (a && a.tagName === 'INPUT' && a.type === 'number' && area.contains(a))) return;
      st.reading = true;
      reread().then(function (changed) {
        st.reading = false;
        if (changed && !st.busy) drawAll();
      }, function () { st.reading = false; });
    }

    st.reading = true;
    var ready = reread().then(function () {
      st.reading = false;
      drawAll();
    });

    return {
      ready: ready,
      tick: tick,
      stop: function () {
        st.stopped = true;
        preview.stop();
      },
      state: st
    };
  }

  // One page per listed overlay (the Ask the Engineer one too; the app shows it only
  // while its switch is on).
  function page(name) {
    var shown = null;
    return {
      // Answers a promise: the controls exist once the sections are read and drawn.
      draw: function (area, app) {
        if (shown) shown.stop();
        shown = open(area, app, name);
        return shown.ready;
      },
      tick: function () { if (shown) shown.tick(); },
      leave: function () {
        if (shown) shown.stop();
        shown = null;
      }
    };
  }

  function install(app) {
    NV.OVERLAYS.forEach(function (o) { app.pages['ov:' + o.name] = page(o.name); });
  }

  var OmbrikNewViewOverlayPage = { install: install, page: page, open: open };

  root.OmbrikNewViewOverlayPage = OmbrikNewViewOverlayPage;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikNewViewOverlayPage;
})(typeof window !== 'undefined' ? window : globalThis);
