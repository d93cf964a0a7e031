// One path from the saved `wind` and `theme` sections and a feed frame to a view,
// shared by the overlay window, its settings preview and the stream pages, and the hash
// of what was applied. It needs no bridge.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.WindFeatures || require('./wind_features.js');
  var Logic = root.WindLogic || require('./wind_logic.js');
  var Demo = root.WindDemo || require('./wind_demo.js');

  var STREAK_ACCENT = 0.1;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pct(v) { return isNum(v) ? v : 100; }

  // The instrument's colours: a colour key of the section, else the theme's.
  function colors(settings, tokens) {
    var t = isObj(tokens) ? tokens : {};
    var s = isObj(settings) ? settings : {};
    function pick(key, fallback) { return s[key] ? s[key] : fallback || ''; }
    return {
      outline: pick('color_outline', t.accent), fill: pick('color_fill', t.accent),
      streaks: pick('color_streaks', Theme.mix(t.text, t.accent, STREAK_ACCENT) || t.text), speed: pick('color_speed', t.text),
      ring: pick('color_ring', t.text), letters: pick('color_letters', t.dim), north: pick('color_north', t.accent),
      bg: pick('color_bg', t.bg)
    };
  }

  function applied(raw, theme) {
    var th = isObj(theme) ? theme : {};
    var settings = Features.normalize(raw);
    return {
      settings: settings,
      colors: colors(settings, Tokens.resolve(th)),
      units: th.units === 'metric' || th.units === 'imperial' ? th.units : null,
      bg_opacity: th.bg_opacity === undefined ? null : th.bg_opacity,
      overlay_size_pct: pct(th.overlay_size_pct),
      overlay_opacity_pct: pct(th.overlay_opacity_pct)
    };
  }

  var appliedOnce = Registry.lastCall(applied);

  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

  // opts: frame (null: no feed), sample, editing, moving.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var a = appliedOnce(raw, theme);
    var sample = Registry.useSample(o);
    var view = Logic.compute(sample ? Demo.frame() : o.frame || null, a.settings, {
      sample: sample, theme: theme, generalSize: a.overlay_size_pct, generalOpacity: a.overlay_opacity_pct
    });
    view.bgOpacity = a.settings.bg_opacity !== null ? a.settings.bg_opacity : Theme.effectiveBgOpacity(isObj(theme) ? theme : {});
    return { view: view, colors: a.colors };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize);

  var WindSession = { applied: applied, hash: hash, build: build, plainBuild: plainBuild, colors: colors };

  root.WindSession = WindSession;
  if (typeof module === 'object' && module.exports) module.exports = WindSession;
})(typeof window !== 'undefined' ? window : globalThis);
