// One path from the saved `trackmap` and `theme` sections, a frame and the core's track
// state to a view, shared by the overlay window, its settings preview, the New view and
// the stream boxes; the hash of what was applied; and the core's track state and marker
// picture as these pages ask for them.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.TrackMapFeatures || require('./trackmap_features.js');
  var Logic = root.TrackMapLogic || require('./trackmap_logic.js');
  var Demo = root.TrackMapDemo || require('./trackmap_demo.js');
  var Names = root.TrackMapNames || require('./trackmap_names.js');

  var SHARED = ['bg', 'text', 'accent', 'dim'];
  var STATE_MS = 2000;
  var STATE_ROUTE = '/ombrik/trackmap/state';
  var LOGO_ROUTE = '/ombrik/trackmap/logo';
  var PICTURE_PREFIXES = ['data:image/png;base64,', 'data:image/jpeg;base64,'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pct(v) { return isNum(v) ? v : 100; }

  // The map's colours: its tokens, the class slots and the shared ones; the map's own
  // background when the user set one. `own` lists the tokens the user coloured.
  function colors(theme) {
    var th = isObj(theme) ? theme : {};
    var all = Tokens.resolve(th);
    var own = Tokens.own(th);
    var out = {};
    SHARED.concat(Tokens.MAP_TOKENS, Tokens.CLASS_KEYS).forEach(function (k) { if (all[k] !== undefined) out[k] = all[k]; });
    if (own.map_bg && all.map_bg) out.bg = all.map_bg;
    var mine = {};
    Tokens.CLASS_KEYS.forEach(function (k) { if (own[k]) mine[k] = true; });
    return { colors: out, own: mine };
  }

  function applied(raw, theme) {
    var th = isObj(theme) ? theme : {};
    var c = colors(th);
    return {
      settings: Features.normalize(raw),
      colors: c.colors,
      own: c.own,
      language: th.language === 'es' ? 'es' : 'en',
      text_scale: Theme.scaleFrom(th.text_scale),
      overlay_size_pct: pct(th.overlay_size_pct),
      overlay_opacity_pct: pct(th.overlay_opacity_pct)
    };
  }

  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

  var appliedNow = Registry.lastCall(function (raw, theme) {
    var a = applied(raw, theme);
    return { a: a, hash: Registry.hashOf(a) };
  });

  // opts: frame, sample ('multi' or 'single'; true: 'multi'), editing, moving, track (the
  // core's state), logo (the picture's data URL).
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var m = appliedNow(raw, theme);
    var a = m.a;
    var th = isObj(theme) ? theme : {};
    var sample = Registry.useSample(o) ? (o.sample === 'single' ? 'single' : 'multi') : null;
    var view = Logic.compute(sample ? Demo.frame(sample) : o.frame || null, a.settings, {
      track: sample ? Demo.state() : o.track || null, names: sample ? Demo.names() : Names, sample: !!sample,
      logo: o.logo || null,
      theme: { lang: a.language, textScale: a.text_scale, generalSize: a.overlay_size_pct,
        generalOpacity: a.overlay_opacity_pct, colors: a.colors, own: a.own }
    });
    var look = Theme.look(th);
    view.nobg = look.nobg;
    view.glassBlur = look.glassBlur;
    view.bgOpacity = Theme.effectiveBgOpacity(th);
    view.sample = sample;
    view.colors = a.colors;
    return { view: view, colors: a.colors, hash: m.hash };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize, { sample: 'multi' });

  // A route of the core: beside the page when the core serves it (an OBS source), else
  // on the loopback at the core's port; none without a port.
  function coreUrl(location, port, route) {
    var proto = isObj(location) && typeof location.protocol === 'string' ? location.protocol : '';
    if (proto === 'http:' || proto === 'https:') return route;
    if (!isNum(port) || port < 1 || port > 65535 || Math.round(port) !== port) return null;
    return 'http://127.0.0.1:' + port + route;
  }

  function pictureOk(text) {
    return typeof text === 'string' && PICTURE_PREFIXES.some(function (p) { return text.indexOf(p) === 0 && text.length > p.length; });
  }

  // The core's state for one track and car: asked at once when they change and every
  // 2 s while they stay; an answer for another track and car than now is dropped.
  function stateKeeper(env) {
    var want = null;
    var askedAt = -Infinity;
    var held = { key: null, state: null };
    var busy = false;

    function ask(key, url) {
      busy = true;
      askedAt = env.now();
      var got;
      try { got = Promise.resolve(env.fetch(url, { cache: 'no-store' })); } catch (e) { got = Promise.reject(e); }
      got.then(function (res) { return res && res.ok ? res.json() : null; }).then(function (s) { return s; }, function () { return null; })
        .then(function (s) {
          busy = false;
          if (key !== want) return;
          held = { key: key, state: isObj(s) ? s : null };
          if (typeof env.changed === 'function') env.changed();
        });
    }

    // The state for the frame's track and car, asking again when it is time.
    function forFrame(frame, port) {
      if (!Registry.live(frame)) return held.key === want ? held.state : null;
      var key = String(frame.track_id) + '|' + String(frame.car_path === undefined ? '' : frame.car_path);
      var fresh = key !== want;
      if (fresh) want = key;
      if ((fresh || (!busy && env.now() - askedAt >= STATE_MS))) {
        var url = coreUrl(env.location, port, STATE_ROUTE + '?track_id=' + encodeURIComponent(String(frame.track_id)) +
          '&car=' + encodeURIComponent(String(frame.car_path === undefined ? '' : frame.car_path)));
        if (url) ask(key, url);
      }
      return held.key === want ? held.state : null;
    }

    return { forFrame: forFrame };
  }

  // The marker picture by its stored name: asked once per name; a late answer for
  // another name is dropped; only a PNG or JPEG data URL is kept.
  function pictureKeeper(env) {
    var name = null;
    var url = null;

    function forName(n, port) {
      if (!n) {
        name = null;
        url = null;
        return null;
      }
      if (n !== name) {
        name = n;
        url = null;
        var asked = n;
        var at = coreUrl(env.location, port, LOGO_ROUTE + '?name=' + encodeURIComponent(n));
        if (at) {
          var got;
          try { got = Promise.resolve(env.fetch(at, { cache: 'no-store' })); } catch (e) { got = Promise.reject(e); }
          got.then(function (res) { return res && res.ok ? res.text() : ''; }).then(function (t) { return t; }, function () { return ''; })
            .then(function (text) {
              if (asked !== name) return;
              url = pictureOk(text) ? text : null;
              if (typeof env.changed === 'function') env.changed();
            });
        } else {
          name = null;
        }
      }
      return url;
    }

    return { forName: forName };
  }

  var TrackMapSession = {
    colors: colors, applied: applied, hash: hash, build: build, plainBuild: plainBuild, coreUrl: coreUrl, pictureOk: pictureOk,
    stateKeeper: stateKeeper, pictureKeeper: pictureKeeper
  };

  root.TrackMapSession = TrackMapSession;
  if (typeof module === 'object' && module.exports) module.exports = TrackMapSession;
})(typeof window !== 'undefined' ? window : globalThis);
