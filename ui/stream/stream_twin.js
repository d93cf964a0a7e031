// A page drawn again without being rebuilt: the new picture is drawn into a hidden twin
// of the page element, the two are compared node by node, and when only texts,
// tooltips, the fitting's zoom marks and styles differ those are copied onto the page's
// own nodes. Anything
// else (another element, another child count, a changed attribute, a style change on
// an element that is easing) asks for a rebuild, so no animation ever restarts.
// Pure DOM: it knows nothing of what the page draws.
(function (root) {
  'use strict';

  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  var KEEP = '__twinKeep';
  // Attributes copied in place: tooltips, and the zoom a fitting step measured and marked.
  var COPIED = ['title', 'data-zoom'];

  // A stand-in the twin's drawing puts where the page's node needs no new drawing: it
  // stands for the page's node at its place, which is kept as it is, or, given `as` (a
  // node of the twin drawn once for two places of the page), compared with that node.
  // A comment, so it is neither laid out nor fitted.
  function keep(doc, as) {
    var c = doc.createComment('');
    c[KEEP] = as || true;
    return c;
  }

  // The hidden holder beside the page element, made once per container: laid out like
  // the page (so the fitting steps measure the same) but never seen nor hit.
  function holder(container) {
    var doc = container.ownerDocument;
    var h = container.querySelector(':scope > [data-twin-holder]');
    if (h) return h;
    h = doc.createElement('div');
    h.setAttribute('data-twin-holder', '');
    h.style.cssText = 'position:absolute;left:0;top:0;visibility:hidden;pointer-events:none;background:transparent;';
    container.appendChild(h);
    return h;
  }

  // An empty twin of `page` (its tag, class and style) in the holder.
  function twinOf(page) {
    var h = holder(page.parentNode);
    while (h.firstChild) h.removeChild(h.firstChild);
    var t = page.cloneNode(false);
    t.removeAttribute('id');
    h.appendChild(t);
    return t;
  }

  function drop(twin) {
    if (twin && twin.parentNode) twin.parentNode.removeChild(twin);
  }

  // An element's inline style as name -> value, without the clock variables.
  function styleMap(el, skip) {
    var out = {};
    var st = el.style;
    for (var i = 0; i < st.length; i++) {
      var k = st[i];
      if (skip.indexOf(k) < 0) out[k] = st.getPropertyValue(k) + (st.getPropertyPriority(k) ? '!' : '');
    }
    return out;
  }

  function sameMap(a, b) {
    var ka = Object.keys(a);
    if (ka.length !== Object.keys(b).length) return false;
    for (var i = 0; i < ka.length; i++) if (a[ka[i]] !== b[ka[i]]) return false;
    return true;
  }

  // Attributes other than style and the copied ones (and the names in `skip`); false when
  // they differ in any way.
  function sameAttrs(a, b, skip) {
    function counted(name) { return name !== 'style' && COPIED.indexOf(name) < 0 && skip.indexOf(name) < 0; }
    var n = 0;
    for (var i = 0; i < a.attributes.length; i++) {
      var at = a.attributes[i];
      if (!counted(at.name)) continue;
      n++;
      if (!b.hasAttribute(at.name) || b.getAttribute(at.name) !== at.value) return false;
    }
    for (var j = 0; j < b.attributes.length; j++) if (counted(b.attributes[j].name)) n--;
    return n === 0;
  }

  // Any non-zero transition duration: a new value would start an easing.
  function easing(el) {
    var win = el.ownerDocument.defaultView;
    var d = win ? String(win.getComputedStyle(el).transitionDuration || '') : '';
    return d.split(',').some(function (s) {
      var v = parseFloat(s);
      return isNum(v) && v > 0;
    });
  }

  // The changes from `page` to `twin`: {texts, titles, styles}, or null for a rebuild;
  // titles holds [node, attribute, value] for every copied attribute.
  // The page element itself is compared too (but for its id, which the twin lacks).
  // clocks: the animation clock variables, never compared.
  function compare(page, twin, clocks) {
    var skip = clocks || [];
    var out = { texts: [], titles: [], styles: [] };
    function walk(a, b, attrSkip) {
      var k = b[KEEP];
      if (k) return k === true || walk(a, k, attrSkip);
      if (a.nodeType !== b.nodeType) return false;
      if (a.nodeType === 3 || a.nodeType === 8) {
        if (a.data !== b.data) out.texts.push([a, b.data]);
        return true;
      }
      if (a.nodeType !== 1) return true;
      if (a.tagName !== b.tagName || a.childNodes.length !== b.childNodes.length || !sameAttrs(a, b, attrSkip)) return false;
      COPIED.forEach(function (name) {
        if (a.getAttribute(name) !== b.getAttribute(name)) out.titles.push([a, name, b.getAttribute(name)]);
      });
      // Equal inline styles (the usual case) need no closer look.
      if (a.style.cssText !== b.style.cssText && !sameMap(styleMap(a, skip), styleMap(b, skip))) {
        if (easing(a)) return false;
        out.styles.push([a, b]);
      }
      for (var i = 0; i < a.childNodes.length; i++) {
        if (!walk(a.childNodes[i], b.childNodes[i], [])) return false;
      }
      return true;
    }
    return walk(page, twin, ['id']) ? out : null;
  }

  // Copies the recorded changes onto the page's nodes; a style keeps the element's own
  // clock values. Answers how many nodes were written.
  function apply(changes, clocks) {
    var skip = clocks || [];
    changes.texts.forEach(function (p) { p[0].data = p[1]; });
    changes.titles.forEach(function (p) {
      if (p[2] === null) p[0].removeAttribute(p[1]);
      else p[0].setAttribute(p[1], p[2]);
    });
    changes.styles.forEach(function (p) {
      var el = p[0];
      var own = skip.map(function (k) { return [k, el.style.getPropertyValue(k)]; });
      el.style.cssText = p[1].style.cssText;
      own.forEach(function (kv) {
        if (kv[1]) el.style.setProperty(kv[0], kv[1]);
        else el.style.removeProperty(kv[0]);
      });
    });
    return changes.texts.length + changes.titles.length + changes.styles.length;
  }

  var OmbrikStreamTwin = { holder: holder, twinOf: twinOf, drop: drop, keep: keep, compare: compare, apply: apply };

  root.OmbrikStreamTwin = OmbrikStreamTwin;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikStreamTwin;
})(typeof window !== 'undefined' ? window : globalThis);
