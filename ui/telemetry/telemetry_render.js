// Draws the Telemetry overlay: one card per view (Inputs, Brake Coach, Gas & Brake Coach,
// Track Pulse, Ghost Ribbon), compact or expanded, with the live inputs strip under the
// coaching views. The whole card is markup built from the view with every text escaped;
// it replaces the panel only when the markup changed. Between full draws the inputs rows
// and the Ghost Ribbon are updated in place (values, fills, the wheel, the trace paths).
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Logic = root.TelemetryLogic || require('./telemetry_logic.js');

  var DASH = '\u2013';
  var TRACE_W = 240;
  var TRACE_H = 48;
  var RIB_W = 300;
  var RIB_H = 70;
  var CHART_W = 420;
  var CHART_H = 46;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function esc(s) {
    return String(s === null || s === undefined ? '' : s).replace(/&/g, '&amp;').replace(/</g, '&lt;')
      .replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  }

  // A text from the feed or a file (a name): drawn as it is, never translated.
  function data(s) { return '<span data-noi18n>' + esc(s) + '</span>'; }

  function degText(d) {
    if (!isNum(d)) return DASH;
    var k = Math.round(d);
    return k === 0 ? '0\u00B0' : (k > 0 ? 'L ' : 'R ') + Math.abs(k) + '\u00B0';
  }

  function num(v, unit) { return isNum(v) ? String(v) + (unit || '') : DASH; }

  function el(tag, cls, inner, attrs) {
    return '<' + tag + (cls ? ' class="' + esc(cls) + '"' : '') + (attrs || '') + '>' + (inner || '') + '</' + tag + '>';
  }
  function div(cls, inner, attrs) { return el('div', cls, inner, attrs); }
  function span(cls, inner) { return el('span', cls, inner); }
  function chip(label, value, cls) {
    return div('tm-chip' + (cls ? ' ' + cls : ''), span('tm-chip-l', esc(label)) + span('tm-chip-v', value));
  }

  // ---- the inputs row ----

  function unit(v) { return Math.max(0, Math.min(1, v)); }

  // An SVG path through the points, broken where y(p, i) gives no number.
  function pathOf(list, x, y) {
    var d = '';
    var pen = false;
    (list || []).forEach(function (p, i) {
      var v = y(p, i);
      if (!isNum(v)) { pen = false; return; }
      d += (pen ? 'L' : 'M') + x(p, i).toFixed(1) + ' ' + v.toFixed(1);
      pen = true;
    });
    return d;
  }

  // ---- the scrolling trace ----
  // The trace is drawn on a strip TRACE_RUN windows wide, placed by the session clock,
  // that slides left as time goes on: a new sample redraws only the piece of the last
  // second, and the slide is a transform of the strip (its own layer), so the seconds
  // already drawn are neither built nor painted again. When the strip runs out, or the
  // clock goes back, it is drawn again from a new start.

  var TRACE_RUN = 2;
  var PIECE_S = 1;
  var TRACE_COLS = [[1, 'tm-tr-thr'], [2, 'tm-tr-brk'], [3, 'tm-tr-clu']];

  // The trace's newest time: given with the points, else worked back from the last one.
  function traceNow(i) {
    if (isNum(i.traceNow)) return i.traceNow;
    var pts = Array.isArray(i.trace) ? i.trace : [];
    var p = pts[pts.length - 1];
    return p && isNum(p[4]) && isNum(p[0]) ? p[4] + (1 - p[0]) * Logic.TRACE_S : null;
  }

  function timed(p) { return isNum(p[4]); }

  // The points by whole second of the session clock: [{k, from, to}], a piece's points
  // being points[from..to), led by the last point of the one before so the lines join.
  // Only their places are worked out: most pieces are not drawn again.
  function tracePieces(points) {
    var out = [];
    var cur = null;
    var prev = -1;
    var list = points || [];
    for (var n = 0; n < list.length; n++) {
      if (!timed(list[n])) continue;
      var k = Math.floor(list[n][4] / PIECE_S);
      if (!cur || cur.k !== k) {
        if (cur) cur.to = prev + 1;
        cur = { k: k, from: prev >= 0 ? prev : n, to: n + 1 };
        out.push(cur);
      }
      prev = n;
    }
    if (cur) cur.to = prev + 1;
    return out;
  }

  function piecePoints(points, pc) {
    var pts = points.slice(pc.from, pc.to);
    return pts.every(timed) ? pts : pts.filter(timed);
  }

  function piecePath(pts, col, base) {
    return pathOf(pts, function (p) { return (p[4] - base) / Logic.TRACE_S * TRACE_W; }, function (p) {
      return isNum(p[col]) ? (1 - unit(p[col])) * (TRACE_H - 2) + 1 : null;
    });
  }

  // What a drawn piece depends on, short of its every point: the strip's start, the
  // point before it, its first and last points (their times and values: where they sit
  // in the window moves on with every sample) and their count, and the trace's edits.
  function pieceKey(points, pc, base, edits) {
    if (edits === null) return null;
    var a = points[pc.from];
    var b = points[pc.to - 1];
    return base + '|' + edits + '|' + (pc.to - pc.from) + '|' + a[4] + ',' + a[1] + ',' + a[2] + ',' + a[3] + '|' + b[4] + ',' +
      b[1] + ',' + b[2] + ',' + b[3];
  }

  // Where the strip starts for the newest time `now` (a window before it), and how far
  // it is slid, in % of its own width.
  function runBase(now) { return now - Logic.TRACE_S; }
  function runShift(now, base) { return -((now - Logic.TRACE_S - base) / (TRACE_RUN * Logic.TRACE_S) * 100); }
  function shiftCss(pct) { return 'translateX(' + pct.toFixed(3) + '%)'; }

  function traceHtml(i) {
    var now = traceNow(i);
    var base = isNum(now) ? runBase(now) : 0;
    var cols = TRACE_COLS.slice(0, i.showClutch ? 3 : 2);
    var pieces = isNum(now) ? tracePieces(i.trace).map(function (pc) {
      var pts = piecePoints(i.trace, pc);
      return '<g data-k="' + pc.k + '">' + cols.map(function (c) {
        return '<path class="' + c[1] + '" d="' + piecePath(pts, c[0], base) + '"/>';
      }).join('') + '</g>';
    }).join('') : '';
    return '<div class="tm-trace" data-tm-trace><div class="tm-trace-run" data-base="' + base + '" style="transform:' +
      shiftCss(isNum(now) ? runShift(now, base) : 0) + '"><svg viewBox="0 0 ' + TRACE_RUN * TRACE_W + ' ' + TRACE_H +
      '" preserveAspectRatio="none">' + pieces + '</svg></div></div>';
  }

  // The pieces at both ends of the points, found from the ends: the two oldest (they lose
  // rows at the front, which can change what the rows after them hold over) and the two
  // newest (the newest grows; a row at the turn of a second can change the one before).
  // Null when a point has no time: every piece is looked at then.
  function endPieces(points) {
    var n = points.length;
    var out = [];
    function k(j) { return Math.floor(points[j][4] / PIECE_S); }
    function piece(from, to) { out.push({ k: k(to - 1), from: from > 0 ? from - 1 : from, to: to }); }
    for (var j = 0; j < n; j++) if (!timed(points[j])) return null;
    var e0 = 1;
    while (e0 < n && k(e0) === k(0)) e0++;
    piece(0, e0);
    var e1 = e0 + 1;
    while (e1 < n && k(e1) === k(e0)) e1++;
    if (e0 < n) piece(e0, e1);
    var f = n - 1;
    while (f > e1 && k(f - 1) === k(n - 1)) f--;
    if (f >= e1) piece(f, n);
    var g = f - 1;
    while (g > e1 && k(g - 1) === k(f - 1)) g--;
    if (f > e1 && g >= e1) out.splice(out.length - 1, 0, { k: k(f - 1), from: g > 0 ? g - 1 : g, to: f });
    return out;
  }

  function setPath(path, d) {
    if (path.__tmD === undefined) path.__tmD = path.getAttribute('d');
    if (path.__tmD === d) return false;
    path.setAttribute('d', d);
    path.__tmD = d;
    return true;
  }

  // A piece drawn again from its points, made when new (in the order of the seconds).
  function drawPiece(s, svg, points, pc, cols) {
    var node = s.pieces[pc.k];
    var changed = false;
    if (!node) {
      var doc = svg.ownerDocument;
      node = doc.createElementNS(svg.namespaceURI, 'g');
      node.setAttribute('data-k', String(pc.k));
      cols.forEach(function (c) {
        var path = doc.createElementNS(svg.namespaceURI, 'path');
        path.setAttribute('class', c[1]);
        node.appendChild(path);
      });
      var next = svg.firstChild;
      while (next && Number(next.getAttribute('data-k')) < pc.k) next = next.nextSibling;
      svg.insertBefore(node, next);
      s.pieces[pc.k] = node;
      changed = true;
    }
    var paths = node.childNodes;
    var pts = piecePoints(points, pc);
    for (var c = 0; c < cols.length && c < paths.length; c++) changed = setPath(paths[c], piecePath(pts, cols[c][0], s.base)) || changed;
    return changed;
  }

  // Pieces no longer among `keep` (by second) are taken away.
  function dropPieces(s, svg, keep) {
    var changed = false;
    Object.keys(s.pieces).forEach(function (k) {
      if (keep(Number(k))) return;
      svg.removeChild(s.pieces[k]);
      delete s.pieces[k];
      delete s.keys[k];
      changed = true;
    });
    return changed;
  }

  // The drawn trace brought up to the new points in place; true when anything changed.
  // Rows added at the end and lost at the front change only the pieces at both ends, so
  // only those are looked at; rows out of time order, a clear, or a new start of the strip
  // have every piece looked at.
  function traceTick(box, i) {
    var run = box.firstChild;
    var svg = run && run.firstChild;
    if (!svg) return false;
    var s = box.__tmTrace;
    if (!s) {
      // Fresh markup: its pieces as drawn.
      s = { base: parseFloat(run.getAttribute('data-base')), shift: null, pieces: {}, keys: {},
        clutch: !!svg.querySelector('.tm-tr-clu') };
      for (var g = svg.firstChild; g; g = g.nextSibling) s.pieces[g.getAttribute('data-k')] = g;
      box.__tmTrace = s;
    }
    var now = traceNow(i);
    var edits = isNum(i.traceEdits) ? i.traceEdits : null;
    // The same points at the same time as the last tick: the trace stands as drawn.
    if (i.trace === s.pts && now === s.now && edits === s.edits) return false;
    var points = i.trace || [];
    var known = s.pts !== undefined && edits !== null && edits === s.edits;
    s.pts = i.trace;
    s.now = now;
    s.edits = edits;
    var changed = false;
    if (isNum(now) && (!isNum(s.base) || now < s.base + Logic.TRACE_S || now > s.base + TRACE_RUN * Logic.TRACE_S)) {
      s.base = runBase(now);
      run.setAttribute('data-base', String(s.base));
      known = false;
    }
    var cols = TRACE_COLS.slice(0, s.clutch ? 3 : 2);
    var ends = known && isNum(now) && points.length ? endPieces(points) : null;
    if (ends) {
      var first = ends[0].k;
      changed = dropPieces(s, svg, function (k) { return k >= first; });
      ends.forEach(function (pc, n) {
        var key = pieceKey(points, pc, s.base, edits);
        if (n > 1 && s.pieces[pc.k] && s.keys[pc.k] === key) return;
        s.keys[pc.k] = key;
        changed = drawPiece(s, svg, points, pc, cols) || changed;
      });
    } else {
      var pieces = isNum(now) ? tracePieces(points) : [];
      var keep = {};
      for (var n = pieces.length - 1; n >= 0; n--) {
        var pc = pieces[n];
        keep[pc.k] = true;
        // A second in the middle changes only when rows come out of time order (counted
        // in the edits).
        var key = pieceKey(points, pc, s.base, edits);
        if (s.pieces[pc.k] && key !== null && n > 1 && n < pieces.length - 1 && s.keys[pc.k] === key) continue;
        s.keys[pc.k] = key;
        changed = drawPiece(s, svg, points, pc, cols) || changed;
      }
      changed = dropPieces(s, svg, function (k) { return keep[k] === true; }) || changed;
    }
    var shift = shiftCss(isNum(now) ? runShift(now, s.base) : 0);
    if (shift !== s.shift) {
      s.shift = shift;
      if (run.style.transform !== shift) {
        run.style.transform = shift;
        changed = true;
      }
    }
    return changed;
  }

  function pedalBox(kind, label, v, inp) {
    var p = isNum(v) ? v : 0;
    var faded = kind === 'clutch' && !inp.hasClutch;
    return div('tm-box tm-pedal tm-p-' + kind + (faded ? ' tm-faded' : '') + (p >= 45 ? ' tm-bright' : ''),
      div('tm-fill', '', ' style="height:' + p + '%"') +
      span('tm-pv', inp.showPct ? esc(num(v)) : '') + span('tm-pl', label), ' data-tm="' + kind + '"');
  }

  function inputsHtml(inp, flash) {
    var i = isObj(inp) ? inp : {};
    var trace = traceHtml(i);
    var boxes = (i.showClutch ? pedalBox('clutch', 'CLUTCH', i.clutch, i) : '') + pedalBox('brake', 'BRAKE', i.brake, i) +
      pedalBox('throttle', 'GAS', i.throttle, i) +
      div('tm-box tm-gear' + (flash ? ' tm-flash-' + flash : ''), span('tm-gv', esc(i.gear)) + span('tm-pl', 'GEAR'), ' data-tm="gear"') +
      div('tm-box tm-speed', span('tm-sv', esc(num(i.speed))) + span('tm-pl', esc(i.unit || 'KM/H')), ' data-tm="speed"') +
      div('tm-box tm-wheel', '<svg class="tm-wheel-svg" viewBox="-20 -20 40 40" style="transform:rotate(' +
        (isNum(i.steer) ? -i.steer : 0) + 'deg)"><circle r="15"/><line x1="-15" y1="0" x2="15" y2="0"/>' +
        '<line x1="0" y1="0" x2="0" y2="15"/></svg>' + span('tm-deg', i.showDegrees ? esc(degText(i.steer)) : ''),
      ' data-tm="wheel"');
    return div('tm-inputs' + (i.live ? '' : ' tm-offline'), trace + div('tm-boxes', boxes), ' data-tm-inputs');
  }

  // ---- the coaching cards ----

  function refChips(v) {
    return chip('Ref', data(v.ref.name) + ' ' + esc(v.ref.lapText)) + chip('Lap \u0394', esc(v.delta.text), 'tm-tone-' + v.delta.tone);
  }

  function zoneStrip(v) {
    var a = v.approach;
    if (!a || !isNum(v.place) || !isNum(v.len)) return '';
    var span2 = 600 / v.len;
    var x = function (p) { return Math.max(0, Math.min(100, ((p - v.place + 1) % 1) / span2 * 100)); };
    return div('tm-strip', div('tm-zone', '', ' style="left:' + x(a.zoneFrom).toFixed(1) + '%;width:' +
      Math.max(1, x(a.zoneTo) - x(a.zoneFrom)).toFixed(1) + '%"') + div('tm-refline', span('', 'REF'),
      ' style="left:' + x(a.zoneFrom).toFixed(1) + '%"'));
  }

  function brakeCompact(v) {
    var out = '';
    if (v.phase === 'after' && v.after) {
      var a = v.after;
      var d = a.verdict || {};
      out += div('tm-chips', chip('Corner', esc(a.corner + ' done')) + chip('Lap \u0394', esc(v.delta.text), 'tm-tone-' + v.delta.tone));
      out += div('tm-big', span('tm-bignum', esc(a.timeText)) +
        span('tm-bigword tm-' + (a.won ? 'won' : 'lost'), esc((a.won ? 's won in ' : 's lost in ') + a.corner)));
      out += div('tm-chips', chip('Brake', esc(d.brakeWord)) +
        chip('Peak', esc(num(d.peak)) + esc(' % vs ') + esc(num(d.refPeak)) + esc(' %')) +
        chip('Min', esc(num(d.minKmh)) + esc(' vs ') + esc(num(d.refMin)) + esc(' km/h')) + chip('Throttle', esc(d.thrWord)));
      if (v.show.tip && d.tipText) out += div('tm-tip', span('tm-try', esc('Try:')) + ' ' + span('', esc(d.tipText)));
      if (a.next) out += div('tm-nextline', chip('Next', esc(a.next.id) + ' ' + esc(num(a.next.brakeM, ' m'))));
      return out;
    }
    if (v.phase === 'braking' && v.braking) {
      var b = v.braking;
      out += div('tm-chips', chip('Corner', esc(b.corner)) + chip('Brake point', esc(b.word)) +
        chip('Peak', esc((b.peakDiff > 0 ? '+' : '') + b.peakDiff) + ' %'));
      out += div('tm-big', span('tm-bignum', esc(num(b.brake))) + span('tm-bigunit', ' %') +
        span('tm-bigsub', esc('ref held ' + num(b.refPeak) + ' % here')));
      out += div('tm-bars', bar('You', b.brake, 'tm-brake') + bar('Ref', b.refHere, 'tm-ref'));
      out += div('tm-foot', chip('Speed', esc(num(v.now.speed))) + chip('Ref here', esc(num(v.now.refSpeed))));
      return out;
    }
    var ap = v.approach;
    out += div('tm-chips', chip('Corner', esc(ap ? ap.corner : DASH)) + chip('Ref lap', esc(v.ref.lapText)) +
      chip('Last time here', esc(ap ? ap.lastWord : DASH)));
    out += div('tm-big', span('tm-bignum', esc(ap ? num(ap.toM) : DASH)) + span('tm-bigunit', esc('m to ref brake')) +
      span('tm-pill', esc(ap ? ap.refGear : DASH)));
    out += zoneStrip(v);
    if (v.show.targets && ap) {
      out += div('tm-chips', chip('Peak', esc(num(ap.peak, ' %'))) + chip('Min', esc(num(ap.minKmh, ' km/h'))) + chip('Gear', esc(ap.refGear)));
    }
    out += div('tm-foot', chip('Speed', esc(num(v.now.speed))) + span('tm-pill', esc(v.now.gear)));
    return out;
  }

  function bar(label, pct, cls) {
    var p = isNum(pct) ? Math.max(0, Math.min(100, pct)) : 0;
    return div('tm-bar ' + cls, span('tm-bar-l', esc(label)) + div('tm-bar-track', div('tm-bar-fill', '', ' style="width:' + p + '%"')) +
      span('tm-bar-v', esc(num(pct, ' %'))));
  }

  function coachCompact(v) {
    var c = v.cue || {};
    var size = ' style="font-size:' + (isNum(c.size) ? c.size : 1.7) + 'em"';
    if (c.kind === 'after') {
      return div('tm-cue tm-cue-after', div('tm-cue-row', chip('ENTRY', esc(c.entry) + ' KPH') + chip('MIN', esc(c.min) + ' KPH') +
        chip('GEAR', esc(c.gear))) + div('tm-cue-sub', esc(c.corner)));
    }
    if (c.kind === 'brake' || c.kind === 'gas') {
      var icon = c.kind === 'brake' ? '\u25BC' : '\u25B2';
      return div('tm-cue tm-cue-' + c.kind, div('tm-cue-big', span('tm-cue-icon', icon) + span('', c.kind === 'brake' ? 'BRAKE' : 'GAS') +
        span('tm-cue-m', c.now ? 'NOW' : esc(num(c.m, ' m'))), size) + div('tm-cue-sub', esc(c.corner) + ' \u00B7 ' + esc(c.gear)));
    }
    return div('tm-cue tm-cue-cruise', div('tm-cue-big', span('', esc(c.corner || DASH)) + span('tm-cue-m', esc(num(c.m, ' m'))), size) +
      div('tm-cue-sub', esc('next corner')));
  }

  function mapSvg(p, big) {
    var pts = p.map || [];
    if (!pts.length) return div('tm-nomap', esc('no map for this lap'));
    var S = big ? 220 : 140;
    var xy = function (q) { return (q[0] * (S - 10) + 5).toFixed(1) + ' ' + (q[1] * (S - 10) + 5).toFixed(1); };
    var line = 'M' + pts.map(xy).join('L') + 'Z';
    var near = function (pct) {
      var best = pts[0];
      pts.forEach(function (q) { if (Math.abs(q[2] - pct) < Math.abs(best[2] - pct)) best = q; });
      return best;
    };
    var segs = (p.segs || []).map(function (s) {
      var a = near(s.from);
      var b = near(s.to);
      return '<path class="tm-seg tm-' + s.tone + '" d="M' + xy(a) + 'L' + xy(b) + '"/>';
    }).join('');
    var me = isNum(p.place) ? near(p.place) : null;
    var ghost = p.ghost ? near(p.ghost.pct) : null;
    var labels = big ? (p.apexes || []).map(function (a) {
      var q = near(a.pct);
      return '<text class="tm-maplabel" x="' + (q[0] * (S - 10) + 7).toFixed(1) + '" y="' + (q[1] * (S - 10) + 3).toFixed(1) + '">' + esc(a.id) + '</text>';
    }).join('') : '';
    return '<svg class="tm-map" viewBox="0 0 ' + S + ' ' + S + '"><path class="tm-track" d="' + line + '"/>' + segs +
      '<circle class="tm-start" r="3" cx="' + (pts[0][0] * (S - 10) + 5).toFixed(1) + '" cy="' + (pts[0][1] * (S - 10) + 5).toFixed(1) + '"/>' +
      (ghost ? '<circle class="tm-ghost" r="5" cx="' + (ghost[0] * (S - 10) + 5).toFixed(1) + '" cy="' + (ghost[1] * (S - 10) + 5).toFixed(1) + '"/>' : '') +
      (me ? '<circle class="tm-me" r="4" cx="' + (me[0] * (S - 10) + 5).toFixed(1) + '" cy="' + (me[1] * (S - 10) + 5).toFixed(1) + '"/>' : '') +
      labels + '</svg>';
  }

  function pulseCompact(v) {
    var p = Object.assign({ place: v.place }, v.pulse || {});
    var g = p.ghost;
    var out = div('tm-chips', chip('Ref', data(v.ref.name)) + chip('Ghost', esc(g ? g.m + (g.side === 'ahead' ? ' m ahead' : ' m behind') : DASH)));
    out += mapSvg(p, v.layout === 'expanded');
    out += div('tm-chips', chip('Live \u0394', esc(v.delta.text2), 'tm-tone-' + v.delta.tone) +
      chip('Last corner', p.lastCorner ? esc(p.lastCorner.id) + ' ' + esc(p.lastCorner.text) : esc(DASH)));
    if (v.show.chips) out += cornerChips(v);
    out += div('tm-chips', chip('Projected lap', esc(p.projectedText || DASH)) +
      div('tm-legend', span('tm-gain', esc('gain')) + span('tm-loss', esc('loss'))));
    return out;
  }

  function cornerChips(v) {
    return div('tm-cchips', (v.chips || []).map(function (c) {
      return span('tm-cchip tm-tone-' + c.tone, esc(c.id) + (c.text ? ' ' + esc(c.text) : ''));
    }).join(''));
  }

  function ribbonPath(pts, col) {
    return pathOf(pts, function (p) { return p[0] * RIB_W; }, function (p) {
      return isNum(p[col]) ? (1 - unit(p[col])) * (RIB_H - 4) + 2 : null;
    });
  }

  function ribbonSvg(rb) {
    if (!rb) return div('tm-noribbon', esc(DASH));
    var marks = (rb.marks || []).map(function (m) {
      return '<line class="tm-rmark" x1="' + (m.x * RIB_W).toFixed(1) + '" x2="' + (m.x * RIB_W).toFixed(1) + '" y1="0" y2="' + RIB_H + '"/>';
    }).join('');
    return '<svg class="tm-ribbon" viewBox="0 0 ' + RIB_W + ' ' + RIB_H + '" preserveAspectRatio="none" data-tm-ribbon>' +
      '<g class="tm-rslide">' + marks + '<path class="tm-ghost-thr" d="' + ribbonPath(rb.ref, 1) + '"/>' +
      '<path class="tm-ghost-brk" d="' + ribbonPath(rb.ref, 2) + '"/></g>' +
      '<g class="tm-rmine"><path class="tm-mine-thr" d="' + ribbonPath(rb.mine, 1) + '"/>' +
      '<path class="tm-mine-brk" d="' + ribbonPath(rb.mine, 2) + '"/></g>' +
      '<g class="tm-rtail"><path class="tm-mine-thr" d=""/><path class="tm-mine-brk" d=""/></g>' +
      '<line class="tm-rnow" x1="' + (rb.now * RIB_W).toFixed(1) + '" x2="' + (rb.now * RIB_W).toFixed(1) + '" y1="0" y2="' + RIB_H + '"/></svg>';
  }

  function ribbonCompact(v) {
    var ap = v.approach;
    var lastWord = ap ? ap.lastWord : DASH;
    var out = div('tm-chips', span('tm-pill', esc(v.now.gear) + span('tm-faded', ' ' + esc(v.now.refGear))) + chip('Ref', data(v.ref.name)) +
      chip('Lap \u0394', esc(v.delta.text), 'tm-tone-' + v.delta.tone) +
      chip('Next', esc(ap ? 'brake in ' + num(ap.toM, ' m') : DASH)) + chip('You braked', esc(lastWord)));
    out += ribbonSvg(v.ribbon);
    out += div('tm-chips', div('tm-legend', span('tm-you', esc('you')) + span('tm-refl', esc('reference'))) +
      chip('Speed', esc(num(v.now.speed)) + ' / ' + esc(num(v.now.refSpeed))));
    return out;
  }

  // ---- the expanded layout ----

  function chartPath(list, lo, hi, n) {
    return pathOf(list, function (v, i) { return (i / (n - 1)) * CHART_W; }, function (v) {
      return isNum(v) ? (1 - (v - lo) / (hi - lo || 1)) * (CHART_H - 4) + 2 : null;
    });
  }

  function range(a, b) {
    var lo = Infinity;
    var hi = -Infinity;
    [a, b].forEach(function (l) { (l || []).forEach(function (v) { if (isNum(v)) { lo = Math.min(lo, v); hi = Math.max(hi, v); } }); });
    return lo === Infinity ? [0, 1] : [lo, hi === lo ? lo + 1 : hi];
  }

  function chartRow(label, mine, ref, n, cursor, ticks) {
    var rg = range(mine, ref);
    var empty = !(mine || []).some(isNum) && !(ref || []).some(isNum);
    return div('tm-crow', span('tm-clabel', esc(label)) + '<svg class="tm-chart" viewBox="0 0 ' + CHART_W + ' ' + CHART_H +
      '" preserveAspectRatio="none"><path class="tm-cref" d="' + chartPath(ref, rg[0], rg[1], n) + '"/><path class="tm-cmine" d="' +
      chartPath(mine, rg[0], rg[1], n) + '"/>' + (ticks || '') + '<line class="tm-cursor" x1="' + (cursor * CHART_W).toFixed(1) +
      '" x2="' + (cursor * CHART_W).toFixed(1) + '" y1="0" y2="' + CHART_H + '"/></svg>' +
      (empty ? span('tm-nodata', esc('no clutch data')) : ''));
  }

  function shiftTicks(s) {
    var t = '';
    (s.mine || []).forEach(function (x) { t += '<line class="tm-tick-mine tm-' + x.dir + '" x1="' + (x.pct * CHART_W).toFixed(1) + '" x2="' + (x.pct * CHART_W).toFixed(1) + '" y1="0" y2="8"/>'; });
    (s.ref || []).forEach(function (x) { t += '<line class="tm-tick-ref tm-' + x.dir + '" x1="' + (x.pct * CHART_W).toFixed(1) + '" x2="' + (x.pct * CHART_W).toFixed(1) + '" y1="' + (CHART_H - 8) + '" y2="' + CHART_H + '"/>'; });
    return t;
  }

  function charts(e) {
    var c = e.charts;
    if (!c) return '';
    var zero = c.delta.map(function () { return 0; });
    var rows = chartRow('Time \u0394', c.delta, zero, c.n, c.cursor) + chartRow('Speed', c.mine.speed, c.ref.speed, c.n, c.cursor) +
      chartRow('Throttle', c.mine.throttle, c.ref.throttle, c.n, c.cursor) + chartRow('Brake', c.mine.brake, c.ref.brake, c.n, c.cursor) +
      chartRow('Steering', c.mine.steer, c.ref.steer, c.n, c.cursor);
    var clutchEmpty = !c.mine.clutch.some(isNum) && !c.ref.clutch.some(isNum);
    rows += clutchEmpty ? div('tm-crow', span('tm-clabel', esc('Clutch')) + span('tm-nodata', esc('no clutch data')))
      : chartRow('Clutch', c.mine.clutch, c.ref.clutch, c.n, c.cursor);
    rows += chartRow('Gear', c.mine.gear, c.ref.gear, c.n, c.cursor, shiftTicks(c.shifts));
    var rd = c.read;
    var line = function (label, key, f) {
      var r = rd[key];
      return el('tr', '', el('td', '', esc(label)) + el('td', '', esc(f(r.mine))) + el('td', '', esc(f(r.ref))) + el('td', '', esc(f(r.diff, true))));
    };
    var whole = function (v, d) { return isNum(v) ? (d && v > 0 ? '+' : '') + Math.round(v) : DASH; };
    var pctOf = function (v, d) { return isNum(v) ? (d && v > 0 ? '+' : '') + Math.round(v * 100) : DASH; };
    var table = el('table', 'tm-read', el('tr', '', el('th', '', '') + el('th', '', esc('You')) + el('th', '', esc('Ref')) + el('th', '', '\u0394')) +
      line('Speed', 'speed', whole) + line('Brake %', 'brake', pctOf) + line('Throttle %', 'throttle', pctOf) +
      line('Gear', 'gear', whole) + line('Steering', 'steer', function (v, d) { return d ? whole(v, d) : degText(v); }));
    return div('tm-charts', rows) + table;
  }

  function brakeChartSvg(b) {
    if (!b) return '';
    var n = b.ref.length;
    var paths = b.laps.map(function (l, i) {
      return '<path class="tm-bc-lap" style="opacity:' + ((i + 1) / b.laps.length).toFixed(2) + '" d="' + chartPath(l, 0, 1, n) + '"/>';
    }).join('');
    var x0 = ((0 - b.fromM) / (b.toM - b.fromM) * CHART_W).toFixed(1);
    return div('tm-bchart', span('tm-clabel', esc(b.id)) + '<svg class="tm-chart" viewBox="0 0 ' + CHART_W + ' ' + CHART_H + '" preserveAspectRatio="none">' +
      paths + '<path class="tm-cref tm-dashed" d="' + chartPath(b.ref, 0, 1, n) + '"/><line class="tm-rmark" x1="' + x0 + '" x2="' + x0 +
      '" y1="0" y2="' + CHART_H + '"/></svg>' + span('tm-range', esc(b.fromM + ' m') + ' \u2026 ' + esc('+' + b.toM + ' m')));
  }

  function dots(diffs) {
    return (diffs || []).map(function (d) {
      if (!isNum(d)) return span('tm-dot tm-none', '');
      var x = Math.max(-25, Math.min(25, d));
      return '<span class="tm-dot" style="left:' + ((x + 25) * 2).toFixed(0) + '%"></span>';
    }).join('');
  }

  function brakeExpanded(v) {
    var e = v.expanded || {};
    var head = div('tm-chips', chip('Ref', data(v.ref.name) + ' ' + esc(v.ref.lapText)) + chip('Last lap', esc(e.lapText || DASH)) +
      chip('Gap', esc(e.gapText || DASH), 'tm-tone-' + (e.gapTone || 'even')) + chip('Theoretical best', esc(e.theoreticalText || DASH)));
    var rows = (v.corners || []).map(function (c) {
      var s = c.shown || {};
      return el('tr', v.focus === c.id ? 'tm-focus' : '', el('td', '', esc(c.id)) + el('td', '', esc(num(c.brakeM, ' m'))) +
        el('td', '', esc(num(s.brakeM, ' m'))) + el('td', '', esc(s.brakeWord || DASH)) + el('td', '', esc(num(c.peak, ' %'))) +
        el('td', '', esc(num(s.peak, ' %'))) + el('td', '', esc(num(c.minKmh)) + ' / ' + esc(num(s.minKmh))) +
        el('td', 'tm-dots', dots(c.diffs)) + el('td', 'tm-tone-' + (isNum(s.time) ? (s.time > 0.005 ? 'bad' : s.time < -0.005 ? 'good' : 'even') : 'none'),
          esc(isNum(s.time) ? (s.time > 0 ? '+' : '') + s.time.toFixed(2) : DASH)));
    }).join('');
    var table = el('table', 'tm-table', el('tr', '', ['', 'Ref brake', 'Your brake', 'Diff', 'Ref peak', 'Your peak', 'Min speed (ref / yours)',
      'Last 5 laps', 'Time'].map(function (h) { return el('th', '', esc(h)); }).join('')) + rows);
    return head + table + brakeChartSvg(e.brakeChart);
  }

  function coachExpanded(v) {
    var rows = (v.corners || []).map(function (c) {
      var d = Logic.cornerDeltas(c.shown);
      var time = c.shown ? c.shown.time : null;
      return el('tr', '', el('td', '', esc(c.id)) + el('td', '', esc(d.entry)) + el('td', '', esc(d.min)) + el('td', '', esc(d.gear)) +
        el('td', '', esc(isNum(time) ? (time > 0 ? '+' : '') + time.toFixed(2) : DASH)));
    }).join('');
    return el('table', 'tm-table', el('tr', '', ['', 'Entry KPH', 'Min KPH', 'Gear', 'Time'].map(function (h) { return el('th', '', esc(h)); }).join('')) + rows) +
      coachCompact(v);
  }

  function pulseExpanded(v) {
    var e = v.expanded || {};
    var p = Object.assign({ place: v.place }, v.pulse || {});
    var max = 0.05;
    (e.byCorner || []).forEach(function (c) { if (isNum(c.time)) max = Math.max(max, Math.abs(c.time)); });
    var bars = (e.byCorner || []).map(function (c) {
      var w = isNum(c.time) ? Math.abs(c.time) / max * 50 : 0;
      var side = isNum(c.time) && c.time < 0 ? 'tm-gainbar' : 'tm-lossbar';
      return div('tm-cbar', span('tm-clabel', esc(c.id)) + div('tm-cbar-track', div(side, '', ' style="width:' + w.toFixed(1) + '%"')));
    }).join('');
    var gaps = (e.recent || []).map(function (l) { return chip(String(l.lap === null || l.lap === undefined ? '' : l.lap), esc(l.text)); }).join('');
    var top = (e.top || []).map(function (t) {
      var reasons = (t.reasonList || []).map(function (r) { return span('tm-reason', esc(r)); }).join(', ');
      return div('tm-topc', span('tm-topid', esc(t.id) + ' ' + esc(t.text)) + div('', reasons) + span('tm-try', esc(t.tip)));
    }).join('');
    return div('tm-pulse-x', mapSvg(p, true) + div('tm-side', div('tm-cbars', bars) + div('tm-chips', gaps))) +
      div('tm-top3', div('tm-h', esc('Top 3 places to find time')) + top);
  }

  function ribbonExpanded(v) {
    return charts(v.expanded || {}) + div('tm-bpoints', (v.corners || []).map(function (c) {
      return chip(c.id, esc(c.shown ? c.shown.brakeWord : DASH));
    }).join(''));
  }

  var COMPACT = { brake: brakeCompact, coach: coachCompact, pulse: pulseCompact, ribbon: ribbonCompact };
  var EXPANDED = { brake: brakeExpanded, coach: coachExpanded, pulse: pulseExpanded, ribbon: ribbonExpanded };

  function cardOf(v) {
    if (v.view === 'inputs' || !v.ref) {
      var note = v.note ? div('tm-note', esc(v.note)) : v.noRef ? div('tm-note', esc(v.refWhy)) : '';
      var dashes = v.noRef && v.view !== 'inputs' ? div('tm-dashes', esc(DASH)) : '';
      return div('tm-card', dashes + inputsHtml(v.inputs, v.flash) + note);
    }
    var expanded = v.layout === 'expanded' && !v.stream;
    var body = (expanded ? EXPANDED : COMPACT)[v.view](v);
    return div('tm-card', body) + div('tm-strip-in', inputsHtml(v.inputs, v.flash));
  }

  function html(view) {
    var v = isObj(view) ? view : {};
    if (v.visible !== true) return '';
    var cls = ['tm', 'tm-view-' + v.view, 'tm-' + v.layout];
    if (v.stream) cls.push('tm-stream');
    if (v.nobg) cls.push('tm-nobg');
    return div(cls.join(' '), cardOf(v));
  }

  function draw(doc, panel, view) {
    var markup = html(view);
    // The same markup still in place is left alone; a panel someone else emptied is drawn.
    if (panel.__tmHtml === markup && panel.firstChild === (panel.__tmNode || null)) return false;
    panel.innerHTML = markup;
    panel.__tmHtml = markup;
    panel.__tmNode = panel.firstChild;
    return true;
  }

  // A node holding one text takes the new one into that text: a change of the text alone,
  // not a new child, for the values that change at the screen's rate.
  function setText(node, text) {
    if (!node) return false;
    var t = node.firstChild;
    if (t && t.nodeType === 3 && !t.nextSibling) {
      if (t.data === text) return false;
      t.data = text;
      return true;
    }
    if (node.textContent === text) return false;
    node.textContent = text;
    return true;
  }

  function setAttr(node, name, value) {
    if (!node || node.getAttribute(name) === value) return false;
    node.setAttribute(name, value);
    return true;
  }

  function setClass(node, cls, on) {
    if (!node || node.classList.contains(cls) === on) return false;
    node.classList.toggle(cls, on);
    return true;
  }

  // The nodes of a drawn inputs row that take new values, found once per row.
  function rowNodes(row) {
    if (row.__tmNodes) return row.__tmNodes;
    var pedals = ['clutch', 'brake', 'throttle'].map(function (k) {
      var box = row.querySelector('[data-tm="' + k + '"]');
      return box ? { k: k, box: box, fill: box.querySelector('.tm-fill'), pv: box.querySelector('.tm-pv') } : null;
    }).filter(Boolean);
    var gear = row.querySelector('[data-tm="gear"]');
    var speed = row.querySelector('[data-tm="speed"]');
    var wheel = row.querySelector('[data-tm="wheel"]');
    row.__tmNodes = {
      pedals: pedals, gear: gear, gv: gear && gear.querySelector('.tm-gv'), sv: speed && speed.querySelector('.tm-sv'),
      wheel: wheel && wheel.querySelector('svg'), deg: wheel && wheel.querySelector('.tm-deg'),
      trace: row.querySelector('[data-tm-trace]')
    };
    return row.__tmNodes;
  }

  // Every drawn inputs row takes the new values in place: no node is replaced.
  function tick(rootNode, view) {
    var v = isObj(view) ? view : {};
    var i = v.inputs;
    if (!rootNode || !isObj(i)) return false;
    var changed = false;
    // The rows are looked for again only when the content was drawn anew.
    var found = rootNode.__tmRows;
    if (!found || found.top !== rootNode.firstChild) {
      found = rootNode.__tmRows = { top: rootNode.firstChild, rows: rootNode.querySelectorAll('[data-tm-inputs]') };
    }
    var rows = found.rows;
    for (var r = 0; r < rows.length; r++) {
      var row = rows[r];
      var nd = rowNodes(row);
      nd.pedals.forEach(function (pd) {
        var p = isNum(i[pd.k]) ? i[pd.k] : 0;
        if (pd.fill && pd.fill.style.height !== p + '%') { pd.fill.style.height = p + '%'; changed = true; }
        if (i.showPct) changed = setText(pd.pv, num(i[pd.k])) || changed;
        changed = setClass(pd.box, 'tm-bright', p >= 45) || changed;
      });
      if (nd.gear) {
        changed = setText(nd.gv, String(i.gear)) || changed;
        changed = setClass(nd.gear, 'tm-flash-up', v.flash === 'up') || changed;
        changed = setClass(nd.gear, 'tm-flash-down', v.flash === 'down') || changed;
      }
      changed = setText(nd.sv, num(i.speed)) || changed;
      if (nd.wheel) {
        var rot = 'rotate(' + (isNum(i.steer) ? -i.steer : 0) + 'deg)';
        if (nd.wheel.style.transform !== rot) { nd.wheel.style.transform = rot; changed = true; }
      }
      if (i.showDegrees) changed = setText(nd.deg, degText(i.steer)) || changed;
      if (nd.trace) changed = traceTick(nd.trace, i) || changed;
      changed = setClass(row, 'tm-offline', !i.live) || changed;
    }
    return changed;
  }

  // Slides the drawn Ghost Ribbon by `shift.dx` of its window and draws the live tail.
  function ribbonTick(rootNode, rb, shift) {
    if (!rootNode || !rb || !shift) return false;
    var svg = rootNode.querySelector('[data-tm-ribbon]');
    if (!svg) return false;
    var g = svg.querySelector('.tm-rslide');
    var mine = svg.querySelector('.tm-rmine');
    var tf = 'translate(' + (-shift.dx * RIB_W).toFixed(1) + ' 0)';
    var changed = setAttr(g, 'transform', tf);
    changed = setAttr(mine, 'transform', tf) || changed;
    var tail = svg.querySelectorAll('.tm-rtail path');
    var pts = (shift.tail || []).map(function (p) { return [p[0] - shift.dx].concat(p.slice(1)); });
    if (tail.length === 2) {
      changed = setAttr(tail[0], 'd', ribbonPath(pts, 1)) || changed;
      changed = setAttr(tail[1], 'd', ribbonPath(pts, 2)) || changed;
    }
    return changed;
  }

  // The colours as --c-<token> and the panel's own gradient.
  function cssVars(colors, view) {
    var c = isObj(colors) ? colors : {};
    var out = {};
    Object.keys(c).forEach(function (k) { if (k !== 'bg_opacity') out['--c-' + k] = String(c[k]); });
    var own = isObj(view) && isObj(view.ownVars) ? view.ownVars : Theme.panelVars({ bg: c.bg }, c.bg_opacity, 'tm');
    Object.keys(own).forEach(function (k) { out[k] = own[k]; });
    return out;
  }

  var TelemetryRender = { html: html, draw: draw, tick: tick, ribbonTick: ribbonTick, setVars: Theme.setVars, cssVars: cssVars, esc: esc,
    degText: degText };

  root.TelemetryRender = TelemetryRender;
  if (typeof module === 'object' && module.exports) module.exports = TelemetryRender;
})(typeof window !== 'undefined' ? window : globalThis);
