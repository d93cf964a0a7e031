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

  // The picture as the wave draws it: rendered once at the part's pixel size and the
  // wave's height, and held as a fill pattern, so each slice is a rectangle filled with
  // the picture moved by its shift. Copying slices out of the picture image by image
  // cost many times more, and more the longer the flag was up.
  function waveFill(doc, img, p) {
    var c = doc.createElement('canvas');
    c.width = Math.max(1, Math.round(p.w * p.factor));
    c.height = Math.max(1, Math.round((p.h - 2 * waveAmp(p)) * p.factor));
    c.getContext('2d').drawImage(img, 0, 0, c.width, c.height);
    var pattern = p.ctx.createPattern(c, 'no-repeat');
    return pattern && typeof pattern.setTransform === 'function' ? pattern : null;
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
          st.wave = waveFill(doc, img, parts[0]);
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
    ctx.setTransform(p.factor, 0, 0, p.factor, 0, 0);
    ctx.clearRect(0, 0, p.w, p.h);
    if (!st.picture) return;
    var a = (view.anim && view.key === 'caution' ? Logic.blink(e) : 1) * (view.pulse ? Logic.pulse(e) : 1);
    if (!view.anim) {
      ctx.globalAlpha = a;
      ctx.drawImage(st.picture, 0, 0, p.w, p.h);
      ctx.globalAlpha = 1;
      return;
    }
    var lvl = Logic.level(e);
    var alpha = a * lvl + (1 - lvl) * 0.5 * a;
    var amp = waveAmp(p);
    var h = p.h - 2 * amp;
    var sw = st.picture.width / p.w;
    var Matrix = st.wave ? p.canvas.ownerDocument.defaultView.DOMMatrix : null;
    for (var x = 0; x < p.w; x += SLICE) {
      var wv = Logic.wave(x, p.w, p.h, e);
      var y = amp + wv.dy;
      ctx.globalAlpha = alpha;
      if (Matrix) {
        st.wave.setTransform(new Matrix([1 / p.factor, 0, 0, 1 / p.factor, 0, y]));
        ctx.fillStyle = st.wave;
        ctx.fillRect(x, y, SLICE, h);
      } else {
        ctx.drawImage(st.picture, x * sw, 0, SLICE * sw, st.picture.height, x, y, SLICE, h);
      }
      ctx.globalAlpha = alpha * wv.shade;
      ctx.fillStyle = wv.light ? '#FFFFFF' : '#000000';
      ctx.fillRect(x, y, SLICE, h);
    }
    ctx.globalAlpha = 1;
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
