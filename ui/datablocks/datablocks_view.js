// One data block's overlay page: the shared overlay loop drawing at most 15 times a
// second, the window named `datablocks_<id>` showing block <id>, the window fitted only
// when the block's size changes, a report at once when the block shows or hides, an idle
// tick that hides the block soon after frames stop, and the corner grips changing only
// this block's size (env as OmbrikView.run's, and `name` in place of the window's own).
// Loaded last by datablocks.html, it starts the page; outside a page
// it only hands out its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Features = root.DataBlocksFeatures || require('./datablocks_features.js');
  var Session = root.DataBlocksSession || require('./datablocks_session.js');
  var Render = root.DataBlocksRender || require('./datablocks_render.js');

  var KIND = 'datablocks';
  var PREFIX = 'datablocks_';
  var HZ = 15;
  var TICK_MS = 250;
  var FIT_PAD = 12;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The block id of a window name (`datablocks_<id>`); "" for any other name.
  function idOf(name) {
    return typeof name === 'string' && name.indexOf(PREFIX) === 0 ? name.slice(PREFIX.length) : '';
  }

  function describe(view) {
    var b = isObj(view) ? view.block : null;
    return { rows: b ? 1 : 0, cars: 0, what: b ? b.field : '' };
  }

  // The section with this block's size laid over it (a corner resize not yet saved).
  function withSize(id) {
    return {
      override: function (section, o) {
        var s = Object.assign({}, isObj(section) ? section : {});
        if (!Array.isArray(s.blocks)) return s;
        s.blocks = s.blocks.map(function (b) {
          return isObj(b) && b.id === id ? Object.assign({}, b, { size_pct: o.pct }) : b;
        });
        return s;
      },
      saved: function (section, o) {
        var b = Features.byId(isObj(section) ? section : {}, id);
        return !!b && b.size_pct === o.pct;
      }
    };
  }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var doc = e.document || win.document;
    var id = idOf(typeof e.name === 'string' ? e.name : win.__OMBRIK && win.__OMBRIK.name);
    var renderer = null;
    var lastView = null;
    var sized = withSize(id);

    function draw(result, panel) {
      var view = result.view;
      // Emptied while hidden: a fresh renderer draws the next showing.
      if (!renderer || !renderer.node() || !panel.contains(renderer.node())) renderer = Render.create(doc, panel);
      panel.classList.toggle('ombrik-pill-square', view.pillShape === 'square');
      renderer.update(view.block, 1);
    }

    var loop = View.run({
      kind: KIND,
      section: KIND,
      hz: HZ,
      tickMs: TICK_MS,
      emptyOnHide: true,
      fitPad: FIT_PAD,
      fitOnChange: true,
      reportFlip: true,
      build: function (settings, theme, opts) {
        var r = Session.build(settings, theme, Object.assign({}, opts, { block: id }));
        lastView = r && r.view;
        return r;
      },
      hash: function (settings, theme) { return Session.hash(settings, theme, id); },
      draw: draw,
      describe: describe,
      vars: Render.colorVars,
      resize: {
        min: Features.SIZE_MIN, max: Features.SIZE_MAX,
        pct: function () { return lastView && lastView.block ? lastView.block.pct : null; },
        override: sized.override, saved: sized.saved
      }
    }, e);
    return { loop: loop, id: id };
  }

  var DataBlocksView = { start: start, idOf: idOf, describe: describe, withSize: withSize, HZ: HZ, TICK_MS: TICK_MS };

  root.DataBlocksView = DataBlocksView;
  if (typeof module === 'object' && module.exports) {
    module.exports = DataBlocksView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'datablocks') {
    DataBlocksView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
