// The one table engine of the overlays and their settings previews: turns a view
// model (chips, columns, rows, look switches) into the panel's elements, sizes every
// column to its content in one layout pass, fits the panel under a width limit by a
// fixed ladder of steps, and keeps the window's glass backing in step with the view.
// Text from the feed, files or settings is only ever set as text.
(function (root) {
  'use strict';

  // Other page modules, looked up on use so this one loads on its own.
  const Cell = () => root.OmbrikCell || require('../runtime/cells_shared.js');
  const Theme = () => root.OmbrikTheme || require('../runtime/theme.js');
  const Tokens = () => root.OmbrikTokens || require('../runtime/colors_shared.js');
  const Flags = () => root.OmbrikFlags || require('../runtime/flags_shared.js');
  const Pick = () => root.OmbrikPick || require('./grid_pick.js');

  const SVG_NS = 'http://www.w3.org/2000/svg';
  const DASH_TEXT = '\u2013';

  // ---- column tables ----
  const COLS = [
    // key, W, align, header, short, shortest
    ['pos', 28, 'R', 'P', 'P', ''],
    ['num', 36, 'C', '#', '#', ''],
    ['logo', 32, 'C', 'Car', 'Car', ''],
    ['name', 200, 'L', 'Driver', 'Driver', 'Drv'],
    ['flag', 26, 'C', 'Nat', 'Nat', ''],
    ['status', 48, 'C', 'Status', 'Stat', 'St'],
    ['license', 48, 'C', 'License', 'Lic', 'Lic'],
    ['irating', 86, 'L', 'iR +/\u2212', 'iR', ''],
    ['tyre', 32, 'C', 'Tyre', 'Tyr', 'Ty'],
    ['gap', 44, 'R', 'Rel', 'Rel', ''],
    ['last_lap', 66, 'R', 'Last', 'Last', 'Lst'],
    ['best_lap', 66, 'R', 'Best', 'Best', 'Bst'],
    ['pit_stops', 36, 'R', 'Stops', 'Stp', 'Stp'],
    ['pit_lap', 44, 'C', 'Pit lap', 'Pit', ''],
    ['pit_time', 50, 'C', 'Pit time', 'Pit t', 'Pt'],
    ['pit_since', 42, 'R', 'Current stint', 'Stn', ''],
    ['incidents', 38, 'R', 'Incidents', 'Inc', ''],
    ['team', 90, 'L', 'Team', 'Team', 'Tm'],
    ['interval', 52, 'R', 'Interval', 'Int', ''],
    ['gap_leader', 58, 'R', 'Gap to leader', 'Ldr', ''],
    ['lap_delta', 52, 'R', 'Lap delta', '\u0394', ''],
    ['lap_delta_3', 96, 'C', '3-lap delta', '3\u0394', ''],
    ['pos_gain', 40, 'R', 'Positions +/\u2212', '+/\u2212', ''],
    ['ir_change', 44, 'R', 'Predicted iR', 'iR \u0394', ''],
    ['avg_five', 66, 'R', 'Average (5)', 'Avg5', 'A5'],
    ['avg_ten', 66, 'R', 'Average (10)', 'Avg10', 'A10'],
    ['pit_box', 46, 'R', 'Pit box', 'Box', ''],
    ['push_pass', 40, 'R', 'Push to pass', 'P2P', ''],
    ['joker', 44, 'C', 'Joker', 'Jkr', ''],
    ['pos_num', 70, 'L', 'Pos #', 'P #', ''],
    ['lic_ir', 110, 'C', 'License iR', 'Lic iR', ''],
    ['pit', 76, 'C', 'Pit stop', 'Pit', ''],
  ];
  const table = (i) => Object.freeze(COLS.reduce((o, c) => { o[c[0]] = c[i]; return o; }, {}));
  const W = table(1);
  const ALIGN = table(2);
  const HEAD = table(3);
  const SHORT = table(4);
  // The shortest label falls back to the short one, then the header.
  const TINY = Object.freeze(COLS.reduce((o, c) => { o[c[0]] = c[5] || c[4] || c[3]; return o; }, {}));
  const ALL = Object.freeze(COLS.slice(0, 29).map((c) => c[0]));

  const TIPS = Object.freeze({
    pos: 'Position in their class.',
    num: 'Car number.',
    logo: "The car's manufacturer logo.",
    name: 'Driver name.',
    flag: 'The driver\u2019s country.',
    status: 'Shows PIT, OUT (out lap), TOW or DQ for that driver.',
    license: 'License class and safety rating, for example A 3.45.',
    irating: 'iRating, and about how much iRating they\u2019d gain or lose if the race ended now.',
    tyre: 'The tyre compound they are on.',
    gap: 'Seconds between you and that driver on the track. Positive numbers have no sign; your own row shows 0.00.',
    last_lap: 'Their last lap time.',
    best_lap: 'Their best lap time.',
    pit_stops: 'Pit stops they have made this session.',
    pit_time: 'Their last pit stop time, pit entry to exit (counting up while they are in the pits).',
    pit_lap: 'The lap of their last pit stop.',
    pit_since: "Laps driven since the car's last pit stop (or since the start).",
    incidents: 'Incident points so far this session (the x count).',
    team: 'The team the driver races for.',
    interval: 'Time to the car directly ahead of them in the running order.',
    gap_leader: 'Time behind the overall leader.',
    lap_delta: 'Your last lap against theirs: green = you were faster (gaining), red = slower (losing); the sign follows the Delta sign convention.',
    lap_delta_3: 'Against you, not the leader: the time you gained (green) or lost (red) against this car on each of your last 3 completed laps, oldest on the left. A dash when a lap cannot be compared (pit, out lap, invalid, no time).',
    pos_gain: 'Places gained (\u25B2, green) or lost (\u25BC, red) since the start; per class in a multiclass session.',
    ir_change: 'About how much iRating this driver would gain (+) or lose (-) if the race or qualifying finished in the current order (an estimate).',
    avg_five: 'Average of their last 5 laps without a pit visit.',
    avg_ten: 'Average of their last 10 laps without a pit visit.',
    pit_box: 'Seconds stopped in the pit box (live while in the box, else the last stop).',
    push_pass: 'Push-to-pass uses left (a marker while in use).',
    joker: 'Joker laps taken / still to take.',
    pos_num: 'Position in their class, and the car number.',
    lic_ir: 'License class and safety rating, then the iRating (and about how much iRating they\u2019d gain or lose if the race ended now).',
    pit: 'The lap and the time of their last pit stop (the time counts up while they are in the pits). A dash before their first stop.',
  });

  const HDR_SHORT = Object.freeze({
    Session: 'Ses', 'To go': 'Left', Track: 'Trk', SOF: 'SOF', Lap: 'L', Flag: 'Flg', Inc: 'Inc', Last: 'L', Best: 'B', Laps: 'L', Time: 'T',
  });
  const CHIP_LABEL = Object.freeze({ P: 'Position', Inc: 'Incidents', Laps: 'Laps' });
  // The translation's place name for the labels of a bar in short-label mode.
  const HDR_CTX = 'hdr';

  // 14 x 14 stroke drawings; each shape [tag, attributes].
  const C = (cx, cy, r) => ['circle', { cx, cy, r }];
  const P = (dd) => ['path', { d: dd }];
  const CHIP_ICON = Object.freeze({
    Session: [C(7, 7, 5.5), P('M7 4v3l2 1.5')],
    Lap: [P('M2.5 9.5a4.5 4.5 0 1 1 9 0'), P('M7 9.5l2.5-3')],
    Laps: [P('M3 4.5h8M3 7h8M3 9.5h8')],
    'To go': [P('M3 12V2.5'), P('M3 3h7l-1.5 2.5L10 8H3')],
    Time: [C(7, 7.5, 5), P('M7 5v2.5h2M5.5 1.5h3')],
    Flag: [P('M3 12.5V2'), P('M3 2.5h7.5v5H3')],
    SOF: [P('M2 11.5l3-4 2.5 2 4.5-6')],
    Track: [P('M3 11c-1.5-2 0-5 2-6s3 1 5 0 2.5 2 1 4-5 3.5-8 2z')],
    Surface: [P('M1.5 10.5c2-1.5 3-1.5 5.5 0s3.5 1.5 5.5 0'), P('M7 2.5c1.5 2 2.5 3.2 2.5 4.5a2.5 2.5 0 0 1-5 0c0-1.3 1-2.5 2.5-4.5z')],
    Rain: [P('M3.5 7.5a3.5 3 0 0 1 7 0'), P('M4.5 10l-.8 2M7.5 10l-.8 2M10.5 10l-.8 2')],
    Air: [P('M6 2.5v6.8a2.2 2.2 0 1 0 2 0V2.5a1 1 0 0 0-2 0z')],
    Humidity: [P('M7 2c2 2.7 3.5 4.5 3.5 6.5a3.5 3.5 0 0 1-7 0C3.5 6.5 5 4.7 7 2z')],
    Wind: [P('M1.5 5h8a2 2 0 1 0-2-2'), P('M1.5 8.5h10a1.8 1.8 0 1 1-1.8 1.8')],
    Sky: [C(5, 5, 2.2), P('M4 11.5h6.5a2.3 2.3 0 0 0 0-4.6 3.3 3.3 0 0 0-6.2 1A1.8 1.8 0 0 0 4 11.5z')],
    Inc: [P('M7 2l5.5 10h-11z'), P('M7 6v2.5M7 10.2v.1')],
    P: [P('M4 12.5V2.5h4a2.5 2.5 0 0 1 0 5H4')],
    Last: [C(7, 7, 5), P('M7 4.5V7l-2 1.5')],
    Best: [P('M7 1.8l1.6 3.3 3.6.5-2.6 2.5.6 3.6L7 10l-3.2 1.7.6-3.6-2.6-2.5 3.6-.5z')],
    'Stops left': [P('M3 12V3h5.5a2 2 0 0 1 0 4H3'), P('M9 12l-2.5-5')],
    Margin: [P('M2 7h10M4.5 4.5L2 7l2.5 2.5M9.5 4.5L12 7l-2.5 2.5')],
  });

  // Neutral marks for a car without a logo file: abstract shapes, not brand marks.
  const MARKS = Object.freeze({
    badge: [P('M8 1.5l5.5 2v4.5c0 3.2-2.4 5.6-5.5 6.5-3.1-.9-5.5-3.3-5.5-6.5V3.5z')],
    ring: [C(8, 8, 5.5), P('M3 8h10')],
    diamond: [P('M8 1.5l6.5 6.5L8 14.5 1.5 8z')],
  });
  const TYRE_ICON = [C(8, 8, 6.2), C(8, 8, 2.2), P('M8 1.8v2M8 12.2v2M1.8 8h2M12.2 8h2')];

  const MIN_NAME = 60;
  const NAME_MIN = 60;
  const NAME_MAX = 300;
  const NAME_PAD = 8;
  const ROW_INSET = 6;
  const NAME_SHRINK_MS = 10000;
  const PIT_FLASH_MS = 1500;
  const CHASE_MS = 1400;
  const OFF_FLASH_MS = 600; // one way of the off-track blink, there and back (grid_panel.css)
  const BAR_WRAP_PX = 40;
  const MAX_LEVEL = 3;
  // The alternate rows' tint: this much of the text colour at full row background opacity.
  const ROW_ALT_A = 0.035;

  const has = (o, k) => o !== null && o !== undefined && Object.prototype.hasOwnProperty.call(o, k);
  const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
  // A 0..100 setting as 0..1, its default when it is not a number.
  const pct01 = (v, def) => Math.max(0, Math.min(100, isNum(v) ? v : def)) / 100;
  const emptyValue = (v) => v === null || v === undefined || v === '';
  const textOf = (v) => (emptyValue(v) ? '' : typeof v === 'object' ? (emptyValue(v.text) ? '' : String(v.text)) : String(v));

  // ---- element helpers ----

  function el(doc, tagName, cls, text) {
    const n = doc.createElement(tagName);
    if (cls) n.className = cls;
    if (text !== undefined && text !== null && text !== '') n.textContent = String(text);
    return n;
  }

  // A drawing from one of the shape lists above.
  function svg(doc, shapes, size, cls) {
    const s = doc.createElementNS(SVG_NS, 'svg');
    const box = size || 14;
    s.setAttribute('viewBox', '0 0 ' + box + ' ' + box);
    s.setAttribute('width', String(box));
    s.setAttribute('height', String(box));
    s.setAttribute('class', cls || 'rv-ico');
    for (const [name, attrs] of shapes) {
      const e = doc.createElementNS(SVG_NS, name);
      for (const k of Object.keys(attrs)) e.setAttribute(k, String(attrs[k]));
      s.appendChild(e);
    }
    return s;
  }

  // Our own constant pictures are built once per document and copied after that.
  const made = new WeakMap();
  function madeIn(doc) {
    let m = made.get(doc);
    if (!m) {
      m = new Map();
      made.set(doc, m);
    }
    return m;
  }

  // One of this module's own drawings (never a caller's list, which could change).
  function icon(doc, shapes, size, cls) {
    const m = madeIn(doc);
    let byShape = m.get(shapes);
    if (!byShape) {
      byShape = new Map();
      m.set(shapes, byShape);
    }
    const k = size + ' ' + cls;
    let proto = byShape.get(k);
    if (!proto) {
      proto = svg(doc, shapes, size, cls);
      byShape.set(k, proto);
    }
    return proto.cloneNode(true);
  }

  // Our own constant pictures (the flag art), never anything from outside.
  function ownMarkup(doc, markup, cls) {
    const m = madeIn(doc);
    let proto = m.get(markup);
    if (proto === undefined) {
      const t = doc.createElement('template');
      t.innerHTML = markup;
      proto = t.content.firstChild;
      m.set(markup, proto);
    }
    if (!proto) return null;
    const n = proto.cloneNode(true);
    if (cls) n.setAttribute('class', cls);
    return n;
  }

  const tag = (node, desc) => Pick().tag(node, desc);

  // A column's colour description, worked out once per column (the token list is fixed).
  const columnPicks = new Map();
  function pickColumn(col) {
    if (!columnPicks.has(col)) columnPicks.set(col, Pick().column(col));
    return columnPicks.get(col);
  }

  function chipIcon(doc, label) {
    return has(CHIP_ICON, label) ? icon(doc, CHIP_ICON[label], 14, 'rv-ico') : null;
  }

  function fallbackMark(doc, kind) {
    const m = icon(doc, MARKS[has(MARKS, kind) ? kind : 'badge'], 16, 'rv-mark');
    tag(m, Pick().PICK.logo);
    return m;
  }

  // ---- colours ----

  function luminance(hex) {
    const h = Theme().hex(hex);
    if (!h) return 0;
    const n = parseInt(h.slice(1), 16);
    return (0.299 * ((n >> 16) & 255) + 0.587 * ((n >> 8) & 255) + 0.114 * (n & 255)) / 255;
  }

  // Soft pills: fill = 28 % of the pill colour over 45 % of the background; text = the
  // pill colour taken into the text colour at the soft weight; without a background
  // 30 % of the colour over 55 % black. Worked out here per colour (the page engine
  // cannot mix colours in CSS).
  function softVars(out, id, hex, c, k) {
    const T = Theme();
    const bg = c.bg || '#141821';
    out['--sf-' + id] = T.rgba(T.mix(hex, bg, 45 / 73), 0.73);
    out['--sx-' + id] = T.mix(c.text || '#F4F6FA', hex, k);
    out['--sn-' + id] = T.rgba(T.mix(hex, '#000000', 55 / 85), 0.85);
  }

  // look: {bgOpacity (percent)}.
  // "r,g,b" of an "rgba(r,g,b,a)" text.
  function channelsOf(rgba) { return rgba.slice(rgba.indexOf('(') + 1, rgba.lastIndexOf(',')); }

  function cssVars(colors, look) {
    const T = Theme();
    const c = colors && typeof colors === 'object' ? colors : {};
    const out = {};
    const hexOf = (id, def) => T.hex(c[id]) || def;
    const k = luminance(hexOf('bg', '#141821')) > 0.55 ? 0.42 : 0.52;
    for (const id of Object.keys(c)) {
      const h = T.hex(c[id]);
      if (!h) continue;
      out['--c-' + id] = h;
      softVars(out, id, h, c, k);
    }
    // Status pills tint from half their pill and half their text colour.
    for (const kind of ['pit', 'out', 'tow', 'dq']) {
      const m = T.mix(hexOf('st_' + kind + '_bg', '#2A3040'), hexOf('st_' + kind + '_text', '#FFFFFF'), 0.5);
      softVars(out, 'st_' + kind + '_mix', m, c, k);
    }
    const op = look && isNum(look.bgOpacity) ? look.bgOpacity : T.BG_OPACITY_DEF;
    const bg = hexOf('bg', '#141821');
    const me = hexOf('me_tint', hexOf('accent', '#33D6FF'));
    const border = hexOf('border', '#FFFFFF');
    const divider = hexOf('divider', '#FFFFFF');
    const text = hexOf('text', '#F4F6FA');
    out['--panel-bg'] = T.panelGradient(bg, op);
    out['--panel-bg-fb'] = T.panelGradient(bg, Math.min(100, op + 22));
    out['--me-g1'] = T.rgba(me, 0.2);
    out['--me-g2'] = T.rgba(me, 0.07);
    out['--me-g3'] = T.rgba(me, 0.04);
    out['--me-b1'] = T.rgba(me, 0.26);
    out['--me-b2'] = T.rgba(me, 0.18);
    out['--me-b3'] = T.rgba(me, 0.1);
    out['--line-border'] = T.rgba(border, 0.14);
    out['--line-top'] = T.rgba(border, 0.06);
    out['--line-hd'] = T.rgba(divider, 0.07);
    out['--line-row'] = T.rgba(divider, 0.045);
    out['--line-th'] = T.rgba(divider, 0.02);
    // The row divider and the alternate-row tint take their strength from the view
    // (divider and row background opacity), so their colours go as bare channels.
    out['--rgb-divider'] = channelsOf(T.rgba(divider, 1));
    out['--rgb-text'] = channelsOf(T.rgba(text, 1));
    out['--bg-pit'] = T.rgba(hexOf('pit_car', hexOf('pit', '#FFD166')), 0.18);
    out['--bg-off'] = T.rgba(hexOf('off_flash', hexOf('off', '#FF4D4D')), 0.18);
    out['--soft-k'] = String(k);
    // The text over a pulse at its peak: dark or light, whichever reads on that colour.
    const on = (hex) => 'var(--c-' + (Cell().textOn(hex) || 'num_text_light') + ')';
    out['--battle-on'] = on(hexOf('battle', '#FF8A4C'));
    out['--pf-on'] = on(hexOf('pit_car', hexOf('pit', '#FFD166')));
    return out;
  }

  // Writes only the values that changed on that node since the last call.
  const shownVars = new WeakMap();
  function setVars(node, vars) {
    if (!node || !node.style) return;
    let shown = shownVars.get(node);
    if (!shown) shownVars.set(node, (shown = {}));
    for (const name of Object.keys(vars || {})) {
      if (shown[name] === vars[name]) continue;
      node.style.setProperty(name, vars[name]);
      shown[name] = vars[name];
    }
  }

  // Overlays have no colours of their own: the shared theme's colours, with the
  // overlay tokens the page lists.
  function resolveColors(theme, st, tokens) {
    return Theme().resolve(theme, 'shared', null, tokens);
  }

  // ---- columns ----

  function colW(col, view) {
    if (col === 'num' && view && view.numBadge) return 48;
    return has(W, col) ? W[col] : 40;
  }

  // The grid columns of a view: the class bar is not one of them.
  function gridColumns(view) {
    const list = (Array.isArray(view.columns) ? view.columns : []).filter((c) => c !== 'class_color');
    return Cell().combine(list, view.combine || {}, view.styles || {});
  }

  const styleOf = (view, col) => Cell().columnStyle({ col_styles: view.styles || {} }, col);

  // Column widths and the gap and padding around them; over the cap the Driver column
  // gives up the difference (never below 60), and what is still over is clipped.
  function plan(cols, widths, o) {
    const opt = o || {};
    const gap = isNum(opt.gap) ? opt.gap : 8;
    const pad = isNum(opt.pad) ? opt.pad : 30;
    const list = cols.map((c) => widths[c]);
    let need = width(list, gap, pad);
    if (opt.sameWidth) need = Math.max(need, width(ALL.map((c) => W[c]), gap, pad));
    let nameW = has(widths, 'name') ? widths.name : 0;
    let shrunk = false;
    let clipped = false;
    let out = need;
    const cap = opt.cap > 0 ? opt.cap : 0;
    if (cap && need > cap) {
      if (cols.includes('name')) {
        const give = Math.min(need - cap, Math.max(0, nameW - MIN_NAME));
        if (give > 0) {
          nameW -= give;
          shrunk = true;
          out = need - give;
        }
      }
      if (out > cap) {
        out = cap;
        clipped = true;
      }
    }
    const planned = cols.map((c) => (c === 'name' ? nameW : widths[c]));
    return { widths: planned, need, width: out, nameW, shrunk, clipped, gap, pad };
  }

  function width(list, gap, pad) {
    const sum = list.reduce((a, b) => a + b, 0);
    return sum + gap * Math.max(0, list.length - 1) + pad + 2 * ROW_INSET;
  }

  // The grid template: the planned widths, then an empty track that takes any spare width.
  function tracks(list) {
    return list.map((w) => Math.round(w * 100) / 100 + 'px').join(' ') + ' minmax(0,1fr)';
  }

  // ---- chips ----

  function chip(doc, item, shortHdr, digiPx, footer, english) {
    const id = String(item.id || '');
    const label = typeof item.label === 'string' ? item.label : '';
    const c = el(doc, 'div', 'rv-chip' + (id === 'hdr_pos' || id === 'hdr_inc' ? ' rv-chip-hi' : ''));
    c.setAttribute('data-id', id);
    const ico = chipIcon(doc, label);
    if (ico) c.appendChild(ico);
    const shown = shortHdr && has(HDR_SHORT, label) ? HDR_SHORT[label] : has(CHIP_LABEL, label) ? CHIP_LABEL[label] : label;
    if (shown) {
      const l = el(doc, 'span', 'rv-chip-l');
      // A tight bar takes the translation's shorter form of a label where it has one; set
      // before the text, which is translated as it is written. English has no other form,
      // and a label carrying the mark costs a shown table about a quarter more of the
      // engine's work each second, so it is marked only in another language.
      if (shortHdr && !english) l.setAttribute('data-i18n-ctx', HDR_CTX);
      l.textContent = shown;
      c.appendChild(tag(l, Pick().PICK.head_label));
    }
    if (item.digi) {
      c.appendChild(digiPanel(doc, item.digi, digiPx));
    } else if (item.flag && has(Flags().FLAGART, item.flag)) {
      c.appendChild(tag(ownMarkup(doc, Flags().FLAGART[item.flag], 'rv-chip-flag'), Pick().PICK.flag));
    }
    if (!emptyValue(item.value)) {
      const v = el(doc, 'span', 'rv-chip-v' + (footer && label === 'Best' ? ' rv-best' : ''), textOf(item.value));
      c.appendChild(tag(v, footer && label === 'Best' ? Pick().PICK.best_lap : Pick().PICK.head_value));
    }
    return c;
  }

  function digiPanel(doc, key, px) {
    const dot = isNum(px) && px > 0 ? px : 5;
    const p = el(doc, 'div', 'rv-digi');
    p.style.gridTemplateColumns = 'repeat(' + Flags().DIGI_COLS + ', ' + dot + 'px)';
    p.style.gridAutoRows = dot + 'px';
    for (const row of Flags().digiFlag(key)) {
      for (const name of row) {
        const d = el(doc, 'i', name ? 'rv-led on' : 'rv-led');
        if (name) d.style.background = 'var(' + Flags().FLAG_VARS[name] + ')';
        p.appendChild(d);
      }
    }
    return tag(p, Pick().PICK.flag);
  }

  function drawBar(doc, items, cls, o, footer) {
    const list = (Array.isArray(items) ? items : []).filter((it) => it && (footer
      ? !emptyValue(it.value)
      : !emptyValue(it.value) || it.flag || it.digi));
    if (!list.length) return null;
    const bar = el(doc, 'div', 'rv-bar ' + cls);
    tag(bar, footer ? Pick().PICK.footer : Pick().PICK.header);
    let pushed = false;
    for (const it of list) {
      const c = chip(doc, it, o.shortHdr, o.digiPx, footer, o.english);
      if (!footer && !pushed && it.id === 'hdr_pos') {
        c.classList.add('rv-push');
        pushed = true;
      }
      bar.appendChild(c);
    }
    return bar;
  }

  // A wrapped bar becomes two balanced rows; when that still does not fit, a plain wrap.
  function unbalance(bar) {
    bar.classList.remove('rv-bal', 'rv-wrap');
    const old = bar.querySelector('.rv-break');
    if (old) old.remove();
  }

  function balanceBar(bar) {
    if (!bar) return;
    unbalance(bar);
    if (bar.offsetHeight <= BAR_WRAP_PX) return;
    const chips = Array.prototype.filter.call(bar.children, (n) => n.classList.contains('rv-chip'));
    const half = Math.ceil(chips.length / 2);
    if (half < 1 || half >= chips.length) return;
    bar.classList.add('rv-bal');
    const br = bar.ownerDocument.createElement('div');
    br.className = 'rv-break';
    bar.insertBefore(br, chips[half]);
    const rowH = chips[0].offsetHeight || 1;
    if (bar.scrollWidth > bar.clientWidth + 1 || chips[chips.length - 1].offsetTop - chips[0].offsetTop > rowH * 1.5 + 6) {
      br.remove();
      bar.classList.remove('rv-bal');
      bar.classList.add('rv-wrap');
    }
  }

  // ---- cells ----

  function pillColors(col, p, view) {
    // fill, text, soft source tokens
    if (p.fill) return [p.fill, p.textTok || 'text', p.fill];
    if (col === 'status' && p.kind) return ['st_' + p.kind + '_bg', 'st_' + p.kind + '_text', 'st_' + p.kind + '_mix'];
    const row = (Tokens().COLUMN_COLORS || []).find((c) => c.key === col);
    const text = row && row.text ? row.text : 'text';
    if (col === 'irating') return [row && row.pillBg ? row.pillBg : 'chip', text, 'accent'];
    const own = hasToken('col_' + col + '_pill') ? 'col_' + col + '_pill' : row && row.pillBg ? row.pillBg : '';
    // A pill without a colour of its own is a neutral grey one: it tints from the text colour.
    return own ? [own, text, own] : ['bar', text, 'text'];
  }

  let tokenIds = null;
  function hasToken(id) {
    if (!tokenIds) tokenIds = new Set((Tokens().TOKENS || []).map((t) => t.id));
    return tokenIds.has(id);
  }

  // Paints a pill from its fill, text and soft-tint tokens. Plain properties, not
  // variables of its own: an element with its own variables copies every inherited
  // one, and the panel carries several hundred.
  function paintPill(node, ctx, f, t, s) {
    const soft = ctx.view.pillStyle !== 'solid';
    node.style.background = soft ? 'var(--s' + (ctx.view.nobg ? 'n' : 'f') + '-' + s + ')' : 'var(--c-' + f + ')';
    node.style.color = soft ? 'var(--sx-' + s + ')' : 'var(--c-' + t + ')';
  }

  // ---- pulses ----
  // The table's pulsing rows and cells on the shared pulse clock (OmbrikCell.pulseClock:
  // paused stepped animations one page clock moves on), made at the first pulse.
  const PULSE_CLASSES = ['rv-chase', 'rv-battle', 'rv-flash', 'rv-flash-own', 'rv-off'];
  let pulses = null;
  const pulseClock = () => pulses || (pulses = Cell().pulseClock(PULSE_CLASSES));
  const pulse = (node, cycle, now) => pulseClock().pulse(node, cycle, now);
  const phase = (node, period, now) => pulseClock().phase(node, period, now);

  function pill(doc, col, v, ctx) {
    const p = Cell().pillOf(col, v);
    if (p.empty) return null;
    const n = el(doc, 'span', 'rv-pill');
    const [f, t, s] = pillColors(col, p, ctx.view);
    paintPill(n, ctx, f, t, p.tagTok || s);
    if (p.tagTok) {
      // A coloured tag (tyre compound): the pill tints from it.
      const g = el(doc, 'b', 'rv-tag rv-tag-c', p.tag);
      g.style.background = 'var(--c-' + p.tagTok + ')';
      n.appendChild(g);
    } else if (p.tag) {
      const g = el(doc, 'b', 'rv-tag', p.tag);
      if (hasToken('col_' + col + '_tag')) g.style.color = 'var(--c-col_' + col + '_tag)';
      n.appendChild(g);
    }
    n.appendChild(el(doc, 'span', 'rv-pv', p.text));
    if (p.change && p.change.text) {
      const ch = el(doc, 'span', 'rv-irc ' + (p.change.dir === 'down' ? 'rv-down' : 'rv-up'), p.change.text);
      ch.title = 'Projected change (estimate)';
      tag(ch, p.change.dir === 'down' ? Pick().PICK.ir_down : Pick().PICK.ir_up);
      n.appendChild(ch);
    }
    if (p.tone) n.classList.add('rv-tone-' + p.tone);
    if (col === 'license') tag(n, Pick().license(v && v.cls));
    else if (col === 'status' && p.kind && has(Pick().STATUS, p.kind)) tag(n, Pick().STATUS[p.kind]);
    else if (col === 'irating') tag(n, Pick().PICK.irating);
    else if (col === 'tyre') tag(n, Pick().PICK.tyre);
    else tag(n, pickColumn(col));
    const live = v && typeof v === 'object' && v.live;
    if (ctx.view.flashPit && ((col === 'status' && p.kind === 'pit') || (live && (col === 'pit_time' || col === 'pit_lap')))) {
      n.classList.add(col === 'status' ? 'rv-flash-own' : 'rv-flash');
      phase(n, PIT_FLASH_MS, ctx.now);
    }
    return n;
  }

  function plainText(doc, col, v, cls) {
    const n = el(doc, 'span', 'rv-t' + (cls ? ' ' + cls : ''), textOf(v));
    if (v && typeof v === 'object' && v.tone) n.classList.add('rv-tone-' + v.tone);
    if (v && typeof v === 'object' && v.live) n.classList.add('rv-live');
    return n;
  }

  function numberCell(doc, row, v, ctx) {
    if (row.penalty && has(Flags().FLAGART, row.penalty)) {
      return tag(ownMarkup(doc, Flags().FLAGART[row.penalty], 'rv-pen'), Pick().PICK.flag);
    }
    const text = textOf(v);
    if (!text) return null;
    const cp = Pick().classPart;
    if (ctx.view.numBadge) {
      const b = el(doc, 'span', 'rv-badge', text);
      const paint = row.classToken ? 'var(--c-' + row.classToken + ')' : row.classColor || 'var(--c-accent)';
      b.style.background = paint;
      const on = Cell().textOn(row.classColor || '') || 'num_text_light';
      b.style.color = 'var(--c-' + on + ')';
      return tag(b, cp('Number badge', row.classToken, ['num_text_dark', 'num_text_light']));
    }
    const n = el(doc, 'span', 'rv-t rv-num', text);
    if (!row.pit) n.style.color = row.classToken ? 'var(--c-' + row.classToken + ')' : row.classColor || '';
    return tag(n, cp('Number', row.classToken, ['text', 'dim']));
  }

  function logoCell(doc, row, v, ctx) {
    const key = row.logoKey || '';
    const url = key && ctx.logos && typeof ctx.logos[key] === 'string' ? ctx.logos[key] : '';
    const make = typeof v === 'string' && v ? v : key;
    const kind = Cell().logoMark(make) || 'badge';
    if (!url || !/^data:image\//.test(url)) return make || key ? fallbackMark(doc, kind) : null;
    const img = doc.createElement('img');
    img.className = 'rv-logo';
    img.alt = '';
    img.onerror = () => {
      if (img.parentNode) img.parentNode.replaceChild(fallbackMark(doc, kind), img);
    };
    img.src = url;
    return tag(img, Pick().PICK.logo);
  }

  function flagCell(doc, v) {
    const code = Cell().flagCode(typeof v === 'string' ? v : v && v.code);
    if (!code) return null;
    const img = doc.createElement('img');
    img.className = 'rv-cflag';
    img.alt = '';
    img.onerror = () => { img.style.visibility = 'hidden'; };
    img.src = 'flags/' + code + '.svg';
    return tag(img, Pick().PICK.flag);
  }

  function nameCell(doc, row, v, ctx) {
    const name = textOf(v);
    const wrap = el(doc, 'span', 'rv-nm');
    const t = el(doc, 'span', 'rv-name', name);
    t.setAttribute('data-noi18n', '');
    if (name) t.title = name;
    tag(t, row.pit ? Pick().PICK.name_pit : Pick().PICK.name);
    wrap.appendChild(t);
    if (row.towMark) wrap.appendChild(el(doc, 'span', 'rv-tow', 'TOW'));
    return wrap;
  }

  function pitCombo(doc, v, ctx) {
    const n = el(doc, 'span', 'rv-pill rv-pitc');
    const [f, t, s] = pillColors('pit_time', {}, ctx.view);
    paintPill(n, ctx, f, t, s);
    if (v.inPit) {
      const m = el(doc, 'b', 'rv-tag rv-pitmark', 'PIT');
      m.style.background = 'var(--c-st_pit_bg)';
      m.style.color = 'var(--c-st_pit_text)';
      tag(m, Pick().STATUS.pit);
      n.appendChild(m);
    } else {
      n.appendChild(el(doc, 'b', 'rv-tag', v.lap ? textOf(v.lap) : DASH_TEXT));
    }
    n.appendChild(el(doc, 'span', 'rv-pv', v.time ? textOf(v.time) : DASH_TEXT));
    if (!emptyValue(v.box)) {
      n.appendChild(el(doc, 'b', 'rv-tag', 'BOX'));
      n.appendChild(el(doc, 'span', 'rv-pv', textOf(v.box)));
    }
    tag(n, pickColumn('pit_time'));
    if (ctx.view.flashPit && v.live) {
      n.classList.add('rv-flash');
      phase(n, PIT_FLASH_MS, ctx.now);
    }
    return n;
  }

  function cellContent(doc, col, row, ctx) {
    const cells = row.cells || {};
    const view = ctx.view;
    if (col === 'pos_num' || col === 'pit' || col === 'lic_ir') {
      const v = Cell().comboCell(col, cells);
      if (!v) return null;
      if (col === 'pit') return pitCombo(doc, v, ctx);
      if (col === 'lic_ir') {
        const box = el(doc, 'span', 'rv-pair');
        if (v.lic && v.ir) {
          const p = pill(doc, 'license', v.lic, ctx);
          const q = pill(doc, 'irating', v.ir, ctx);
          if (p) box.appendChild(p);
          if (q) box.appendChild(q);
          return box;
        }
        return pill(doc, v.lic ? 'license' : 'irating', v.lic || v.ir, ctx);
      }
      const box = el(doc, 'span', 'rv-posnum');
      box.appendChild(tag(el(doc, 'span', 'rv-t rv-pos', v.pos === null ? '' : textOf(v.pos)), Pick().PICK.pos));
      const num = numberCell(doc, row, v.num, ctx);
      if (num) box.appendChild(num);
      return box;
    }
    let v = cells[col];
    // With the grouped pit cell, PIT shows there and not in the Status column.
    if (col === 'status' && ctx.pitGrouped && v && v.kind === 'pit') v = null;
    if (emptyValue(v) || (typeof v === 'object' && !Array.isArray(v) && col !== 'lap_delta_3' && emptyValue(v.text) &&
        !['tyre', 'pit_since', 'irating', 'license', 'status'].includes(col))) {
      if (col === 'num' && row.penalty) return numberCell(doc, row, v, ctx);
      if (col === 'logo' && row.logoKey) return logoCell(doc, row, v, ctx);
      if (Cell().DASH.includes(col) || (Array.isArray(view.dashMore) && view.dashMore.includes(col))) {
        return el(doc, 'span', 'rv-t rv-dash', DASH_TEXT);
      }
      return null;
    }
    if (col === 'lap_delta_3' && Array.isArray(v.slots)) {
      const box = el(doc, 'span', 'rv-slots');
      const asPill = styleOf(view, col) === 'pill';
      for (const s of v.slots) {
        const n = el(doc, 'span', (asPill && s.tone !== 'none' ? 'rv-pill ' : 'rv-t ') + 'rv-slot rv-tone-' + (s.tone || 'none'), s.text);
        if (asPill && s.tone !== 'none') paintPill(n, ctx, ...pillColors(col, {}, view));
        box.appendChild(n);
      }
      return tag(box, pickColumn(col));
    }
    if (styleOf(view, col) === 'pill' && has(Cell().PILL_TAGS, col)) return pill(doc, col, v, ctx);
    switch (col) {
      case 'pos': return tag(plainText(doc, col, v, 'rv-pos'), Pick().PICK.pos);
      case 'num': return numberCell(doc, row, v, ctx);
      case 'logo': return logoCell(doc, row, v, ctx);
      case 'flag': return flagCell(doc, v);
      case 'name': return nameCell(doc, row, v, ctx);
      case 'team': {
        const n = plainText(doc, col, v, 'rv-team');
        n.setAttribute('data-noi18n', '');
        return tag(n, pickColumn(col));
      }
      case 'status': {
        const kind = v && v.kind ? v.kind : '';
        const n = el(doc, 'span', 'rv-st rv-st-' + kind, textOf(v));
        if (kind) {
          n.style.background = 'var(--c-st_' + kind + '_bg)';
          n.style.color = 'var(--c-st_' + kind + '_text)';
        }
        return has(Pick().STATUS, kind) ? tag(n, Pick().STATUS[kind]) : n;
      }
      case 'license': {
        const n = el(doc, 'span', 'rv-lic', textOf(v));
        if (v && v.cls) {
          n.style.background = 'var(--c-lic_' + v.cls + ')';
          n.style.color = 'var(--c-lic_' + v.cls + '_text)';
        }
        return tag(n, Pick().license(v && v.cls));
      }
      case 'irating': {
        const n = el(doc, 'span', 'rv-chip-ir', textOf(v));
        if (v && v.change && v.change.text) {
          const ch = el(doc, 'span', 'rv-irc ' + (v.change.dir === 'down' ? 'rv-down' : 'rv-up'), v.change.text);
          ch.title = 'Projected change (estimate)';
          n.appendChild(ch);
        }
        return tag(n, Pick().PICK.irating);
      }
      case 'tyre': {
        const tok = Cell().tyreTok(v);
        const tyre = icon(doc, TYRE_ICON, 16, 'rv-tyre');
        if (tok) tyre.style.color = 'var(--c-' + tok + ')';
        return tag(tyre, Pick().PICK.tyre);
      }
      case 'gap': {
        const n = plainText(doc, col, v, 'rv-gap');
        if (row.lap) n.classList.add('rv-lap-' + row.lap);
        return tag(n, Pick().GAP);
      }
      case 'last_lap': return tag(plainText(doc, col, v, 'rv-last'), Pick().PICK.last_lap);
      case 'best_lap': return tag(plainText(doc, col, v, 'rv-bestlap'), Pick().PICK.best_lap);
      case 'interval': {
        const n = plainText(doc, col, v, 'rv-int');
        if (v && typeof v === 'object' && v.battle) {
          n.classList.add('rv-battle');
          phase(n, isNum(v.ms) && v.ms > 0 ? v.ms : Cell().battleMs(v.speed), ctx.now);
          return tag(n, Pick().PICK.battle);
        }
        return tag(n, pickColumn(col));
      }
      default: {
        const n = plainText(doc, col, v, 'rv-col-' + col);
        const c = (Tokens().COLUMN_COLORS || []).find((x) => x.key === col);
        if (c && c.text && !(v && v.tone)) n.style.color = 'var(--c-' + c.text + ')';
        const desc = pickColumn(col);
        return desc ? tag(n, desc) : n;
      }
    }
  }

  function drawCell(doc, col, row, ctx) {
    const td = el(doc, 'div', 'rv-c rv-a' + (ALIGN[col] || 'L') + ' rv-k-' + col);
    const inner = cellContent(doc, col, row, ctx);
    if (inner) td.appendChild(inner);
    return td;
  }

  // ---- lines ----

  function headerLine(doc, cols, o, view) {
    const line = el(doc, 'div', 'rv-line rv-th');
    tag(line, Pick().PICK.col_names);
    for (const col of cols) {
      const cell = el(doc, 'div', 'rv-c rv-hc rv-a' + (ALIGN[col] || 'L') + ' rv-k-' + col);
      cell.setAttribute('data-col', col);
      const short = o.shortHeads || (Array.isArray(view.shortSet) && view.shortSet.includes(col));
      let label = short ? SHORT[col] : HEAD[col];
      if (col === 'pit_since' && o.shortStint) label = 'Cur. Stint';
      const lab = el(doc, 'span', 'rv-hl');
      lab.setAttribute('data-full', label || col);
      if (col === 'incidents' && o.narrowInc) {
        lab.classList.add('rv-hl-ico');
        lab.appendChild(chipIcon(doc, 'Inc'));
      } else {
        lab.textContent = label || '';
      }
      cell.appendChild(lab);
      cell.title = TIPS[col] ? TIPS[col] + (label !== HEAD[col] ? ' (' + HEAD[col] + ')' : '') : '';
      if (view.resizable) addGrips(doc, cell, lab, col, view);
      line.appendChild(cell);
    }
    return line;
  }

  // Preview only: set a column's width by its grip (double-click: automatic) and move a
  // column by dropping its name on another one.
  function addGrips(doc, cell, lab, col, view) {
    const grip = el(doc, 'span', 'rv-grip');
    grip.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      e.stopPropagation();
      const x0 = e.clientX;
      const w0 = cell.getBoundingClientRect().width;
      const win = doc.defaultView;
      const move = (m) => { if (view.onResize) view.onResize(col, Math.max(16, Math.round(w0 + m.clientX - x0)), false); };
      const up = (m) => {
        win.removeEventListener('pointermove', move);
        win.removeEventListener('pointerup', up);
        if (view.onResize) view.onResize(col, Math.max(16, Math.round(w0 + m.clientX - x0)), true);
      };
      win.addEventListener('pointermove', move);
      win.addEventListener('pointerup', up);
    });
    grip.addEventListener('dblclick', (e) => {
      e.stopPropagation();
      if (view.onResize) view.onResize(col, null, true);
    });
    cell.appendChild(grip);
    lab.classList.add('rv-drag');
    lab.addEventListener('pointerdown', (e) => {
      const x0 = e.clientX;
      const y0 = e.clientY;
      const win = doc.defaultView;
      let dragging = false;
      const move = (m) => {
        if (!dragging && Math.hypot(m.clientX - x0, m.clientY - y0) >= 4) dragging = true;
      };
      const up = (m) => {
        win.removeEventListener('pointermove', move);
        win.removeEventListener('pointerup', up);
        if (!dragging || !view.onMove) return;
        const target = doc.elementFromPoint(m.clientX, m.clientY);
        const hc = target && target.closest ? target.closest('.rv-hc') : null;
        const to = hc ? hc.getAttribute('data-col') : '';
        if (!to || to === col) return;
        const before = Cell().partsOf(to)[0];
        for (const part of Cell().partsOf(col)) view.onMove(part, before);
      };
      win.addEventListener('pointermove', move);
      win.addEventListener('pointerup', up);
    });
  }

  function rowLine(doc, cols, row, ctx, alt) {
    const view = ctx.view;
    const kind = row.kind === 'me' ? 'me' : row.kind === 'empty' ? 'empty' : 'car';
    const line = el(doc, 'div', 'rv-line rv-row rv-' + kind);
    tag(line, kind === 'me' ? Pick().PICK.me_row : Pick().PICK.row);
    if (kind === 'empty') {
      for (const col of cols) line.appendChild(el(doc, 'div', 'rv-c rv-k-' + col));
      return line;
    }
    const cl = line.classList;
    if (alt) cl.add('rv-alt');
    if (kind === 'me' && view.highlight) cl.add('rv-hi');
    if (kind === 'me' && view.boldMe) cl.add('rv-bold');
    if (kind === 'me' && view.meText) cl.add('rv-metext');
    if (row.pit) cl.add('rv-pit');
    if (row.away) cl.add('rv-away');
    if (row.lap === 'ahead' || row.lap === 'behind') cl.add('rv-lapped-' + row.lap);
    let tint = null;
    if (row.tint && (row.tintPaint || row.classColor)) {
      // The class colour at the tint strength, laid under the row's cells.
      tint = el(doc, 'i', 'rv-tintbg');
      tint.style.background = row.tintPaint || row.classColor;
      const pct = view.tint && isNum(view.tint.pct) ? view.tint.pct : 22;
      tint.style.opacity = 'calc(' + Math.max(0, Math.min(100, pct)) / 100 + ' * var(--row-op, 1))';
      tag(tint, Pick().classPart('Row tint', row.classToken, ['bg', 'divider', '~class_tint_pct']));
    }
    if (row.chase === 'ahead' || row.chase === 'behind') {
      cl.add('rv-chase', 'rv-chase-' + row.chase);
      phase(line, CHASE_MS, ctx.now);
    }
    if (row.flash === 'on') {
      cl.add('rv-off');
      pulse(line, 2 * OFF_FLASH_MS, ctx.now);
    }
    for (const col of cols) line.appendChild(drawCell(doc, col, row, ctx));
    if (tint) line.appendChild(tint);
    if (ctx.classBar && (row.classColor || row.classToken)) {
      const bar = el(doc, 'i', 'rv-cbar');
      bar.style.background = row.classToken ? 'var(--c-' + row.classToken + ')' : row.classColor;
      line.appendChild(tag(bar, Pick().classPart('Class bar', row.classToken)));
    }
    if (kind === 'me' && ctx.meBarPx > 0) line.appendChild(tag(el(doc, 'i', 'rv-mebar'), Pick().PICK.me_bar));
    return line;
  }

  function sepLine(doc, row, count) {
    if (row.kind === 'sep') return el(doc, 'div', 'rv-sep');
    const n = isNum(row.count) ? row.count : count;
    const h = el(doc, 'div', 'rv-classhdr');
    tag(h, Pick().PICK.class_header);
    const t = el(doc, 'span', 'rv-ch-title', textOf(row.title));
    t.setAttribute('data-noi18n', '');
    h.appendChild(t);
    if (isNum(n)) h.appendChild(el(doc, 'span', 'rv-ch-count', n + (n === 1 ? ' car' : ' cars')));
    if (row.classColor || row.classToken) h.style.setProperty('--cls', row.classToken ? 'var(--c-' + row.classToken + ')' : row.classColor);
    return h;
  }

  // ---- per-panel memory: the Driver width's slow shrink, and the lines drawn last ----

  const memory = new WeakMap();
  function stateOf(panel) {
    let s = memory.get(panel);
    if (!s) {
      s = { nameW: null, lowSince: null, kept: null };
      memory.set(panel, s);
    }
    return s;
  }

  function driverWidth(panel, view, longest, now) {
    const st = stateOf(panel);
    const manual = view.colWidths && isNum(view.colWidths.name) ? view.colWidths.name : null;
    if (manual !== null) return manual;
    if (view.autoFit === false) return Math.max(200, longest + 1);
    const ts = isNum(view.textScale) && view.textScale > 0 ? view.textScale : 1;
    const want = Math.min(NAME_MAX * ts, Math.max(NAME_MIN, longest + NAME_PAD));
    const delay = isNum(view.fitDelayMs) ? view.fitDelayMs : NAME_SHRINK_MS;
    if (st.nameW === null || want >= st.nameW || view.fitNow || delay <= 0) {
      st.nameW = want;
      st.lowSince = null;
    } else if (st.lowSince === null) {
      st.lowSince = now;
    } else if (now - st.lowSince >= delay) {
      st.nameW = want;
      st.lowSince = null;
    }
    return st.nameW;
  }

  // ---- the drawing ----
  //
  // A draw keeps the row lines of the last one: a line is built again only when its row
  // changed outside its cells, a cell only when its value changed, and only new cells are
  // read in the measuring pass. Column names and chip bars are kept while they are the
  // same; the whole table is built again when anything else of the view changes.

  function clearPanel(panel) {
    while (panel.firstChild) panel.removeChild(panel.firstChild);
  }

  // Writes only what differs: a changed variable on the panel restyles everything in it.
  function setVar(node, name, value) {
    if (node.style.getPropertyValue(name) !== value) node.style.setProperty(name, value);
  }

  // A key that equals no other (a value that could not be written out).
  const unique = () => ({});

  // Every field of a view that changes how a line or a cell is built (the panel's own
  // variables are written on each draw, and the widths follow its looks). A view also
  // carries fields of its own that change from frame to frame; they must not count.
  const LOOK = ['columns', 'combine', 'styles', 'sizer', 'tint', 'meBarPx', 'flashPit', 'nobg', 'numBadge', 'pillStyle',
    'boldMe', 'dashMore', 'highlight', 'meText', 'shortSet', 'resizable'];
  function lookKey(view, cols) {
    try {
      return JSON.stringify([cols, LOOK.map((k) => view[k])]);
    } catch (e) {
      return unique();
    }
  }

  // A row's numbers that its page keeps for itself (the gap log) and the engine never
  // draws: they change on every frame, so they would rebuild every line every frame.
  const ROW_DATA = new Set(['cells', 'gapS', 'gapSigned', 'delta', 'lapsRel']);
  function rowKey(row, lead) {
    try {
      return lead + JSON.stringify(row, function (k, x) { return this === row && ROW_DATA.has(k) ? undefined : x; });
    } catch (e) {
      return unique();
    }
  }

  const COMBINED = new Set(['pos_num', 'pit', 'lic_ir']);
  // What a cell is drawn from besides its row: its value (a combined cell, what it takes
  // from its parts).
  function cellKey(col, cells) {
    const v = COMBINED.has(col) ? Cell().comboCell(col, cells) : cells[col];
    if (v === null || typeof v !== 'object') return typeof v + ':' + v;
    try {
      return 'j' + JSON.stringify(v);
    } catch (e) {
      return unique();
    }
  }

  const logoUrl = (row, ctx) => (row.logoKey && typeof ctx.logos[row.logoKey] === 'string' ? ctx.logos[row.logoKey] : '');

  function cellRecord(el, col, row, ctx) {
    return { el, key: cellKey(col, row.cells || {}), url: col === 'logo' ? logoUrl(row, ctx) : '', w: new Map() };
  }

  // Brings a kept cell to a newly built one by copying its texts, when the two differ
  // in nothing else, so a new value does not restyle the cell. Pictures are always
  // replaced (the new one's error handler belongs to it); outside English a text with
  // letters is replaced too, so the translation keeps its record of the English.
  // The answer tells whether the cell keeps its width: digits are drawn at one width
  // (tabular figures), so a cell whose texts changed only in their digits is not read
  // again, and a live gap or lap time costs no layout read on every frame.
  function morph(old, next, english) {
    const texts = [];
    if (!sameBut(old, next, texts, english)) return null;
    let sameWidth = true;
    for (let i = 0; i < texts.length; i += 2) {
      if (sameWidth && !sameShape(texts[i].data, texts[i + 1])) sameWidth = false;
      texts[i].data = texts[i + 1];
    }
    return { sameWidth };
  }

  const DIGIT = /\d/g;
  function sameShape(a, b) {
    return a.length === b.length && a.replace(DIGIT, '0') === b.replace(DIGIT, '0');
  }

  const LETTER = /\p{L}/u;
  // A kept bar wrapped into rows carries its balancing (a class and a break between the
  // rows) that a newly drawn bar has not yet: left out, or a ticking clock would have the
  // whole bar replaced and balanced again with layout reads once a second.
  const BALANCE = ['rv-bal', 'rv-wrap'];
  const isBreak = (n) => n.nodeType === 1 && n.classList.contains('rv-break');
  function attrOf(n, name) {
    const v = n.getAttribute(name);
    if (name !== 'class' || !n.classList.contains('rv-bar')) return v;
    return v.split(' ').filter((c) => c && !BALANCE.includes(c)).join(' ');
  }
  function sameBut(a, b, texts, english) {
    if (a.nodeType !== b.nodeType) return false;
    if (a.nodeType === 3) {
      if (a.data === b.data) return true;
      if (!english && (LETTER.test(a.data) || LETTER.test(b.data))) return false;
      texts.push(a, b.data);
      return true;
    }
    if (a.nodeType !== 1 || a.tagName !== b.tagName || a.tagName === 'IMG') return false;
    const at = a.attributes;
    if (at.length !== b.attributes.length) return false;
    for (let i = 0; i < at.length; i++) if (attrOf(b, at[i].name) !== attrOf(a, at[i].name)) return false;
    const bar = a.classList.contains('rv-bar');
    const ca = bar ? Array.prototype.filter.call(a.childNodes, (n) => !isBreak(n)) : a.childNodes;
    const cb = b.childNodes;
    if (ca.length !== cb.length) return false;
    for (let i = 0; i < ca.length; i++) if (!sameBut(ca[i], cb[i], texts, english)) return false;
    return true;
  }

  // A row line, the one kept at its place when only cells changed.
  function lineItem(doc, cols, want, ctx, old) {
    const row = want.row;
    const key = rowKey(row, (want.sizer ? 's' : 'r') + (want.alt ? 'a' : 'b'));
    if (old && !old.sep && old.key === key && old.cells.length === cols.length &&
        old.cells.every((c) => c.el.parentNode === old.el)) {
      if (row.kind === 'empty') return old;
      for (let j = 0; j < cols.length; j++) {
        const c = old.cells[j];
        const next = cellRecord(null, cols[j], row, ctx);
        if (next.key === c.key && next.url === c.url) continue;
        next.el = drawCell(doc, cols[j], row, ctx);
        const kept = morph(c.el, next.el, ctx.english);
        if (kept) {
          next.el = c.el;
          if (kept.sameWidth) next.w = c.w;
        } else {
          old.el.replaceChild(next.el, c.el);
        }
        old.cells[j] = next;
      }
      return old;
    }
    const line = rowLine(doc, cols, row, ctx, want.alt);
    if (want.sizer) {
      line.classList.add('rv-sizer');
      line.setAttribute('aria-hidden', 'true');
    }
    return { key, el: line, cells: cols.map((col, j) => cellRecord(line.children[j], col, row, ctx)) };
  }

  function sepItem(doc, row, old) {
    const key = rowKey(row, 'c');
    if (old && old.sep && old.key === key) return old;
    return { sep: true, key, el: sepLine(doc, row, null) };
  }

  // The sizer rows, the rows and the class headers in the body, each at its place.
  function drawBody(doc, kept, cols, view, ctx) {
    const want = [];
    if (view.sizer) {
      for (const cells of Cell().sizerRows(cols.reduce((a, c) => a.concat(Cell().partsOf(c)), []), view.sizer)) {
        want.push({ row: { kind: 'car', cells }, sizer: true, alt: false });
      }
    }
    let alt = 0;
    for (const row of Array.isArray(view.rows) ? view.rows : []) {
      if (!row) continue;
      if (row.kind === 'sep' || row.kind === 'classhdr') {
        if (row.kind === 'classhdr') alt = 0;
        want.push({ row, sep: true });
        continue;
      }
      want.push({ row, alt: row.kind !== 'empty' && alt % 2 === 1 });
      if (row.kind !== 'empty') alt += 1;
    }
    const body = kept.body;
    const items = want.map((w, i) => {
      const old = kept.items[i] || null;
      const item = w.sep ? sepItem(doc, w.row, old) : lineItem(doc, cols, w, ctx, old);
      if (!old) body.appendChild(item.el);
      else if (item.el !== old.el) body.replaceChild(item.el, old.el);
      return item;
    });
    for (let i = want.length; i < kept.items.length; i++) body.removeChild(kept.items[i].el);
    kept.items = items;
    return items.filter((it) => !it.sep);
  }

  // The kept lines are still the panel's, as the last draw left them.
  function intact(panel, kept) {
    const kids = kept.body.children;
    if (kept.body.parentNode !== panel || kids.length !== kept.items.length) return false;
    for (let i = 0; i < kids.length; i++) if (kids[i] !== kept.items[i].el) return false;
    return true;
  }

  // Puts the panel's parts in order without moving the kept body.
  function arrange(panel, kids) {
    const wanted = new Set(kids);
    for (let n = panel.firstChild; n;) {
      const next = n.nextSibling;
      if (!wanted.has(n)) panel.removeChild(n);
      n = next;
    }
    let at = panel.firstChild;
    for (const k of kids) {
      if (at === k) at = at.nextSibling;
      else panel.insertBefore(k, at);
    }
  }

  // What a width read depends on beyond the cell and the panel's own looks (widthKey):
  // the page's text scale, the zoom around the panel, the language and the fonts loaded
  // so far. Read from inline styles and attributes, never from the computed style: that
  // read would have the page restyled in the middle of every draw.
  const fontLoads = new WeakMap();
  function fontKey(doc, panel) {
    let seen = fontLoads.get(doc);
    if (!seen) {
      seen = { n: 0 };
      fontLoads.set(doc, seen);
      if (doc.fonts && doc.fonts.addEventListener) doc.fonts.addEventListener('loadingdone', () => { seen.n += 1; });
    }
    const root = doc.documentElement;
    const zoom = [];
    for (let n = panel; n && n.style; n = n.parentElement) zoom.push(n.style.zoom);
    return [root && root.style ? root.style.getPropertyValue('--ombrik-scale') : '', zoom.join(','),
      root ? root.lang : '', seen.n, doc.fonts ? doc.fonts.status : ''].join('|');
  }

  // The panel's looks that a cell's width follows.
  function widthKey(panel, fonts) {
    const cls = Array.prototype.filter.call(panel.classList, (c) => c !== 'rv-clipped' && c !== 'rv-glass-fb').join(' ');
    return [cls, panel.style.getPropertyValue('--ombrik-scale'), panel.style.getPropertyValue('--logo-pct'), fonts].join('|');
  }

  function drawAt(doc, panel, view, logos, level, shortHdr, now, fonts) {
    const st = stateOf(panel);
    const cl = panel.classList;
    if (!cl.contains('rv-panel')) cl.add('rv-panel');
    cl.toggle('rv-softpills', view.pillStyle !== 'solid');
    cl.toggle('rv-nobg', !!view.nobg);
    cl.toggle('rv-compact', !!view.compact);
    cl.toggle('rv-tight', !!view.compact || level >= 1);
    cl.toggle('rv-small', level >= 3);
    const minW = isNum(view.minWidth) && view.minWidth > 0 ? view.minWidth + 'px' : '';
    if (panel.style.minWidth !== minW) panel.style.minWidth = minW;
    const ts = isNum(view.textScale) && view.textScale > 0 ? view.textScale : 1;
    setVar(panel, '--ombrik-scale', String(view.compact ? Math.round(ts * 0.9 * 1000) / 1000 : ts));
    setVar(panel, '--logo-pct', String((isNum(view.logoPct) ? view.logoPct : 100) / 100));
    // Divider and row background opacity are the lines' and the rows' own backgrounds
    // only: the row's text stays fully drawn.
    const rowK = pct01(view.rowOpacity, 100);
    setVar(panel, '--divider-k', String(pct01(view.dividerOpacity, 25)));
    setVar(panel, '--divider-px', (isNum(view.dividerPx) ? view.dividerPx : 1) + 'px');
    setVar(panel, '--row-op', String(rowK));
    setVar(panel, '--row-alt-k', String(Math.round(ROW_ALT_A * rowK * 10000) / 10000));
    setVar(panel, '--me-k', String((isNum(view.meStrength) ? view.meStrength : 100) / 100));
    setVar(panel, '--mebar-w', (isNum(view.meBarPx) ? view.meBarPx : 6) + 'px');
    setVar(panel, '--bar-w', (isNum(view.barPx) ? view.barPx : 3) + 'px');

    const listed = Array.isArray(view.columns) ? view.columns : [];
    const cols = gridColumns(view);
    const lang = doc.documentElement ? doc.documentElement.lang : '';
    const ctx = {
      view, logos: logos || {}, now, classBar: listed.includes('class_color'), pitGrouped: cols.includes('pit'),
      meBarPx: isNum(view.meBarPx) ? view.meBarPx : 6, english: !lang || /^en\b/i.test(lang),
    };

    if (!emptyValue(view.notice)) {
      clearPanel(panel);
      st.kept = null;
      tag(panel, Pick().PICK.panel);
      if (view.replay) panel.appendChild(el(doc, 'div', 'rv-replay', 'REPLAY'));
      panel.appendChild(el(doc, 'div', 'rv-notice', textOf(view.notice)));
      return { notice: true };
    }

    const look = lookKey(view, cols);
    let kept = st.kept;
    if (!kept || kept.look !== look || !intact(panel, kept)) {
      clearPanel(panel);
      kept = { look, body: el(doc, 'div', 'rv-body'), items: [], th: null, head: null, foot: null };
      st.kept = kept;
      tag(panel, Pick().PICK.panel);
    }

    const kids = [];
    if (view.replay) kids.push(el(doc, 'div', 'rv-replay', 'REPLAY'));
    const digiPx = isNum(view.digiPx) ? view.digiPx : 5;
    const head = barItem(doc, kept.head, view.header, 'rv-head', { shortHdr, digiPx, english: ctx.english }, false);
    if (head.el) kids.push(head.el);
    let th = null;
    if (view.showColumnNames) {
      const o = { shortHeads: level >= 2 || !!view.shortHeads, shortStint: level >= 2 || !!view.shortStint, narrowInc: level >= 2 || !!view.narrowInc };
      // The preview's names carry handlers of this view: built every time.
      const key = view.resizable ? unique() : JSON.stringify(o);
      th = kept.th && kept.th.key === key ? kept.th : { key, el: headerLine(doc, cols, o, view), fit: null };
      kids.push(th.el);
    }
    kids.push(kept.body);
    const lines = drawBody(doc, kept, cols, view, ctx);
    const foot = barItem(doc, kept.foot, view.footer, 'rv-foot', { shortHdr, digiPx, english: ctx.english }, true);
    if (foot.el) kids.push(foot.el);
    arrange(panel, kids);
    return { cols, lines, head, foot, th, ctx, kept, wk: widthKey(panel, fonts) };
  }

  // A chip bar: the kept one while its chips are the same. `w` is the panel width it
  // was last fitted to.
  function barItem(doc, old, items, cls, o, footer) {
    let key;
    try {
      key = JSON.stringify([items, o.shortHdr, o.digiPx, o.english]);
    } catch (e) {
      key = unique();
    }
    if (old && old.key === key) return old;
    const bar = drawBar(doc, items, cls, o, footer);
    // A bar whose texts alone changed (the session clock) keeps its element, and its
    // fitting too when only digits changed: no layout read for a ticking clock.
    if (old && old.el && bar && old.w !== null) {
      const kept = morph(old.el, bar, o.english);
      if (kept) return { key, el: old.el, w: kept.sameWidth ? old.w : null };
    }
    return { key, el: bar, w: null };
  }

  // Contents that keep their natural width in a narrower cell (they cannot shrink): such
  // a cell is as wide as its content, read where it stands without switching it first.
  const RIGID = '.rv-t:not(.rv-team), .rv-st, .rv-lic, .rv-chip-ir, .rv-logo, .rv-mark, .rv-cflag, .rv-tyre, .rv-pen, .rv-badge';
  function rigidContent(cell) {
    const n = cell.firstChild;
    return n && n === cell.lastChild && n.nodeType === 1 && n.matches(RIGID) ? n : null;
  }

  // One layout pass: the cells not read yet at the panel's present looks are read at
  // their natural widths, all together; each column is as wide as its widest cell.
  function measure(panel, d) {
    const wk = d.wk;
    const todo = [];
    for (const line of d.lines) {
      for (let i = 0; i < d.cols.length && i < line.cells.length; i++) {
        const c = line.cells[i];
        if (c.w.has(wk)) continue;
        const name = d.cols[i] === 'name';
        const rigid = name ? null : rigidContent(c.el);
        const mc = !rigid && !!c.el.firstChild;
        if (mc) c.el.classList.add('rv-mc');
        todo.push([c, name, rigid, mc]);
      }
    }
    for (const [c, name, rigid] of todo) {
      const node = name ? c.el.querySelector('.rv-nm') : rigid || (c.el.firstChild ? c.el : null);
      let w = null;
      let shown = true;
      if (node) {
        const r = node.getBoundingClientRect();
        // Nothing is laid out while the panel is hidden: such a read is not kept.
        shown = r.width > 0 || r.height > 0 || node.getClientRects().length > 0;
        w = name ? r.width : r.width + 1;
      }
      if (!shown) continue;
      if (c.w.size >= 4) c.w.clear();
      c.w.set(wk, w);
    }
    for (const [c, , , mc] of todo) if (mc) c.el.classList.remove('rv-mc');
    const widths = {};
    let longest = 0;
    for (const line of d.lines) {
      for (let i = 0; i < d.cols.length && i < line.cells.length; i++) {
        const w = line.cells[i].w.get(wk);
        if (w === null || w === undefined) continue;
        const col = d.cols[i];
        if (col === 'name') longest = Math.max(longest, w);
        else if (!has(widths, col) || w > widths[col]) widths[col] = w;
      }
    }
    return { widths, longest: Math.ceil(longest) };
  }

  // Labels wider than their cell try the short label, the shortest, the cell's side
  // padding, and then show nothing (the hover keeps the full name). Never widens anything.
  function fitHeadLabels(panel) {
    const gap = parseFloat(panel.style.getPropertyValue('--gap')) || 8;
    const labels = Array.prototype.slice.call(panel.querySelectorAll('.rv-th .rv-hl'));
    for (const l of labels) {
      l.classList.remove('rv-hl-pad', 'rv-hl-none', 'rv-hl-clip');
      if (!l.classList.contains('rv-hl-ico')) l.textContent = l.getAttribute('data-full') || '';
    }
    const over = labels.filter((l) => l.scrollWidth > l.parentNode.clientWidth + 0.5);
    for (const l of over) {
      if (l.classList.contains('rv-hl-ico')) {
        l.classList.add('rv-hl-clip');
        continue;
      }
      const col = l.parentNode.getAttribute('data-col');
      // The full name stays in the hover text whatever the label becomes.
      if (TIPS[col] && l.parentNode.title.indexOf('(' + HEAD[col] + ')') < 0) l.parentNode.title = TIPS[col] + ' (' + HEAD[col] + ')';
      const room = () => l.parentNode.clientWidth + 0.5;
      const tries = [SHORT[col], TINY[col]].filter((x, i, a) => x && a.indexOf(x) === i && x !== l.textContent);
      let ok = false;
      for (const t of tries) {
        l.textContent = t;
        if (l.scrollWidth <= room()) {
          ok = true;
          break;
        }
      }
      if (ok) continue;
      l.classList.add('rv-hl-pad');
      if (l.scrollWidth <= room() + gap) continue;
      l.classList.remove('rv-hl-pad');
      l.classList.add('rv-hl-none');
      l.textContent = '';
    }
  }

  function draw(doc, panel, view, logos) {
    const v = view || {};
    const now = isNum(v.now) ? v.now : Date.now();
    if (pulses) pulses.drawn(now);
    const cap = isNum(v.maxWidth) && v.maxWidth > 0 && isNum(v.widthCap) && v.widthCap > 0
      ? Math.min(v.maxWidth, v.widthCap)
      : isNum(v.maxWidth) && v.maxWidth > 0 ? v.maxWidth : isNum(v.widthCap) && v.widthCap > 0 ? v.widthCap : 0;
    let level = Math.max(0, Math.min(MAX_LEVEL, isNum(v.fitLevel) ? v.fitLevel : 0));
    // Bars that wrapped with their full labels at the same widths wrap again: digits are
    // drawn at one width, so the last draw's choice of short labels stands while the
    // bars' texts keep their shapes and the panel its widths. Trying the full labels on
    // every draw built, laid out and dropped a whole bar each time.
    const st = stateOf(panel);
    const barShape = JSON.stringify([v.header, v.footer, v.digiPx]).replace(DIGIT, '0');
    let shortHdr = !!v.shortHdr || (!!st.short && st.short.shape === barShape);
    let guessed = shortHdr && !v.shortHdr;
    let nameW = null;
    const fonts = fontKey(doc, panel);
    for (;;) {
      const d = drawAt(doc, panel, v, logos, level, shortHdr, now, fonts);
      if (d.notice) return { nameW: 0, gapW: 0, width: 0, need: 0, shrunk: false, clipped: false, level };
      const m = measure(panel, d);
      if (nameW === null) nameW = driverWidth(panel, v, m.longest, now);
      const widths = {};
      for (const col of d.cols) {
        let w = col === 'name' ? nameW : has(m.widths, col) ? m.widths[col] : colW(col, v);
        const manual = col !== 'name' && v.colWidths && isNum(v.colWidths[col]) ? v.colWidths[col] : null;
        if (manual !== null) w = Math.max(manual, has(m.widths, col) ? m.widths[col] : 0);
        widths[col] = Math.ceil(w);
      }
      const tight = !!v.compact || level >= 1;
      const p = plan(d.cols, widths, { gap: tight ? 4 : 8, pad: tight ? 18 : 30, cap, sameWidth: !!v.sameWidth });
      if (cap && p.need > cap && level < MAX_LEVEL) {
        level += 1;
        continue;
      }
      const gridW = p.width;
      setVar(panel, '--cols', tracks(p.widths));
      setVar(panel, '--gap', p.gap + 'px');
      setVar(panel, '--pad-l', (p.pad - 2) / 2 + 'px');
      setVar(panel, '--pad-r', (p.pad + 2) / 2 + 'px');
      setVar(panel, '--grid-w', gridW + 'px');
      if (v.sameWidth) setVar(panel, '--min-w', width(ALL.map((c) => W[c]), p.gap, p.pad) + 'px');
      else if (panel.style.getPropertyValue('--min-w')) panel.style.removeProperty('--min-w');
      panel.classList.toggle('rv-clipped', p.clipped);
      // Kept names and bars fitted to the same widths stay as they were fitted.
      const fitted = [tracks(p.widths), p.gap, p.pad, gridW, panel.style.minWidth, v.sameWidth, d.wk].join('|');
      if (guessed && st.short.fitted !== fitted) {
        guessed = false;
        shortHdr = false;
        continue;
      }
      if (d.th && d.th.fit !== fitted) {
        fitHeadLabels(panel);
        d.th.fit = fitted;
      }
      const bars = [d.head, d.foot].filter((b) => b.el && b.w !== fitted);
      // A kept bar whose texts changed width is balanced again from one row.
      for (const b of bars) unbalance(b.el);
      if (!shortHdr && bars.some((b) => b.el.offsetHeight > BAR_WRAP_PX)) {
        shortHdr = true;
        continue;
      }
      for (const b of bars) {
        balanceBar(b.el);
        b.w = fitted;
      }
      st.short = shortHdr && !v.shortHdr ? { shape: barShape, fitted } : null;
      d.kept.th = d.th;
      d.kept.head = d.head;
      d.kept.foot = d.foot;
      const gi = d.cols.indexOf('gap');
      return {
        nameW: p.nameW, gapW: gi >= 0 ? p.widths[gi] : 0, width: gridW, need: p.need, shrunk: p.shrunk,
        clipped: p.clipped, level, shortHdr,
      };
    }
  }

  // Hides and empties the host: nothing floats beside a table.
  function drawAlert(doc, host) {
    if (!host) return;
    clearPanel(host);
    host.style.display = 'none';
  }

  // ---- glass (the shared keeper, with the tables' fallback look) ----

  const Glass = () => root.OmbrikGlass || require('../runtime/glass_shared.js');
  const glassRects = (panel) => Glass().rects(panel);
  const glassKeeper = (inv, rectsOf, clock) => Glass().keeper(inv, rectsOf, clock, 'rv-glass-fb');

  const OmbrikGrid = {
    W, ALIGN, HEAD, SHORT, TINY, TIPS, ALL, HDR_SHORT, CHIP_LABEL, CHIP_ICON, MARKS, TYRE_ICON,
    MIN_NAME, NAME_MIN, NAME_MAX, NAME_PAD, ROW_INSET, PIT_FLASH_MS, NAME_SHRINK_MS,
    draw, cssVars, setVars, resolveColors, glassRects, glassKeeper, chipIcon, tracks, width, colW, plan,
    balanceBar, fitHeadLabels, drawAlert, el, svg, tag, fallbackMark, gridColumns,
  };

  root.OmbrikGrid = OmbrikGrid;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikGrid;
})(typeof window !== 'undefined' ? window : globalThis);
