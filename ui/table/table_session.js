// What the table overlays share of their one path from saved settings to a view: the
// theme's values as every table applies them, the still the preview and move mode
// draw, and the part of the logic's context that every table passes the same way.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pct(v) { return isNum(v) ? v : 100; }

  // `settings`: the family's section, already normalised.
  function applied(settings, theme) {
    var th = isObj(theme) ? theme : {};
    return {
      settings: settings,
      colors: Tokens.resolve(th),
      own: Tokens.own(th),
      size: pct(th.overlay_size_pct),
      opacity: pct(th.overlay_opacity_pct),
      textScale: Theme.scaleFrom(th.text_scale),
      units: th.units === 'imperial' ? 'imperial' : 'metric',
      deltaSign: th.delta_sign === 'minus_gains' ? 'minus_gains' : 'plus_gains',
      decimals: th.time_decimals === 2 || th.time_decimals === 3 ? th.time_decimals : 1,
      flagStyle: th.flag_style === 'digi' ? 'digi' : 'regular',
      look: Theme.look(th)
    };
  }

  // The frame a build draws: the still (the caller's, else the family's demo) when the
  // options ask for the sample, else the live frame.
  function frameOf(o, demo, sample) {
    if (!sample) return o.frame || null;
    if (isObj(o.sampleFrame)) return o.sampleFrame;
    return demo && typeof demo.frame === 'function' ? demo.frame(o.sample) : null;
  }

  // The logic's context from the applied values and the build's options; the per-session
  // memories are not handed to the sample.
  function context(a, o, sample) {
    return {
      decimals: a.decimals, units: a.units, generalSize: a.size, generalOpacity: a.opacity, generalText: a.textScale,
      colors: a.colors, own: a.own, maxWidth: o.maxWidth, flagStyle: a.flagStyle,
      deltaMinusGains: a.deltaSign === 'minus_gains', alerter: o.alerter,
      statusHold: sample ? null : o.statusHold, seen: sample ? null : o.seen, sample: sample,
      scroll: o.scroll, moving: !!o.moving
    };
  }

  // A family's plain build: `compute(frame, settings, ctx)` of its logic, `extra(o,
  // sample)` the context keys only it passes, `demo()` its demo module.
  // The section and theme are applied and hashed once per change, not on every frame:
  // that cost the Standings more than its rows, and new colours on each build had the
  // page sign them all again.
  function builder(normalize, compute, demo, extra) {
    var appliedNow = Registry.lastCall(function (raw, theme) {
      var a = applied(normalize(raw), theme);
      return { a: a, hash: Registry.hashOf(a) };
    });
    return function plainBuild(raw, theme, opts) {
      var o = isObj(opts) ? opts : {};
      var memo = appliedNow(raw, theme);
      var a = memo.a;
      var sample = Registry.useSample(o);
      var frame = frameOf(o, demo(), sample);
      var view = compute(frame, a.settings, Object.assign(context(a, o, sample), extra(o, sample)));
      return { view: view, colors: a.colors, hash: memo.hash, frame: frame };
    };
  }

  var OmbrikTableSession = { applied: applied, frameOf: frameOf, context: context, builder: builder };

  root.OmbrikTableSession = OmbrikTableSession;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTableSession;
})(typeof window !== 'undefined' ? window : globalThis);
