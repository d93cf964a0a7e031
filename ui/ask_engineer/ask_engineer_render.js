// Draws the Engineer: the round badge while nothing is asked, else the 580 px bar in a
// frame whose border is the flag's colour, the same height in every state. The bar grows
// in from the badge by a transform of the bar alone, so the panel's box (what the window
// is fitted to) is always the full one. Texts are set as text, never as markup. A draw
// of the same shape changes only what differs, and the level bar is repainted in place
// between draws, so a redraw lays out and paints only what moved.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  var WIDTH = 580;
  var SVG = 'http://www.w3.org/2000/svg';
  var HEADSET = 'M4 13v-1a8 8 0 0 1 16 0v1M4 13h3v6H5a1 1 0 0 1-1-1zM20 13h-3v6h2a1 1 0 0 0 1-1zM17 19c0 1.5-2 2.5-5 2.5';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function node(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined && text !== null) n.textContent = String(text);
    return n;
  }

  function cssVars(colors, view) { return Theme.panelVars(colors, isObj(view) ? view.bgOpacity : null, 'ae'); }

  function headset(doc) {
    var svg = doc.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('class', 'ae-mark');
    var p = doc.createElementNS(SVG, 'path');
    p.setAttribute('d', HEADSET);
    svg.appendChild(p);
    return svg;
  }

  function dot(doc, d) { return node(doc, 'span', 'ae-dot' + (d && d.on ? ' ae-dot-on' : '')); }

  function badge(doc, v) {
    var b = node(doc, 'div', 'ae-badge');
    b.appendChild(headset(doc));
    b.appendChild(dot(doc, v.dot));
    var label = node(doc, 'div', 'ae-badge-label', v.text);
    var wrap = node(doc, 'div', 'ae-idle');
    wrap.appendChild(b);
    wrap.appendChild(label);
    return wrap;
  }

  function header(doc, v) {
    var h = node(doc, 'div', 'ae-head');
    h.appendChild(node(doc, 'span', 'ae-eng', v.head.eng));
    h.appendChild(node(doc, 'span', 'ae-state', v.head.state));
    var cloud = node(doc, 'span', 'ae-cloud');
    cloud.appendChild(dot(doc, v.dot));
    cloud.appendChild(node(doc, 'span', 'ae-dot-label', v.dot.label));
    cloud.appendChild(node(doc, 'span', 'ae-dot-sub', v.dot.sub));
    h.appendChild(cloud);
    if (v.chip) h.appendChild(node(doc, 'span', 'ae-chip', v.chip));
    var flag = node(doc, 'span', 'ae-flag');
    flag.appendChild(node(doc, 'span', 'ae-flag-label', v.head.flag));
    flag.appendChild(node(doc, 'span', 'ae-swatch ae-f-' + v.head.flagKey));
    flag.appendChild(node(doc, 'span', 'ae-flag-name', v.head.flagName));
    h.appendChild(flag);
    return h;
  }

  function levelBar(doc, level) {
    var l = node(doc, 'div', 'ae-level');
    var track = node(doc, 'div', 'ae-lvl-track');
    track.appendChild(node(doc, 'div', 'ae-lvl-fill'));
    track.appendChild(node(doc, 'div', 'ae-lvl-peak'));
    l.appendChild(track);
    l.appendChild(node(doc, 'span', 'ae-lvl-text'));
    paintLevel(l, level);
    return l;
  }

  function setStyle(n, prop, value) {
    if (n && n.style[prop] !== value) n.style[prop] = value;
  }

  function paintLevel(l, level) {
    var lv = isObj(level) ? level : { width: 0, peak: 0, zone: 'quiet', text: '-- dB' };
    // The meter is painted about 15 times a second while listening, mostly with the same
    // level: a level already shown touches nothing. The mark is an attribute, so a redraw
    // that brings the drawn bar up to date brings it along.
    var key = lv.zone + '|' + lv.width + '|' + lv.peak + '|' + lv.text;
    if (l.getAttribute('data-level') === key) return;
    l.setAttribute('data-level', key);
    var cls = 'ae-level ae-z-' + lv.zone;
    if (l.className !== cls) l.className = cls;
    setStyle(l.querySelector('.ae-lvl-fill'), 'width', lv.width + '%');
    setStyle(l.querySelector('.ae-lvl-peak'), 'left', lv.peak + '%');
    var text = l.querySelector('.ae-lvl-text');
    if (text && text.textContent !== lv.text) text.textContent = lv.text;
  }

  // The level between draws (about 15 times a second while listening).
  function level(host, lv) {
    var l = host && host.querySelector ? host.querySelector('.ae-level') : null;
    if (l) paintLevel(l, lv);
  }

  function body(doc, v) {
    var b = node(doc, 'div', 'ae-body');
    if (v.unavailable) {
      b.appendChild(node(doc, 'div', 'ae-un-title', v.unavailable.title));
      b.appendChild(node(doc, 'div', 'ae-un-sub', v.unavailable.sub));
      b.appendChild(node(doc, 'div', 'ae-un-line', v.unavailable.a));
      b.appendChild(node(doc, 'div', 'ae-un-line', v.unavailable.b));
      return b;
    }
    b.appendChild(node(doc, 'div', 'ae-question', v.question));
    b.appendChild(node(doc, 'div', 'ae-text', v.text));
    var pills = node(doc, 'div', 'ae-pills');
    v.pills.forEach(function (p) { pills.appendChild(node(doc, 'span', 'ae-pill', p)); });
    b.appendChild(pills);
    if (v.levelSlot) b.appendChild(levelBar(doc, v.level));
    return b;
  }

  function footer(doc, v) {
    var f = node(doc, 'div', 'ae-foot');
    v.foot.forEach(function (c) {
      var cell = node(doc, 'div', 'ae-cell');
      cell.appendChild(node(doc, 'span', 'ae-cell-label', c.label));
      cell.appendChild(node(doc, 'span', 'ae-cell-value', c.value));
      f.appendChild(cell);
    });
    return f;
  }

  function bar(doc, v, grow) {
    var frame = node(doc, 'div', 'ae-frame ae-b-' + v.head.flagKey + (grow ? ' ae-grow' : '') + (v.closing ? ' ae-shrink' : ''));
    var panel = node(doc, 'div', 'ae-bar');
    panel.appendChild(header(doc, v));
    panel.appendChild(body(doc, v));
    panel.appendChild(footer(doc, v));
    frame.appendChild(panel);
    return frame;
  }

  function syncAttributes(old, next) {
    var i;
    for (i = old.attributes.length - 1; i >= 0; i--) {
      if (!next.hasAttribute(old.attributes[i].name)) old.removeAttribute(old.attributes[i].name);
    }
    for (i = 0; i < next.attributes.length; i++) {
      var a = next.attributes[i];
      if (old.getAttribute(a.name) !== a.value) old.setAttribute(a.name, a.value);
    }
  }

  // Makes the drawn node match a freshly built one, touching only what differs.
  function morph(old, next) {
    if (old.nodeType !== next.nodeType || old.nodeName !== next.nodeName) {
      old.parentNode.replaceChild(next, old);
      return;
    }
    if (old.nodeType !== 1) {
      if (old.nodeValue !== next.nodeValue) old.nodeValue = next.nodeValue;
      return;
    }
    syncAttributes(old, next);
    var a = old.firstChild;
    var b = next.firstChild;
    while (b) {
      var nextB = b.nextSibling;
      if (a) {
        var nextA = a.nextSibling;
        morph(a, b);
        a = nextA;
      } else {
        old.appendChild(b);
      }
      b = nextB;
    }
    while (a) {
      var after = a.nextSibling;
      old.removeChild(a);
      a = after;
    }
  }

  // The drawn width at zoom 1.
  function draw(doc, host, view) {
    var v = isObj(view) ? view : {};
    var cls = 'ae' + (v.nobg ? ' ae-nobg' : '') + (v.glassBlur && !v.nobg && !v.idle ? ' ae-glass' : '');
    if (host.className !== cls) host.className = cls;
    if (v.visible === false) {
      host.textContent = '';
      host.__aeBar = false;
      return { width: 0 };
    }
    var isBar = !v.idle || v.closing === true;
    // The bar grows in only when it opens from the badge (or from nothing).
    var grow = isBar && !host.__aeBar;
    var next = isBar ? bar(doc, v, grow) : badge(doc, v);
    var drawn = host.firstChild;
    if (drawn && !drawn.nextSibling && host.__aeBar === isBar) {
      morph(drawn, next);
    } else {
      host.textContent = '';
      host.appendChild(next);
    }
    host.__aeBar = isBar;
    return { width: isBar ? WIDTH : 0 };
  }

  var AskEngineerRender = { draw: draw, level: level, cssVars: cssVars, setVars: Theme.setVars, WIDTH: WIDTH };

  root.AskEngineerRender = AskEngineerRender;
  if (typeof module === 'object' && module.exports) module.exports = AskEngineerRender;
})(typeof window !== 'undefined' ? window : globalThis);
