// The Wind instrument as data: where the wind comes from relative to the car (or to
// north), its head and cross parts and the condition, in the shown unit, and the view
// the overlay, its preview and the stream chip draw. Pure: loads outside a page.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var MAX_MS = 120;
  var DEG = 180 / Math.PI;
  var KMH = 3.6;
  var MPH = 2.236936;
  var MINUS = '\u2212';
  var NO_SPEED = '\u2013\u2013';
  var NO_DATA = 'No wind data';
  var POINTS = ['N', 'NE', 'E', 'SE', 'S', 'SW', 'W', 'NW'];
  var CONDITIONS = { head: 'Headwind', right: 'Crosswind right', tail: 'Tailwind', left: 'Crosswind left' };
  var T = { car: 'Wind \u00B7 car', north: 'Wind \u00B7 north', parts: 'Cross {} \u00B7 Head {}', heading: 'Hdg {}\u00B0 \u00B7 {} {}\u00B0' };

  // The text with each {} filled in turn.
  function fill(text) {
    var args = Array.prototype.slice.call(arguments, 1);
    return text.replace(/\{\}/g, function () { return String(args.shift()); });
  }

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // Degrees in 0..360 (never -0).
  function wrap(d) {
    var r = d % 360;
    if (r < 0) r += 360;
    return r === 0 ? 0 : r;
  }

  function conditionOf(fromRel) {
    if (fromRel >= 315 || fromRel < 45) return 'head';
    if (fromRel < 135) return 'right';
    if (fromRel < 225) return 'tail';
    return 'left';
  }

  // dir and heading in radians, speed in m/s, mode `car` or `north`; null without a
  // usable direction, heading or speed.
  function solve(dirRad, headingRad, speedMs, mode) {
    if (!isNum(dirRad) || !isNum(headingRad) || !isNum(speedMs) || speedMs < 0 || speedMs > MAX_MS) return null;
    var from = wrap(dirRad * DEG);
    var heading = wrap(headingRad * DEG);
    var fromRel = wrap(from - heading);
    var toRel = wrap(fromRel + 180);
    var north = mode === 'north';
    var rad = fromRel / DEG;
    return {
      from: from, heading: heading, fromRel: fromRel, toRel: toRel,
      arrow: north ? wrap(from + 180) : toRel, ring: north ? 0 : wrap(-heading),
      head: speedMs * Math.cos(rad), cross: speedMs * Math.sin(rad), speed: speedMs,
      condition: conditionOf(fromRel)
    };
  }

  // `metric` or `imperial`: the theme's choice, else the sim's display units, else metric.
  function unitsOf(theme, frame) {
    var t = isObj(theme) ? theme.units : null;
    if (t === 'metric' || t === 'imperial') return t;
    var f = isObj(frame) && isObj(frame.fuel) ? frame.fuel.display_units : null;
    return f === 'imperial' ? 'imperial' : 'metric';
  }

  function unitText(units) { return units === 'imperial' ? 'mph' : 'km/h'; }
  function inUnit(ms, units) { return ms * (units === 'imperial' ? MPH : KMH); }

  // One decimal, the true minus sign, and minus zero written as 0.0.
  function fmt1(v) {
    var s = (Math.round(v * 10) / 10).toFixed(1);
    if (s === '-0.0') return '0.0';
    return s.charAt(0) === '-' ? MINUS + s.slice(1) : s;
  }

  // The compass point of a direction: the nearest 45 degrees.
  function pointOf(deg) { return POINTS[Math.round(wrap(deg) / 45) % 8]; }

  // The turn from one angle to another the short way round, in -180..180 (a half turn is +180).
  function turn(from, to) {
    var d = wrap(to - from);
    return d > 180 ? d - 360 : d;
  }

  function pctOf(general, own, useGeneral) {
    if (useGeneral) return isNum(general) ? general : 100;
    return isNum(own) ? own : 100;
  }

  // The frame's three values (the session's wind speed, the direction, the heading).
  function valuesOf(frame) {
    var f = isObj(frame) ? frame : {};
    return { dir: f.wind_dir_rad, heading: f.yaw_north_rad, speed: isObj(f.session) ? f.session.wind_ms : undefined };
  }

  // ctx: sample (the preview or move mode: only the Visible switch hides), frame,
  // theme (for its units), generalSize, generalOpacity.
  function compute(frame, settings, ctx) {
    var st = isObj(settings) ? settings : {};
    var F = isObj(st.features) ? st.features : {};
    var c = isObj(ctx) ? ctx : {};
    var north = st.compass === 'north';
    var units = unitsOf(c.theme, frame);
    var view = {
      visible: false, why: '', scale: pctOf(c.generalSize, st.size_pct, F.use_general_size !== false) / 100,
      opacity: pctOf(c.generalOpacity, st.opacity_pct, F.use_general_opacity !== false) / 100,
      label: north ? T.north : T.car, info: F.show_info !== false, unit: unitText(units),
      solved: false, speed: NO_SPEED, arrow: null, ring: north ? 0 : null, letters: null, streak: 0,
      condition: '', word: '', parts: '', heading: '', text: NO_DATA
    };
    if (F.visible === false) view.why = 'the Visible switch is off';
    else if (!c.sample && Registry.live(frame)) view.why = Registry.carWhy(frame, F, true);
    if (view.why) return view;
    view.visible = true;
    var v = valuesOf(frame);
    var s = solve(v.dir, v.heading, v.speed, north ? 'north' : 'car');
    if (!s) return view;
    view.solved = true;
    view.speed = fmt1(inUnit(s.speed, units));
    view.arrow = s.arrow;
    view.ring = s.ring;
    view.letters = [s.ring, wrap(s.ring + 90), wrap(s.ring + 180), wrap(s.ring + 270)];
    view.streak = Math.min(60, 4 + 4 * s.speed);
    view.word = s.condition;
    view.condition = CONDITIONS[s.condition];
    view.parts = fill(T.parts, fmt1(Math.abs(inUnit(s.cross, units))), fmt1(inUnit(s.head, units)));
    view.heading = fill(T.heading, Math.round(s.heading) % 360, pointOf(s.from), Math.round(s.from) % 360);
    view.text = '';
    return view;
  }

  var WindLogic = {
    solve: solve, compute: compute, unitsOf: unitsOf, unitText: unitText, inUnit: inUnit, fmt1: fmt1, pointOf: pointOf,
    turn: turn, wrap: wrap, valuesOf: valuesOf, CONDITIONS: CONDITIONS, NO_DATA: NO_DATA, NO_SPEED: NO_SPEED, MAX_MS: MAX_MS
  };

  root.WindLogic = WindLogic;
  if (typeof module === 'object' && module.exports) module.exports = WindLogic;
})(typeof window !== 'undefined' ? window : globalThis);
