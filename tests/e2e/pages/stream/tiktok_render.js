// modules: runtime/theme.js table/columns_shared.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js table/table_features.js relative/relative_features.js table/table_logic.js relative/relative_logic.js runtime/fuel_features.js runtime/fuel_logic.js stream/stream_gate.js stream/stream_box_show.js stream/stream_geom.js stream/stream_features.js stream/stream_items.js stream/stream_standings.js stream/stream_logic.js stream/presets_logic.js stream/presets_render.js stream/stream_demo.js stream/stream_session.js stream/stream_boxes.js stream/stream_render.js stream/tiktok_features.js stream/tiktok_logic.js stream/tiktok_demo.js stream/tiktok_slot_fit.js stream/tiktok_session.js stream/tiktok_render.js stream/stream_twin.js stream/stream_fit.js
// The TikTok page's Classic look drawn in the engine we ship: the frame shape's windows,
// the side list that scrolls only with more than six rows, the place-change marks that
// outlive a redraw, the sponsor strip kept left of the side buttons and the fuel line
// zoomed to fit.

function styles() { return pageTest.styles(['runtime/theme.css', 'stream/presets.css', 'stream/stream.css', 'stream/tiktok.css']); }

var STAGE = null;
function host() {
  if (!STAGE) {
    STAGE = document.body.appendChild(document.createElement('div'));
    STAGE.style.cssText = 'position: absolute; left: 0; top: 0; visibility: hidden;';
  }
  var h = STAGE.appendChild(document.createElement('div'));
  h.style.position = 'absolute';
  return h;
}
function clearHosts() {
  if (STAGE) STAGE.remove();
  STAGE = null;
}

// The sample race with only the first n cars (and the pace car), yours among them.
function field(n) {
  var f = TikTokDemo.frame('race');
  f.cars = f.cars.filter(function (c) { return c.is_pace_car || c.idx < n; });
  return f;
}

function viewOf(frame, section, now) {
  return TikTokLogic.compute(frame, section || {}, { now: now || 0, relMem: {}, sample: true });
}

function draw(view, now, into, pictures) {
  var h = into || host();
  var out = TikTokRender.draw(document, h, view, pictures || {}, now || 0);
  return { host: h, out: out, q: function (s) { return h.querySelector(s); },
    all: function (s) { return Array.prototype.slice.call(h.querySelectorAll(s)); } };
}

function inFill(path, x, y) {
  var p = path.ownerSVGElement.createSVGPoint();
  p.x = x;
  p.y = y;
  return path.isPointInFill(p);
}

pageTest.test('the frame fills 1080 x 1920 with the camera and gameplay cut out; the side panel only in Side mode', function (t) {
  return styles().then(function () {
    [['side', 663, 1], ['ticker', 1020, 0]].forEach(function (m) {
      var v = viewOf(field(14), { standings_mode: m[0] });
      var d = draw(v);
      t.equal([d.out.width, d.out.height], [1080, 1920], m[0]);
      var cam = { x: 30, y: 296, w: m[1], h: 340, r: 12 };
      var game = { x: 30, y: 864, w: 1020, h: 472, r: 12 };
      t.equal(d.out.holes, [cam, game], m[0] + ' windows');
      var path = d.q('.so-frame path');
      [cam, game].forEach(function (r) {
        t.equal(inFill(path, r.x + r.w / 2, r.y + r.h / 2), false, m[0] + ': the window is see-through');
        t.equal(inFill(path, r.x + 1, r.y + 1), true, m[0] + ': its corner is rounded');
      });
      t.equal(d.all('.tt-side').length, m[2], m[0] + ': side panel');
      t.equal(d.all('.tt-ticker').length, 1 - m[2], m[0] + ': ticker row');
      // Key text stays left of the side buttons.
      var strip = d.q('.tt-strip').getBoundingClientRect();
      t.assert(strip.right <= 900 + 0.5, m[0] + ': the strip ends by x 900, at ' + strip.right);
    });
    clearHosts();
  });
});

