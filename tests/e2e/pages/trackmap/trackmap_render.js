// modules: runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js trackmap/trackmap_features.js trackmap/trackmap_logic.js trackmap/trackmap_names.js trackmap/trackmap_demo.js trackmap/trackmap_render.js trackmap/trackmap_session.js
// The Track Map's renderer with the options a stream box draws it with: its own size
// (at least 60 x 60), the pixel ratio (1 to 4), the base layer drawn every time or kept,
// no panel background, and the preview's hot spots.

function sample() {
  var r = TrackMapSession.build({}, {}, { sample: true });
  return { view: r.view, colors: r.colors };
}

function host() {
  var h = document.createElement('div');
  document.body.appendChild(h);
  return h;
}

pageTest.test('box options: size, ratio, base kept or drawn again, bare, hot spots', function (t) {
  return pageTest.styles(['runtime/theme.css', 'trackmap/trackmap.css']).then(function () {
    var s = sample();
    var cases = [
      { what: 'the panel', opts: {}, w: 320, h: 280, ratio: 1, redraws: 0, bare: false, spots: 0 },
      { what: 'a stream box', opts: { size: { w: 200, h: 150 } }, w: 200, h: 150, ratio: 1, redraws: 0, bare: false, spots: 0 },
      { what: 'a box too small', opts: { size: { w: 20, h: 500 } }, w: 60, h: 500, ratio: 1, redraws: 0, bare: false, spots: 0 },
      { what: 'ratio 2', opts: { ratio: 2 }, w: 320, h: 280, ratio: 2, redraws: 0, bare: false, spots: 0 },
      { what: 'ratio over 4', opts: { ratio: 7 }, w: 320, h: 280, ratio: 4, redraws: 0, bare: false, spots: 0 },
      { what: 'ratio under 1', opts: { ratio: 0.5 }, w: 320, h: 280, ratio: 1, redraws: 0, bare: false, spots: 0 },
      { what: 'base drawn every time', opts: { cacheBase: false }, w: 320, h: 280, ratio: 1, redraws: 2, bare: false, spots: 0 },
      { what: 'bare', opts: { bare: true }, w: 320, h: 280, ratio: 1, redraws: 0, bare: true, spots: 0 },
      { what: 'hot spots', opts: { hotspots: true }, w: 320, h: 280, ratio: 1, redraws: 0, bare: false, spots: 3 },
    ];
    cases.forEach(function (c) {
      var h = host();
      var opts = Object.assign({ colors: s.colors, now: 1000 }, c.opts);
      var d = TrackMapRender.draw(document, h, s.view, opts);
      var first = TrackMapRender.labelStats(h).baseDraws;
      // Twice more, only the cars moved: the base is drawn again only when asked to.
      TrackMapRender.draw(document, h, s.view, Object.assign({}, opts, { now: 1100 }));
      TrackMapRender.draw(document, h, s.view, Object.assign({}, opts, { now: 1200 }));
      var base = h.querySelector('canvas.tm-base');
      var move = h.querySelector('canvas.tm-move');
      var panel = h.querySelector('.tm-panel');
      var got = {
        size: [d.width, d.height], px: [base.width, base.height, move.width, move.height],
        css: [panel.getBoundingClientRect().width, panel.getBoundingClientRect().height],
        redraws: TrackMapRender.labelStats(h).baseDraws - first, bare: panel.classList.contains('tm-bare'),
        spots: h.querySelectorAll('.tm-spot[data-token]').length
      };
      var want = {
        size: [c.w, c.h], px: [c.w * c.ratio, c.h * c.ratio, c.w * c.ratio, c.h * c.ratio], css: [c.w, c.h],
        redraws: c.redraws, bare: c.bare, spots: c.spots
      };
      t.equal(got, want, c.what);
      if (!c.bare) t.assert(getComputedStyle(panel).backgroundColor !== 'rgba(0, 0, 0, 0)', c.what + ': a background');
      else t.equal(getComputedStyle(panel).backgroundColor, 'rgba(0, 0, 0, 0)', c.what + ': no background');
      h.remove();
    });
    // The preview of the New view: no picture marker and no hot spots, the sample drawn.
    var h = host();
    var v = TrackMapSession.build({ marker: 'logo', logo_name: 'me.png' }, {}, { sample: true }).view;
    TrackMapRender.draw(document, h, v);
    t.equal([v.logo, h.querySelectorAll('.tm-spot').length, v.cars.length > 0, v.learned], [null, 0, true, true]);
    h.remove();
  });
});

