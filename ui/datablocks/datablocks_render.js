// Draws one data block: built once, then only the texts that changed are written (an
// idle block costs no page work), and the size only when it changed. The inner box keeps
// the style's base size and is scaled, so text and box grow together.
//
// `create(document, container)` -> {update(view, zoom) -> number of writes, node(), clear()};
// `draw(document, panel, view)` for a preview that is drawn anew each time.
(function (root) {
  'use strict';

  var Fields = root.OmbrikFields || require('../runtime/fields_shared.js');

  var SVG_NS = 'http://www.w3.org/2000/svg';
  var SEP = ' \u00b7 ';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // The CSS variables of a block's colours.
  function colorVars(c) {
    var o = isObj(c) ? c : {};
    var out = {};
    [['value', '--db-value'], ['label', '--db-label'], ['accent', '--db-accent'],
      ['faster', '--db-faster'], ['slower', '--db-slower']].forEach(function (p) {
      if (typeof o[p[0]] === 'string' && o[p[0]]) out[p[1]] = o[p[0]];
    });
    var m = typeof o.bg === 'string' ? /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(o.bg) : null;
    var a = isNum(o.bg_opacity) ? Math.max(0, Math.min(100, o.bg_opacity)) / 100 : 0.6;
    // The engine has no colour mixing in CSS: the background is written with its opacity.
    if (m) out['--db-bg'] = 'rgba(' + parseInt(m[1], 16) + ',' + parseInt(m[2], 16) + ',' + parseInt(m[3], 16) + ',' + a + ')';
    return out;
  }

  // One of the field icons as a stroke drawing.
  function icon(doc, name) {
    var svg = doc.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 14 14');
    svg.setAttribute('class', 'db-icon');
    var path = doc.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', Fields.ICONS[name] || Fields.ICONS.System);
    svg.appendChild(path);
    return svg;
  }

  function el(doc, tag, cls) {
    var e = doc.createElement(tag);
    if (cls) e.className = cls;
    return e;
  }

  // The least text size a value is shrunk to (in the block's own pixels, before its zoom);
  // below that it is cut.
  var MIN_PX = 8;
  var FIT_GAP = 6;

  // The width a block's value may take: the box inside its padding, less the label beside
  // it in a chip (its whole width, so the label is never the one cut).
  function valueRoom(win, p) {
    var cs = win.getComputedStyle(p.inner);
    var room = p.inner.clientWidth - (parseFloat(cs.paddingLeft) || 0) - (parseFloat(cs.paddingRight) || 0);
    // The label may be squeezed already: its own full width counts.
    if (p.row && p.head.parentNode === p.inner) room -= p.head.scrollWidth - p.label.clientWidth + p.label.scrollWidth + FIT_GAP;
    return room;
  }

  // Shrinks the value's text from `size` until the whole value fits `room` (what does not
  // shrink with the text, the unit and the gaps beside it, the tag's padding, is taken off
  // its room; a few rounds settle it). Answers the size reached.
  function shrink(p, room, size, least) {
    var t = p.text;
    for (var i = 0; i < 3 && size > least && p.val.scrollWidth > room + 0.5; i++) {
      var want = room - (p.val.scrollWidth - t.offsetWidth);
      if (!(want > 0 && t.offsetWidth > 0)) break;
      size = Math.max(least, size * want / t.offsetWidth);
      t.style.fontSize = size.toFixed(2) + 'px';
    }
    return size;
  }

  // Shrinks the value's text until the whole value fits its tile (a long flag word, or its
  // Spanish form). Words that do not fit a chip's line even at the least size take two
  // lines of it, so that neither they nor the label beside them are cut. Measured from the
  // text's own size each time, so a fit that changes nothing leaves the page alone.
  function fitValue(win, p) {
    var t = p.text;
    var was = t.style.fontSize;
    var wasTwo = t.classList.contains('db-two');
    t.style.fontSize = '';
    t.classList.remove('db-two');
    var room = valueRoom(win, p);
    var base = parseFloat(win.getComputedStyle(t).fontSize) || 0;
    var least = Math.min(base, MIN_PX);
    var size = base > 0 ? shrink(p, room, base, least) : base;
    if (p.row && base > 0 && p.val.scrollWidth > room + 0.5 && /\S\s+\S/.test(t.textContent)) {
      t.classList.add('db-two');
      t.style.fontSize = '';
      size = shrink(p, room, base, least);
      var high = p.inner.clientHeight;
      for (var i = 0; i < 3 && size > least && t.offsetHeight > high + 0.5; i++) {
        size = Math.max(least, size * high / t.offsetHeight);
        t.style.fontSize = size.toFixed(2) + 'px';
      }
    }
    if (size === base) t.style.fontSize = '';
    return t.style.fontSize !== was || t.classList.contains('db-two') !== wasTwo;
  }

  function create(doc, container) {
    var node = null;
    var parts = null;
    var shown = {};
    var watch = null;
    var win = doc && doc.defaultView;

    function build(v) {
      node = el(doc, 'div', 'db db-' + v.style);
      var inner = el(doc, 'div', 'db-in');
      var head = el(doc, 'div', 'db-head');
      var val = el(doc, 'div', 'db-val');
      var text = el(doc, 'span', 'db-text');
      var unit = el(doc, 'span', 'db-unit');
      var of = el(doc, 'span', 'db-of');
      var second = el(doc, 'span', 'db-second');
      var secondText = el(doc, 'span', '');
      var secondUnit = el(doc, 'span', '');
      var label = el(doc, 'span', 'db-label');
      if (v.icon) head.appendChild(icon(doc, v.icon));
      head.appendChild(label);
      // Values from the feed are drawn as they are; the registry's own words (a unit such
      // as "laps" among them) are translated.
      if (!v.words) text.setAttribute('data-noi18n', '');
      secondText.setAttribute('data-noi18n', '');
      second.appendChild(secondText);
      second.appendChild(secondUnit);
      val.appendChild(text);
      val.appendChild(unit);
      val.appendChild(of);
      val.appendChild(second);
      if (v.style !== 'value' && (v.icon || v.label)) inner.appendChild(head);
      inner.appendChild(val);
      node.appendChild(inner);
      container.appendChild(node);
      parts = { inner: inner, head: head, val: val, text: text, unit: unit, of: of, second: second, secondText: secondText,
        secondUnit: secondUnit, label: label,
        row: v.style === 'chip' };
      shown = { look: [v.style, v.icon, !!v.label, v.words].join('|') };
      // The value is fitted again whenever it, a part beside it or the label changes width for a
      // reason of the page's (a language switch translating the words, a font arriving),
      // on the next frame: a size changed while the observer reports is a loop to it.
      if (win && typeof win.ResizeObserver === 'function' && typeof win.requestAnimationFrame === 'function') {
        var p = parts;
        var due = false;
        watch = new win.ResizeObserver(function () {
          if (due) return;
          due = true;
          win.requestAnimationFrame(function () {
            due = false;
            if (parts === p) fitValue(win, p);
          });
        });
        [text, unit, of, second, head].forEach(function (n) { watch.observe(n); });
      }
    }

    // After a new value or label, once the page's translation of it has run (its observer's
    // turn comes first), before the frame is drawn.
    function fitSoon() {
      var p = parts;
      if (!win || !p) return;
      Promise.resolve().then(function () { if (parts === p) fitValue(win, p); });
    }

    // A set of words is written one word to a text node, so each is translated alone.
    function setText(v) {
      var t = parts.text;
      while (t.firstChild) t.removeChild(t.firstChild);
      var pieces = v.words ? String(v.text).split(SEP) : [String(v.text)];
      pieces.forEach(function (p, i) {
        if (i > 0) t.appendChild(doc.createTextNode(SEP));
        t.appendChild(doc.createTextNode(p));
      });
    }

    function write(key, value, fn) {
      if (shown[key] === value) return 0;
      shown[key] = value;
      fn(value);
      return 1;
    }

    function update(v, zoom) {
      if (!isObj(v)) {
        clear();
        return 0;
      }
      var look = [v.style, v.icon, !!v.label, v.words].join('|');
      if (node && shown.look !== look) clear();
      var writes = 0;
      if (!node) {
        build(v);
        writes++;
      }
      var z = (isNum(v.pct) ? v.pct : 100) / 100 * (isNum(zoom) && zoom > 0 ? zoom : 1);
      writes += write('size', [v.w, v.h, z].join('x'), function () {
        parts.inner.style.transform = 'scale(' + z + ')';
        node.style.width = Math.round(v.w * (isNum(zoom) && zoom > 0 ? zoom : 1)) + 'px';
        node.style.height = Math.round(v.h * (isNum(zoom) && zoom > 0 ? zoom : 1)) + 'px';
      });
      writes += write('text', v.text, function () { setText(v); });
      writes += write('unit', v.unit || '', function (s) { parts.unit.textContent = s; });
      writes += write('of', v.of || '', function (s) { parts.of.textContent = s; });
      var second = v.second ? [v.second.text, v.second.unit ? ' ' + v.second.unit : ''] : ['', ''];
      writes += write('second', second.join(''), function () {
        parts.secondText.textContent = second[0];
        parts.secondUnit.textContent = second[1];
      });
      writes += write('label', v.label || '', function (s) { parts.label.textContent = s; });
      writes += write('hot', v.hot || '', function (h) {
        node.classList.toggle('db-accent', h === 'accent');
        parts.val.className = 'db-val' + (h && h !== 'accent' ? ' db-' + (/^(tyre|flag)_/.test(h) ? 'tag db-' : '') + h.replace(/_/g, '-') : '');
      });
      writes += write('empty', v.empty === true, function (e) { node.classList.toggle('db-empty', e); });
      writes += write('known', v.known !== false, function (k) { node.classList.toggle('db-unknown', !k); });
      if (writes > 0) fitSoon();
      return writes;
    }

    function clear() {
      if (watch) watch.disconnect();
      watch = null;
      if (node && node.parentNode) node.parentNode.removeChild(node);
      node = null;
      parts = null;
      shown = {};
    }

    return { update: update, node: function () { return node; }, clear: clear };
  }

  // One block drawn afresh into a panel, as the settings previews draw it (the view is
  // a block window's: `block` and `pillShape`). Answers the drawn width.
  function draw(doc, panel, view) {
    var v = isObj(view) ? view : {};
    panel.classList.toggle('ombrik-pill-square', v.pillShape === 'square');
    var r = create(doc, panel);
    r.update(v.block, 1);
    var n = r.node();
    return { width: n ? n.getBoundingClientRect().width : 0 };
  }

  var DataBlocksRender = { create: create, draw: draw, colorVars: colorVars, vars: colorVars, icon: icon };

  root.DataBlocksRender = DataBlocksRender;
  if (typeof module === 'object' && module.exports) module.exports = DataBlocksRender;
})(typeof window !== 'undefined' ? window : globalThis);
