// Draws the Multi Chat: the compact header (the wordmark, then per channel its mark, a
// status dot and the viewer count; the muted speaker), the gift cards, and the lines, each
// with its platform mark, the user, the amount, the gift picture and the text. Whatever
// came from the chat is set as text or as an element property, never as markup; pictures
// load without a referrer and fall back to their name (a gift to the gift-box drawing).
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Logic = root.ChatLogic || require('./chat_logic.js');

  var SVG = 'http://www.w3.org/2000/svg';
  // Our own marks: a speech bubble, a play button, a note; a plugin brings its own path.
  var MARKS = {
    twitch: 'M4 3h17v11l-5 5h-4l-3 3H7v-3H3V6zm4 4v6h2V7zm5 0v6h2V7z',
    youtube: 'M2 7.5C2 5.6 3.6 4 5.5 4h13C20.4 4 22 5.6 22 7.5v9c0 1.9-1.6 3.5-3.5 3.5h-13C3.6 20 2 18.4 2 16.5zM10 8.5v7l6-3.5z',
    tiktok: 'M14 2h3.2c.3 2.3 1.8 3.9 4 4.2v3.3c-1.5 0-2.9-.4-4-1.2V16a6 6 0 1 1-6-6v3.4a2.7 2.7 0 1 0 2.8 2.6z'
  };
  var OWN_MARK = 'M12 3a9 9 0 1 1 0 18 9 9 0 0 1 0-18z';
  var GIFT = 'M3 9h18v4H3zm1 4h16v8H4zm7-4h2v12h-2zM7.5 4.5C9 3 11 5 12 9 8 9 6 6 7.5 4.5zm9 0C18 6 16 9 12 9c1-4 3-6 4.5-4.5z';
  var SHIELD = 'M12 2l8 3v6c0 5-3.4 9.4-8 11-4.6-1.6-8-6-8-11V5z';
  var MUTED = 'M3 9h4l5-5v16l-5-5H3zm13.6 0L15 10.6 16.4 12 15 13.4l1.6 1.6 1.4-1.4 1.4 1.4 1.6-1.6-1.4-1.4 1.4-1.4L19.4 9 18 10.4z';
  var NOBG_AT = 10;

  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function node(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function icon(doc, cls, d, viewBox) {
    var s = doc.createElementNS(SVG, 'svg');
    s.setAttribute('class', cls);
    s.setAttribute('viewBox', viewBox || '0 0 24 24');
    s.setAttribute('aria-hidden', 'true');
    var p = doc.createElementNS(SVG, 'path');
    p.setAttribute('d', d);
    s.appendChild(p);
    return s;
  }

  // The plugins of the page, by id (the page global holds a list or an object of them).
  function pluginOf(plugins, id) {
    var list = Array.isArray(plugins) ? plugins : plugins && typeof plugins === 'object' ? Object.keys(plugins).map(function (k) {
      return plugins[k];
    }) : [];
    for (var i = 0; i < list.length; i++) if (list[i] && list[i].id === id) return list[i];
    return null;
  }

  // A platform's mark: ours, or a plugin's own when it is one filled path; else a plain dot.
  function mark(doc, platform, color, plugins) {
    var own = MARKS[platform];
    var shape = own ? { d: own, viewBox: '0 0 24 24' } : Logic.markPath((pluginOf(plugins, platform) || {}).mark);
    var svg = icon(doc, 'ch-mark' + (shape ? '' : ' ch-mark-plain'), shape ? shape.d : OWN_MARK, shape ? shape.viewBox : null);
    if (color) svg.style.fill = color;
    return svg;
  }

  // A picture from an allowed address, replaced by `fallback()` when it does not load.
  function picture(doc, cls, url, alt, fallback) {
    var img = node(doc, 'img', cls);
    img.referrerPolicy = 'no-referrer';
    img.alt = alt || '';
    img.draggable = false;
    img.onerror = function () {
      img.onerror = null;
      if (img.parentNode) img.parentNode.replaceChild(fallback(), img);
    };
    img.src = url;
    return img;
  }

  function translate(t, s) { return typeof t === 'function' ? t(s) : s; }

  // The page's translation as handed in, else the page's own (a settings preview draws
  // without handing one).
  function pageT(t) {
    if (typeof t === 'function') return t;
    var I = root.OmbrikI18n;
    return I && typeof I.t === 'function' ? I.t : null;
  }

  // The chip's tooltip as the chip says it, in the page's language.
  function tooltip(chip, t) {
    return chip.name + ': ' + translate(t, chip.label) + (chip.detail ? ' (' + chip.detail + ')' : '') +
      (chip.watching !== null ? ' \u00b7 ' + translate(t, '{} watching').replace('{}', String(chip.watching)) : '');
  }

  function header(doc, view, opts) {
    var head = node(doc, 'div', 'ch-head');
    head.setAttribute('data-noi18n', '');
    head.appendChild(node(doc, 'span', 'ch-brand', 'Ombrik'));
    view.chips.forEach(function (c) {
      var chip = node(doc, 'span', 'ch-chip ch-chip-' + c.dot);
      chip.title = tooltip(c, opts.t);
      chip.appendChild(mark(doc, c.platform, c.color, opts.plugins));
      chip.appendChild(node(doc, 'span', 'ch-dot'));
      if (c.count !== null) chip.appendChild(node(doc, 'span', 'ch-count', c.count));
      head.appendChild(chip);
    });
    if (view.muted) {
      var m = icon(doc, 'ch-muted', MUTED);
      var label = translate(opts.t, 'Alert sounds muted');
      var title = doc.createElementNS(SVG, 'title');
      title.textContent = label;
      m.appendChild(title);
      m.setAttribute('aria-label', label);
      head.appendChild(m);
    }
    return head;
  }

  function giftBox(doc) { return icon(doc, 'ch-giftbox', GIFT); }

  function cards(doc, view) {
    var box = node(doc, 'div', 'ch-cards');
    box.setAttribute('data-noi18n', '');
    view.cards.forEach(function (c) {
      var card = node(doc, 'div', 'ch-card ch-tier-' + c.tier + (c.fading ? ' ch-fading' : ''));
      card.appendChild(c.image ? picture(doc, 'ch-gift-img', c.image, c.name, function () { return giftBox(doc); }) : giftBox(doc));
      card.appendChild(node(doc, 'span', 'ch-card-text', c.text));
      box.appendChild(card);
    });
    return box;
  }

  function line(doc, l, plugins) {
    var row = node(doc, 'div', 'ch-line ch-k-' + l.kind);
    row.appendChild(mark(doc, l.platform, l.color, plugins));
    if (l.mod) row.appendChild(icon(doc, 'ch-mod', SHIELD));
    var user = node(doc, 'span', 'ch-user', l.user);
    if (l.userColor) user.style.color = l.userColor;
    row.appendChild(user);
    if (l.amount) row.appendChild(node(doc, 'span', 'ch-amount', l.amount));
    if (l.gift) {
      row.appendChild(l.gift.image ? picture(doc, 'ch-gift-img', l.gift.image, l.gift.name, function () { return giftBox(doc); })
        : giftBox(doc));
      row.appendChild(node(doc, 'span', 'ch-gift-name', l.gift.name));
    }
    var text = node(doc, 'span', 'ch-text');
    l.parts.forEach(function (p) {
      if (p.t === 'emote') {
        text.appendChild(picture(doc, 'ch-emote', p.url, p.alt, function () { return doc.createTextNode(p.alt); }));
      } else {
        text.appendChild(doc.createTextNode(p.v));
      }
    });
    row.appendChild(text);
    return row;
  }

  // The CSS variables of the panel's colours and sizes.
  function cssVars(colors, view) {
    var c = colors || {};
    var v = view || {};
    return {
      '--ch-text': c.text || '', '--ch-dim': c.dim || '', '--ch-accent': c.accent || '', '--ch-bg': c.bg || '',
      '--ch-bg-a': String(isNum(v.bgOpacity) ? v.bgOpacity / 100 : 0.6),
      '--ch-font': (isNum(v.fontPx) ? v.fontPx : 14) + 'px', '--ch-width': (isNum(v.width) ? v.width : 420) + 'px'
    };
  }

  // An event line's words (a follow, a sub, a gift) are the program's own, not a viewer's:
  // they are drawn in the page's language. A chat message is drawn as it was written.
  function spoken(l, t) {
    if (typeof t !== 'function' || l.kind === 'chat' || l.kind === 'superchat') return l;
    return Object.assign({}, l, { parts: l.parts.map(function (p) {
      return p.t === 'text' ? { t: 'text', v: t(p.v) } : p;
    }) });
  }

  // The lines' rows kept on the host, by line and what it shows: a new message adds one
  // row and drops the oldest, and the rows in between are not made again.
  function placeLines(doc, box, kept, lines, plugins, t) {
    var next = {};
    var rows = lines.map(function (one) {
      var l = spoken(one, t);
      var base = l.key + '|' + JSON.stringify(l);
      var k = base;
      for (var n = 1; Object.prototype.hasOwnProperty.call(next, k); n++) k = base + '#' + n;
      next[k] = Object.prototype.hasOwnProperty.call(kept, k) ? kept[k] : line(doc, l, plugins);
      return next[k];
    });
    Object.keys(kept).forEach(function (k) {
      if (!Object.prototype.hasOwnProperty.call(next, k) && kept[k].parentNode === box) box.removeChild(kept[k]);
    });
    rows.forEach(function (row, i) {
      if (box.childNodes[i] !== row) box.insertBefore(row, box.childNodes[i] || null);
    });
    return next;
  }

  // opts: t (the page's translation), plugins (the page's platform plugins).
  function draw(doc, host, view, opts) {
    var o = opts || {};
    var cls = 'ch ch-' + view.layout + (!isNum(view.bgOpacity) || view.bgOpacity > NOBG_AT ? ' ch-bg' : ' ch-nobg');
    if (host.className !== cls) host.className = cls;
    var parts = host.__chat;
    if (!parts || parts.panel.parentNode !== host || host.childNodes.length !== 1) {
      host.textContent = '';
      parts = { panel: node(doc, 'div', 'ch-panel'), lines: node(doc, 'div', 'ch-lines'), top: [], kept: {} };
      parts.lines.setAttribute('data-noi18n', '');
      parts.panel.appendChild(parts.lines);
      host.appendChild(parts.panel);
      host.__chat = parts;
    }
    parts.top.forEach(function (n) { parts.panel.removeChild(n); });
    parts.top = [];
    if (view.chips.length || view.muted) parts.top.push(header(doc, view, o));
    if (view.cards.length) parts.top.push(cards(doc, view));
    parts.top.forEach(function (n) { parts.panel.insertBefore(n, parts.lines); });
    parts.kept = placeLines(doc, parts.lines, parts.kept, view.lines, o.plugins, pageT(o.t));
    return {};
  }

  var ChatRender = { draw: draw, cssVars: cssVars, setVars: Theme.setVars, MARKS: MARKS };

  root.ChatRender = ChatRender;
  if (typeof module === 'object' && module.exports) module.exports = ChatRender;
})(typeof window !== 'undefined' ? window : globalThis);
