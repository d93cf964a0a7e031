// One path from the saved `flag` and `theme` sections and a feed frame to a view,
// shared by the overlay window and its settings preview; the flag memory of a session;
// and the hash of what was applied. It needs no bridge.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Flags = root.OmbrikFlags || require('../runtime/flags_shared.js');
  var Features = root.FlagFeatures || require('./flag_features.js');
  var Logic = root.FlagLogic || require('./flag_logic.js');

  var PLACEHOLDER = 'placeholder';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pct(v) { return isNum(v) ? v : 100; }

  function applied(raw, theme) {
    var th = isObj(theme) ? theme : {};
    return {
      settings: Features.normalize(raw),
      overlay_size_pct: pct(th.overlay_size_pct),
      text_scale: Theme.scaleFrom(th.text_scale),
      overlay_opacity_pct: pct(th.overlay_opacity_pct)
    };
  }

  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

  // The flag memory of the session now: a new session (id, number, type or change
  // counter) starts a fresh one.
  function memory() {
    var key = null;
    var alerter = Flags.flagAlerter();
    return {
      of: function (frame) {
        if (Registry.live(frame) && isObj(frame.session)) {
          var s = frame.session;
          var k = JSON.stringify([s.session_id, s.session_num, s.session_type, s.change]);
          if (key !== null && k !== key) alerter = Flags.flagAlerter();
          key = k;
        }
        return alerter;
      }
    };
  }

  // opts: frame, now (Unix ms), alerter, sample (true or a flag key; `placeholder` for
  // move mode's), editing, moving.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var a = applied(raw, theme);
    var ctx = {
      sample: o.sample && o.sample !== PLACEHOLDER ? o.sample : false, placeholder: o.sample === PLACEHOLDER,
      now: o.now, alerter: o.alerter, generalSize: a.overlay_size_pct, generalText: a.text_scale,
      generalOpacity: a.overlay_opacity_pct
    };
    var view = Logic.compute(o.sample ? null : o.frame || null, a.settings, ctx);
    // While it is moved, the placeholder stands in for a flag that would not show.
    if (!view.visible && (o.moving || o.editing) && !ctx.placeholder && !ctx.sample) {
      view = Logic.compute(null, a.settings, Object.assign({}, ctx, { placeholder: true }));
    }
    return { view: view, colors: {} };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize, { sample: PLACEHOLDER });

  var FlagSession = { applied: applied, hash: hash, build: build, plainBuild: plainBuild, memory: memory, PLACEHOLDER: PLACEHOLDER };

  root.FlagSession = FlagSession;
  if (typeof module === 'object' && module.exports) module.exports = FlagSession;
})(typeof window !== 'undefined' ? window : globalThis);
