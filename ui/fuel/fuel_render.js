// Draws the Fuel Calculator's view into its panel: one size in every state, never
// clipped. What does not fit is made smaller or left out in a fixed order, and the
// fitting runs again on the next animation frame, once translated texts are in place.
//
// `draw(document, panel, view)` paints and answers the panel's width at zoom 1;
// `cssVars(colors, view)` gives the page's colour variables, `setVars(node, vars)`
// writes those that changed.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  var WIDTH = 460;
  var HDR_ZOOM = [1, 0.95, 0.9, 0.85];
  var NUM_MIN = 0.6;
  var OPT_MIN = 0.7;
  var ROW_MIN = 0.6;
  var LABEL_MIN = 0.7;
  var LINE_FIRST = [0.95, 0.9, 0.85];
  var LINE_MIN = 0.55;
  var STEP = 0.05;
  // Segments a pit line gives up, first to last.
  var DROP = ['opt-plus1', 'margin', 'in'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // An element with its text; the text as written is kept beside it, since what shows
  // may be its translation.
  function el(doc, tag, cls, text) {
    var e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) {
      e.textContent = String(text);
      e.__fuText = String(text);
    }
    return e;
  }

  function cssVars(colors, view) { return Theme.panelVars(colors, isObj(view) ? view.bgOpacity : null, 'fu'); }

  var written = typeof WeakMap === 'function' ? new WeakMap() : null;
  function setVars(node, vars) {
    if (!node || !node.style) return;
    var shown = written ? written.get(node) : null;
    if (!shown) {
      shown = {};
      if (written) written.set(node, shown);
    }
    Object.keys(vars).forEach(function (k) {
      if (shown[k] === vars[k]) return;
      node.style.setProperty(k, vars[k]);
      shown[k] = vars[k];
    });
  }

  // ---- the boxes ----

  function chip(doc, c, cls) {
    var n = el(doc, 'span', 'fu-chip' + (cls ? ' ' + cls : ''));
    n.setAttribute('data-chip', c.icon || '');
    n.appendChild(el(doc, 'span', 'fu-chip-l', c.label));
    n.appendChild(el(doc, 'span', 'fu-chip-v', c.value));
    return n;
  }

  function header(doc, s) {
    var box = el(doc, 'div', 'fu-hdr');
    box.setAttribute('aria-label', 'header');
    var chips = el(doc, 'div', 'fu-chips');
    var list = Array.isArray(s.hdr) ? s.hdr : [];
    list.forEach(function (c, i) {
      if (i === list.length - 1 && s.pitBy) chips.appendChild(chip(doc, s.pitBy, 'fu-pitby'));
      chips.appendChild(chip(doc, c));
    });
    box.appendChild(chips);
    return box;
  }

  function cell(doc, c) {
    var n = el(doc, 'div', 'fu-cell t-' + (c.tone || 'plain'));
    n.setAttribute('data-cell', c.id);
    n.appendChild(el(doc, 'div', 'fu-lab', c.label));
    var val = el(doc, 'div', 'fu-val');
    val.appendChild(el(doc, 'span', 'fu-num' + (c.word ? ' fu-word' : ''), c.value));
    if (c.unit && !c.word) val.appendChild(el(doc, 'span', 'fu-unit', c.unit));
    n.appendChild(val);
    if (Array.isArray(c.options)) {
      var opts = el(doc, 'div', 'fu-opts');
      c.options.forEach(function (o) {
        var r = el(doc, 'div', 'fu-opt' + (o.applied ? ' on' : ''));
        r.appendChild(el(doc, 'span', 'fu-ol', o.label));
        r.appendChild(el(doc, 'span', 'fu-ov', o.value));
        opts.appendChild(r);
      });
      n.appendChild(opts);
    }
    return n;
  }

  // The numbers row's column count and height, by its cells.
  function bigVars(big) {
    var withOpts = big.some(function (c) { return Array.isArray(c.options); });
    return { '--fu-cols': String(big.length >= 4 ? 4 : 3), '--fu-big-h': withOpts ? '78px' : '48px' };
  }

  function numbers(doc, s) {
    var box = el(doc, 'div', 'fu-big');
    box.setAttribute('aria-label', 'numbers');
    var big = Array.isArray(s.big) ? s.big : [];
    var vars = bigVars(big);
    Object.keys(vars).forEach(function (k) { box.style.setProperty(k, vars[k]); });
    big.forEach(function (c) { box.appendChild(cell(doc, c)); });
    return box;
  }

  function tankBar(doc, b) {
    var box = el(doc, 'div', 'fu-bar' + (b.low ? ' low' : ''));
    box.setAttribute('aria-label', 'tank');
    var fill = el(doc, 'div', 'fu-fill');
    fill.style.width = (Math.round(b.pct * 10) / 10) + '%';
    box.appendChild(fill);
    return box;
  }

  function table(doc, t) {
    var box = el(doc, 'div', 'fu-table');
    box.setAttribute('aria-label', 'table');
    box.appendChild(el(doc, 'span', 'fu-th', ''));
    t.cols.forEach(function (c) { box.appendChild(el(doc, 'span', 'fu-th', c)); });
    t.rows.forEach(function (r) {
      var label = el(doc, 'span', 'fu-td fu-rl', r.label);
      if (r.note) label.title = r.note;
      box.appendChild(label);
      box.appendChild(el(doc, 'span', 'fu-td', r.lapsLeft));
      box.appendChild(el(doc, 'span', 'fu-td', r.add));
      box.appendChild(el(doc, 'span', 'fu-td' + (r.short ? ' fu-short' : ''), r.atFinish));
    });
    return box;
  }

  function refills(doc, r) {
    var box = el(doc, 'div', 'fu-refills' + (r.grid ? ' grid' : ''));
    box.setAttribute('aria-label', 'refills');
    r.entries.forEach(function (e) {
      var n = el(doc, 'div', 'fu-re' + (e.applied ? ' on' : ''));
      var top = el(doc, 'span', 'fu-re1');
      top.appendChild(el(doc, 'span', 'fu-rel', e.label));
      top.appendChild(space(doc));
      top.appendChild(el(doc, 'span', 'fu-rea', e.amount));
      var low = el(doc, 'span', 'fu-re2');
      if (e.note) low.appendChild(el(doc, 'span', 'fu-ren', e.note + ' '));
      low.appendChild(el(doc, 'span', 'fu-ref', e.forLaps));
      low.appendChild(el(doc, 'span', 'fu-ref', ' \u00b7 '));
      low.appendChild(el(doc, 'span', 'fu-ref', e.finish));
      n.appendChild(top);
      n.appendChild(space(doc));
      n.appendChild(low);
      box.appendChild(n);
    });
    box.appendChild(el(doc, 'div', 'fu-tank', r.tank));
    return box;
  }

  function space(doc) { return doc.createTextNode(' '); }

  function line(doc, l) {
    var box = el(doc, 'div', 'fu-line k-' + (l.kind || 'info'));
    box.setAttribute('aria-label', 'line');
    var lz = el(doc, 'div', 'fu-lz');
    if (l.call) {
      lz.appendChild(el(doc, 'span', 'fu-call', l.call));
      var d = el(doc, 'span', 'fu-detail', l.detail);
      if (l.short) {
        d.setAttribute('data-long', l.detail);
        d.setAttribute('data-short', l.short);
      }
      lz.appendChild(d);
      if (l.tip) lz.appendChild(el(doc, 'span', 'fu-tip', l.tip));
    } else {
      if (l.title) lz.appendChild(el(doc, 'span', 'fu-title', l.title));
      if (l.detail) lz.appendChild(el(doc, 'span', 'fu-detail', l.detail));
      (Array.isArray(l.segs) ? l.segs : []).forEach(function (s) {
        var drop = s.cls === 'margin' ? 'margin' : s.cls === 'in' ? 'in' : s.label === '+1 lap' ? 'opt-plus1' : '';
        var n = el(doc, 'span', 'fu-seg' + (s.cls ? ' ' + s.cls : ''));
        if (drop) n.setAttribute('data-drop', drop);
        n.appendChild(el(doc, 'span', 'fu-sl', s.label));
        if (s.value) n.appendChild(el(doc, 'span', 'fu-sv', s.value));
        lz.appendChild(n);
      });
    }
    box.appendChild(lz);
    return box;
  }

  // ---- fitting ----

  // The parts that are fitted, each on its own: their room is fixed by the panel's
  // layout, so one part's fit never depends on another's.
  var UNITS = '.fu-chips, .fu-lab, .fu-val, .fu-opt, .fu-refills, .fu-lz';

  function over(n) { return n.scrollWidth > n.clientWidth + 0.5; }

  // `node` and the elements in it that match `sel`.
  function within(node, sel) {
    var out = Array.prototype.slice.call(node.querySelectorAll(sel));
    if (node.matches(sel)) out.unshift(node);
    return out;
  }

  // Sets `name` on `node` from 1 - 0.05 down by 0.05 to `min` until `fits()`; answers
  // whether it fit. Only called for what does not fit at full size.
  function shrink(node, name, min, fits) {
    for (var z = 1 - STEP; z >= min - 1e-9; z -= STEP) {
      node.style.setProperty(name, String(Math.round(z * 100) / 100));
      if (fits()) return true;
    }
    return false;
  }

  function fitHeader(chips) {
    var pit = chips.querySelector('.fu-pitby');
    function zoomed() {
      for (var i = 1; i < HDR_ZOOM.length; i++) {
        chips.style.fontSize = 'calc(13px * var(--fs) * ' + HDR_ZOOM[i] + ')';
        if (!over(chips)) return true;
      }
      return false;
    }
    if (zoomed() || !pit) return;
    chips.style.fontSize = '';
    pit.classList.add('fu-hide');
    if (over(chips)) zoomed();
  }

  // A number's label (longer in some languages) is made smaller until it fits its cell.
  function fitLabel(lab) {
    shrink(lab, '--fb', LABEL_MIN, function () { return !over(lab); });
  }

  function fitNumber(val) {
    var num = val.querySelector('.fu-num');
    if (num && !num.classList.contains('fu-word')) shrink(num, '--fz', NUM_MIN, function () { return !over(val); });
  }

  function optionOver(opt) {
    var ol = opt.querySelector('.fu-ol');
    return over(opt) || !!(ol && over(ol));
  }

  function fitOption(opt) {
    var fits = function () { return !optionOver(opt); };
    if (shrink(opt, '--fa', OPT_MIN, fits)) return;
    // The label then gives way, and at its smallest is cut with an ellipsis.
    if (opt.querySelector('.fu-ol')) shrink(opt, '--fl', OPT_MIN, fits);
  }

  // A refill's second line cuts itself: it is looked at too.
  function rowsOver(rows) { return over(rows) || Array.prototype.some.call(rows.querySelectorAll('*'), over); }

  function fitRows(rows) {
    shrink(rows, '--fr', ROW_MIN, function () { return !rowsOver(rows); });
  }

  // The line's room: its box less the box's padding.
  function lineRoom(lz) {
    var box = lz.parentNode;
    return box.clientWidth - padX(box) + 0.5;
  }

  function lineOver(lz) { return lz.scrollWidth > lineRoom(lz); }

  function fitLine(lz) {
    var box = lz.parentNode;
    var detail = lz.querySelector('.fu-detail[data-long]');
    var room = lineRoom(lz);
    function set(z) { lz.style.fontSize = 'calc(13px * var(--fs) * ' + z + ')'; }
    function fits() { return lz.scrollWidth <= room; }
    var isCall = !!lz.querySelector('.fu-call');
    if (isCall && box.classList.contains('k-extra')) {
      var tip = lz.querySelector('.fu-tip');
      if (tip) {
        tip.classList.add('fu-hide');
        if (fits()) return;
      }
      if (detail) {
        detail.textContent = detail.getAttribute('data-short');
        detail.__fuText = detail.getAttribute('data-short');
        if (fits()) return;
      }
    }
    var z = 1;
    for (var i = 0; i < LINE_FIRST.length; i++) {
      z = LINE_FIRST[i];
      set(z);
      if (fits()) return;
    }
    if (!isCall) {
      for (var d = 0; d < DROP.length; d++) {
        var seg = lz.querySelector('[data-drop="' + DROP[d] + '"]');
        if (!seg) continue;
        seg.classList.add('fu-hide');
        if (fits()) return;
      }
    }
    for (z = LINE_FIRST[LINE_FIRST.length - 1] - STEP; z >= LINE_MIN - 1e-9; z -= STEP) {
      set(Math.round(z * 100) / 100);
      if (fits()) return;
    }
  }

  function padX(n) {
    var win = n.ownerDocument.defaultView;
    var cs = win && win.getComputedStyle ? win.getComputedStyle(n) : null;
    return cs ? (parseFloat(cs.paddingLeft) || 0) + (parseFloat(cs.paddingRight) || 0) : 0;
  }

  // How each kind of part is measured and made smaller.
  var KINDS = [
    ['fu-chips', over, fitHeader],
    ['fu-lab', over, fitLabel],
    ['fu-val', over, fitNumber],
    ['fu-opt', optionOver, fitOption],
    ['fu-refills', rowsOver, fitRows],
    ['fu-lz', lineOver, fitLine]
  ];
  function kindOf(unit) {
    for (var i = 0; i < KINDS.length; i++) if (unit.classList.contains(KINDS[i][0])) return KINDS[i];
    return null;
  }

  // Puts one part back at its full size, as drawn.
  function unfitUnit(u) {
    within(u, '.fu-hide').forEach(function (n) { n.classList.remove('fu-hide'); });
    within(u, '.fu-detail[data-long]').forEach(function (n) {
      if (n.__fuText !== n.getAttribute('data-long')) {
        n.textContent = n.getAttribute('data-long');
        n.__fuText = n.getAttribute('data-long');
      }
    });
    if (u.style.fontSize) u.style.fontSize = '';
    within(u, '.fu-lab, .fu-num, .fu-opt, .fu-refills').forEach(function (n) {
      ['--fb', '--fz', '--fa', '--fl', '--fr'].forEach(function (k) { if (n.style.getPropertyValue(k)) n.style.removeProperty(k); });
    });
  }

  // Puts every part back at its full size, to be fitted again.
  function unfit(panel) {
    Array.prototype.forEach.call(panel.querySelectorAll(UNITS), function (u) {
      unfitUnit(u);
      u.__fuFit = null;
    });
  }

  // Fits the parts whose text changed since they were last fitted (a part drawn again
  // counts as changed): each is put back at its full size, all of them are measured at
  // once, and only what does not fit is then made smaller. A part that did not change
  // keeps its fit and costs nothing, so a frame that changes a few numbers lays the
  // panel out once.
  function fit(panel) {
    var units = Array.prototype.filter.call(panel.querySelectorAll(UNITS), function (u) {
      return u.__fuFit !== u.textContent;
    });
    if (!units.length) return;
    units.forEach(unfitUnit);
    units.filter(function (u) {
      var k = kindOf(u);
      return k && k[1](u);
    }).forEach(function (u) { kindOf(u)[2](u); });
    units.forEach(function (u) { u.__fuFit = u.textContent; });
  }

  // Texts are translated after they are written, so the fitting is done again on the
  // next frame; only the last such call for a panel runs.
  var later = typeof WeakMap === 'function' ? new WeakMap() : null;
  function refitSoon(panel) {
    var doc = panel.ownerDocument;
    // Text measured before a font came in (a font loads when text first uses it) is
    // measured again when one has.
    if (doc && doc.fonts && typeof doc.fonts.addEventListener === 'function' && !panel.__fuFonts) {
      panel.__fuFonts = true;
      doc.fonts.addEventListener('loadingdone', function () {
        unfit(panel);
        fit(panel);
      });
    }
    var win = doc && doc.defaultView;
    if (!win || typeof win.requestAnimationFrame !== 'function' || !later) return;
    var id = (later.get(panel) || 0) + 1;
    later.set(panel, id);
    win.requestAnimationFrame(function () {
      if (later.get(panel) !== id || panel.isConnected === false) return;
      fit(panel);
    });
  }

  // Lays `next` (a fresh drawing) over `cur` (the one on screen): where both have the
  // same element with the same number of children, only classes, inline styles,
  // attributes and texts that differ are written, so a frame that changes a few numbers
  // restyles only those.
  function sync(cur, next) {
    if (cur.nodeType === 3 || next.nodeType === 3) {
      if (cur.nodeType === next.nodeType) {
        if (cur.nodeValue !== next.nodeValue) cur.nodeValue = next.nodeValue;
        return cur;
      }
      cur.parentNode.replaceChild(next, cur);
      return next;
    }
    if (cur.tagName !== next.tagName || cur.childNodes.length !== next.childNodes.length) {
      cur.parentNode.replaceChild(next, cur);
      return next;
    }
    var names = {};
    Array.prototype.forEach.call(next.attributes, function (a) {
      names[a.name] = true;
      if (cur.getAttribute(a.name) !== a.value) cur.setAttribute(a.name, a.value);
    });
    Array.prototype.slice.call(cur.attributes).forEach(function (a) {
      if (!names[a.name]) cur.removeAttribute(a.name);
    });
    if (next.__fuText !== undefined) {
      // A text is compared as written, not as shown: a translated one stays as it is.
      if (cur.__fuText !== next.__fuText) {
        cur.textContent = next.__fuText;
        cur.__fuText = next.__fuText;
      }
      return cur;
    }
    var kids = Array.prototype.slice.call(next.childNodes);
    Array.prototype.slice.call(cur.childNodes).forEach(function (c, i) { sync(c, kids[i]); });
    return cur;
  }

  // ---- drawing ----

  // Each box (and each number cell) is kept with the data it was drawn from; a frame
  // draws again only those whose data changed, and those are fitted again.
  function keyOf(data) { return JSON.stringify(data === undefined ? null : data); }

  function keyed(n, slot, key) {
    n.__fuSlot = slot;
    n.__fuKey = key;
    return n;
  }

  // `cur` brought to `next`, a fresh drawing of its new data; its parts to be fitted again.
  function redraw(cur, next) {
    var n = sync(cur, next);
    n.__fuSlot = next.__fuSlot;
    n.__fuKey = next.__fuKey;
    within(n, UNITS).forEach(function (u) { u.__fuFit = null; });
    return n;
  }

  function numbersBox(doc, s) {
    var box = numbers(doc, s);
    Array.prototype.forEach.call(box.children, function (n, i) { n.__fuKey = keyOf(s.big[i]); });
    return box;
  }

  // The numbers row cell by cell, so a frame that changes the fuel in the tank leaves the
  // other cells (and their fit) alone.
  function updateNumbers(doc, cur, p, s) {
    var big = Array.isArray(s.big) ? s.big : [];
    if (cur.children.length !== big.length) return redraw(cur, keyed(numbersBox(doc, s), p.slot, p.key));
    var vars = bigVars(big);
    Object.keys(vars).forEach(function (k) {
      if (cur.style.getPropertyValue(k) !== vars[k]) cur.style.setProperty(k, vars[k]);
    });
    big.forEach(function (c, i) {
      var key = keyOf(c);
      var old = cur.children[i];
      if (old.__fuKey === key) return;
      var n = cell(doc, c);
      n.__fuKey = key;
      redraw(old, n);
    });
    cur.__fuKey = p.key;
    return cur;
  }

  // The panel's boxes in order: their slot, the data each is drawn from and its drawing.
  function parts(v) {
    var s = isObj(v.strip) ? v.strip : {};
    var out = [
      { slot: 'hdr', data: [s.hdr, s.pitBy], make: function (doc) { return header(doc, s); } },
      { slot: 'big', data: s.big, make: function (doc) { return numbersBox(doc, s); },
        update: function (doc, cur, p) { return updateNumbers(doc, cur, p, s); } }
    ];
    if (isObj(s.bar)) out.push({ slot: 'bar', data: s.bar, make: function (doc) { return tankBar(doc, s.bar); } });
    if (isObj(s.table)) out.push({ slot: 'table', data: s.table, make: function (doc) { return table(doc, s.table); } });
    if (isObj(s.refills)) out.push({ slot: 'refills', data: s.refills, make: function (doc) { return refills(doc, s.refills); } });
    var l = isObj(s.line) ? s.line : {};
    out.push({ slot: 'line', data: l, make: function (doc) { return line(doc, l); } });
    out.forEach(function (p) { p.key = keyOf(p.data); });
    return out;
  }

  function draw(doc, panel, view) {
    var v = isObj(view) ? view : {};
    panel.classList.add('fu-panel');
    panel.classList.toggle('fu-nobg', !!v.nobg);
    panel.classList.toggle('fu-compact', v.compact_v2 !== false);
    var fs = String(isNum(v.textScale) ? v.textScale : 1);
    if (panel.style.getPropertyValue('--fs') !== fs) {
      panel.style.setProperty('--fs', fs);
      // A new text size changes every part's room.
      unfit(panel);
    }
    var list = parts(v);
    var kids = Array.prototype.slice.call(panel.children);
    var same = kids.length === list.length && list.every(function (p, i) { return kids[i].__fuSlot === p.slot; });
    if (same) {
      list.forEach(function (p, i) {
        var cur = kids[i];
        if (cur.__fuKey === p.key) return;
        if (p.update) p.update(doc, cur, p);
        else redraw(cur, keyed(p.make(doc), p.slot, p.key));
      });
    } else {
      while (panel.firstChild) panel.removeChild(panel.firstChild);
      list.forEach(function (p) { panel.appendChild(keyed(p.make(doc), p.slot, p.key)); });
    }
    fit(panel);
    refitSoon(panel);
    return { width: WIDTH * (isNum(v.textScale) ? v.textScale : 1) };
  }

  // "name@left,top_WxH" per box, for the layout note.
  function boxes(panel) {
    return Array.prototype.map.call(panel.children, function (n) {
      var r = n.getBoundingClientRect();
      var name = (n.getAttribute('aria-label') || n.classList[0] || 'box').replace(/[^A-Za-z0-9_-]/g, '_');
      return name + '@' + Math.round(r.left) + ',' + Math.round(r.top) + '_' + Math.round(r.width) + 'x' + Math.round(r.height);
    });
  }

  var FuelRender = { WIDTH: WIDTH, draw: draw, fit: fit, unfit: unfit, cssVars: cssVars, setVars: setVars, boxes: boxes };

  root.FuelRender = FuelRender;
  if (typeof module === 'object' && module.exports) module.exports = FuelRender;
})(typeof window !== 'undefined' ? window : globalThis);
