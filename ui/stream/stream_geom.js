// Where the parts of the stream pages go, in design pixels: the 16:9 page for each of its
// page sizes (drawn 1080 high and zoomed to the page) and the fixed 1080 x 1920 TikTok page
// with the zones the phone app draws over.
(function (root) {
  'use strict';

  var DESIGN_H = 1080;
  var COL_W = 368;
  var COL_H = 541;
  var GAP = 12;
  var IR_W = 136;
  var RADIUS = 12;
  var WIDE = '21x9';
  var FALLBACK = '16x9';

  // In the order of the settings picker.
  var SIZES = Object.freeze([
    { id: '16x9', label: '16:9 \u00b7 1920 x 1080', w: 1920, h: 1080 },
    { id: '16x9_1440', label: '16:9 \u00b7 2560 x 1440', w: 2560, h: 1440 },
    { id: '21x9', label: '21:9 \u00b7 2560 x 1080', w: 2560, h: 1080 },
    { id: '21x9_1440', label: '21:9 \u00b7 3440 x 1440', w: 3440, h: 1440 },
    { id: '32x9', label: '32:9 \u00b7 5120 x 1440', w: 5120, h: 1440 },
    { id: '16x10', label: '16:10 \u00b7 1920 x 1200', w: 1920, h: 1200 },
    { id: '4x3', label: '4:3 \u00b7 1440 x 1080', w: 1440, h: 1080 },
    { id: '9x16', label: '9:16 vertical \u00b7 1080 x 1920', w: 1080, h: 1920 }
  ].map(Object.freeze));

  function rect(x, y, w, h) { return { x: x, y: y, w: w, h: h }; }

  // true is the wide page; an id that is not a page size is the plain 16:9 one.
  function sizeOf(id) {
    var want = id === true ? WIDE : id;
    for (var i = 0; i < SIZES.length; i++) if (SIZES[i].id === want) return SIZES[i];
    return sizeOf(FALLBACK);
  }

  // The right column's width setting, in percent; anything unreadable is the default.
  function boxPctOf(v) {
    var n = typeof v === 'number' ? v : (typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN);
    if (!isFinite(n)) return 100;
    return Math.min(150, Math.max(80, Math.round(n)));
  }

  function portrait(size) {
    var gh = Math.round(1048 * 9 / 16);
    var ry = 80 + gh + GAP;
    var dockY = size.h - 16 - 52 - GAP - 148;
    return {
      W: size.w, H: size.h, aspect: size.id, pageW: size.w, pageH: size.h, zoom: 1, portrait: true,
      header: rect(16, 16, 1048, 52),
      game: rect(16, 80, 1048, gh),
      camera: rect(16 + 1048 - COL_W, ry, COL_W, 207),
      column: rect(16, ry, 1048 - COL_W - GAP, dockY - GAP - ry),
      dock: rect(16, dockY, 1048, 148),
      ir: rect(16 + 1048 - IR_W, dockY, IR_W, 148),
      footer: rect(16, dockY + 148 + GAP, 1048, 52)
    };
  }

  // The gameplay window, header, dock and footer take a wider page's extra width; the
  // column keeps its width unless widened, and then the gameplay window gives up the room.
  function geom(id, boxPct) {
    var size = sizeOf(id);
    if (size.h > size.w) return portrait(size);
    var W = Math.round(size.w * DESIGN_H / size.h);
    var ex = W - 1920;
    var sw = Math.round(COL_W * boxPctOf(boxPct) / 100);
    var colX = 1536 + ex - (sw - COL_W);
    return {
      W: W, H: DESIGN_H, aspect: size.id, pageW: size.w, pageH: size.h, zoom: size.h / DESIGN_H, portrait: false,
      header: rect(16, 16, W - 32, 52),
      game: rect(16, 80, colX - GAP - 16, 760),
      camera: rect(colX, 80, sw, 207),
      column: rect(colX, 80 + 207 + GAP, sw, COL_H),
      dock: rect(16, 852, W - 32, 148),
      ir: rect(W - 16 - IR_W, 852, IR_W, 148),
      footer: rect(16, 1012, W - 32, 52)
    };
  }

  function frozen(o) {
    Object.keys(o).forEach(function (k) { if (o[k] && typeof o[k] === 'object') frozen(o[k]); });
    return Object.freeze(o);
  }

  // The TikTok page: one grid from x 30 to 1050 with 12 px gaps. The iRating square ends at
  // x 900, where the app's side buttons begin.
  var GEOM = frozen({
    W: 1080, H: 1920, R: RADIUS,
    header: rect(30, 228, 1020, 56),
    strip: rect(30, 648, 1020, 204),
    ir: rect(746, 648, 154, 204),
    footer: rect(30, 1348, 1020, 140),
    tm: rect(30, 1088, 858, 240),
    ticker: { camera: rect(30, 296, 1020, 340), game: rect(30, 864, 1020, 472) },
    side: { camera: rect(30, 296, 663, 340), standings: rect(713, 296, 337, 340), game: rect(30, 864, 1020, 472) },
    zones: { top_ui: rect(0, 0, 1080, 220), buttons: rect(900, 640, 180, 1010), captions: rect(0, 1500, 1080, 420) }
  });

  var StreamGeom = {
    geom: geom, GEOM: GEOM, SIZES: SIZES, sizeOf: sizeOf, boxPctOf: boxPctOf,
    DESIGN_H: DESIGN_H, COL_W: COL_W, COL_H: COL_H, GAP: GAP, IR_W: IR_W, RADIUS: RADIUS
  };

  root.StreamGeom = StreamGeom;
  if (typeof module === 'object' && module.exports) module.exports = StreamGeom;
})(typeof window !== 'undefined' ? window : globalThis);
