// The Incident tracker's one path from saved settings to a view: the section
// normalised, the theme's size, opacity and looks applied, the live tracker or, in move
// mode and the preview, the sample list.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.IncidentsFeatures || require('./incidents_features.js');
  var Logic = root.IncidentsLogic || require('./incidents_logic.js');
  var Demo = root.IncidentsDemo || require('./incidents_demo.js');

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // opts: frame, editing, sample, now, tracker (the live tracker's state), open, ended, line.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var th = isObj(theme) ? theme : {};
    var st = Features.normalize(raw);
    var now = isNum(o.now) ? o.now : Date.now();
    var ctx = {
      now: now, generalSize: th.overlay_size_pct, generalOpacity: th.overlay_opacity_pct,
      tracker: o.tracker, open: !!o.open, ended: o.ended, line: o.line
    };
    var view;
    if (o.editing || o.sample) {
      // Move mode and the preview draw the sample list, whatever the session.
      view = Logic.compute(Demo.frame(), Registry.shownForMove(st),
        Object.assign({}, ctx, { tracker: Demo.tracker(now), open: true, line: null }));
      view.sample = true;
    } else {
      view = Logic.compute(o.frame, st, ctx);
    }
    if (view.visible !== false) {
      var look = Theme.look(th);
      view.glass = look.glassBlur;
      view.nobg = look.nobg;
      view.bgOpacity = Theme.effectiveBgOpacity(th);
    }
    return { view: view, colors: Tokens.resolve(th) };
  }

  var build = Registry.ownBg(plainBuild, Features.normalize);

  function hash(settings, theme) { return Registry.hashOf([Features.normalize(settings), theme || {}]); }

  var IncidentsSession = { build: build, hash: hash };

  root.IncidentsSession = IncidentsSession;
  if (typeof module === 'object' && module.exports) module.exports = IncidentsSession;
})(typeof window !== 'undefined' ? window : globalThis);