// The moving layer between frames: due and drawn again only when a car, the ghost or a
// halo ring moved by half a pixel or more, or when what it shows changed; never the base
// layer.
pageTest.test('the moving layer is drawn again only for a move of half a pixel or a changed look', function (t) {
  return pageTest.styles(['runtime/theme.css', 'trackmap/trackmap.css']).then(function () {
    var s = sample();
    t.assert(s.view.cars.some(function (c) { return c.leader && !c.fade; }), 'the sample has a halo');
    var relabelled = JSON.parse(JSON.stringify(s.view));
    relabelled.cars[0].label = relabelled.cars[0].label + '9';
    var cases = [
      { what: 'nothing moved', ms: 10, shift: 0, view: s.view, drawn: false },
      { what: 'the cars moved well under a pixel', ms: 10, shift: 1e-5, view: s.view, drawn: false },
      { what: 'the cars moved pixels', ms: 10, shift: 0.01, view: s.view, drawn: true },
      { what: 'the same look in a new view', ms: 10, shift: 0, view: JSON.parse(JSON.stringify(s.view)), drawn: false },
      { what: 'a label changed', ms: 10, shift: 0, view: relabelled, drawn: true },
      { what: 'the halo grew by pixels', ms: 200, shift: 0, view: s.view, drawn: true }
    ];
    cases.forEach(function (c) {
      var h = host();
      var shift = 0;
      var pos = function (car) { return car.pct + shift; };
      TrackMapRender.draw(document, h, s.view, { colors: s.colors, now: 1000, ratio: 1, pos: pos });
      var before = TrackMapRender.labelStats(h);
      var shown = pageTest.picture(h.querySelector('canvas.tm-move'));
      shift = c.shift;
      var due = TrackMapRender.due(h, 1000 + c.ms, pos, c.view);
      var drew = TrackMapRender.tick(h, 1000 + c.ms, pos, c.view);
      var after = TrackMapRender.labelStats(h);
      t.equal([due, drew, after.moves - before.moves, after.baseDraws - before.baseDraws], [c.drawn, c.drawn, c.drawn ? 1 : 0, 0], c.what);
      if (!c.drawn) t.equal(pageTest.picture(h.querySelector('canvas.tm-move')) === shown, true, c.what + ': the picture kept');
      h.remove();
    });
  });
});

// The panel's colours are set on every draw; an unchanged one must leave its style
// untouched, whatever form the engine reads the value back in (each write restyles it).
pageTest.test('unchanged panel colours leave the panel\'s style untouched', function (t) {
  var panel = host();
  var seen = new MutationObserver(function () {});
  seen.observe(panel, { attributes: true, attributeFilter: ['style'] });
  var colors = { bg: '#0A0F1A', text: '#FFFFFF' };
  [[{ bgOpacity: 86 }, 'the first draw', true], [{ bgOpacity: 86 }, 'the same colours again', false],
    [{ bgOpacity: 60 }, 'another opacity', true], [{ bgOpacity: 60 }, 'the same again', false],
    [{ bgOpacity: 60, nobg: true }, 'no background', true], [{ bgOpacity: 60, nobg: true }, 'still none', false],
    [{ bgOpacity: 100 }, 'opaque', true], [{ bgOpacity: 100 }, 'opaque again', false]].forEach(function (c) {
    TrackMapRender.setVars(panel, TrackMapRender.cssVars(colors, c[0]));
    t.equal(seen.takeRecords().length > 0, c[2], c[1]);
  });
  seen.disconnect();
  panel.remove();
});
