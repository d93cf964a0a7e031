// The glass behind an overlay's panel: the window's blur asked for the panel's rectangle
// (`overlay_glass`) while the theme's glass is on and the panel has a background, asked
// again while the window does not blur yet, and a denser background as the fallback
// look while it does not.
(function (root) {
  'use strict';

  var RETRIES = 8;
  var RETRY_MS = 1000;
  var RECHECK_MS = 4000;

  // [left, top, width, height, corner radius] of the panel, to a tenth of a pixel; the
  // corner is 12 px at zoom 1 unless the panel's own is given.
  function rects(panel, corner) {
    if (!panel || !panel.getBoundingClientRect) return null;
    var r = panel.getBoundingClientRect();
    if (!(r.width > 0 && r.height > 0)) return null;
    var z = parseFloat(panel.ownerDocument.defaultView.getComputedStyle(panel).zoom) || 1;
    var one = function (x) { return Math.round(x * 10) / 10; };
    return [one(r.left), one(r.top), one(r.width), one(r.height), one((corner > 0 ? corner : 12) * z)];
  }

  // One per overlay page: keeps `overlay_glass` in step with the view. rectsOf(panel)
  // gives the rectangles (the panel's own when absent); clock gives now(), setTimeout
  // and clearTimeout (the page's own when absent); `fallback` is the class the panel
  // wears while the glass is wanted but the window does not blur.
  function keeper(inv, rectsOf, clock, fallback) {
    var ck = clock || {
      now: function () { return Date.now(); },
      setTimeout: function (f, ms) { return setTimeout(f, ms); },
      clearTimeout: function (id) { clearTimeout(id); }
    };
    var key = null;
    var pair = null;
    var gen = 0;
    var blurring = false;
    var wanted = false;
    var lastAsk = 0;
    var retries = 0;
    var timer = null;
    var shown = null;

    function showFallback() {
      if (shown && shown.classList && fallback) shown.classList.toggle(fallback, wanted && !blurring);
    }

    function ask(fromChange) {
      var g = gen;
      var args = pair;
      lastAsk = ck.now();
      var answered = function (ok) {
        if (g !== gen) return;
        blurring = ok === true && args.on;
        showFallback();
        if (args.on && !blurring && fromChange && retries > 0) {
          retries -= 1;
          timer = ck.setTimeout(function () {
            timer = null;
            ask(true);
          }, RETRY_MS);
        }
      };
      Promise.resolve()
        .then(function () { return inv('overlay_glass', { on: args.on, rects: args.rects }); })
        .then(answered, function () { answered(false); });
    }

    return function keep(panel, view) {
      var v = view || {};
      shown = panel;
      wanted = v.visible !== false && v.show !== false && v.glass === true && !v.nobg;
      var list = [];
      if (wanted) list = typeof rectsOf === 'function' ? rectsOf(panel) || [] : [rects(panel)].filter(Boolean);
      var on = wanted && list.length > 0;
      showFallback();
      var k = JSON.stringify([on, list]);
      if (k === key) {
        if (on && timer === null && ck.now() - lastAsk >= RECHECK_MS) ask(false);
        return;
      }
      key = k;
      pair = { on: on, rects: list };
      gen += 1;
      if (timer !== null) ck.clearTimeout(timer);
      timer = null;
      retries = RETRIES;
      ask(true);
    };
  }

  var OmbrikGlass = { rects: rects, keeper: keeper, RETRIES: RETRIES, RETRY_MS: RETRY_MS, RECHECK_MS: RECHECK_MS };

  root.OmbrikGlass = OmbrikGlass;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikGlass;
})(typeof window !== 'undefined' ? window : globalThis);
