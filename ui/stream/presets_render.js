// Draws the stream pages' frameless looks: only the boxes on a see-through page, the
// camera a frame (or a ring) round a transparent hole. Rectangles are design pixels of the
// page's canvas. Texts are set as text, never as markup.
//
// `draw(document, host, view, width, height, cls)`: view {visible, layout (the look id),
// preset (OmbrikPresets.build), preview, animate}; answers {width, height, holes}: 0 x 0
// when nothing is drawn. `fit(host)` zooms the long rows again (after fonts load).
(function (root) {
  'use strict';

  var DASH = '\u2014';
  var WAIT = 'Waiting for telemetry';
  var FIT_FIRST = 0.95;
  var FIT_MIN = 0.6;
  var FIT_STEP = 0.05;
  var FLAG_CODE = /^[a-z]{2}(-[a-z]{3})?$/;
  var TONES = { me: 'me', good: 'good', gain: 'good', gained: 'good', bad: 'bad', lost: 'bad' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function str(v) { return typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v); }

  function el(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = str(text);
    return n;
  }

  function add(parent, child) { if (child) parent.appendChild(child); return child; }

  // A box at a place of the canvas; h left out lets it take its content's height.
  function box(doc, host, part, x, y, w, h, cls) {
    var n = el(doc, 'div', 'pr-box pr-' + part + (cls ? ' ' + cls : ''));
    n.setAttribute('data-part', part);
    n.style.left = x + 'px';
    n.style.top = y + 'px';
    if (w !== null) n.style.width = w + 'px';
    if (h !== null) n.style.height = h + 'px';
    return add(host, n);
  }

  function waiting(doc, parent) { return add(parent, el(doc, 'div', 'pr-wait', WAIT)); }

  function flagImg(doc, code, cls) {
    if (!FLAG_CODE.test(str(code))) return null;
    var img = el(doc, 'img', cls || 'pr-cflag');
    img.alt = '';
    img.onerror = function () { img.style.display = 'none'; };
    img.src = 'flags/' + code + '.svg';
    return img;
  }

  function toned(doc, cls, text, tone) {
    var t = TONES[str(tone)];
    return el(doc, 'span', cls + (t ? ' pr-t-' + t : ''), text);
  }

  // A car of a multiclass field: its class colour as the tag's left edge and its class.
  function classTag(doc, row) {
    if (!row || !row.multi) return null;
    var n = el(doc, 'span', 'pr-ctag', row.class_name);
    n.style.borderLeftColor = row.classToken ? 'var(--c-' + row.classToken + ')' : row.classColor || 'var(--c-accent)';
    return n;
  }

  function head(doc, parent, title, sub) {
    var h = add(parent, el(doc, 'div', 'pr-head'));
    add(h, el(doc, 'span', 'pr-title', title));
    if (sub) add(h, el(doc, 'span', 'pr-sub', sub));
    return h;
  }

  // A row that is zoomed down rather than cut when it is wider than its box.
  function fitRow(doc, parent, cls) {
    var row = add(parent, el(doc, 'div', 'pr-fit' + (cls ? ' ' + cls : '')));
    return add(row, el(doc, 'div', 'pr-fitin'));
  }

  function stat(doc, parent, label, value, tone, unit, tag) {
    var s = add(parent, el(doc, 'span', 'pr-stat'));
    add(s, el(doc, 'span', 'pr-k', label));
    add(s, toned(doc, 'pr-v', value === '' ? DASH : value, tone));
    if (unit) add(s, el(doc, 'span', 'pr-u', unit));
    add(s, tag);
    return s;
  }

  function flagKey(flag) { return isObj(flag) ? str(flag.key) : str(flag); }
  function flagWord(flag) { return isObj(flag) ? str(flag.text) : str(flag); }

  function flagChip(doc, flag) {
    if (!flagKey(flag) && !flagWord(flag)) return null;
    return el(doc, 'span', 'pr-flagchip pr-flag-' + (flagKey(flag) || 'none'), flagWord(flag));
  }

  function pill(doc, parent, d, extra) {
    var p = add(parent, el(doc, 'span', 'pr-pill' + (d.live ? ' pr-on' : '')));
    add(p, el(doc, 'span', 'pr-dot'));
    add(p, el(doc, 'span', 'pr-pilltext', d.pill));
    if (extra) add(p, el(doc, 'span', 'pr-pillextra', extra));
    return p;
  }

  function camera(doc, host, view, x, y, w, h, round) {
    var c = box(doc, host, 'cam', x, y, w, h, round ? 'pr-round' : '');
    if (view.preview) add(c, el(doc, 'div', 'pr-ph', 'Camera'));
    return c;
  }

  function gameplay(doc, host, view, x, y, w, h) {
    if (!view.preview) return;
    var g = box(doc, host, 'game', x, y, w, h);
    add(g, el(doc, 'div', 'pr-ph', 'Gameplay'));
    add(g, el(doc, 'div', 'pr-phsub', 'iRacing shows here'));
  }

  function carLine(doc, parent, row, gap, name) {
    var line = add(parent, el(doc, 'div', 'pr-row' + (row.me ? ' pr-row-me' : '')));
    add(line, el(doc, 'span', 'pr-pos', row.pos === null || row.pos === undefined ? '' : row.pos));
    add(line, flagImg(doc, row.flag));
    add(line, el(doc, 'span', 'pr-name', name === undefined ? row.name : name));
    add(line, classTag(doc, row));
    add(line, toned(doc, 'pr-gap', gap, row.tone));
    return line;
  }

  // One line per row, or the waiting text when there are none yet.
  function rowsOr(doc, panel, rows, line) {
    if (!rows.length) waiting(doc, panel);
    rows.forEach(line);
  }

  function place(word, row) { return row && row.pos ? word + ' \u00b7 P' + row.pos : word; }

  // ---- the 16:9 looks ----

  function hud(doc, host, view, d, W) {
    var chip = box(doc, host, 'chip', W / 2 - 160, 24, 320, 44);
    pill(doc, chip, d);
    var rel = box(doc, host, 'rel', 24, 24, 420, null);
    head(doc, rel, 'Relative', d.live ? d.label || 'Live' : '');
    var st = box(doc, host, 'standings', W - 364, 24, 340, null);
    head(doc, st, 'Standings', 'Top 10');
    camera(doc, host, view, W - 248, 760, 224, 224, true);
    // Centred on the page, as wide as it needs up to its limit (the style sheet centres it).
    var strip = box(doc, host, 'strip', 0, 994, null, null, d.live ? 'pr-flag-' + (flagKey(d.flag) || 'none') : '');
    strip.style.maxWidth = (W - 580) + 'px';
    if (!d.live) {
      waiting(doc, rel);
      waiting(doc, st);
      waiting(doc, strip);
      return;
    }
    rowsOr(doc, rel, d.rel, function (r) { carLine(doc, rel, r, r.gap); });
    rowsOr(doc, st, d.top, function (r) { carLine(doc, st, r, r.pos === 1 ? DASH : r.gap); });
    var row = fitRow(doc, strip);
    add(row, el(doc, 'span', 'pr-big', d.me.posText));
    var cls = add(row, el(doc, 'span', 'pr-cls', d.me.cls));
    cls.style.color = 'var(--c-' + d.me.clsTok + ')';
    if (d.label) add(row, el(doc, 'span', 'pr-label', d.label));
    add(row, flagChip(doc, d.flag));
    stat(doc, row, 'Lap', d.lap);
    stat(doc, row, 'Ahead', d.ahead ? d.ahead.gap : '', d.ahead && d.ahead.tone, '', classTag(doc, d.ahead));
    stat(doc, row, 'Behind', d.behind ? d.behind.gap : '', d.behind && d.behind.tone, '', classTag(doc, d.behind));
    stat(doc, row, 'Fuel', d.fuel, '', 'laps');
  }

  function tv(doc, host, view, d, W) {
    var tower = box(doc, host, 'tower', 24, 24, 236, null);
    head(doc, tower, d.live && d.lap ? 'Lap ' + d.lap : d.pill, d.live ? flagWord(d.flag) : '');
    camera(doc, host, view, W - 312, 24, 288, 162, false);
    var low = box(doc, host, 'lower', 24, 918, W - 48, 138);
    if (!d.live) {
      waiting(doc, tower);
      waiting(doc, low);
      return;
    }
    rowsOr(doc, tower, d.top, function (r) {
      var line = add(tower, el(doc, 'div', 'pr-row' + (r.me ? ' pr-row-me' : '')));
      add(line, el(doc, 'span', 'pr-pos', r.pos));
      add(line, el(doc, 'span', 'pr-name', r.short));
      add(line, classTag(doc, r));
      add(line, el(doc, 'span', 'pr-gap', r.pos === 1 ? DASH : r.interval));
    });
    add(low, el(doc, 'span', 'pr-huge', d.me.pos));
    var who = add(low, el(doc, 'div', 'pr-who'));
    var name = add(who, el(doc, 'div', 'pr-myname', d.me.name.toUpperCase()));
    add(name, flagImg(doc, d.me.flag));
    add(who, el(doc, 'div', 'pr-line', [d.me.cls, d.me.num, d.me.team].filter(Boolean).join(' \u00b7 ').toUpperCase()));
    var stats = add(low, el(doc, 'div', 'pr-stats'));
    [['Ahead', d.ahead], ['Behind', d.behind]].forEach(function (a) {
      var r = a[1];
      stat(doc, stats, place(a[0], r) + (r && r.short ? ' ' + r.short : ''), r ? r.gap : '', r && r.tone);
    });
    stat(doc, stats, 'Last lap', d.last);
    stat(doc, stats, 'Fuel', d.fuel, '', 'laps');
    stat(doc, stats, 'iRating', d.ir ? d.ir.text : '', d.ir ? (d.ir.dir === 'up' ? 'good' : d.ir.dir === 'down' ? 'bad' : '') : '');
    var end = add(low, el(doc, 'div', 'pr-end'));
    pill(doc, end, d);
    if (d.handle) add(end, el(doc, 'span', 'pr-handle', d.handle));
  }

  function minimal(doc, host, view, d, W) {
    camera(doc, host, view, W - 272, 852, 248, 140, false);
    var bar = box(doc, host, 'bar', 0, 1016, W, 64);
    var left = fitRow(doc, bar, 'pr-left');
    if (!d.live) waiting(doc, left);
    else {
      add(left, el(doc, 'span', 'pr-big', d.me.posText));
      stat(doc, left, 'Ahead', d.ahead ? d.ahead.gap : '', d.ahead && d.ahead.tone);
      stat(doc, left, 'Behind', d.behind ? d.behind.gap : '', d.behind && d.behind.tone);
      stat(doc, left, 'Lap', d.lap);
      stat(doc, left, 'Fuel', d.fuel ? d.fuel + ' laps' : '');
    }
    var right = add(bar, el(doc, 'div', 'pr-right'));
    pill(doc, right, d);
    if (d.title) add(right, el(doc, 'span', 'pr-ttl', d.title));
    if (d.handle) add(right, el(doc, 'span', 'pr-handle', d.handle));
  }

  // ---- the TikTok looks ----

  function gapCard(doc, host, part, x, word, r) {
    var c = box(doc, host, part, x, 1190, 420, 250);
    add(c, el(doc, 'div', 'pr-k', place(word, r)));
    var who = add(c, el(doc, 'div', 'pr-name', r ? r.name : ''));
    add(who, flagImg(doc, r && r.flag));
    add(c, toned(doc, 'pr-huge', r && r.gap ? r.gap : DASH, r && r.tone));
  }

  function floating(doc, host, view, d) {
    pill(doc, box(doc, host, 'chip', 30, 236, 380, 46), d);
    camera(doc, host, view, 690, 236, 360, 290, false);
    var card = box(doc, host, 'poscard', 30, 296, 380, 210);
    if (!d.live) return waiting(doc, card);
    var big = add(card, el(doc, 'div', 'pr-huge', d.me.pos));
    if (d.me.of) add(big, el(doc, 'span', 'pr-of', '/ ' + d.me.of));
    add(fitRow(doc, card, 'pr-subline'), el(doc, 'span', '', [d.me.cls, d.lap ? 'Lap ' + d.lap : '', d.label]
      .filter(Boolean).join(' \u00b7 ').toUpperCase()));
    var chips = fitRow(doc, box(doc, host, 'chips', 30, 1124, 852, null));
    add(chips, flagChip(doc, d.flag));
    stat(doc, chips, 'Laps left', d.fuel);
    stat(doc, chips, 'Last', d.last);
    gapCard(doc, host, 'ahead', 30, 'Ahead', d.ahead);
    gapCard(doc, host, 'behind', 462, 'Behind', d.behind);
  }

  function seamCell(doc, parent, word, r) {
    var c = add(parent, el(doc, 'div', 'pr-cell'));
    add(c, el(doc, 'div', 'pr-k', place(word, r)));
    var who = add(c, el(doc, 'div', 'pr-name', r ? r.name : ''));
    add(who, flagImg(doc, r && r.flag));
    add(c, toned(doc, 'pr-gap', r && r.gap ? r.gap : DASH, r && r.tone));
  }

  function split(doc, host, view, d) {
    camera(doc, host, view, 0, 0, 1080, 820, false);
    gameplay(doc, host, view, 0, 1100, 1080, 820);
    pill(doc, box(doc, host, 'chip', 30, 236, 420, 46), d, d.title);
    var seam = box(doc, host, 'seam', 0, 820, 1080, 280);
    if (!d.live) return waiting(doc, seam);
    var row = fitRow(doc, seam, 'pr-seamrow');
    add(row, el(doc, 'span', 'pr-big', d.me.posText));
    add(row, el(doc, 'span', 'pr-cls', d.me.cls));
    add(row, flagChip(doc, d.flag));
    stat(doc, row, 'Lap', d.lap);
    stat(doc, row, 'Fuel', d.fuel);
    var cells = add(seam, el(doc, 'div', 'pr-cells'));
    seamCell(doc, cells, 'Ahead', d.ahead);
    seamCell(doc, cells, d.cam.spectate || d.label === 'SPECTATING' ? 'Watching' : 'You', d.you);
    seamCell(doc, cells, 'Behind', d.behind);
  }

  function bignum(doc, host, view, d) {
    camera(doc, host, view, 750, 232, 300, 300, true);
    var pos = box(doc, host, 'bigpos', 30, 222, 690, null);
    var top = box(doc, host, 'top5', 30, 600, 560, null);
    head(doc, top, 'Top 5', d.label || 'Race');
    if (d.title || d.handle) {
      var t = box(doc, host, 'titlebar', 30, 1080, 560, 64);
      if (d.title) add(t, el(doc, 'span', 'pr-ttl', d.title));
      if (d.handle) add(t, el(doc, 'span', 'pr-handle', d.handle));
    }
    if (!d.live) {
      waiting(doc, pos);
      waiting(doc, top);
      return;
    }
    add(pos, el(doc, 'div', 'pr-giant', d.me.pos));
    add(fitRow(doc, pos, 'pr-subline'), el(doc, 'span', '', [d.pill, d.me.of ? 'of ' + d.me.of : '', d.me.cls,
      d.lap ? 'Lap ' + d.lap : ''].filter(Boolean).join(' \u00b7 ')));
    rowsOr(doc, top, d.top.slice(0, 5), function (r) { carLine(doc, top, r, r.pos === 1 ? DASH : r.gap, r.short); });
    var pair = box(doc, host, 'gappair', 30, 948, 560, 120);
    [['Ahead', d.ahead], ['Behind', d.behind]].forEach(function (a) {
      var c = add(pair, el(doc, 'div', 'pr-cell'));
      add(c, el(doc, 'div', 'pr-k', a[0]));
      add(c, toned(doc, 'pr-gap', a[1] && a[1].gap ? a[1].gap : DASH, a[1] && a[1].tone));
    });
  }

  var LOOKS = { hud: hud, tv: tv, minimal: minimal, floating: floating, split: split, bignum: bignum };

  // ---- fitting ----

  // Zoomed down in steps from 0.95 until the row fits its room (its own width unless
  // given), to `min` (0.6 unless given) at the least; never cut. The row is as wide as its
  // box allows; what it holds keeps its own width, scaled.
  function zoomOf(natural, space, least) {
    var z = 1;
    if (natural > space + 0.5) {
      z = FIT_FIRST;
      while (z - FIT_STEP >= least - 1e-9 && natural * z > space + 0.5) z = Math.round((z - FIT_STEP) * 100) / 100;
    }
    return z;
  }

  // Rows as [row, min, room] (room a number, a function read with the rest, or none):
  // every width is read before any row is zoomed, so a page of rows costs one layout,
  // not one each (a scale changes no width, so the answers are the same). Answers the
  // zooms in order, 1 for a row with nothing in it.
  function zoomRows(list) {
    var rows = list.filter(function (it) { return it[0].firstChild; });
    rows.forEach(function (it) { it[0].firstChild.style.transform = ''; });
    var zs = rows.map(function (it) {
      var room = typeof it[2] === 'function' ? it[2]() : it[2];
      var space = typeof room === 'number' ? room : it[0].clientWidth;
      return zoomOf(it[0].firstChild.offsetWidth, space, typeof it[1] === 'number' ? it[1] : FIT_MIN);
    });
    rows.forEach(function (it, i) {
      if (zs[i] !== 1) it[0].firstChild.style.transform = 'scale(' + zs[i] + ')';
      it[0].setAttribute('data-zoom', String(zs[i]));
    });
    return list.map(function (it) { var i = rows.indexOf(it); return i < 0 ? 1 : zs[i]; });
  }

  function zoomRow(row, min, room) { return zoomRows([[row, min, room]])[0]; }

  function fit(host) {
    if (!host || !host.querySelectorAll) return;
    zoomRows(Array.prototype.map.call(host.querySelectorAll('.pr-fit'), function (row) { return [row]; }));
  }

  function clear(host) { while (host.firstChild) host.removeChild(host.firstChild); }

  function draw(doc, host, view, width, height, cls) {
    var v = isObj(view) ? view : {};
    var look = Object.prototype.hasOwnProperty.call(LOOKS, str(v.layout)) ? str(v.layout) : '';
    clear(host);
    if (v.visible === false || !isObj(v.preset) || !look) {
      host.className = str(cls);
      host.style.width = '0px';
      host.style.height = '0px';
      return { width: 0, height: 0, holes: [] };
    }
    host.className = [str(cls), 'pr', 'pr-' + look, v.preview ? 'pr-preview' : '', v.animate === false ? '' : 'pr-anim']
      .filter(Boolean).join(' ');
    host.style.width = width + 'px';
    host.style.height = height + 'px';
    // The game shows edge to edge behind every look but the split screen, which has its own.
    if (look !== 'split') gameplay(doc, host, v, 0, 0, width, height);
    LOOKS[look](doc, host, v, v.preset, width);
    fit(host);
    return { width: width, height: height, holes: [] };
  }

  var OmbrikPresetsRender = { draw: draw, fit: fit, zoomRow: zoomRow, zoomRows: zoomRows, el: el, add: add, flagImg: flagImg, WAIT: WAIT, LOOKS: Object.keys(LOOKS) };

  root.OmbrikPresetsRender = OmbrikPresetsRender;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikPresetsRender;
})(typeof window !== 'undefined' ? window : globalThis);
