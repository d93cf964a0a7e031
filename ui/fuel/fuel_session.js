// One path from the saved `fuel` and `theme` sections to a view, shared by the overlay
// window, its settings preview and the stream pages, and the hash of what was applied.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.FuelFeatures || require('../runtime/fuel_features.js');
  var Logic = root.FuelLogic || require('../runtime/fuel_logic.js');
  var Demo = root.FuelDemo || require('./fuel_demo.js');

  // The theme's colours the panel paints with.
  var TOKENS = ['bg', 'text', 'dim', 'accent', 'bar', 'bar_text', 'pit', 'off', 'delta_slower', 'fu_in_tank',
    'fu_in_tank_label', 'fu_now_ok', 'pb_wait_bg', 'pb_wait_text', 'pb_now_bg', 'pb_now_text', 'pb_late_bg', 'pb_late_text',
    'pb_none_bg', 'pb_none_text'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pct(v) { return isNum(v) ? v : 100; }

  function applied(raw, theme) {
    var th = isObj(theme) ? theme : {};
    return {
      settings: Features.normalize(raw),
      colors: Tokens.resolve(th),
      bg_opacity: th.bg_opacity === undefined ? null : th.bg_opacity,
      units: th.units === 'imperial' ? 'imperial' : 'metric',
      text_scale: Theme.scaleFrom(th.text_scale),
      overlay_size_pct: pct(th.overlay_size_pct),
      overlay_opacity_pct: pct(th.overlay_opacity_pct)
    };
  }

  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

  var appliedNow = Registry.lastCall(function (raw, theme) {
    var a = applied(raw, theme);
    var colors = {};
    TOKENS.forEach(function (k) { if (a.colors[k] !== undefined) colors[k] = a.colors[k]; });
    return { a: a, colors: colors, hash: Registry.hashOf(a) };
  });

  // opts: frame (null: nothing from the core), sample (draw the sample, shown whatever
  // the switches say), editing, moving, track (the stop tracker's state), latch,
  // steadyMem. The latch only follows a live frame outside move mode.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var m = appliedNow(raw, theme);
    var a = m.a;
    var th = isObj(theme) ? theme : {};
    var sample = Registry.useSample(o);
    var frame = sample ? (isObj(o.sampleFrame) ? o.sampleFrame : Demo.frame()) : o.frame || null;
    var live = !sample && !o.moving && !o.editing && Registry.live(frame);
    var look = Theme.look(th);
    var view = Logic.compute(frame, a.settings, {
      units: a.units, generalSize: a.overlay_size_pct, generalOpacity: a.overlay_opacity_pct, generalText: a.text_scale,
      track: sample ? null : o.track || null, latch: live ? o.latch || null : null, sample: sample,
      steady: sample ? null : root.OmbrikFuelSteady || null, steadyMem: o.steadyMem,
      look: { glassBlur: look.glassBlur, nobg: look.nobg }
    });
    view.bgOpacity = Theme.effectiveBgOpacity(th);
    return { view: view, colors: m.colors, hash: m.hash, frame: frame };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize);

  var FuelSession = { applied: applied, hash: hash, build: build, plainBuild: plainBuild, TOKENS: TOKENS };

  root.FuelSession = FuelSession;
  if (typeof module === 'object' && module.exports) module.exports = FuelSession;
})(typeof window !== 'undefined' ? window : globalThis);
