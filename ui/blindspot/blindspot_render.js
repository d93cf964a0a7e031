// Draws the Blind Spot walls: two walls with two car blocks each, the chip (CAR, 2 CARS,
// ✓ CLEAR), the arrows, the resize grips and MOVE handles of move mode, and the 3-WIDE
// label. Everything is built once; each picture only changes positions, opacity, text
// and a state class, and only where they changed. `streamAttach` keeps one such drawing
// scaled into a box of a stream page.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Logic = root.BlindSpotLogic || require('./blindspot_logic.js');

  var SIDES = ['left', 'right'];
  var ARROWS = { left: '\u25C0', right: '\u25B6' };
  var CHIP_CLEAR = '\u2713 CLEAR';
  var IDLE_OPACITY = 0.45;
  var SECOND_OPACITY = 0.7;
  var THREE_BELOW = 14;
  var HANDLE_H = 20;
  var HANDLE_GAP = 4;
  var HIT_PAD = 6;
  var BOX_MIN = [120, 80];
  var BOX_DEFAULT = [320, 200];

  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function node(doc, cls, text) {
    var n = doc.createElement('div');
    n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function set(el, key, value) { if (el.style[key] !== value) el.style[key] = value; }
  function setText(el, text) { if (el.textContent !== text) el.textContent = text; }
  function setClass(el, cls) { if (el.className !== cls) el.className = cls; }
  function px(v) { return Math.round(v * 100) / 100 + 'px'; }

  // Builds the drawing into `host` once.
  function create(doc, host) {
    host.textContent = '';
    var box = node(doc, 'bs');
    var parts = { box: box, walls: {} };
    SIDES.forEach(function (side) {
      var wall = node(doc, 'bs-wall bs-' + side);
      var w = {
        el: wall, fill: node(doc, 'bs-fill'), blocks: [node(doc, 'bs-block'), node(doc, 'bs-block bs-second')],
        chip: node(doc, 'bs-chip'), arrow: node(doc, 'bs-arrow', ARROWS[side]), grip: node(doc, 'bs-grip'),
        move: node(doc, 'bs-move', 'MOVE')
      };
      w.grip.setAttribute('data-bs', 'grip');
      w.move.setAttribute('data-bs', 'move');
      wall.setAttribute('data-side', side);
      [w.fill, w.blocks[0], w.blocks[1], w.chip, w.arrow, w.grip, w.move].forEach(function (n) { wall.appendChild(n); });
      box.appendChild(wall);
      parts.walls[side] = w;
    });
    parts.three = node(doc, 'bs-three', '3-WIDE');
    box.appendChild(parts.three);
    host.appendChild(box);
    host.__bs = parts;
    return parts;
  }

  function placeWall(w, side, rect, state, view, three) {
    var mode = state ? state.mode : 'idle';
    if (mode === 'clear' && !view.clearFlash) mode = 'idle';
    var opacity = mode === 'red' ? 1 : mode === 'clear' ? state.fade : view.editing ? 1 : IDLE_OPACITY;
    var hidden = mode === 'idle' && !view.idleOutline && !view.editing;
    setClass(w.el, 'bs-wall bs-' + side + ' bs-' + mode + (view.editing ? ' bs-editing' : ''));
    set(w.el, 'left', px(rect.x));
    set(w.el, 'top', px(rect.y));
    set(w.el, 'width', px(rect.w));
    set(w.el, 'height', px(rect.h));
    set(w.el, 'opacity', String(Math.round(opacity * 1000) / 1000));
    set(w.el, 'visibility', hidden ? 'hidden' : 'visible');
    var blocks = mode === 'red' && state ? state.blocks : [];
    w.blocks.forEach(function (b, i) {
      var span = blocks[i] ? Logic.blockSpan(blocks[i].d) : null;
      set(b, 'display', span ? '' : 'none');
      if (!span) return;
      set(b, 'top', px(span.top * rect.h));
      set(b, 'height', px((span.bottom - span.top) * rect.h));
      set(b, 'opacity', blocks[i].second ? String(SECOND_OPACITY) : '1');
    });
    var chip = '';
    if (view.chip && mode === 'red' && !three) chip = state.count >= 2 ? '2 CARS' : 'CAR';
    if (mode === 'clear') chip = CHIP_CLEAR;
    setText(w.chip, chip);
    set(w.chip, 'display', chip ? '' : 'none');
    set(w.arrow, 'display', view.arrows && mode === 'red' ? '' : 'none');
    set(w.grip, 'display', view.editing ? '' : 'none');
    set(w.move, 'display', view.editing ? '' : 'none');
  }

  // Brings the drawing on `host` up to `view` (building it when it is not there).
  function draw(doc, host, view) {
    var parts = host.__bs && host.contains(host.__bs.box) ? host.__bs : create(doc, host);
    var snap = view.snap || {};
    var three = !!snap.three && view.chip;
    setClass(parts.box, 'bs' + (view.bg > 0 ? ' bs-with-bg' : ''));
    set(parts.box, 'opacity', String(view.opacity));
    Theme.setVars(parts.box, { '--bs-bg-a': String(Math.round(view.bg) / 100) });
    SIDES.forEach(function (side) { placeWall(parts.walls[side], side, view.walls[side], snap[side], view, three); });
    var lower = Math.max(view.walls.left.y + view.walls.left.h, view.walls.right.y + view.walls.right.h);
    set(parts.three, 'display', three ? '' : 'none');
    set(parts.three, 'top', px(lower + THREE_BELOW));
    return {};
  }

  // The rectangles that take the pointer and are drawn: each wall with its handles,
  // widened by 6 px, and the 3-WIDE label outside move mode; whole CSS pixels.
  function hitRects(view, host) {
    var out = [];
    SIDES.forEach(function (side) {
      var r = view.walls[side];
      var top = view.editing ? r.y - HANDLE_H - HANDLE_GAP : r.y;
      out.push([Math.floor(r.x - HIT_PAD), Math.floor(top - HIT_PAD), Math.ceil(r.w + 2 * HIT_PAD),
        Math.ceil(r.y + r.h - top + 2 * HIT_PAD)]);
    });
    var parts = host && host.__bs;
    if (!view.editing && parts && parts.three.style.display !== 'none' && typeof parts.three.getBoundingClientRect === 'function') {
      var b = parts.three.getBoundingClientRect();
      var o = parts.box.getBoundingClientRect();
      if (b.width > 0) out.push([Math.floor(b.left - o.left), Math.floor(b.top - o.top), Math.ceil(b.width), Math.ceil(b.height)]);
    }
    return out;
  }

  // The box around both walls with their handles: the content inset of the window
  // ([left, top, right, bottom] of transparent band around it).
  function contentInset(view) {
    var l = view.walls.left;
    var r = view.walls.right;
    var top = Math.min(l.y, r.y) - HANDLE_H - HANDLE_GAP;
    var bottom = Math.max(l.y + l.h, r.y + r.h);
    return [Math.max(0, Math.floor(l.x)), Math.max(0, Math.floor(top)), Math.max(0, Math.floor(Logic.WIN_W - (r.x + r.w))),
      Math.max(0, Math.floor(Logic.WIN_H - bottom))];
  }

  function cssVars(colors) {
    var c = colors || {};
    return { '--bs-marker': c.bs_marker || '', '--bs-clear': c.bs_clear || '', '--bs-me': c.bs_me || '', '--bs-idle': c.bs_idle || '',
      '--bs-bg': c.bg || '' };
  }

  // One persistent walls drawing in a box of a stream page, scaled so the walls fill it.
  // size: {w, h} (at least 120 x 80; 320 x 200 when unknown).
  function streamAttach(doc, slot, size) {
    var w = size && isNum(size.w) ? Math.max(BOX_MIN[0], size.w) : BOX_DEFAULT[0];
    var h = size && isNum(size.h) ? Math.max(BOX_MIN[1], size.h) : BOX_DEFAULT[1];
    var frame = doc.createElement('div');
    frame.className = 'bs-stream';
    frame.style.cssText = 'position:relative;overflow:hidden;width:' + w + 'px;height:' + h + 'px';
    var inner = doc.createElement('div');
    inner.style.cssText = 'position:absolute;left:0;top:0;transform-origin:0 0';
    frame.appendChild(inner);
    slot.textContent = '';
    slot.appendChild(frame);
    var tracker = Logic.tracker();
    return {
      tracker: tracker,
      // A frame feeds the box's own tracker; `view` is what compute gave for it.
      draw: function (view, colors) {
        Theme.setVars(inner, cssVars(colors));
        draw(doc, inner, view);
        var l = view.walls.left;
        var r = view.walls.right;
        var x0 = l.x - 20;
        var y0 = Math.min(l.y, r.y) - 20;
        var bw = r.x + r.w + 20 - x0;
        var bh = Math.max(l.y + l.h, r.y + r.h) + 40 - y0;
        var k = Math.min(w / bw, h / bh);
        inner.style.transform = 'scale(' + k + ') translate(' + (-x0 + (w / k - bw) / 2) + 'px,' + (-y0 + (h / k - bh) / 2) + 'px)';
      }
    };
  }

  var BlindSpotRender = {
    create: create, draw: draw, hitRects: hitRects, contentInset: contentInset, cssVars: cssVars, setVars: Theme.setVars,
    streamAttach: streamAttach, HANDLE_H: HANDLE_H
  };

  root.BlindSpotRender = BlindSpotRender;
  if (typeof module === 'object' && module.exports) module.exports = BlindSpotRender;
})(typeof window !== 'undefined' ? window : globalThis);