pageTest.test('the side list: seven rows scroll in a seamless 14 s loop, six stand still', function (t) {
  return styles().then(function () {
    // [cars, rows drawn, loops]
    [[7, 14, true], [6, 6, false]].forEach(function (r) {
      var d = draw(viewOf(field(r[0])));
      var list = d.q('.tt-sidelist');
      var rows = list.querySelectorAll('.tt-row');
      t.equal(rows.length, r[1], r[0] + ' cars: rows');
      t.equal(list.classList.contains('tt-loop'), r[2], r[0] + ' cars: loops');
      var anim = getComputedStyle(list);
      t.equal([anim.animationName, anim.animationDuration], r[2] ? ['tt-side', '14s'] : ['none', '0s'], r[0] + ' cars: motion');
      if (r[2]) t.equal(rows[r[0]].textContent, rows[0].textContent, 'the second copy starts where the first did');
      t.assert(rows[5].getBoundingClientRect().bottom <= d.q('.tt-sidebody').getBoundingClientRect().bottom + 0.5,
        r[0] + ' cars: six rows fit the panel');
    });
    var still = draw(viewOf(field(7), { features: { animate: false } }));
    t.equal(still.all('.tt-sidelist .tt-row').length, 7, 'animations off: the list once, still');
    clearHosts();
  });
});

pageTest.test('a place change marks the car up or down for 1.2 s, across redraws and twins', function (t) {
  return styles().then(function () {
    var h = host();
    var f = field(7);
    draw(viewOf(f), 1000, h);
    t.equal(draw(viewOf(f), 1500, h).all('.tt-mark').length, 0, 'no change, no mark');
    // Cars 2 and 3 (third and fourth) swap places.
    var swapped = field(7);
    swapped.cars.forEach(function (c) { if (c.idx === 2 || c.idx === 3) c.position = 7 - c.position; });
    function marks(d) {
      return d.all('.tt-sidelist .tt-copy:first-child .tt-mark').map(function (r) {
        return r.getAttribute('data-idx') + ':' + (r.classList.contains('tt-up') ? 'up' : 'down');
      }).sort();
    }
    t.equal(marks(draw(viewOf(swapped), 2000, h)), ['2:down', '3:up'], 'marked when the places change');
    // [now, marks still shown]
    [[2600, ['2:down', '3:up']], [3199, ['2:down', '3:up']], [3200, []]].forEach(function (r) {
      var twin = host();
      TikTokRender.setMemory(twin, TikTokRender.memory(h));
      t.equal(marks(draw(viewOf(swapped), r[0], twin)), r[1], 'a twin at ' + r[0]);
      t.equal(marks(draw(viewOf(swapped), r[0], h)), r[1], 'the page at ' + r[0]);
    });
    var up = draw(viewOf(swapped), 2100, host());
    t.equal(up.all('.tt-mark').length, 0, 'a fresh page has no places to compare');
    clearHosts();
  });
});

// A logo picture `w` x 100 as an address the page can load without a network.
function logo(w) {
  return 'data:image/svg+xml;base64,' + btoa('<svg xmlns="http://www.w3.org/2000/svg" width="' + w +
    '" height="100"><rect width="' + w + '" height="100" fill="#fa0"/></svg>');
}

