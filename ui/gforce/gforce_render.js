// Draws the G-Force meter: the round plot (rings, axis labels, the trail, the peak
// diamonds and the dot), the header chips and the side column of readouts and peak
// chips. The frame of it is rebuilt only when its shape changes (switches, outer ring,
// backgrounds); each sample only moves the dot, trail and markers and sets the numbers.
// The plot's still parts are drawn once as SVG; what moves is painted on a canvas laid
// over them, so a sample has no element restyled or laid out. Texts are set as text,
// never as markup.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  var SVG = 'http://www.w3.org/2000/svg';
  var C = 100;
  var R = 90;
  var CLAMP = 1.04;
  var LABEL_AT = 0.72;
  var TRAIL_DOTS = 12;
  var TRAIL_R = 2.6;
  var DOT_R = 6;
  var DIAMOND = 7;
  var NOBG_AT = 10;
  var MOVE_PX = 0.5;    // canvas pixels a mark moves before the plot is painted again
  // The moving marks' colours when the page gives none (as gforce.css has them).
  var INK = { dot: '#33D6FF', trail: '#33D6FF', peak_lat: '#3FA9F5', peak_brake: '#FF3030', peak_accel: '#00FF66' };
  var PEAK_INK = { left: 'peak_lat', right: 'peak_lat', brake: 'peak_brake', accel: 'peak_accel' };
  var PEAKS = [['left', 'LAT L', 'lat'], ['right', 'LAT R', 'lat'], ['brake', 'BRAKE', 'brake'], ['accel', 'ACCEL', 'accel']];

  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function svgNode(doc, tag, attrs) {
    var n = doc.createElementNS(SVG, tag);
    Object.keys(attrs || {}).forEach(function (k) { n.setAttribute(k, String(attrs[k])); });
    return n;
  }

  function node(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function setText(n, text) { if (n && n.textContent !== text) n.textContent = text; }
  // A number that changes with every sample is changed in its own text node: a new node,
  // as a whole-text write makes, has its layout built again each time.
  function setNumber(n, text) {
    var t = n && n.firstChild;
    if (t && t.nodeType === 3 && !t.nextSibling && text) {
      if (t.data !== text) t.data = text;
    } else {
      setText(n, text);
    }
  }

  // A point in G to plot units; beyond 1.04 x the outer ring it is pulled back onto that circle.
  function toPlot(x, y, ringG) {
    var r = Math.sqrt(x * x + y * y);
    var max = CLAMP * ringG;
    var k = r > max ? max / r : 1;
    var per = R / ringG;
    return { x: C + x * k * per, y: C - y * k * per };
  }

  // Up to n points of the trail, spread over it, oldest first.
  function thin(trail, n) {
    if (trail.length <= n) return trail.slice();
    var out = [];
    for (var i = 0; i < n; i++) out.push(trail[Math.round(i * (trail.length - 1) / (n - 1))]);
    return out;
  }

  function shapeOf(view) {
    return JSON.stringify([view.show, view.ringG, view.plotBg, isNum(view.bgOpacity) && view.bgOpacity <= NOBG_AT]);
  }

  function buildPlot(doc, view) {
    var svg = svgNode(doc, 'svg', { class: 'gf-plot', viewBox: '0 0 200 200', width: 200, height: 200, 'aria-hidden': 'true' });
    svg.appendChild(svgNode(doc, 'circle', { class: 'gf-plot-bg', cx: C, cy: C, r: R, 'fill-opacity': view.plotBg / 100 }));
    if (view.show.rings) {
      for (var g = 1; g < view.ringG; g++) {
        var r = R * g / view.ringG;
        svg.appendChild(svgNode(doc, 'circle', { class: 'gf-ring', cx: C, cy: C, r: r }));
        var t = svgNode(doc, 'text', { class: 'gf-ring-label', x: C + LABEL_AT * r, y: C - LABEL_AT * r });
        t.textContent = g + 'G';
        svg.appendChild(t);
      }
    }
    svg.appendChild(svgNode(doc, 'circle', { class: 'gf-ring gf-outer', cx: C, cy: C, r: R }));
    svg.appendChild(svgNode(doc, 'path', { class: 'gf-cross', d: 'M' + (C - R) + ' ' + C + ' H' + (C + R) + ' M' + C + ' ' + (C - R) + ' V' + (C + R) }));
    if (view.show.axis) {
      [['ACCEL', C, 16], ['BRAKE', C, 190], ['L', 12, C + 4], ['R', 188, C + 4]].forEach(function (a) {
        var t = svgNode(doc, 'text', { class: 'gf-axis', x: a[1], y: a[2], 'text-anchor': 'middle' });
        t.textContent = a[0];
        svg.appendChild(t);
      });
    }
    var box = node(doc, 'div', 'gf-plot-box');
    var live = node(doc, 'canvas', 'gf-live');
    live.setAttribute('aria-hidden', 'true');
    box.appendChild(svg);
    box.appendChild(live);
    return { box: box, svg: svg, live: live, trail: view.show.trail, markers: view.show.markers, drawn: null };
  }

  function row(doc, side, name, cls) {
    var r = node(doc, 'div', 'gf-row ' + cls);
    r.appendChild(node(doc, 'span', 'gf-row-name', name));
    var v = node(doc, 'span', 'gf-row-value');
    var tag = node(doc, 'span', 'gf-row-tag');
    r.appendChild(v);
    r.appendChild(tag);
    side.appendChild(r);
    return { value: v, tag: tag };
  }

  function build(doc, host, view) {
    host.textContent = '';
    var panel = node(doc, 'div', 'gf-panel');
    var parts = { panel: panel, shape: shapeOf(view), rows: {}, chips: {} };
    var full = !view.show.plot_only;
    if (full && view.show.header) {
      var head = node(doc, 'div', 'gf-head');
      var c1 = node(doc, 'span', 'gf-chip');
      c1.appendChild(node(doc, 'span', 'gf-chip-name', 'G-Force'));
      parts.headTotal = c1.appendChild(node(doc, 'span', 'gf-chip-value'));
      var c2 = node(doc, 'span', 'gf-chip');
      c2.appendChild(node(doc, 'span', 'gf-chip-name', 'Peaks'));
      parts.headPeaks = c2.appendChild(node(doc, 'span', 'gf-chip-value'));
      head.appendChild(c1);
      head.appendChild(c2);
      panel.appendChild(head);
    }
    var body = node(doc, 'div', 'gf-body');
    if (view.show.plot || !full) {
      parts.plot = buildPlot(doc, view);
      body.appendChild(parts.plot.box);
    }
    if (full && (view.show.total || view.show.latlong || view.show.peaks)) {
      var side = node(doc, 'div', 'gf-side');
      if (view.show.total) parts.rows.total = row(doc, side, 'TOTAL', 'gf-total');
      if (view.show.latlong) {
        parts.rows.lat = row(doc, side, 'LAT', 'gf-lat');
        parts.rows.long = row(doc, side, 'LONG', 'gf-long');
      }
      if (view.show.peaks) {
        var chips = node(doc, 'div', 'gf-peaks');
        PEAKS.forEach(function (p) {
          var c = node(doc, 'span', 'gf-pchip gf-pchip-' + p[2]);
          c.appendChild(node(doc, 'span', 'gf-pchip-name', p[1]));
          parts.chips[p[0]] = c.appendChild(node(doc, 'span', 'gf-pchip-value'));
          chips.appendChild(c);
        });
        side.appendChild(chips);
      }
      body.appendChild(side);
    }
    panel.appendChild(body);
    host.appendChild(panel);
    return parts;
  }

  // Moves the dot, the trail and the markers and sets the numbers.
  function update(p, view, colors, host) {
    setNumber(p.headTotal, view.headTotal);
    setText(p.headPeaks, view.headPeaks);
    if (p.rows.total) setNumber(p.rows.total.value, view.total + ' G');
    if (p.rows.lat) {
      setNumber(p.rows.lat.value, view.lat);
      setText(p.rows.lat.tag, view.side);
      setNumber(p.rows.long.value, view.long);
      setText(p.rows.long.tag, view.word);
    }
    Object.keys(p.chips).forEach(function (k) { setNumber(p.chips[k], view.peakText[k]); });
    if (p.plot) paintLive(p.plot, view, colors, host);
  }

  // Whether a mark moved by `step` plot units or more across or down.
  function moved(was, now, step) {
    for (var i = 0; i < now.length; i++) {
      if (Math.abs(now[i][1] - was[i][1]) >= step || Math.abs(now[i][2] - was[i][2]) >= step) return true;
    }
    return false;
  }

  // The trail, the peak diamonds and the dot, in plot units on the canvas; painted again
  // only when one of them moved by half a pixel or more, or changed, or the canvas's
  // pixel size changed (a sample moves the dot well under a pixel in a steady corner).
  function paintLive(plot, view, colors, host) {
    var ring = view.ringG;
    var ink = Theme.inks(colors, host, INK, '--gf-');
    var marks = [];
    if (plot.trail) {
      var pts = thin(view.trail || [], TRAIL_DOTS);
      pts.forEach(function (q, i) {
        var at = toPlot(q.x, q.y, ring);
        marks.push(['t', +at.x.toFixed(2), +at.y.toFixed(2), +((i + 1) / (pts.length + 1) * 0.8).toFixed(3)]);
      });
    }
    if (plot.markers) {
      var peaks = view.peaks || {};
      PEAKS.forEach(function (pk) {
        var k = pk[0];
        var v = peaks[k];
        if (!isNum(v)) return;
        var at = k === 'left' ? toPlot(-v, 0, ring) : k === 'right' ? toPlot(v, 0, ring) : k === 'brake' ? toPlot(0, -v, ring) : toPlot(0, v, ring);
        marks.push(['p', +at.x.toFixed(2), +at.y.toFixed(2), PEAK_INK[k]]);
      });
    }
    if (view.dot) {
      var d = toPlot(view.dot.x, view.dot.y, ring);
      marks.push(['d', +d.x.toFixed(2), +d.y.toFixed(2)]);
    }
    var win = host && host.ownerDocument && host.ownerDocument.defaultView;
    var z = isNum(view.scale) && view.scale > 0 ? view.scale : 1;
    var px = Math.max(1, Math.round(200 * z * (win && win.devicePixelRatio > 0 ? win.devicePixelRatio : 1)));
    // What is drawn apart from where: the marks' kinds, fades and colours, and the size.
    var key = JSON.stringify([marks.map(function (m) { return [m[0], m[3]]; }), ink, px]);
    if (plot.drawn && plot.drawn.key === key && !moved(plot.drawn.marks, marks, MOVE_PX * 200 / px)) return;
    plot.drawn = { key: key, marks: marks };
    var cv = plot.live;
    if (cv.width !== px) cv.width = px;
    if (cv.height !== px) cv.height = px;
    var ctx = cv.getContext('2d');
    if (!ctx) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, px, px);
    ctx.setTransform(px / 200, 0, 0, px / 200, 0, 0);
    marks.forEach(function (m) {
      ctx.globalAlpha = 1;
      if (m[0] === 't') {
        ctx.globalAlpha = m[3];
        ctx.fillStyle = ink.trail;
        ctx.beginPath();
        ctx.arc(m[1], m[2], TRAIL_R, 0, 2 * Math.PI);
        ctx.fill();
      } else if (m[0] === 'p') {
        ctx.save();
        ctx.translate(m[1], m[2]);
        ctx.rotate(Math.PI / 4);
        ctx.fillStyle = ink[m[3]];
        ctx.fillRect(-DIAMOND / 2, -DIAMOND / 2, DIAMOND, DIAMOND);
        ctx.restore();
      } else {
        ctx.fillStyle = ink.dot;
        ctx.beginPath();
        ctx.arc(m[1], m[2], DOT_R, 0, 2 * Math.PI);
        ctx.fill();
        ctx.globalAlpha = 0.5;
        ctx.strokeStyle = '#000';
        ctx.lineWidth = 1;
        ctx.stroke();
      }
    });
    ctx.globalAlpha = 1;
  }

  // colors: the meter's colours (as the session gives them), for the marks on the
  // canvas; without them they are read from the host's CSS variables.
  function draw(doc, host, view, colors) {
    var p = host.__gforce;
    var cls = 'gf ' + (!isNum(view.bgOpacity) || view.bgOpacity > NOBG_AT ? 'gf-bg' : 'gf-nobg') +
      (view.show.plot_only ? ' gf-plot-only' : '');
    if (host.className !== cls) host.className = cls;
    if (!p || p.shape !== shapeOf(view) || !host.contains(p.panel)) p = host.__gforce = build(doc, host, view);
    update(p, view, colors, host);
    return {};
  }

  function cssVars(colors, view) {
    var c = colors || {};
    var out = {};
    ['dot', 'trail', 'ring', 'peak_lat', 'peak_brake', 'peak_accel', 'text', 'plot_bg', 'bg'].forEach(function (k) {
      out['--gf-' + k.replace('_', '-')] = c[k] || '';
    });
    var a = isNum(view && view.bgOpacity) ? view.bgOpacity / 100 : 0.6;
    out['--gf-bg-rgba'] = Theme.rgba(c.bg, a) || Theme.rgba('#0A0E16', a);
    return out;
  }

  var GForceRender = { draw: draw, toPlot: toPlot, thin: thin, cssVars: cssVars, setVars: Theme.setVars, shapeOf: shapeOf };

  root.GForceRender = GForceRender;
  if (typeof module === 'object' && module.exports) module.exports = GForceRender;
})(typeof window !== 'undefined' ? window : globalThis);
