// One path from the saved `delta` and `theme` sections and a frame to the Delta bar's
// view, shared by the overlay window, its settings preview and the New view's preview;
// the colours it paints with; and the hash of what was applied.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.DeltaFeatures || require('./delta_features.js');
  var Logic = root.DeltaLogic || require('./delta_logic.js');
  var Demo = root.DeltaDemo || require('./delta_demo.js');

  var OWN = { color_faster: 'dl_faster', color_slower: 'dl_slower', color_text: 'dl_text', color_ref: 'dl_ref',
    color_bg: 'dl_bg' };
  var TOKENS = ['bg', 'text', 'dim', 'accent', 'delta_faster', 'delta_slower', 'laptime_best'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pct(v) { return isNum(v) ? v : 100; }

  // The theme's colours with the section's five (or their tokens) and the background
  // opacity in use: the section's own, else the theme's, within the glass cap.
  function colors(theme, st) {
    var th = isObj(theme) ? theme : {};
    var n = Features.normalize(st);
    var all = Tokens.resolve(th);
    var out = {};
    TOKENS.forEach(function (k) { if (all[k] !== undefined) out[k] = all[k]; });
    Features.COLOR_KEYS.forEach(function (k) { out[OWN[k]] = n[k] || all[Features.COLOR_TOKENS[k]]; });
    out.bg_opacity = Theme.effectiveBgOpacity(th, n.bg_opacity === null ? undefined : n.bg_opacity);
    return out;
  }

  function applied(raw, theme) {
    var th = isObj(theme) ? theme : {};
    var n = Features.normalize(raw);
    return {
      settings: n, colors: colors(th, n), units: th.units === 'imperial' ? 'imperial' : th.units === 'metric' ? 'metric' : null,
      text_scale: Theme.scaleFrom(th.text_scale), overlay_size_pct: pct(th.overlay_size_pct),
      overlay_opacity_pct: pct(th.overlay_opacity_pct)
    };
  }

  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

  var appliedNow = Registry.lastCall(function (raw, theme) {
    var a = applied(raw, theme);
    return { a: a, hash: Registry.hashOf(a) };
  });

  // opts: frame, editing, moving, sample, now, and what the page's recorder knows:
  // speedRef, anyLap, stored, sectors, toastUntil, noRefLap.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var m = appliedNow(raw, theme);
    var a = m.a;
    var sample = Registry.useSample(o);
    var frame = o.frame || null;
    var stand = sample || o.moving === true;
    if (stand && !(isObj(frame) && isObj(frame.lap_delta))) frame = Demo.frame();
    var sectors = isObj(o.sectors) ? o.sectors : null;
    if (stand && !(sectors && Array.isArray(sectors.chips) && sectors.chips.length)) sectors = { chips: Demo.chips() };
    var view = Logic.compute(frame, a.settings, {
      theme: { units: a.units }, now: isNum(o.now) ? o.now : 0, speedRef: o.speedRef || null, anyLap: o.anyLap === true,
      stored: o.stored || null, sectors: sectors, toastUntil: o.toastUntil, hotkey: o.hotkey, sample: stand,
      sampleSpeed: Demo.SPEED_DELTA, noRefLap: o.noRefLap, generalSize: a.overlay_size_pct,
      generalOpacity: a.overlay_opacity_pct
    });
    var look = Theme.look(isObj(theme) ? theme : {});
    view.glassBlur = look.glassBlur;
    view.bgOpacity = a.colors.bg_opacity;
    return { view: view, colors: a.colors, hash: m.hash };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize);

  var DeltaSession = { colors: colors, applied: applied, hash: hash, build: build, plainBuild: plainBuild, TOKENS: TOKENS };

  root.DeltaSession = DeltaSession;
  if (typeof module === 'object' && module.exports) module.exports = DeltaSession;
})(typeof window !== 'undefined' ? window : globalThis);
