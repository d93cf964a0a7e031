// The Track Map's drawing: two canvases stacked at the device pixel ratio. The base
// layer (track, outline edge, pit lane, sector and start/finish marks) is drawn again
// only when something it shows changes; the moving layer (the stop's stretch, the ghost
// and its label, turn labels, the cars and last the driver's marker) on every frame in
// which something on it moved by half a pixel or changed.
// Turn label places are solved once per change on the unturned, unzoomed map.
(function (root) {
  'use strict';

  var Logic = root.TrackMapLogic || require('./trackmap_logic.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  var PANEL_W = 320;
  var PANEL_H = 280;
  var BOX_MIN = 60;
  var MARGIN = 16;
  var CAR_R = 8.5;
  var TRACK_PX = 9;
  var OUTLINE_PX = 8;
  var HALO_MS = 1300;
  var LANE_STEPS = 48;
  var TURN_FONT = 10;
  var FADE_OUT_PX = 6;
  var GHOST_ALPHA = 0.55;
  var FADED_ALPHA = 0.32;
  var STRETCH_ALPHA = 0.45;
  var MOVE_PX = 0.5;      // screen pixels a mark moves before the moving layer is drawn again
  var WIDTHS_MAX = 512;   // label widths kept

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function clamp(v, a, b) { return Math.max(a, Math.min(b, v)); }

  function hexRgb(hex) {
    var m = /^#?([0-9a-f]{6})$/i.exec(String(hex || '').trim());
    if (!m) return [255, 255, 255];
    var n = parseInt(m[1], 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }

  // `a` moved `k` of the way toward `b`, as a css colour.
  function mix(a, b, k) {
    var x = hexRgb(a);
    var y = hexRgb(b);
    return 'rgb(' + [0, 1, 2].map(function (i) { return Math.round(x[i] + (y[i] - x[i]) * k); }).join(',') + ')';
  }

  function panelSize(o) {
    if (isObj(o.size) && isNum(o.size.w) && isNum(o.size.h)) {
      return { w: Math.max(BOX_MIN, Math.round(o.size.w)), h: Math.max(BOX_MIN, Math.round(o.size.h)) };
    }
    return { w: PANEL_W, h: PANEL_H };
  }

  function ratioOf(o, win) {
    var r = isNum(o.ratio) ? o.ratio : win && isNum(win.devicePixelRatio) ? win.devicePixelRatio : 1;
    return clamp(r, 1, 4);
  }

  function canvas(doc, cls) {
    var c = doc.createElement('canvas');
    c.className = cls;
    c.style.position = 'absolute';
    c.style.left = '0';
    c.style.top = '0';
    return c;
  }

  function setup(doc, host) {
    var st = host.__trackmap;
    if (st && st.panel.parentNode === host) return st;
    host.textContent = '';
    var panel = doc.createElement('div');
    panel.className = 'tm-panel';
    panel.style.position = 'relative';
    var base = canvas(doc, 'tm-base');
    var move = canvas(doc, 'tm-move');
    var hot = doc.createElement('div');
    hot.className = 'tm-hot';
    var note = doc.createElement('div');
    note.className = 'tm-note';
    panel.appendChild(base);
    panel.appendChild(move);
    panel.appendChild(hot);
    panel.appendChild(note);
    host.appendChild(panel);
    st = {
      panel: panel, base: base, move: move, hot: hot, note: note, baseKey: null, baseDraws: 0, solveKey: null, solveParts: null,
      solves: 0, notes: [], places: [], placed: 0, leftOut: 0, angle: null, angleAt: 0, images: {}, v: null, o: {},
      moves: 0, shown: null, lookOf: null, look: null, colorsOf: null, colorsKey: null, widths: {}, widthCount: 0,
      mixes: {}, orderOf: null, order: null, dueAt: null, dueOf: null, dueWas: false
    };
    host.__trackmap = st;
    return st;
  }

  // ---- geometry ----

  function signedArea(pts) {
    var a = 0;
    for (var i = 0; i < pts.length; i++) {
      var p = pts[i];
      var q = pts[(i + 1) % pts.length];
      a += p[0] * q[1] - q[0] * p[1];
    }
    return a;
  }

  // The transform of this frame: the map turned, zoomed and (zoom follow) centred on the
  // driver; `px(p)` takes an outline point to panel pixels.
  function frameGeo(st, v, W, H, now) {
    var F = v.F || {};
    var me = v.me;
    var angle = v.rotation || 0;
    if (F.rotate_with_car && me) {
      var target = Logic.headingUp(v.outline, posOf(st, me));
      st.angle = Logic.turnToward(st.angle, target, now - st.angleAt);
      st.angleAt = now;
      angle = st.angle;
    } else {
      st.angle = null;
    }
    var fit = angle % 360 !== 0 ? Logic.turnFit(v.outline) : 1;
    var zoom = isNum(v.zoom) ? v.zoom : 1;
    var z = zoom * fit;
    var c = [0, 0];
    if (F.zoom_follow && zoom > 1 && me) {
      var q = Logic.rot(Logic.at(v.outline, posOf(st, me)), angle, z, [0, 0]);
      c = [Math.round((0.5 - q[0]) * 2000) / 2000, Math.round((0.5 - q[1]) * 2000) / 2000];
    }
    return geo(W, H, angle, z, c, zoom);
  }

  function geo(W, H, angle, z, c, zoom) {
    var s = Math.min(W, H) - 2 * MARGIN;
    var cx = W / 2;
    var cy = H / 2;
    var turn = Logic.turner(angle, z, c);
    return {
      W: W, H: H, angle: angle, z: z, c: c, zoom: zoom, s: s,
      px: function (p) {
        var r = turn(p);
        return [cx + (r[0] - 0.5) * s, cy + (r[1] - 0.5) * s];
      }
    };
  }

  function sizes(v) {
    var carR = CAR_R * (isNum(v.dot) ? v.dot : 1);
    var meR = CAR_R * (isNum(v.meAbs) ? v.meAbs : 1.6);
    var trackPx = TRACK_PX * (isNum(v.trackW) ? v.trackW : 1.8);
    var outlinePx = OUTLINE_PX * (isNum(v.outlineW) ? v.outlineW : 1);
    return { carR: carR, meR: meR, trackPx: trackPx, outlinePx: outlinePx };
  }

  // The pit lane's points in pixels: beside the track on its inside, joining it at the ends.
  function lanePoints(v, g, sz) {
    if (!v.pit || !(v.pit.span > 0)) return [];
    var P = v.outline.map(g.px);
    var inside = signedArea(P) > 0 ? 1 : -1;
    var off = sz.trackPx / 2 + sz.outlinePx / 2 + Math.max(5, 0.8 * sz.carR);
    var out = [];
    for (var i = 0; i <= LANE_STEPS; i++) {
      var f = i / LANE_STEPS;
      var pct = v.pit.in + v.pit.span * f;
      var a = g.px(Logic.at(v.outline, pct - 0.002));
      var b = g.px(Logic.at(v.outline, pct + 0.002));
      var p = g.px(Logic.at(v.outline, pct));
      var len = Math.hypot(b[0] - a[0], b[1] - a[1]) || 1;
      var nx = -(b[1] - a[1]) / len * inside;
      var ny = (b[0] - a[0]) / len * inside;
      var ramp = Math.min(1, Math.min(f, 1 - f) / 0.15);
      out.push([p[0] + nx * off * ramp, p[1] + ny * off * ramp, pct]);
    }
    return out;
  }

  function onLane(lane, pit, pct) {
    if (!lane.length || !Logic.within(pit, pct)) return null;
    var f = Logic.wrap1(pct - pit.in) / pit.span * LANE_STEPS;
    var i = Math.min(LANE_STEPS - 1, Math.floor(f));
    var t = f - i;
    return [lane[i][0] + (lane[i + 1][0] - lane[i][0]) * t, lane[i][1] + (lane[i + 1][1] - lane[i][1]) * t];
  }

  function posOf(st, car) {
    var pos = st.o && typeof st.o.pos === 'function' ? st.o.pos(car) : null;
    return isNum(pos) ? pos : car.pct;
  }

  // ---- drawing helpers ----

  function ctxOf(cv, ratio) {
    var ctx = cv.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, cv.width / ratio, cv.height / ratio);
    return ctx;
  }

  function path(ctx, pts, closed) {
    ctx.beginPath();
    pts.forEach(function (p, i) { if (i === 0) ctx.moveTo(p[0], p[1]); else ctx.lineTo(p[0], p[1]); });
    if (closed) ctx.closePath();
  }

  function rangePts(v, g, a, b) {
    var out = [];
    var span = b - a;
    var steps = Math.max(2, Math.ceil(span * 256));
    for (var i = 0; i <= steps; i++) out.push(g.px(Logic.at(v.outline, a + span * i / steps)));
    return out;
  }

  // Fades what is drawn so far toward the panel edges.
  function softEdges(ctx, W, H) {
    var d = Math.max(16, 0.1 * Math.min(W, H));
    ctx.save();
    ctx.globalCompositeOperation = 'destination-out';
    [[0, 0, d, 0, 0, 0, d, H], [W, 0, W - d, 0, W - d, 0, d, H], [0, 0, 0, d, 0, 0, W, d], [0, H, 0, H - d, 0, H - d, W, d]]
      .forEach(function (s) {
        var gr = ctx.createLinearGradient(s[0], s[1], s[2], s[3]);
        gr.addColorStop(0, 'rgba(0,0,0,1)');
        gr.addColorStop(1, 'rgba(0,0,0,0)');
        ctx.fillStyle = gr;
        var x = s[4];
        var y = s[5];
        ctx.fillRect(x === W ? W - d : x, y === H ? H - d : y, s[6], s[7]);
      });
    ctx.restore();
  }

  function fontOf(st) { return st.font || 'sans-serif'; }

  // ---- the base layer ----

  function baseKey(v, g, sz, o, st) {
    var F = v.F || {};
    return JSON.stringify([v.trackKey, v.learned, v.outline.length, v.outline[0], v.outline[128], g.W, g.H, st.ratio, g.angle,
      g.z, g.c, sz, v.pit, v.sectors, F.show_pit_lane, F.show_start_finish, F.show_sectors, F.soft_edges, o.colors]);
  }

  function drawBase(st, v, g, sz, colors) {
    var ctx = ctxOf(st.base, st.ratio);
    var F = v.F || {};
    var P = v.outline.map(g.px);
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    if (sz.outlinePx > 0) {
      path(ctx, P, true);
      ctx.strokeStyle = colors.map_outline || '#0A0F1A';
      ctx.lineWidth = sz.trackPx + sz.outlinePx;
      ctx.stroke();
    }
    path(ctx, P, true);
    ctx.strokeStyle = colors.map_track || '#2B7BFF';
    ctx.lineWidth = sz.trackPx;
    ctx.stroke();
    st.lane = lanePoints(v, g, sz);
    if (F.show_pit_lane && st.lane.length) {
      ctx.save();
      ctx.setLineDash([5, 4]);
      path(ctx, st.lane, false);
      ctx.strokeStyle = colors.map_pit || '#FFC93C';
      ctx.lineWidth = Math.max(2, sz.trackPx * 0.3);
      ctx.stroke();
      ctx.restore();
    }
    if (F.show_sectors) {
      (v.sectors || []).forEach(function (pct) { tick(ctx, v, g, pct, sz.trackPx + 6, 3, colors.map_sector || '#9D9FA3'); });
    }
    if (F.show_start_finish) checker(ctx, v, g, sz, colors);
    if (F.soft_edges && g.zoom > 1) softEdges(ctx, g.W, g.H);
    st.baseDraws += 1;
  }

  function across(v, g, pct) {
    var a = g.px(Logic.at(v.outline, pct - 0.002));
    var b = g.px(Logic.at(v.outline, pct + 0.002));
    var len = Math.hypot(b[0] - a[0], b[1] - a[1]) || 1;
    return { p: g.px(Logic.at(v.outline, pct)), tx: (b[0] - a[0]) / len, ty: (b[1] - a[1]) / len };
  }

  function tick(ctx, v, g, pct, length, width, color) {
    var d = across(v, g, pct);
    ctx.beginPath();
    ctx.moveTo(d.p[0] - d.ty * length / 2, d.p[1] + d.tx * length / 2);
    ctx.lineTo(d.p[0] + d.ty * length / 2, d.p[1] - d.tx * length / 2);
    ctx.strokeStyle = color;
    ctx.lineWidth = width;
    ctx.lineCap = 'butt';
    ctx.stroke();
  }

  // A two-row checkered bar across the track at the line.
  function checker(ctx, v, g, sz, colors) {
    var d = across(v, g, 0);
    var half = (sz.trackPx + 4) / 2;
    var cell = Math.max(2, (sz.trackPx + 4) / 4);
    ctx.save();
    ctx.translate(d.p[0], d.p[1]);
    ctx.rotate(Math.atan2(d.ty, d.tx));
    for (var row = 0; row < 2; row++) {
      for (var i = 0; i < 4; i++) {
        ctx.fillStyle = (row + i) % 2 ? colors.map_sf_check || '#0A0F1A' : colors.map_sf || '#FFFFFF';
        ctx.fillRect(-cell + row * cell, -half + i * cell, cell, cell);
      }
    }
    ctx.restore();
  }

  // ---- turn labels ----

  function turnFontPx(v) { return Math.max(7, TURN_FONT * (isNum(v.turnSize) ? v.turnSize : 1)); }

  function solveTurns(st, v, W, H, sz) {
    var parts = {
      outline: JSON.stringify([v.trackKey, v.learned, v.outline[0], v.outline[64], v.outline[128], v.outline[192]]),
      size: JSON.stringify([W, H, sz]),
      label_setting: JSON.stringify([v.turnLabels, v.turnSize, st.font]),
      turn_list: JSON.stringify((v.turns || []).map(function (t) { return [t.n, t.pct, t.text]; }))
    };
    var key = JSON.stringify(parts);
    if (key === st.solveKey) return;
    st.solveKey = key;
    var turns = v.turns || [];
    if (!turns.length) {
      st.places = [];
      return;
    }
    // What changed since the last solve (all of it before the first).
    var reasons = Object.keys(parts).filter(function (k) { return !st.solveParts || st.solveParts[k] !== parts[k]; });
    st.solveParts = parts;
    var g = geo(W, H, 0, 1, [0, 0], 1);
    var P = v.outline.map(g.px);
    var fpx = turnFontPx(v);
    var ctx = st.move.getContext('2d');
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.font = 'bold ' + fpx + 'px ' + fontOf(st);
    var boxes = turns.map(function (t) { return { w: ctx.measureText(t.text).width + 4, h: 1.2 * fpx }; });
    ctx.restore();
    var lane = lanePoints(v, g, sz).map(function (p) { return [p[0], p[1]]; });
    st.places = Logic.placeTurns(turns, P, {
      width: W, height: H, trackW: sz.trackPx, outlineW: sz.outlinePx, carR: Math.max(sz.carR, sz.meR), pit: lane,
      size: function (t) { return boxes[turns.indexOf(t)]; }
    });
    st.placed = st.places.filter(function (p) { return p; }).length;
    st.leftOut = turns.length - st.placed;
    st.solves += 1;
    st.notes.push({ reasons: reasons, placed: st.placed, leftOut: st.leftOut });
  }

  function drawTurns(ctx, st, v, g, colors) {
    if (!st.places.length) return;
    var fpx = turnFontPx(v);
    var a = g.angle * Math.PI / 180;
    var cos = Math.cos(a);
    var sin = Math.sin(a);
    ctx.save();
    ctx.font = 'bold ' + fpx + 'px ' + fontOf(st);
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.lineJoin = 'round';
    (v.turns || []).forEach(function (t, i) {
      var pl = st.places[i];
      if (!pl) return;
      var p = g.px(Logic.at(v.outline, t.pct));
      var x = p[0] + pl.dx * cos - pl.dy * sin;
      var y = p[1] + pl.dx * sin + pl.dy * cos;
      var over = Math.max(0, -(x - pl.w / 2), -(y - pl.h / 2), x + pl.w / 2 - g.W, y + pl.h / 2 - g.H);
      var alpha = (isNum(v.turnOpacity) ? v.turnOpacity : 0.8) * clamp(1 - over / FADE_OUT_PX, 0, 1);
      if (alpha <= 0) return;
      ctx.globalAlpha = alpha;
      ctx.strokeStyle = colors.map_turn_edge || '#0A0F1A';
      ctx.lineWidth = 3;
      ctx.strokeText(t.text, x, y);
      ctx.fillStyle = colors.map_turn || '#FFFFFF';
      ctx.fillText(t.text, x, y);
    });
    ctx.restore();
  }

  // ---- the moving layer ----

  function carPoint(st, v, g, car) {
    var pct = posOf(st, car);
    if (car.inPit) {
      var onPit = onLane(st.lane || [], v.pit, pct);
      if (onPit) return onPit;
    }
    return g.px(Logic.at(v.outline, pct));
  }

  function carLabel(ctx, st, v, text, x, y, r, fill, colors) {
    if (!text) return;
    var raw = r * 1.05 * (isNum(v.labelSize) ? v.labelSize : 1);
    if (raw < 5) return;
    var fpx = Math.max(7.5, raw);
    var font = 'bold ' + fpx + 'px ' + fontOf(st);
    ctx.font = font;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    if (textWidth(ctx, st, font, text) <= 2 * r - 2) {
      ctx.fillStyle = colors.map_label || '#0A0F1A';
      ctx.fillText(text, x, y + 0.5);
      return;
    }
    ctx.textAlign = 'left';
    ctx.lineWidth = 3;
    ctx.lineJoin = 'round';
    ctx.strokeStyle = colors.map_car_edge || '#0A0F1A';
    ctx.strokeText(text, x + r + 2, y);
    ctx.fillStyle = fill;
    ctx.fillText(text, x + r + 2, y);
  }

  // A label's width in its font, measured once: the same labels are drawn every frame.
  function textWidth(ctx, st, font, text) {
    var key = font + '\n' + text;
    var w = st.widths[key];
    if (w === undefined) {
      if (st.widthCount >= WIDTHS_MAX) {
        st.widths = {};
        st.widthCount = 0;
      }
      w = st.widths[key] = ctx.measureText(text).width;
      st.widthCount += 1;
    }
    return w;
  }

  function haloPhase(now, k) { return ((now / HALO_MS) + k / 2) % 1; }

  function halo(ctx, x, y, r, kind, color, ring, now) {
    var big = kind === 'overall' ? 1.35 : 1;
    for (var k = 0; k < 2; k++) {
      var phase = haloPhase(now, k);
      ctx.globalAlpha = 0.85 * (1 - phase);
      ctx.beginPath();
      ctx.arc(x, y, r + (2 + 7 * phase) * big, 0, 2 * Math.PI);
      ctx.strokeStyle = color;
      ctx.lineWidth = 2;
      ctx.stroke();
    }
    ctx.globalAlpha = 1;
    if (kind === 'overall') {
      ctx.beginPath();
      ctx.arc(x, y, r + 1.5, 0, 2 * Math.PI);
      ctx.strokeStyle = ring;
      ctx.lineWidth = 1.5;
      ctx.stroke();
    }
  }

  // Each car sets the state it draws with (the layer saves and restores it once around
  // all of them).
  function drawCar(ctx, st, v, p, car, sz, colors, now, marked) {
    var r = sz.carR;
    var fill = v.multi && car.classColor ? car.classColor : colors.map_car || '#FFFFFF';
    ctx.globalAlpha = car.fade ? FADED_ALPHA : 1;
    ctx.beginPath();
    ctx.arc(p[0], p[1], r, 0, 2 * Math.PI);
    if (car.inPit) {
      ctx.fillStyle = colors.map_pit_car || '#0A0F1A';
      ctx.fill();
      ctx.strokeStyle = fill;
      ctx.lineWidth = 2;
      ctx.stroke();
    } else {
      ctx.fillStyle = fill;
      ctx.fill();
      ctx.strokeStyle = colors.map_car_edge || '#0A0F1A';
      ctx.lineWidth = 1.5;
      ctx.stroke();
      carLabel(ctx, st, v, car.label, p[0], p[1], r, fill, colors);
    }
    if (car.leader && !car.fade) {
      halo(ctx, p[0], p[1], r, car.leader, v.multi && car.classColor ? car.classColor : colors.map_halo || '#00E5FF',
        colors.map_leader_ring || '#FFFFFF', now);
    }
    if (marked) {
      ctx.setLineDash([3, 3]);
      ctx.beginPath();
      ctx.arc(p[0], p[1], r + 4, 0, 2 * Math.PI);
      ctx.strokeStyle = colors.map_ghost || '#00E5FF';
      ctx.lineWidth = 1.5;
      ctx.stroke();
      ctx.setLineDash([]);
    }
  }

  function picture(st, url) {
    if (!url) return null;
    var img = st.images[url];
    if (!img && st.doc) {
      img = st.doc.createElement('img');
      img.onload = function () { if (st.v) moveLayer(st, st.now || 0, true); };
      img.src = url;
      st.images = {};
      st.images[url] = img;
    }
    return img && img.complete && img.naturalWidth > 0 ? img : null;
  }

  function ghostFill(st, fill, bg) {
    var key = fill + '|' + bg;
    if (st.mixes.key !== key) st.mixes = { key: key, fill: mix(fill, bg, 0.35) };
    return st.mixes.fill;
  }

  function drawMe(ctx, st, v, g, sz, colors, p, alpha, dashed) {
    var r = sz.meR;
    ctx.save();
    ctx.globalAlpha = alpha;
    var img = !dashed && v.marker === 'logo' ? picture(st, v.logo) : null;
    if (img) {
      var side = 2 * r * 1.3;
      var k = side / Math.max(img.naturalWidth, img.naturalHeight);
      ctx.drawImage(img, p[0] - img.naturalWidth * k / 2, p[1] - img.naturalHeight * k / 2, img.naturalWidth * k, img.naturalHeight * k);
      ctx.restore();
      return;
    }
    var fill = v.multi && v.me && v.me.classColor ? v.me.classColor : colors.map_me_fill || '#FFFFFF';
    if (dashed) fill = ghostFill(st, fill, colors.bg || '#0A0F1A');
    if (v.marker === 'arrow' && !dashed) {
      var d = across(v, g, posOf(st, v.me));
      ctx.translate(p[0], p[1]);
      ctx.rotate(Math.atan2(d.ty, d.tx));
      ctx.beginPath();
      ctx.moveTo(r * 1.3, 0);
      ctx.lineTo(-r, r * 0.9);
      ctx.lineTo(-r * 0.5, 0);
      ctx.lineTo(-r, -r * 0.9);
      ctx.closePath();
      ctx.fillStyle = fill;
      ctx.fill();
      ctx.strokeStyle = colors.map_me || '#00E5FF';
      ctx.lineWidth = 2;
      ctx.stroke();
      ctx.restore();
      return;
    }
    ctx.beginPath();
    ctx.arc(p[0], p[1], r, 0, 2 * Math.PI);
    ctx.fillStyle = fill;
    ctx.fill();
    if (dashed) ctx.setLineDash([3, 3]);
    ctx.lineWidth = 2;
    ctx.strokeStyle = dashed ? colors.map_ghost || '#00E5FF' : colors.map_me_inner || '#FFFFFF';
    ctx.stroke();
    if (!dashed) {
      ctx.beginPath();
      ctx.arc(p[0], p[1], r + 2, 0, 2 * Math.PI);
      ctx.strokeStyle = colors.map_me || '#00E5FF';
      ctx.stroke();
      carLabel(ctx, st, v, v.me.label, p[0], p[1], r, fill, colors);
    }
    ctx.restore();
  }

  // The ghost's label box: its lines beside the ghost, on the first side inside the
  // panel and clear of the driver's car.
  function ghostBox(ctx, st, v, g, sz, colors, gp, mp) {
    var gh = v.ghost;
    var lines = [];
    if (gh.label) lines.push(gh.label);
    (gh.traffic || []).forEach(function (t) { lines.push('#' + t.number + ' -' + (isNum(t.gap) ? t.gap.toFixed(1) : '?') + 's'); });
    if (gh.more > 0) lines.push('+' + gh.more);
    if (!lines.length) return;
    var fpx = 10 * (isNum(v.textScale) ? v.textScale : 1);
    ctx.save();
    ctx.font = fpx + 'px ' + fontOf(st);
    var w = Math.max.apply(null, lines.map(function (l) { return ctx.measureText(l).width; })) + 8;
    var h = lines.length * fpx * 1.25 + 6;
    var gap = sz.meR + 6;
    var spots = [[gp[0] + gap, gp[1] - h / 2], [gp[0] - gap - w, gp[1] - h / 2], [gp[0] - w / 2, gp[1] + gap],
      [gp[0] - w / 2, gp[1] - gap - h]];
    var spot = spots[0];
    for (var i = 0; i < spots.length; i++) {
      var s = spots[i];
      var inside = s[0] >= 2 && s[1] >= 2 && s[0] + w <= g.W - 2 && s[1] + h <= g.H - 2;
      var clear = !mp || mp[0] < s[0] - sz.meR || mp[0] > s[0] + w + sz.meR || mp[1] < s[1] - sz.meR || mp[1] > s[1] + h + sz.meR;
      if (inside && clear) {
        spot = s;
        break;
      }
    }
    ctx.globalAlpha = 0.85;
    ctx.fillStyle = colors.bg || '#0A0F1A';
    ctx.fillRect(spot[0], spot[1], w, h);
    ctx.globalAlpha = 1;
    ctx.fillStyle = colors.text || '#FFFFFF';
    ctx.textBaseline = 'top';
    lines.forEach(function (l, k) { ctx.fillText(l, spot[0] + 4, spot[1] + 3 + k * fpx * 1.25); });
    ctx.restore();
  }

  // ---- when the moving layer is drawn ----

  // The cars in the order they are drawn (faded ones first, leaders last, the driver's car
  // on its own) and the ones the ghost marks, once per view.
  function orderOf(st, v) {
    if (st.orderOf === v) return st.order;
    var others = v.cars.filter(function (c) { return !c.you; });
    var marked = {};
    ((v.ghost && v.ghost.marks) || []).forEach(function (m) { marked[m.idx] = true; });
    st.orderOf = v;
    st.order = {
      cars: others.filter(function (c) { return c.fade; })
        .concat(others.filter(function (c) { return !c.fade && !c.leader; }), others.filter(function (c) { return !c.fade && c.leader; })),
      marked: marked
    };
    return st.order;
  }

  // What the moving layer shows apart from where the cars are (their places are measured
  // on their own): the view less the places, the outline and picture (signed by the base
  // and the picture's state) and the colours (signed once per colour set), with the base
  // and the turn label places. Worked out once per view.
  function lookOf(st, v) {
    if (st.lookOf !== v) {
      var ghost = v.ghost;
      st.lookOf = v;
      st.look = JSON.stringify(v, function (k, val) {
        if (k === 'outline' || k === 'logo' || k === 'colors') return undefined;
        if (k === 'pct' && (this === ghost || (isObj(this) && this.idx !== undefined))) return undefined;
        return val;
      });
    }
    if (st.colorsOf !== st.colors) {
      st.colorsOf = st.colors;
      st.colorsKey = JSON.stringify(st.colors);
    }
    var img = v.marker === 'logo' ? picture(st, v.logo) : null;
    return [st.look, st.colorsKey, st.baseKey, st.solveKey, st.font, v.logo ? v.logo.length : 0, !!img].join('\n');
  }

  // Where what moves is now, in layer pixels, in the order it is drawn: each car, the
  // ghost and the driver's car as x and y, and each halo ring's radius.
  function marksOf(st, v, g, order, now) {
    var pts = order.cars.map(function (c) { return carPoint(st, v, g, c); });
    var gh = v.ghost;
    var gp = gh ? g.px(Logic.at(v.outline, gh.pct)) : null;
    var mp = v.me ? carPoint(st, v, g, v.me) : null;
    var at = [];
    pts.concat([gp, mp]).forEach(function (p) { if (p) at.push(p[0], p[1]); });
    var rings = [];
    order.cars.forEach(function (c) {
      if (!c.leader || c.fade) return;
      var big = c.leader === 'overall' ? 1.35 : 1;
      for (var k = 0; k < 2; k++) rings.push(7 * haloPhase(now, k) * big);
    });
    return { pts: pts, gp: gp, mp: mp, at: at, rings: rings };
  }

  // Whether anything moved by MOVE_PX of a screen pixel or more since the layer was drawn
  // (the layer is drawn at the pixel ratio and shown at the overlay's size).
  function moved(was, now, ratio, scale) {
    var step = MOVE_PX / (ratio * Math.max(1, isNum(scale) ? scale : 1));
    if (was.at.length !== now.at.length || was.rings.length !== now.rings.length) return true;
    for (var i = 0; i < now.at.length; i += 2) {
      if (Math.abs(now.at[i] - was.at[i]) >= step || Math.abs(now.at[i + 1] - was.at[i + 1]) >= step) return true;
    }
    for (var k = 0; k < now.rings.length; k++) if (Math.abs(now.rings[k] - was.rings[k]) >= step) return true;
    return false;
  }

  // The moving layer as it would be drawn now: its cars in order, its look, its marks,
  // and whether anything in it changed its look or moved by a sub-pixel step since it
  // was last drawn.
  function pending(st, now) {
    var v = st.v;
    var order = orderOf(st, v);
    var look = lookOf(st, v);
    var marks = marksOf(st, v, st.g, order, now);
    var was = st.shown;
    return {
      order: order, look: look, marks: marks,
      due: !was || was.look !== look || moved(was.marks, marks, st.ratio, v.scale)
    };
  }

  // Draws the moving layer when it is due (`always`: drawn anyway). Answers whether it drew.
  function moveLayer(st, now, always) {
    var p = pending(st, now);
    if (!always && !p.due) return false;
    st.shown = { look: p.look, marks: p.marks };
    redrawMoving(st, now, p.order, p.marks);
    st.moves += 1;
    return true;
  }

  function redrawMoving(st, now, order, marks) {
    var v = st.v;
    var g = st.g;
    var sz = st.sz;
    var colors = st.colors;
    var ctx = ctxOf(st.move, st.ratio);
    var F = v.F || {};
    var gh = v.ghost;
    if (gh && gh.span && gh.span.length) {
      ctx.save();
      ctx.globalAlpha = STRETCH_ALPHA;
      ctx.strokeStyle = colors.map_pit_loss || '#00E5FF';
      ctx.lineWidth = sz.trackPx + 6;
      ctx.lineCap = 'butt';
      gh.span.forEach(function (r) {
        path(ctx, rangePts(v, g, r[0], r[1]), false);
        ctx.stroke();
      });
      ctx.restore();
    }
    var mp = marks.mp;
    var gp = marks.gp;
    if (gp) drawMe(ctx, st, v, g, sz, colors, gp, GHOST_ALPHA, true);
    drawTurns(ctx, st, v, g, colors);
    ctx.save();
    order.cars.forEach(function (c, i) { drawCar(ctx, st, v, marks.pts[i], c, sz, colors, now, order.marked[c.idx]); });
    ctx.restore();
    if (F.soft_edges && g.zoom > 1) softEdges(ctx, g.W, g.H);
    if (gp) ghostBox(ctx, st, v, g, sz, colors, gp, mp);
    if (mp) drawMe(ctx, st, v, g, sz, colors, mp, 1, false);
  }

  // Invisible boxes over the parts of the picture a click can pick a colour of.
  function hotspots(doc, st, v, g, sz) {
    st.hot.textContent = '';
    var spots = [['map_track', g.px(Logic.at(v.outline, 0.25)), sz.trackPx + 6]];
    if (v.me) spots.push(['map_me', carPoint(st, v, g, v.me), sz.meR * 2 + 4]);
    if (st.lane && st.lane.length) spots.push(['map_pit', st.lane[Math.floor(st.lane.length / 2)], 12]);
    spots.forEach(function (s) {
      var b = doc.createElement('div');
      b.className = 'tm-spot';
      b.setAttribute('data-token', s[0]);
      b.style.position = 'absolute';
      b.style.left = Math.round(s[1][0] - s[2] / 2) + 'px';
      b.style.top = Math.round(s[1][1] - s[2] / 2) + 'px';
      b.style.width = Math.round(s[2]) + 'px';
      b.style.height = Math.round(s[2]) + 'px';
      st.hot.appendChild(b);
    });
  }

  function sizeCanvas(cv, W, H, ratio) {
    var w = Math.round(W * ratio);
    var h = Math.round(H * ratio);
    if (cv.width !== w) cv.width = w;
    if (cv.height !== h) cv.height = h;
    cv.style.width = W + 'px';
    cv.style.height = H + 'px';
  }

  // opts: colors, now, pos (car -> lap fraction now), hotspots, size ({w, h}: a stream
  // box), ratio, cacheBase (false: the base is drawn every time), bare (no panel
  // background). Answers {width, height}.
  function draw(doc, host, v, opts) {
    var o = isObj(opts) ? opts : {};
    var st = setup(doc, host);
    var win = doc.defaultView || root;
    var ps = panelSize(o);
    var W = ps.w;
    var H = ps.h;
    st.doc = doc;
    st.o = o;
    st.ratio = ratioOf(o, win);
    st.v = v;
    st.colors = isObj(o.colors) ? o.colors : isObj(v.colors) ? v.colors : {};
    st.now = isNum(o.now) ? o.now : Date.now();
    if (!st.font && win.getComputedStyle) st.font = win.getComputedStyle(host).fontFamily || 'sans-serif';
    st.panel.style.width = W + 'px';
    st.panel.style.height = H + 'px';
    st.panel.classList.toggle('tm-bare', o.bare === true);
    sizeCanvas(st.base, W, H, st.ratio);
    sizeCanvas(st.move, W, H, st.ratio);
    st.sz = sizes(v);
    st.g = frameGeo(st, v, W, H, st.now);
    var key = baseKey(v, st.g, st.sz, { colors: st.colors }, st);
    if (o.cacheBase === false || key !== st.baseKey) {
      drawBase(st, v, st.g, st.sz, st.colors);
      st.baseKey = key;
    }
    solveTurns(st, v, W, H, st.sz);
    moveLayer(st, st.now, true);
    if (o.hotspots) hotspots(doc, st, v, st.g, st.sz);
    else if (st.hot.firstChild) st.hot.textContent = '';
    return { width: W, height: H };
  }

  function turning(v) {
    var F = v.F || {};
    return F.rotate_with_car === true || (F.zoom_follow === true && v.zoom > 1);
  }

  // The newest view taken in, and the base drawn again when what it shows changed (the
  // map turned or moved under the cars, a new outline).
  function adopt(st, now, pos, view) {
    st.now = now;
    if (typeof pos === 'function' && st.o.pos !== pos) st.o = Object.assign({}, st.o, { pos: pos });
    if ((isObj(view) && view !== st.v) || turning(st.v)) {
      if (isObj(view)) st.v = view;
      st.sz = sizes(st.v);
      st.g = frameGeo(st, st.v, st.g.W, st.g.H, now);
      var key = baseKey(st.v, st.g, st.sz, { colors: st.colors }, st);
      if (key !== st.baseKey) {
        drawBase(st, st.v, st.g, st.sz, st.colors);
        st.baseKey = key;
      }
    }
  }

  // The same picture between frames: the cars at their places now, from the newest view
  // when one is given. The moving layer is drawn only when its look changed or something
  // on it moved by half a pixel or more (a car at racing pace crosses a pixel of the map
  // in about three display frames). Answers whether it drew.
  function tick(host, now, pos, view) {
    var st = host && host.__trackmap;
    if (!st || !st.v) return false;
    adopt(st, now, pos, view);
    return moveLayer(st, now, false);
  }

  // Whether tick() would draw now (the newest view is taken in, the moving layer left as
  // it is), so a page asks for a display frame only then. A map that turns or follows the
  // driver is due on every frame: its turn is eased frame by frame in tick().
  function due(host, now, pos, view) {
    var st = host && host.__trackmap;
    if (!st || !st.v) return false;
    if (turning(st.v) || (isObj(view) && turning(view))) return true;
    if (st.dueAt === now && st.dueOf === st.shown && (!isObj(view) || view === st.v)) return st.dueWas;
    adopt(st, now, pos, view);
    st.dueAt = now;
    st.dueOf = st.shown;
    st.dueWas = pending(st, now).due;
    return st.dueWas;
  }

  // Counts for the page's report and the solves not yet told: taken once.
  function labelStats(host) {
    var st = host && host.__trackmap;
    if (!st) return { solves: 0, baseDraws: 0, moves: 0, placed: 0, leftOut: 0, notes: [] };
    var notes = st.notes;
    st.notes = [];
    return { solves: st.solves, baseDraws: st.baseDraws, moves: st.moves, placed: st.placed, leftOut: st.leftOut, notes: notes };
  }

  function cssVars(colors, view) {
    var c = isObj(colors) ? colors : {};
    var v = isObj(view) ? view : {};
    var rgb = hexRgb(c.bg || '#0A0F1A');
    var op = isNum(v.bgOpacity) ? v.bgOpacity : 60;
    var a = v.nobg ? 0 : clamp(op / 100, 0, 1);
    return { '--tm-bg': 'rgba(' + rgb.join(',') + ',' + (Math.round(a * 100) / 100) + ')', '--tm-text': c.text || '#FFFFFF' };
  }

  // A line of text over the map (the preview's sample note); empty hides it. Given a
  // build's result instead of a document, its view's `alert` is the text.
  function drawAlert(a, host, text) {
    if (!host) return;
    var doc = a && typeof a.createElement === 'function' ? a : host.ownerDocument;
    var t = typeof text === 'string' ? text : isObj(a) && isObj(a.view) && typeof a.view.alert === 'string' ? a.view.alert : '';
    var st = setup(doc, host);
    st.note.textContent = t;
  }

  var TrackMapRender = {
    draw: draw, tick: tick, due: due, labelStats: labelStats, cssVars: cssVars, setVars: Theme.setVars, drawAlert: drawAlert,
    PANEL_W: PANEL_W, PANEL_H: PANEL_H, MARGIN: MARGIN, CAR_R: CAR_R, mix: mix
  };

  root.TrackMapRender = TrackMapRender;
  if (typeof module === 'object' && module.exports) module.exports = TrackMapRender;
})(typeof window !== 'undefined' ? window : globalThis);
