// Track Status's panel: the LIVE tag and the rain alert, the wetness word with its
// trend pill, the seven-step bar, the rain, declared-wet and temperature pills, and the
// EST. sector estimate. Drawn from nothing on each draw (the page loop draws only a
// changed view). Colours come in as --ts-* variables; the size as the wrap's zoom.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  var STEPS = 7;
  var SEE_AT = 50;
  var NOBG_AT = 10;

  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function node(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function levelOf(w) { return w <= 2 ? 'dry' : w <= 5 ? 'wet' : 'xwet'; }

  function pill(doc, cls, name, value) {
    var p = node(doc, 'span', 'ts-pill ' + cls);
    p.appendChild(node(doc, 'span', 'ts-pill-name', name));
    if (value !== undefined) {
      var v = p.appendChild(node(doc, 'span', 'ts-pill-value', value));
      v.setAttribute('data-noi18n', '');
    }
    return p;
  }

  function looks(view) {
    var bg = isNum(view.bgOpacity) ? view.bgOpacity : 60;
    return bg <= NOBG_AT ? 'ts-nobg' : bg <= SEE_AT ? 'ts-see' : 'ts-bg';
  }

  function head(doc, panel, view) {
    var h = node(doc, 'div', 'ts-head');
    h.appendChild(node(doc, 'span', 'ts-live', 'LIVE'));
    if (view.alert) h.appendChild(node(doc, 'span', 'ts-alert', 'RAIN STARTING'));
    panel.appendChild(h);
  }

  function main(doc, panel, view) {
    if (!view.word && !view.trend) return;
    var m = node(doc, 'div', 'ts-main');
    if (view.word) m.appendChild(node(doc, 'span', 'ts-word ts-' + view.level, view.word));
    if (view.trend) {
      var t = node(doc, 'span', 'ts-trend ts-trend-' + view.trend.key);
      if (view.trend.arrow) t.appendChild(node(doc, 'span', 'ts-arrow', view.trend.arrow));
      t.appendChild(node(doc, 'span', 'ts-trend-text', view.trend.text));
      m.appendChild(t);
    }
    panel.appendChild(m);
  }

  function bar(doc, panel, view) {
    if (!view.bar) return;
    var b = node(doc, 'div', 'ts-bar');
    for (var i = 1; i <= STEPS; i++) {
      b.appendChild(node(doc, 'span', 'ts-seg ts-' + levelOf(i) + (i <= view.wetness ? ' ts-on' : '')));
    }
    panel.appendChild(b);
  }

  function pills(doc, panel, view) {
    var list = [];
    if (isNum(view.rain)) list.push(pill(doc, 'ts-rain', 'RAIN', view.rain + '%'));
    if (view.declared) list.push(pill(doc, 'ts-declared', 'Declared wet'));
    if (view.trackTemp) list.push(pill(doc, 'ts-temp', 'Track', view.trackTemp));
    if (view.airTemp) list.push(pill(doc, 'ts-temp', 'Air', view.airTemp));
    if (!list.length) return;
    var p = node(doc, 'div', 'ts-pills');
    list.forEach(function (x) { p.appendChild(x); });
    panel.appendChild(p);
  }

  function estimate(doc, panel, view) {
    var s = view.sectors;
    if (!s) return;
    var e = node(doc, 'div', 'ts-est');
    e.appendChild(node(doc, 'span', 'ts-est-tag', 'EST.'));
    if (s.note) e.appendChild(node(doc, 'span', 'ts-note', s.note));
    else {
      var chips = node(doc, 'div', 'ts-chips' + (s.cols2 ? ' ts-cols2' : ''));
      s.chips.forEach(function (c) {
        var chip = node(doc, 'span', 'ts-chip ts-band-' + (c.band || 'none'));
        chip.appendChild(node(doc, 'span', 'ts-chip-label', c.label));
        chip.appendChild(node(doc, 'span', 'ts-chip-text', c.text));
        chips.appendChild(chip);
      });
      e.appendChild(chips);
    }
    panel.appendChild(e);
  }

  function draw(doc, host, view) {
    host.textContent = '';
    host.className = 'ts ' + looks(view);
    var panel = node(doc, 'div', 'ts-panel');
    head(doc, panel, view);
    main(doc, panel, view);
    bar(doc, panel, view);
    pills(doc, panel, view);
    estimate(doc, panel, view);
    host.appendChild(panel);
    return {};
  }

  function cssVars(colors, view) {
    var c = colors || {};
    var out = {};
    ['dry', 'wet', 'xwet', 'wetter', 'drying', 'normal', 'slower', 'much', 'declared', 'text', 'dim', 'bg'].forEach(function (k) {
      out['--ts-' + k] = c[k] || '';
    });
    var a = isNum(view && view.bgOpacity) ? view.bgOpacity / 100 : 0.6;
    out['--ts-bg-rgba'] = Theme.rgba(c.bg, a) || Theme.rgba('#0A0E16', a);
    return out;
  }

  var TrackStatusRender = { draw: draw, cssVars: cssVars, setVars: Theme.setVars, looks: looks };

  root.TrackStatusRender = TrackStatusRender;
  if (typeof module === 'object' && module.exports) module.exports = TrackStatusRender;
})(typeof window !== 'undefined' ? window : globalThis);
