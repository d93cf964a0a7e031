// Draws the Delta bar: the reference change note above it (its room always kept), then
// in the bar the predicted lap, the reference lap time, the delta with its trend arrow,
// tag and trend bar, and the speed delta, each behind a divider; the sector chips under
// them. Texts are set as text, never as markup.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  var ARROW = { gaining: '\u25BC', losing: '\u25B2' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function node(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  // The section's colours as --c-<token>, and the panel's glass in its own colour.
  function cssVars(colors, view) {
    var c = isObj(colors) ? colors : {};
    var v = Theme.panelVars(Object.assign({}, c, { bg: c.dl_bg || c.bg }), isObj(view) ? view.bgOpacity : null, 'dl');
    delete v['--c-bg_opacity'];
    return v;
  }

  function item(doc, cls, label, value, grey, tone) {
    var box = node(doc, 'div', 'dl-item ' + cls + (grey ? ' dl-grey' : ''));
    box.appendChild(node(doc, 'span', 'dl-label', label));
    box.appendChild(node(doc, 'span', 'dl-val' + (tone ? ' dl-tone-' + tone : ''), value));
    return box;
  }

  function divider(doc) { return node(doc, 'span', 'dl-div'); }

  function deltaGroup(doc, v) {
    var g = node(doc, 'div', 'dl-group');
    var top = node(doc, 'div', 'dl-top');
    var d = isObj(v.delta) ? v.delta : { text: '-.--', tone: 'none' };
    top.appendChild(node(doc, 'span', 'dl-num dl-tone-' + d.tone, d.text));
    top.appendChild(node(doc, 'span', 'dl-arrow dl-trend-' + (v.trend || 'none'), ARROW[v.trend] || ''));
    top.appendChild(node(doc, 'span', 'dl-tag' + (v.fallback ? ' dl-tag-fallback' : ''), v.tag || ''));
    g.appendChild(top);
    var bar = node(doc, 'div', 'dl-trendbar');
    var b = isObj(v.bar) ? v.bar : { dir: 'none', len: 0 };
    var fill = node(doc, 'div', 'dl-fill dl-fill-' + b.dir);
    fill.style.width = (b.len * 50).toFixed(1) + '%';
    bar.appendChild(fill);
    bar.appendChild(node(doc, 'div', 'dl-tick'));
    g.appendChild(bar);
    return g;
  }

  function draw(doc, host, view) {
    var v = isObj(view) ? view : {};
    host.textContent = '';
    var fb = host.classList && host.classList.contains('dl-glass-fb');
    var cls = ['dl'];
    if (v.bg === false) cls.push('dl-nobg', 'dl-outline-' + (v.outline || 'normal'));
    if (fb) cls.push('dl-glass-fb');
    host.className = cls.join(' ');
    if (v.visible !== true) return {};
    var toast = node(doc, 'div', 'dl-toast' + (v.toast ? ' dl-toast-on' : ''));
    if (v.toast) {
      toast.appendChild(node(doc, 'span', 'dl-toast-ref', v.toast.text));
      toast.appendChild(node(doc, 'span', 'dl-toast-name', v.toast.name));
      toast.appendChild(node(doc, 'span', 'dl-toast-key', v.toast.key));
    } else {
      toast.appendChild(node(doc, 'span', 'dl-toast-ref', '\u00A0'));
    }
    host.appendChild(toast);
    var panel = node(doc, 'div', 'dl-panel');
    var bar = node(doc, 'div', 'dl-bar');
    var parts = [];
    if (v.pred && v.pred.on) parts.push(item(doc, 'dl-pred', 'Pred', v.pred.text, !v.pred.valid));
    if (v.refTime && v.refTime.on) parts.push(item(doc, 'dl-ref', v.refLabel || '', v.refTime.text, v.refTime.time === null));
    parts.push(deltaGroup(doc, v));
    if (v.speed) parts.push(item(doc, 'dl-speed', 'Speed', v.speed.text, v.speed.ms === null, v.speed.tone));
    parts.forEach(function (p, i) {
      if (i > 0) bar.appendChild(divider(doc));
      bar.appendChild(p);
    });
    panel.appendChild(bar);
    if (Array.isArray(v.sectors) && v.sectors.length) {
      var row = node(doc, 'div', 'dl-sectors');
      v.sectors.forEach(function (c) {
        var chip = node(doc, 'span', 'dl-chip dl-tone-' + c.tone + (c.cur ? ' dl-chip-cur' : ''));
        chip.appendChild(node(doc, 'span', 'dl-chip-label', c.label));
        chip.appendChild(node(doc, 'span', 'dl-chip-val', c.text));
        row.appendChild(chip);
      });
      panel.appendChild(row);
    }
    host.appendChild(panel);
    return {};
  }

  var DeltaRender = { draw: draw, cssVars: cssVars, setVars: Theme.setVars, ARROW: ARROW };

  root.DeltaRender = DeltaRender;
  if (typeof module === 'object' && module.exports) module.exports = DeltaRender;
})(typeof window !== 'undefined' ? window : globalThis);
