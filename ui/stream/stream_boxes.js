// The Stream Overlays page's right column as the Classic look draws it: each box's header
// and body (standings, items, message, sponsors, a Telemetry view or the waiting mark),
// the promo panel while idle, and the small element helpers the page's renderer shares.
// Texts are set as text, never as markup.
(function (root) {
  'use strict';

  var Looks = root.OmbrikPresetsRender || require('./presets_render.js');
  var Flags = root.OmbrikFlags || require('../runtime/flags_shared.js');

  var DASH = '\u2014';
  var WAIT = 'Waiting for telemetry';
  var GATED_WAIT = 'Waiting for data';
  var HEAD_H = 34;
  var COLS_H = 22;
  var ROW_H = 30;
  var PAD_X = 10;
  var CELL_GAP = 6;
  var NAME_MIN = 100;
  var SHRINK_MIN = 0.82;
  var ZOOM_MIN = 0.7;
  var LOOP_MIN_S = 8;
  var LOOP_ROW_S = 1.6;
  var ITEMS_SMALL = 30;
  var ITEMS_SMALLEST = 22;
  // Fixed column widths (px); the name and team share what is left.
  var WIDTHS = {
    pos: 34, num: 38, flag: 24, class_color: 6, logo: 24, status: 44, gap_leader: 62, interval: 56, gap: 56, pos_gain: 40,
    last_lap: 70, best_lap: 70, irating: 76, license: 50, tyre: 50, pit_stops: 42, pit_lap: 38, pit_time: 52, pit_since: 46,
    incidents: 38, lap_delta: 58, lap_delta_3: 96, avg_five: 70, avg_ten: 70, pit_box: 50, push_pass: 40, joker: 38,
    ir_change: 52
  };
  var FLEX = ['name', 'team'];
  var LEFT = ['name', 'team', 'flag', 'class_color', 'logo', 'license', 'tyre', 'status'];
  var TONES = { me: 'me', good: 'good', gain: 'good', gained: 'good', up: 'good', faster: 'good', bad: 'bad', lost: 'bad',
    down: 'bad', slower: 'bad', best: 'best' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function str(v) { return typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v); }

  var el = Looks.el;
  var add = Looks.add;

  function toneCls(tone) { return TONES[str(tone)] ? ' so-t-' + TONES[str(tone)] : ''; }

  function toned(doc, cls, text, tone) { return el(doc, 'span', cls + toneCls(tone), text); }

  function flagImg(doc, code) { return Looks.flagImg(doc, code, 'so-cflag'); }

  // A driver's own flag (penalty or blue) as the flag's small picture in the theme's flag
  // colours; nothing for a key without one. The picture is the program's own markup.
  function penaltyFlag(doc, key) {
    var k = str(isObj(key) ? key.key : key);
    if (!Object.prototype.hasOwnProperty.call(Flags.FLAGART, k)) return null;
    var t = doc.createElement('template');
    t.innerHTML = Flags.FLAGART[k];
    var n = t.content.firstChild;
    n.setAttribute('class', 'so-pen so-pen-' + k);
    return n;
  }

  // A logo picture; a slot without one draws nothing, and one that fails to load hides.
  function logoImg(doc, src, cls) {
    if (!str(src)) return null;
    var img = el(doc, 'img', cls);
    img.alt = '';
    img.onerror = function () { img.style.display = 'none'; };
    img.src = src;
    return img;
  }

  // The waiting placeholder: a small pulsing mark and its words.
  function waiting(doc, parent, text) {
    var w = add(parent, el(doc, 'div', 'so-wait'));
    add(w, el(doc, 'span', 'so-mark'));
    add(w, el(doc, 'span', 'so-waittext', text || WAIT));
    return w;
  }

  // A box or the dock the gate holds back: faded out keeping its space, or waiting.
  function gated(doc, n, body, how) {
    if (how === 'hide') n.classList.add('so-gated');
    return waiting(doc, body, GATED_WAIT);
  }

  // A row zoomed down rather than cut when wider than its room (see the renderer's fit).
  function fitRow(doc, parent, cls) {
    var row = add(parent, el(doc, 'div', 'so-fit' + (cls ? ' ' + cls : '')));
    return add(row, el(doc, 'div', 'so-fitin'));
  }

  // ---- standings ----

  // Fixed widths shrunk together (to 82 % at the least) when the box is narrow, then the
  // whole box zoomed (to 0.7 at the least) when they still need more than its width,
  // the name keeping about 100 px.
  function columnPlan(cols, boxW) {
    var keys = cols.map(function (c) { return c.key; });
    var fixed = keys.filter(function (k) { return FLEX.indexOf(k) < 0; });
    var sum = fixed.reduce(function (a, k) { return a + (WIDTHS[k] || 50); }, 0);
    var gaps = CELL_GAP * Math.max(0, keys.length - 1) + 2 * PAD_X;
    var room = boxW - gaps - NAME_MIN;
    var k = sum > 0 && sum > room ? Math.max(SHRINK_MIN, room / sum) : 1;
    var need = sum * k + gaps + NAME_MIN;
    var zoom = need > boxW ? Math.max(ZOOM_MIN, boxW / need) : 1;
    var widths = {};
    fixed.forEach(function (key) { widths[key] = Math.floor((WIDTHS[key] || 50) * k); });
    return { widths: widths, zoom: Math.round(zoom * 1000) / 1000, shrink: Math.round(k * 1000) / 1000 };
  }

  // A fixed column's width is a variable of the box (`--so-w-<key>`, read by the style
  // sheet), so a cell carries no style of its own and the fitting widens a column once.
  function cell(doc, key, c) {
    var n = el(doc, 'span', 'so-c so-c-' + key + (LEFT.indexOf(key) < 0 ? ' so-num' : '') + toneCls(c.tone));
    if (c.ctx) n.setAttribute('data-i18n-ctx', c.ctx);
    if (key === 'flag') add(n, flagImg(doc, c.flag));
    else if (key === 'class_color') n.style.background = c.token ? 'var(--c-' + c.token + ')' : c.color || 'transparent';
    else if (key === 'lap_delta_3' && Array.isArray(c.parts)) {
      c.parts.forEach(function (p) { add(n, toned(doc, 'so-part', p.text, p.tone)); });
    } else n.textContent = str(c.text);
    if (key === 'name' && c.tag) add(n, el(doc, 'span', 'so-tag', c.tag));
    return n;
  }

  function standingsRow(doc, parent, sb, r, cls) {
    var row = add(parent, el(doc, 'div', 'so-srow' + (r.me ? ' so-me' : '') + (cls ? ' ' + cls : '')));
    row.setAttribute('data-idx', String(r.idx));
    sb.cols.forEach(function (c) { add(row, cell(doc, c.key, r.cells[c.key] || { text: DASH })); });
    return row;
  }

  // The fixed columns' widths (px by column) set on the standings box.
  function widen(box, widths) {
    Object.keys(widths).forEach(function (k) {
      var w = widths[k] + 'px';
      if (box.style.getPropertyValue('--so-w-' + k) !== w) box.style.setProperty('--so-w-' + k, w);
    });
  }

  // keep(doc, as): given when drawing a twin of the page (see the loop), a stand-in for a
  // node drawn elsewhere in the twin.
  function standings(doc, body, b, keep) {
    var sb = b.standings;
    var rect = b.rect;
    var plan = columnPlan(sb.cols, rect.w);
    var wrap = add(body, el(doc, 'div', 'so-stand'));
    wrap.setAttribute('data-zoom', String(plan.zoom));
    if (plan.zoom !== 1) wrap.style.zoom = String(plan.zoom);
    widen(wrap, plan.widths);
    var inner = (rect.h - HEAD_H) / plan.zoom;
    var heads = add(wrap, el(doc, 'div', 'so-srow so-cols'));
    // A column's name takes its short form where the language has one: the columns are narrow.
    sb.cols.forEach(function (c) { add(heads, cell(doc, c.key, { text: c.head, ctx: 'so' })); });
    var pinnedH = sb.pinned ? ROW_H : 0;
    var fit = Math.max(0, Math.floor((inner - COLS_H - pinnedH) / ROW_H));
    var view = add(wrap, el(doc, 'div', 'so-sview'));
    view.style.height = fit * ROW_H + 'px';
    var list = add(view, el(doc, 'div', 'so-slist'));
    var loop = sb.rows.length > fit;
    var once = sb.rows.map(function (r) { return standingsRow(doc, list, sb, r); });
    if (loop) {
      // Drawn twice: half the list's height is one whole turn, so the loop is seamless. A
      // twin has the second turn compared with its first rather than drawn again.
      if (keep) once.forEach(function (row) { add(list, keep(doc, row)); });
      else sb.rows.forEach(function (r) { standingsRow(doc, list, sb, r); });
      list.className = 'so-slist so-loop';
      list.style.animationDuration = Math.max(LOOP_MIN_S, sb.rows.length * LOOP_ROW_S) + 's';
    }
    if (sb.pinned) standingsRow(doc, wrap, sb, sb.pinned, 'so-pinned');
  }

  // ---- standings texts written in place ----

  // A cell drawn as one text of its own (so its text node can be rewritten): not the
  // flag, the class colour or a split lap delta, and never empty (an empty cell has no
  // text node).
  function textCell(key, c) {
    return key !== 'flag' && key !== 'class_color' && !(key === 'lap_delta_3' && Array.isArray(c.parts)) &&
      str(c.text) !== '';
  }

  // The row's cells as drawn, each text taken out into `texts` (by column) when the cell
  // is one text of its own.
  function rowShape(sb, r, texts) {
    var cells = {};
    sb.cols.forEach(function (c) {
      var cl = r.cells[c.key] || { text: DASH };
      if (textCell(c.key, cl)) {
        texts[c.key] = str(cl.text);
        cells[c.key] = Object.assign({}, cl, { text: null });
      } else cells[c.key] = cl;
    });
    return Object.assign({}, r, { cells: cells });
  }

  // The box as drawn with its cells' texts taken out: {shape (JSON), texts: per row
  // (the pinned row last) the texts by column}.
  function standingsShape(b) {
    var sb = b.standings;
    var texts = [];
    function take(r) {
      var t = {};
      texts.push(t);
      return rowShape(sb, r, t);
    }
    var rows = sb.rows.map(take);
    var pinned = sb.pinned ? take(sb.pinned) : null;
    var rest = Object.assign({}, b, { standings: Object.assign({}, sb, { rows: rows, pinned: pinned }) });
    return { shape: JSON.stringify(rest), texts: texts };
  }

  function plainStandings(b) {
    return isObj(b) && !b.waiting && !b.later && !b.gated && !b.content && isObj(b.standings) &&
      Array.isArray(b.standings.rows) && Array.isArray(b.standings.cols);
  }

  // When box `b` differs from box `was` (as drawn last) only in the texts of standings
  // cells (the same rows in the same order, the same classes, columns and widths): a
  // writer that puts the new texts into the box's element as drawn from `was`, answering
  // {stand, plan, cells} (the standings element, its column plan and the rewritten cells
  // of fixed columns) for the fitting. Else null: the box is drawn again.
  function textsOnly(was, b) {
    if (!plainStandings(was) || !plainStandings(b)) return null;
    var a = standingsShape(was);
    var z = standingsShape(b);
    if (a.shape !== z.shape) return null;
    var sb = b.standings;
    var changes = [];
    z.texts.forEach(function (t, i) {
      Object.keys(t).forEach(function (key) { if (t[key] !== a.texts[i][key]) changes.push([i, key, t[key]]); });
    });
    var colAt = {};
    sb.cols.forEach(function (c, i) { colAt[c.key] = i; });
    var n = sb.rows.length;
    return function write(node) {
      var stand = node.querySelector('.so-stand');
      var list = stand.querySelector('.so-slist');
      var pinned = stand.querySelector(':scope > .so-pinned');
      var cells = [];
      changes.forEach(function (ch) {
        // A scrolling list has every row twice.
        var rows = ch[0] === n ? [pinned] : [list.children[ch[0]], list.children[ch[0] + n]];
        rows.forEach(function (row) {
          if (!row) return;
          var cell = row.children[colAt[ch[1]]];
          cell.firstChild.data = ch[2];
          if (FLEX.indexOf(ch[1]) < 0) cells.push(cell);
        });
      });
      return { stand: stand, plan: columnPlan(sb.cols, b.rect.w), cells: cells };
    };
  }

  // ---- items, message, sponsors, telemetry ----

  function items(doc, body, b) {
    var list = add(body, el(doc, 'div', 'so-items'));
    var h = Math.floor((b.rect.h - HEAD_H) / Math.max(1, b.items.length));
    if (h < ITEMS_SMALLEST) list.className += ' so-items-xs';
    else if (h < ITEMS_SMALL) list.className += ' so-items-sm';
    b.items.forEach(function (it) {
      var row = add(list, el(doc, 'div', 'so-item' + (it.empty ? ' so-empty' : '')));
      row.setAttribute('data-item', str(it.id));
      add(row, el(doc, 'span', 'so-ik', it.label));
      var v = add(row, el(doc, 'span', 'so-iv'));
      if (it.name) {
        add(v, flagImg(doc, it.flag));
        add(v, el(doc, 'span', 'so-iname', it.name));
      }
      add(v, toned(doc, 'so-ival', it.value, it.tone));
      if (it.unit) add(v, el(doc, 'span', 'so-iu', it.unit));
    });
  }

  function sponsorGrid(doc, parent, list) {
    var grid = add(parent, el(doc, 'div', 'so-sponsors'));
    (Array.isArray(list) ? list : []).forEach(function (s) { add(grid, logoImg(doc, s.src, 'so-logo')); });
    return grid;
  }

  function telemetry(doc, body, b) {
    var R = root.TelemetryRender;
    if (!R || typeof R.draw !== 'function') return waiting(doc, body);
    var panel = add(body, el(doc, 'div', 'so-tm'));
    R.draw(doc, panel, b.tm);
    return panel;
  }

  // A content box: drawn by its overlay's renderer through the content-box module.
  function content(doc, body, b) {
    var CB = root.OmbrikContentBox;
    if (!CB) return waiting(doc, body);
    return CB.draw(doc, body, b.content, { w: b.rect.w, h: Math.max(0, b.rect.h - HEAD_H) });
  }

  function fillBody(doc, body, b, keep) {
    if (b.waiting || b.later) return waiting(doc, body, b.waitText);
    if (b.content) return content(doc, body, b);
    if (b.standings) return standings(doc, body, b, keep);
    if (b.items) return items(doc, body, b);
    if (b.kind === 'message') return add(body, el(doc, 'div', 'so-message', b.message));
    if (b.kind === 'sponsors') return sponsorGrid(doc, body, b.sponsors);
    if (b.tm) return telemetry(doc, body, b);
    return waiting(doc, body);
  }

  // Whether the box is drawn from its view alone, so an equal view draws it the same; a
  // kind drawn from anything else is drawn anew in every twin.
  function fromView(b) {
    return !!(b.waiting || b.later || b.standings || b.items || b.tm || b.kind === 'message' || b.kind === 'sponsors');
  }

  function place(n, r) {
    n.style.left = r.x + 'px';
    n.style.top = r.y + 'px';
    n.style.width = r.w + 'px';
    n.style.height = r.h + 'px';
  }

  // The column's box at index i.
  function box(doc, host, b, i, keep) {
    var n = add(host, el(doc, 'div', 'so-panel so-box so-box-' + b.kind));
    n.setAttribute('data-box', String(i + 1));
    place(n, b.rect);
    // The box's own background opacity over the page's panel fill.
    if (b.bg) n.style.setProperty('--so-panel-bg', b.bg);
    var head = add(n, el(doc, 'div', 'so-bhead'));
    add(head, el(doc, 'span', 'so-btitle', b.title));
    if (b.sub) add(head, el(doc, 'span', 'so-bsub', b.sub));
    var body = add(n, el(doc, 'div', 'so-bbody'));
    if (b.gated) gated(doc, n, body, b.gated);
    else fillBody(doc, body, b, keep);
    return n;
  }

  function boxes(doc, host, list, keep) {
    list.forEach(function (b, i) { box(doc, host, b, i, keep); });
  }

  // While idle the column shows the partners' logos, else the message, else the follow card.
  function promoPanel(doc, host, rect, promo) {
    var n = add(host, el(doc, 'div', 'so-panel so-promopanel'));
    place(n, rect);
    var cards = isObj(promo) && Array.isArray(promo.cards) ? promo.cards : [];
    function find(kind) { return cards.filter(function (c) { return c.kind === kind; })[0] || null; }
    var sponsors = find('sponsors');
    var message = find('message');
    var follow = find('follow');
    if (sponsors) {
      add(n, el(doc, 'div', 'so-kicker', 'Partners'));
      sponsorGrid(doc, n, sponsors.sponsors);
    } else if (message) {
      add(n, el(doc, 'div', 'so-message', message.text));
    } else if (follow) {
      add(n, el(doc, 'div', 'so-kicker', follow.kicker));
      add(n, el(doc, 'div', 'so-ptext', follow.text));
      if (follow.handle) add(n, el(doc, 'div', 'so-phandle', follow.handle));
    }
    return n;
  }

  var StreamBoxes = {
    boxes: boxes, box: box, fromView: fromView, textsOnly: textsOnly, promoPanel: promoPanel, columnPlan: columnPlan, widen: widen,
    sponsorGrid: sponsorGrid, el: el, add: add, toned: toned, flagImg: flagImg, penaltyFlag: penaltyFlag, logoImg: logoImg, waiting: waiting, gated: gated,
    fitRow: fitRow, place: place, WAIT: WAIT, GATED_WAIT: GATED_WAIT, ROW_H: ROW_H, HEAD_H: HEAD_H
  };

  root.StreamBoxes = StreamBoxes;
  if (typeof module === 'object' && module.exports) module.exports = StreamBoxes;
})(typeof window !== 'undefined' ? window : globalThis);
