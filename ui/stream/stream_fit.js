// The fitting steps run after every draw of a stream page (and in its twin, so the two
// compare): a Telemetry box larger than its room zoomed down, the standings box's fixed
// columns widened to their widest cell and the box zoomed to its width, and every other
// text that overflows its element zoomed down in steps. Pure DOM; the page hands the
// selectors of its own drawing.
(function (root) {
  'use strict';

  var TM_MIN = 0.5;
  var TM_ONLY_BELOW = 0.99;
  var ST_MIN = 0.6;
  var ST_SLACK = 2;
  var ST_PAD = 22;
  var ST_NAME = 100;
  var TEXT_FIRST = 0.95;
  var TEXT_STEP = 0.05;
  var TEXT_MIN = 0.6;
  var FLEX_COLS = ['name', 'team'];

  function all(host, sel) { return sel ? Array.prototype.slice.call(host.querySelectorAll(sel)) : []; }
  function cut(el) { return el.scrollWidth > el.clientWidth + 0.5 || el.scrollHeight > el.clientHeight + 0.5; }
  function floor2(v) { return Math.floor(v * 100 + 1e-9) / 100; }

  // Step 2: a Telemetry box's content zoomed down to its room (its parent), to no less
  // than 0.5, and only when it needs less than 0.99.
  function telemetry(host, sel) {
    all(host, sel.tm).forEach(function (inner) {
      var box = inner.parentNode;
      inner.style.zoom = '';
      var cw = inner.scrollWidth;
      var ch = inner.scrollHeight;
      if (!box || !(cw > 0 && ch > 0)) return;
      var need = Math.min(box.clientWidth / cw, box.clientHeight / ch);
      if (need < TM_ONLY_BELOW) inner.style.zoom = String(Math.max(TM_MIN, floor2(need)));
    });
  }

  function colOf(cell, sel) {
    if (typeof sel.colOf === 'function') return sel.colOf(cell);
    return cell.getAttribute('data-col');
  }

  // Each fixed cell as wide as its column's widest: `widen(box, widths)` when the page
  // sets a column's width once for the box, else cell by cell.
  function setWidths(box, fixed, widths, sel) {
    if (typeof sel.widen === 'function') {
      sel.widen(box, widths);
      return;
    }
    fixed.forEach(function (c) {
      var w = widths[colOf(c, sel)] + 'px';
      c.style.width = w;
      c.style.minWidth = w;
      c.style.flex = '0 0 ' + w;
    });
  }

  // Step 3: when a fixed cell's text is cut, each fixed column takes the width its widest
  // cell needs and the box is zoomed to fit its room (its parent's width). zoomOf(z) lays
  // the text size over the box's zoom; with nothing to fit and no text size the box stays
  // exactly as drawn. Everything is measured before anything is written, so the box is
  // laid out once.
  function standings(host, sel, zoomOf) {
    all(host, sel.standings).forEach(function (box) {
      var cells = all(box, sel.cell || '[data-col]');
      var fixed = cells.filter(function (c) { return FLEX_COLS.indexOf(colOf(c, sel)) < 0; });
      var drawn = box.style.zoom;
      var z = parseFloat(drawn) || 1;
      if (fixed.some(cut)) {
        var widths = {};
        fixed.forEach(function (c) {
          var k = colOf(c, sel);
          widths[k] = Math.max(widths[k] || 0, c.scrollWidth + ST_SLACK);
        });
        var row = cells.length ? cells[0].parentNode : null;
        var win = box.ownerDocument.defaultView;
        var gap = row && win ? parseFloat(win.getComputedStyle(row).columnGap) || 0 : 0;
        // The room does not follow the cells' widths.
        var room = box.parentNode ? box.parentNode.clientWidth : box.clientWidth * z;
        setWidths(box, fixed, widths, sel);
        var keys = Object.keys(widths);
        var need = keys.reduce(function (a, k) { return a + widths[k]; }, 0) + gap * keys.length + ST_PAD + ST_NAME;
        z = Math.max(ST_MIN, Math.min(1, floor2(room / need)));
      }
      var zz = typeof zoomOf === 'function' ? zoomOf(z) : z;
      var next = zz === 1 ? '' : String(zz);
      if (next !== drawn) box.style.zoom = next;
    });
  }

  // Step 3 again for a standings box whose texts were rewritten in place, so it ends as
  // a fresh drawing of them would: drawn = {widths, zoom}, its columns as drawn before any
  // fitting; changed: the rewritten cells of fixed columns. A box still as drawn (no
  // column widened) stays so while none of those cells is cut; else the drawn widths and
  // zoom are put back and the step runs. Answers whether it ran.
  function standingsAgain(box, sel, zoomOf, drawn, changed) {
    var zz = typeof zoomOf === 'function' ? zoomOf(drawn.zoom) : drawn.zoom;
    var asDrawn = box.style.zoom === (zz === 1 ? '' : String(zz)) && Object.keys(drawn.widths).every(function (k) {
      return box.style.getPropertyValue('--so-w-' + k) === drawn.widths[k] + 'px';
    });
    if (asDrawn && !changed.some(cut)) return false;
    setWidths(box, [], drawn.widths, sel);
    box.style.zoom = drawn.zoom === 1 ? '' : String(drawn.zoom);
    standings(box.parentNode, sel, zoomOf);
    return true;
  }

  function ownText(el) {
    for (var n = el.firstChild; n; n = n.nextSibling) if (n.nodeType === 3 && n.data.trim()) return true;
    return false;
  }

  // Step 4: every other element holding text that overflows (and hides it) is zoomed down
  // from 0.95 in steps of 0.05 to 0.6 until it fits; content boxes fit themselves.
  // The elements under `host` holding text of their own, in document order, without
  // going into those matching `skip`.
  function textHolders(host, skip) {
    var out = [];
    if (skip && host.closest && host.closest(skip)) return out;
    (function walk(n) {
      for (var c = n.firstElementChild; c; c = c.nextElementSibling) {
        if (skip && c.matches(skip)) continue;
        if (ownText(c)) out.push(c);
        walk(c);
      }
    })(host);
    return out;
  }

  function texts(host, sel) {
    var win = host.ownerDocument.defaultView;
    var skip = [sel.content, sel.standings, sel.tm, sel.own].filter(Boolean).join(',');
    textHolders(host, skip).forEach(function (el) {
      if (!cut(el)) return;
      if (win.getComputedStyle(el).overflow === 'visible') return;
      var z = TEXT_FIRST;
      el.style.zoom = String(z);
      while (cut(el) && z - TEXT_STEP >= TEXT_MIN - 1e-9) {
        z = Math.round((z - TEXT_STEP) * 100) / 100;
        el.style.zoom = String(z);
      }
    });
  }

  // sel: tm (a Telemetry box's content), standings (the box), cell (its cells; colOf(cell)
  // names a cell's column, else its data-col), widen (box, widths by column: sets them
  // for the whole box), content (content boxes), own (what the renderer fits itself); a
  // missing selector skips its step.
  function run(host, sel, zoomOf) {
    var s = sel || {};
    telemetry(host, s);
    standings(host, s, zoomOf);
    texts(host, s);
  }

  var StreamFit = { run: run, telemetry: telemetry, standings: standings, standingsAgain: standingsAgain, texts: texts };

  root.StreamFit = StreamFit;
  if (typeof module === 'object' && module.exports) module.exports = StreamFit;
})(typeof window !== 'undefined' ? window : globalThis);
