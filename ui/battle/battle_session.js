// One path from the saved `battle` and `theme` sections, a frame and the page's keepers
// to the Battle Card's view, shared by the overlay window, its settings preview and the
// New view's preview; the colours it paints with; and the hash of what was applied.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.BattleFeatures || require('./battle_features.js');
  var Logic = root.BattleLogic || require('./battle_logic.js');
  var Demo = root.BattleDemo || require('./battle_demo.js');

  var OWN = { color_closing: 'bt_closing', color_opening: 'bt_opening', color_text: 'bt_text', color_bg: 'bt_bg',
    color_faster_blink: 'bt_faster_blink' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pct(v) { return isNum(v) ? v : 100; }

  // The theme's colours with the section's five (or their tokens, the blink its fixed
  // blue) and the background opacity in use, within the glass cap.
  function colors(theme, st) {
    var th = isObj(theme) ? theme : {};
    var n = Features.normalize(st);
    var out = Object.assign({}, Tokens.resolve(th));
    Features.COLOR_KEYS.forEach(function (k) {
      out[OWN[k]] = n[k] || (Features.COLOR_TOKENS[k] ? out[Features.COLOR_TOKENS[k]] : Features.BLINK_DEF);
    });
    out.bg_opacity = Theme.effectiveBgOpacity(th, n.bg_opacity === null ? undefined : n.bg_opacity);
    return out;
  }

  function applied(raw, theme) {
    var th = isObj(theme) ? theme : {};
    var n = Features.normalize(raw);
    return {
      settings: n, colors: colors(th, n), text_scale: Theme.scaleFrom(th.text_scale),
      overlay_size_pct: pct(th.overlay_size_pct), overlay_opacity_pct: pct(th.overlay_opacity_pct)
    };
  }

  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

  var appliedNow = Registry.lastCall(function (raw, theme) {
    var a = applied(raw, theme);
    return { a: a, hash: Registry.hashOf(a) };
  });

  // opts: frame, editing, moving, sample (true, or 'stacked'), now, and the page's
  // keepers: trend, hold, popup, sectors. Moving the card uses neither hold nor pop-up.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var m = appliedNow(raw, theme);
    var a = m.a;
    var sample = Registry.useSample(o);
    var f = sample ? Demo.frame() : o.frame || null;
    var view = Logic.compute(f, a.settings, {
      colors: a.colors, now: isNum(o.now) ? o.now : 0, trend: o.trend || null, hold: o.moving ? null : o.hold || null,
      popup: o.moving ? null : o.popup || null, sectors: sample ? Demo.sectors() : o.sectors || null, sample: sample,
      sampleNear: sample ? Demo.near(f, o.sample === 'stacked' || o.stacked === true) : null,
      samplePopup: sample ? Demo.popup() : null, generalSize: a.overlay_size_pct, generalOpacity: a.overlay_opacity_pct
    });
    var look = Theme.look(isObj(theme) ? theme : {});
    view.glassBlur = look.glassBlur;
    view.bgOpacity = a.colors.bg_opacity;
    return { view: view, colors: a.colors, hash: m.hash };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize, { sample: 'stacked' });

  var BattleSession = { colors: colors, applied: applied, hash: hash, build: build, plainBuild: plainBuild };

  root.BattleSession = BattleSession;
  if (typeof module === 'object' && module.exports) module.exports = BattleSession;
})(typeof window !== 'undefined' ? window : globalThis);
