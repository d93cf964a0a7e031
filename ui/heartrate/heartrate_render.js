// Draws the Heart Rate face: a heart, the beats per minute and the unit, the zone and
// battery texts, the pulse line (strip layout), and the max/average line below. Texts
// are set as text, never as markup.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var SVG = 'http://www.w3.org/2000/svg';
  var BEAT = '0,12 14,12 18,12 21,4 25,20 28,9 31,12 46,12 50,12 53,5 57,19 60,10 63,12 78,12';
  var FLAT = '0,12 78,12';
  var HEART = 'M12 21s-7.5-4.6-9.8-9.2C.6 8.4 2.4 4.5 6.1 4.1c2.1-.2 4 .9 5.9 3 1.9-2.1 3.8-3.2 5.9-3 3.7.4 5.5 4.3 ' +
    '3.9 7.7C19.5 16.4 12 21 12 21z';
  var NOBG_AT = 10;
  var TINT_MIX = 0.55;

  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function hexRgb(hex) {
    var m = /^#?([0-9a-f]{6})$/i.exec(String(hex || ''));
    if (!m) return null;
    var n = parseInt(m[1], 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }

  // `part` of colour `a` mixed into `b`, worked out here for Chromium 102.
  function mix(a, b, part) {
    var x = hexRgb(a);
    var y = hexRgb(b);
    if (!x || !y) return b || a || '';
    var out = x.map(function (v, i) { return Math.round(v * part + y[i] * (1 - part)); });
    return '#' + out.map(function (v) { return (v < 16 ? '0' : '') + v.toString(16); }).join('').toUpperCase();
  }

  function node(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function svgNode(doc, tag, attrs) {
    var n = doc.createElementNS(SVG, tag);
    Object.keys(attrs).forEach(function (k) { n.setAttribute(k, attrs[k]); });
    return n;
  }

  function classes(view) {
    var list = ['hr', !isNum(view.bgOpacity) || view.bgOpacity > NOBG_AT ? 'hr-bg' : 'hr-nobg',
      view.layout === 'pill' ? 'hr-pill' : 'hr-strip', 'hr-st-' + view.status];
    if (view.dim) list.push('hr-dim');
    if (view.zone) list.push('hr-z' + view.zone);
    if (view.tint) list.push('hr-tint');
    return list.join(' ');
  }

  // The CSS variables of the face's colours.
  function cssVars(colors, view) {
    var c = colors || {};
    var out = { '--hr-heart': c.heart || '', '--hr-bpm': c.bpm || '', '--hr-trace': c.trace || '', '--hr-bg': c.bg || '' };
    for (var z = 1; z <= 5; z++) out['--hr-z' + z] = c['z' + z] || '';
    var zc = view && view.zone ? c['z' + view.zone] : null;
    out['--hr-bpm-tint'] = view && view.tint && zc ? mix(zc, c.bpm, TINT_MIX) : c.bpm || '';
    var a = isNum(view && view.bgOpacity) ? view.bgOpacity / 100 : 0.6;
    var rgb = hexRgb(c.bg) || [10, 14, 22];
    out['--hr-bg-rgba'] = 'rgba(' + rgb.join(', ') + ', ' + a + ')';
    return out;
  }

  function draw(doc, host, view) {
    host.className = classes(view);
    host.textContent = '';
    var panel = node(doc, 'div', 'hr-panel');
    if (view.show_bpm) {
      var heart = svgNode(doc, 'svg', { class: 'hr-heart', viewBox: '0 0 24 24', 'aria-hidden': 'true' });
      heart.appendChild(svgNode(doc, 'path', { d: HEART }));
      panel.appendChild(heart);
      panel.appendChild(node(doc, 'span', 'hr-bpm', view.bpm));
      panel.appendChild(node(doc, 'span', 'hr-unit', 'BPM'));
    }
    if (view.zoneText) panel.appendChild(node(doc, 'span', 'hr-extra hr-zone', view.zoneText));
    if (view.battery) panel.appendChild(node(doc, 'span', 'hr-extra hr-battery', view.battery));
    if (view.show_trace) {
      var line = svgNode(doc, 'svg', { class: 'hr-trace', viewBox: '0 0 78 24', 'aria-hidden': 'true' });
      line.appendChild(svgNode(doc, 'polyline', { points: view.live ? BEAT : FLAT }));
      panel.appendChild(line);
    }
    host.appendChild(panel);
    if (view.maxavg) host.appendChild(node(doc, 'div', 'hr-maxavg', view.maxavg));
    return {};
  }

  var HeartRateRender = { draw: draw, classes: classes, cssVars: cssVars, setVars: Theme.setVars, mix: mix, BEAT: BEAT, FLAT: FLAT };

  root.HeartRateRender = HeartRateRender;
  if (typeof module === 'object' && module.exports) module.exports = HeartRateRender;
})(typeof window !== 'undefined' ? window : globalThis);
