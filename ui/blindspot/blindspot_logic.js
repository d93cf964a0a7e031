// The Blind Spot as data: which cars are beside the driver's car (from the spotter's
// side word and the cars' lap fractions), the tracker that keeps each wall red, CLEAR
// or idle and which car is on which side, where a car's block sits on a wall, and the
// view the overlay, its preview and the stream boxes draw. Pure: loads outside a page.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var L = 4.6;                 // a car's length, metres
  var BESIDE_M = L + 0.5;
  var CLEARS = 3;              // clear readings in a row that turn a side off
  var CLEAR_HOLD_MS = 1000;
  var CLEAR_FADE_MS = 400;
  var BEHIND_MS = 17;          // blocks are drawn this far behind the newest sample
  var WIN_W = 1520;
  var WIN_H = 840;
  var GAP_MAX = 1320;
  var GAP_MIN = 100;
  var ROOM_SPARE = 24;
  var NO_SESSION = 'no iRacing session';
  var SIDES = ['left', 'right'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // Cars on each side by the spotter's word: 2 left, 3 right, 4 both, 5 two left, 6 two right.
  function countsOf(side) {
    return { left: side === 2 || side === 4 ? 1 : side === 5 ? 2 : 0, right: side === 3 || side === 4 ? 1 : side === 6 ? 2 : 0 };
  }

  // The cars within 5.1 m along the track of the driver's, nearest first: [{car, d}] with
  // d in metres, positive ahead.
  function candidates(sample) {
    var s = isObj(sample) ? sample : {};
    if (!isNum(s.trackM) || s.trackM <= 0 || !Array.isArray(s.cars)) return [];
    var mine = null;
    s.cars.forEach(function (c) { if (Array.isArray(c) && c[0] === s.me && isNum(c[1])) mine = c[1]; });
    if (mine === null) return [];
    var skip = Array.isArray(s.skip) ? s.skip : [];
    var out = [];
    s.cars.forEach(function (c) {
      if (!Array.isArray(c) || c[0] === s.me || c[2] === true || !isNum(c[1]) || skip.indexOf(c[0]) >= 0) return;
      var d = ((((c[1] - mine + 0.5) % 1) + 1) % 1 - 0.5) * s.trackM;
      if (Math.abs(d) <= BESIDE_M) out.push({ car: c[0], d: d });
    });
    return out.sort(function (a, b) { return Math.abs(a.d) - Math.abs(b.d) || a.car - b.car; });
  }

  // A feed frame as a spotter sample (the slow path while no spotter message comes).
  function sampleOfFrame(frame) {
    var f = isObj(frame) ? frame : {};
    var cars = [];
    var skip = [];
    (Array.isArray(f.cars) ? f.cars : []).forEach(function (c) {
      if (!isObj(c)) return;
      cars.push([c.idx, c.lap_dist_pct, c.pit_status === 'pit_road' || c.pit_status === 'pit_stall']);
      if (c.is_pace_car === true || (c.idx !== f.player_idx && c.pit_status !== 'track')) skip.push(c.idx);
    });
    return { t: f.t, side: f.spotter_side, me: f.player_idx, cars: cars, trackM: f.track_length_m, skip: skip };
  }

  // The block a car at d metres covers on a wall, as fractions of its height from the
  // top (ahead) down; null when it is off the wall.
  function blockSpan(d) {
    if (!isNum(d)) return null;
    var hi = Math.min(L, d + L / 2);
    var lo = Math.max(-L, d - L / 2);
    if (hi <= lo) return null;
    return { top: (L - hi) / (2 * L), bottom: (L - lo) / (2 * L) };
  }

  function tracker() {
    var trackM = null;
    var skip = [];
    var lastSide = 0;
    var sides = {};
    var prev = null;
    var cur = null;
    SIDES.forEach(function (k) { sides[k] = { on: false, clears: 0, count: 0, blocks: [], onAt: null, offAt: null, mem: {} }; });

    // What a spotter message lacks comes from the frames.
    function fromFrame(frame) {
      if (!Registry.live(frame)) return;
      var s = sampleOfFrame(frame);
      if (isNum(s.trackM)) trackM = s.trackM;
      skip = s.skip;
    }

    function remembered(side, car) { return Object.prototype.hasOwnProperty.call(sides[side].mem, car); }

    function step(sample, nowMs) {
      var s = Object.assign({}, sample);
      if (!isNum(s.trackM)) s.trackM = trackM;
      if (!Array.isArray(s.skip)) s.skip = skip;
      var side = isNum(s.side) ? s.side : 0;
      lastSide = side;
      var counts = countsOf(side);
      var cands = candidates(s);
      var near = {};
      cands.forEach(function (c) { near[c.car] = c.d; });
      SIDES.forEach(function (k) {
        Object.keys(sides[k].mem).forEach(function (car) { if (!Object.prototype.hasOwnProperty.call(near, car)) delete sides[k].mem[car]; });
      });
      var history = cands.some(function (c) { return remembered('left', c.car) || remembered('right', c.car); });
      var order = cands.some(function (c) { return remembered('right', c.car); }) &&
        !cands.some(function (c) { return remembered('left', c.car); }) ? ['right', 'left'] : ['left', 'right'];
      var taken = {};
      var adding = history || side !== 4;
      order.forEach(function (k) {
        var n = counts[k];
        var w = sides[k];
        if (n > 0) {
          var picks = cands.filter(function (c) { return remembered(k, c.car) && !taken[c.car]; }).slice(0, n);
          if (picks.length < n && adding) {
            cands.forEach(function (c) {
              if (picks.length >= n || taken[c.car] || remembered('left', c.car) || remembered('right', c.car)) return;
              if (picks.indexOf(c) < 0) picks.push(c);
            });
          }
          picks.forEach(function (c) {
            taken[c.car] = true;
            if (adding) w.mem[c.car] = true;
          });
          var blocks = picks.length ? picks.map(function (c, i) { return { car: c.car, d: c.d, second: i > 0 }; })
            : [{ car: null, d: 0, second: false }];
          if (!w.on) w.onAt = nowMs;
          w.on = true;
          w.clears = 0;
          w.count = n;
          w.blocks = blocks;
        } else if (w.on) {
          w.clears += 1;
          w.blocks = w.blocks.map(function (b) {
            return b.car !== null && Object.prototype.hasOwnProperty.call(near, b.car) ? { car: b.car, d: near[b.car], second: b.second } : b;
          });
          if (w.clears >= CLEARS) {
            w.on = false;
            w.offAt = nowMs;
            w.count = 0;
          }
        }
      });
      prev = cur;
      cur = { t: nowMs, blocks: { left: sides.left.blocks.slice(), right: sides.right.blocks.slice() } };
      return snapshot(nowMs);
    }

    // A block's d at now - 17 ms, between the last two samples, for the same car only.
    function blocksAt(k, nowMs) {
      var list = sides[k].blocks;
      if (!cur || !prev || cur.t <= prev.t) return list;
      var at = Math.min(cur.t, nowMs - BEHIND_MS);
      var f = Math.max(0, Math.min(1, (at - prev.t) / (cur.t - prev.t)));
      return list.map(function (b) {
        if (b.car === null) return b;
        var old = null;
        prev.blocks[k].forEach(function (p) { if (p.car === b.car) old = p; });
        var now = null;
        cur.blocks[k].forEach(function (p) { if (p.car === b.car) now = p; });
        if (!old || !now) return b;
        return { car: b.car, d: old.d + (now.d - old.d) * f, second: b.second };
      });
    }

    function snapshot(nowMs) {
      var out = {};
      SIDES.forEach(function (k) {
        var w = sides[k];
        if (w.on) {
          out[k] = { mode: 'red', count: w.count, blocks: blocksAt(k, nowMs), fade: 1, since: w.onAt };
        } else if (w.offAt !== null && nowMs - w.offAt < CLEAR_HOLD_MS + CLEAR_FADE_MS) {
          var age = nowMs - w.offAt;
          out[k] = { mode: 'clear', count: 0, blocks: [], fade: age <= CLEAR_HOLD_MS ? 1 : 1 - (age - CLEAR_HOLD_MS) / CLEAR_FADE_MS,
            since: w.offAt };
        } else {
          out[k] = { mode: 'idle', count: 0, blocks: [], fade: 0, since: w.offAt };
        }
      });
      var bothRed = out.left.mode === 'red' && out.right.mode === 'red';
      out.three = bothRed && (lastSide === 4 || (sides.left.blocks.length === 1 && sides.right.blocks.length === 1 &&
        out.left.count === 1 && out.right.count === 1 && sides.left.blocks[0].car !== null && sides.right.blocks[0].car !== null));
      out.side = lastSide;
      return out;
    }

    // Whether a car's block lies elsewhere in the newest sample than in the one before.
    function slides() {
      return SIDES.some(function (k) {
        return sides[k].on && cur.blocks[k].some(function (b) {
          return b.car !== null && prev.blocks[k].some(function (p) { return p.car === b.car && p.d !== b.d; });
        });
      });
    }

    // Whether a block moves between samples or a CLEAR fades: the picture animates then.
    // Samples come some 60 a second also while no car is beside; they move nothing.
    function moving(nowMs) {
      var snap = snapshot(nowMs);
      var fading = SIDES.some(function (k) { return snap[k].mode === 'clear'; });
      var sliding = !!(cur && prev && nowMs - BEHIND_MS < cur.t) && slides();
      return fading || sliding;
    }

    return { step: step, snapshot: snapshot, fromFrame: fromFrame, moving: moving };
  }

  // Whether two snapshots draw the same walls.
  function sameSnap(a, b) {
    if (!a || !b || a.three !== b.three || a.side !== b.side) return false;
    return SIDES.every(function (k) {
      var x = a[k];
      var y = b[k];
      return x.mode === y.mode && x.count === y.count && x.fade === y.fade && x.since === y.since &&
        x.blocks.length === y.blocks.length && x.blocks.every(function (p, i) {
          var q = y.blocks[i];
          return p.car === q.car && p.d === q.d && p.second === q.second;
        });
    });
  }

  // The gap drawn: capped so both walls and 24 px fit the room to the monitor's edge.
  function shownGap(st, room) {
    var gap = Math.min(GAP_MAX, st.bar_gap_px);
    if (isNum(room) && room > 0) gap = Math.min(gap, Math.round(room - st.bar_w - st.right_w - ROOM_SPARE));
    return Math.max(GAP_MIN, gap);
  }

  // The walls' boxes in the 1520 x 840 window, symmetric about its centre.
  function walls(st, gap) {
    var cx = WIN_W / 2;
    var cy = WIN_H / 2;
    return {
      left: { x: cx - gap / 2 - st.bar_w, y: cy - st.bar_h / 2 + st.left_dy, w: st.bar_w, h: st.bar_h },
      right: { x: cx + gap / 2, y: cy - st.right_h / 2 + st.right_dy, w: st.right_w, h: st.right_h }
    };
  }

  function myCar(frame) {
    var f = isObj(frame) ? frame : {};
    var list = Array.isArray(f.cars) ? f.cars : [];
    for (var i = 0; i < list.length; i++) if (isObj(list[i]) && list[i].idx === f.player_idx) return list[i];
    return null;
  }

  // ctx: sample (preview or move mode), frame, snap (the tracker's snapshot), room (CSS
  // px to the monitor's edge, null unknown), sharedBg (the theme's background opacity),
  // generalOpacity, editing.
  function compute(settings, ctx) {
    var st = isObj(settings) ? settings : {};
    var F = isObj(st.features) ? st.features : {};
    var c = isObj(ctx) ? ctx : {};
    var gap = shownGap(st, c.room);
    var bg = F.show_bg === false ? 0 : F.use_shared_bg_opacity && isNum(c.sharedBg) ? c.sharedBg : st.bg_opacity_pct;
    var view = {
      visible: false, why: '', opacity: (F.use_general_opacity !== false && isNum(c.generalOpacity) ? c.generalOpacity
        : isNum(st.opacity_pct) ? st.opacity_pct : 100) / 100,
      bg: isNum(bg) ? bg : 0, gap: gap, walls: walls(st, gap), editing: !!c.editing, sample: !!c.sample,
      chip: F.walls_chip !== false, arrows: F.walls_arrows !== false, clearFlash: F.clear_flash !== false,
      idleOutline: F.idle_outline !== false, snap: c.snap || null
    };
    if (F.visible === false) view.why = 'the Visible switch is off';
    else if (!c.sample) {
      var car = myCar(c.frame);
      if (!Registry.live(c.frame) || !car || car.is_pace_car === true) view.why = NO_SESSION;
      else view.why = Registry.carWhy(c.frame, F, true);
    }
    view.visible = !view.why;
    return view;
  }

  var BlindSpotLogic = {
    countsOf: countsOf, candidates: candidates, sampleOfFrame: sampleOfFrame, blockSpan: blockSpan, tracker: tracker, sameSnap: sameSnap,
    shownGap: shownGap, walls: walls, compute: compute, L: L, WIN_W: WIN_W, WIN_H: WIN_H, NO_SESSION: NO_SESSION,
    CLEAR_HOLD_MS: CLEAR_HOLD_MS, CLEAR_FADE_MS: CLEAR_FADE_MS
  };

  root.BlindSpotLogic = BlindSpotLogic;
  if (typeof module === 'object' && module.exports) module.exports = BlindSpotLogic;
})(typeof window !== 'undefined' ? window : globalThis);
