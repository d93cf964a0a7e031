// The ABS light as data: the newest own-car reading (an input sample that carries an ABS
// value, else the frame), the silent rule for a car without an ABS control and the latch
// that keeps a car shown once its ABS was seen working, the eight brake segments and the
// flicker that quickens with harder braking. Pure: loads outside a page.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Demo = root.AbsDemo || require('./abs_demo.js');

  var SEGMENTS = 8;
  var BG_UNKNOWN = 60;
  var NO_SESSION = 'no iRacing session';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }

  function pctOf(general, own, useGeneral) {
    if (useGeneral) return isNum(general) ? general : 100;
    return isNum(own) ? own : 100;
  }

  // Whether an input sample speaks for the ABS at all (older cores send samples without it).
  function carriesAbs(s) {
    return isObj(s) && (Object.prototype.hasOwnProperty.call(s, 'abs_level') || typeof s.abs_active === 'boolean');
  }

  function brakeOf(s) {
    return isObj(s) && isObj(s.inputs) && isNum(s.inputs.brake) ? s.inputs.brake : null;
  }

  // The key of this session and this car: the latch holds for it only.
  function latchKey(frame) {
    var f = isObj(frame) ? frame : {};
    var s = isObj(f.session) ? f.session : {};
    var car = Registry.playerCar(f) || {};
    var name = [car.car_path, car.car_id, car.car_name, f.car_path, f.car_id, f.car_name].filter(function (v) {
      return v !== undefined && v !== null && v !== '';
    })[0];
    return [s.session_id, s.session_num, s.change, f.player_idx, name].map(function (v) {
      return v === undefined || v === null ? '' : String(v);
    }).join('|');
  }

  // The flicker of a lit mark from the brake: the harder the braking, the faster and deeper.
  function flicker(brake) {
    var k = clamp((brake - 0.5) / 0.45, 0, 1);
    return {
      periodMs: Math.round((220 - 130 * k) / 10) * 10,
      low: Math.round((0.62 - 0.2 * k) * 50) / 50,
      glowPx: Math.round(10 + 6 * k)
    };
  }

  // ctx: sample (`idle`, `active`, `heavy` or true for idle), frame, input (the newest
  // own-car input sample carrying an ABS value), brakeInput (the newest own-car input
  // sample with a brake reading), latch ({key}, kept by the caller and set here),
  // generalSize, generalOpacity, sharedBg (the shared background opacity, null unknown).
  function compute(settings, ctx) {
    var s = isObj(settings) ? settings : {};
    var F = isObj(s.features) ? s.features : {};
    var c = isObj(ctx) ? ctx : {};
    var f = c.sample ? null : (isObj(c.frame) ? c.frame : null);
    var bg = F.show_bg === false ? 0
      : F.use_shared_bg_opacity === false ? (isNum(s.bg_opacity_pct) ? s.bg_opacity_pct : BG_UNKNOWN)
        : (isNum(c.sharedBg) ? c.sharedBg : BG_UNKNOWN);
    var view = {
      visible: false, why: '', silent: false,
      scale: pctOf(c.generalSize, s.size_pct, F.use_general_size !== false) / 100,
      opacity: pctOf(c.generalOpacity, s.opacity_pct, F.use_general_opacity !== false) / 100,
      bgPct: bg, layout: F.strip_layout === true ? 'strip' : 'card',
      active: false, brake: 0, lit: 0, periodMs: 220, low: 0.62, glowPx: 10
    };
    var reading;
    if (c.sample) {
      reading = Demo.sample(c.sample);
    } else {
      if (F.visible === false) view.why = 'the Visible switch is off';
      else if (!Registry.live(f)) view.why = NO_SESSION;
      else view.why = Registry.carWhy(f, F, true);
      if (view.why) return view;
      var src = carriesAbs(c.input) ? c.input : f;
      var active = src.abs_active === true;
      if (!isNum(src.abs_level)) {
        var key = latchKey(f);
        var latch = isObj(c.latch) ? c.latch : {};
        if (active) latch.key = key;
        else if (latch.key !== key) {
          view.silent = true;
          return view;
        }
      }
      var b = brakeOf(c.brakeInput);
      if (b === null) b = brakeOf(f);
      reading = { active: active, brake: b === null ? 0 : b };
    }
    view.visible = true;
    view.active = reading.active === true;
    var brake = clamp(reading.brake, 0, 1);
    view.brake = Math.round(brake * 100) / 100;
    view.lit = Math.round(view.brake * SEGMENTS);
    // The flicker follows the brake as read: rounded first, 0.725 would flicker as 0.73.
    var fl = flicker(brake);
    view.periodMs = fl.periodMs;
    view.low = fl.low;
    view.glowPx = fl.glowPx;
    return view;
  }

  var AbsLogic = {
    compute: compute, flicker: flicker, latchKey: latchKey, carriesAbs: carriesAbs, SEGMENTS: SEGMENTS,
    NO_SESSION: NO_SESSION
  };

  root.AbsLogic = AbsLogic;
  if (typeof module === 'object' && module.exports) module.exports = AbsLogic;
})(typeof window !== 'undefined' ? window : globalThis);
