// The settings page's colour picker: Current and New chips, the theme's colours, the
// common colours, a hex box and the system colour dialog. Choosing only previews; Apply
// saves through the caller's path; Cancel, Escape or a click outside puts back the
// settings and theme it opened on.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var R = root.OmbrikSettingsRules || require('./settings_rules.js');

  var WIDTH = 230;
  var EDGE = 6;

  // `P` is the page (settings_page.js): its state, element maker, message line and preview.
  function create(P) {
    var st = P.st;
    var doc = P.doc;
    var win = P.win;
    var el = P.el;

    function pick(anchor, start, onSet) {
      closePicker(false);
      var snapshot = { cur: R.copy(st.cur), theme: R.copy(st.theme) };
      var chosen = R.hex(start) || '#FFFFFF';
      var box = el('div', 'rs-picker');
      box.setAttribute('role', 'dialog');
      var chips = el('div', 'rs-chips');
      var curChip = el('span', 'chip', 'Current');
      curChip.style.borderColor = R.hex(start) || '#FFFFFF';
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
      Object.keys(d).forEach(function (k) { var v = R.hex(d[k]); if (v && derived.indexOf(v) < 0) derived.push(v); });
      swatches('Theme colors', derived.slice(0, 24));
      swatches('Common colors', R.COMMON_COLORS);
      input.addEventListener('change', function () {
        var v = R.hex(input.value);
        if (v) choose(v);
        else { input.value = chosen; P.say(false, R.TEXT.badColor); }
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
          // The row names its colour: a token, or a main colour (`data-main`, else a main id).
          var row = anchor && anchor.closest ? anchor.closest('.rs-color') : null;
          var id = row ? row.getAttribute('data-token') || row.id.replace('rs-color-', '') : null;
          var main = row && row.getAttribute('data-main') ||
            (Theme.MAIN.some(function (m) { return m.id === id; }) ? id : null);
          var r = id ? Tokens.setColor(st.theme, main ? { main: main } : { token: id }, v) : null;
          if (r && r.ok) st.theme = Theme.applyPatch(st.theme, r.patch);
          P.drawPreview();
        }
      };
      return st.picker;
    }

    // Under its anchor, above it when there is no room below, kept inside the window.
    function place(box, anchor) {
      box.style.position = 'fixed';
      box.style.width = WIDTH + 'px';
      var r = anchor && anchor.getBoundingClientRect ? anchor.getBoundingClientRect() : { left: EDGE, bottom: EDGE, top: EDGE };
      var vw = win.innerWidth || 800;
      var vh = win.innerHeight || 600;
      var left = Math.max(EDGE, Math.min(r.left, vw - WIDTH - EDGE));
      box.style.left = left + 'px';
      var h = box.offsetHeight || 300;
      var top = r.bottom + 4;
      if (top + h > vh - EDGE) top = Math.max(EDGE, r.top - h - 4);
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
        P.drawPreview();
      }
    }

    function applyPicker() {
      var p = st.picker;
      if (!p) return Promise.resolve(false);
      var v = p.value();
      closePicker(true);
      return Promise.resolve(p.onSet(v));
    }

    return { pick: pick, closePicker: closePicker, applyPicker: applyPicker };
  }

  var OmbrikSettingsPicker = { create: create, WIDTH: WIDTH };

  root.OmbrikSettingsPicker = OmbrikSettingsPicker;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikSettingsPicker;
})(typeof window !== 'undefined' ? window : globalThis);
