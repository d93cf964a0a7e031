// One path from the saved `heartrate` and `theme` sections and the core's reading to a
// view, shared by the overlay window, its settings preview and the stream pages; the
// poll of the core's reading; and the hash of what was applied. It needs no bridge:
// the stream pages run it as it is.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.HeartRateFeatures || require('./heartrate_features.js');
  var Logic = root.HeartRateLogic || require('./heartrate_logic.js');
  var Demo = root.HeartRateDemo || require('./heartrate_demo.js');

  var POLL_MS = 1000;
  var FRESH_MS = 5000;
  var ROUTE = '/ombrik/heartrate/state';
  var ZONE2 = '#22D36B';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pct(v) { return isNum(v) ? v : 100; }

  // The face's colours: a colour key of the section, else the theme's token.
  function colors(settings, tokens) {
    var t = isObj(tokens) ? tokens : {};
    var s = isObj(settings) ? settings : {};
    function pick(key, fallback) { return s[key] ? s[key] : fallback; }
    return {
      heart: pick('color_heart', t.off), bpm: pick('color_bpm', t.text), trace: pick('color_trace', t.accent),
      z1: pick('color_z1', t.dim), z2: pick('color_z2', ZONE2), z3: pick('color_z3', t.accent), z4: pick('color_z4', t.pit),
      // Zone 5 is the heart's default red, not a colour the user picked for the heart.
      z5: pick('color_z5', t.off), bg: pick('color_bg', t.bg)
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

  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

  // Where the reading is asked: beside the page when it is served by the core (an OBS
  // source), else the core's loopback port; none without a port.
  function stateUrl(location, port) {
    var proto = isObj(location) && typeof location.protocol === 'string' ? location.protocol : '';
    if (proto === 'http:' || proto === 'https:') return ROUTE;
    if (!isNum(port) || port <= 0 || port > 65535 || Math.round(port) !== port) return null;
    return 'http://127.0.0.1:' + port + ROUTE;
  }

  // The poll of the core's reading. env: fetch, now (ms), url() (null: no request),
  // changed() (a new answer or failure came in). At most one request in flight and one
  // a second, counted from the last answer or failure.
  function poller(env) {
    var inFlight = false;
    var lastDone = -Infinity;
    var kept = null;
    var keptAt = 0;
    var mem = Logic.stats();

    function done(value) {
      if (isObj(value)) {
        kept = value;
        keptAt = env.now();
        mem.take(value);
      } else {
        kept = null;
      }
      inFlight = false;
      lastDone = env.now();
      if (typeof env.changed === 'function') env.changed();
    }

    function tick() {
      if (inFlight || env.now() - lastDone < POLL_MS) return false;
      var url = env.url();
      if (!url) return false;
      inFlight = true;
      var asked;
      try {
        asked = Promise.resolve(env.fetch(url, { cache: 'no-store' }));
      } catch (e) {
        asked = Promise.reject(e);
      }
      asked.then(function (res) {
        if (!res || !res.ok) return null;
        return res.json();
      }).then(done, function () { done(null); });
      return true;
    }

    // The kept reading while it is younger than 5 s; older, there is none.
    function reading() { return kept && env.now() - keptAt < FRESH_MS ? kept : null; }

    return { tick: tick, reading: reading, stats: function () { return mem.value(); } };
  }

  // opts: frame (null: no feed), reading (the poll's, null: none), stats, sample,
  // editing, moving.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var a = applied(raw, theme);
    var th = isObj(theme) ? theme : {};
    var sample = Registry.useSample(o);
    var view = Logic.compute(sample ? Demo.reading() : o.reading || null, a.settings, {
      sample: sample, frame: sample ? null : o.frame || null, generalSize: a.overlay_size_pct,
      generalOpacity: a.overlay_opacity_pct, stats: sample ? Demo.stats() : o.stats || null
    });
    view.bgOpacity = a.settings.bg_opacity !== null ? a.settings.bg_opacity : Theme.effectiveBgOpacity(th);
    return { view: view, colors: a.colors, hash: Registry.hashOf(a) };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize);

  var HeartRateSession = {
    applied: applied, hash: hash, build: build, plainBuild: plainBuild, colors: colors, poller: poller, stateUrl: stateUrl,
    POLL_MS: POLL_MS, FRESH_MS: FRESH_MS
  };

  root.HeartRateSession = HeartRateSession;
  if (typeof module === 'object' && module.exports) module.exports = HeartRateSession;
})(typeof window !== 'undefined' ? window : globalThis);
