// Draws the Wind instrument: a compass ring with a north tick and upright N, E, S, W
// letters, a chevron arrow with streaks running from tail to tip inside it, the speed
// below, and the text block beside it. The picture is built once per host and only
// transformed and re-labelled afterwards; `tick` eases the arrow and the ring towards
// their targets on animation frames. Texts are set as text, never as markup.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Logic = root.WindLogic || require('./wind_logic.js');

  var SVG = 'http://www.w3.org/2000/svg';
  var ARROW = 'M0 -37 L25 30 L0 15 L-25 30 Z';
  var STREAK_GAP = 13;
  var STREAK_SPAN = [-52, 45];
  var CX = 80;
  var CY = 80;
  var RING_R = 48;
  var ORBIT = 62;
  var SPEED_Y = 176;
  var EASE_MS = 160;
  var DT_CAP_MS = 250;
  var SNAP_DEG = 0.05;
  var LETTERS = ['N', 'E', 'S', 'W'];
  var NOBG_AT = 10;
  var made = 0;

  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function svgNode(doc, tag, attrs) {
    var n = doc.createElementNS(SVG, tag);
    Object.keys(attrs || {}).forEach(function (k) { n.setAttribute(k, attrs[k]); });
    return n;
  }

  function node(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function setText(n, text) { if (n.textContent !== text) n.textContent = text; }
  function setAttr(n, k, v) { if (n.getAttribute(k) !== v) n.setAttribute(k, v); }

  // One step of the easing: the angle moved 1 - exp(-dt/160 ms) of the short way to the
  // target, the step capped at 250 ms, and put on the target within 0.05 degrees.
  function ease(current, target, dtMs) {
    var gap = Logic.turn(current, target);
    if (Math.abs(gap) <= SNAP_DEG) return target;
    var dt = Math.max(0, Math.min(DT_CAP_MS, dtMs));
    var next = Logic.wrap(current + gap * (1 - Math.exp(-dt / EASE_MS)));
    return Math.abs(Logic.turn(next, target)) <= SNAP_DEG ? target : next;
  }

  function build(doc, host) {
    var id = 'wd' + (++made);
    var svg = svgNode(doc, 'svg', { class: 'wd-svg', viewBox: '0 0 160 188', width: '160', height: '188', 'aria-hidden': 'true' });
    var defs = svgNode(doc, 'defs');
    var clip = svgNode(doc, 'clipPath', { id: id + '-clip' });
    clip.appendChild(svgNode(doc, 'path', { d: ARROW }));
    // The streaks fade out at both ends through their stroke, a gradient moved against
    // them so it stays put on the arrow: a mask over them had the arrow drawn through
    // extra layers on every step.
    var grad = svgNode(doc, 'linearGradient', { id: id + '-fade', gradientUnits: 'userSpaceOnUse', x1: '0', y1: '30', x2: '0', y2: '-37' });
    [['0', '0'], ['0.28', '1'], ['0.72', '1'], ['1', '0']].forEach(function (s) {
      grad.appendChild(svgNode(doc, 'stop', { class: 'wd-fade', offset: s[0], 'stop-opacity': s[1] }));
    });
    defs.appendChild(clip);
    defs.appendChild(grad);
    svg.appendChild(defs);

    var ring = svgNode(doc, 'g', { class: 'wd-ring' });
    ring.appendChild(svgNode(doc, 'circle', { class: 'wd-ring-line', cx: String(CX), cy: String(CY), r: String(RING_R) }));
    ring.appendChild(svgNode(doc, 'path', { class: 'wd-north-tick', d: 'M80 ' + (CY - RING_R - 5) + ' L80 ' + (CY - RING_R + 5) }));
    svg.appendChild(ring);

    // Each letter is moved by a group around it: a text's own transform has the text laid
    // out again on every step of the ring, a group's only moves it.
    var letters = LETTERS.map(function (l) {
      var g = svgNode(doc, 'g', { class: 'wd-letter-at' });
      var t = svgNode(doc, 'text', { class: 'wd-letter' + (l === 'N' ? ' wd-n' : ''), 'text-anchor': 'middle', 'dominant-baseline': 'central' });
      t.textContent = l;
      g.appendChild(t);
      svg.appendChild(g);
      return g;
    });

    var arrow = svgNode(doc, 'g', { class: 'wd-arrow' });
    arrow.appendChild(svgNode(doc, 'path', { class: 'wd-fill', d: ARROW }));
    var clipped = svgNode(doc, 'g', { 'clip-path': 'url(#' + id + '-clip)' });
    var streaks = svgNode(doc, 'g', { class: 'wd-streaks' });
    for (var y = STREAK_SPAN[0]; y <= STREAK_SPAN[1]; y += STREAK_GAP) {
      var streak = svgNode(doc, 'path', { d: 'M-14 ' + (y + 8) + ' L0 ' + y + ' L14 ' + (y + 8) });
      streak.style.stroke = 'url(#' + id + '-fade)';
      streaks.appendChild(streak);
    }
    clipped.appendChild(streaks);
    arrow.appendChild(clipped);
    arrow.appendChild(svgNode(doc, 'path', { class: 'wd-outline', d: ARROW }));
    svg.appendChild(arrow);

    var speed = svgNode(doc, 'text', { class: 'wd-speed', x: String(CX), y: String(SPEED_Y), 'text-anchor': 'middle' });
    svg.appendChild(speed);

    host.textContent = '';
    var panel = node(doc, 'div', 'wd-panel');
    var label = node(doc, 'div', 'wd-label');
    var body = node(doc, 'div', 'wd-body');
    var info = node(doc, 'div', 'wd-info');
    var cond = node(doc, 'div', 'wd-cond');
    var parts = node(doc, 'div', 'wd-parts');
    var hdg = node(doc, 'div', 'wd-hdg');
    info.appendChild(cond);
    info.appendChild(parts);
    info.appendChild(hdg);
    body.appendChild(svg);
    body.appendChild(info);
    panel.appendChild(label);
    panel.appendChild(body);
    host.appendChild(panel);
    return {
      panel: panel, label: label, info: info, cond: cond, parts: parts, hdg: hdg, ring: ring, letters: letters,
      arrow: arrow, streaks: streaks, fade: grad, speed: speed,
      // What is drawn now, and what it moves towards.
      at: { arrow: null, ring: null }, want: { arrow: null, ring: null }, solved: null, streak: 0, offset: 0, last: null
    };
  }

  function place(p) {
    var ring = isNum(p.at.ring) ? p.at.ring : 0;
    setAttr(p.ring, 'transform', 'rotate(' + ring.toFixed(2) + ' ' + CX + ' ' + CY + ')');
    // Moved by a transform: a new x or y has the letter's text laid out again.
    p.letters.forEach(function (t, i) {
      var a = (ring + i * 90) * Math.PI / 180;
      setAttr(t, 'transform', 'translate(' + (CX + ORBIT * Math.sin(a)).toFixed(2) + ' ' + (CY - ORBIT * Math.cos(a)).toFixed(2) + ')');
    });
    if (isNum(p.at.arrow)) {
      setAttr(p.arrow, 'transform', 'translate(' + CX + ' ' + CY + ') rotate(' + p.at.arrow.toFixed(2) + ')');
    }
    setAttr(p.streaks, 'transform', 'translate(0 ' + (-p.offset).toFixed(2) + ')');
    setAttr(p.fade, 'gradientTransform', 'translate(0 ' + p.offset.toFixed(2) + ')');
  }

  function classes(view) {
    return ['wd', !isNum(view.bgOpacity) || view.bgOpacity > NOBG_AT ? 'wd-bg' : 'wd-nobg', view.solved ? 'wd-live' : 'wd-none',
      view.info ? 'wd-with-info' : ''].join(' ').trim();
  }

  // Brings the picture on `host` up to `view`; builds it on the first call. The first
  // picture and every change to or from "no data" put the angles straight on target.
  function draw(doc, host, view, nowMs) {
    var p = host.__wind;
    if (!p || !host.contains(p.panel)) p = host.__wind = build(doc, host);
    host.className = classes(view);
    setText(p.label, view.label);
    setText(p.speed, view.solved ? view.speed + ' ' + view.unit : view.speed);
    p.info.style.display = view.info ? '' : 'none';
    setText(p.cond, view.solved ? view.condition : view.text);
    setText(p.parts, view.parts);
    setText(p.hdg, view.heading);
    p.arrow.style.display = view.solved ? '' : 'none';
    p.streak = view.solved ? view.streak : 0;
    p.want.arrow = view.solved ? view.arrow : null;
    p.want.ring = isNum(view.ring) ? view.ring : 0;
    if (p.solved !== view.solved || !isNum(p.at.ring)) {
      p.at.arrow = p.want.arrow;
      p.at.ring = p.want.ring;
    }
    p.solved = view.solved;
    // The animation's clock runs from its own steps: a redraw in between must not take
    // the time since the last step away from the streaks and the easing.
    if (p.last === null && isNum(nowMs)) p.last = nowMs;
    place(p);
    return {};
  }

  // One animation step: eases the angles and runs the streaks. True while anything moves.
  function tick(host, nowMs) {
    var p = host && host.__wind;
    if (!p) return false;
    var dt = p.last === null || !isNum(nowMs) ? 0 : nowMs - p.last;
    p.last = isNum(nowMs) ? nowMs : p.last;
    if (isNum(p.want.arrow) && isNum(p.at.arrow)) p.at.arrow = ease(p.at.arrow, p.want.arrow, dt);
    if (isNum(p.want.ring)) p.at.ring = ease(isNum(p.at.ring) ? p.at.ring : p.want.ring, p.want.ring, dt);
    if (p.streak > 0) p.offset = (p.offset + p.streak * Math.min(dt, DT_CAP_MS) / 1000) % STREAK_GAP;
    place(p);
    return p.streak > 0 || p.at.arrow !== p.want.arrow || p.at.ring !== p.want.ring;
  }

  // The CSS variables of the instrument's colours.
  function cssVars(colors, view) {
    var c = colors || {};
    var out = {};
    ['outline', 'fill', 'streaks', 'speed', 'ring', 'letters', 'north', 'bg'].forEach(function (k) { out['--wd-' + k] = c[k] || ''; });
    var a = isNum(view && view.bgOpacity) ? view.bgOpacity / 100 : 0.6;
    out['--wd-bg-rgba'] = Theme.rgba(c.bg, a) || Theme.rgba('#0A0E16', a);
    return out;
  }

  var WindRender = { draw: draw, tick: tick, ease: ease, cssVars: cssVars, setVars: Theme.setVars, classes: classes, ARROW: ARROW };

  root.WindRender = WindRender;
  if (typeof module === 'object' && module.exports) module.exports = WindRender;
})(typeof window !== 'undefined' ? window : globalThis);
