// One path from the saved `abs` and `theme` sections, a feed frame, the newest own-car
// input samples and the page's latch to a view, shared by the overlay window, its
// settings preview and the stream box, and the hash of what was applied. No bridge.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.AbsFeatures || require('./abs_features.js');
  var Logic = root.AbsLogic || require('./abs_logic.js');

  var IDLE_ACCENT = 0.45;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // Idle is the accent taken 45 % into the dim colour; lit is the shared ABS colour.
  function colors(tokens) {
    var t = isObj(tokens) ? tokens : {};
    return {
      active: t.abs_active || '#FFD21F', idle: Theme.mix(t.dim, t.accent, IDLE_ACCENT) || t.dim || '#7A8599',
      bg: t.bg || '#141821', text: t.text || '#F4F6FA'
    };
  }

  function applied(raw, theme) {
    var th = isObj(theme) ? theme : {};
    return Object.assign({ settings: Features.normalize(raw), colors: colors(Tokens.resolve(th)) }, Registry.themeLook(th));
  }

  var appliedOnce = Registry.lastCall(applied);

  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

  // opts: frame, input, brakeInput, latch, sample, editing, moving.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var a = appliedOnce(raw, theme);
    var sample = Registry.useSample(o) ? (typeof o.sample === 'string' ? o.sample : 'idle') : null;
    var view = Logic.compute(a.settings, {
      sample: sample, frame: o.frame || null, input: o.input || null, brakeInput: o.brakeInput || null, latch: o.latch,
      generalSize: a.overlay_size_pct, generalOpacity: a.overlay_opacity_pct, sharedBg: a.shared_bg
    });
    return { view: view, colors: a.colors };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize);

  var AbsSession = { applied: applied, hash: hash, build: build, plainBuild: plainBuild, colors: colors };

  root.AbsSession = AbsSession;
  if (typeof module === 'object' && module.exports) module.exports = AbsSession;
})(typeof window !== 'undefined' ? window : globalThis);
