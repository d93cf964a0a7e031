// The steady burn of the Fuel Calculator window: the core's clean laps when it has
// them, its warmed-up estimate before that, and an estimate that moves only past a
// dead band and then at a limited pace, so the numbers do not twitch lap to lap.
(function (root) {
  'use strict';

  var DEAD = 0.03;
  var SLEW = 0.025;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // One memory per page unless a caller brings its own.
  var MEMORY = { key: null, shown: null };

  function step(shown, target) {
    if (!(isNum(target) && target > 0)) return target;
    if (!(isNum(shown) && shown > 0)) return target;
    var r = (target - shown) / shown;
    if (Math.abs(r) < DEAD) return shown;
    return shown * (1 + Math.max(-SLEW, Math.min(SLEW, r)));
  }

  function keyOf(frame) {
    var s = isObj(frame.session) ? frame.session : {};
    return [s.session_id, s.session_num, frame.player_idx].map(function (v) {
      return v === null || v === undefined ? '' : String(v);
    }).join('/');
  }

  // Answers {burn, est}; any failure inside answers the burn as it came.
  function apply(settings, frame, fuel, burn, est, afterStop, perLap, memory) {
    try {
      var st = isObj(settings) ? settings : {};
      var mem = isObj(memory) ? memory : MEMORY;
      var B = burn;
      var e = !!est;
      if (!afterStop && Array.isArray(fuel.laps_clean_l)) {
        var clean = perLap(fuel.laps_clean_l, st.fuel_laps);
        if (clean !== null) {
          B = clean;
          e = false;
        }
      }
      if ((B === null || e) && Object.prototype.hasOwnProperty.call(fuel, 'est_steady_l')) {
        var v = fuel.est_steady_l;
        B = isNum(v) && v > 0 ? v : null;
        e = B !== null;
      }
      var live = frame.source === 'live' || frame.source === 'replay';
      if (e && live && isNum(B) && B > 0) {
        var key = keyOf(frame);
        if (mem.key !== key) {
          mem.key = key;
          mem.shown = null;
        }
        mem.shown = step(mem.shown, B);
        return { burn: mem.shown, est: true };
      }
      mem.shown = null;
      return { burn: B, est: e };
    } catch (err) {
      return { burn: burn, est: est };
    }
  }

  var OmbrikFuelSteady = { apply: apply, step: step, DEAD: DEAD, SLEW: SLEW, memory: MEMORY };

  root.OmbrikFuelSteady = OmbrikFuelSteady;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikFuelSteady;
})(typeof window !== 'undefined' ? window : globalThis);
