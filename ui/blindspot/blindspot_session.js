// One path from the saved `blindspot` and `theme` sections, a feed frame and the
// tracker's snapshot to a view, shared by the overlay window, its settings preview and
// the stream boxes, and the hash of what was applied. It needs no bridge.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.BlindSpotFeatures || require('./blindspot_features.js');
  var Logic = root.BlindSpotLogic || require('./blindspot_logic.js');
  var Demo = root.BlindSpotDemo || require('./blindspot_demo.js');

  var COLOR_KEYS = ['bs_marker', 'bs_clear', 'bs_me', 'bs_idle', 'bg'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function applied(raw, theme) {
    var th = isObj(theme) ? theme : {};
    var all = Tokens.resolve(th);
    var colors = {};
    COLOR_KEYS.forEach(function (k) { colors[k] = all[k]; });
    return {
      settings: Features.normalize(raw), colors: colors,
      shared_bg: isNum(th.bg_opacity) ? Theme.effectiveBgOpacity(th) : null,
      overlay_opacity_pct: isNum(th.overlay_opacity_pct) ? th.overlay_opacity_pct : 100
    };
  }

  var appliedOnce = Registry.lastCall(applied);

  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

  // opts: frame, snap (the tracker's), room, sample, editing, moving.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var a = appliedOnce(raw, theme);
    var sample = Registry.useSample(o);
    var view = Logic.compute(a.settings, {
      sample: sample, frame: o.frame || null, snap: sample ? Demo.snapshot() : o.snap || null, room: o.room,
      sharedBg: a.shared_bg, generalOpacity: a.overlay_opacity_pct, editing: !!(o.editing || o.moving) && !o.preview
    });
    return { view: view, colors: a.colors };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize);

  var BlindSpotSession = { applied: applied, hash: hash, build: build, plainBuild: plainBuild, COLOR_KEYS: COLOR_KEYS };

  root.BlindSpotSession = BlindSpotSession;
  if (typeof module === 'object' && module.exports) module.exports = BlindSpotSession;
})(typeof window !== 'undefined' ? window : globalThis);
