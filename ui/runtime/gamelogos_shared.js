// The streamer's own logos on the stream pages: the seven slots (driver, team, five
// sponsors), each an uploaded picture (by its stored reference) or a picture address,
// and each one's place over the gameplay window. Holds the section's logo keys, which
// picture a slot shows, and the gameplay layer: logos of one 9-point position stacked in
// a column 8 px apart, custom ones centred on their point, each group kept inside the
// safe rectangle.
(function (root) {
  'use strict';

  var SLOTS = ['driver_logo', 'team_logo', 'sponsor_1', 'sponsor_2', 'sponsor_3', 'sponsor_4', 'sponsor_5'];
  var SPONSORS = SLOTS.slice(2);
  var NAMES = {
    driver_logo: 'Driver logo', team_logo: 'Team logo', sponsor_1: 'Sponsor 1', sponsor_2: 'Sponsor 2',
    sponsor_3: 'Sponsor 3', sponsor_4: 'Sponsor 4', sponsor_5: 'Sponsor 5'
  };
  var POS = ['tl', 't', 'tr', 'l', 'c', 'r', 'bl', 'b', 'br', 'custom'];
  var POS_NAMES = {
    tl: 'top left', t: 'top', tr: 'top right', l: 'left', c: 'centre', r: 'right', bl: 'bottom left', b: 'bottom',
    br: 'bottom right', custom: 'custom X / Y %'
  };
  var DEF = { on: false, pos: 'bl', x: 50, y: 50, size: 12, opacity: 100 };
  // Older sections kept the team logo in `header_logo` and the driver logo in `footer_logo`.
  var OLDER = { team_logo: 'header_logo', driver_logo: 'footer_logo' };
  var GAP = 8;
  var INSET = 8;
  var SNAP = 4;
  var MIN_W = 4;
  var REF_RE = /^[0-9a-f]{12}$/;
  var URL_RE = /^https?:\/\/[^\s"'<>\\]{3,500}$/;
  // What an uploaded slot may show. Stored pictures are PNG (uploads are converted before
  // saving); an SVG is still drawn when one was stored some other way.
  var PICTURE_RE = /^data:image\/(png|jpeg|webp|gif|svg\+xml);base64,[A-Za-z0-9+/=]+$/;
  // Each 9-point position as [column, row]: 0 left / top, 1 centre / middle, 2 right / bottom.
  var GRID = { tl: [0, 0], t: [1, 0], tr: [2, 0], l: [0, 1], c: [1, 1], r: [2, 1], bl: [0, 2], b: [1, 2], br: [2, 2] };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }
  function tenth(v) { return Math.round(v * 10) / 10; }
  function objOf(v) { return isObj(v) ? v : {}; }

  // Only ASCII white space comes off its ends: an address behind any other (U+FEFF, a
  // no-break space) is refused, as the preset import's check for outside addresses may
  // not have read it as one.
  function urlOf(v) {
    var s = typeof v === 'string' ? v.replace(/^[\t\n\v\f\r ]+|[\t\n\v\f\r ]+$/g, '') : '';
    return URL_RE.test(s) ? s : '';
  }

  // Each field falls back to its default alone.
  function placement(raw) {
    var p = objOf(raw);
    function num(k, lo, hi, round) { return isNum(p[k]) ? round(clamp(p[k], lo, hi)) : DEF[k]; }
    return {
      on: p.on === true, pos: POS.indexOf(p.pos) >= 0 ? p.pos : DEF.pos, x: num('x', 0, 100, tenth),
      y: num('y', 0, 100, tenth), size: num('size', 5, 40, tenth), opacity: num('opacity', 0, 100, Math.round)
    };
  }

  // out: the cleaned section; raw: as saved; older: slot -> the older slot it may read.
  function fix(out, raw, older) {
    var r = objOf(raw);
    var map = isObj(older) ? older : OLDER;
    var saved = objOf(r.assets);
    var src = objOf(r.asset_src);
    var urls = objOf(r.urls);
    var game = objOf(r.game);
    out.assets = {};
    out.asset_src = {};
    out.urls = {};
    out.game = {};
    SLOTS.forEach(function (slot) {
      out.assets[slot] = REF_RE.test(saved[slot]) ? saved[slot] : '';
      var old = map[slot];
      if (old && out.assets[slot] === '' && REF_RE.test(saved[old])) {
        out.assets[slot] = saved[old];
        out.asset_src[slot] = old;
      } else if (old && out.assets[slot] !== '' && src[slot] === old) {
        out.asset_src[slot] = old;
      }
      out.urls[slot] = urlOf(urls[slot]);
      out.game[slot] = placement(game[slot]);
    });
    return out;
  }

  // The slot whose stored file a slot reads: its older slot while it carries that one's
  // picture, else itself.
  function sourceOf(section, slot) {
    var src = objOf(objOf(section).asset_src)[slot];
    return typeof src === 'string' && src ? src : slot;
  }

  // What the pages read a slot by: a new reference or source reads it again; none, nothing.
  function keyOf(section, slot) {
    var ref = objOf(objOf(section).assets)[slot];
    return ref ? ref + '@' + sourceOf(section, slot) : '';
  }

  // The uploaded picture when the slot has one and it loaded as a picture, else its address.
  function imageOf(section, pictures, slot) {
    var s = objOf(section);
    var pic = objOf(pictures)[slot];
    if (objOf(s.assets)[slot] && typeof pic === 'string' && PICTURE_RE.test(pic)) return pic;
    return urlOf(objOf(s.urls)[slot]);
  }

  // A picture that fails to load hides; no picture, no element.
  function img(doc, picture, cls) {
    if (!picture) return null;
    var n = doc.createElement('img');
    if (cls) n.className = cls;
    n.alt = '';
    n.draggable = false;
    n.onerror = function () { n.style.display = 'none'; };
    n.src = picture;
    return n;
  }

  function gameItems(section, pictures) {
    var game = objOf(objOf(section).game);
    return SLOTS.map(function (slot) {
      var p = placement(game[slot]);
      var pic = imageOf(section, pictures, slot);
      if (!p.on || !pic) return null;
      return { slot: slot, picture: pic, pos: p.pos, x: p.x, y: p.y, size: p.size, opacity: p.opacity };
    }).filter(Boolean);
  }

  // ---- the gameplay layer ----

  function safeOf(rect, safe) {
    if (isObj(safe) && isNum(safe.x) && isNum(safe.w)) return safe;
    return { x: rect.x + INSET, y: rect.y + INSET, w: Math.max(0, rect.w - 2 * INSET), h: Math.max(0, rect.h - 2 * INSET) };
  }

  function groupsOf(items) {
    var groups = [];
    var byPos = {};
    items.forEach(function (it) {
      if (it.pos === 'custom' || !GRID[it.pos]) { groups.push({ pos: 'custom', items: [it] }); return; }
      if (!byPos[it.pos]) groups.push(byPos[it.pos] = { pos: it.pos, items: [] });
      byPos[it.pos].items.push(it);
    });
    return groups;
  }

  // A group's column at its anchor, its logos at their asked widths; `f` scales them all.
  function lay(col, f) {
    var d = col.__gl;
    var s = col.style;
    s.left = s.top = s.right = s.bottom = '';
    s.transform = '';
    Array.prototype.forEach.call(col.children, function (n) {
      n.style.width = Math.max(MIN_W, Math.round(Number(n.getAttribute('data-w')) * f)) + 'px';
    });
    if (d.pos === 'custom') {
      s.left = (d.rect.w * d.x / 100) + 'px';
      s.top = (d.rect.h * d.y / 100) + 'px';
      s.transform = 'translate(-50%, -50%)';
      return;
    }
    var g = GRID[d.pos];
    var sx = d.safe.x - d.rect.x;
    var sy = d.safe.y - d.rect.y;
    var tx = '0';
    var ty = '0';
    if (g[0] === 0) s.left = sx + 'px';
    else if (g[0] === 2) s.right = (d.rect.w - sx - d.safe.w) + 'px';
    else { s.left = (sx + d.safe.w / 2) + 'px'; tx = '-50%'; }
    if (g[1] === 0) s.top = sy + 'px';
    else if (g[1] === 2) s.bottom = (d.rect.h - sy - d.safe.h) + 'px';
    else { s.top = (sy + d.safe.h / 2) + 'px'; ty = '-50%'; }
    if (tx !== '0' || ty !== '0') s.transform = 'translate(' + tx + ', ' + ty + ')';
  }

  // Each group laid out at its asked sizes, scaled down as a whole when larger than the
  // safe rectangle, then shifted back inside it. Run again as each picture loads.
  function keepIn(layer, safe) {
    if (!layer) return;
    Array.prototype.forEach.call(layer.children, function (col) {
      var d = col.__gl;
      if (!d) return;
      if (isObj(safe)) d.safe = safe;
      lay(col, 1);
      var w = col.offsetWidth;
      var h = col.offsetHeight;
      if (w > d.safe.w || h > d.safe.h) {
        lay(col, Math.min(w ? d.safe.w / w : 1, h ? d.safe.h / h : 1));
        w = col.offsetWidth;
        h = col.offsetHeight;
      }
      var sx = d.safe.x - d.rect.x;
      var sy = d.safe.y - d.rect.y;
      var left = clamp(col.offsetLeft, sx, Math.max(sx, sx + d.safe.w - w));
      var top = clamp(col.offsetTop, sy, Math.max(sy, sy + d.safe.h - h));
      if (left !== col.offsetLeft || top !== col.offsetTop) {
        col.style.right = col.style.bottom = col.style.transform = '';
        col.style.left = left + 'px';
        col.style.top = top + 'px';
      }
    });
  }

  // rect: the gameplay window in the host's pixels; safe: where logos may go (the window
  // less 8 px on every side when not given). -> the layer, or null with nothing to draw.
  function drawGame(doc, host, rect, items, safe) {
    var list = Array.isArray(items) ? items : [];
    if (!host || !isObj(rect) || !list.length) return null;
    var sr = safeOf(rect, safe);
    var layer = doc.createElement('div');
    layer.className = 'gl-layer';
    var ls = layer.style;
    ls.position = 'absolute';
    ls.left = rect.x + 'px';
    ls.top = rect.y + 'px';
    ls.width = rect.w + 'px';
    ls.height = rect.h + 'px';
    ls.pointerEvents = 'none';
    groupsOf(list).forEach(function (g) {
      var col = doc.createElement('div');
      col.className = 'gl-group gl-' + g.pos;
      var grid = GRID[g.pos] || [1, 1];
      var cs = col.style;
      cs.position = 'absolute';
      cs.display = 'flex';
      // A bottom group grows upwards: its first logo sits lowest.
      cs.flexDirection = grid[1] === 2 && g.pos !== 'custom' ? 'column-reverse' : 'column';
      cs.alignItems = ['flex-start', 'center', 'flex-end'][grid[0]];
      cs.gap = GAP + 'px';
      col.__gl = { pos: g.pos, rect: rect, safe: sr, x: g.items[0].x, y: g.items[0].y };
      g.items.forEach(function (it) {
        var n = img(doc, it.picture, 'gl-logo gl-' + it.slot);
        n.setAttribute('data-slot', it.slot);
        n.setAttribute('data-w', String(Math.round(rect.w * it.size / 100)));
        n.style.height = 'auto';
        n.style.display = 'block';
        n.style.opacity = String(it.opacity / 100);
        n.style.filter = 'drop-shadow(0 2px 6px rgba(0, 0, 0, .45))';
        n.addEventListener('load', function () { keepIn(layer); });
        col.appendChild(n);
      });
      layer.appendChild(col);
    });
    host.appendChild(layer);
    keepIn(layer);
    return layer;
  }

  // ---- the editor's snapping ----

  function near(v, to) { return Math.abs(v - to) <= SNAP; }

  // A dropped logo, all in % of the window. -> {pos, x, y}: a 9-point position when both
  // its column and row meet an edge or centre line, else custom at its centre.
  function snap(left, top, width, height) {
    var cx = left + width / 2;
    var cy = top + height / 2;
    var col = near(left, 0) ? 0 : near(left + width, 100) ? 2 : near(cx, 50) ? 1 : -1;
    var row = near(top, 0) ? 0 : near(top + height, 100) ? 2 : near(cy, 50) ? 1 : -1;
    var x = tenth(clamp(cx, 0, 100));
    var y = tenth(clamp(cy, 0, 100));
    if (col < 0 || row < 0) return { pos: 'custom', x: x, y: y };
    var pos = Object.keys(GRID).filter(function (k) { return GRID[k][0] === col && GRID[k][1] === row; })[0];
    return { pos: pos, x: x, y: y };
  }

  // ---- the editor (settings page) ----

  var EDITOR_W = 560;
  var HANDLE = 12;

  function div(doc, parent, cls, css) {
    var n = doc.createElement('div');
    n.className = cls;
    if (css) n.style.cssText = css;
    parent.appendChild(n);
    return n;
  }

  // A logo's rect in the window's pixels, from its drawn place on the scaled stage.
  function rectIn(stage, n, s) {
    var a = stage.getBoundingClientRect();
    var b = n.getBoundingClientRect();
    return { x: (b.left - a.left) / s, y: (b.top - a.top) / s, w: b.width / s, h: b.height / s };
  }

  // opts: rect {w, h} (the gameplay window), safe (in the window's pixels), unsafe (zones
  // hatched), items (gameItems), width (of the box; 560 by default), selected (a slot),
  // win, onChange (slot, {pos, x, y} or {size}). Each logo is dragged (its drop snapped)
  // or resized by its corner handle, the shape kept.
  function editor(doc, opts) {
    var o = objOf(opts);
    var r = isObj(o.rect) && o.rect.w > 0 && o.rect.h > 0 ? o.rect : { w: 1600, h: 900 };
    var W = isNum(o.width) && o.width > 0 ? o.width : EDITOR_W;
    var s = W / r.w;
    var win = o.win || doc.defaultView || root;
    var box = doc.createElement('div');
    box.className = 'gl-editor';
    box.style.cssText = 'position:relative;overflow:hidden;width:' + W + 'px;height:' + Math.round(r.h * s) + 'px;' +
      'background:repeating-linear-gradient(45deg,#1b2030 0 10px,#222838 10px 20px);border-radius:6px;';
    var stage = div(doc, box, 'gl-stage', 'position:absolute;left:0;top:0;width:' + r.w + 'px;height:' + r.h + 'px;' +
      'transform:scale(' + s + ');transform-origin:0 0;');
    (Array.isArray(o.unsafe) ? o.unsafe : []).forEach(function (z) {
      div(doc, stage, 'gl-unsafe', 'position:absolute;left:' + z.x + 'px;top:' + z.y + 'px;width:' + z.w + 'px;height:' + z.h +
        'px;background:repeating-linear-gradient(-45deg,rgba(255,80,80,.35) 0 8px,transparent 8px 16px);');
    });
    div(doc, box, 'gl-caption', 'position:absolute;left:8px;top:6px;font-size:12px;opacity:.7;pointer-events:none;')
      .textContent = 'Gameplay window';
    var change = typeof o.onChange === 'function' ? o.onChange : function () {};
    var layer = drawGame(doc, stage, { x: 0, y: 0, w: r.w, h: r.h }, o.items, o.safe);
    if (!layer) return box;
    layer.style.pointerEvents = 'auto';
    Array.prototype.forEach.call(layer.querySelectorAll('img'), function (n) {
      var slot = n.getAttribute('data-slot');
      n.style.cursor = 'move';
      n.style.touchAction = 'none';
      if (slot === o.selected) n.style.outline = (2 / s) + 'px solid #33D6FF';
      n.addEventListener('pointerdown', function (ev) {
        if (ev.button !== 0) return;
        ev.preventDefault();
        var r0 = rectIn(stage, n, s);
        var corner = (ev.clientX - n.getBoundingClientRect().right) > -HANDLE && (ev.clientY - n.getBoundingClientRect().bottom) > -HANDLE;
        drag(ev, function (dx, dy) {
          if (corner) n.style.width = Math.max(MIN_W, r0.w + dx) + 'px';
          else n.style.transform = 'translate(' + dx + 'px, ' + dy + 'px)';
        }, function (dx, dy) {
          if (corner) {
            change(slot, { size: tenth(clamp((r0.w + dx) / r.w * 100, 5, 40)) });
            return;
          }
          var p = snap((r0.x + dx) / r.w * 100, (r0.y + dy) / r.h * 100, r0.w / r.w * 100, r0.h / r.h * 100);
          change(slot, p);
        });
      });
      n.title = '{}: drag to move; its corner: Drag to resize'.replace('{}', NAMES[slot]);
    });

    // Pointer moves in the window's pixels until release.
    function drag(ev, moved, done) {
      var x0 = ev.clientX;
      var y0 = ev.clientY;
      function d(e) { return [(e.clientX - x0) / s, (e.clientY - y0) / s]; }
      function move(e) { var v = d(e); moved(v[0], v[1]); }
      function up(e) {
        win.removeEventListener('pointermove', move);
        win.removeEventListener('pointerup', up);
        var v = d(e);
        done(v[0], v[1]);
      }
      win.addEventListener('pointermove', move);
      win.addEventListener('pointerup', up);
    }
    return box;
  }

  var GameLogos = {
    fix: fix, imageOf: imageOf, img: img, gameItems: gameItems, drawGame: drawGame, keepIn: keepIn, snap: snap, editor: editor,
    placement: placement, urlOf: urlOf, sourceOf: sourceOf, keyOf: keyOf, SLOTS: SLOTS, SPONSORS: SPONSORS, NAMES: NAMES,
    POS: POS, POS_NAMES: POS_NAMES, DEF: DEF, OLDER: OLDER, GAP: GAP, INSET: INSET
  };

  root.OmbrikGameLogos = GameLogos;
  if (typeof module === 'object' && module.exports) module.exports = GameLogos;
})(typeof window !== 'undefined' ? window : globalThis);
