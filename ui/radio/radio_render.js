// Who's Talking's panel: the Radio, channel and timer pills, the talking row (badge,
// name, team or class or the RACE CONTROL / SPOTTER tag, level bars and the pulsing
// microphone) or the idle row, and the LAST SPOKE list. Built once per shape; the timer
// and the "ago" texts are set in place, so the pulse never starts over while someone
// talks. Colours come in as --rd-* variables; the size as the wrap's zoom.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Cells = root.OmbrikCell || require('../runtime/cells_shared.js');

  var SVG = 'http://www.w3.org/2000/svg';
  var BARS = 4;
  var SEE_AT = 50;
  var NOBG_AT = 10;

  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function node(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  // Names and numbers come from other drivers: set as text, never translated.
  function plain(doc, tag, cls, text) {
    var n = node(doc, tag, cls, text);
    n.setAttribute('data-noi18n', '');
    return n;
  }

  function setText(n, text) { if (n && n.textContent !== text) n.textContent = text; }

  function looks(view) {
    var bg = isNum(view.bgOpacity) ? view.bgOpacity : 60;
    return bg <= NOBG_AT ? 'rd-nobg' : bg <= SEE_AT ? 'rd-see' : 'rd-bg';
  }

  // Everything drawn but the timer and the "ago" texts.
  function shapeOf(view) {
    return JSON.stringify([looks(view), view.hiddenIdle, view.state, view.parts, view.channel, !!view.timer, view.talker,
      (view.last || []).map(function (p) { return [p.badge, p.color, p.name, p.tag]; })]);
  }

  function mic(doc, off) {
    var svg = doc.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('class', off ? 'rd-mic rd-mic-off' : 'rd-mic');
    var paths = ['M12 3a3 3 0 0 0-3 3v6a3 3 0 0 0 6 0V6a3 3 0 0 0-3-3z', 'M6 11a6 6 0 0 0 12 0', 'M12 17v4'];
    if (off) paths.push('M4 4l16 16');
    paths.forEach(function (d) {
      var p = doc.createElementNS(SVG, 'path');
      p.setAttribute('d', d);
      svg.appendChild(p);
    });
    return svg;
  }

  function badge(doc, p) {
    var b = plain(doc, 'span', 'rd-badge' + (p.rc ? ' rd-badge-rc' : p.spotter ? ' rd-badge-sp' : ''), p.badge);
    if (p.color && !p.rc && !p.spotter) {
      b.style.background = p.color;
      b.style.color = Cells.textOn(p.color) === 'num_text_dark' ? '#000000' : '#FFFFFF';
    }
    return b;
  }

  function pill(doc, name, value, cls) {
    var p = node(doc, 'span', 'rd-pill' + (cls ? ' ' + cls : ''));
    if (name) p.appendChild(node(doc, 'span', 'rd-pill-name', name));
    var v = p.appendChild(value === undefined ? node(doc, 'span', 'rd-pill-value') : node(doc, 'span', 'rd-pill-value', value));
    return { pill: p, value: v };
  }

  function talkingRow(doc, view) {
    var p = view.talker;
    var row = node(doc, 'div', 'rd-row rd-talking');
    if (view.parts.badge) row.appendChild(badge(doc, p));
    var who = node(doc, 'div', 'rd-who');
    if (view.parts.name) who.appendChild(plain(doc, 'span', 'rd-name', p.name));
    var sub = node(doc, 'div', 'rd-sub');
    if (p.tag) sub.appendChild(node(doc, 'span', 'rd-tag', p.tag));
    else {
      if (p.team) sub.appendChild(plain(doc, 'span', 'rd-team', p.team));
      if (p.cls) sub.appendChild(plain(doc, 'span', 'rd-class', p.cls));
    }
    if (sub.childNodes.length) who.appendChild(sub);
    row.appendChild(who);
    if (view.parts.bars) {
      var bars = node(doc, 'span', 'rd-bars');
      for (var i = 0; i < BARS; i++) bars.appendChild(node(doc, 'span', 'rd-level rd-level-' + i));
      row.appendChild(bars);
    }
    if (view.parts.mic) row.appendChild(mic(doc, false));
    return row;
  }

  function idleRow(doc) {
    var row = node(doc, 'div', 'rd-row rd-idle');
    row.appendChild(mic(doc, true));
    row.appendChild(node(doc, 'span', 'rd-none', 'No one talking'));
    return row;
  }

  function build(doc, host, view) {
    host.textContent = '';
    var parts = { shape: shapeOf(view), agos: [], timer: null, panel: null };
    if (view.hiddenIdle) return parts;
    var panel = parts.panel = node(doc, 'div', 'rd-panel');
    var head = node(doc, 'div', 'rd-head');
    head.appendChild(pill(doc, 'Radio', view.state === 'talking' ? 'LIVE' : 'Idle', 'rd-state rd-state-' + view.state).pill);
    if (view.channel) {
      var ch = pill(doc, 'Ch', undefined, 'rd-channel');
      ch.value.textContent = view.channel;
      head.appendChild(ch.pill);
    }
    if (view.timer) {
      var tm = pill(doc, '', undefined, 'rd-timer');
      tm.value.setAttribute('data-noi18n', '');
      parts.timer = tm.value;
      head.appendChild(tm.pill);
    }
    panel.appendChild(head);
    panel.appendChild(view.talker ? talkingRow(doc, view) : idleRow(doc));
    if (view.last && view.last.length) {
      panel.appendChild(node(doc, 'div', 'rd-last-title', 'LAST SPOKE'));
      view.last.forEach(function (p) {
        var row = node(doc, 'div', 'rd-row rd-last');
        if (view.parts.badge) row.appendChild(badge(doc, p));
        row.appendChild(plain(doc, 'span', 'rd-name', p.name));
        if (p.tag) row.appendChild(node(doc, 'span', 'rd-tag', p.tag));
        parts.agos.push(row.appendChild(node(doc, 'span', 'rd-ago')));
        panel.appendChild(row);
      });
    }
    host.appendChild(panel);
    return parts;
  }

  function draw(doc, host, view) {
    var p = host.__radio;
    host.className = 'rd ' + looks(view);
    if (!p || p.shape !== shapeOf(view) || (p.panel && !host.contains(p.panel))) p = host.__radio = build(doc, host, view);
    setText(p.timer, view.timer);
    p.agos.forEach(function (n, i) { setText(n, view.last[i].ago); });
    return {};
  }

  function cssVars(colors, view) {
    var c = colors || {};
    var out = {};
    ['accent', 'text', 'dim', 'rc', 'bg', 'highlight'].forEach(function (k) { out['--rd-' + k] = c[k] || ''; });
    var a = isNum(view && view.bgOpacity) ? view.bgOpacity / 100 : 0.6;
    out['--rd-bg-rgba'] = Theme.rgba(c.bg, a) || Theme.rgba('#0A0E16', a);
    return out;
  }

  var RadioRender = { draw: draw, cssVars: cssVars, setVars: Theme.setVars, shapeOf: shapeOf, looks: looks };

  root.RadioRender = RadioRender;
  if (typeof module === 'object' && module.exports) module.exports = RadioRender;
})(typeof window !== 'undefined' ? window : globalThis);
