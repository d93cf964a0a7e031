// The overlay page of a small overlay that keeps a memory of the session (Track Status,
// Who's Talking): the shared overlay loop with the family's session and panel, the
// memory fed with every frame (drawn or not: a short change must not fall between two
// draws) and its state handed to each build, redraws capped at 10 a second plus a
// 200 ms tick, and corner resizing of its size.
//
// run({kind, Session, Render, memory: {feed(frame, settings), state()}, features
// (normalises the section for feed), describe(view)}, env) -> the loop, with `memory`.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('./view_shared.js');

  var TICK_MS = 200;

  function run(family, env) {
    var memory = family.memory;
    var settings = family.features.defaults();

    function build(raw, theme, opts) {
      settings = family.features.normalize(raw);
      return family.Session.build(raw, theme, Object.assign({}, opts, { mem: memory.state() }));
    }

    function draw(result, host) {
      family.Render.setVars(host, family.Render.cssVars(result.colors, result.view));
      return family.Render.draw(host.ownerDocument, host, result.view);
    }

    var loop = View.run({
      kind: family.kind,
      build: build,
      hash: family.Session.hash,
      draw: draw,
      describe: family.describe,
      hz: 10,
      tickMs: TICK_MS,
      emptyOnHide: true,
      vars: function () { return {}; },
      resize: { min: 50, max: 250 },
      onFrame: function (f) { memory.feed(f, settings); }
    }, env || {});
    loop.memory = memory;
    return loop;
  }

  var OmbrikMemoryView = { run: run, TICK_MS: TICK_MS };

  root.OmbrikMemoryView = OmbrikMemoryView;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikMemoryView;
})(typeof window !== 'undefined' ? window : globalThis);
