// Draws the Flag: an LED panel (12 x 8), two mirrored 3-column side strips, or the flag
// picture waving, each on a canvas repainted by `paint` at the time since the flag came
// up. The canvases are built again only when the flag's look changes; an unchanged flag
// keeps running. The label is set as text, never as markup.
(function (root) {
  'use strict';

  var Flags = root.OmbrikFlags || require('../runtime/flags_shared.js');
  var Logic = root.FlagLogic || require('./flag_logic.js');

  var PITCH = 1.28;
  var EDGE = 0.92;
  var MARGIN = 0.6;
  var GLOW_R = 0.85;
  var GLOW_AT = 0.15;
  var BOX_R = 6;
  var BOX = 'rgba(8, 10, 14, 0.92)';
  var UNLIT = [30, 34, 42];
  var SLICE = 2;
  var FALLBACK = {
    green: '#2BD46B', yellow: '#FFD400', blue: '#2F7BFF', white: '#F4F6FA', red: '#FF3030', black: '#0B0D12',
    slowdown: '#0B0D12', meatball: '#FF7A1A', checkered: '#F4F6FA', checkered_alt: '#0B0D12', edge: '#F4F6FA'
  };

  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function rgbOf(hex) {
    var m = /^#?([0-9a-f]{6})$/i.exec(String(hex || '').trim());
    if (!m) return null;
    var n = parseInt(m[1], 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }

  // The colour of an LED: its flag colour times b, mixed towards white by w.
  function ledColor(rgb, b, w) {
    return rgb.map(function (v) { return Math.max(0, Math.min(255, Math.round(v * b * (1 - w) + 255 * w))); });
  }

  // What the flag looks like: a change builds the canvases again.
  function lookOf(view) {
    return JSON.stringify([view.key, view.art, view.pattern, view.mode, view.style, view.anim, view.pulse, view.placeholder,
      view.led, view.stripWidth, view.cols, view.label, view.scale, view.stripAnim, view.stripPeriod]);
  }

  function partSize(view) {
    var L = view.led;
    var w = view.cols * L * PITCH + L * EDGE;
    var h = Logic.ROWS * L * PITCH + L * EDGE;
    return view.style === 'regular' && view.mode !== 'strips' ? { w: Math.round(w), h: Math.round(h) } : { w: w, h: h };
  }

  // The theme's flag colours as read on the page (the fallbacks outside one).
  function colorsOf(win, host) {
    var cs = win && host && typeof win.getComputedStyle === 'function' ? win.getComputedStyle(host) : null;
    var out = {};
    Object.keys(Flags.FLAG_VARS).forEach(function (name) {
      var v = cs ? String(cs.getPropertyValue(Flags.FLAG_VARS[name]) || '').trim() : '';
      out[name] = rgbOf(v) ? v : FALLBACK[name];
    });
    return out;
  }

  // The shared flag art with the theme's colours filled in and its thin frame line left out.
  function pictureSvg(art, colors, w, h) {
    var svg = Flags.FLAGART[art] || Flags.FLAGART.white;
    svg = svg.replace(/<rect [^>]*fill:none[^>]*\/>/g, '');
    Object.keys(Flags.FLAG_VARS).forEach(function (name) {
      svg = svg.split('var(' + Flags.FLAG_VARS[name] + ')').join(colors[name]);
    });
    return svg.replace('width="30" height="20"', 'width="' + w + '" height="' + h + '" preserveAspectRatio="none"');
  }

  function roundRect(ctx, x, y, w, h, r) {
    ctx.beginPath();
    ctx.moveTo(x + r, y);
    ctx.arcTo(x + w, y, x + w, y + h, r);
    ctx.arcTo(x + w, y + h, x, y + h, r);
    ctx.arcTo(x, y + h, x, y, r);
    ctx.arcTo(x, y, x + w, y, r);
    ctx.closePath();
  }

  function makePart(doc, view, size, factor, srcCols) {
    var canvas = doc.createElement('canvas');
    canvas.className = 'fl-part';
    canvas.width = Math.max(1, Math.round(size.w * factor));
    canvas.height = Math.max(1, Math.round(size.h * factor));
    canvas.style.width = size.w + 'px';
    canvas.style.height = size.h + 'px';
    return { canvas: canvas, ctx: canvas.getContext('2d'), w: size.w, h: size.h, factor: factor, srcCols: srcCols };
  }

  // The picture's pixels as the wave moves them: rendered once at the part's pixel size
  // and the wave's height and read back, with one image of the whole part that each
  // picture is composed into and put at once. Drawing the 130 shifted slices through the
  // canvas cost several milliseconds a picture under software rendering, most of it per
  // drawing call, and the picture is drawn on every display frame.
  function waveSource(doc, img, p) {
    var c = doc.createElement('canvas');
    c.width = Math.max(1, Math.round(p.w * p.factor));
    c.height = Math.max(1, Math.round((p.h - 2 * waveAmp(p)) * p.factor));
    var cx = c.getContext('2d');
    cx.drawImage(img, 0, 0, c.width, c.height);
    var src = cx.getImageData(0, 0, c.width, c.height);
    var out = p.ctx.createImageData(p.canvas.width, p.canvas.height);
    return { w: c.width, h: c.height, src: src.data, out: out };
  }

  function waveAmp(p) { return Math.max(1.5, 0.06 * p.h); }

  function build(doc, host, view, now) {
    var win = doc.defaultView;
    var dpr = win && isNum(win.devicePixelRatio) ? win.devicePixelRatio : 1;
    var factor = Math.max(1, Math.min(4, dpr * (isNum(view.scale) ? view.scale : 1)));
    var colors = colorsOf(win, host);
    host.textContent = '';
    var panel = doc.createElement('div');
    panel.className = 'fl-panel fl-' + view.mode;
    var row = doc.createElement('div');
    row.className = 'fl-parts';
    var size = partSize(view);
    var parts = [];
    if (view.mode === 'strips') {
      var cols = view.stripCols;
      parts.push(makePart(doc, view, size, factor, cols));
      parts.push(makePart(doc, view, size, factor, cols.slice().reverse()));
      parts[1].canvas.style.marginLeft = view.stripWidth + 'px';
    } else {
      parts.push(makePart(doc, view, size, factor, null));
    }
    parts.forEach(function (p) { row.appendChild(p.canvas); });
    panel.appendChild(row);
    if (view.label) {
      var label = doc.createElement('div');
      label.className = 'fl-label';
      label.textContent = view.label;
      panel.appendChild(label);
    }
    host.appendChild(panel);
    var st = {
      look: lookOf(view), up: JSON.stringify([view.key, view.mode, view.style]), start: now, view: view, parts: parts,
      colors: colors, picture: null, wave: null, pictures: 0, errors: []
    };
    if (view.style === 'regular' && view.mode !== 'strips' && win && typeof win.Image === 'function') {
      var img = new win.Image();
      img.onload = function () {
        st.picture = img;
        try {
          st.wave = waveSource(doc, img, parts[0]);
        } catch (err) {
          st.wave = null;
        }
        paint(host, st.last);
      };
      img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(pictureSvg(view.art, colors, size.w * 2, size.h * 2));
    }
    return st;
  }

  function paintLeds(p, st, e) {
    var view = st.view;
    var ctx = p.ctx;
    var L = view.led;
    var cols = p.srcCols ? p.srcCols.length : view.cols;
    var rows = Logic.ROWS;
    var strips = !!p.srcCols;
    var caution = view.key === 'caution';
    ctx.setTransform(p.factor, 0, 0, p.factor, 0, 0);
    ctx.clearRect(0, 0, p.w, p.h);
    ctx.fillStyle = BOX;
    roundRect(ctx, 0, 0, p.w, p.h, BOX_R);
    ctx.fill();
    for (var r = 0; r < rows; r++) {
      for (var c = 0; c < cols; c++) {
        var name = view.pattern[r][strips ? p.srcCols[c] : c];
        var rgb = name ? rgbOf(st.colors[name]) || UNLIT : UNLIT;
        var m = {
          anim: view.anim && view.style === 'digi', blink: view.anim && caution && !strips, pulse: view.pulse, lit: !!name,
          base: strips ? Logic.stripRow(r, rows, e, view.stripAnim, view.stripPeriod, caution) : null
        };
        var v = Logic.led(c, r, cols, rows, e, m);
        var col = name ? ledColor(rgb, v.b, v.w) : ledColor(UNLIT, 1, v.w);
        var x = (MARGIN + 0.5 + c * PITCH) * L;
        var y = (MARGIN + 0.5 + r * PITCH) * L;
        if (name && v.w > GLOW_AT) {
          ctx.fillStyle = 'rgba(' + col.join(',') + ',' + (0.28 * v.w).toFixed(3) + ')';
          ctx.beginPath();
          ctx.arc(x, y, GLOW_R * L, 0, 2 * Math.PI);
          ctx.fill();
        }
        ctx.fillStyle = 'rgb(' + col.join(',') + ')';
        ctx.beginPath();
        ctx.arc(x, y, 0.5 * L, 0, 2 * Math.PI);
        ctx.fill();
      }
    }
  }

  function paintPicture(p, st, e) {
    var view = st.view;
    var ctx = p.ctx;
    var a = (view.anim && view.key === 'caution' ? Logic.blink(e) : 1) * (view.pulse ? Logic.pulse(e) : 1);
    var lvl = Logic.level(e);
    var alpha = a * lvl + (1 - lvl) * 0.5 * a;
    if (view.anim && st.wave) {
      // Every pixel of the part is put, the cleared ones with the rest.
      composeWave(p, st.wave, e, alpha);
      ctx.putImageData(st.wave.out, 0, 0);
      return;
    }
    ctx.setTransform(p.factor, 0, 0, p.factor, 0, 0);
    ctx.clearRect(0, 0, p.w, p.h);
    if (!st.picture) return;
    if (!view.anim) {
      ctx.globalAlpha = a;
      ctx.drawImage(st.picture, 0, 0, p.w, p.h);
      ctx.globalAlpha = 1;
      return;
    }
    // Without the picture's pixels (they could not be read): slice by slice.
    var amp = waveAmp(p);
    var h = p.h - 2 * amp;
    var sw = st.picture.width / p.w;
    for (var x = 0; x < p.w; x += SLICE) {
      var wv = Logic.wave(x, p.w, p.h, e);
      var y = amp + wv.dy;
      ctx.globalAlpha = alpha;
      ctx.drawImage(st.picture, x * sw, 0, SLICE * sw, st.picture.height, x, y, SLICE, h);
      ctx.globalAlpha = alpha * wv.shade;
      ctx.fillStyle = wv.light ? '#FFFFFF' : '#000000';
      ctx.fillRect(x, y, SLICE, h);
    }
    ctx.globalAlpha = 1;
  }

  // The waving picture at time e into `wave.out`, pixel by pixel, as drawing each slice
  // at `alpha` and then its shade over it would leave the canvas: every SLICE-wide
  // column of the picture moved down by its wave offset (a fraction of a pixel blends
  // the two nearest rows, as a smoothed drawing does), white or black over it at
  // `alpha` times the shade, and nothing above and below it.
  function composeWave(p, wave, e, alpha) {
    var out = wave.out.data;
    var src = wave.src;
    var W = wave.out.width;
    var H = wave.out.height;
    var sh = wave.h;
    var f = p.factor;
    var amp = waveAmp(p);
    out.fill(0);
    var slice = -1;
    var y0 = 0, fr = 0, sa = 0, shade = 0, k0 = 0, k1 = 0, oa = 0;
    for (var X = 0; X < W && X < wave.w; X++) {
      var xs = Math.floor((X + 0.5) / f / SLICE) * SLICE;
      if (xs !== slice) {
        slice = xs;
        var wv = Logic.wave(xs, p.w, p.h, e);
        var top = (amp + wv.dy) * f;
        y0 = Math.floor(top);
        fr = top - y0;
        sa = alpha * wv.shade;
        shade = wv.light ? 255 : 0;
        // A whole opaque pixel: the same alpha down the column, its colour k0 + k1 x the picture's.
        oa = sa + alpha * (1 - sa);
        k0 = oa > 0 ? shade * sa / oa : 0;
        k1 = oa > 0 ? alpha * (1 - sa) / oa : 0;
      }
      // Output row Y takes fr of picture row Y - y0 - 1 and 1 - fr of row Y - y0.
      var from = Math.max(0, y0);
      var to = Math.min(H - 1, y0 + sh);
      for (var Y = from; Y <= to; Y++) {
        var u = Y - y0 - 1;
        var o = (Y * W + X) * 4;
        var iu = (u * wave.w + X) * 4;
        var il = iu + wave.w * 4;
        if (u >= 0 && u + 1 < sh && src[iu + 3] === 255 && src[il + 3] === 255) {
          out[o] = k0 + k1 * (fr * src[iu] + (1 - fr) * src[il]);
          out[o + 1] = k0 + k1 * (fr * src[iu + 1] + (1 - fr) * src[il + 1]);
          out[o + 2] = k0 + k1 * (fr * src[iu + 2] + (1 - fr) * src[il + 2]);
          out[o + 3] = oa * 255;
          continue;
        }
        edgePixel(out, o, src, u >= 0 ? iu : -1, u + 1 < sh ? il : -1, fr, alpha, sa, shade);
      }
    }
  }

  // A pixel at the picture's top or bottom edge, or where the picture is not opaque:
  // blended with premultiplied colours; `iu`/`il` are -1 for a row outside the picture.
  function edgePixel(out, o, src, iu, il, fr, alpha, sa, shade) {
    var wu = iu >= 0 ? fr : 0;
    var wl = il >= 0 ? 1 - fr : 0;
    var au = iu >= 0 ? src[iu + 3] / 255 : 0;
    var al = il >= 0 ? src[il + 3] / 255 : 0;
    var s = sa * (wu + wl);
    var pa = (wu * au + wl * al) * alpha;
    var oa = s + pa * (1 - s);
    if (oa <= 0) return;
    for (var k = 0; k < 3; k++) {
      var pc = ((iu >= 0 ? wu * au * src[iu + k] : 0) + (il >= 0 ? wl * al * src[il + k] : 0)) * alpha;
      out[o + k] = (shade * s + pc * (1 - s)) / oa;
    }
    out[o + 3] = oa * 255;
  }

  // One picture of the flag on `host` at `now` (ms). False when nothing is drawn there.
  function paint(host, now) {
    var st = host && host.__flag;
    if (!st || !isNum(now)) return false;
    st.last = now;
    var e = Math.max(0, now - st.start);
    st.parts.forEach(function (p) {
      try {
        if (st.view.style === 'regular' && !p.srcCols) paintPicture(p, st, e);
        else paintLeds(p, st, e);
      } catch (err) {
        if (st.errors.length < 3) st.errors.push(String(err && err.message || err).slice(0, 200));
      }
    });
    st.pictures += 1;
    return true;
  }

  // Brings `host` up to `view`: a new look builds the canvases (the time starts again
  // when the flag, mode or style changed), an unchanged one keeps running.
  function draw(doc, host, view, now) {
    var t = isNum(now) ? now : 0;
    var st = host.__flag;
    host.className = 'fl';
    if (!st || st.look !== lookOf(view) || !host.contains(st.parts[0].canvas)) {
      var up = JSON.stringify([view.key, view.mode, view.style]);
      var keep = st && st.up === up ? st.start : t;
      st = host.__flag = build(doc, host, view, keep);
    }
    st.view = view;
    paint(host, t);
    return {};
  }

  // Forgets the flag on `host` (it went).
  function clear(host) { if (host) host.__flag = null; }

  // FNV-1a over every seventh pixel of the first part: tells different pictures apart.
  function fingerprint(host) {
    var st = host && host.__flag;
    if (!st) return null;
    var c = st.parts[0].canvas;
    var data = st.parts[0].ctx.getImageData(0, 0, c.width, c.height).data;
    var h = 0x811c9dc5;
    for (var i = 0; i < data.length; i += 28) {
      for (var k = 0; k < 4; k++) {
        h ^= data[i + k];
        h = Math.imul(h, 0x01000193) >>> 0;
      }
    }
    return h;
  }

  var FlagRender = {
    draw: draw, paint: paint, clear: clear, fingerprint: fingerprint, lookOf: lookOf, partSize: partSize, ledColor: ledColor,
    pictureSvg: pictureSvg
  };

  root.FlagRender = FlagRender;
  if (typeof module === 'object' && module.exports) module.exports = FlagRender;
})(typeof window !== 'undefined' ? window : globalThis);
