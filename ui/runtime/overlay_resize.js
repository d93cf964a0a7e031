// Corner resize in move mode: four grips on the drawn panel change the overlay's own
// size (Shift on the wide tables: its width cap) with the opposite corner kept where it
// was on the screen. The page only shows the new size; at the release it hands the
// value to its overlay process, which stores it for the shell to save.
//
// `create(opts)`, one per overlay page; opts: inv, name, wrap, panel, min, max, width,
// redraw(), pct(); optionally refit() (a redraw that fits the window even when the
// picture is unchanged: the fits during the resize were refused), override(section, o)
// and saved(section, o) (where the size lives in the section, when not at its top),
// doc, win and now() (the page's own when left out).
(function (root) {
  'use strict';

  var CORNERS = ['tl', 'tr', 'bl', 'br'];
  var HOLD_MS = 4000;     // a released size wins until the saved settings show it, at most this long
  var MIN_W = 120;
  var MAX_W = 3000;
  var GRIP = 22;
  var PLACE_MS = 120;
  var LOCK_MS = 1000;
  var RESETTLE_MS = 500;  // the window follows once the process's resize hold is over
  var SETTLE_SLACK = 4;
  var DEF_MIN = 50;
  var DEF_MAX = 200;

  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }

  function signs(corner) {
    return {
      sx: corner === 'tl' || corner === 'bl' ? -1 : 1,
      sy: corner === 'tl' || corner === 'tr' ? -1 : 1
    };
  }

  function limitsOf(limits) {
    var l = isObj(limits) ? limits : {};
    return { min: isNum(l.min) ? l.min : DEF_MIN, max: isNum(l.max) ? l.max : DEF_MAX };
  }

  // The pointer's movement projected on the panel's diagonal, as a new whole percent.
  function scaleOf(start, corner, dx, dy, limits) {
    var lim = limitsOf(limits);
    var s = signs(corner);
    var pct = isObj(start) && isNum(start.pct) ? start.pct : 100;
    var w = isObj(start) ? start.w : 0;
    var h = isObj(start) ? start.h : 0;
    if (!(isNum(w) && isNum(h) && w > 0 && h > 0)) return clamp(Math.round(pct), lim.min, lim.max);
    var f = ((w + s.sx * (dx || 0)) * w + (h + s.sy * (dy || 0)) * h) / (w * w + h * h);
    return clamp(Math.round(pct * f), lim.min, lim.max);
  }

  // The width cap of a Shift drag in design pixels; 0 is Auto.
  function widthOf(start, corner, dx) {
    var s = signs(corner);
    var z = (isObj(start) && isNum(start.pct) && start.pct > 0 ? start.pct : 100) / 100;
    var w = isObj(start) && isNum(start.w) ? start.w : 0;
    var drawn = Math.round(w / z);
    var want = Math.round((w + s.sx * (dx || 0)) / z);
    var cap = isObj(start) && isNum(start.cap) ? start.cap : 0;
    if (cap <= 0 && want >= drawn) return 0;
    return clamp(want, MIN_W, MAX_W);
  }

  // A cap wider than what the panel really draws is no cap.
  function settle(cap, drawnW) {
    if (isNum(cap) && isNum(drawnW) && drawnW + SETTLE_SLACK < cap) return 0;
    return cap;
  }

  function override(section, o) {
    var s = Object.assign({}, isObj(section) ? section : {});
    s.features = Object.assign({}, isObj(s.features) ? s.features : {}, { use_general_size: false });
    s.size_pct = o.pct;
    if (o.width !== null && o.width !== undefined) s.overlay_width_px = o.width;
    return s;
  }

  function saved(section, o) {
    var s = isObj(section) ? section : {};
    if (s.size_pct !== o.pct) return false;
    if (!isObj(s.features) || s.features.use_general_size !== false) return false;
    if (o.width !== null && o.width !== undefined) {
      var w = isNum(s.overlay_width_px) ? s.overlay_width_px : 0;
      if (w !== o.width) return false;
    }
    return true;
  }

  function round1(v) { return Math.round(v * 10) / 10; }

  // An element's box on the page under an ancestor's CSS zoom `z`. The engine in the
  // overlay windows reports boxes inside a zoomed element in unzoomed pixels, newer
  // engines (an OBS source) in page pixels; the box's width against its layout width
  // tells which.
  function pageRect(el, z) {
    if (!el || typeof el.getBoundingClientRect !== 'function') return null;
    var r = el.getBoundingClientRect();
    var zoom = isNum(z) && z > 0 ? z : 1;
    var k = el.offsetWidth > 0 ? r.width / el.offsetWidth : (el.offsetHeight > 0 ? r.height / el.offsetHeight : 1);
    var f = Math.abs(k - 1) <= Math.abs(k - zoom) ? zoom : 1;
    return {
      left: r.left * f, top: r.top * f, right: r.right * f, bottom: r.bottom * f,
      width: r.width * f, height: r.height * f
    };
  }

  function create(opts) {
    opts = opts || {};
    var doc = opts.doc || root.document;
    var win = opts.win || root;
    var now = opts.now || function () { return Date.now(); };
    var limits = limitsOf({ min: opts.min, max: opts.max });
    var widths = opts.width === true;

    var grips = null;        // corner -> element while mounted
    var editing = false;
    var locked = false;
    var placeTimer = null;
    var lockTimer = null;
    var over = null;         // {pct, width, at}
    var drag = null;
    var lastSection = {};

    function call(name, args) {
      if (typeof opts.inv !== 'function') return Promise.reject(new Error('no bridge'));
      try {
        return Promise.resolve(opts.inv(name, args));
      } catch (e) {
        return Promise.reject(e);
      }
    }

    function redraw() {
      if (typeof opts.redraw === 'function') opts.redraw();
    }

    function zoomOf() {
      var z = opts.wrap && opts.wrap.style ? parseFloat(opts.wrap.style.zoom) : NaN;
      return isNum(z) && z > 0 ? z : 1;
    }

    function currentPct() {
      var p = typeof opts.pct === 'function' ? opts.pct() : null;
      return isNum(p) && p > 0 ? p : Math.round(zoomOf() * 100);
    }

    function panelRect() { return pageRect(opts.panel, zoomOf()); }

    function place() {
      if (!grips) return;
      var r = panelRect();
      var empty = !r || !(r.width > 0 && r.height > 0);
      CORNERS.forEach(function (c) {
        var g = grips[c];
        var off = empty || (locked && c !== 'br');
        g.classList.toggle('ombrik-grip-off', off);
        if (off) return;
        g.style.left = (c === 'tl' || c === 'bl' ? r.left : r.right - GRIP) + 'px';
        g.style.top = (c === 'tl' || c === 'tr' ? r.top : r.bottom - GRIP) + 'px';
      });
    }

    function readLock() {
      call('overlay_locked', {}).then(function (v) {
        locked = v === true;
        place();
      }, function () { /* the lock stays as last read */ });
    }

    // The window moves by how far the panel's fixed edges moved, so the corner opposite
    // the grip stays where it is on the screen.
    function follow(d) {
      if (d.corner === 'br' || !d.base) return;
      var r = panelRect();
      if (!r) return;
      var dx = d.corner === 'tl' || d.corner === 'bl' ? round1(d.rect.right - r.right) : 0;
      var dy = d.corner === 'tl' || d.corner === 'tr' ? round1(d.rect.bottom - r.bottom) : 0;
      if (d.sent && d.sent[0] === dx && d.sent[1] === dy) return;
      d.sent = [dx, dy];
      call('overlay_resize_place', { x: d.base[0], y: d.base[1], dx: dx, dy: dy }).catch(function () {});
    }

    function onDown(ev) {
      var corner = ev.currentTarget && ev.currentTarget.getAttribute('data-corner');
      ev.stopPropagation();
      ev.preventDefault();
      if (ev.button !== 0 || drag || typeof opts.inv !== 'function' || CORNERS.indexOf(corner) < 0) return;
      if (locked && corner !== 'br') return;
      var r = panelRect();
      var start = {
        pct: currentPct(),
        w: r ? r.width : 0,
        h: r ? r.height : 0,
        cap: widths && isNum(lastSection.overlay_width_px) ? lastSection.overlay_width_px : null
      };
      var d = {
        corner: corner, start: start, grip: ev.currentTarget, id: ev.pointerId,
        sx: ev.screenX, sy: ev.screenY, rect: r, base: null, last: null, sent: null
      };
      drag = d;
      try { d.grip.setPointerCapture(ev.pointerId); } catch (e) { /* the drag still follows moves over the grip */ }
      call('overlay_resize_begin', { corner: corner }).then(function (ans) {
        if (drag !== d) return;
        if (Array.isArray(ans) && ans.length === 2 && isNum(ans[0]) && isNum(ans[1])) d.base = ans;
        else finish(d);
      }, function () {
        if (drag === d) finish(d);
      });
    }

    function onMove(ev) {
      var d = drag;
      if (!d || ev.pointerId !== d.id) return;
      var dx = ev.screenX - d.sx;
      var dy = ev.screenY - d.sy;
      var next = ev.shiftKey && widths
        ? { pct: d.start.pct, width: widthOf(d.start, d.corner, dx) }
        : { pct: scaleOf(d.start, d.corner, dx, dy, limits), width: d.last ? d.last.width : null };
      if (d.last && d.last.pct === next.pct && d.last.width === next.width) return;
      d.last = next;
      over = { pct: next.pct, width: next.width, at: now() };
      redraw();
      follow(d);
      place();
    }

    function unchanged(d) {
      var o = d.last;
      if (!o || !d.base) return true;
      var startW = isNum(d.start.cap) ? d.start.cap : 0;
      return o.pct === d.start.pct && (o.width === null || o.width === startW);
    }

    function finish(d) {
      if (drag !== d) return;
      drag = null;
      try { d.grip.releasePointerCapture(d.id); } catch (e) { /* not captured */ }
      if (unchanged(d)) {
        over = null;
        redraw();
        return;
      }
      var width = d.last.width;
      if (width !== null) {
        var r = panelRect();
        width = settle(width, r ? Math.round(r.width / zoomOf()) : null);
      }
      over = { pct: d.last.pct, width: width, at: now() };
      redraw();
      follow(d);
      place();
      call('overlay_size_drop', { sizePct: over.pct, widthPx: width, moved: d.corner !== 'br' }).catch(function () {});
      win.setTimeout(typeof opts.refit === 'function' ? opts.refit : redraw, RESETTLE_MS);
    }

    function onUp(ev) {
      if (drag && ev.pointerId === drag.id) finish(drag);
    }

    function mount() {
      if (grips || !doc || !doc.body) return;
      grips = {};
      CORNERS.forEach(function (c) {
        var g = doc.createElement('div');
        g.className = 'ombrik-grip ombrik-grip-' + c + ' ombrik-grip-off';
        g.setAttribute('data-corner', c);
        g.setAttribute('data-noi18n', '');
        g.addEventListener('pointerdown', onDown);
        g.addEventListener('pointermove', onMove);
        g.addEventListener('pointerup', onUp);
        g.addEventListener('pointercancel', onUp);
        doc.body.appendChild(g);
        grips[c] = g;
      });
    }

    function unmount() {
      if (!grips) return;
      CORNERS.forEach(function (c) {
        var g = grips[c];
        if (g.parentNode) g.parentNode.removeChild(g);
      });
      grips = null;
    }

    function edit(on) {
      on = on === true;
      if (on === editing) return;
      editing = on;
      if (on) {
        mount();
        readLock();
        place();
        placeTimer = win.setInterval(place, PLACE_MS);
        lockTimer = win.setInterval(readLock, LOCK_MS);
      } else {
        if (drag) finish(drag);
        win.clearInterval(placeTimer);
        win.clearInterval(lockTimer);
        placeTimer = lockTimer = null;
        unmount();
      }
    }

    // The section the view builds from: the override laid over the saved one until the
    // saved settings show it, or it is too old.
    function apply(section) {
      lastSection = isObj(section) ? section : {};
      if (over && !drag && ((opts.saved || saved)(lastSection, over) || now() - over.at >= HOLD_MS)) over = null;
      return over ? (opts.override || override)(lastSection, over) : section;
    }

    return {
      edit: edit, apply: apply, place: place,
      busy: function () { return drag !== null; }
    };
  }

  var OmbrikOverlayResize = {
    CORNERS: CORNERS, HOLD_MS: HOLD_MS, MIN_W: MIN_W, MAX_W: MAX_W, GRIP: GRIP,
    create: create, pageRect: pageRect, scaleOf: scaleOf, widthOf: widthOf, settle: settle, override: override, saved: saved
  };

  root.OmbrikOverlayResize = OmbrikOverlayResize;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikOverlayResize;
})(typeof window !== 'undefined' ? window : globalThis);
