// One path from the saved `rejoin` and `theme` sections, a feed frame and the tracker to
// a view, shared by the overlay window, its settings preview and the stream pages, and
// the hash of what was applied. It needs no bridge.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.RejoinFeatures || require('./rejoin_features.js');
  var Logic = root.RejoinLogic || require('./rejoin_logic.js');

  var COLOR_KEYS = ['rj_near', 'rj_mid', 'rj_far', 'rj_clear', 'text', 'bg'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function applied(raw, theme) {
    var th = isObj(theme) ? theme : {};
    var all = Tokens.resolve(th);
    var colors = {};
    COLOR_KEYS.forEach(function (k) { colors[k] = all[k]; });
    return Object.assign({
      settings: Features.normalize(raw), colors: colors, units: th.units === 'imperial' ? 'imperial' : 'metric'
    }, Registry.themeLook(th));
  }

  var appliedOnce = Registry.lastCall(applied);

  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

  // opts: frame, tracker, now, sample, editing, moving.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var a = appliedOnce(raw, theme);
    var sample = Registry.useSample(o) ? (typeof o.sample === 'string' ? o.sample : 'hazard') : null;
    var view = Logic.compute(sample ? null : o.frame || null, a.settings, {
      sample: sample, tracker: o.tracker || null, now: o.now, units: a.units,
      generalSize: a.overlay_size_pct, generalOpacity: a.overlay_opacity_pct, sharedBg: a.shared_bg
    });
    return { view: view, colors: a.colors };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize);

  var RejoinSession = { applied: applied, hash: hash, build: build, plainBuild: plainBuild, COLOR_KEYS: COLOR_KEYS };

  root.RejoinSession = RejoinSession;
  if (typeof module === 'object' && module.exports) module.exports = RejoinSession;
})(typeof window !== 'undefined' ? window : globalThis);
