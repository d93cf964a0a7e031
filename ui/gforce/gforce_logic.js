// The G-Force meter as data: the sim's accelerations as plot axes in G, the tracker that
// keeps the smoothed dot, the trail and the peaks of one car through a session (with
// the lap, replay-jump and duplicate rules), and the view the overlay and its preview
// draw. Pure: loads outside a page.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var G0 = 9.80665;
  var NOISE_G = 6;
  var BACK_S = 0.5;
  var GAP_S = 5;
  var SHOWN_AT = 0.05;
  var NONE = '\u2014';
  var NO_DATA = 'no G data';
  var OTHER_CAR = 'no G data (another car)';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // Plot axes in G: x positive turning right (the sim's lateral axis points left), y
  // positive accelerating.
  function axes(latMs2, longMs2) { return { x: -latMs2 / G0, y: longMs2 / G0 }; }

  function myCar(frame) {
    var f = isObj(frame) ? frame : {};
    var list = Array.isArray(f.cars) ? f.cars : [];
    for (var i = 0; i < list.length; i++) if (isObj(list[i]) && list[i].idx === f.player_idx) return list[i];
    return null;
  }

  // The driver's completed laps: `completed_laps`, else `lap_completed`; null without.
  function lapsOf(frame) {
    var c = myCar(frame);
    if (!c) return null;
    if (isNum(c.completed_laps)) return c.completed_laps;
    return isNum(c.lap_completed) ? c.lap_completed : null;
  }

  function sessionKey(frame) {
    var s = isObj(frame) && isObj(frame.session) ? frame.session : {};
    return JSON.stringify([s.session_id, s.session_num, s.change]);
  }

  function emptyPeaks() { return { left: null, right: null, brake: null, accel: null }; }

  function up(old, v) { return v > 0 && (old === null || v > old) ? v : old; }

  // The memory of one meter. settings() hands the section in use (smoothing, trail
  // length, the lap reset).
  function tracker(settings) {
    var m = null;
    function fresh(keepLap) {
      var lap = m ? m.lap : null;
      var resetLap = m ? m.resetLap : null;
      m = {
        session: m ? m.session : null, lastT: null, lap: keepLap ? lap : null, window: [], cur: null, trail: [],
        peaks: emptyPeaks(), resetLap: keepLap ? resetLap : null
      };
    }
    fresh(false);

    function st() {
      var s = typeof settings === 'function' ? settings() : settings;
      return isObj(s) ? s : {};
    }

    function clearMotion() {
      m.window = [];
      m.cur = null;
      m.trail = [];
      m.peaks = emptyPeaks();
    }

    // A frame: a new session clears the memory (not on the first frame); a higher lap
    // count resets the peaks when the lap reset is on.
    function frame(f) {
      if (!Registry.live(f)) return;
      var key = sessionKey(f);
      if (m.session !== null && key !== m.session) fresh(false);
      m.session = key;
      var lap = lapsOf(f);
      if (lap === null) return;
      if (m.lap !== null && lap > m.lap) {
        var F = isObj(st().features) ? st().features : {};
        if (F.reset_each_lap !== false) {
          m.peaks = emptyPeaks();
          m.resetLap = lap;
        }
      }
      if (m.lap === null || lap > m.lap) m.lap = lap;
    }

    // A sample (the sim's lateral and longitudinal m/s², the session time). True when it
    // was counted.
    function sample(lat, lon, t) {
      if (!isNum(lat) || !isNum(lon) || !isNum(t)) return false;
      if (m.lastT !== null) {
        if (t < m.lastT - BACK_S || t > m.lastT + GAP_S) {
          clearMotion();
          m.lastT = t;
          return false;
        }
        if (t <= m.lastT) return false;
      }
      m.lastT = t;
      var p = axes(lat, lon);
      if (Math.abs(p.x) > NOISE_G || Math.abs(p.y) > NOISE_G) return false;
      var s = st();
      var n = Math.max(1, Math.round(isNum(s.smoothing) ? s.smoothing : 0));
      m.window.push(p);
      if (m.window.length > n) m.window.splice(0, m.window.length - n);
      var sx = 0;
      var sy = 0;
      m.window.forEach(function (q) { sx += q.x; sy += q.y; });
      m.cur = { x: sx / m.window.length, y: sy / m.window.length };
      var keep = isNum(s.trail_s) ? s.trail_s : 1;
      m.trail.push({ x: m.cur.x, y: m.cur.y, t: t });
      while (m.trail.length && m.trail[0].t < t - keep) m.trail.shift();
      m.peaks.left = up(m.peaks.left, -p.x);
      m.peaks.right = up(m.peaks.right, p.x);
      m.peaks.brake = up(m.peaks.brake, -p.y);
      m.peaks.accel = up(m.peaks.accel, p.y);
      return true;
    }

    function resetNow() {
      m.peaks = emptyPeaks();
      m.resetLap = m.lap;
    }

    function state() {
      return { cur: m.cur, trail: m.trail.slice(), peaks: Object.assign({}, m.peaks), lap: m.lap, resetLap: m.resetLap, lastT: m.lastT };
    }

    return { frame: frame, sample: sample, resetNow: resetNow, state: state };
  }

  function two(v) { return isNum(v) ? v.toFixed(2) : NONE; }

  function pctOf(general, own, useGeneral) {
    if (useGeneral) return isNum(general) ? general : 100;
    return isNum(own) ? own : 100;
  }

  // mem: the tracker's state; ctx: sample, frame, input (the latest input sample),
  // generalSize, generalOpacity.
  function compute(mem, settings, ctx) {
    var s = isObj(settings) ? settings : {};
    var F = isObj(s.features) ? s.features : {};
    var c = isObj(ctx) ? ctx : {};
    var m = isObj(mem) ? mem : {};
    var f = isObj(c.frame) ? c.frame : null;
    var input = isObj(c.input) ? c.input : null;
    var view = {
      visible: false, why: '', scale: pctOf(c.generalSize, s.size_pct, F.use_general_size !== false) / 100,
      opacity: pctOf(c.generalOpacity, s.opacity_pct, F.use_general_opacity !== false) / 100,
      ringG: isNum(s.ring_g) ? s.ring_g : 3, plotBg: isNum(s.plot_bg_pct) ? s.plot_bg_pct : 55,
      show: {}, dot: null, trail: [], peaks: null, total: NONE, lat: NONE, long: NONE, side: '', word: '',
      peakText: { left: NONE, right: NONE, brake: NONE, accel: NONE }, headTotal: '', headPeaks: ''
    };
    ['show_plot', 'show_rings', 'show_trail', 'show_markers', 'show_total', 'show_latlong', 'show_peaks', 'show_axis',
      'show_header', 'plot_only'].forEach(function (k) { view.show[k.replace(/^show_/, '')] = F[k] === true; });
    if (F.visible === false) view.why = 'the Visible switch is off';
    else if (!c.sample && Registry.live(f)) view.why = Registry.carWhy(f, F, true);
    if (view.why) return view;
    if (!c.sample) {
      if ((f && f.player_mode === 'spectating') || (input && input.source === 'car')) view.why = OTHER_CAR;
      else if (!(f && isNum(f.lat_accel_ms2)) && !(input && isNum(input.lat_accel_ms2))) view.why = NO_DATA;
      if (view.why) return view;
    }
    view.visible = true;
    var p = isObj(m.cur) ? m.cur : null;
    var peaks = isObj(m.peaks) ? m.peaks : emptyPeaks();
    view.dot = p;
    view.trail = Array.isArray(m.trail) ? m.trail : [];
    view.peaks = peaks;
    if (p) {
      view.total = two(Math.sqrt(p.x * p.x + p.y * p.y));
      view.lat = two(Math.abs(p.x));
      view.long = two(Math.abs(p.y));
      view.side = Math.abs(p.x) >= SHOWN_AT ? (p.x > 0 ? 'R' : 'L') : '';
      view.word = Math.abs(p.y) >= SHOWN_AT ? (p.y < 0 ? 'Brake' : 'Accel') : '';
    }
    Object.keys(view.peakText).forEach(function (k) { view.peakText[k] = two(peaks[k]); });
    view.headTotal = view.total + ' G';
    var lap = isNum(m.lap) ? m.lap : 0;
    view.headPeaks = 'Lap ' + (lap + 1) + (isNum(m.resetLap) && m.resetLap === m.lap ? ' \u00B7 reset' : '');
    return view;
  }

  var GForceLogic = {
    axes: axes, tracker: tracker, compute: compute, lapsOf: lapsOf, G0: G0, NO_DATA: NO_DATA, OTHER_CAR: OTHER_CAR
  };

  root.GForceLogic = GForceLogic;
  if (typeof module === 'object' && module.exports) module.exports = GForceLogic;
})(typeof window !== 'undefined' ? window : globalThis);
