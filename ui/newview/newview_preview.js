// The New view's live preview of an overlay: one entry per overlay (the session module
// that builds its sample view and the renderer that draws it, as on its classic
// settings page; `page`: the renderer draws a view as draw(document, panel, view); `appLang`: the
// sample is in the app's language), one painting path for the page and the preview frame, and the
// frame's own runtime (newview_preview.html), which loads the overlay's modules from its
// classic settings page and draws each settings message its parent posts. The frame
// never calls the shell and saves nothing.
(function (root) {
  'use strict';

  function NV() { return root.OmbrikNewView || require('./newview.js'); }
  function Registry() { return root.OmbrikRegistry || require('../runtime/registry_shared.js'); }

  var ENTRIES = {
    relative: { session: 'RelativeSession', render: 'RelativeRender', table: true },
    standings: { session: 'StandingsSession', render: 'OmbrikTableRender', table: true },
    fuel: { session: 'FuelSession', render: 'FuelRender', page: true },
    heartrate: { session: 'HeartRateSession', render: 'HeartRateRender', page: true },
    // The demo chat, which names no outside picture.
    chat: { session: 'ChatSession', render: 'ChatRender', page: true },
    incidents: { session: 'IncidentsSession', render: 'IncidentsRender' },
    pitlimiter: { session: 'PitLimiterSession', render: 'PitLimiterRender', page: true },
    wind: { session: 'WindSession', render: 'WindRender', page: true },
    flag: { session: 'FlagSession', render: 'FlagRender', page: true },
    blindspot: { session: 'BlindSpotSession', render: 'BlindSpotRender', page: true },
    gforce: { session: 'GForceSession', render: 'GForceRender', page: true },
    pitdash: { session: 'PitDashSession', render: 'PitDashRender', page: true },
    delta: { session: 'DeltaSession', render: 'DeltaRender', page: true },
    battle: { session: 'BattleSession', render: 'BattleRender', page: true },
    telemetry: { session: 'TelemetrySession', render: 'TelemetryRender', page: true },
    // The sample course, without a picture marker or the hot spots of the settings page.
    trackmap: { session: 'TrackMapSession', render: 'TrackMapRender', page: true },
    abs: { session: 'AbsSession', render: 'AbsRender', page: true },
    rejoin: { session: 'RejoinSession', render: 'RejoinRender', page: true },
    trackstatus: { session: 'TrackStatusSession', render: 'TrackStatusRender', page: true },
    radio: { session: 'RadioSession', render: 'RadioRender', page: true },
    // The first block of the section, alone.
    datablocks: { session: 'DataBlocksSession', render: 'DataBlocksRender', page: true },
    // The whole stream frame with the sample race, zoomed down to the room.
    stream_overlays: { session: 'StreamSession', render: 'StreamRender', page: true },
    // The whole 9:16 frame with the sample race, zoomed down to the room.
    tiktok: { session: 'TikTokSession', render: 'TikTokRender', page: true },
    // The sample answer in the app's language, with the cloud off.
    ask_engineer: { session: 'AskEngineerSession', render: 'AskEngineerRender', page: true, appLang: true }
  };

  // The classic page's own machinery, never loaded into the frame (with every module
  // the settings page is made of: `settings_*`).
  var SKIP_SCRIPTS = ['settings_page', 'settings_tabs', 'updater_banner', 'i18n', 'keys_ui', 'keys_shared',
    'settings_migrate', 'feed_shared'];
  var SKIP_STYLES = ['settings_shared.css', 'settings_tabs.css', 'updater_banner.css'];
  // A file of ui/ or of one folder of it, as the pages name them.
  var FILE_RE = /^([a-z0-9_]+\/)?[a-z0-9_]+\.(js|css)$/;
  var MAX_H = 900;
  var DEFAULT_W = 420;
  var MIN_W = 120;
  var FRAME_PAD = 20;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // Whether a name is one of the New view's overlays.
  function listed(name) {
    if (typeof name !== 'string' || !name) return false;
    try {
      return NV().OVERLAYS.some(function (o) { return o.name === name; });
    } catch (e) {
      return false;
    }
  }

  function entry(name) { return Object.prototype.hasOwnProperty.call(ENTRIES, name) ? ENTRIES[name] : null; }

  function fileName(path) { return path.slice(path.lastIndexOf('/') + 1); }

  function attr(tag, key) {
    var m = new RegExp('\\b' + key + '\\s*=\\s*("([^"]*)"|\'([^\']*)\')', 'i').exec(tag);
    return m ? (m[2] !== undefined ? m[2] : m[3]) : null;
  }

  // The style sheets and scripts of a classic settings page, in order, without the
  // page's own machinery; only ui/ paths one folder deep at most are taken.
  function assets(html) {
    var out = [];
    var re = /<(script|link)\b[^>]*>/gi;
    var m;
    while ((m = re.exec(String(html || ''))) !== null) {
      var tag = m[0];
      if (m[1].toLowerCase() === 'script') {
        var src = attr(tag, 'src');
        if (!src || !FILE_RE.test(src)) continue;
        var base = fileName(src).slice(0, -3);
        if (SKIP_SCRIPTS.indexOf(base) >= 0 || base.indexOf('settings_') === 0 || base.indexOf('sound') >= 0 ||
            base.indexOf('_settings') >= 0) continue;
        out.push({ kind: 'script', src: src });
      } else {
        var href = attr(tag, 'href');
        if (!/stylesheet/i.test(attr(tag, 'rel') || '') || !href || !FILE_RE.test(href) || SKIP_STYLES.indexOf(fileName(href)) >= 0) continue;
        out.push({ kind: 'style', src: href });
      }
    }
    return out;
  }

  // The zoom that fits `width` into `room`: floor(room / width x 1000) / 1000, never above 1.
  function fitZoom(width, room) {
    if (!(width > 0) || !(room > 0) || width <= room) return 1;
    return Math.max(0.05, Math.floor(room / width * 1000) / 1000);
  }

  // Builds the overlay's sample view from its section and the theme and draws it into
  // `panel` inside `wrap`, at the overlay's scale and opacity, zoomed down to `room`
  // pixels. Answers {ok, filled, w, h} (w and h as drawn, CSS pixels).
  function paint(doc, wrap, panel, name, raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var e = entry(name);
    var S = e && root[e.session];
    var R = e && root[e.render];
    while (panel.firstChild) panel.removeChild(panel.firstChild);
    wrap.style.zoom = '1';
    if (!S || typeof S.build !== 'function' || !R) return { ok: false, filled: false, w: 0, h: 0 };
    var opts = { sample: true, preview: true, maxWidth: o.maxWidth };
    if (e.appLang) opts.lang = isObj(theme) && theme.language === 'es' ? 'es' : 'en';
    var result = S.build(raw, theme, opts);
    var view = result && result.view;
    if (Registry().emptyView(result)) {
      wrap.style.display = 'none';
      return { ok: true, filled: false, w: 0, h: 0 };
    }
    wrap.style.display = '';
    if (typeof R.dress === 'function') R.dress(view, theme);
    var vars = typeof R.vars === 'function' ? R.vars(result.colors, view)
      : typeof R.cssVars === 'function' ? R.cssVars(result.colors, view) : {};
    Object.keys(vars).forEach(function (k) { wrap.style.setProperty(k, vars[k]); });
    if (o.textScale && root.OmbrikTheme) root.OmbrikTheme.apply(doc, view.textScale);
    wrap.style.opacity = String(isNum(view.opacity) ? view.opacity : 1);
    // A page renderer draws the view into the panel (document, panel, view).
    var drawn = (e.page ? R.draw(doc, panel, view) : R.draw(result, panel, o.logos || {})) || {};
    if (typeof R.drawAlert === 'function') R.drawAlert(result, panel);
    var scale = isNum(view.scale) && view.scale > 0 ? view.scale : 1;
    var rect = wrap.getBoundingClientRect();
    var natural = Math.max(rect.width, isNum(drawn.width) ? drawn.width : 0);
    var zoom = Math.floor(scale * fitZoom(natural * scale, o.room) * 1000) / 1000;
    wrap.style.zoom = String(zoom);
    return { ok: true, filled: panel.childNodes.length > 0, w: Math.ceil(natural * zoom), h: Math.ceil(rect.height * zoom),
      view: view };
  }

  // ---- the frame ----

  function params(search) {
    var out = {};
    String(search || '').replace(/^\?/, '').split('&').forEach(function (p) {
      if (!p) return;
      var i = p.indexOf('=');
      var k = decodeURIComponent(i < 0 ? p : p.slice(0, i));
      out[k] = i < 0 ? '' : decodeURIComponent(p.slice(i + 1).replace(/\+/g, ' '));
    });
    return out;
  }

  function frameWidth(w) {
    var n = Number(w);
    return isNum(n) && w !== '' ? Math.max(MIN_W, Math.round(n)) : DEFAULT_W;
  }

  function read(win, file) {
    return new Promise(function (resolve, reject) {
      var x = new win.XMLHttpRequest();
      x.open('GET', file);
      x.onload = function () { if (x.status === 0 || (x.status >= 200 && x.status < 300)) resolve(x.responseText); else reject(new Error(file)); };
      x.onerror = function () { reject(new Error(file)); };
      x.send();
    });
  }

  function load(doc, a) {
    return new Promise(function (resolve) {
      var node;
      if (a.kind === 'script') {
        if (doc.querySelector('script[src="' + a.src + '"]')) { resolve(); return; }
        node = doc.createElement('script');
        node.src = a.src;
      } else {
        if (doc.querySelector('link[href="' + a.src + '"]')) { resolve(); return; }
        node = doc.createElement('link');
        node.rel = 'stylesheet';
        node.href = a.src;
      }
      // A file that fails to load is passed over.
      node.onload = node.onerror = function () { resolve(); };
      (a.kind === 'script' ? doc.body : doc.head).appendChild(node);
    });
  }

  // Runs the preview frame in `win`: acts only on messages from its parent window, for
  // its own name, which must be one of the New view's overlays.
  function start(win) {
    var doc = win.document;
    var p;
    try {
      p = params(win.location.search);
    } catch (e) {
      return null;
    }
    var name = p.name;
    if (!listed(name)) return null;
    var width = frameWidth(p.w);
    var parent = win.parent;
    var origin = win.location.origin && win.location.origin !== 'null' ? win.location.origin : '*';
    var wrap = doc.getElementById('wrap');
    var panel = doc.getElementById('panel');
    var ready = false;
    var last = null;

    function post(msg) { if (parent && parent !== win) parent.postMessage(msg, origin); }

    function draw(msg) {
      var a;
      try {
        a = paint(doc, wrap, panel, name, msg.raw, msg.theme, { room: width - FRAME_PAD, textScale: true });
      } catch (e) {
        a = { ok: false, filled: false, w: 0, h: 0 };
      }
      var h = Math.ceil(doc.documentElement.getBoundingClientRect().height);
      post({ ombrikPreview: name, ok: a.ok, w: a.w, h: Math.max(a.h, Math.min(h, MAX_H)), filled: a.filled });
    }

    win.addEventListener('message', function (e) {
      var d = e.data;
      if (e.source !== parent || parent === win || !isObj(d) || d.ombrikPreviewFor !== name) return;
      last = d;
      if (ready) draw(d);
    });

    read(win, name + '_settings.html').then(assets, function () { return []; }).then(function (list) {
      return list.reduce(function (prev, a) { return prev.then(function () { return load(doc, a); }); }, Promise.resolve());
    }).then(function () {
      ready = true;
      post({ ombrikPreview: name, loaded: true });
      if (last) draw(last);
    });
    return { name: name, width: width };
  }

  var OmbrikPreview = {
    ENTRIES: ENTRIES, SKIP_SCRIPTS: SKIP_SCRIPTS, SKIP_STYLES: SKIP_STYLES, MAX_H: MAX_H,
    entry: entry, listed: listed, assets: assets, fitZoom: fitZoom, paint: paint, params: params, frameWidth: frameWidth,
    start: start
  };

  root.OmbrikPreview = OmbrikPreview;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikPreview;
})(typeof window !== 'undefined' ? window : globalThis);
