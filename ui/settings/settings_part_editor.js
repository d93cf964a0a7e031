// Click-to-edit in the settings preview: hovering a drawn part outlines and names it, a
// click opens a small editor beside it with a row per colour that paints it (swatch,
// name, value, Reset to theme), and "Show in Colors tab" leads to the same settings
// there. Every colour goes to the shared theme, main colours by the main-colour path.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var R = root.OmbrikSettingsRules || require('./settings_rules.js');

  var FLASH_MS = 2600;
  var DRAG_PX = 4;
  var EDGE = 6;
  var FIXED_TEXT = 'Matches iRacing, not editable';
  var NOTHING_TO_RESET = 'Built-in themes are never changed, so there is nothing to reset.';

  // Tokens that stand for a main colour: edited as that main colour.
  var MAIN_OF = { accent: 'accent', bg: 'bg', text: 'text', gap_time: 'gap' };

  // A token's name where the part gives it a plainer one.
  var PART_NAMES = { 'Header bar': { accent: 'Labels and accent underline' } };

  // Settings that are not colours, by the name the Colors tab gives them.
  var TARGET_NAMES = { bg_opacity: 'Background opacity', class_slots: 'Class colors', class_tint_pct: 'Class tint strength' };
  // Where such a setting's control is on the page.
  var TARGET_ROWS = {
    bg_opacity: ['rs-num-theme_bg_opacity'],
    class_slots: ['cls_1', 'cls_2', 'cls_3', 'cls_4', 'cls_5', 'cls_6'].map(function (t) { return 'rs-color-' + t; }),
    class_tint_pct: ['rs-num-class_tint_pct']
  };

  // What a tagged node of the drawing stands for.
  function describe(node) {
    var fixed = node.getAttribute('data-fixed') === '1';
    var label = String(node.getAttribute('data-cl') || '');
    if (fixed) label = label.replace(/ \(not editable\)$/, '');
    var all = String(node.getAttribute('data-ct') || '').split(/\s+/).filter(Boolean);
    return {
      label: label, fixed: fixed,
      tokens: all.filter(function (t) { return t.charAt(0) !== '~'; }),
      targets: all.filter(function (t) { return t.charAt(0) === '~'; }).map(function (t) { return t.slice(1); })
    };
  }

  function hoverText(d) {
    return d.label + (d.fixed ? ' \u2014 matches iRacing, not editable' : ' \u2014 click to edit its colors');
  }

  function tokenName(label, tok) {
    var own = PART_NAMES[label];
    if (own && own[tok]) return own[tok];
    var Tokens = root.OmbrikTokens;
    var list = Tokens && typeof Tokens.colorTokens === 'function' ? Tokens.colorTokens() : Theme.TOKENS;
    for (var i = 0; i < list.length; i++) if (list[i].id === tok) return list[i].name;
    return tok;
  }

  function targetName(t) { return TARGET_NAMES[t] || t.replace(/_/g, ' '); }

  // `P` is the page (settings_page.js).
  function create(P) {
    var st = P.st;
    var el = P.el;
    var doc = P.doc;
    var win = P.win;
    var hovered = null;
    var downAt = null;
    var flashTimer = null;

    function resolved() {
      var Tokens = root.OmbrikTokens;
      return Tokens && typeof Tokens.resolve === 'function' ? Tokens.resolve(st.theme) : Theme.resolve(st.theme);
    }

    function partOf(target) {
      var panel = P.refs.panel;
      if (!panel || !target || !target.closest) return null;
      var node = target.closest('[data-cl]');
      return node && panel.contains(node) ? node : null;
    }

    function hover(node) {
      if (hovered === node) return;
      if (hovered) hovered.classList.remove('rs-part-hover');
      hovered = node;
      if (node) node.classList.add('rs-part-hover');
      if (P.refs.hover) P.refs.hover.textContent = node ? hoverText(describe(node)) : '';
    }

    function wirePart(box) {
      hovered = null;
      box.addEventListener('mousemove', function (e) { hover(st.clickEdit ? partOf(e.target) : null); });
      box.addEventListener('mouseleave', function () { hover(null); });
      box.addEventListener('pointerdown', function (e) { downAt = { x: e.clientX, y: e.clientY }; });
      box.addEventListener('click', function (e) {
        if (!st.clickEdit) return;
        // A grip or a dragged column name is not a click on a part.
        if (e.target && e.target.closest && e.target.closest('.rv-grip')) return;
        if (downAt && Math.abs(e.clientX - downAt.x) + Math.abs(e.clientY - downAt.y) >= DRAG_PX) return;
        var node = partOf(e.target);
        if (!node) return;
        e.preventDefault();
        openPart(node);
      });
    }

    // ---- the editor ----

    function openPart(node) {
      var panel = P.refs.panel;
      var same = [].filter.call(panel.querySelectorAll('[data-cl]'), function (n) { return sameTag(n, node); });
      st.part = { node: node, cl: node.getAttribute('data-cl'), ct: node.getAttribute('data-ct') || '', index: same.indexOf(node), el: null };
      build();
    }

    function sameTag(n, node) {
      return n.getAttribute('data-cl') === node.getAttribute('data-cl') &&
        (n.getAttribute('data-ct') || '') === (node.getAttribute('data-ct') || '');
    }

    function build() {
      var part = st.part;
      var d = describe(part.node);
      if (part.el) part.el.remove();
      var box = el('div', 'rs-part-editor');
      box.setAttribute('role', 'dialog');
      box.appendChild(el('div', 'rs-part-title', d.label));
      if (d.fixed) {
        box.appendChild(el('p', 'rs-note', FIXED_TEXT));
      } else {
        var colors = resolved();
        d.tokens.forEach(function (tok) { box.appendChild(tokenRow(d.label, tok, R.hex(colors[tok]) || '#FFFFFF')); });
        if (d.targets.length) box.appendChild(el('p', 'rs-note', d.targets.map(targetName).join(', ') + ': set in the Colors tab.'));
      }
      var buttons = el('div', 'rs-part-buttons');
      if (!d.fixed) {
        var show = el('button', '', 'Show in Colors tab');
        show.type = 'button';
        show.className = 'rs-part-show';
        show.addEventListener('click', function () { showInColors(d); });
        buttons.appendChild(show);
      }
      var close = el('button', '', 'Close');
      close.type = 'button';
      close.className = 'rs-part-close';
      close.addEventListener('click', function () { closePart(); });
      buttons.appendChild(close);
      box.appendChild(buttons);
      doc.body.appendChild(box);
      part.el = box;
      place(box, part.node);
    }

    function tokenRow(label, tok, value) {
      var row = el('div', 'rs-color rs-part-row');
      row.setAttribute('data-token', tok);
      if (MAIN_OF[tok]) row.setAttribute('data-main', MAIN_OF[tok]);
      var sw = el('button', 'rs-swatch');
      sw.type = 'button';
      sw.style.background = value;
      sw.title = value;
      sw.addEventListener('click', function () { P.pick(sw, value, function (v) { return setColor(tok, v); }); });
      row.appendChild(sw);
      row.appendChild(el('span', 'rs-color-name', tokenName(label, tok)));
      row.appendChild(el('span', 'rs-part-value', value));
      var reset = el('button', 'rs-part-reset', 'Reset to theme');
      reset.type = 'button';
      reset.addEventListener('click', function () { resetColor(tok); });
      row.appendChild(reset);
      return row;
    }

    function setColor(tok, v) {
      var main = MAIN_OF[tok];
      return P.saveThemeResult(main ? Theme.setMain(st.theme, main, v) : Theme.setToken(st.theme, tok, v));
    }

    function resetColor(tok) {
      var active = Theme.activeTheme(st.theme);
      if (active && !active.custom) { P.say(false, NOTHING_TO_RESET); return Promise.resolve(false); }
      var main = MAIN_OF[tok];
      if (main && active) {
        var base = Theme.themeList(st.theme).filter(function (t) { return t.id === active.base; })[0];
        if (!base || !R.hex(base.main[main])) { P.say(false, NOTHING_TO_RESET); return Promise.resolve(false); }
        return P.saveThemeResult(Theme.setMain(st.theme, main, base.main[main]));
      }
      return P.saveThemeResult(Theme.resetTokens(st.theme, [tok]));
    }

    // Beside the part: to its right, else under it, kept inside the window.
    function place(box, node) {
      box.style.position = 'fixed';
      var r = node.getBoundingClientRect();
      var vw = win.innerWidth || 800;
      var vh = win.innerHeight || 600;
      var w = box.offsetWidth || 260;
      var h = box.offsetHeight || 200;
      var left = r.right + EDGE;
      var top = r.top;
      if (left + w > vw - EDGE) { left = r.left; top = r.bottom + EDGE; }
      box.style.left = Math.max(EDGE, Math.min(left, vw - w - EDGE)) + 'px';
      box.style.top = Math.max(EDGE, Math.min(top, vh - h - EDGE)) + 'px';
    }

    function closePart() {
      if (!st.part) return;
      if (st.part.el) st.part.el.remove();
      st.part = null;
    }

    // After a redraw the editor stays on the same part of the new drawing.
    function partDrawn() {
      var part = st.part;
      if (!part || (part.node && part.node.isConnected)) return;
      var panel = P.refs.panel;
      var same = panel ? [].filter.call(panel.querySelectorAll('[data-cl]'), function (n) {
        return n.getAttribute('data-cl') === part.cl && (n.getAttribute('data-ct') || '') === part.ct;
      }) : [];
      var node = same[Math.max(0, Math.min(part.index, same.length - 1))];
      if (!node) { closePart(); return; }
      part.node = node;
      build();
    }

    // The Colors tab with the rows of these settings shown, scrolled to and flashed.
    function showInColors(d) {
      closePart();
      st.tab = 'colors';
      P.render();
      var ids = d.tokens.map(function (t) { return 'rs-color-' + t; });
      d.targets.forEach(function (t) { ids = ids.concat(TARGET_ROWS[t] || ['rs-num-' + t]); });
      var rows = ids.map(function (id) { return doc.getElementById(id); }).filter(Boolean);
      rows.forEach(function (row) {
        for (var p = row.parentNode; p; p = p.parentNode) if (p.tagName === 'DETAILS' && !p.open) p.open = true;
      });
      if (rows[0] && rows[0].scrollIntoView) rows[0].scrollIntoView({ block: 'center' });
      rows.forEach(function (row) { row.classList.add('rs-flash'); });
      if (flashTimer !== null) P.clearTimeout(flashTimer);
      flashTimer = P.setTimeout(function () {
        flashTimer = null;
        rows.forEach(function (row) { row.classList.remove('rs-flash'); });
      }, FLASH_MS);
      var names = d.tokens.map(function (t) { return tokenName(d.label, t); }).concat(d.targets.map(targetName));
      P.say(true, d.label + ': ' + names.join(', '));
    }

    return { wirePart: wirePart, partDrawn: partDrawn, closePart: closePart };
  }

  var OmbrikSettingsPartEditor = { create: create, describe: describe, hoverText: hoverText, MAIN_OF: MAIN_OF };

  root.OmbrikSettingsPartEditor = OmbrikSettingsPartEditor;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikSettingsPartEditor;
})(typeof window !== 'undefined' ? window : globalThis);
