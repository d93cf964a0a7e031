// The row widget of the settings pages' item lists (columns, header and footer items,
// stream boxes): a drag handle, an on/off switch, the name, a Plain / Pill pair, the
// per-session ticks and Move up / Move down, with keys and pointer dragging.
(function (root) {
  'use strict';

  var SESSION_TICKS = [['race', 'Race'], ['quali', 'Quali'], ['practice', 'Practice']];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function make(doc, tag, cls, text) {
    var e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function docOf(ctx) { return ctx.document || root.document; }
  function rowId(ctx, id) { return (ctx.prefix || '') + 'row-' + id; }

  // A pill-capable content column: `col_<key>` with a column key the cell helpers know.
  function pillKey(ctx, group, id) {
    if (group !== 'content' || id.indexOf('col_') !== 0) return null;
    var key = id.slice(4);
    var tags = ctx.LC && ctx.LC.PILL_TAGS;
    return isObj(tags) && Object.prototype.hasOwnProperty.call(tags, key) ? key : null;
  }

  // The style a column is drawn with: the saved one, else the cell helpers' default.
  function styleShown(ctx, cur, key) {
    if (ctx.LC && typeof ctx.LC.columnStyle === 'function') return ctx.LC.columnStyle(cur, key);
    var saved = isObj(cur.col_styles) ? cur.col_styles[key] : undefined;
    return saved === 'pill' ? 'pill' : 'plain';
  }

  function shownList(ctx, group) {
    var RF = ctx.RF;
    return RF.shownIds(ctx.cur(), group);
  }

  // The drop target under a pointer: a shown row (put before it), below the last shown
  // row (the end), or nothing (a hidden row, outside the list).
  function dropTarget(ctx, box, group, y) {
    var shown = shownList(ctx, group);
    var last = null;
    for (var i = 0; i < shown.length; i++) {
      var el = box.querySelector('[data-row="' + shown[i] + '"]');
      if (!el) continue;
      var r = el.getBoundingClientRect();
      if (y >= r.top && y < r.bottom) return { before: shown[i] };
      last = r;
    }
    if (!last || y < last.bottom) return null;
    var hidden = box.querySelector('.cl-hidden');
    if (hidden && y >= hidden.getBoundingClientRect().top) return null;
    return { end: true };
  }

  function row(ctx, group, id, shown) {
    var doc = docOf(ctx);
    var RF = ctx.RF;
    var f = ctx.feat(id) || { id: id, name: id };
    var cur = ctx.cur();
    var el = make(doc, 'div', 'cl-row' + (shown ? ' shown' : ' hidden'));
    el.id = rowId(ctx, id);
    el.setAttribute('data-row', id);
    el.tabIndex = 0;
    if (f.description) el.title = f.description;

    if (shown) {
      var handle = make(doc, 'span', 'cl-handle', '\u2261');
      handle.title = 'Drag to reorder';
      handle.setAttribute('aria-hidden', 'true');
      el.appendChild(handle);
      handle.addEventListener('pointerdown', function (e) { startDrag(ctx, group, id, el, e); });
    }

    var sw = ctx.toggle(!!(cur.features && cur.features[id]), function (on) {
      ctx.change(RF.setOn(ctx.cur(), group, id, on));
      ctx.focus(id);
    }, f.unavailable === true);
    el.appendChild(sw);

    var nameDiv = make(doc, 'span', 'cl-name', f.name || id);
    el.appendChild(nameDiv);
    if (typeof ctx.extra === 'function') ctx.extra(nameDiv, id);

    var key = pillKey(ctx, group, id);
    if (key) {
      var shownStyle = styleShown(ctx, cur, key);
      var pair = make(doc, 'span', 'cl-style');
      ['plain', 'pill'].forEach(function (s) {
        var b = make(doc, 'button', shownStyle === s ? 'on' : '', s === 'pill' ? 'Pill' : 'Plain');
        b.type = 'button';
        b.addEventListener('click', function () {
          var n = JSON.parse(JSON.stringify(ctx.cur()));
          n.col_styles = Object.assign({}, n.col_styles);
          n.col_styles[key] = s;
          ctx.change(n);
        });
        pair.appendChild(b);
      });
      el.appendChild(pair);
    }

    if (f.sessions) el.appendChild(sessionTicks(ctx, id));

    if (shown) {
      var list = shownList(ctx, group);
      var at = list.indexOf(id);
      [['\u2191', -1, 'Move up'], ['\u2193', 1, 'Move down']].forEach(function (m) {
        var b = make(doc, 'button', 'cl-move', m[0]);
        b.type = 'button';
        b.title = m[2];
        b.disabled = m[1] < 0 ? at <= 0 : at >= list.length - 1;
        b.addEventListener('click', function () { ctx.change(RF.nudge(ctx.cur(), group, id, m[1])); ctx.focus(id); });
        el.appendChild(b);
      });
    }

    el.addEventListener('keydown', function (e) {
      if (e.target !== el) return;
      if (shown && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
        e.preventDefault();
        ctx.change(RF.nudge(ctx.cur(), group, id, e.key === 'ArrowUp' ? -1 : 1));
        ctx.focus(id);
      } else if (e.key === ' ') {
        e.preventDefault();
        if (f.unavailable === true) return;
        ctx.change(RF.setOn(ctx.cur(), group, id, !shown));
        ctx.focus(id);
      }
    });
    return el;
  }

  function sessionTicks(ctx, id) {
    var doc = docOf(ctx);
    var cur = ctx.cur();
    var s = isObj(cur.sessions) && isObj(cur.sessions[id]) ? cur.sessions[id] : {};
    var box = make(doc, 'span', 'cl-ticks');
    function save(key, on) {
      var n = JSON.parse(JSON.stringify(ctx.cur()));
      n.sessions = Object.assign({}, n.sessions);
      n.sessions[id] = Object.assign({}, n.sessions[id]);
      n.sessions[id][key] = on;
      ctx.change(n);
    }
    SESSION_TICKS.forEach(function (t) {
      box.appendChild(ctx.checkbox(t[1], s[t[0]] !== false, function (on) { save(t[0], on); }));
    });
    if (ctx.streamTick) {
      // Never saved: the tick mirrors the item's own switch until it is clicked.
      var saved = typeof s.stream === 'boolean';
      var value = saved ? s.stream : !!(cur.features && cur.features[id]);
      var tick = ctx.checkbox('Stream', value, function (on) { save('stream', on); });
      if (!saved) {
        tick.classList.add('mirror');
        tick.title = 'Follows the switch until you set it';
      }
      box.appendChild(tick);
    }
    return box;
  }

  function startDrag(ctx, group, id, el, e) {
    if (e.button !== undefined && e.button !== 0) return;
    var box = el.closest('.cl-list');
    if (!box) return;
    e.preventDefault();
    el.classList.add('dragging');
    var doc = docOf(ctx);
    function move(ev) {
      var t = dropTarget(ctx, box, group, ev.clientY);
      Array.prototype.forEach.call(box.querySelectorAll('.drop-before, .drop-end'), function (x) {
        x.classList.remove('drop-before', 'drop-end');
      });
      if (t && t.before) {
        var b = box.querySelector('[data-row="' + t.before + '"]');
        if (b) b.classList.add('drop-before');
      } else if (t && t.end) {
        box.classList.add('drop-end');
      }
    }
    function up(ev) {
      doc.removeEventListener('pointermove', move, true);
      doc.removeEventListener('pointerup', up, true);
      el.classList.remove('dragging');
      box.classList.remove('drop-end');
      var t = dropTarget(ctx, box, group, ev.clientY);
      if (!t || t.before === id) return;
      ctx.change(ctx.RF.reorder(ctx.cur(), group, id, t.end ? null : t.before));
      ctx.focus(id);
    }
    if (typeof ctx.pointerDrag === 'function') {
      ctx.pointerDrag(e, move, up);
      return;
    }
    doc.addEventListener('pointermove', move, true);
    doc.addEventListener('pointerup', up, true);
  }

  // The shown rows of a group in order, then the hidden ones.
  function list(ctx, box, group) {
    var doc = docOf(ctx);
    var RF = ctx.RF;
    var wrap = make(doc, 'div', 'cl-list');
    wrap.setAttribute('data-group', group);
    wrap.appendChild(make(doc, 'h4', 'cl-head', 'Shown \u00b7 in this order'));
    var shown = RF.shownIds(ctx.cur(), group);
    shown.forEach(function (id) { wrap.appendChild(row(ctx, group, id, true)); });
    var hiddenBox = make(doc, 'div', 'cl-hidden');
    hiddenBox.appendChild(make(doc, 'h4', 'cl-head', 'Hidden'));
    var hidden = RF.hiddenIds(ctx.cur(), group);
    if (!hidden.length) hiddenBox.appendChild(make(doc, 'p', 'cl-empty', 'Nothing hidden.'));
    hidden.forEach(function (id) { hiddenBox.appendChild(row(ctx, group, id, false)); });
    wrap.appendChild(hiddenBox);
    box.appendChild(wrap);
    return wrap;
  }

  var OmbrikColumnList = { row: row, list: list, dropTarget: dropTarget };

  root.OmbrikColumnList = OmbrikColumnList;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikColumnList;
})(typeof window !== 'undefined' ? window : globalThis);
