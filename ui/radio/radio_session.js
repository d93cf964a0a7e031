// One path from the saved `radio` and `theme` sections, a feed frame and the page's
// memory to a view, shared by the overlay window, its settings preview and the stream
// pages, and the hash of what was applied. It needs no bridge.
(function (root) {
  'use strict';

  var Small = root.OmbrikSmallSession || require('../runtime/small_session.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Features = root.RadioFeatures || require('./radio_features.js');
  var Logic = root.RadioLogic || require('./radio_logic.js');
  var Demo = root.RadioDemo || require('./radio_demo.js');

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The panel's colours: a colour key of the section, else the theme's. The talking
  // row's highlight is the accent at the section's highlight percent.
  function colors(settings, tokens) {
    var t = isObj(tokens) ? tokens : {};
    var s = isObj(settings) ? settings : {};
    function pick(key, fallback) { return s[key] ? s[key] : fallback || ''; }
    var accent = pick('color_accent', t.accent);
    var k = typeof s.highlight_pct === 'number' ? s.highlight_pct / 100 : 0.18;
    return {
      accent: accent, text: pick('color_text', t.text), dim: pick('color_dim', t.dim), rc: pick('color_rc', t.pit),
      bg: pick('color_bg', t.bg), highlight: Theme.rgba(accent, k) || ''
    };
  }

  var RadioSession = Small.make({ Features: Features, Logic: Logic, Demo: Demo, colors: colors });

  root.RadioSession = RadioSession;
  if (typeof module === 'object' && module.exports) module.exports = RadioSession;
})(typeof window !== 'undefined' ? window : globalThis);
