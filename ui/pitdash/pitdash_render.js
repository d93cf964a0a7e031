// Draws the Pit Dash bar: every view and the popup in the same 330 x 100 box (4 px
// padding, 3 px gaps, 8 px corners), so nothing moves when the content changes. A value
// wider than its box gets a smaller font in up to four steps, in proportion to the room
// it lacks, never under 7 px. Texts are set as text, never as markup. A redraw of the
// same view writes only what changed, and fits again only the rows whose content
// changed, so a clock ticking in one box neither restyles nor repaints the others.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  var MIN_FONT = 7;
  var FIT_STEPS = 4;
  var WIDTH = 330;
  var HEIGHT = 100;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function node(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined && text !== null) n.textContent = String(text);
    return n;
  }

  function fitted(doc, cls, text) { return node(doc, 'span', 'pd-fit ' + cls, text); }

  // A text with its number in place of "{}".
  function textOf(t) {
    if (typeof t === 'string') return t;
    if (!isObj(t) || typeof t.text !== 'string') return '';
    return t.n !== undefined && t.n !== null ? t.text.replace('{}', String(t.n)) : t.text;
  }

  function cssVars(colors, view) { return Theme.panelVars(colors, isObj(view) ? view.bgOpacity : null, 'pd'); }

  function box(doc, cls, label, value, mark) {
    var b = node(doc, 'div', 'pd-box ' + cls + (mark ? ' pd-mark' : ''));
    if (label !== null) b.appendChild(fitted(doc, 'pd-label', label));
    b.appendChild(fitted(doc, 'pd-value', value));
    return b;
  }

  function drive(doc, bar, d) {
    var chips = node(doc, 'div', 'pd-row pd-chips');
    d.chips.forEach(function (c) { chips.appendChild(fitted(doc, 'pd-chip pd-chip-' + c.id, c.value)); });
    bar.appendChild(chips);
    var row = node(doc, 'div', 'pd-row pd-main');
    if (d.driver) {
      var who = node(doc, 'div', 'pd-box pd-driver');
      who.appendChild(fitted(doc, 'pd-name', d.driver.name));
      who.appendChild(fitted(doc, 'pd-stint', d.driver.stint));
      row.appendChild(who);
    }
    d.tiles.forEach(function (t) {
      var tile = box(doc, 'pd-tile pd-tile-' + t.key, t.label, t.value, false);
      tile.firstChild.style.color = 'var(--c-' + t.token + ')';
      row.appendChild(tile);
    });
    bar.appendChild(row);
  }

  function onOff(on) { return on ? 'ON' : 'OFF'; }

  function pit(doc, bar, p) {
    var head = node(doc, 'div', 'pd-row pd-head');
    head.appendChild(node(doc, 'span', 'pd-title', p.title));
    head.appendChild(fitted(doc, 'pd-sub', p.sub ? textOf(p.sub) : ''));
    head.appendChild(fitted(doc, 'pd-badge' + (p.badge ? ' pd-' + p.badge.tone : ''), p.badge ? p.badge.text : ''));
    bar.appendChild(head);
    var row = node(doc, 'div', 'pd-row pd-main');
    var refuel = node(doc, 'div', 'pd-box pd-refuel' + (p.field === 'refuel' || p.field === 'fuel' ? ' pd-mark' : ''));
    var top = node(doc, 'div', 'pd-refuel-top');
    top.appendChild(node(doc, 'span', 'pd-label', 'Refuel'));
    top.appendChild(node(doc, 'span', 'pd-onoff' + (p.refuel.on ? ' pd-on' : '') + (p.field === 'refuel' ? ' pd-here' : ''),
      onOff(p.refuel.on)));
    refuel.appendChild(top);
    var amount = node(doc, 'div', 'pd-amount' + (p.field === 'fuel' ? ' pd-here' : ''));
    amount.appendChild(node(doc, 'span', 'pd-step', '\u2212'));
    amount.appendChild(fitted(doc, 'pd-value', p.refuel.amount + ' ' + p.refuel.unit));
    amount.appendChild(node(doc, 'span', 'pd-step', '+'));
    refuel.appendChild(amount);
    row.appendChild(refuel);
    row.appendChild(box(doc, 'pd-tear' + (p.tearoff ? ' pd-on' : ''), 'Tear off', onOff(p.tearoff), p.field === 'tearoff'));
    var fast = onOff(p.fastRepair.on) + (p.fastRepair.left !== null ? ' (' + p.fastRepair.left + ')' : '');
    row.appendChild(box(doc, 'pd-fast' + (p.fastRepair.on ? ' pd-on' : ''), 'Fast rep', fast, p.field === 'fast_repair'));
    row.appendChild(box(doc, 'pd-tyre', 'Tyre', p.tyre, p.field === 'compound'));
    var corners = node(doc, 'div', 'pd-corners');
    p.corners.forEach(function (c) {
      corners.appendChild(node(doc, 'span', 'pd-corner' + (c.on ? ' pd-on' : '') + (p.field === c.id ? ' pd-mark' : ''), c.label));
    });
    row.appendChild(corners);
    bar.appendChild(row);
    var foot = node(doc, 'div', 'pd-row pd-foot');
    if (p.footer) {
      foot.appendChild(fitted(doc, 'pd-finish', 'To finish ' + p.footer.finish));
      foot.appendChild(fitted(doc, 'pd-plus1', '+1 lap ' + p.footer.plus1));
      foot.appendChild(node(doc, 'span', 'pd-use' + (p.footer.use ? ' pd-on' : ''), 'USE'));
    }
    if (p.pressures) foot.appendChild(fitted(doc, 'pd-press', p.pressures));
    bar.appendChild(foot);
  }

  function timing(doc, bar, t) {
    var chips = node(doc, 'div', 'pd-row pd-chips');
    t.chips.forEach(function (c) { chips.appendChild(node(doc, 'span', 'pd-sector pd-tone-' + c.tone, c.label)); });
    bar.appendChild(chips);
    var who = node(doc, 'div', 'pd-row pd-lap');
    who.appendChild(node(doc, 'span', 'pd-pos', t.pos));
    who.appendChild(fitted(doc, 'pd-name', t.name));
    who.appendChild(fitted(doc, 'pd-last', t.last));
    bar.appendChild(who);
    var rows = node(doc, 'div', 'pd-row pd-diffs');
    t.rows.forEach(function (r) {
      var b = box(doc, 'pd-diff pd-tone-' + r.tone, r.label, r.text, false);
      rows.appendChild(b);
    });
    bar.appendChild(rows);
  }

  function popup(doc, bar, p) {
    var pop = node(doc, 'div', 'pd-popup');
    pop.style.setProperty('--pd-pop', 'var(--c-' + p.token + ')');
    pop.appendChild(fitted(doc, 'pd-pop-name', p.name));
    var arrow = p.dir === 'down' ? '\u25BC' : '\u25B2';
    var val = node(doc, 'div', 'pd-pop-row');
    val.appendChild(node(doc, 'span', 'pd-arrow', arrow));
    val.appendChild(fitted(doc, 'pd-pop-value', p.value));
    val.appendChild(node(doc, 'span', 'pd-arrow', arrow));
    pop.appendChild(val);
    if (p.finish !== undefined) {
      var marks = node(doc, 'div', 'pd-pop-marks');
      if (p.finish !== null) marks.appendChild(node(doc, 'span', 'pd-pop-finish', 'Finish ' + p.finish));
      if (p.applied) marks.appendChild(node(doc, 'span', 'pd-pop-applied', '\u2713 iRacing'));
      pop.appendChild(marks);
    }
    var line = node(doc, 'div', 'pd-timer');
    line.style.width = (Math.round(p.left * 1000) / 10) + '%';
    pop.appendChild(line);
    bar.appendChild(pop);
  }

  // The fitted texts in `node`, itself included.
  function fitsIn(node) {
    if (!node || node.nodeType !== 1) return [];
    var out = Array.prototype.slice.call(node.querySelectorAll('.pd-fit'));
    if (node.classList.contains('pd-fit')) out.unshift(node);
    return out;
  }

  // Each fitted text of `list` (all of the bar when left out) wider than its box gets a
  // smaller font, at most four times. All are put back at full size before any is
  // measured, so texts that fit cost one layout between them.
  function fit(host, list) {
    if (!host || typeof host.querySelectorAll !== 'function') return;
    var win = host.ownerDocument && host.ownerDocument.defaultView;
    if (!win || typeof win.getComputedStyle !== 'function') return;
    var els = list || fitsIn(host);
    els.forEach(function (el) { if (el.style.fontSize) el.style.fontSize = ''; });
    els.filter(function (el) { return el.scrollWidth > el.clientWidth && el.clientWidth > 0; }).forEach(function (el) {
      for (var step = 0; step < FIT_STEPS; step++) {
        var room = el.clientWidth;
        var need = el.scrollWidth;
        if (!(need > room) || !(room > 0)) break;
        var size = parseFloat(win.getComputedStyle(el).fontSize) || 12;
        var next = Math.max(MIN_FONT, Math.floor(size * room / need * 10) / 10);
        if (next >= size) break;
        el.style.fontSize = next + 'px';
      }
    });
  }

  // The drawn attributes of an element: a fitted text's own font size is not drawn.
  function drawnAttrs(el) {
    var out = {};
    Array.prototype.forEach.call(el.attributes, function (a) { out[a.name] = a.value; });
    if (el.__pdStyle !== undefined) {
      if (el.__pdStyle === null) delete out.style;
      else out.style = el.__pdStyle;
    }
    return out;
  }

  // Lays `next` (a fresh drawing) over `cur` (the one on screen) and answers whether
  // anything changed: where both have the same element with the same number of children,
  // only attributes and texts that differ are written; a fitted text that differs, and
  // anything whose shape differs, is replaced whole by its fresh drawing.
  function sync(cur, next) {
    var same = cur.nodeType === next.nodeType && (cur.nodeType === 3 || (cur.nodeType === 1 && cur.tagName === next.tagName &&
      cur.childNodes.length === next.childNodes.length));
    if (same && cur.nodeType === 3) {
      if (cur.nodeValue === next.nodeValue) return false;
      cur.parentNode.replaceChild(next, cur);
      return true;
    }
    var fitted = same && next.classList.contains('pd-fit');
    if (same && fitted) {
      var a = drawnAttrs(cur);
      var b = drawnAttrs(next);
      same = cur.textContent === next.textContent && Object.keys(a).length === Object.keys(b).length &&
        Object.keys(b).every(function (k) { return a[k] === b[k]; });
      if (same) return false;
    }
    if (!same) {
      cur.parentNode.replaceChild(next, cur);
      return true;
    }
    var changed = false;
    var names = {};
    Array.prototype.forEach.call(next.attributes, function (x) {
      names[x.name] = true;
      if (cur.getAttribute(x.name) === x.value) return;
      cur.setAttribute(x.name, x.value);
      changed = true;
    });
    Array.prototype.slice.call(cur.attributes).forEach(function (x) {
      if (names[x.name]) return;
      cur.removeAttribute(x.name);
      changed = true;
    });
    var kids = Array.prototype.slice.call(next.childNodes);
    Array.prototype.slice.call(cur.childNodes).forEach(function (c, i) { if (sync(c, kids[i])) changed = true; });
    return changed;
  }

  // Notes each fitted text's style as drawn, before any fit changes it.
  function noteDrawn(node) { fitsIn(node).forEach(function (el) { el.__pdStyle = el.getAttribute('style'); }); }

  // A font loads when text first uses it, so a text fitted before its face came in was
  // measured with another: each face that comes in has every text fitted again.
  function refitOnFonts(doc, host) {
    if (host.__pdFonts || !doc || !doc.fonts || typeof doc.fonts.addEventListener !== 'function') return;
    host.__pdFonts = true;
    doc.fonts.addEventListener('loadingdone', function () { fit(host); });
  }

  function draw(doc, host, view) {
    var v = isObj(view) ? view : {};
    refitOnFonts(doc, host);
    var cls = 'pd' + (v.nobg ? ' pd-nobg' : '') + (v.glassBlur && !v.nobg ? ' pd-glass' : '');
    if (host.className !== cls) host.className = cls;
    if (v.visible === false) {
      host.textContent = '';
      return { width: 0 };
    }
    var bar = node(doc, 'div', 'pd-bar pd-' + v.mode);
    if (v.mode === 'popup' && v.popup) popup(doc, bar, v.popup);
    else if (v.mode === 'drive' && v.drive) drive(doc, bar, v.drive);
    else if (v.mode === 'pit' && v.pit) pit(doc, bar, v.pit);
    else if (v.mode === 'timing' && v.timing) timing(doc, bar, v.timing);
    if (v.note) bar.appendChild(node(doc, 'span', 'pd-note', v.note));
    noteDrawn(bar);
    var cur = host.childNodes.length === 1 ? host.firstChild : null;
    if (!cur || cur.className !== bar.className || cur.childNodes.length !== bar.childNodes.length) {
      host.textContent = '';
      host.appendChild(bar);
      fit(host);
      return { width: WIDTH };
    }
    // Row by row: the room of a text in a row depends on its neighbours, so a row that
    // changed is fitted again whole, and the other rows keep their fit.
    var rows = Array.prototype.slice.call(bar.childNodes);
    var refit = [];
    Array.prototype.slice.call(cur.childNodes).forEach(function (row, i) {
      var fresh = rows[i];
      if (sync(row, fresh)) refit = refit.concat(fitsIn(fresh.parentNode === cur ? fresh : row));
    });
    if (refit.length) fit(host, refit);
    return { width: WIDTH };
  }

  var PitDashRender = {
    draw: draw, fit: fit, cssVars: cssVars, setVars: Theme.setVars, textOf: textOf, MIN_FONT: MIN_FONT, WIDTH: WIDTH, HEIGHT: HEIGHT
  };

  root.PitDashRender = PitDashRender;
  if (typeof module === 'object' && module.exports) module.exports = PitDashRender;
})(typeof window !== 'undefined' ? window : globalThis);
