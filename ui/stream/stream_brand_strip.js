// The branding strip of the stream pages: the product wordmark, one short line and the
// site text, drawn on top of the page while it is live, in a free band of each look (so
// it never covers the camera, the boxes or the dock). In move mode it can be dragged;
// each look keeps its own spot, saved by the page's process. Page `stream` is the 16:9
// page (its design size from the page view's geometry), `tiktok` the 1080 x 1920 one.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Words = root.OmbrikBrandStripWords || require('./stream_brand_strip_words.js');

  var H = 44;
  var PAD = 16;
  var RADIUS = 12;
  var BG_DEF = 60;
  var MIN_W = 160;
  var CORNER_MAX = 420;
  var SNAP = 8;
  var XY_MIN = -100;
  var XY_MAX = 5000;
  var LOOKS_MAX = 16;
  var LOOK_RE = /^[a-z0-9_]{1,24}$/;
  var PRODUCT = 'Ombrik';
  // The site text shown at the right: the product has no web address, so its name.
  var SITE = 'Ombrik';
  var WORDMARK = 'brand/ombrik-wordmark.png';
  var POS = ['top', 'bottom', 'top_left', 'top_right', 'bottom_left', 'bottom_right'];
  var POS_NAMES = {
    top: 'Top', bottom: 'Bottom', top_left: 'Top left', top_right: 'Top right', bottom_left: 'Bottom left',
    bottom_right: 'Bottom right'
  };
  var OLD_POS = { header: 'top', footer: 'bottom' };
  var TIKTOK = { W: 1080, H: 1920 };
  // The bands per look: [x, y, width] of the header band and of the footer band, and the
  // inset. A width below 0 is the page width less that much.
  var STREAM_BANDS = {
    hud: [[468, 84, -856], [290, 938, -580], 24],
    tv: [[284, 24, -620], [24, 862, -48], 24],
    minimal: [[24, 24, -48], [24, 960, -320], 24]
  };
  var TIKTOK_BANDS = {
    floating: [[30, 540, 1020], [30, 1452, 852], 30],
    split: [[30, 764, 852], [30, 1452, 852], 30],
    bignum: [[30, 548, 560], [30, 1452, 852], 30]
  };
  var CLASSIC_INSET = 12;
  var ABOVE_TM = 56;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }

  // ---- the section's keys ----

  // look -> {x, y}, integers; at most 16 looks, their names kept as saved.
  function cleanXY(raw) {
    var out = {};
    if (!isObj(raw)) return out;
    Object.keys(raw).forEach(function (look) {
      var p = raw[look];
      if (Object.keys(out).length >= LOOKS_MAX || !LOOK_RE.test(look) || !isObj(p) || !isNum(p.x) || !isNum(p.y)) return;
      out[look] = { x: clamp(Math.round(p.x), XY_MIN, XY_MAX), y: clamp(Math.round(p.y), XY_MIN, XY_MAX) };
    });
    return out;
  }

  function bgOf(v) {
    var n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
    return isNum(n) ? clamp(Math.round(n), 0, 100) : null;
  }

  function fix(out, raw) {
    var r = isObj(raw) ? raw : {};
    var pos = OLD_POS[r.brand_strip_pos] || r.brand_strip_pos;
    out.brand_strip_pos = POS.indexOf(pos) >= 0 ? pos : 'auto';
    out.brand_strip_xy = cleanXY(r.brand_strip_xy);
    out.brand_strip_site = r.brand_strip_site !== false;
    out.brand_strip_bg = bgOf(r.brand_strip_bg);
    out.brand_strip_on = r.brand_strip_on !== false;
    return out;
  }

  // The saved position as drawn: auto and anything unknown draw at the bottom.
  function posFor(saved) {
    var p = OLD_POS[saved] || saved;
    return POS.indexOf(p) >= 0 ? p : 'bottom';
  }

  // ---- where it goes ----

  function lookOf(page, pv) {
    var v = isObj(pv) ? pv : {};
    if (page === 'stream' && v.portrait) return 'classic';
    return typeof v.layout === 'string' && v.layout ? v.layout : 'classic';
  }

  function sizeOf(page, pv) {
    if (page === 'tiktok') return TIKTOK;
    var g = isObj(pv) && isObj(pv.geom) ? pv.geom : {};
    return { W: isNum(g.W) ? g.W : 1920, H: isNum(g.H) ? g.H : 1080 };
  }

  // The look's header or footer band: {x, y, w, inset}.
  function band(page, pv, top) {
    var look = lookOf(page, pv);
    var W = sizeOf(page, pv).W;
    var table = page === 'tiktok' ? TIKTOK_BANDS : STREAM_BANDS;
    var b = table[look];
    if (b) {
      var r = b[top ? 0 : 1];
      return { x: r[0], y: r[1], w: r[2] < 0 ? W + r[2] : r[2], inset: b[2] };
    }
    if (page === 'tiktok') {
      // Above the Telemetry box when it shows, else above where it would be.
      var tmTop = isObj(pv) && pv.telemetry ? 1088 : 1336;
      return top ? { x: 30, y: 876, w: 852, inset: CLASSIC_INSET } : { x: 30, y: tmTop - ABOVE_TM, w: 852, inset: CLASSIC_INSET };
    }
    var g = isObj(pv) && isObj(pv.geom) && isObj(pv.geom.game) ? pv.geom.game : { x: 0, y: 0, w: W, h: sizeOf(page, pv).H };
    var i = CLASSIC_INSET;
    return { x: g.x + i, y: top ? g.y + i : g.y + g.h - i - H, w: g.w - 2 * i, inset: i };
  }

  // -> {x, y, w, h, inset, pos, compact, dragged, look}, in the page's design pixels.
  function place(page, pv, pos, spots) {
    var p = posFor(pos);
    var look = lookOf(page, pv);
    var b = band(page, pv, p.indexOf('top') === 0);
    var corner = p.indexOf('_') > 0;
    var w = Math.max(MIN_W, corner ? Math.min(CORNER_MAX, b.w) : b.w);
    var x = corner && /_right$/.test(p) ? b.x + b.w - w : b.x;
    var y = b.y;
    var spot = isObj(spots) ? spots[look] : null;
    var dragged = isObj(spot) && isNum(spot.x) && isNum(spot.y);
    if (dragged) {
      x = spot.x;
      y = spot.y;
    }
    var size = sizeOf(page, pv);
    x = clamp(x, 0, Math.max(0, size.W - w));
    y = clamp(y, 0, Math.max(0, size.H - H));
    var compact = !corner ? 'full' : w < 300 ? 'logo_only' : w < 640 ? 'no_line' : 'full';
    return { x: x, y: y, w: w, h: H, inset: b.inset, pos: p, compact: compact, dragged: dragged, look: look };
  }

  // The smallest move within the snap distance that puts one of the strip's two edges on
  // a target; the first found wins a tie.
  function snapAxis(at, size, targets) {
    var best = null;
    [at, at + size].forEach(function (edge) {
      targets.forEach(function (t) {
        var d = t - edge;
        if (Math.abs(d) <= SNAP && (best === null || Math.abs(d) < Math.abs(best))) best = d;
      });
    });
    return best === null ? at : at + best;
  }

  // A released drag: r is the strip's rect, others more rects to snap to. -> {x, y}.
  function drop(page, pv, r, others) {
    var size = sizeOf(page, pv);
    var xs = [0, size.W];
    var ys = [0, size.H];
    (Array.isArray(others) ? others : []).forEach(function (o) {
      if (!isObj(o)) return;
      xs.push(o.x, o.x + o.w);
      ys.push(o.y, o.y + o.h);
    });
    var x = clamp(snapAxis(r.x, r.w, xs), 0, Math.max(0, size.W - r.w));
    var y = clamp(snapAxis(r.y, r.h, ys), 0, Math.max(0, size.H - r.h));
    return { x: Math.round(x), y: Math.round(y) };
  }

  // Whether a point in design pixels is on the strip.
  function offered(sv, x, y) {
    return isObj(sv) && x >= sv.x && x <= sv.x + sv.w && y >= sv.y && y <= sv.y + sv.h;
  }

  // ---- the view ----

  // opts: theme, colors (the page's), live (the page's live state; the page view's state
  // when not given), gated (the page says no data box is really live).
  function view(page, section, pv, opts) {
    var o = isObj(opts) ? opts : {};
    if (!isObj(pv) || pv.visible === false) return null;
    var live = typeof o.live === 'boolean' ? o.live : pv.state === 'live';
    var s = fix({}, section);
    if (!live || o.gated === true || !s.brand_strip_on) return null;
    var th = isObj(o.theme) ? o.theme : {};
    var lang = th.language === 'es' ? 'es' : 'en';
    var at = place(page, pv, s.brand_strip_pos, s.brand_strip_xy);
    var c = isObj(o.colors) ? o.colors : {};
    var colors = isObj(th.colors) ? th.colors : {};
    var panel = Theme.hex(c.panel) || Theme.hex(colors.bg) || '#141821';
    var op = Theme.effectiveBgOpacity(th, s.brand_strip_bg === null ? BG_DEF : s.brand_strip_bg);
    return {
      page: page, pos: at.pos, compact: at.compact, dragged: at.dragged, look: at.look, lang: lang,
      x: at.x, y: at.y, w: at.w, h: at.h, inset: at.inset, pad: PAD, radius: RADIUS, bg: Theme.panelGradient(panel, op),
      wordmark: WORDMARK, alt: PRODUCT, line: at.compact === 'full' ? PRODUCT + Words.words(lang).line : '',
      site: s.brand_strip_site && at.compact !== 'logo_only' ? SITE : ''
    };
  }

  function classesOf(sv) {
    var out = ['ob-strip', 'ob-strip-' + sv.pos.replace(/_/g, '-'), 'ob-strip-' + sv.compact.replace(/_/g, '-')];
    if (sv.pos === 'top') out.push('ob-strip-header');
    if (sv.pos === 'bottom') out.push('ob-strip-footer');
    if (sv.dragged) out.push('ob-strip-dragged');
    return out.join(' ');
  }

  function span(doc, parent, cls, text) {
    var n = doc.createElement('span');
    n.className = cls;
    if (text) n.textContent = text;
    parent.appendChild(n);
    return n;
  }

  function moveTo(n, x, y) {
    n.style.left = x + 'px';
    n.style.top = y + 'px';
  }

  // The previous strip goes first; none drawn without a view. -> the element or null.
  function draw(doc, host, sv) {
    if (!host) return null;
    Array.prototype.forEach.call(host.querySelectorAll('.ob-strip'), function (n) { n.remove(); });
    if (!isObj(sv)) return null;
    var n = doc.createElement('div');
    n.className = classesOf(sv);
    n.setAttribute('data-noi18n', '');
    n.setAttribute('translate', 'no');
    n.setAttribute('lang', sv.lang);
    var s = n.style;
    s.position = 'absolute';
    moveTo(n, sv.x, sv.y);
    s.width = sv.w + 'px';
    s.height = sv.h + 'px';
    s.boxSizing = 'border-box';
    s.padding = '0 ' + sv.pad + 'px';
    s.borderRadius = sv.radius + 'px';
    s.background = sv.bg;
    s.display = 'grid';
    s.gridTemplateColumns = '1fr auto 1fr';
    s.columnGap = '16px';
    s.alignItems = 'center';
    s.pointerEvents = 'none';
    s.zIndex = '1000';
    var left = span(doc, n, 'ob-strip-left');
    var img = doc.createElement('img');
    img.className = 'ob-strip-mark';
    img.alt = sv.alt;
    img.src = sv.wordmark;
    img.style.height = '26px';
    img.style.display = 'block';
    left.appendChild(img);
    span(doc, n, 'ob-strip-line', sv.line);
    span(doc, n, 'ob-strip-site', sv.site);
    host.appendChild(n);
    return n;
  }

  // ---- dragging ----

  // ctx: editing, strip (its view), el (its element), page, pv, scale (the page element's
  // drawn scale), origin () -> the page element's top left in client pixels, win, done
  // (spot) on release (null when the drag was cancelled), others (rects to snap to).
  // -> true when the press took the strip.
  function startDrag(ev, ctx) {
    var c = isObj(ctx) ? ctx : {};
    var sv = c.strip;
    if (!c.editing || !ev || ev.button !== 0 || !isObj(sv)) return false;
    var o = typeof c.origin === 'function' ? c.origin() : { left: 0, top: 0 };
    var z = isNum(c.scale) && c.scale > 0 ? c.scale : 1;
    function at(e) { return { x: (e.clientX - o.left) / z, y: (e.clientY - o.top) / z }; }
    var p0 = at(ev);
    if (!offered(sv, p0.x, p0.y)) return false;
    var win = c.win || root;
    var cur = { x: sv.x, y: sv.y };
    function move(e) {
      var p = at(e);
      cur = { x: sv.x + p.x - p0.x, y: sv.y + p.y - p0.y };
      if (c.el) moveTo(c.el, cur.x, cur.y);
    }
    function end() {
      win.removeEventListener('pointermove', move);
      win.removeEventListener('pointerup', up);
      win.removeEventListener('pointercancel', cancel);
    }
    function up(e) {
      move(e);
      end();
      var spot = drop(c.page, c.pv, { x: cur.x, y: cur.y, w: sv.w, h: sv.h }, c.others);
      if (c.el) moveTo(c.el, spot.x, spot.y);
      if (typeof c.done === 'function') c.done(spot);
    }
    // A drag the system took away keeps nothing: the strip goes back.
    function cancel() {
      end();
      if (c.el) moveTo(c.el, sv.x, sv.y);
      if (typeof c.done === 'function') c.done(null);
    }
    win.addEventListener('pointermove', move);
    win.addEventListener('pointerup', up);
    win.addEventListener('pointercancel', cancel);
    return true;
  }

  // ---- settings ----

  function el(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function copy(v) { return JSON.parse(JSON.stringify(v)); }

  // body: the section's element; api: the settings page's functions; cur () -> the
  // section; change (next); prefix: the element ids' start; page: `stream` or `tiktok`.
  function settings(body, api, cur, change, prefix, page) {
    var doc = body.ownerDocument;
    var s = fix({}, cur());
    function set(k, v) {
      var next = copy(cur());
      next[k] = v;
      change(next);
    }
    var on = el(doc, 'label', 'rs-line');
    on.id = prefix + '-brand-on';
    on.appendChild(el(doc, 'span', 'rs-grow', 'Show the branding strip'));
    on.appendChild(api.toggle(s.brand_strip_on, function (v) { set('brand_strip_on', v); }));
    body.appendChild(on);
    // Picking a position, even the shown one, puts this look's strip back in its band.
    api.buttonRow(body, prefix, 'brand-pos', 'Position', POS.map(function (p) { return [p, POS_NAMES[p]]; }),
      function (p) { return posFor(s.brand_strip_pos) === p; },
      function (p) {
        var next = copy(cur());
        var look = lookOf(page || 'stream', (api.view && api.view()) || next);
        next.brand_strip_pos = p;
        next.brand_strip_xy = cleanXY(next.brand_strip_xy);
        delete next.brand_strip_xy[look];
        change(next);
      });
    body.appendChild(el(doc, 'p', 'rs-note', 'In move mode drag the strip anywhere on the page; each look keeps its own spot. ' +
      'Pick a position again to put it back.'));
    var site = el(doc, 'label', 'rs-line');
    site.id = prefix + '-brand-site';
    site.appendChild(el(doc, 'span', 'rs-grow', 'Show the site ({})'.replace('{}', SITE)));
    site.appendChild(api.toggle(s.brand_strip_site, function (v) { set('brand_strip_site', v); }));
    body.appendChild(site);
    var bg = el(doc, 'input');
    bg.type = 'number';
    bg.id = prefix + '-brand-bg';
    bg.min = '0';
    bg.max = '100';
    bg.value = s.brand_strip_bg === null ? '' : String(s.brand_strip_bg);
    bg.addEventListener('change', function () { set('brand_strip_bg', bgOf(bg.value)); });
    var row = el(doc, 'label', 'rs-line');
    row.appendChild(el(doc, 'span', 'rs-grow', 'Strip background opacity (%) (blank = 60, the glass)'));
    row.appendChild(bg);
    body.appendChild(row);
    body.appendChild(el(doc, 'p', 'rs-note', 'The strip shows while live, never while waiting or between races, in a free ' +
      'spot of each look. The opacity is the strip\u2019s background only.'));
  }

  var BrandStrip = {
    fix: fix, place: place, drop: drop, view: view, draw: draw, startDrag: startDrag, settings: settings, band: band,
    posFor: posFor, cleanXY: cleanXY, offered: offered, lookOf: lookOf, POS: POS, POS_NAMES: POS_NAMES, H: H,
    SNAP: SNAP, MIN_W: MIN_W, CORNER_MAX: CORNER_MAX, PRODUCT: PRODUCT, SITE: SITE, WORDMARK: WORDMARK
  };

  root.OmbrikBrandStrip = BrandStrip;
  if (typeof module === 'object' && module.exports) module.exports = BrandStrip;
})(typeof window !== 'undefined' ? window : globalThis);
