// The TikTok page's loop: the stream pages' loop (StreamView.start) with this page's
// parameters: its section and session module, the 9:16 forms of the Pit Limiter and ABS
// boxes, its content boxes and gate, pictures and branding strip, a window of 1080 x 1920
// at the page's scale, and its report. Loaded last by
// tiktok.html, it starts that page; outside a page it only hands out its table.
(function (root) {
  'use strict';

  var StreamView = root.StreamView || require('./stream_view.js');
  var Extras = root.OmbrikStreamExtras || require('./stream_extras.js');
  var Gate = root.OmbrikStreamGate || require('./stream_gate.js');
  var Render = root.TikTokRender || require('./tiktok_render.js');

  var W = 1080;
  var H = 1920;
  var GAME_SAFE = { x: 38, y: 872, w: 850, h: 456 };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function rowsOf(view) { return isObj(view) && isObj(view.standings) ? view.standings.rows : []; }
  function cboxesOf(view) { return isObj(view) && Array.isArray(view.cboxes) ? view.cboxes : []; }
  // The saved content boxes the page shows (the first `content_boxes`).
  function shownBoxes(section) {
    var s = isObj(section) ? section : {};
    var n = [1, 2].indexOf(s.content_boxes) >= 0 ? s.content_boxes : 0;
    return (Array.isArray(s.cboxes) ? s.cboxes.slice(0, n) : []).filter(isObj);
  }
  function slotKinds(section) {
    var L = root.OmbrikStreamLayout;
    if (!L || !isObj(section) || section.layout_v2_enabled === false || (section.layout || 'classic') !== 'classic') return [];
    try {
      return L.slots('tiktok', section, 'classic', {}).map(function (s) {
        var e = L.element(s.el);
        return e && e.draw.cb ? e.draw.cb : '';
      }).filter(Boolean);
    } catch (err) {
      return [];
    }
  }
  function scaleOf(view) { return isObj(view) && isNum(view.scale) && view.scale > 0 ? view.scale : 1; }

  function partOf(name, p) {
    if (!isObj(p)) return name + ' hidden';
    return name + ' ' + (p.promo ? 'promo' : p.waiting ? 'waiting' : 'shown');
  }

  var PAGE = {
    section: 'tiktok',
    kind: 'tiktok',
    session: 'TikTokSession',
    render: 'TikTokRender',
    form: '9x16',
    tint: 'tt',
    fit: Render.FIT,
    // A part the gate faded out keeps no glass behind it.
    panels: '.so-panel:not(.so-gated)',
    tmNodes: '.so-tm',
    // The gate's sections: the strip's (the Relative's), the top 10's, the Telemetry
    // box's and those of the shown content boxes' overlays.
    gated: function (settings) {
      var names = ['relative', 'standings', 'telemetry'];
      shownBoxes(settings).forEach(function (b) {
        var name = Gate.sectionOf(b.kind);
        if (name && names.indexOf(name) < 0) names.push(name);
      });
      return names;
    },
    telemetry: function (view) { return isObj(view) && !!view.tm; },
    tmBoxes: function (view) { return isObj(view) && view.tm && view.tm.tm ? [view.tm] : []; },
    // A Track Map or Blind Spot box keeps a persistent drawing: the page is rebuilt then.
    trackMap: function (view) {
      return cboxesOf(view).some(function (b) { return b.kind === 'trackmap' || b.kind === 'blindspot'; });
    },
    // The content-box kinds of the shown boxes and of the Classic look's layout slots: the
    // tracker serves these.
    contentKinds: function (section) {
      var CB = root.OmbrikContentBox;
      return CB ? shownBoxes(section).map(function (b) { return b.kind; }).concat(slotKinds(section)).filter(CB.isKind) : [];
    },
    size: function (view) { return [Math.ceil(W * scaleOf(view)), Math.ceil(H * scaleOf(view))]; },
    describe: function (view) {
      return { rows: rowsOf(view).length, notice: 'tiktok: ' + view.mode + ' ' + view.state };
    },
    parts: function (view) {
      var out = [partOf('strip', view.strip), 'standings ' + (view.standings ? 'shown' : 'hidden')];
      if (view.tm) out.push(partOf('tm_' + view.tm.kind, view.tm));
      cboxesOf(view).forEach(function (b) { out.push(b.id + ' ' + b.kind + ' ' + (b.gated ? 'gated' : b.content ? 'shown' : 'waiting')); });
      return out;
    },
    hasCar: function (frame) {
      var L = root.TikTokLogic;
      return !!(L && isObj(frame) && L.meOf(frame));
    },
    // The side list's rows take their class colour; the standings text size rides on a
    // page class and variable.
    tintRows: function (host, view, frame) {
      var rows = {};
      Extras.carry(rowsOf(view), null, frame).forEach(function (r) { rows[r.idx] = r; });
      Array.prototype.forEach.call(host.querySelectorAll('.tt-side .tt-row[data-idx]'), function (el) {
        Extras.row(el, rows[el.getAttribute('data-idx')]);
      });
      var pct = Extras.settings().standings_text_pct;
      host.classList.toggle('tt-stext', pct !== 100);
      if (pct !== 100) host.style.setProperty('--tt-stext', String(pct / 100));
      else host.style.removeProperty('--tt-stext');
    },
    switches: function (section) {
      var f = isObj(section) && isObj(section.features) ? section.features : {};
      return { pit: f.show_pitlimiter === true, abs: f.show_abs === true };
    },
    // Logos and branding strip: the picture read command, its OBS route, and the strip's
    // page and the section its spots are saved in.
    pictures: { cmd: 'tiktok_asset_read', route: '/ombrik/asset/tiktok/' },
    // The gameplay logos: in the Classic look's gameplay window minus 8 px, left of the
    // side buttons.
    game: function (view) {
      return isObj(view) && view.layout === 'classic' && isObj(view.rects) ? { rect: view.rects.game, safe: GAME_SAFE } : null;
    },
    strip: { page: 'tiktok', section: 'tiktok' },
    address: function () { return { wide: false, aspect: null }; }
  };

  var TikTokView = { PAGE: PAGE, start: function (env) { return StreamView.start(PAGE, env); } };

  root.TikTokView = TikTokView;
  if (typeof module === 'object' && module.exports) {
    module.exports = TikTokView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'tiktok') {
    TikTokView.page = TikTokView.start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
