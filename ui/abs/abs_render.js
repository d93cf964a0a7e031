// The ABS box: the mark (a ring, a bracket arc each side and the word ABS) and, in the
// card layout, the eight-segment brake bar. Built once per layout and then updated in
// place (classes, three style variables and the lit segments), so a brake sample never
// adds a node. Colours come in as CSS variables on the host.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  var SVG_NS = 'http://www.w3.org/2000/svg';
  var SEGMENTS = 8;
  var ARCS = ['M22.8 23 A46 46 0 0 0 22.8 77', 'M97.2 23 A46 46 0 0 1 97.2 77'];
  var MARK = { card: [96, 80], strip: [42, 35] };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function svgEl(doc, tag, attrs) {
    var n = doc.createElementNS(SVG_NS, tag);
    Object.keys(attrs).forEach(function (k) { n.setAttribute(k, attrs[k]); });
    return n;
  }

  // One copy of the mark's shapes; the dark edge under the mark is the same shapes, wider.
  function glyph(doc, cls, width) {
    var g = svgEl(doc, 'g', { class: cls, 'stroke-width': String(width) });
    g.appendChild(svgEl(doc, 'circle', { cx: '60', cy: '50', r: '30', fill: 'none' }));
    ARCS.forEach(function (d) { g.appendChild(svgEl(doc, 'path', { d: d, fill: 'none', 'stroke-linecap': 'round' })); });
    var t = svgEl(doc, 'text', { x: '60', y: '50', 'text-anchor': 'middle', 'dominant-baseline': 'central',
      'font-size': '21', 'font-weight': '800' });
    t.textContent = 'ABS';
    g.appendChild(t);
    return g;
  }

  function build(doc, layout) {
    var box = doc.createElement('div');
    var size = MARK[layout] || MARK.card;
    var svg = svgEl(doc, 'svg', { class: 'abs-mark', viewBox: '0 0 120 100', width: String(size[0]), height: String(size[1]) });
    svg.appendChild(glyph(doc, 'abs-edge', 6.2));
    svg.appendChild(glyph(doc, 'abs-glyph', 4.2));
    box.appendChild(svg);
    var segs = [];
    if (layout === 'card') {
      var bar = doc.createElement('div');
      bar.className = 'abs-bar';
      for (var i = 0; i < SEGMENTS; i++) {
        var s = doc.createElement('i');
        s.className = 'abs-seg';
        bar.appendChild(s);
        segs.push(s);
      }
      box.appendChild(bar);
    }
    return { layout: layout, box: box, segs: segs, cls: '', vars: {}, lit: -1 };
  }

  function setVar(st, name, value) {
    if (st.vars[name] === value) return;
    st.box.style.setProperty(name, value);
    st.vars[name] = value;
  }

  // Draws `view` into `host`: the box is made again only for another layout.
  function draw(doc, host, view) {
    var v = isObj(view) ? view : {};
    var layout = v.layout === 'strip' ? 'strip' : 'card';
    var st = host.__abs;
    if (!st || st.layout !== layout || st.box.parentNode !== host) {
      while (host.firstChild) host.removeChild(host.firstChild);
      st = build(doc, layout);
      host.appendChild(st.box);
      host.__abs = st;
    }
    var cls = 'abs abs-' + layout + (v.active ? ' abs-on' : ' abs-idle') + (v.bgPct > 0 ? ' abs-bg' : ' abs-nobg');
    if (st.cls !== cls) {
      st.box.className = cls;
      st.cls = cls;
    }
    setVar(st, '--abs-period', (v.periodMs || 220) + 'ms');
    setVar(st, '--abs-low', String(v.low === undefined ? 0.62 : v.low));
    setVar(st, '--abs-glow', (v.glowPx || 10) + 'px');
    var lit = typeof v.lit === 'number' ? v.lit : 0;
    if (st.lit !== lit) {
      st.segs.forEach(function (s, i) { s.classList.toggle('on', i < lit); });
      st.lit = lit;
    }
    return { width: layout === 'card' ? 128 : null };
  }

  // The box's colours and background, as the tables' panels take theirs.
  function cssVars(colors, view) {
    return Theme.panelVars(colors, isObj(view) ? view.bgPct : null, 'abs');
  }

  function clear(host) {
    while (host.firstChild) host.removeChild(host.firstChild);
    host.__abs = null;
  }

  var AbsRender = { draw: draw, cssVars: cssVars, setVars: Theme.setVars, clear: clear, SEGMENTS: SEGMENTS, MARK: MARK };

  root.AbsRender = AbsRender;
  if (typeof module === 'object' && module.exports) module.exports = AbsRender;
})(typeof window !== 'undefined' ? window : globalThis);