pageTest.test('the sponsor strip shrinks in 2 px steps until it ends left of x 880, not below 12 px', function (t) {
  return styles().then(function () {
    function strip(w, px) {
      var sponsors = [1, 2, 3, 4, 5].map(function (i) { return { slot: 'sponsor_' + i, src: logo(w) }; });
      var v = TikTokLogic.compute(field(7), { strip_px: px }, { now: 0, relMem: {}, sample: true, sponsors: sponsors });
      return draw(v).q('.tt-sponsors');
    }
    // [logo width at 100 high, strip_px, shown px]
    var rows = [[150, 32, 32], [600, 32, 26], [600, 40, 26], [3000, 32, 12]];
    var strips = rows.map(function (r) { return strip(r[0], r[1]); });
    // Each logo's width is known once it loaded; the strip is fitted again then.
    return pageTest.waitFor(function () {
      return strips.every(function (s, i) { return s.getAttribute('data-shown-px') === String(rows[i][2]); });
    }, 10000, 'the strips fitted to their loaded logos').then(function () {
      rows.forEach(function (r, i) {
        var s = strips[i];
        var right = s.getBoundingClientRect().right - s.closest('.tt').getBoundingClientRect().left;
        t.equal(s.querySelector('img').getBoundingClientRect().height, r[2], r.join(' x ') + ': drawn height');
        if (r[2] > 12) t.assert(right <= 880 + 0.5, r.join(' x ') + ': ends at ' + right);
      });
      clearHosts();
    });
  });
});

pageTest.test('the fuel line is zoomed down in steps of 0.05 to 0.55 until it fits', function (t) {
  return styles().then(function () {
    // [words, lowest zoom allowed, fits]
    [[1, 1, true], [3, 0.55, true], [12, 0.55, false]].forEach(function (r) {
      var v = viewOf(field(7));
      v.strip.fuelLine.text = new Array(r[0] + 1).join('11.8 laps \u00b7 +19.0 L \u00b7 31.5 L \u00b7 L23 \u00b7 ');
      var d = draw(v);
      var row = d.q('.tt-fuelline');
      var z = Number(row.getAttribute('data-zoom'));
      var at = r[0] + ' copies at ' + z;
      t.assert(z >= r[1] - 1e-9 && Math.abs(z * 20 - Math.round(z * 20)) < 1e-6, at + ': a step, not below the least');
      if (r[0] === 1) t.equal(z, 1, 'a line that fits keeps its size');
      if (r[0] > 1) t.assert(z < 1, at + ': zoomed');
      var fits = row.firstChild.getBoundingClientRect().width <= row.clientWidth + 0.5;
      t.equal(fits, r[2], at + ': fits');
      if (!r[2]) t.equal(z, 0.55, 'a line too long for every step stops at 0.55');
    });
    clearHosts();
  });
});

// The page loop's twin over a page drawn from `views` in turn, 100 ms apart: each part the
// twin draws, and the page after the compare's copies and the writers, beside a page
// drawn fresh through the same views (the last one fitted as the loop fits).
function throughTwin(views) {
  var FIT = TikTokRender.FIT;
  var page = host();
  var fresh = host();
  views.forEach(function (v, i) {
    TikTokRender.draw(document, fresh, v, {}, i * 100);
    StreamFit.run(fresh, FIT);
    if (i === views.length - 1) return;
    TikTokRender.draw(document, page, v, {}, i * 100);
    StreamFit.run(page, FIT);
  });
  var twin = OmbrikStreamTwin.twinOf(page);
  var writers = [];
  TikTokRender.setMemory(twin, TikTokRender.memory(page));
  TikTokRender.draw(document, twin, views[views.length - 1], {}, (views.length - 1) * 100,
    { keep: OmbrikStreamTwin.keep, writers: writers, salt: '' });
  StreamFit.run(twin, FIT);
  var drawn = ['.tt-side', '.tt-strip'].map(function (sel) { return !!twin.querySelector(':scope > ' + sel); });
  var ch = OmbrikStreamTwin.compare(page, twin, ['--tt-t']);
  if (ch) {
    OmbrikStreamTwin.apply(ch, ['--tt-t']);
    writers.forEach(function (w) { w.write(page.childNodes[w.at]); });
  }
  OmbrikStreamTwin.drop(twin);
  [page, fresh].forEach(function (h) { h.style.removeProperty('--tt-t'); });
  return { drawn: drawn, inPlace: !!ch, page: page.innerHTML, fresh: fresh.innerHTML };
}

