// Draws a table overlay's view through the shared grid engine, with the shared theme's
// colours and look.
//
// `dress(view, theme)` lays the theme's look (pill style, glass, no background, panel
// opacity) onto the view before it is signed, so a look change redraws; `vars(colors,
// view)` gives the page's colour variables; `draw(result, panel, logos)` paints and
// answers the drawn width at zoom 1.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Grid = root.OmbrikGrid || require('./grid_render.js');

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function dress(view, theme) {
    if (!isObj(view)) return view;
    var th = isObj(theme) ? theme : {};
    var look = Theme.look(th);
    view.pillStyle = look.pillStyle;
    view.glass = look.glassBlur;
    view.nobg = look.nobg;
    view.bgOpacity = Theme.effectiveBgOpacity(th);
    return view;
  }

  // The same colours give the same variables: worked out again only when they change,
  // since every frame of a live race hands them anew.
  var lastVars = { key: null, vars: null };
  function vars(colors, view) {
    var op = isObj(view) && isNum(view.bgOpacity) ? view.bgOpacity : undefined;
    var key = JSON.stringify([colors, op === undefined ? null : op]);
    if (key !== lastVars.key) lastVars = { key: key, vars: Grid.cssVars(colors, { bgOpacity: op }) };
    return lastVars.vars;
  }

  function draw(result, panel, logos) {
    var view = result && result.view;
    var doc = panel.ownerDocument;
    var d = Grid.draw(doc, panel, view, logos || {});
    return { width: d && isNum(d.width) ? d.width : 0 };
  }

  var OmbrikTableRender = { dress: dress, vars: vars, draw: draw };

  root.OmbrikTableRender = OmbrikTableRender;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTableRender;
})(typeof window !== 'undefined' ? window : globalThis);
