// Draws the TikTok page's Classic look on its 1080 x 1920 canvas: the frame shape with the
// camera and gameplay windows cut out, the Telemetry box, the content boxes, the camera
// tag, the header, the side list (or the ticker in the strip), the race strip with the
// iRating square, the footer with its sponsor strip and the layout slots; then the long
// rows are zoomed down to fit. A frameless look is drawn by the looks' renderer, its
// content boxes after it. The renderer keeps one memory per page element
// (when it first drew, the last places and the running place-change marks), so motion
// runs on after a redraw; the page loop copies it to and from the twin it draws into.
//
// `draw(document, host, view, pictures, now)`: view is TikTokSession.build's.
// -> {width, height, holes}: 0 x 0 when hidden.
(function (root) {
  'use strict';

  var Boxes = root.StreamBoxes || require('./stream_boxes.js');
  var Looks = root.OmbrikPresetsRender || require('./presets_render.js');
  var Stream = root.StreamRender || require('./stream_render.js');

  var el = Boxes.el;
  var add = Boxes.add;
  var P = Stream.parts;
  var W = 1080;
  var H = 1920;
  var MARK_MS = 1200;
  var SIDE_ROWS = 6;
  var FUEL_SEP = ' \u00b7 ';
  var STRIP_MIN_PX = 12;
  var STRIP_STEP_PX = 2;
  var STRIP_RIGHT = 880;
  var FIT_MIN = 0.6;
  var LINE_MIN = 0.55;
  var STRIP_END = 900;
  var STRIP_GAP = 12;
  var TM_TITLES = {
    inputs: 'Inputs', brake: 'Brake Coach', coach: 'Gas & Brake Coach', pulse: 'Track Pulse', ribbon: 'Ghost Ribbon'
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function str(v) { return typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v); }

  // ---- memory ----

  function copyMarks(m) {
    var out = {};
    Object.keys(isObj(m) ? m : {}).forEach(function (k) {
      if (isObj(m[k]) && isNum(m[k].at)) out[k] = { dir: m[k].dir === 'down' ? 'down' : 'up', at: m[k].at };
    });
    return out;
  }

  // start: when it first drew; places and marks: the last places and the running marks;
  // parts: what each part of the picture was drawn from (name -> [key, first node, node
  // count]).
  function memory(host) {
    var m = host && host.__ttMem;
    return {
      start: m && isNum(m.start) ? m.start : null,
      places: m && isObj(m.places) ? Object.assign({}, m.places) : {},
      marks: copyMarks(m && m.marks),
      parts: m && isObj(m.parts) ? m.parts : {}
    };
  }

  function setMemory(host, mem) {
    if (!host) return;
    var m = isObj(mem) ? mem : {};
    host.__ttMem = {
      start: isNum(m.start) ? m.start : null,
      places: isObj(m.places) ? Object.assign({}, m.places) : {},
      marks: copyMarks(m.marks),
      parts: isObj(m.parts) ? m.parts : {}
    };
  }

  // A car whose place changed since the last draw gets a mark for 1.2 s: up when it
  // gained, down when it lost.
  function placeMarks(mem, rows, now) {
    var seen = {};
    rows.forEach(function (r) {
      var place = Number(r.place);
      if (!isNum(place) || !isNum(r.idx)) return;
      var was = mem.places[r.idx];
      if (isNum(was) && was !== place) mem.marks[r.idx] = { dir: place < was ? 'up' : 'down', at: now };
      seen[r.idx] = place;
    });
    mem.places = seen;
    Object.keys(mem.marks).forEach(function (k) { if (now - mem.marks[k].at >= MARK_MS) delete mem.marks[k]; });
  }

  // ---- the standings rows ----

  function row(doc, parent, r, timesheet, mem, now) {
    var mark = mem.marks[r.idx];
    var cls = 'tt-row' + (r.me ? ' tt-me' : '') + (r.leader ? ' tt-leader' : '') + (mark ? ' tt-mark tt-' + mark.dir : '');
    var n = add(parent, el(doc, 'div', cls));
    n.setAttribute('data-idx', String(r.idx));
    // The slide runs on from where it was after a redraw.
    if (mark) n.style.animationDelay = -Math.max(0, now - mark.at) + 'ms';
    if (r.me) add(n, el(doc, 'span', 'tt-mebar'));
    if (r.multi) add(n, el(doc, 'span', 'tt-clsbar')).style.background = 'var(--c-' + r.classToken + ')';
    add(n, el(doc, 'span', 'tt-pos' + (r.pos ? '' : ' tt-nopos'), r.pos));
    var name = add(n, el(doc, 'span', 'tt-name'));
    add(name, Boxes.flagImg(doc, r.flag));
    add(name, el(doc, 'span', 'tt-nametext', r.name));
    if (r.penalty) add(name, Boxes.penaltyFlag(doc, r.penalty));
    if (timesheet) {
      add(n, Boxes.toned(doc, 'tt-best', r.best, r.best ? 'best' : ''));
      add(n, el(doc, 'span', 'tt-gap', r.gap));
    } else {
      add(n, el(doc, 'span', 'tt-gap', r.gap));
      add(n, Boxes.toned(doc, 'tt-gain', r.gain, r.tone));
    }
    return n;
  }

  // The list once, or twice in a seamless loop when it needs to move.
  function list(doc, parent, cls, st, mem, now, loop) {
    var wrap = add(parent, el(doc, 'div', cls + (loop ? ' tt-loop' : '')));
    var copies = loop ? 2 : 1;
    for (var i = 0; i < copies; i++) {
      var one = add(wrap, el(doc, 'div', 'tt-copy'));
      if (i) one.setAttribute('aria-hidden', 'true');
      st.rows.forEach(function (r) { row(doc, one, r, st.timesheet, mem, now); });
    }
    return wrap;
  }

  // The side list's part: what it is drawn from.
  function sideSlice(v, marks) {
    return { rect: v.rects.standings, state: v.state, standings: v.standings, sidePromo: v.sidePromo, animate: v.animate,
      marks: marks };
  }

  function sidePanel(doc, host, v, now) {
    var mem = { marks: v.marks || {} };
    var n = add(host, el(doc, 'div', 'so-panel tt-side'));
    Boxes.place(n, v.rect);
    var head = add(n, el(doc, 'div', 'so-bhead'));
    var idle = v.state === 'idle';
    var st = v.standings;
    add(head, el(doc, 'span', 'so-btitle', idle ? 'Partners' : st ? st.title : 'Top 10'));
    if (!idle) add(head, el(doc, 'span', 'so-bsub', st ? st.sub : 'Standings'));
    var body = add(n, el(doc, 'div', 'so-bbody tt-sidebody'));
    if (idle) return sidePromo(doc, body, v.sidePromo);
    if (st && st.gated) return Boxes.gated(doc, n, body, st.gated);
    if (!st || !st.rows.length) return Boxes.waiting(doc, body);
    list(doc, body, 'tt-sidelist', st, mem, now, st.rows.length > SIDE_ROWS && v.animate);
  }

  function sidePromo(doc, body, sp) {
    var p = isObj(sp) ? sp : {};
    if (Array.isArray(p.sponsors) && p.sponsors.length) Boxes.sponsorGrid(doc, body, p.sponsors);
    if (p.message) add(body, el(doc, 'div', 'so-message', p.message));
    if (isObj(p.follow)) {
      add(body, el(doc, 'div', 'so-ptext', p.follow.text));
      if (p.follow.handle) add(body, el(doc, 'div', 'so-phandle', p.follow.handle));
    }
  }

  // ---- the strip ----

  function laneCell(doc, parent, word, c) {
    var n = add(parent, el(doc, 'div', 'tt-cell' + (c ? '' : ' tt-cell-empty')));
    var top = add(n, el(doc, 'div', 'tt-ctop'));
    add(top, el(doc, 'span', 'tt-lane', c && c.pos ? word + ' \u00b7 ' + c.pos : word));
    if (!c) return;
    if (isNum(c.idx)) n.setAttribute('data-idx', String(c.idx));
    if (c.className) {
      var tag = add(top, el(doc, 'span', 'tt-ctag', c.className));
      tag.style.borderLeftColor = c.classToken ? 'var(--c-' + c.classToken + ')' : c.classColor || 'transparent';
    }
    if (c.penalty) add(top, Boxes.penaltyFlag(doc, c.penalty));
    add(top, Boxes.toned(doc, 'tt-cgap', c.gap, c.tone));
    var bottom = add(n, el(doc, 'div', 'tt-cbottom'));
    add(bottom, Boxes.flagImg(doc, c.flag));
    add(bottom, el(doc, 'span', 'tt-cname', c.name));
  }

  function qualyCell(doc, parent, word, sub, value, tone, more) {
    var n = add(parent, el(doc, 'div', 'tt-cell tt-qcell'));
    var top = add(n, el(doc, 'div', 'tt-ctop'));
    add(top, el(doc, 'span', 'tt-lane', word));
    add(top, Boxes.toned(doc, 'tt-cgap', value, tone));
    var bottom = add(n, el(doc, 'div', 'tt-cbottom'));
    if (more) add(bottom, Boxes.flagImg(doc, more.flag));
    add(bottom, el(doc, 'span', 'tt-cname', sub));
  }

  function middle(doc, parent, s) {
    var row = Boxes.fitRow(doc, parent, 'tt-mid');
    if (s.qualy) {
      var q = s.qualy;
      qualyCell(doc, row, 'Delta', 'This lap', q.delta ? q.delta.value : '', q.delta ? q.delta.tone : '');
      qualyCell(doc, row, 'Best', q.best.name, q.best.value, 'best', q.best);
      if (q.left) qualyCell(doc, row, q.left.label, 'Session', q.left.value, 'good');
      return;
    }
    var cars = isObj(s.cars) ? s.cars : {};
    laneCell(doc, row, 'Ahead', cars.ahead);
    laneCell(doc, row, s.lane, cars.you);
    laneCell(doc, row, 'Behind', cars.behind);
  }

  function topRow(doc, parent, s) {
    var row = Boxes.fitRow(doc, parent, 'tt-top');
    add(row, el(doc, 'span', 'tt-spos', s.pos));
    if (s.cls) add(row, el(doc, 'span', 'tt-scls', s.cls)).style.color = s.clsColor || 'var(--c-' + s.clsTok + ')';
    if (s.label) add(row, el(doc, 'span', 'tt-slabel', s.label));
    if (s.flag) {
      var f = add(row, el(doc, 'span', 'so-dpill so-dp-flag tt-flagpill ' + P.flagCls(s.flag), s.flag.text));
      f.title = s.flag.label;
    }
    (Array.isArray(s.chips) ? s.chips : []).forEach(function (c) {
      var n = add(row, el(doc, 'span', 'so-dpill so-dp-' + str(c.id)));
      if (c.title) n.title = c.title;
      add(n, el(doc, 'span', 'so-pk', c.label));
      add(n, el(doc, 'span', 'so-pv', c.value));
    });
  }

  function fuelRow(doc, parent, s) {
    var pills = (s.fuel ? s.fuel.pills : []).concat(s.conditions || []);
    if (pills.length) P.pills(doc, parent, pills, null);
    if (s.fuelLine) {
      var line = Boxes.fitRow(doc, parent, 'tt-fuelline');
      // One text to a piece, so the page's translation takes each alone ("17.0 laps",
      // "no stop") and leaves the figures between them as they are.
      var text = add(line, el(doc, 'span', 'tt-fltext'));
      String(s.fuelLine.text).split(FUEL_SEP).forEach(function (piece, i) {
        if (i > 0) text.appendChild(doc.createTextNode(FUEL_SEP));
        text.appendChild(doc.createTextNode(piece));
      });
    }
  }

  function ticker(doc, parent, v, mem, now) {
    var st = v.standings;
    var row = add(parent, el(doc, 'div', 'tt-ticker'));
    add(row, el(doc, 'span', 'tt-ttitle', st && st.timesheet ? 'Timesheet' : 'Top 10'));
    var track = add(row, el(doc, 'div', 'tt-ttrack'));
    if (st && st.rows.length) list(doc, track, 'tt-tlist', st, mem, now, v.animate);
  }

  // The strip's part: what it is drawn from (the top 10 and its marks only as a ticker).
  function stripSlice(v, g, marks) {
    var ticker = v.mode === 'ticker';
    return { geom: { strip: g.strip, ir: g.ir }, state: v.state, mode: v.mode, strip: v.strip, promo: v.promo, animate: v.animate,
      standings: ticker ? v.standings : null, marks: ticker ? marks : null };
  }

  function strip(doc, host, v, now) {
    var g = v.geom;
    var mem = { marks: v.marks || {} };
    var s = isObj(v.strip) ? v.strip : { waiting: true };
    var withIr = !!(v.state === 'live' && s.ir);
    var r = { x: g.strip.x, y: g.strip.y, w: (withIr ? g.ir.x - STRIP_GAP : STRIP_END) - g.strip.x, h: g.strip.h };
    var n = add(host, el(doc, 'div', 'so-panel tt-strip' + (v.mode === 'ticker' ? ' tt-strip-ticker' : '')));
    Boxes.place(n, r);
    if (s.promo) return P.promoCard(doc, n, v.promo);
    if (s.gated) return Boxes.gated(doc, n, n, s.gated);
    if (s.waiting) return Boxes.waiting(doc, n);
    if (s.flag) add(n, el(doc, 'div', 'so-flagedge ' + P.flagCls(s.flag))).title = str(s.flag.label);
    topRow(doc, n, s);
    middle(doc, n, s);
    fuelRow(doc, n, s);
    if (v.mode === 'ticker') ticker(doc, n, v, mem, now);
    if (withIr) P.irBox(doc, host, g.ir, s.ir);
  }

  // ---- footer ----

  function footer(doc, host, r, f, pics) {
    var n = add(host, el(doc, 'div', 'so-panel tt-footer tt-fit-' + str(f.fit)));
    Boxes.place(n, r);
    var row = Boxes.fitRow(doc, n, 'tt-brand');
    P.logo(doc, row, f.driverLogo, pics.driver_logo, 'so-driver', 40);
    if (f.name) add(row, el(doc, 'span', 'so-fname', f.name));
    if (f.fit !== 'min') {
      if (f.handle) add(row, el(doc, 'span', 'so-fhandle', f.handle));
      if (f.tagline) add(row, el(doc, 'span', 'so-tagline', f.tagline));
    }
    P.socials(doc, row, f.socials);
    P.logo(doc, row, f.teamLogo, pics.team_logo, 'so-team', 40);
    if (f.sponsorStrip && Array.isArray(f.sponsors) && f.sponsors.length) {
      var strip = add(n, el(doc, 'div', 'tt-sponsors'));
      strip.setAttribute('data-px', String(f.stripPx));
      f.sponsors.forEach(function (s) {
        var img = add(strip, Boxes.logoImg(doc, s.src, 'tt-slogo'));
        if (!img) return;
        img.style.height = f.stripPx + 'px';
        // A logo's width is known once it loaded: the strip is fitted again then.
        img.addEventListener('load', function () { if (strip.isConnected) fitSponsors(n.parentNode); });
      });
    }
  }

  // Sponsor logos shrink in 2 px steps (not below 12) until the row ends left of x 880.
  function fitSponsors(host) {
    var strip = host.querySelector('.tt-sponsors');
    if (!strip) return;
    var px = Number(strip.getAttribute('data-px')) || STRIP_MIN_PX;
    var imgs = strip.querySelectorAll('.tt-slogo');
    Array.prototype.forEach.call(imgs, function (img) { img.style.height = px + 'px'; });
    function right() { return strip.offsetLeft + strip.offsetParent.offsetLeft + strip.scrollWidth; }
    while (px > STRIP_MIN_PX && right() > STRIP_RIGHT) {
      px = Math.max(STRIP_MIN_PX, px - STRIP_STEP_PX);
      Array.prototype.forEach.call(imgs, function (img) { img.style.height = px + 'px'; });
    }
    strip.setAttribute('data-shown-px', String(px));
  }

  function fit(host) {
    if (!host || !host.querySelectorAll) return;
    var rows = Array.prototype.map.call(host.querySelectorAll('.tt-top, .tt-mid, .tt-brand, .so-pills'), function (r) {
      return [r, FIT_MIN];
    }).concat(Array.prototype.map.call(host.querySelectorAll('.tt-fuelline'), function (r) { return [r, LINE_MIN]; }));
    Looks.zoomRows(rows);
    fitSponsors(host);
  }

  // ---- texts written in place ----

  // The page loop's fitting of what is left after the renderer's own (tiktok_view's).
  var FIT = { tm: '.so-tm', own: '.so-fit, .pr-fit', content: '.cbx' };

  function running(marks) { return isObj(marks) && Object.keys(marks).length > 0; }

  // The side rows' class colours are laid over the drawing from these.
  function sameTint(was, now) {
    function tint(s) {
      return JSON.stringify(isObj(s.standings) && Array.isArray(s.standings.rows) ? s.standings.rows.map(function (r) {
        return [r.idx, r.me, r.classToken, r.classColor];
      }) : null);
    }
    return tint(was) === tint(now);
  }

  // Where drawing `b` differs from drawing `a` only in texts and tooltips: the changes as
  // [path of child indexes, text] or [path, null, tooltip], appended to out; null when
  // anything else differs (an element, a child count, a class, a style, another attribute).
  function textChanges(a, b, path, out) {
    if (a.nodeType !== b.nodeType) return null;
    if (a.nodeType === 3) {
      if (a.data !== b.data) out.push([path, b.data]);
      return out;
    }
    if (a.nodeType !== 1) return out;
    if (a.tagName !== b.tagName || a.childNodes.length !== b.childNodes.length || a.attributes.length !== b.attributes.length) {
      return null;
    }
    for (var i = 0; i < a.attributes.length; i++) {
      var at = a.attributes[i];
      if (at.name !== 'title' && b.getAttribute(at.name) !== at.value) return null;
    }
    if (a.getAttribute('title') !== b.getAttribute('title')) out.push([path, null, b.getAttribute('title')]);
    for (var j = 0; j < a.childNodes.length; j++) {
      if (!textChanges(a.childNodes[j], b.childNodes[j], path.concat(j), out)) return null;
    }
    return out;
  }

  // The fitting a fresh drawing would give, done again for the rewritten texts: each
  // zoomed row holding one is zoomed anew, and the other texts of its side row (or of the
  // part) are fitted again from no zoom.
  function refit(texts, top) {
    var rows = [];
    var units = [];
    texts.forEach(function (t) {
      var e = t.parentNode;
      var row = e.closest('.so-fit');
      var unit = row || e.closest('.tt-row') || top(e);
      var list = row ? rows : units;
      if (list.indexOf(unit) < 0) list.push(unit);
    });
    Looks.zoomRows(rows.map(function (r) { return [r, r.classList.contains('tt-fuelline') ? LINE_MIN : FIT_MIN]; }));
    var Fit = root.StreamFit;
    if (!Fit || !units.length) return;
    units.forEach(function (u) {
      Array.prototype.forEach.call(u.querySelectorAll('[style*="zoom"]'), function (n) { n.style.zoom = ''; });
      Fit.texts(u, FIT);
    });
  }

  // Parts drawn from their slices apart from any page, in a document that loads nothing
  // (no flag picture is fetched): the last few kept, as each frame's writer compares the
  // drawing the frame before it asked for.
  var inert = null;
  var drawings = [];
  var DRAWINGS_KEPT = 4;
  function drawingOf(doc, drawFn, slice) {
    var key = JSON.stringify(slice);
    for (var i = 0; i < drawings.length; i++) if (drawings[i].fn === drawFn && drawings[i].key === key) return drawings[i].node;
    if (!inert) inert = doc.implementation.createHTMLDocument('');
    var n = inert.createElement('div');
    drawFn(inert, n, slice, 0);
    drawings.unshift({ fn: drawFn, key: key, node: n });
    drawings.length = Math.min(drawings.length, DRAWINGS_KEPT);
    return n;
  }

  // A part's writer for the page loop's twin (see the 16:9 renderer's parts): when the
  // part drawn from `now` differs from its drawing from `was` only in texts and tooltips,
  // and no place-change mark runs in either, a writer that puts them into the page's nodes
  // (the part's first node given) and fits them again; else null and the part is drawn.
  // same(was, now): what else must hold.
  function textsOnly(doc, drawFn, same) {
    return function (was, now) {
      if (running(was.marks) || running(now.marks) || (same && !same(was, now))) return null;
      var a = drawingOf(doc, drawFn, was);
      var b = drawingOf(doc, drawFn, now);
      var changes = textChanges(a, b, [], []);
      if (!changes) return null;
      var count = a.childNodes.length;
      return function write(first) {
        var tops = [];
        for (var n = first; n && tops.length < count; n = n.nextSibling) tops.push(n);
        var texts = [];
        changes.forEach(function (c) {
          var node = tops[c[0][0]];
          for (var k = 1; k < c[0].length; k++) node = node.childNodes[c[0][k]];
          if (c.length === 2) {
            node.data = c[1];
            texts.push(node);
          } else if (c[2] === null) node.removeAttribute('title');
          else node.setAttribute('title', c[2]);
        });
        if (texts.length) {
          refit(texts, function (e) {
            while (e.parentNode && tops.indexOf(e) < 0) e = e.parentNode;
            return e;
          });
        }
      };
    };
  }

  // ---- draw ----

  function clear(host) { while (host.firstChild) host.removeChild(host.firstChild); }

  function classes(v) {
    return ['so', 'tt', 'tt-' + str(v.state), 'tt-view-' + str(v.view), 'tt-mode-' + str(v.mode), v.animate ? 'so-anim tt-anim' : '',
      v.preview ? 'so-preview' : ''].filter(Boolean).join(' ');
  }

  function hidden(host) {
    host.className = 'tt tt-hidden';
    host.style.width = '0px';
    host.style.height = '0px';
    return { width: 0, height: 0, holes: [] };
  }

  function telemetryBox(doc, host, tm) {
    Boxes.boxes(doc, host, [{
      kind: 'tm_' + tm.kind, title: TM_TITLES[tm.kind] || '', sub: 'live', rect: tm.rect, tm: tm.tm, waiting: tm.waiting
    }]);
  }

  // The content boxes in their band, each drawn by the content-box module in the page's
  // box frame; a box with its own opacity has its own panel background.
  function cbox(doc, host, b, i) {
    if (!isObj(b) || !isObj(b.rect)) return;
    var n = Boxes.box(doc, host, b, i);
    n.classList.add('tt-cbox');
    n.setAttribute('data-cbox', str(b.id));
    if (b.bg) n.style.background = b.bg;
  }

  // twin: as the 16:9 renderer's (`salt`, and `keep` when drawing the page loop's twin):
  // a part whose slice of the view is what the page's part was drawn from stands in for it.
  function draw(doc, host, view, pictures, now, twin) {
    var v = isObj(view) ? view : {};
    clear(host);
    var g = v.geom;
    var mem = memory(host);
    mem.parts = {};
    if (v.visible === false || !isObj(g) || !isObj(v.rects)) {
      setMemory(host, mem);
      return hidden(host);
    }
    var t = isNum(now) ? now : 0;
    var was = memory(host).parts;
    if (mem.start === null) mem.start = t;
    if (v.layout !== 'classic') {
      setMemory(host, mem);
      var out = Looks.draw(doc, host, { visible: true, layout: v.layout, preset: v.preset, preview: v.preview, animate: v.animate },
        W, H, 'tt-look');
      (Array.isArray(v.cboxes) ? v.cboxes : []).forEach(function (b, i) { cbox(doc, host, b, i); });
      return out;
    }
    var pics = isObj(pictures) ? pictures : {};
    if (v.standings) placeMarks(mem, v.standings.rows, t);
    host.className = classes(v);
    host.style.width = W + 'px';
    host.style.height = H + 'px';
    // Negative: the motion is as far on as the time since the first draw.
    host.style.setProperty('--tt-t', -Math.max(0, Math.round(t - mem.start)) + 'ms');
    var holes = [P.holeOf(v.rects.camera), P.holeOf(v.rects.game)];
    // Layout slots copy parts of the page as drawn, so with any of them every part is drawn.
    var p = P.drawParts(doc, host, P.layered(v) ? { salt: twin && twin.salt } : twin, was);
    // What the side list and the ticker draw beside their rows: the running marks.
    var marks = v.standings ? mem.marks : null;
    p.add('frame', [holes], function () { P.frameShape(doc, host, W, H, holes); });
    p.add('camera', [v.rects.camera, v.preview], function () {
      P.windowMarks(doc, host, 'camera', v.rects.camera, v.preview, ['Camera', 'Your webcam shows here']);
    });
    p.add('game', [v.rects.game, v.preview], function () {
      P.windowMarks(doc, host, 'game', v.rects.game, v.preview, ['Gameplay', 'iRacing shows here']);
    });
    if (v.tm) p.add('tm', v.tm, function () { telemetryBox(doc, host, v.tm); });
    (Array.isArray(v.cboxes) ? v.cboxes : []).forEach(function (b, i) {
      p.add('cbox' + i, b, function () { cbox(doc, host, b, i); }, !!b.content);
    });
    p.add('camtag', [v.rects.camera, v.camTag], function () { P.camTag(doc, host, v.rects.camera, v.camTag); });
    p.add('header', [g.header, v.header, pics.team_logo, pics.driver_logo], function () {
      P.header(doc, host, g.header, v.header || {}, pics);
    });
    if (v.mode !== 'ticker') {
      var side = sideSlice(v, marks);
      p.add('side', side, function () { sidePanel(doc, host, side, t); }, false, textsOnly(doc, sidePanel, sameTint));
    }
    var band = stripSlice(v, g, marks);
    p.add('strip', band, function () { strip(doc, host, band, t); }, false, textsOnly(doc, strip));
    p.add('footer', [g.footer, v.footer, pics.team_logo, pics.driver_logo], function () {
      footer(doc, host, g.footer, v.footer || {}, pics);
    });
    mem.parts = p.done();
    setMemory(host, mem);
    // The layout regions' slots go over the page as drawn, where the page loads them.
    if (root.OmbrikStreamLayoutDraw) root.OmbrikStreamLayoutDraw.draw(doc, host, v, 'tiktok');
    fit(host);
    // A twin is dropped once compared: nothing of it is left to fit later.
    if (!(twin && twin.keep)) P.refitLater(doc, host, fit);
    return { width: W, height: H, holes: holes };
  }

  var TikTokRender = {
    draw: draw, cssVars: Stream.cssVars, fit: fit, memory: memory, setMemory: setMemory, W: W, H: H, MARK_MS: MARK_MS,
    SIDE_ROWS: SIDE_ROWS, FIT: FIT
  };

  root.TikTokRender = TikTokRender;
  if (typeof module === 'object' && module.exports) module.exports = TikTokRender;
})(typeof window !== 'undefined' ? window : globalThis);
