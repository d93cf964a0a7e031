// The Track Map's arithmetic, with no document, clock or socket: the outline and its
// circle stand-in, the pit lane the short way round, turns and their label places, car
// labels and leaders, what a stop costs and where the driver would rejoin, the traffic
// there, smooth car places between the core's samples, heading up, and `compute`, which
// turns a frame, the section and the core's track state into the view that is drawn.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');

  var N = 256;
  var LAP_MIN_S = 10;
  var LAP_MAX_S = 1200;
  var USABLE_SHARE = 0.95;
  var DEFAULT_EXTRA_S = 8;
  var PACE_MAX = 0.2;
  var SESSION_NET_MIN_S = 3;
  var SESSION_NET_MAX_S = 300;
  var REF_POINTS = 101;
  var TRAFFIC_SHOWN = 6;
  var SAMPLES = 3;
  var AHEAD_MS = 150;
  var SAMPLE_GAP_MS = 1000;
  var HEADING_SPAN = 0.004;
  var TURN_TAU_MS = 260;
  var TURN_MAX_DEG_S = 300;
  var TURN_MIN_DEG = 0.03;
  var TURN_JUMP_MS = 1500;
  var TURN_STEP_DEG = 0.2;
  var CURVE_MIN = 0.55;
  var TURN_SPACING = 12;
  var TURN_NAME_MAX = 24;
  var OFF_WORLD = ['garage', 'not_in_world', 'out'];
  var NOT_RACING = ['pit_road', 'pit_stall', 'garage', 'not_in_world', 'out', 'tow'];
  var HEX_RE = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;
  var NO_SESSION = 'no iRacing session yet: nothing is drawn until a session starts';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pos(v) { return isNum(v) && v > 0 ? v : null; }
  function round1(v) { return Math.round(v * 10) / 10; }

  var CIRCLE = (function () {
    var pts = [];
    for (var i = 0; i < N; i++) {
      var t = i / N * 2 * Math.PI;
      pts.push([0.5 + 0.5 * Math.sin(t), 0.5 - 0.5 * Math.cos(t)]);
    }
    return pts;
  })();

  function wrap1(v) {
    var w = v - Math.floor(v);
    return w >= 1 ? 0 : w;
  }

  // The signed difference b - a taken the short way round the lap, in -0.5..0.5.
  function lapDiff(a, b) {
    var d = wrap1(b - a);
    return d > 0.5 ? d - 1 : d;
  }

  // The outline point at a lap fraction: linear between the two points around it.
  function at(pts, pct) {
    var n = pts.length;
    var f = wrap1(pct) * n;
    var i = Math.floor(f) % n;
    var j = (i + 1) % n;
    var t = f - Math.floor(f);
    return [pts[i][0] + (pts[j][0] - pts[i][0]) * t, pts[i][1] + (pts[j][1] - pts[i][1]) * t];
  }

  // The turn of `rot` for many points: its sine and cosine worked out once.
  function turner(deg, z, c) {
    var a = (isNum(deg) ? deg : 0) * Math.PI / 180;
    var k = isNum(z) ? z : 1;
    var cx = Array.isArray(c) && isNum(c[0]) ? c[0] : 0;
    var cy = Array.isArray(c) && isNum(c[1]) ? c[1] : 0;
    var cos = Math.cos(a);
    var sin = Math.sin(a);
    return function (p) {
      var dx = p[0] - 0.5;
      var dy = p[1] - 0.5;
      return [0.5 + (dx * cos - dy * sin) * k + cx, 0.5 + (dx * sin + dy * cos) * k + cy];
    };
  }

  // A point turned about the middle by `deg`, scaled by `z` and shifted by `c` ([x, y]).
  function rot(p, deg, z, c) { return turner(deg, z, c)(p); }

  function inLap(v) { return v >= 0 && v <= 1 ? v : wrap1(v); }

  // The pit lane from entry to exit, always the short way round: {in, out, span}.
  function pitArc(pit) {
    if (!isObj(pit) || !isNum(pit.in) || !isNum(pit.out)) return null;
    var a = inLap(pit.in);
    var b = inLap(pit.out);
    if (wrap1(b - a) > 0.5) {
      var t = a;
      a = b;
      b = t;
    }
    return { in: a, out: b, span: wrap1(b - a) };
  }

  function within(arc, pct) { return !!arc && wrap1(pct - arc.in) <= arc.span; }

  function dirDeg(pts, pct) {
    var a = at(pts, pct - HEADING_SPAN);
    var b = at(pts, pct + HEADING_SPAN);
    return Math.atan2(b[1] - a[1], b[0] - a[0]) * 180 / Math.PI;
  }

  // The map rotation that has the road at `pct` pointing up.
  function headingUp(pts, pct) { return -90 - dirDeg(pts, pct); }

  function angleDiff(from, to) {
    var d = (to - from) % 360;
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
  }

  function step02(v) { return Math.round(v / TURN_STEP_DEG) * TURN_STEP_DEG; }

  // The map's angle one frame on: eased toward the target, at most 300 degrees a second;
  // straight there with no angle yet or after a long gap.
  function turnToward(cur, target, dtMs) {
    if (!isNum(target)) return isNum(cur) ? cur : 0;
    if (!isNum(cur) || !isNum(dtMs) || dtMs > TURN_JUMP_MS) return step02(target);
    var d = angleDiff(cur, target);
    if (Math.abs(d) < TURN_MIN_DEG) return cur;
    var dt = Math.max(0, dtMs);
    var move = d * (1 - Math.exp(-dt / TURN_TAU_MS));
    var most = TURN_MAX_DEG_S * dt / 1000;
    if (Math.abs(move) > most) move = move < 0 ? -most : most;
    return step02(cur + move);
  }

  // How much smaller a turning map is drawn so that no part of it leaves the panel.
  function turnFit(pts) {
    var far = 0;
    (pts || []).forEach(function (p) { far = Math.max(far, Math.hypot(p[0] - 0.5, p[1] - 0.5)); });
    return far > 0.5 + 1e-9 ? 0.5 / far : 1;
  }

  // ---- turns ----

  function wrapPi(a) {
    while (a > Math.PI) a -= 2 * Math.PI;
    while (a <= -Math.PI) a += 2 * Math.PI;
    return a;
  }

  function detectTurns(pts) {
    var n = Array.isArray(pts) ? pts.length : 0;
    if (n < 16) return [];
    var heading = [];
    for (var i = 0; i < n; i++) {
      var a = pts[i];
      var b = pts[(i + 1) % n];
      heading.push(Math.atan2(b[1] - a[1], b[0] - a[0]));
    }
    // The road's turn at each point: from the segment before it to the one after.
    var bend = heading.map(function (h, k) { return wrapPi(h - heading[(k - 1 + n) % n]); });
    // The curvature at a point: the turn over the 8 segments from 4 points before it to 4
    // after, so the 7 points inside them.
    var curv = [];
    for (var p = 0; p < n; p++) {
      var s = 0;
      for (var k = p - 3; k <= p + 3; k++) s += bend[((k % n) + n) % n];
      curv.push(s);
    }
    var peaks = [];
    for (var q = 0; q < n; q++) {
      var c = Math.abs(curv[q]);
      if (c < CURVE_MIN) continue;
      var top = true;
      for (var m = -4; m <= 4 && top; m++) if (m !== 0 && Math.abs(curv[((q + m) % n + n) % n]) > c) top = false;
      if (top) peaks.push(q);
    }
    // A sharp corner has equal curvature on all 7 points round it: the one that turns most
    // itself is the corner.
    peaks.sort(function (x, y) {
      return Math.abs(curv[y]) - Math.abs(curv[x]) || Math.abs(bend[y]) - Math.abs(bend[x]) || x - y;
    });
    var kept = [];
    peaks.forEach(function (q) {
      var near = kept.some(function (k2) {
        var d = Math.abs(q - k2);
        return Math.min(d, n - d) <= TURN_SPACING;
      });
      if (!near) kept.push(q);
    });
    kept.sort(function (x, y) { return x - y; });
    return kept.map(function (q, i2) { return { n: i2 + 1, pct: q / n, curv: curv[q] }; });
  }

  // A turn's text: its name for this track when names are asked for and known, else T<n>.
  function turnText(turn, mode, names, key) {
    if (mode === 'names' && isObj(names) && typeof key === 'string' && isObj(names[key])) {
      var name = names[key][String(turn.n)];
      if (typeof name === 'string' && name.trim()) return Array.from(name.trim()).slice(0, TURN_NAME_MAX).join('');
    }
    return 'T' + turn.n;
  }

  function distToBox(p, b) {
    var dx = Math.max(b.x0 - p[0], 0, p[0] - b.x1);
    var dy = Math.max(b.y0 - p[1], 0, p[1] - b.y1);
    return Math.hypot(dx, dy);
  }

  var ALONG = [0, 10, -10, 20, -20, 32, -32];

  // Label places for the turns on a drawn map. P: the outline in panel pixels; o: width,
  // height, trackW, outlineW (px), carR (the larger car radius, px), pit (the pit lane's
  // points in px), size(turn) -> {w, h} of its label box. Answers one entry per turn:
  // {n, dx, dy, w, h} (the label's middle from the corner point) or null for no room.
  function placeTurns(turns, P, o) {
    var opt = isObj(o) ? o : {};
    var W = opt.width;
    var H = opt.height;
    var clear = opt.trackW / 2 + opt.outlineW / 2 + opt.carR + 3;
    var pitClear = opt.carR + 3;
    var pit = Array.isArray(opt.pit) ? opt.pit : [];
    var placed = [];
    return (turns || []).map(function (t) {
      var box = opt.size(t);
      var p = at(P, t.pct);
      var a = at(P, t.pct - HEADING_SPAN);
      var b = at(P, t.pct + HEADING_SPAN);
      var len = Math.hypot(b[0] - a[0], b[1] - a[1]) || 1;
      var tx = (b[0] - a[0]) / len;
      var ty = (b[1] - a[1]) / len;
      // The inside of the corner is where the road turns to.
      var sign = t.curv < 0 ? -1 : 1;
      var sides = [[ty * sign, -tx * sign], [-ty * sign, tx * sign]];
      function fits(cx, cy) {
        var r = { x0: cx - box.w / 2, x1: cx + box.w / 2, y0: cy - box.h / 2, y1: cy + box.h / 2 };
        if (r.x0 < 2 || r.y0 < 2 || r.x1 > W - 2 || r.y1 > H - 2) return null;
        for (var i = 0; i < P.length; i += 2) if (distToBox(P[i], r) < clear) return null;
        for (var j = 0; j < pit.length; j++) if (distToBox(pit[j], r) < pitClear) return null;
        for (var k = 0; k < placed.length; k++) {
          var q = placed[k];
          if (r.x0 < q.x1 + 3 && r.x1 > q.x0 - 3 && r.y0 < q.y1 + 2 && r.y1 > q.y0 - 2) return null;
        }
        return r;
      }
      for (var d = clear + box.h / 2; d < clear + 46; d += 3) {
        for (var s = 0; s < 2; s++) {
          for (var m = 0; m < ALONG.length; m++) {
            var cx = p[0] + sides[s][0] * d + tx * ALONG[m];
            var cy = p[1] + sides[s][1] * d + ty * ALONG[m];
            var r = fits(cx, cy);
            if (r) {
              placed.push(r);
              return { n: t.n, dx: cx - p[0], dy: cy - p[1], w: box.w, h: box.h };
            }
          }
        }
      }
      return null;
    });
  }

  // ---- cars ----

  function initials(name) {
    if (typeof name !== 'string') return '';
    var words = name.replace(/[^\p{L}\p{N} '\-]/gu, '').split(' ').filter(function (w) { return w !== ''; });
    if (!words.length) return '';
    var first = Array.from(words[0])[0];
    var out = words.length > 1 ? first + Array.from(words[words.length - 1])[0] : first;
    return out.toUpperCase();
  }

  function labelOf(c, mode) {
    var car = isObj(c) ? c : {};
    if (mode === 'position') return isNum(car.position) && car.position > 0 ? String(car.position) : '';
    if (mode === 'initials') return initials(car.name);
    var num = car.number === null || car.number === undefined ? '' : String(car.number);
    return Array.from(num.replace(/^#/, '')).slice(0, 4).join('');
  }

  // idx -> 'overall' or 'class': the race leader and, in a multiclass map, each class
  // leader; never the driver and never a car in the pits.
  function leaders(cars, meIdx, multi) {
    var out = {};
    (cars || []).forEach(function (c) {
      if (!isObj(c) || c.idx === meIdx || c.inPit) return;
      if (c.position === 1) out[c.idx] = 'overall';
      else if (multi && c.class_position === 1) out[c.idx] = 'class';
    });
    return out;
  }

  // ---- what a stop costs ----

  // o: arc (pitArc), trackM, limitMs, lapS, typed (manual seconds), pl (the state's
  // pitloss). {total, net, source, lane, laneM, pace} or null.
  function pitLoss(o) {
    var x = isObj(o) ? o : {};
    var pl = isObj(x.pl) ? x.pl : {};
    var lane = x.arc ? x.arc.span : null;
    var trackM = pos(x.trackM);
    var laneM = lane !== null && trackM ? lane * trackM : null;
    var atLimit = laneM !== null && pos(x.limitMs) ? laneM / x.limitMs : pos(pl.min_s);
    var pace = isNum(pl.rate_pct_s) && pl.rate_pct_s > 0 && pl.rate_pct_s <= PACE_MAX ? pl.rate_pct_s : null;
    var lapS = pos(x.lapS);
    function usable(t) { return isNum(t) && t > 0 && (atLimit === null || t >= USABLE_SHARE * atLimit); }
    function answer(total, net, source) {
      return { total: round1(total), net: Math.max(0, net), source: source, lane: lane, laneM: laneM, pace: pace };
    }
    var typed = pos(x.typed);
    if (typed) return finish(typed, 'typed');
    var sNet = pl.session_net_s;
    if (isNum(sNet) && sNet >= SESSION_NET_MIN_S && sNet <= SESSION_NET_MAX_S && lane !== null) {
      var total = usable(pl.session_s) ? pl.session_s : sNet + (pace ? lane / pace : 0);
      return answer(total, sNet, 'session');
    }
    if (usable(pl.session_s)) return finish(pl.session_s, 'session');
    if (usable(pl.typical_s)) return finish(pl.typical_s, 'learned');
    if (usable(pl.field_s)) return finish(pl.field_s, 'field');
    if (atLimit !== null) return finish(atLimit + DEFAULT_EXTRA_S, 'default');
    return null;

    function finish(t, source) {
      if (lane === null && source !== 'typed') return null;
      var tot = round1(t);
      var racing = lane !== null && pace ? lane / pace : laneM !== null && lapS ? laneM / (trackM / lapS) : 0;
      return answer(tot, tot - racing, source);
    }
  }

  // A clean lap's timing: 101 strictly increasing times from 0, the last a lap time.
  function refOk(ref) {
    if (!Array.isArray(ref) || ref.length !== REF_POINTS || ref[0] !== 0) return false;
    for (var i = 1; i < ref.length; i++) if (!isNum(ref[i]) || ref[i] <= ref[i - 1]) return false;
    return ref[100] >= LAP_MIN_S && ref[100] <= LAP_MAX_S;
  }

  function refAt(ref, pct) {
    var f = wrap1(pct) * 100;
    var i = Math.min(99, Math.floor(f));
    return ref[i] + (ref[i + 1] - ref[i]) * (f - i);
  }

  // The lap fraction at a time into the reference lap.
  function refBack(ref, t) {
    var lap = ref[100];
    var s = t - Math.floor(t / lap) * lap;
    var lo = 0;
    var hi = 100;
    while (hi - lo > 1) {
      var mid = (lo + hi) >> 1;
      if (ref[mid] <= s) lo = mid;
      else hi = mid;
    }
    return wrap1((lo + (s - ref[lo]) / (ref[hi] - ref[lo])) / 100);
  }

  // Where the driver would rejoin: `loss` is the pitLoss answer (or the net seconds).
  function ghostPct(myPct, loss, lapS, ref) {
    var net = isObj(loss) ? loss.net : loss;
    var pace = isObj(loss) ? loss.pace : null;
    if (!isNum(myPct) || !isNum(net)) return null;
    if (refOk(ref)) return refBack(ref, refAt(ref, myPct) - net);
    if (pos(pace)) return wrap1(myPct - net * pace);
    if (pos(lapS)) return wrap1(myPct - net / lapS);
    return null;
  }

  // The stretch a stop costs, from the ghost forward to the driver: one or two ranges.
  function lossSpan(ghost, me) {
    if (!isNum(ghost) || !isNum(me)) return [];
    return ghost <= me ? [[ghost, me]] : [[ghost, 1], [0, me]];
  }

  function racing(c, meIdx) {
    return isObj(c) && c.idx !== meIdx && c.is_pace_car !== true && c.on_pit_road !== true &&
      NOT_RACING.indexOf(c.pit_status) < 0 && isNum(c.pct);
  }

  // The cars strictly inside the stretch, nearest to the driver first, with their gaps.
  function lossTraffic(cars, ghost, me, meIdx, pace, lapS) {
    var stretch = wrap1(me - ghost);
    var out = [];
    (cars || []).forEach(function (c) {
      if (!racing(c, meIdx)) return;
      var behind = wrap1(me - c.pct);
      if (behind <= 0 || behind >= stretch) return;
      var gap = pos(pace) ? behind / pace : pos(lapS) ? behind * lapS : null;
      out.push({ idx: c.idx, number: labelOf(c, 'number'), gap: gap === null ? null : round1(gap), behind: behind });
    });
    out.sort(function (a, b) { return a.behind - b.behind; });
    return out.map(function (t) { return { idx: t.idx, number: t.number, gap: t.gap }; });
  }

  // The nearest racing car ahead of the ghost and the nearest behind it.
  function rejoinMarks(cars, ghost, meIdx) {
    var ahead = null;
    var behind = null;
    (cars || []).forEach(function (c) {
      if (!racing(c, meIdx)) return;
      var a = wrap1(c.pct - ghost);
      var b = wrap1(ghost - c.pct);
      if (a > 0 && (!ahead || a < ahead.d)) ahead = { idx: c.idx, pct: c.pct, d: a };
      if (b > 0 && (!behind || b < behind.d)) behind = { idx: c.idx, pct: c.pct, d: b };
    });
    var out = [];
    if (ahead) out.push({ idx: ahead.idx, pct: ahead.pct, side: 'ahead' });
    if (behind && (!ahead || behind.idx !== ahead.idx)) out.push({ idx: behind.idx, pct: behind.pct, side: 'behind' });
    return out;
  }

  var LOSS_WORDS = {
    en: { clear: 'clear', traffic: 'traffic', car: 'car', cars: 'cars' },
    es: { clear: 'despejado', traffic: 'tráfico', car: 'auto', cars: 'autos' }
  };

  function lossLabel(totalS, count, lang) {
    var w = LOSS_WORDS[lang] || LOSS_WORDS.en;
    var n = isNum(count) ? count : 0;
    var tail = n > 0 ? w.traffic + ': ' + n + ' ' + (n === 1 ? w.car : w.cars) : w.clear;
    return 'PIT +' + round1(totalS).toFixed(1) + ' s \u00B7 ' + tail;
  }

  // ---- smooth cars ----

  // The car's samples with a new one: an unchanged place adds nothing; the newest 3 kept.
  function addSample(list, atMs, pct) {
    var l = Array.isArray(list) ? list : [];
    if (!isNum(atMs) || !isNum(pct)) return l;
    if (l.length && l[l.length - 1].pct === pct) return l;
    var out = l.concat([{ at: atMs, pct: pct }]);
    return out.length > SAMPLES ? out.slice(out.length - SAMPLES) : out;
  }

  function interp(list, now) {
    if (!Array.isArray(list) || !list.length) return null;
    var b = list[list.length - 1];
    if (list.length === 1) return b.pct;
    var a = list[list.length - 2];
    var dt = b.at - a.at;
    var d = lapDiff(a.pct, b.pct);
    if (!(dt > 0) || dt > SAMPLE_GAP_MS || d < 0) return b.pct;
    var ahead = Math.max(0, Math.min(AHEAD_MS, now - b.at));
    return wrap1(b.pct + d / dt * ahead);
  }

  // ---- the view ----

  function sizes(st, o) {
    var F = st.features;
    var size = F.use_general_size !== false && isNum(o.generalSize) ? o.generalSize : st.size_pct;
    var op = F.use_general_opacity !== false && isNum(o.generalOpacity) ? o.generalOpacity : st.opacity_pct;
    return { scale: Math.round(size) / 100, opacity: Math.round(op) / 100 };
  }

  function lapTimeOf(me, frame) {
    var fuel = isObj(frame.fuel) ? frame.fuel : {};
    var list = [me.last_lap_s, me.best_lap_s, fuel.my_lap_s];
    for (var i = 0; i < list.length; i++) if (isNum(list[i]) && list[i] >= LAP_MIN_S && list[i] <= LAP_MAX_S) return list[i];
    return null;
  }

  function sectorsOf(list) {
    return Array.isArray(list) ? list.filter(function (v) { return isNum(v) && v > 0 && v < 1; }) : [];
  }

  function carColor(car, slot, theme) {
    var token = slot !== null ? Tokens.slotToken(slot) : '';
    var own = isObj(theme.own) ? theme.own : {};
    var colors = isObj(theme.colors) ? theme.colors : {};
    if (token && own[token] && colors[token]) return colors[token];
    if (typeof car.class_color === 'string' && HEX_RE.test(car.class_color.trim())) return car.class_color.trim();
    return token && colors[token] ? colors[token] : '';
  }

  // opts: track (the core's state), names (turn names by track key), sample (draw the
  // frame as a sample: no When-to-show), logo (the picture's data URL), theme ({lang,
  // textScale, generalSize, generalOpacity, colors, own}).
  function compute(fr, st, opts) {
    var o = isObj(opts) ? opts : {};
    var th = isObj(o.theme) ? o.theme : {};
    var F = st.features;
    var sz = sizes(st, th);
    var state = isObj(o.track) && o.track.ok !== false ? o.track : null;
    var outline = state && isObj(state.outline) ? state.outline : {};
    var learned = Array.isArray(outline.pts) && outline.pts.length === N && outline.pts.every(function (p) {
      return Array.isArray(p) && isNum(p[0]) && isNum(p[1]);
    });
    var frame = isObj(fr) ? fr : null;
    var view = {
      visible: true, why: '', scale: sz.scale, opacity: sz.opacity, textScale: isNum(th.textScale) ? th.textScale : 1,
      F: F, rotation: st.rotation_deg, zoom: st.zoom_pct / 100, trackW: st.track_width_pct / 100,
      outlineW: st.outline_width_pct / 100, dot: st.dot_size_pct / 100, meSize: st.my_car_size_pct / st.dot_size_pct,
      meAbs: st.my_car_size_pct / 100, labelSize: st.label_size_pct / 100, marker: st.marker, labels: st.labels,
      logo: st.marker === 'logo' && typeof o.logo === 'string' && o.logo ? o.logo : null,
      turnLabels: st.turn_labels, turnSize: st.turn_label_size_pct / 100, turnOpacity: st.turn_label_opacity_pct / 100,
      cars: [], me: null, ghost: null, pit: state ? pitArc(state.pit) : null,
      sectors: sectorsOf(frame && frame.sectors).length ? sectorsOf(frame.sectors) : sectorsOf(outline.sectors),
      turns: [], outline: learned ? outline.pts : CIRCLE, learned: learned,
      multi: false, trackKey: state && typeof state.key === 'string' && state.key ? state.key
        : frame && frame.track_id !== undefined && frame.track_id !== null ? String(frame.track_id) : ''
    };
    if (learned && st.turn_labels !== 'off') {
      view.turns = detectTurns(view.outline).map(function (t) {
        return { n: t.n, pct: t.pct, curv: t.curv, text: turnText(t, st.turn_labels, o.names, view.trackKey) };
      });
    }
    if (!o.sample) {
      var why = Registry.whenWhy(frame, F, { car: true });
      if (why) {
        view.visible = false;
        view.why = why;
        return view;
      }
    }
    if (!frame || !Array.isArray(frame.cars)) {
      if (!o.sample) {
        view.visible = false;
        view.why = NO_SESSION;
      }
      return view;
    }

    var slots = Cell.classSlots(frame.cars);
    view.multi = slots.length > 1 && F.class_colors === true;
    var meIdx = frame.player_idx;
    frame.cars.forEach(function (car) {
      if (!isObj(car) || !isNum(car.lap_dist_pct) || car.is_pace_car === true || OFF_WORLD.indexOf(car.pit_status) >= 0) return;
      var key = Cell.classKeyOf(car);
      var slot = null;
      slots.forEach(function (s) { if (s.key === key) slot = s.slot; });
      var c = {
        idx: car.idx, pct: wrap1(car.lap_dist_pct),
        inPit: car.on_pit_road === true || car.pit_status === 'pit_road' || car.pit_status === 'pit_stall',
        you: car.idx === meIdx, slot: slot, classColor: carColor(car, slot, th), classKey: key,
        position: car.position, class_position: car.class_position, label: labelOf(car, st.labels), leader: '', fade: false,
        number: car.number, name: car.name, pit_status: car.pit_status, on_pit_road: car.on_pit_road === true,
        last_lap_s: car.last_lap_s, best_lap_s: car.best_lap_s
      };
      view.cars.push(c);
      if (c.you) view.me = c;
    });
    if (F.leader_halo) {
      var lead = leaders(view.cars, meIdx, view.multi);
      view.cars.forEach(function (c) { c.leader = lead[c.idx] || ''; });
    }
    if (F.fade_other_classes && view.me) {
      view.cars.forEach(function (c) { c.fade = !c.you && c.classKey !== view.me.classKey; });
    }

    var me = view.me;
    if (F.pit_predict && me && !me.inPit) {
      var lapS = lapTimeOf(me, frame);
      var pl = state && isObj(state.pitloss) ? state.pitloss : {};
      var loss = pitLoss({
        arc: view.pit, trackM: frame.track_length_m, limitMs: frame.pit_limit_ms, lapS: lapS,
        typed: st.pit_loss_mode === 'manual' ? st.pit_loss_s : 0, pl: pl
      });
      var g = loss ? ghostPct(me.pct, loss, lapS, pl.ref_lap) : null;
      if (g !== null) {
        var traffic = lossTraffic(view.cars, g, me.pct, meIdx, loss.pace, lapS);
        view.ghost = {
          pct: g, loss: loss.net, lapS: lapS, totalS: loss.total, count: traffic.length, clear: traffic.length === 0,
          source: loss.source, span: F.pit_loss_stretch ? lossSpan(g, me.pct) : [],
          label: F.pit_loss_label ? lossLabel(loss.total, traffic.length, th.lang) : '',
          traffic: F.pit_loss_cars ? traffic.slice(0, TRAFFIC_SHOWN) : [],
          more: F.pit_loss_cars ? Math.max(0, traffic.length - TRAFFIC_SHOWN) : 0,
          marks: F.pit_loss_cars ? rejoinMarks(view.cars, g, meIdx) : []
        };
      }
    }
    return view;
  }

  var TrackMapLogic = {
    N: N, CIRCLE: CIRCLE, at: at, rot: rot, turner: turner, wrap1: wrap1, lapDiff: lapDiff, pitArc: pitArc, within: within,
    headingUp: headingUp, turnToward: turnToward, turnFit: turnFit, detectTurns: detectTurns, turnText: turnText,
    initials: initials, labelOf: labelOf, leaders: leaders, pitLoss: pitLoss, ghostPct: ghostPct, refAt: refAt,
    refBack: refBack, refOk: refOk, lossSpan: lossSpan, lossTraffic: lossTraffic, rejoinMarks: rejoinMarks,
    lossLabel: lossLabel, addSample: addSample, interp: interp, placeTurns: placeTurns, compute: compute,
    NO_SESSION: NO_SESSION
  };

  root.TrackMapLogic = TrackMapLogic;
  if (typeof module === 'object' && module.exports) module.exports = TrackMapLogic;
})(typeof window !== 'undefined' ? window : globalThis);
