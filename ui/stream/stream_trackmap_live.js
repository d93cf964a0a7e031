// Track Map boxes of a stream page drawn at the display's rate: one persistent map per
// box id, re-attached by every page redraw (its canvases, cached base and eased turn
// stay), the cars placed from the core's 60 Hz car messages (the 10 Hz frames when those
// stop) a little behind the newest, and one animation loop for all of them.
(function (root) {
  'use strict';

  var DELAY_MS = 33;
  var CARRY_MS = 150;
  var CARS_GONE_MS = 250;
  var KEEP = 4;
  var NOISE = 0.02;
  var FORGET = 0.002;
  var STATS_MS = 10000;
  var STATS_KEEP = 600;
  var LOOP_MS = 33;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function wrap1(v) {
    var w = v - Math.floor(v);
    return w >= 1 ? 0 : w;
  }

  // A step along the lap taken modulo 1 into (-0.5, 0.5]: 0.99 to 0.01 is forward.
  function step(a, b) {
    var d = wrap1(b - a);
    return d > 0.5 ? d - 1 : d;
  }

  // The cars' recent places: at most 4 samples each, on the page's clock.
  function samples() {
    var lists = {};

    function add(idx, t, pct) {
      if (!isNum(t) || !isNum(pct)) return;
      var p = wrap1(pct);
      var l = lists[idx] || [];
      var last = l[l.length - 1];
      if (last && t <= last.t) return;
      if (last) {
        var d = step(last.p, p);
        if (d < 0 && d > -NOISE) return;
        // A real step back (a tow, a reset): the list starts again there.
        if (d < 0) l = [];
      }
      l = l.concat([{ t: t, p: p }]);
      lists[idx] = l.length > KEEP ? l.slice(l.length - KEEP) : l;
    }

    function at(idx, t) {
      var l = lists[idx];
      if (!l || !l.length) return null;
      var last = l[l.length - 1];
      if (t >= last.t) {
        if (l.length < 2) return last.p;
        var prev = l[l.length - 2];
        var speed = step(prev.p, last.p) / (last.t - prev.t);
        if (!(speed > 0)) return last.p;
        return wrap1(last.p + speed * Math.min(CARRY_MS, t - last.t));
      }
      if (t <= l[0].t) return l[0].p;
      for (var i = l.length - 1; i > 0; i--) {
        var a = l[i - 1];
        var b = l[i];
        if (t >= a.t) {
          var d = step(a.p, b.p);
          if (d < 0) return b.p;
          return wrap1(a.p + d * (t - a.t) / (b.t - a.t));
        }
      }
      return last.p;
    }

    return { add: add, at: at, lists: function () { return lists; } };
  }

  function pctl(list, q) {
    if (!list.length) return 0;
    var s = list.slice().sort(function (a, b) { return a - b; });
    return Math.round(s[Math.min(s.length - 1, Math.floor(q * s.length))] * 10) / 10;
  }

  function keep(list, v) {
    list.push(v);
    if (list.length > STATS_KEEP) list.shift();
  }

  // env: render (TrackMapRender), frames (OmbrikPause.frames), feed (with onCars), page
  // (its name), ratio () -> pixel ratio, note (msg; absent outside the overlay window),
  // now, paused (), timer () -> a fine clock in ms for the drawing times (now when absent:
  // whole milliseconds cannot tell a 3.1 ms draw from a 4.9 ms one).
  function create(env) {
    var e = env || {};
    var now = e.now || function () { return Date.now(); };
    var timer = e.timer || now;
    var cars = samples();
    var offset = null;
    var carsAt = -Infinity;
    var fallbackFrom = null;
    var fallbackMs = 0;
    var maps = {};
    var seen = {};
    var loop = null;
    var st = { frames: 0, ft: [], raf: [], cars: [], over50: 0, base: 0, hostNew: 0, lastRaf: null, lastCar: null };
    var statsAt = now();

    // A message's time on the page clock: the smallest lag seen, slowly forgotten.
    function clockOf(msg, arrival) {
      if (!isNum(msg.t)) return arrival;
      var lag = arrival - msg.t * 1000;
      if (offset === null || lag < offset) offset = lag;
      else offset += (lag - offset) * FORGET;
      return msg.t * 1000 + offset;
    }

    function onCars(msg) {
      if (!isObj(msg) || !Array.isArray(msg.cars)) return;
      var arrival = now();
      if (st.lastCar !== null) {
        var gap = arrival - st.lastCar;
        keep(st.cars, gap);
        if (gap > 50) st.over50++;
      }
      st.lastCar = arrival;
      carsAt = arrival;
      var t = clockOf(msg, arrival);
      msg.cars.forEach(function (c) { if (Array.isArray(c)) cars.add(c[0], t, c[1]); });
    }

    if (e.feed && typeof e.feed.onCars === 'function') e.feed.onCars(onCars);

    // A 10 Hz frame: its places count only while no car message came for 250 ms.
    function frame(f) {
      var t = now();
      if (t - carsAt < CARS_GONE_MS) {
        if (fallbackFrom !== null) fallbackMs += t - fallbackFrom;
        fallbackFrom = null;
        return;
      }
      if (fallbackFrom === null) fallbackFrom = t;
      if (!isObj(f) || !Array.isArray(f.cars)) return;
      f.cars.forEach(function (c) { if (isObj(c)) cars.add(c.idx, t, c.lap_dist_pct); });
    }

    function pos(t) { return function (car) { return cars.at(car.idx, t); }; }

    function drawOne(m, t) {
      var a = timer();
      var R = e.render;
      var before = R.labelStats ? R.labelStats(m.el).baseDraws : 0;
      R.draw(m.doc, m.el, m.view.v, { colors: m.view.colors, now: t, pos: pos(t - DELAY_MS), size: m.size,
        ratio: m.ratio, cacheBase: true, bare: true });
      if (R.labelStats) st.base += R.labelStats(m.el).baseDraws - before;
      keep(st.ft, timer() - a);
    }

    function tickAll() {
      var t = now();
      if (st.lastRaf !== null) keep(st.raf, t - st.lastRaf);
      st.lastRaf = t;
      st.frames++;
      Object.keys(maps).forEach(function (k) {
        var m = maps[k];
        var a = timer();
        if (e.render.tick(m.el, t, pos(t - DELAY_MS), m.view.v)) keep(st.ft, timer() - a);
      });
      if (t - statsAt >= STATS_MS) report(t);
    }

    function report(t) {
      statsAt = t;
      if (typeof e.note !== 'function') return;
      var fb = fallbackMs + (fallbackFrom !== null ? t - fallbackFrom : 0);
      e.note('stream_trackmap_stats page=' + (e.page || '') + ' frames=' + st.frames + ' ft_p50=' + pctl(st.ft, 0.5) +
        ' ft_p95=' + pctl(st.ft, 0.95) + ' ft_max=' + pctl(st.ft, 1) + ' raf_p50=' + pctl(st.raf, 0.5) +
        ' raf_p95=' + pctl(st.raf, 0.95) + ' cars_p50=' + pctl(st.cars, 0.5) + ' cars_p95=' + pctl(st.cars, 0.95) +
        ' cars_max=' + pctl(st.cars, 1) + ' cars_over50=' + st.over50 + ' fallback_s=' + Math.round(fb / 100) / 10 +
        ' base_renders=' + st.base + ' host_new=' + st.hostNew);
    }

    function running() { return Object.keys(maps).length > 0 && !(e.paused && e.paused()); }

    function kick() {
      if (!loop && typeof e.frames === 'function') loop = e.frames(tickAll, running, LOOP_MS, LOOP_MS);
      else if (loop && loop.kick) loop.kick();
    }

    // The box's persistent map put in the new box body, drawn at the body's real size.
    function attach(doc, body, slot, view, size, ratio) {
      var m = maps[slot];
      if (!m || m.doc !== doc) {
        m = maps[slot] = { doc: doc, el: doc.createElement('div') };
        m.el.className = 'cbx-map';
        st.hostNew++;
      }
      m.view = view;
      m.size = isObj(size) && size.w > 0 && size.h > 0 ? { w: Math.round(size.w), h: Math.round(size.h) } : m.size || null;
      m.ratio = isNum(ratio) && ratio > 0 ? ratio : typeof e.ratio === 'function' ? e.ratio() : 1;
      body.appendChild(m.el);
      seen[slot] = true;
      drawOne(m, now());
      kick();
      return m.el;
    }

    function resize(slot, w, h) {
      var m = maps[slot];
      if (!m || !(w > 0 && h > 0)) return;
      if (m.size && m.size.w === Math.round(w) && m.size.h === Math.round(h)) return;
      m.size = { w: Math.round(w), h: Math.round(h) };
      drawOne(m, now());
    }

    // After a page redraw: maps whose box was not drawn this time are gone.
    function sweep() {
      Object.keys(maps).forEach(function (k) { if (!seen[k]) delete maps[k]; });
      seen = {};
    }

    return {
      frame: frame, attach: attach, sweep: sweep, resize: resize, running: running, pos: function (idx, t) { return cars.at(idx, t); },
      stats: function () { return { frames: st.frames, maps: Object.keys(maps).length, hostNew: st.hostNew }; },
      stop: function () { if (loop && loop.stop) loop.stop(); loop = null; }
    };
  }

  var OmbrikStreamMap = { create: create, samples: samples, step: step, DELAY_MS: DELAY_MS, CARRY_MS: CARRY_MS,
    CARS_GONE_MS: CARS_GONE_MS };

  root.OmbrikStreamMap = OmbrikStreamMap;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikStreamMap;
})(typeof window !== 'undefined' ? window : globalThis);