pageTest.test('in the twin, the side list and the strip have their texts written in place; anything else draws them', function (t) {
  return styles().then(function () { return document.fonts.ready; }).then(function () {
    var base = viewOf(field(14));
    function edit(fn) {
      var v = JSON.parse(JSON.stringify(base));
      if (fn) fn(v);
      return v;
    }
    function row(v, i) { return v.standings.rows[i]; }
    var LONG = 'Maximilian-Alexander Vandersteenhoven-Oberhausen';
    var flagged = function (label) { return function (v) { v.strip.flag = { key: 'yellow', art: 'yellow', text: 'Flag Yellow', label: label }; }; };
    // [what, the views drawn in turn (the last in the twin), drawn in the twin: [side list, strip]]
    var rows = [
      ['nothing', [edit(), edit()], [false, false]],
      ['a gap in the top 10', [edit(), edit(function (v) { row(v, 3).gap = '+12.345'; })], [false, false]],
      ['a name too long for its room', [edit(), edit(function (v) { row(v, 2).name = LONG; })], [false, false]],
      ['that name short again', [edit(function (v) { row(v, 2).name = LONG; }), edit()], [false, false]],
      ['the car ahead\'s gap', [edit(), edit(function (v) { v.strip.cars.ahead.gap = '-9.876'; })], [false, false]],
      ['a chip grown past its row', [edit(), edit(function (v) { v.strip.chips[0].value = '1234567890123456789012345678901234567890'; })],
        [false, false]],
      ['the flag\'s tooltip', [edit(flagged('Yellow')), edit(flagged('Yellow, sector 2'))], [false, false]],
      ['a gain\'s tone', [edit(), edit(function (v) { row(v, 4).tone = row(v, 4).tone === 'bad' ? 'good' : 'bad'; })], [true, false]],
      ['a gap emptied', [edit(), edit(function (v) { row(v, 3).gap = ''; })], [true, false]],
      ['two rows swapped', [edit(), edit(function (v) { v.standings.rows.splice(3, 2, row(v, 4), row(v, 3)); })], [true, false]],
      ['a class colour under the tint', [edit(), edit(function (v) { row(v, 3).classColor = '#FF0000'; })], [true, false]],
      ['a gap while a place-change mark runs', [edit(function (v) { row(v, 5).place = 12; }), edit(),
        edit(function (v) { row(v, 3).gap = '+12.345'; })], [true, false]],
      ['the car ahead\'s tone', [edit(), edit(function (v) { v.strip.cars.ahead.tone = v.strip.cars.ahead.tone === 'bad' ? 'good' : 'bad'; })],
        [false, true]],
      ['the flag gone', [edit(), edit(function (v) { v.strip.flag = null; })], [false, true]]
    ];
    rows.forEach(function (r) {
      var got = throughTwin(r[1]);
      t.equal(got.drawn, r[2], r[0] + ': drawn in the twin');
      if (!got.inPlace) return;
      var i = 0;
      while (i < got.page.length && got.page[i] === got.fresh[i]) i++;
      t.assert(got.page === got.fresh, r[0] + ': as drawn fresh, not ...' + got.page.slice(i - 80, i + 80));
    });
    var zoomed = throughTwin([edit(), edit(function (v) { row(v, 2).name = LONG; })]);
    t.assert(/tt-nametext" style="zoom/.test(zoomed.page), 'the long name zoomed to fit');
    clearHosts();
  });
});

pageTest.test('a car cell of the strip shows a driver\'s own flag as the flag\'s picture', function (t) {
  return styles().then(function () {
    var v = viewOf(field(10));
    var you = v.strip.cars.you;
    you.penalty = 'meatball';
    var d = draw(v);
    var pen = d.q('.tt-cell .so-pen');
    t.assert(pen && pen.tagName.toLowerCase() === 'svg' && pen.querySelector('circle'), 'the meatball\'s picture in your cell');
    t.assert(pen && pen.getBoundingClientRect().height > 6, 'drawn, not a dot');
    clearHosts();
  });
});
