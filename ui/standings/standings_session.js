// One path from the saved `standings` and `theme` sections to a view, shared by the
// overlay and its settings preview, and the hash of what was applied.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var RelSession = root.RelativeSession || require('../relative/relative_session.js');
  var Features = root.StandingsFeatures || require('./standings_features.js');
  var Logic = root.StandingsLogic || require('./standings_logic.js');

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The theme's values as the Relative applies them, with this section normalised.
  function applied(st, theme) {
    return Object.assign(RelSession.applied({}, theme), { settings: Features.normalize(st) });
  }

  function colors(theme) { return Tokens.resolve(isObj(theme) ? theme : {}); }

  function hash(st, theme) { return Registry.hashOf(applied(st, theme)); }

  function sampleFrame(o) {
    if (isObj(o.sampleFrame)) return o.sampleFrame;
    var demo = root.StandingsDemo;
    return demo && typeof demo.frame === 'function' ? demo.frame(o.sample) : null;
  }

  function plainBuild(st, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var a = applied(st, theme);
    var sample = Registry.useSample(o);
    var frame = sample ? sampleFrame(o) : o.frame || null;
    var view = Logic.compute(frame, a.settings, {
      decimals: a.decimals, units: a.units, generalSize: a.size, generalOpacity: a.opacity, generalText: a.textScale,
      colors: a.colors, own: a.own, maxWidth: o.maxWidth, flagStyle: a.flagStyle,
      deltaMinusGains: a.deltaSign === 'minus_gains', alerter: o.alerter, now: o.now,
      statusHold: sample ? null : o.statusHold, seen: sample ? null : o.seen, sample: sample,
      battle: sample ? null : o.battle, holdMem: sample ? null : o.holdMem || null,
      scroll: o.scroll, moving: !!o.moving
    });
    return { view: view, colors: a.colors, hash: Registry.hashOf(a), frame: frame };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize);

  var StandingsSession = { applied: applied, colors: colors, hash: hash, build: build };

  root.StandingsSession = StandingsSession;
  if (typeof module === 'object' && module.exports) module.exports = StandingsSession;
})(typeof window !== 'undefined' ? window : globalThis);
