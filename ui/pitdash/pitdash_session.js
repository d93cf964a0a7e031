// One path from the saved `pitdash` and `theme` sections, a frame, the core's pit-dash
// state and the page model to a view, shared by the overlay window and its settings
// preview; the hash of what was applied; the core's two routes as the page addresses
// them; and the poll of the state route.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.PitDashFeatures || require('./pitdash_features.js');
  var Logic = root.PitDashLogic || require('./pitdash_logic.js');
  var Demo = root.PitDashDemo || require('./pitdash_demo.js');

  var STATE_ROUTE = '/ombrik/pitdash/state';
  var CMD_ROUTE = '/ombrik/pitdash/cmd';
  var POLL_MS = 150;
  var TOKENS = ['bg', 'text', 'dim', 'accent', 'bar', 'pit', 'off', 'delta_faster', 'delta_slower', 'laptime_best'].concat(
    Features.CONTROLS.map(function (c) { return c[3]; }), ['pd_refuel']);

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  var applied = Tokens.panelApplied(Features.normalize, TOKENS);

  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

  var appliedNow = Registry.lastCall(function (raw, theme) {
    var a = applied(raw, theme);
    return { a: a, hash: Registry.hashOf(a) };
  });

  // Where a route is asked: beside the page when the core serves it (an OBS source),
  // else the core's loopback port; none without a usable port.
  function routeUrl(location, port, route) {
    var proto = isObj(location) && typeof location.protocol === 'string' ? location.protocol : '';
    if (proto === 'http:' || proto === 'https:') return route;
    if (!isNum(port) || port <= 0 || port > 65535 || Math.round(port) !== port) return null;
    return 'http://127.0.0.1:' + port + route;
  }

  function stateUrl(location, port) { return routeUrl(location, port, STATE_ROUTE); }

  function cmdUrl(location, port, want) {
    var base = routeUrl(location, port, CMD_ROUTE);
    return base === null ? null : base + '?want=' + encodeURIComponent(JSON.stringify(want));
  }

  // The poll of the core's state. env: fetch, now (ms), url() (null: no request),
  // every() (the wait between requests, ms), changed(same) (after each answer; same: the
  // answer is the one kept, word for word). At most one request in flight. A failed
  // request leaves no state.
  function poller(env) {
    var inFlight = false;
    var lastAsk = -Infinity;
    var kept = null;
    var keptText = null;
    var asked = 0;

    function done(text) {
      var same = text !== null && text === keptText;
      if (!same) {
        var value = null;
        try { value = text === null ? null : JSON.parse(text); } catch (e) { value = null; }
        kept = isObj(value) ? value : null;
        keptText = kept ? text : null;
      }
      inFlight = false;
      if (typeof env.changed === 'function') env.changed(same);
    }

    function tick() {
      if (inFlight || env.now() - lastAsk < env.every()) return false;
      var url = env.url();
      if (!url) return false;
      inFlight = true;
      lastAsk = env.now();
      asked++;
      var p;
      try {
        p = Promise.resolve(env.fetch(url, { cache: 'no-store' }));
      } catch (e) {
        p = Promise.reject(e);
      }
      p.then(function (res) { return res && res.ok ? res.text() : null; }).then(function (t) {
        done(typeof t === 'string' ? t : null);
      }, function () { done(null); });
      return true;
    }

    return { tick: tick, state: function () { return kept; }, asked: function () { return asked; } };
  }

  // opts: frame, model, state, fuelView, fuelSettings, sectors, sample (a still name, or
  // true for the first), editing, moving, now.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var m = appliedNow(raw, theme);
    var a = m.a;
    var th = isObj(theme) ? theme : {};
    var now = isNum(o.now) ? o.now : 0;
    var sample = Registry.useSample(o);
    var ctx;
    var frame;
    if (sample) {
      var still = typeof o.sample === 'string' && Demo.isStill(o.sample) ? o.sample : Demo.FIRST;
      var d = Demo.ctxOf(still, function () { return Logic.model(a.settings); }, now);
      frame = d.frame;
      ctx = { model: d.model, state: d.state, sectors: d.sectors, fuelView: null, fuelSettings: null, sample: true };
    } else {
      frame = o.frame || null;
      ctx = { model: o.model || null, state: o.state || null, sectors: o.sectors || null, fuelView: o.fuelView || null,
        fuelSettings: o.fuelSettings || null };
    }
    ctx.now = now;
    ctx.units = a.units;
    ctx.generalSize = a.overlay_size_pct;
    ctx.generalOpacity = a.overlay_opacity_pct;
    var view = Logic.compute(frame, a.settings, ctx);
    var look = Theme.look(th);
    view.nobg = look.nobg || view.showBg === false;
    view.glassBlur = look.glassBlur;
    view.bgOpacity = view.showBg === false ? 0 : Theme.effectiveBgOpacity(th);
    return { view: view, colors: a.colors, hash: m.hash };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize, { sample: Demo.FIRST });

  var PitDashSession = {
    applied: applied, hash: hash, build: build, plainBuild: plainBuild, poller: poller, stateUrl: stateUrl, cmdUrl: cmdUrl,
    TOKENS: TOKENS, POLL_MS: POLL_MS, STATE_ROUTE: STATE_ROUTE, CMD_ROUTE: CMD_ROUTE
  };

  root.PitDashSession = PitDashSession;
  if (typeof module === 'object' && module.exports) module.exports = PitDashSession;
})(typeof window !== 'undefined' ? window : globalThis);
