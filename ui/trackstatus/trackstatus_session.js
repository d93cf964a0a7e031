// One path from the saved `trackstatus` and `theme` sections, a feed frame and the
// page's memory to a view, shared by the overlay window, its settings preview and the
// stream pages, and the hash of what was applied. It needs no bridge.
(function (root) {
  'use strict';

  var Small = root.OmbrikSmallSession || require('../runtime/small_session.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Features = root.TrackStatusFeatures || require('./trackstatus_features.js');
  var Logic = root.TrackStatusLogic || require('./trackstatus_logic.js');
  var Demo = root.TrackStatusDemo || require('./trackstatus_demo.js');

  var DRY = '#9AA6BD';
  var WET = '#3D8BFF';
  var XWET_TOWARDS = '#2A1FBF';
  var XWET_MIX = 0.45;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The panel's colours: a colour key of the section, else its default. The extra-wet
  // colour is mixed here, as the engine has no colour mixing in its style sheets.
  function colors(settings, tokens) {
    var t = isObj(tokens) ? tokens : {};
    var s = isObj(settings) ? settings : {};
    function pick(key, fallback) { return s[key] ? s[key] : fallback || ''; }
    var dry = pick('color_dry', DRY);
    var wet = pick('color_wet', WET);
    return {
      dry: dry, wet: wet, xwet: pick('color_xwet', Theme.mix(wet, XWET_TOWARDS, XWET_MIX) || wet),
      wetter: pick('color_wetter', wet), drying: pick('color_drying', dry), normal: pick('color_normal', t.dim),
      slower: pick('color_slower', t.pit), much: pick('color_much', t.off), declared: pick('color_declared', wet),
      text: t.text || '', dim: t.dim || '', bg: pick('color_bg', t.bg)
    };
  }

  var TrackStatusSession = Small.make({ Features: Features, Logic: Logic, Demo: Demo, colors: colors });

  root.TrackStatusSession = TrackStatusSession;
  if (typeof module === 'object' && module.exports) module.exports = TrackStatusSession;
})(typeof window !== 'undefined' ? window : globalThis);
