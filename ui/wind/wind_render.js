// Draws the Wind instrument: a compass ring with a north tick and upright N, E, S, W
// letters, a chevron arrow with streaks running from tail to tip inside it, the speed
// below, and the text block beside it. The ring, the letters and the arrow with its
// streaks are painted on one canvas, so an animation step (up to 20 a second while
// there is wind) has nothing restyled or laid out; the speed and the texts are set as
// text, never as markup. `tick` eases the arrow and the ring towards their targets on
// animation frames.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Logic = root.WindLogic || require('./wind_logic.js');

  var SVG = 'http://www.w3.org/2000/svg';
  var ARROW = 'M0 -37 L25 30 L0 15 L-25 30 Z';
  var STREAK_GAP = 13;
  var STREAK_SPAN = [-52, 45];
  // The streaks' fade along the arrow, tail (y 30) to tip (y -37): [offset, opacity].
  var FADE = [[0, 0], [0.28, 1], [0.72, 1], [1, 0]];
  var CX = 80;
  var CY = 80;
  var DIAL = 160;       // the canvas: the ring, the letters and the arrow, in view-box units
  var RING_R = 48;
  var ORBIT = 62;
  var SPEED_Y = 176;
  var EASE_MS = 160;
  var DT_CAP_MS = 250;
  var SNAP_DEG = 0.05;
  var LETTERS = ['N', 'E', 'S', 'W'];
  var LETTER_FONT = '700 13px ';
  var NOBG_AT = 10;
  // The painted colours when the page gives none (as wind.css has them).
  var INK = { outline: '#33D6FF', fill: '#33D6FF', streaks: '#F4F6FA', ring: '#F4F6FA', letters: '#9AA6BD', north: '#33D6FF' };
  var RING_ALPHA = 0.22;
  var FILL_ALPHA = 0.28;

  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function rad(deg) { return deg * Math.PI / 180; }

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
    var svg = svgNode(doc, 'svg', { class: 'wd-svg', viewBox: '0 0 160 188', width: '160', height: '188', 'aria-hidden': 'true' });
    var speed = svgNode(doc, 'text', { class: 'wd-speed', x: String(CX), y: String(SPEED_Y), 'text-anchor': 'middle' });
    svg.appendChild(speed);
    var dial = node(doc, 'div', 'wd-dial');
    var live = node(doc, 'canvas', 'wd-canvas');
    live.setAttribute('aria-hidden', 'true');
    dial.appendChild(svg);
    dial.appendChild(live);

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
    body.appendChild(dial);
    body.appendChild(info);
    panel.appendChild(label);
    panel.appendChild(body);
    host.appendChild(panel);
    return {
      panel: panel, label: label, info: info, cond: cond, parts: parts, hdg: hdg, live: live, speed: speed,
      // What is drawn now, and what it moves towards.
      at: { arrow: null, ring: null }, want: { arrow: null, ring: null }, solved: null, streak: 0, offset: 0, last: null,
      // How it is painted: colours, canvas pixels, the letters' font; and the last paint.
      ink: INK, look: '', px: DIAL, font: null, painted: null,
      // The angles and the streaks' offset the canvas shows.
      shown: null
    };
  }

  // The ring with its north tick and the letters, turned by `ring` degrees.
  function paintRing(ctx, p, ring) {
    ctx.save();
    ctx.translate(CX, CY);
    ctx.rotate(rad(ring));
    ctx.globalAlpha = RING_ALPHA;
    ctx.strokeStyle = p.ink.ring;
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.arc(0, 0, RING_R, 0, 2 * Math.PI);
    ctx.stroke();
    ctx.globalAlpha = 1;
    ctx.strokeStyle = p.ink.north;
    ctx.lineWidth = 3;
    ctx.lineCap = 'round';
    ctx.beginPath();
    ctx.moveTo(0, -RING_R - 5);
    ctx.lineTo(0, -RING_R + 5);
    ctx.stroke();
    ctx.restore();
    ctx.font = p.font;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    LETTERS.forEach(function (l, i) {
      var a = rad(ring + i * 90);
      ctx.fillStyle = i === 0 ? p.ink.north : p.ink.letters;
      ctx.fillText(l, CX + ORBIT * Math.sin(a), CY - ORBIT * Math.cos(a));
    });
  }

  // The arrow turned by `arrow` degrees: its fill, the streaks moved on by `offset` inside
  // it and faded at both ends by a gradient that stays put on the arrow, and its outline.
  function paintArrow(ctx, p, arrow, offset) {
    var shape = new root.Path2D(ARROW);
    ctx.save();
    ctx.translate(CX, CY);
    ctx.rotate(rad(arrow));
    ctx.globalAlpha = FILL_ALPHA;
    ctx.fillStyle = p.ink.fill;
    ctx.fill(shape);
    ctx.globalAlpha = 1;
    ctx.save();
    ctx.clip(shape);
    var fade = ctx.createLinearGradient(0, 30, 0, -37);
    FADE.forEach(function (f) { fade.addColorStop(f[0], Theme.rgba(p.ink.streaks, f[1]) || Theme.rgba(INK.streaks, f[1])); });
    ctx.strokeStyle = fade;
    ctx.lineWidth = 2.2;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    ctx.beginPath();
    for (var y = STREAK_SPAN[0]; y <= STREAK_SPAN[1]; y += STREAK_GAP) {
      ctx.moveTo(-14, y - offset + 8);
      ctx.lineTo(0, y - offset);
      ctx.lineTo(14, y - offset + 8);
    }
    ctx.stroke();
    ctx.restore();
    ctx.strokeStyle = p.ink.outline;
    ctx.lineWidth = 3.5;
    ctx.lineJoin = 'round';
    ctx.stroke(shape);
    ctx.restore();
  }

  // Paints the canvas when what it shows changed: the angles and the streaks' offset to
  // a hundredth, the colours, the pixel size or the letters' font.
  function place(p) {
    var ring = +(isNum(p.at.ring) ? p.at.ring : 0).toFixed(2);
    var arrow = p.solved && isNum(p.at.arrow) ? +p.at.arrow.toFixed(2) : null;
    var offset = +p.offset.toFixed(2);
    var key = ring + ' ' + arrow + ' ' + offset + ' ' + p.px + ' ' + p.look;
    if (p.painted === key) return;
    var cv = p.live;
    if (cv.width !== p.px) cv.width = p.px;
    if (cv.height !== p.px) cv.height = p.px;
    var ctx = cv.getContext('2d');
    if (!ctx) return;
    p.painted = key;
    p.shown = { ring: ring, arrow: arrow, offset: offset };
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, p.px, p.px);
    ctx.setTransform(p.px / DIAL, 0, 0, p.px / DIAL, 0, 0);
    paintRing(ctx, p, ring);
    if (arrow !== null) paintArrow(ctx, p, arrow, offset);
  }

  // The colours, the canvas's pixel size and the letters' font of a draw; the font's
  // readiness is part of the look, so a font that came late has the letters painted again.
  function dress(doc, host, p, view, colors) {
    var win = doc.defaultView;
    var z = isNum(view.scale) && view.scale > 0 ? view.scale : 1;
    p.px = Math.max(1, Math.round(DIAL * z * (win && win.devicePixelRatio > 0 ? win.devicePixelRatio : 1)));
    p.ink = Theme.inks(colors, host, INK, '--wd-');
    if (p.font === null) {
      var family = win && win.getComputedStyle ? win.getComputedStyle(p.speed).fontFamily : '';
      p.font = LETTER_FONT + (family || 'sans-serif');
    }
    var ready = !doc.fonts || typeof doc.fonts.check !== 'function' || doc.fonts.check(p.font, 'NESW');
    p.look = JSON.stringify(p.ink) + (ready ? '' : ' waiting');
  }

  function classes(view) {
    return ['wd', !isNum(view.bgOpacity) || view.bgOpacity > NOBG_AT ? 'wd-bg' : 'wd-nobg', view.solved ? 'wd-live' : 'wd-none',
      view.info ? 'wd-with-info' : ''].join(' ').trim();
  }

  // Brings the picture on `host` up to `view`; builds it on the first call. The first
  // picture and every change to or from "no data" put the angles straight on target.
  // colors: the instrument's colours (as the session gives them) for the canvas; without
  // them they are read from the host's CSS variables.
  function draw(doc, host, view, nowMs, colors) {
    var p = host.__wind;
    if (!p || !host.contains(p.panel)) p = host.__wind = build(doc, host);
    var cls = classes(view);
    if (host.className !== cls) host.className = cls;
    setText(p.label, view.label);
    setText(p.speed, view.solved ? view.speed + ' ' + view.unit : view.speed);
    var show = view.info ? '' : 'none';
    if (p.info.style.display !== show) p.info.style.display = show;
    setText(p.cond, view.solved ? view.condition : view.text);
    setText(p.parts, view.parts);
    setText(p.hdg, view.heading);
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
    dress(doc, host, p, view, colors);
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
