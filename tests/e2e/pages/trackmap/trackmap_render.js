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
