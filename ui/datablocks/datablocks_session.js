// One path from the saved `datablocks` and `theme` sections to one block window's view,
// and the hash of what that window applied: only its own block counts, so a change to
// another block changes nothing here.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Features = root.DataBlocksFeatures || require('./datablocks_features.js');
  var Logic = root.DataBlocksLogic || require('./datablocks_logic.js');

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // value, label and bg: the block's own, else every block's, else the theme's;
  // bg_opacity likewise (a number wins), under the theme's glass cap.
  function mergeColors(section, b, theme) {
    var n = isObj(section) && isObj(section.colors) ? section : Features.normalize(section);
    var own = isObj(b) ? Features.colorsOf(b.colors) : Features.colorsOf(null);
    var all = Features.colorsOf(n.colors);
    var t = Tokens.resolve(isObj(theme) ? theme : {});
    var pick = function (k, tok) { return own[k] || all[k] || t[tok]; };
    var op = isNum(own.bg_opacity) ? own.bg_opacity : isNum(all.bg_opacity) ? all.bg_opacity : null;
    return {
      value: pick('value', 'text'),
      label: pick('label', 'dim'),
      bg: pick('bg', 'bg'),
      accent: t.accent,
      faster: t.delta_faster,
      slower: t.delta_slower,
      bg_opacity: Theme.effectiveBgOpacity(isObj(theme) ? theme : {}, op === null ? undefined : op)
    };
  }

  function applied(section, theme, id) {
    var n = Features.normalize(section);
    var t = isObj(theme) ? theme : {};
    var mine = id ? Features.byId(n, id) : null;
    return {
      features: n.features, bg_opacity_pct: n.bg_opacity_pct, colors: n.colors, pill_shape: n.pill_shape,
      blocks: id ? (mine ? [mine] : []) : n.blocks,
      theme: Tokens.resolve(t), units: t.units === undefined ? null : t.units,
      text_scale: t.text_scale === undefined ? null : t.text_scale
    };
  }

  function hash(section, theme, id) { return Registry.hashOf(applied(section, theme, id)); }

  function plainBuild(section, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var sample = Registry.useSample(o);
    var view = Logic.compute(sample ? null : o.frame, section, o.block || '', {
      theme: theme, sample: sample, moving: !!o.moving, now: o.now
    });
    var n = Features.normalize(section);
    var b = view.id ? Features.byId(n, view.id) : null;
    view.scale = 1;
    view.opacity = 1;
    view.textScale = Theme.scaleFrom(isObj(theme) ? theme.text_scale : undefined);
    return { view: view, colors: mergeColors(n, b, theme) };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize);

  var DataBlocksSession = { build: build, hash: hash, applied: applied, mergeColors: mergeColors };

  root.DataBlocksSession = DataBlocksSession;
  if (typeof module === 'object' && module.exports) module.exports = DataBlocksSession;
})(typeof window !== 'undefined' ? window : globalThis);
