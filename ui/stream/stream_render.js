// Draws the Stream Overlays page's Classic look on its design canvas: one frame shape
// with the gameplay and camera windows cut out, the header, the right column, the dock
// and the footer, then zooms the long rows down to fit. A frameless look is drawn by
// the looks' renderer instead. The renderer keeps one memory per page element (when it
// first drew), so the animations run on from where they were after a redraw; the page
// loop copies it to and from the twin it draws into, with what each part was drawn from.
//
// `draw(document, host, view, pictures, now, twin)`: view is StreamLogic.compute's (with
// the look data in `preset` for a frameless look), pictures the logos by slot (data URLs
// or addresses); twin: `salt` (what the drawing depends on beside the view, e.g. the class
// tint) and, when drawing the page loop's twin, `keep` (the loop's stand-in for a node the
// compare takes from elsewhere). -> {width, height, holes}: 0 x 0 when hidden.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Boxes = root.StreamBoxes || require('./stream_boxes.js');
  var Looks = root.OmbrikPresetsRender || require('./presets_render.js');

  var el = Boxes.el;
  var add = Boxes.add;
  var RADIUS = 12;
  var FIT_MIN = 0.6;
  var CARS_MIN = 0.55;
  var FOOTER_PAD = 32;
  var FOOTER_GAP = 16;
  var STRIP_MAX = 40;
  var REFIT_MS = 250;
  var CORNERS = ['tl', 'tr', 'bl', 'br'];
  var SOCIAL_GLYPHS = { tiktok: 'TT', twitch: 'TW', youtube: 'YT', instagram: 'IG', x: 'X' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function str(v) { return typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v); }

  // ---- memory ----

  // start: when it first drew; parts: what each part of the picture was drawn from
  // (name -> [key, first node, node count, salt]; the key is the salt and the slice's JSON).
  function memory(host) {
    var m = host && host.__soMem;
    return { start: m && isNum(m.start) ? m.start : null, parts: m && isObj(m.parts) ? m.parts : {} };
  }

  function setMemory(host, mem) {
    if (!host) return;
    var m = isObj(mem) ? mem : {};
    host.__soMem = { start: isNum(m.start) ? m.start : null, parts: isObj(m.parts) ? m.parts : {} };
  }

  // ---- parts ----

  // The picture is drawn part by part, each a pure function of its slice of the view. A
  // twin puts stand-ins for a part whose slice (and salt) is what the page's part was
  // drawn from at the same place, so only what changed is drawn, fitted and compared.
  // A part that can write a change into its drawing itself (`texts(was, slice)` answers
  // a writer) gets stand-ins too, and its writer goes to the twin's `writers` with the
  // place of the page's nodes it writes into.
  function layered(v) {
    var has = function (list) { return Array.isArray(list) && list.length > 0; };
    return !!root.OmbrikStreamLayoutDraw && (has(v.slots) || has(v.slotsReplace) ||
      (Array.isArray(v.boxes) && v.boxes.some(function (b) { return b && b.page; })));
  }

  // was: what the host's parts were drawn from (the renderer's memory of the host).
  function parts(doc, host, twin, was) {
    var keep = twin && typeof twin.keep === 'function' ? twin.keep : null;
    var salt = twin && twin.salt !== undefined ? String(twin.salt) : '';
    var writers = twin && Array.isArray(twin.writers) ? twin.writers : null;
    var now = {};
    function stand(n) { for (var i = 0; i < n; i++) host.appendChild(keep(doc)); }
    return {
      // fresh: a part drawn from more than its slice, drawn every time.
      add: function (name, slice, fn, fresh, texts) {
        var key = fresh ? null : salt + '|' + JSON.stringify(slice);
        var at = host.childNodes.length;
        var w = was[name];
        var same = !!(keep && key !== null && w && w[1] === at);
        // The slice the page's part was drawn from is read back from its key, as the
        // view it came from may have moved on since.
        var write = same && w[0] !== key && w[0] !== null && writers && texts && w[3] === salt ?
          texts(JSON.parse(w[0].slice(salt.length + 1)), slice) : null;
        if (same && w[0] === key) stand(w[2]);
        else if (write) {
          stand(w[2]);
          writers.push({ at: at, count: w[2], write: write });
        } else fn();
        now[name] = [key, at, host.childNodes.length - at, salt];
      },
      done: function () { return now; }
    };
  }

  // ---- the frame shape ----

  function r1(v) { return Math.round(v * 10) / 10; }

  function roundRect(h) {
    var r = Math.min(isNum(h.r) ? h.r : RADIUS, h.w / 2, h.h / 2);
    var x = h.x, y = h.y, w = h.w, ht = h.h;
    return 'M' + r1(x + r) + ' ' + r1(y) + 'H' + r1(x + w - r) + 'A' + r + ' ' + r + ' 0 0 1 ' + r1(x + w) + ' ' + r1(y + r) +
      'V' + r1(y + ht - r) + 'A' + r + ' ' + r + ' 0 0 1 ' + r1(x + w - r) + ' ' + r1(y + ht) +
      'H' + r1(x + r) + 'A' + r + ' ' + r + ' 0 0 1 ' + r1(x) + ' ' + r1(y + ht - r) +
      'V' + r1(y + r) + 'A' + r + ' ' + r + ' 0 0 1 ' + r1(x + r) + ' ' + r1(y) + 'Z';
  }

  // The whole canvas with each hole cut out by the even-odd rule.
  function framePath(width, height, holes) {
    var d = 'M0 0H' + width + 'V' + height + 'H0Z';
    (Array.isArray(holes) ? holes : []).forEach(function (h) { d += roundRect(h); });
    return d;
  }

  function holeOf(r) { return { x: r.x, y: r.y, w: r.w, h: r.h, r: RADIUS }; }

  function frameShape(doc, host, W, H, holes) {
    var NS = 'http://www.w3.org/2000/svg';
    var svg = doc.createElementNS(NS, 'svg');
    svg.setAttribute('class', 'so-frame');
    svg.setAttribute('width', String(W));
    svg.setAttribute('height', String(H));
    svg.setAttribute('viewBox', '0 0 ' + W + ' ' + H);
    var path = doc.createElementNS(NS, 'path');
    path.setAttribute('d', framePath(W, H, holes));
    path.setAttribute('fill-rule', 'evenodd');
    svg.appendChild(path);
    host.appendChild(svg);
  }

  // ---- the windows ----

  function windowMarks(doc, host, part, r, preview, words) {
    var n = add(host, el(doc, 'div', 'so-window so-' + part));
    n.setAttribute('data-part', part);
    Boxes.place(n, r);
    CORNERS.forEach(function (c) { add(n, el(doc, 'span', 'so-corner so-' + c)); });
    if (preview) {
      add(n, el(doc, 'div', 'so-ph', words[0]));
      add(n, el(doc, 'div', 'so-phsub', words[1]));
    }
  }

  function camTag(doc, host, cam, tag) {
    if (!isObj(tag) || !tag.text) return;
    var n = add(host, el(doc, 'div', 'so-panel so-camtag'));
    n.style.left = (cam.x + cam.w / 2) + 'px';
    n.style.top = (cam.y + cam.h) + 'px';
    add(n, Boxes.flagImg(doc, tag.flag));
    add(n, el(doc, 'span', 'so-camname', tag.text));
  }

  // ---- header and footer ----

  function pill(doc, parent, text, live) {
    var p = add(parent, el(doc, 'span', 'so-pill' + (live ? ' so-on' : '')));
    add(p, el(doc, 'span', 'so-dot'));
    add(p, el(doc, 'span', 'so-pilltext', text));
    return p;
  }

  function logo(doc, parent, on, src, cls, px) {
    if (!on) return;
    var img = add(parent, Boxes.logoImg(doc, src, 'so-hlogo ' + cls));
    if (img) img.style.height = px + 'px';
  }

  function header(doc, host, r, h, pics) {
    var n = add(host, el(doc, 'div', 'so-panel so-header'));
    Boxes.place(n, r);
    pill(doc, add(n, el(doc, 'div', 'so-hleft')), h.pill, h.live);
    var mid = add(n, el(doc, 'div', 'so-hmid'));
    logo(doc, mid, h.teamLogo, pics.team_logo, 'so-team', h.logoPx);
    add(mid, el(doc, 'span', 'so-htitle', h.title));
    logo(doc, mid, h.driverLogo, pics.driver_logo, 'so-driver', h.logoPx);
    var right = add(n, el(doc, 'div', 'so-hright'));
    if (h.handle) add(right, el(doc, 'span', 'so-handle', h.handle));
    if (h.follow) add(right, el(doc, 'span', 'so-follow', h.follow));
  }

  function socials(doc, parent, list) {
    (Array.isArray(list) ? list : []).forEach(function (s) {
      var n = add(parent, el(doc, 'span', 'so-social so-social-' + s.id));
      n.title = s.name;
      add(n, el(doc, 'span', 'so-glyph', SOCIAL_GLYPHS[s.id] || ''));
      add(n, el(doc, 'span', 'so-shandle', s.handle));
    });
  }

  function footer(doc, host, r, f) {
    var n = add(host, el(doc, 'div', 'so-panel so-footer'));
    Boxes.place(n, r);
    var row = Boxes.fitRow(doc, n, 'so-fleft');
    if (f.name) add(row, el(doc, 'span', 'so-fname', f.name));
    if (f.handle) add(row, el(doc, 'span', 'so-fhandle', f.handle));
    socials(doc, row, f.socials);
    if (f.tagline) add(n, el(doc, 'span', 'so-tagline', f.tagline));
    if (f.sponsorStrip && Array.isArray(f.sponsors) && f.sponsors.length) {
      var strip = add(n, el(doc, 'div', 'so-strip'));
      var px = Math.min(STRIP_MAX, f.stripPx);
      f.sponsors.forEach(function (s) {
        var img = add(strip, Boxes.logoImg(doc, s.src, 'so-slogo'));
        if (img) img.style.maxHeight = px + 'px';
      });
    }
  }

  // ---- dock ----

  function carCell(doc, parent, c, parts) {
    var n = add(parent, el(doc, 'div', 'so-car so-car-' + c.side + (c.empty ? ' so-car-empty' : '')));
    if (isNum(c.idx)) n.setAttribute('data-idx', String(c.idx));
    parts.forEach(function (p) {
      if (p === 'lane') add(n, el(doc, 'span', 'so-lane', c.lane));
      else if (c.empty) return;
      else if (p === 'class_color') {
        var bar = add(n, el(doc, 'span', 'so-ccolor'));
        bar.style.background = c.classToken ? 'var(--c-' + c.classToken + ')' : c.classColor || 'transparent';
      } else if (p === 'flag') add(n, Boxes.flagImg(doc, c.flag));
      else if (p === 'name') {
        var name = add(n, el(doc, 'span', 'so-cname', c.name));
        if (c.penalty) add(name, Boxes.penaltyFlag(doc, c.penalty));
        if (c.className) add(name, el(doc, 'span', 'so-ccls', c.className));
      } else if (p === 'gap') add(n, Boxes.toned(doc, 'so-cgap', c.gap, c.tone));
    });
  }

  function promoCard(doc, parent, promo) {
    var card = isObj(promo) && Array.isArray(promo.cards) ? promo.cards[promo.at] : null;
    if (!card) return;
    var n = add(parent, el(doc, 'div', 'so-card so-card-' + card.kind));
    if (card.kicker) add(n, el(doc, 'span', 'so-kicker', card.kicker));
    if (card.kind === 'follow') {
      add(n, el(doc, 'span', 'so-ptext', card.text));
      if (card.handle) add(n, el(doc, 'span', 'so-phandle', card.handle));
    } else if (card.kind === 'socials') socials(doc, n, card.socials);
    else if (card.kind === 'sponsors') Boxes.sponsorGrid(doc, n, card.sponsors);
    else add(n, el(doc, 'span', 'so-ptext', card.text));
  }

  function pills(doc, parent, list, flag) {
    var row = Boxes.fitRow(doc, parent, 'so-pills');
    if (flag) add(row, el(doc, 'span', ['so-dpill', 'so-dp-flag', flagCls(flag)].join(' '), flag.label));
    list.forEach(function (p) {
      var n = add(row, el(doc, 'span', 'so-dpill so-dp-' + str(p.id)));
      if (p.title) n.title = p.title;
      if (p.label) add(n, el(doc, 'span', 'so-pk', p.label));
      add(n, Boxes.toned(doc, 'so-pv' + (p.tone === 'wet' || p.tone === 'dry' ? ' so-' + p.tone : ''), p.value, p.tone));
      if (p.unit) add(n, el(doc, 'span', 'so-pu', p.unit));
    });
  }

  function pitLine(doc, parent, line) {
    var row = Boxes.fitRow(doc, parent, 'so-line so-line-' + str(line.kind));
    [line.title, line.call, line.detail].forEach(function (t) { if (str(t)) add(row, el(doc, 'span', 'so-lword', t)); });
    (Array.isArray(line.segs) ? line.segs : []).forEach(function (s) {
      var seg = add(row, el(doc, 'span', 'so-seg' + (s.cls ? ' so-seg-' + s.cls : '')));
      if (s.label) add(seg, el(doc, 'span', 'so-sl', s.label));
      if (s.value) add(seg, el(doc, 'span', 'so-sv', s.value));
    });
  }

  // The flag's colour, flashing for a full-course caution while animations are on.
  function flagCls(flag) { return 'so-flag-' + str(flag.art || flag.key) + (flag.flash ? ' so-flash' : ''); }

  function liveDock(doc, n, d, parts) {
    if (d.flag) add(n, el(doc, 'div', 'so-flagedge ' + flagCls(d.flag))).title = str(d.flag.label);
    var me = add(n, el(doc, 'div', 'so-dme'));
    add(me, el(doc, 'div', 'so-dpos', d.pos));
    var cls = add(me, el(doc, 'div', 'so-dcls', d.cls));
    cls.style.color = d.clsColor || 'var(--c-' + d.clsTok + ')';
    if (d.label) add(me, el(doc, 'div', 'so-dlabel', d.label));
    var main = add(n, el(doc, 'div', 'so-dmain'));
    pills(doc, main, Array.isArray(d.pills) ? d.pills : [], d.flag);
    if (d.line) pitLine(doc, main, d.line);
    var cars = Boxes.fitRow(doc, main, 'so-cars');
    (Array.isArray(d.cars) ? d.cars : []).forEach(function (c) { carCell(doc, cars, c, parts); });
  }

  function irBox(doc, host, r, ir) {
    var n = add(host, el(doc, 'div', 'so-panel so-ir so-ir-' + ir.dir));
    Boxes.place(n, r);
    add(n, el(doc, 'span', 'so-irk', 'iR'));
    add(n, el(doc, 'span', 'so-irv', ir.text));
  }

  function dock(doc, host, g, v) {
    var d = v.dock || {};
    var withIr = !!(v.state === 'live' && d.ir);
    var r = withIr ? { x: g.dock.x, y: g.dock.y, w: g.ir.x - g.dock.x - 12, h: g.dock.h } : g.dock;
    var n = add(host, el(doc, 'div', 'so-panel so-dock'));
    Boxes.place(n, r);
    if (d.promo) promoCard(doc, n, v.promo);
    else if (v.state === 'live' && d.gated) Boxes.gated(doc, n, n, d.gated);
    else if (v.state !== 'live' || d.waiting) Boxes.waiting(doc, n);
    else liveDock(doc, n, d, Array.isArray(v.relCols) ? v.relCols : []);
    if (withIr) irBox(doc, host, g.ir, d.ir);
  }

  // ---- the dock's texts written in place ----

  function find(sel, i, inner) {
    return function (n) {
      var e = i === undefined ? n.querySelector(sel) : n.querySelectorAll(sel)[i];
      return e && inner ? e.querySelector(inner) : e || null;
    };
  }

  // The iR box is drawn right after the dock.
  function irFind(n) { return n.nextElementSibling ? n.nextElementSibling.querySelector('.so-irv') : null; }

  // The live dock of a dock slice ([dock rect, iR rect, state, dock, columns, promo]) as
  // drawn, its texts taken out: {shape (JSON), texts: [find, text, tooltip]}, find(dock
  // node) answering the element the text is drawn in (or as the tooltip of). A text keeps
  // only whether it is empty in the shape: an empty one draws no text node, and some draw
  // no element. A car's place is drawn only within its lane's word. null when the dock is
  // not drawn live.
  function dockShape(slice) {
    var d = Array.isArray(slice) ? slice[3] : null;
    if (!isObj(d) || slice[2] !== 'live' || d.promo || d.gated || d.waiting) return null;
    var texts = [];
    function take(v, f, tip) {
      var t = str(v);
      texts.push([f, t, !!tip]);
      return t === '' ? '' : '*';
    }
    var out = Object.assign({}, d);
    out.pos = take(d.pos, find('.so-dpos'));
    out.cls = take(d.cls, find('.so-dcls'));
    out.label = take(d.label, find('.so-dlabel'));
    var flagged = isObj(d.flag);
    if (flagged) {
      out.flag = Object.assign({}, d.flag, { label: take(d.flag.label, find('.so-dp-flag')) });
      take(d.flag.label, find('.so-flagedge'), true);
    }
    out.pills = (Array.isArray(d.pills) ? d.pills : []).map(function (p, i) {
      var at = i + (flagged ? 1 : 0);
      return Object.assign({}, p, {
        title: take(p.title, find('.so-dpill', at), true), label: take(p.label, find('.so-dpill', at, '.so-pk')),
        value: take(p.value, find('.so-dpill', at, '.so-pv')), unit: take(p.unit, find('.so-dpill', at, '.so-pu'))
      });
    });
    if (isObj(d.line)) {
      // Only what the pit line draws (not its tooltip nor its short form).
      var words = 0;
      out.line = { kind: d.line.kind };
      ['title', 'call', 'detail'].forEach(function (k) {
        out.line[k] = take(d.line[k], find('.so-lword', words));
        if (str(d.line[k])) words++;
      });
      out.line.segs = (Array.isArray(d.line.segs) ? d.line.segs : []).map(function (sg, j) {
        return {
          cls: sg.cls, label: take(sg.label, find('.so-seg', j, '.so-sl')), value: take(sg.value, find('.so-seg', j, '.so-sv'))
        };
      });
    }
    out.cars = (Array.isArray(d.cars) ? d.cars : []).map(function (c, i) {
      return Object.assign({}, c, {
        pos: str(c.pos) === '' ? '' : '*', lane: take(c.lane, find('.so-car', i, '.so-lane')),
        name: take(c.name, find('.so-car', i, '.so-cname')), className: take(c.className, find('.so-car', i, '.so-ccls')),
        gap: take(c.gap, find('.so-car', i, '.so-cgap'))
      });
    });
    if (isObj(d.ir)) out.ir = Object.assign({}, d.ir, { text: take(d.ir.text, irFind) });
    return { shape: JSON.stringify([slice[0], slice[1], out, slice[4], slice[5]]), texts: texts };
  }

  // When dock slice `slice` differs from `was` (what the page's dock was drawn from) only
  // in its texts: a writer that puts the new texts into the page's dock, then zooms the
  // rows it wrote into to their room again, so the dock ends as a fresh drawing of them.
  // Else null: the dock is drawn again.
  function dockTexts(was, slice) {
    var a = dockShape(was);
    var z = a && dockShape(slice);
    if (!z || a.shape !== z.shape) return null;
    var changes = z.texts.filter(function (t, i) { return t[1] !== a.texts[i][1]; });
    return function write(node) {
      var rows = [];
      changes.forEach(function (t) {
        // A car cell draws only the parts its columns ask for.
        var e = t[0](node);
        if (!e) return;
        if (t[2]) e.title = t[1];
        else if (e.firstChild && e.firstChild.nodeType === 3) e.firstChild.data = t[1];
        var row = e.closest('.so-fit');
        if (row && rows.indexOf(row) < 0) rows.push(row);
      });
      Looks.zoomRows(rows.map(function (r) { return [r, r.classList.contains('so-cars') ? CARS_MIN : FIT_MIN]; }));
      return null;
    };
  }

  // ---- fitting ----

  // The footer's row has the footer's width less its padding, the tagline and the strip.
  function footerRoom(footer) {
    var room = footer.clientWidth - FOOTER_PAD;
    ['.so-tagline', '.so-strip'].forEach(function (s) {
      var n = footer.querySelector(s);
      if (n) room -= n.offsetWidth + FOOTER_GAP;
    });
    return Math.max(0, room);
  }

  function fit(host) {
    if (!host || !host.querySelectorAll) return;
    var rows = Array.prototype.map.call(host.querySelectorAll('.so-pills, .so-line'), function (row) { return [row, FIT_MIN]; })
      .concat(Array.prototype.map.call(host.querySelectorAll('.so-cars'), function (row) { return [row, CARS_MIN]; }));
    var f = host.querySelector('.so-footer');
    var row = f && f.querySelector('.so-fleft');
    if (row) rows.push([row, FIT_MIN, function () { return footerRoom(f); }]);
    Looks.zoomRows(rows);
  }

  // Fitted again once the fonts are in and a little later, unless drawn again by then or
  // taken off the page (a twin drawn only to be compared has nothing left to fit).
  function refitLater(doc, host, fitFn) {
    var gen = (host.__soGen || 0) + 1;
    var refit = fitFn || fit;
    host.__soGen = gen;
    function again() { if (host.__soGen === gen && host.isConnected !== false) refit(host); }
    if (doc.fonts && doc.fonts.ready && typeof doc.fonts.ready.then === 'function') doc.fonts.ready.then(again);
    if (typeof root.setTimeout === 'function') root.setTimeout(again, REFIT_MS);
  }

  // ---- draw ----

  function clear(host) { while (host.firstChild) host.removeChild(host.firstChild); }

  function forget(host) { setMemory(host, { start: memory(host).start }); }

  function classes(v) {
    return ['so', 'so-' + str(v.state), 'so-view-' + str(v.view), v.wide ? 'so-wide' : '', v.animate ? 'so-anim' : '',
      v.preview ? 'so-preview' : '', v.portrait ? 'so-portrait' : ''].filter(Boolean).join(' ');
  }

  function hidden(host) {
    forget(host);
    host.className = 'so so-hidden';
    host.style.width = '0px';
    host.style.height = '0px';
    return { width: 0, height: 0, holes: [] };
  }

  function draw(doc, host, view, pictures, now, twin) {
    var v = isObj(view) ? view : {};
    clear(host);
    var g = v.geom;
    if (v.visible === false || !isObj(g)) return hidden(host);
    var t = isNum(now) ? now : 0;
    var mem = memory(host);
    if (mem.start === null) setMemory(host, { start: t });
    var start = memory(host).start;
    if (v.layout !== 'classic' && !v.portrait) {
      forget(host);
      return Looks.draw(doc, host, { visible: true, layout: v.layout, preset: v.preset, preview: v.preview, animate: v.animate },
        g.W, g.H, 'so-look');
    }
    var pics = isObj(pictures) ? pictures : {};
    host.className = classes(v);
    host.style.width = g.W + 'px';
    host.style.height = g.H + 'px';
    // Negative: the animations are as far on as the time since the first draw.
    host.style.setProperty('--so-t', -Math.max(0, Math.round(t - start)) + 'ms');
    var holes = [holeOf(g.game), holeOf(g.camera)];
    // Layout slots copy parts of the page as drawn, so with any of them every part is drawn.
    if (layered(v)) twin = twin ? { salt: twin.salt } : twin;
    var keep = twin && twin.keep;
    var p = parts(doc, host, twin, mem.parts);
    p.add('frame', [g.W, g.H, holes], function () { frameShape(doc, host, g.W, g.H, holes); });
    p.add('game', [g.game, v.preview], function () {
      windowMarks(doc, host, 'game', g.game, v.preview, ['Gameplay', 'iRacing shows here']);
    });
    p.add('camera', [g.camera, v.preview], function () {
      windowMarks(doc, host, 'camera', g.camera, v.preview, ['Camera', 'Your webcam']);
    });
    p.add('header', [g.header, v.header, pics.team_logo, pics.driver_logo], function () {
      header(doc, host, g.header, v.header || {}, pics);
    });
    if (v.state === 'idle') p.add('column', [g.column, v.promo], function () { Boxes.promoPanel(doc, host, g.column, v.promo); });
    else {
      (Array.isArray(v.boxes) ? v.boxes : []).forEach(function (b, i) {
        p.add('box' + i, b, function () { Boxes.box(doc, host, b, i, keep); }, !Boxes.fromView(b), Boxes.textsOnly);
      });
    }
    var d = v.dock || {};
    p.add('dock', [g.dock, g.ir, v.state, d, v.relCols, d.promo ? v.promo : null], function () { dock(doc, host, g, v); },
      false, dockTexts);
    p.add('footer', [g.footer, v.footer], function () { footer(doc, host, g.footer, v.footer || {}); });
    p.add('camtag', [g.camera, v.camTag], function () { camTag(doc, host, g.camera, v.camTag); });
    setMemory(host, { start: start, parts: p.done() });
    // The layout regions' slots go over the page as drawn, where the page loads them.
    if (root.OmbrikStreamLayoutDraw) root.OmbrikStreamLayoutDraw.draw(doc, host, v, 'stream');
    fit(host);
    refitLater(doc, host);
    return { width: g.W, height: g.H, holes: holes };
  }

  // The page's colour variables: each token, and the page fill and panel fill at the
  // page's opacity.
  function cssVars(colors) {
    var c = isObj(colors) ? colors : {};
    var op = isNum(c.bg_opacity) ? c.bg_opacity : Theme.BG_OPACITY_DEF;
    var out = {};
    Object.keys(c).forEach(function (k) {
      var h = Theme.hex(c[k]);
      if (h) out['--c-' + k] = h;
    });
    var a = Math.max(0, Math.min(1, op / 100));
    out['--so-fill'] = Theme.rgba(c.bg || '#141821', a) || 'transparent';
    out['--so-panel-bg'] = Theme.rgba(c.panel || c.bg || '#141821', a) || 'transparent';
    return out;
  }

  var StreamRender = {
    draw: draw, framePath: framePath, cssVars: cssVars, fit: fit, memory: memory, setMemory: setMemory, dockTexts: dockTexts,
    FIT_MIN: FIT_MIN, CARS_MIN: CARS_MIN, RADIUS: RADIUS,
    // The pieces the TikTok page draws alike.
    parts: {
      frameShape: frameShape, holeOf: holeOf, windowMarks: windowMarks, camTag: camTag, header: header, pill: pill,
      logo: logo, socials: socials, promoCard: promoCard, pills: pills, pitLine: pitLine, flagCls: flagCls, irBox: irBox,
      carCell: carCell, refitLater: refitLater, drawParts: parts, layered: layered
    }
  };

  root.StreamRender = StreamRender;
  if (typeof module === 'object' && module.exports) module.exports = StreamRender;
})(typeof window !== 'undefined' ? window : globalThis);
