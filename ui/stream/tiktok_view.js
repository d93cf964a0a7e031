// The TikTok page's loop: the stream pages' loop (StreamView.start) with this page's
// parameters: its section and session module, the 9:16 forms of the Pit Limiter and ABS
// boxes, a window of 1080 x 1920 at the page's scale, and its report. Loaded last by
// tiktok.html, it starts that page; outside a page it only hands out its table.
(function (root) {
  'use strict';

  var StreamView = root.StreamView || require('./stream_view.js');
  var Extras = root.OmbrikStreamExtras || require('./stream_extras.js');

  var W = 1080;
  var H = 1920;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function rowsOf(view) { return isObj(view) && isObj(view.standings) ? view.standings.rows : []; }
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
    fit: { tm: '.so-tm', own: '.so-fit, .pr-fit' },
    panels: '.so-panel',
    tmNodes: '.so-tm',
    gated: function () { return ['relative', 'standings', 'telemetry']; },
    telemetry: function (view) { return isObj(view) && !!view.tm; },
    tmBoxes: function (view) { return isObj(view) && view.tm && view.tm.tm ? [view.tm] : []; },
    trackMap: function () { return false; },
    size: function (view) { return [Math.ceil(W * scaleOf(view)), Math.ceil(H * scaleOf(view))]; },
    describe: function (view) {
      return { rows: rowsOf(view).length, notice: 'tiktok: ' + view.mode + ' ' + view.state };
    },
    parts: function (view) {
      var out = [partOf('strip', view.strip), 'standings ' + (view.standings ? 'shown' : 'hidden')];
      if (view.tm) out.push(partOf('tm_' + view.tm.kind, view.tm));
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
