// The layout regions' slots drawn over a stream page after the page drew itself: each
// slot a panel at its drawn rect, holding a content box in the page's own box frame, or
// a Telemetry view, the flag or a copy of a part the page drew, laid out at its inner
// size and scaled down to the slot. The page's own drawing of a replaced region hides.
(function (root) {
  'use strict';

  var Layout = root.OmbrikStreamLayout || require('./stream_layout.js');
  var Boxes = root.StreamBoxes || require('./stream_boxes.js');

  var HEAD_H = 34;
  var OVER = 1.01;
  var SMALL = 'Too small to read here';
  var NO_DATA = 'Waiting for data';
  var TURN_ON = 'Turn it on under Display';
  var NO_FLAG = 'No flag';
  var HIDDEN = 'sl-hidden';

  // Where each page draws its parts, and what a replaced region hides.
  var PAGES = {
    stream: {
      parts: { header: '.so-header', footer: '.so-footer', raceinfo: '.so-dock', irating: '.so-ir' },
      hide: { dock: ['.so-dock', '.so-ir'] }
    },
    tiktok: {
      parts: { header: '.so-header', footer: '.tt-footer', raceinfo: '.tt-strip', irating: '.so-ir' },
      hide: { right: ['.tt-side'], strip: ['.tt-strip', '.so-ir'] }
    }
  };
  // The boxes the page's loop keeps in a layer of their own beside the frame.
  var BOXES = { pitlimiter: '.pl-box', abs: '.abs-box' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function str(v) { return typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v); }

  var el = Boxes.el;
  var add = Boxes.add;
  var place = Boxes.place;
  var waiting = Boxes.waiting;

  function note(doc, parent, text) { return add(parent, el(doc, 'div', 'sl-note', text)); }

  function familyOf(family) { return family === 'tiktok' ? PAGES.tiktok : PAGES.stream; }

  function findPart(doc, host, P, part) {
    if (P.parts[part]) return host.querySelector(P.parts[part]);
    if (BOXES[part]) return host.querySelector(BOXES[part]) || doc.querySelector(BOXES[part]);
    return null;
  }

  // A copy of a part the page drew: no ids (they stay the page's own), filling the slot.
  function clonePart(src, part) {
    var c = src.cloneNode(true);
    c.removeAttribute('id');
    Array.prototype.forEach.call(c.querySelectorAll('[id]'), function (n) { n.removeAttribute('id'); });
    if (part === 'raceinfo') Array.prototype.forEach.call(c.querySelectorAll('.so-ir'), function (n) { n.remove(); });
    c.classList.remove(HIDDEN);
    c.classList.add('sl-copy');
    c.style.position = 'absolute';
    c.style.left = '0px';
    c.style.top = '0px';
    c.style.right = '';
    c.style.bottom = '';
    c.style.width = '100%';
    c.style.height = '100%';
    c.style.display = '';
    c.style.transform = '';
    return c;
  }

  function flagEl(doc, flag) {
    if (!isObj(flag)) return el(doc, 'div', 'sl-flag sl-noflag', NO_FLAG);
    var word = str(flag.word || flag.label || flag.key);
    var caution = flag.flash || flag.key === 'caution';
    return el(doc, 'div', 'sl-flag so-flag-' + str(flag.art || flag.key) + (caution ? ' so-flash' : ''), word);
  }

  // The body of a slot that lays its element out at its inner size.
  function partBody(doc, host, P, v, inner) {
    var page = v.page;
    if (v.tm) {
      var R = root.TelemetryRender;
      if (R && typeof R.draw === 'function') {
        R.draw(doc, add(inner, el(doc, 'div', 'so-tm')), v.tm);
        return;
      }
    }
    if (page === 'flag') {
      add(inner, flagEl(doc, v.flag));
      return;
    }
    if (page) {
      var src = findPart(doc, host, P, page);
      if (src) add(inner, clonePart(src, page));
      else note(doc, inner, BOXES[page] ? TURN_ON : NO_DATA);
      return;
    }
    waiting(doc, inner);
  }

  function scaled(doc, host, P, n, v) {
    var inner = add(n, el(doc, 'div', 'sl-in'));
    inner.style.width = v.inner.w + 'px';
    inner.style.height = v.inner.h + 'px';
    inner.style.transform = 'scale(' + v.scale + ')';
    partBody(doc, host, P, v, inner);
    return { inner: inner, slot: n, w: v.inner.w, h: v.inner.h, scale: v.scale };
  }

  // A content box in the page's own box frame; the page's box fitting scales it.
  function framed(doc, n, v) {
    var cb = v.cb || null;
    n.classList.add('so-box', 'sl-cbox');
    var head = add(n, el(doc, 'div', 'so-bhead'));
    add(head, el(doc, 'span', 'so-btitle', str(cb && cb.title) || v.name));
    if (cb && cb.sub) add(head, el(doc, 'span', 'so-bsub', str(cb.sub)));
    var body = add(n, el(doc, 'div', 'so-bbody'));
    var CB = root.OmbrikContentBox;
    if (cb && CB && typeof CB.draw === 'function') CB.draw(doc, body, cb, { w: v.draw.w, h: Math.max(0, v.draw.h - HEAD_H) });
    else waiting(doc, body);
  }

  function colorVars(n, v) {
    var c = isObj(v.colors) ? v.colors : {};
    if (c.bg) n.style.setProperty('--sl-bg', c.bg);
    if (c.text) n.style.setProperty('--c-text', c.text);
    if (c.accent) n.style.setProperty('--c-accent', c.accent);
    if (v.bg) n.style.background = v.bg;
  }

  function slot(doc, host, P, v) {
    var n = add(host, el(doc, 'div', 'so-panel sl-slot'));
    n.setAttribute('data-slot', v.region + ':' + v.i);
    place(n, v.draw || v.rect);
    colorVars(n, v);
    if (!v.ok) {
      n.classList.add('sl-small');
      note(doc, n, SMALL);
      return null;
    }
    if (v.cb || (v.waiting && !v.page && !v.tm)) {
      framed(doc, n, v);
      return null;
    }
    return scaled(doc, host, P, n, v);
  }

  // A right-column box of a page kind shows that part in its body, scaled to the body.
  function columnBox(doc, host, P, b, i) {
    var box = host.querySelector('.so-box[data-box="' + (i + 1) + '"] .so-bbody');
    if (!box || !b.page || !isObj(b.rect)) return null;
    while (box.firstChild) box.removeChild(box.firstChild);
    var r = { x: 0, y: 0, w: b.rect.w, h: Math.max(1, b.rect.h - HEAD_H) };
    var f = Layout.fit('stream', b.kind, r, null);
    if (!f.inner || !(f.scale > 0)) return null;
    box.classList.add('sl-cell');
    return scaled(doc, host, P, box, { page: b.page, flag: b.flag, inner: f.inner, scale: f.scale });
  }

  // Content larger than its inner box is scaled down further, never cropped.
  function measure(list) {
    list.forEach(function (s) {
      var over = Math.max(s.inner.scrollWidth / s.w, s.inner.scrollHeight / s.h);
      var scale = s.scale;
      if (isFinite(over) && over > OVER) {
        scale = s.scale / over;
        s.inner.style.width = Math.round(s.w * over) + 'px';
        s.inner.style.height = Math.round(s.h * over) + 'px';
        s.inner.style.transform = 'scale(' + Math.round(scale * 1000) / 1000 + ')';
      }
      s.slot.setAttribute('data-fit', String(Math.round(scale * 100)));
    });
  }

  function hideReplaced(host, P, ids) {
    (Array.isArray(ids) ? ids : []).forEach(function (id) {
      (P.hide[id] || []).forEach(function (sel) {
        Array.prototype.forEach.call(host.querySelectorAll(sel), function (n) {
          if (!n.classList.contains('sl-copy') && !n.closest('.sl-slot')) n.classList.add(HIDDEN);
        });
      });
    });
  }

  function draw(doc, host, view, family) {
    if (!isObj(view) || view.visible === false || !host) return;
    var P = familyOf(family);
    var list = [];
    if (family !== 'tiktok' && Array.isArray(view.boxes)) {
      view.boxes.forEach(function (b, i) {
        var s = isObj(b) ? columnBox(doc, host, P, b, i) : null;
        if (s) list.push(s);
      });
    }
    (Array.isArray(view.slots) ? view.slots : []).forEach(function (v) {
      var s = isObj(v) ? slot(doc, host, P, v) : null;
      if (s) list.push(s);
    });
    hideReplaced(host, P, view.slotsReplace);
    measure(list);
  }

  var OmbrikStreamLayoutDraw = { draw: draw, SMALL: SMALL };

  root.OmbrikStreamLayoutDraw = OmbrikStreamLayoutDraw;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikStreamLayoutDraw;
})(typeof window !== 'undefined' ? window : globalThis);
