// The Track Rejoin strip: ten chevron cells each side of a readout box, pointing to the
// centre and lit from the outer end inward (the leading lit cell in full colour with a
// glow, the other lit ones at 70 %, the rest faint), the safe-gap mark with its label,
// the box with the word, the car's badge and place and the distance or seconds, and the
// +N chip. Built once and updated in place; colours come in as CSS variables.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  var CELLS = 10;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function el(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function side(doc, cls, glyph) {
    var box = el(doc, 'div', 'rj-side ' + cls);
    var cells = [];
    for (var i = 0; i < CELLS; i++) {
      var c = el(doc, 'span', 'rj-cell', glyph);
      box.appendChild(c);
      cells.push(c);
    }
    var mark = el(doc, 'span', 'rj-safe');
    var label = el(doc, 'span', 'rj-safe-label');
    mark.appendChild(label);
    box.appendChild(mark);
    return { box: box, cells: cells, mark: mark, label: label };
  }

  function build(doc) {
    var strip = el(doc, 'div', 'rj');
    var left = side(doc, 'rj-left', '\u203A');
    var right = side(doc, 'rj-right', '\u2039');
    var box = el(doc, 'div', 'rj-box');
    var parts = {
      word: el(doc, 'span', 'rj-word'), badge: el(doc, 'span', 'rj-badge'), place: el(doc, 'span', 'rj-place'),
      pill: el(doc, 'span', 'rj-pill'), text: el(doc, 'span', 'rj-text')
    };
    ['word', 'pill', 'badge', 'place', 'text'].forEach(function (k) { box.appendChild(parts[k]); });
    var plus = el(doc, 'span', 'rj-plus');
    strip.appendChild(left.box);
    strip.appendChild(box);
    strip.appendChild(plus);
    strip.appendChild(right.box);
    return { strip: strip, sides: [left, right], parts: parts, plus: plus, shown: {} };
  }

  // A text or a style written only when it changed: the strip is redrawn up to 20 times
  // a second with mostly the same content.
  function put(st, key, node, value, how) {
    if (st.shown[key] === value) return;
    st.shown[key] = value;
    how(node, value);
  }
  function text(node, v) { node.textContent = v; }
  function hide(node, off) { node.style.display = off ? 'none' : ''; }

  function draw(doc, host, view) {
    var v = isObj(view) ? view : {};
    var st = host.__rj;
    if (!st || st.strip.parentNode !== host) {
      while (host.firstChild) host.removeChild(host.firstChild);
      st = build(doc);
      host.appendChild(st.strip);
      host.__rj = st;
    }
    var show = isObj(v.show) ? v.show : {};
    var hazard = v.mode === 'hazard';
    var cls = 'rj rj-' + v.mode + ' rj-tone-' + (v.tone || 'far') + (v.bgPct > 0 ? '' : ' rj-nobg') + (v.fading ? ' rj-fading' : '');
    put(st, 'cls', st.strip, cls, function (n, c) { n.className = c; });
    var lit = typeof v.lit === 'number' ? v.lit : 0;
    put(st, 'lit', st.strip, lit, function () {
      st.sides.forEach(function (s) {
        s.cells.forEach(function (c, i) {
          c.className = i < lit ? (i === lit - 1 ? 'rj-cell rj-lit rj-lead' : 'rj-cell rj-lit') : 'rj-cell';
        });
      });
    });
    var safe = !hazard && show.safe !== false && typeof v.safeAt === 'number' ? CELLS - Math.round(v.safeAt * CELLS) : -1;
    put(st, 'safe', st.strip, safe + '|' + v.safeLabel, function () {
      st.sides.forEach(function (s) {
        s.mark.style.display = safe < 0 ? 'none' : '';
        s.mark.style.setProperty('--rj-safe-k', String(Math.max(0, safe)));
        s.label.textContent = v.safeLabel || '';
      });
    });
    var car = show.car !== false && isObj(v.car) ? v.car : null;
    put(st, 'word', st.parts.word, hazard ? '' : v.word || '', text);
    put(st, 'wordOff', st.parts.word, hazard, hide);
    put(st, 'pill', st.parts.pill, hazard ? v.word || '' : '', text);
    put(st, 'pillOff', st.parts.pill, !hazard, hide);
    put(st, 'badge', st.parts.badge, car ? car.number : '', text);
    put(st, 'badgeOff', st.parts.badge, !car || !car.number, hide);
    put(st, 'badgeBg', st.parts.badge, car && car.color ? car.color : '', function (n, c) { n.style.background = c; });
    put(st, 'badgeFg', st.parts.badge, car && car.dark ? '#0A0F1A' : '', function (n, c) { n.style.color = c; });
    put(st, 'place', st.parts.place, car ? car.place : '', text);
    put(st, 'placeOff', st.parts.place, !car || !car.place, hide);
    var secs = show.secs !== false ? v.text || '' : '';
    put(st, 'text', st.parts.text, secs, text);
    put(st, 'textOff', st.parts.text, !secs, hide);
    var plus = hazard && show.plus !== false && v.plus > 0 ? '+' + v.plus : '';
    put(st, 'plus', st.plus, plus, text);
    put(st, 'plusOff', st.plus, !plus, hide);
    return {};
  }

  function cssVars(colors, view) {
    return Theme.panelVars(colors, isObj(view) ? view.bgPct : null, 'rj');
  }

  var RejoinRender = { draw: draw, cssVars: cssVars, setVars: Theme.setVars, CELLS: CELLS };

  root.RejoinRender = RejoinRender;
  if (typeof module === 'object' && module.exports) module.exports = RejoinRender;
})(typeof window !== 'undefined' ? window : globalThis);
