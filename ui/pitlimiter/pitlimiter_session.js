// One path from the saved `pitlimiter` and `theme` sections, a frame and a tracker to a
// view, shared by the overlay window, its settings preview and the stream box; and the
// hash of what was applied.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.PitLimiterFeatures || require('./pitlimiter_features.js');
  var Logic = root.PitLimiterLogic || require('./pitlimiter_logic.js');
  var Demo = root.PitLimiterDemo || require('./pitlimiter_demo.js');

  var TOKENS = ['bg', 'text', 'dim', 'accent', 'pl_on', 'pl_on_text', 'pl_off', 'pl_off_text', 'pl_dist', 'pl_brake',
    'pl_brake_text', 'pl_box', 'pl_box_text', 'pl_go', 'pl_go_text', 'pl_warn', 'pl_warn_text', 'pl_speed_bg', 'pl_speed_ok',
    'pl_speed_warn', 'pl_speed_over'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  var applied = Tokens.panelApplied(Features.normalize, TOKENS);

  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

  var appliedNow = Registry.lastCall(function (raw, theme) {
    var a = applied(raw, theme);
    return { a: a, hash: Registry.hashOf(a) };
  });

  function stillOf(sample) {
    if (typeof sample === 'string' && Demo.isStill(sample)) return sample;
    return Demo.FIRST;
  }

  // opts: frame, tracker, sample (a state name, or true for the first still), editing,
  // moving, sharedWhen, now.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var m = appliedNow(raw, theme);
    var a = m.a;
    var th = isObj(theme) ? theme : {};
    var sample = Registry.useSample(o) ? stillOf(o.sample) : null;
    var view = Logic.compute(sample ? null : o.frame || null, a.settings, {
      theme: { units: a.units }, sample: sample, sharedWhen: o.sharedWhen === true, tracker: o.tracker || null,
      now: isNum(o.now) ? o.now : 0, generalSize: a.overlay_size_pct, generalOpacity: a.overlay_opacity_pct
    });
    var look = Theme.look(th);
    view.nobg = look.nobg;
    view.glassBlur = look.glassBlur;
    view.bgOpacity = Theme.effectiveBgOpacity(th);
    return { view: view, colors: a.colors, hash: m.hash };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize, { sample: Demo.FIRST });

  var PitLimiterSession = { applied: applied, hash: hash, build: build, plainBuild: plainBuild, TOKENS: TOKENS };

  root.PitLimiterSession = PitLimiterSession;
  if (typeof module === 'object' && module.exports) module.exports = PitLimiterSession;
})(typeof window !== 'undefined' ? window : globalThis);
