// Draws the Pit Limiter panel: the tab on its top border, the limiter bar, the action or
// place bar, the speed row and the optional tyres. The limiter-off bar flashes on the
// clock (dim while floor(ms / 200) is odd), so a redraw never restarts the flash. Texts
// are set as text, never as markup.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Logic = root.PitLimiterLogic || require('./pitlimiter_logic.js');

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function node(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  // A text with its number in place of "{}".
  function textOf(t) {
    if (!isObj(t) || typeof t.text !== 'string') return '';
    return t.n !== undefined && t.n !== null ? t.text.replace('{}', String(t.n)) : t.text;
  }

  function cssVars(colors, view) { return Theme.panelVars(colors, isObj(view) ? view.bgOpacity : null, 'pl'); }

  function tyre(doc, c) {
    var box = node(doc, 'div', 'pl-tyre pl-tyre-' + c.id);
    var head = node(doc, 'div', 'pl-tyre-head');
    head.appendChild(node(doc, 'span', 'pl-tyre-id', c.id));
    var p = node(doc, 'span', 'pl-tyre-p', c.pressure);
    p.appendChild(node(doc, 'span', 'pl-unit', ' ' + c.pressureUnit));
    head.appendChild(p);
    box.appendChild(head);
    var wear = node(doc, 'div', 'pl-tyre-row pl-wear');
    var stripes = node(doc, 'div', 'pl-tyre-row pl-stripes');
    var temps = node(doc, 'div', 'pl-tyre-row pl-temps');
    for (var i = 0; i < 3; i++) {
      wear.appendChild(node(doc, 'span', '', c.wear[i]));
      var s = node(doc, 'span', 'pl-stripe');
      if (c.colors[i]) s.style.background = c.colors[i];
      else s.classList.add('pl-stripe-none');
      stripes.appendChild(s);
      temps.appendChild(node(doc, 'span', '', c.temps[i]));
    }
    box.appendChild(wear);
    box.appendChild(stripes);
    box.appendChild(temps);
    return box;
  }

  function draw(doc, host, view) {
    var v = isObj(view) ? view : {};
    host.textContent = '';
    host.className = 'pl' + (v.nobg ? ' pl-nobg' : '') + (v.glassBlur ? ' pl-glass' : '');
    if (v.visible !== true) return {};
    host.appendChild(node(doc, 'div', 'pl-tab', 'Pit limiter'));
    var top = isObj(v.top) ? v.top : { kind: 'unknown', text: 'Pit limiter' };
    var topBar = node(doc, 'div', 'pl-bar pl-top pl-top-' + top.kind, top.text);
    if (v.flash) {
      topBar.classList.add('pl-flash');
      if (v.flashOff) topBar.classList.add('pl-dim');
    }
    host.appendChild(topBar);
    var bar = isObj(v.bar) ? v.bar : { kind: 'dist', text: '' };
    var action = node(doc, 'div', 'pl-bar pl-act pl-act-' + bar.kind);
    action.appendChild(node(doc, 'span', 'pl-act-text', textOf(bar)));
    if (bar.side) action.appendChild(node(doc, 'span', 'pl-act-side', bar.side));
    host.appendChild(action);
    var sp = isObj(v.speed) ? v.speed : { delta: '\u2014', unit: '', tone: 'none' };
    var row = node(doc, 'div', 'pl-speed pl-tone-' + sp.tone);
    var left = node(doc, 'span', 'pl-delta', sp.delta);
    left.appendChild(node(doc, 'span', 'pl-unit', ' ' + sp.unit));
    row.appendChild(left);
    row.appendChild(node(doc, 'span', 'pl-meta', textOf(v.meta)));
    host.appendChild(row);
    if (Array.isArray(v.tyres)) {
      var grid = node(doc, 'div', 'pl-tyres');
      v.tyres.forEach(function (c) { grid.appendChild(tyre(doc, c)); });
      host.appendChild(grid);
    }
    return {};
  }

  // The flash between draws: only the class of the limiter bar changes.
  function tick(host, clockMs) {
    if (!host || typeof host.querySelector !== 'function') return;
    var bar = host.querySelector('.pl-flash');
    if (!bar) return;
    var off = Logic.flashOffAt(clockMs);
    if (bar.classList.contains('pl-dim') !== off) bar.classList.toggle('pl-dim', off);
  }

  var PitLimiterRender = { draw: draw, tick: tick, cssVars: cssVars, setVars: Theme.setVars, textOf: textOf };

  root.PitLimiterRender = PitLimiterRender;
  if (typeof module === 'object' && module.exports) module.exports = PitLimiterRender;
})(typeof window !== 'undefined' ? window : globalThis);
