// Draws the Incident tracker: the count tab, the popup row of a new contact and the list
// of this session's contacts with the line of the last replay tap. Names are drawn as
// text and never translated. Taps are read by the page from the `data-act` marks.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  var SVG_NS = 'http://www.w3.org/2000/svg';
  var TONES = ['wait', 'ok', 'bad'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function el(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  // Two car corners touching.
  function contactMark(doc) {
    var svg = doc.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 16 16');
    svg.setAttribute('class', 'inc-mark');
    svg.setAttribute('aria-hidden', 'true');
    [['M1 11 L7 11 L7 5', 'inc-mark-a'], ['M15 5 L9 5 L9 11', 'inc-mark-b']].forEach(function (p) {
      var path = doc.createElementNS(SVG_NS, 'path');
      path.setAttribute('d', p[0]);
      path.setAttribute('class', p[1]);
      svg.appendChild(path);
    });
    return svg;
  }

  function two(n) { return (n < 10 ? '0' : '') + n; }

  // The local time of a contact, HH:MM.
  function clock(ms) {
    if (!isNum(ms)) return '';
    var d = new Date(ms);
    return two(d.getHours()) + ':' + two(d.getMinutes());
  }

  function placeText(place) { return isNum(place) && place > 0 ? 'P' + place : '\u2014'; }

  // The list's lap and time: "L" + lap and HH:MM joined by " · ".
  function metaText(entry) {
    var parts = [];
    if (isNum(entry.lap) && entry.lap > 0) parts.push('L' + entry.lap);
    var t = clock(entry.at);
    if (t) parts.push(t);
    return parts.join(' \u00b7 ');
  }

  // One contact: logo, place pill, number and name; in the list also lap and time.
  function row(doc, entry, logos, withMeta) {
    var e = isObj(entry) ? entry : {};
    var b = el(doc, 'button', 'inc-row');
    b.type = 'button';
    var logo = el(doc, 'span', 'inc-logo');
    var url = e.logoKey && isObj(logos) && typeof logos[e.logoKey] === 'string' ? logos[e.logoKey] : '';
    if (url) {
      var img = el(doc, 'img');
      img.src = url;
      img.alt = '';
      logo.appendChild(img);
    }
    b.appendChild(logo);
    b.appendChild(el(doc, 'span', 'inc-place', placeText(e.place)));
    b.appendChild(el(doc, 'span', 'inc-num', '#' + String(e.number === undefined || e.number === null ? '' : e.number)));
    var name = el(doc, 'span', 'inc-name', String(e.name === undefined || e.name === null ? '' : e.name));
    name.setAttribute('data-noi18n', '');
    b.appendChild(name);
    if (withMeta) b.appendChild(el(doc, 'span', 'inc-meta', metaText(e)));
    return b;
  }

  function tab(doc, view) {
    var open = view.mode === 'expanded';
    var b = el(doc, 'button', 'inc-tab');
    b.type = 'button';
    b.title = open ? 'Close the list' : 'Open the list';
    b.setAttribute('data-act', 'tab');
    b.appendChild(contactMark(doc));
    b.appendChild(el(doc, 'span', 'inc-count', String(isNum(view.count) ? view.count : 0)));
    return b;
  }

  // Draws the view into the panel. Answers the element that carries the background.
  function draw(result, panel, logos) {
    var view = result && result.view;
    var doc = panel.ownerDocument;
    while (panel.firstChild) panel.removeChild(panel.firstChild);
    panel.className = 'inc-panel' + (view.postRace ? ' inc-post' : '') + (view.nobg ? ' inc-nobg' : '');
    var t = tab(doc, view);
    panel.appendChild(t);
    var surface = t;
    if (view.mode === 'popup' && view.entry) {
      var pop = el(doc, 'div', 'inc-popup');
      var r = row(doc, view.entry, logos, false);
      r.setAttribute('data-act', 'popup');
      pop.appendChild(r);
      panel.appendChild(pop);
      surface = pop;
    } else if (view.mode === 'expanded') {
      var list = el(doc, 'div', 'inc-list');
      (Array.isArray(view.entries) ? view.entries : []).forEach(function (entry, i) {
        var b = row(doc, entry, logos, true);
        b.title = 'Show it in the replay';
        b.setAttribute('data-act', 'row');
        b.setAttribute('data-at', String(entry && isNum(entry.at) ? entry.at : ''));
        b.setAttribute('data-i', String(i));
        if (i === 0) b.classList.add('inc-latest');
        list.appendChild(b);
      });
      if (isObj(view.line) && view.line.text) {
        var tone = TONES.indexOf(view.line.tone) >= 0 ? view.line.tone : 'wait';
        list.appendChild(el(doc, 'div', 'inc-line inc-' + tone, String(view.line.text)));
      }
      panel.appendChild(list);
      surface = list;
    }
    surface.classList.add('inc-surface');
    return surface;
  }

  // The panel's colours as CSS variables.
  function vars(colors, view) {
    var c = isObj(colors) ? colors : {};
    var out = {};
    Object.keys(c).forEach(function (k) { out['--c-' + k] = String(c[k]); });
    var op = view && isNum(view.bgOpacity) ? view.bgOpacity : Theme.BG_OPACITY_DEF;
    var bg = Theme.hex(c.bg) || '#141821';
    out['--panel-bg'] = Theme.panelGradient(bg, op);
    out['--panel-bg-fb'] = Theme.panelGradient(bg, Math.min(100, op + 22));
    return out;
  }

  // The element the glass goes behind: the list when open, else the popup, else the tab.
  function surfaceOf(panel) {
    return panel && panel.querySelector ? panel.querySelector('.inc-surface') : null;
  }

  var IncidentsRender = {
    draw: draw, vars: vars, surfaceOf: surfaceOf, row: row, metaText: metaText, placeText: placeText, clock: clock
  };

  root.IncidentsRender = IncidentsRender;
  if (typeof module === 'object' && module.exports) module.exports = IncidentsRender;
})(typeof window !== 'undefined' ? window : globalThis);
