// The session module of a small overlay whose view is worked out from a frame and the
// page's own memory: the saved section and theme applied once per change, the hash of
// what was applied, and the build through the shared move-mode and background wrapper,
// the sample frame and memory standing in for the live ones in the preview and move mode.
//
// make({Features, Logic, Demo, colors(settings, tokens)}) -> {applied, hash, build,
// plainBuild, colors}; Logic.compute(frame, settings, {sample, mem, theme, generalSize,
// generalOpacity}); Demo.frame() and Demo.mem().
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('./registry_shared.js');
  var Theme = root.OmbrikTheme || require('./theme.js');
  var Tokens = root.OmbrikTokens || require('./colors_shared.js');

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pct(v) { return isNum(v) ? v : 100; }

  function make(family) {
    var Features = family.Features;

    function applied(raw, theme) {
      var th = isObj(theme) ? theme : {};
      var settings = Features.normalize(raw);
      return {
        settings: settings,
        colors: family.colors(settings, Tokens.resolve(th)),
        units: th.units === 'metric' || th.units === 'imperial' ? th.units : null,
        bg_opacity: th.bg_opacity === undefined ? null : th.bg_opacity,
        overlay_size_pct: pct(th.overlay_size_pct),
        overlay_opacity_pct: pct(th.overlay_opacity_pct)
      };
    }

    var appliedOnce = Registry.lastCall(applied);

    function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

    // opts: frame (null: no feed), mem (the page memory's state), sample, editing, moving.
    function plainBuild(raw, theme, opts) {
      var o = isObj(opts) ? opts : {};
      var a = appliedOnce(raw, theme);
      var sample = Registry.useSample(o);
      var view = family.Logic.compute(sample ? family.Demo.frame() : o.frame || null, a.settings, {
        sample: sample, mem: sample ? family.Demo.mem() : o.mem, theme: theme,
        generalSize: a.overlay_size_pct, generalOpacity: a.overlay_opacity_pct
      });
      view.bgOpacity = a.settings.bg_opacity !== null ? a.settings.bg_opacity : Theme.effectiveBgOpacity(isObj(theme) ? theme : {});
      return { view: view, colors: a.colors };
    }

    return {
      applied: applied, hash: hash, plainBuild: plainBuild, colors: family.colors,
      build: Registry.moveBuild(plainBuild, Features.normalize)
    };
  }

  var OmbrikSmallSession = { make: make };

  root.OmbrikSmallSession = OmbrikSmallSession;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikSmallSession;
})(typeof window !== 'undefined' ? window : globalThis);
