// One path from the saved `gforce` and `theme` sections and the meter's memory to a
// view, shared by the overlay window, its settings preview and the stream pages; the
// hash of what was applied; and the peak reset shared through the core (the settings
// page's button and every meter's poll of the reset count). It needs no bridge.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.GForceFeatures || require('./gforce_features.js');
  var Logic = root.GForceLogic || require('./gforce_logic.js');
  var Demo = root.GForceDemo || require('./gforce_demo.js');

  var STATE_ROUTE = '/ombrik/overlay/gforce/state';
  var RESET_ROUTE = '/ombrik/overlay/gforce/reset_peaks';
  var DEFAULT_PORT = 8775;
  var POLL_MS = 1000;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pct(v) { return isNum(v) ? v : 100; }

  function colors(settings, tokens) {
    var t = isObj(tokens) ? tokens : {};
    var s = isObj(settings) ? settings : {};
    function pick(key, fallback) { return s[key] ? s[key] : fallback || ''; }
    return {
      dot: pick('color_dot', t.accent), trail: pick('color_trail', t.accent), ring: pick('color_ring', t.text),
      peak_lat: pick('color_peak_lat', t.tm_clutch), peak_brake: pick('color_peak_brake', t.tm_brake),
      peak_accel: pick('color_peak_accel', t.tm_throttle), text: pick('color_text', t.text),
      plot_bg: pick('color_plot_bg', t.bg), bg: pick('color_bg', t.bg)
    };
  }

  function applied(raw, theme) {
    var th = isObj(theme) ? theme : {};
    var settings = Features.normalize(raw);
    return {
      settings: settings,
      colors: colors(settings, Tokens.resolve(th)),
      bg_opacity: th.bg_opacity === undefined ? null : th.bg_opacity,
      overlay_size_pct: pct(th.overlay_size_pct),
      overlay_opacity_pct: pct(th.overlay_opacity_pct)
    };
  }

  // Input samples redraw the meter up to 30 times a second from the same saved section
  // and theme: their colours are not worked out again each time.
  var appliedOnce = Registry.lastCall(applied);

  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

  // opts: mem (the tracker's state), frame, input (the latest input sample), sample,
  // editing, moving.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var a = appliedOnce(raw, theme);
    var sample = Registry.useSample(o);
    var view = Logic.compute(sample ? Demo.memory() : o.mem, a.settings, {
      sample: sample, frame: sample ? null : o.frame || null, input: sample ? null : o.input || null,
      generalSize: a.overlay_size_pct, generalOpacity: a.overlay_opacity_pct
    });
    view.bgOpacity = a.settings.bg_opacity !== null ? a.settings.bg_opacity : Theme.effectiveBgOpacity(isObj(theme) ? theme : {});
    return { view: view, colors: a.colors };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize);

  // A route of the core: beside the page when the core serves it (an OBS source), else
  // on the loopback port of the `core` section (8775 without one).
  function coreUrl(location, port, route) {
    var proto = isObj(location) && typeof location.protocol === 'string' ? location.protocol : '';
    if (proto === 'http:' || proto === 'https:') return route;
    var p = isNum(port) && port >= 1 && port <= 65535 && Math.round(port) === port ? port : DEFAULT_PORT;
    return 'http://127.0.0.1:' + p + route;
  }

  // The poll of the shared reset count. env: fetch, now, url(), active() (the meter is
  // shown), reset() (the peaks go). The first count a page sees is its baseline; each
  // later change resets once. One request at a time, at most one a second.
  function resetWatch(env) {
    var seen = null;
    var inFlight = false;
    var lastAsk = -Infinity;
    function tick() {
      if (inFlight || env.now() - lastAsk < POLL_MS || (typeof env.active === 'function' && !env.active())) return false;
      inFlight = true;
      lastAsk = env.now();
      var asked;
      try {
        asked = Promise.resolve(env.fetch(env.url(), { cache: 'no-store' }));
      } catch (e) {
        asked = Promise.reject(e);
      }
      asked.then(function (res) { return res && res.ok ? res.json() : null; }).then(function (body) {
        var n = isObj(body) && isNum(body.resets) ? body.resets : null;
        if (n === null) return;
        if (seen !== null && n !== seen) env.reset();
        seen = n;
      }).catch(function () { /* asked again on the next tick */ }).then(function () { inFlight = false; });
      return true;
    }
    return { tick: tick, seen: function () { return seen; } };
  }

  var GForceSession = {
    applied: applied, hash: hash, build: build, plainBuild: plainBuild, colors: colors, coreUrl: coreUrl,
    resetWatch: resetWatch, STATE_ROUTE: STATE_ROUTE, RESET_ROUTE: RESET_ROUTE, POLL_MS: POLL_MS
  };

  root.GForceSession = GForceSession;
  if (typeof module === 'object' && module.exports) module.exports = GForceSession;
})(typeof window !== 'undefined' ? window : globalThis);
