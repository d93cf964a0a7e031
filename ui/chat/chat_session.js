// One path from the saved `chat` and `theme` sections and the chat the core collected to a
// view, shared by the overlay window, its settings preview and the OBS page; the poll of
// the core's chat and of the alert sounds' mute; and the hash of what was applied. It
// needs no bridge: the OBS page runs it as it is.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.ChatFeatures || require('./chat_features.js');
  var Logic = root.ChatLogic || require('./chat_logic.js');
  var Demo = root.ChatDemo || require('./chat_demo.js');

  var POLL_MS = 700;
  var MUTE_MS = 1500;
  var DEFAULT_PORT = 8775;
  var CHAT_ROUTE = '/ombrik/chat?since=';
  var MUTE_ROUTE = '/ombrik/alerts/state';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pct(v) { return isNum(v) ? v : 100; }

  function colors(tokens) {
    var t = isObj(tokens) ? tokens : {};
    return { text: t.text || '', dim: t.dim || '', accent: t.accent || '', bg: t.bg || '' };
  }

  function applied(raw, theme) {
    var th = isObj(theme) ? theme : {};
    return {
      settings: Features.normalize(raw),
      colors: colors(Tokens.resolve(th)),
      bg_opacity: th.bg_opacity === undefined ? null : th.bg_opacity,
      overlay_size_pct: pct(th.overlay_size_pct),
      overlay_opacity_pct: pct(th.overlay_opacity_pct),
      text_scale: Theme.scaleFrom(th.text_scale)
    };
  }

  var appliedOnce = Registry.lastCall(applied);

  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

  // A route of the core: beside the page when the core serves it (an OBS source), else on
  // the core's loopback port (8775 when none is known).
  function routeUrl(location, port, route) {
    var proto = isObj(location) && typeof location.protocol === 'string' ? location.protocol : '';
    if (proto === 'http:' || proto === 'https:') return route;
    var p = isNum(port) && port > 0 && port <= 65535 && Math.round(port) === port ? port : DEFAULT_PORT;
    return 'http://127.0.0.1:' + p + route;
  }

  // The page address's choices: `?layout=vertical` and `?demo=1`.
  function params(search) {
    var q = typeof search === 'string' ? search : '';
    var layout = /[?&]layout=([a-z]+)/.exec(q);
    return { layout: layout && Features.LAYOUTS.indexOf(layout[1]) >= 0 ? layout[1] : null, demo: /[?&]demo=1(?:&|$)/.test(q) };
  }

  function getJson(env, url) {
    var asked;
    try {
      asked = Promise.resolve(env.fetch(url, { cache: 'no-store' }));
    } catch (e) {
      asked = Promise.reject(e);
    }
    return asked.then(function (res) {
      if (!res || !res.ok) throw new Error('no answer');
      return res.json();
    });
  }

  // The poll of the core. env: fetch, now (ms), url(route) (the address of a route),
  // mute (whether the mute is asked: the window only), changed() (something came in).
  // Every 700 ms the chat since the newest kept message, one request at a time; every
  // 1.5 s the mute. With the core away every channel reads as waiting and the lines stay.
  function poller(env) {
    var state = { seq: 0, messages: [], status: {} };
    var memory = Logic.giftMemory();
    var inFlight = false;
    var lastDone = -Infinity;
    var muteAsked = -Infinity;
    var muted = false;

    function changed() { if (typeof env.changed === 'function') env.changed(); }

    function take(answer) {
      state = Logic.merge(state, answer, env.now());
      (isObj(answer) && Array.isArray(answer.messages) ? answer.messages : []).forEach(function (m) { memory.take(m); });
    }

    function done() {
      inFlight = false;
      lastDone = env.now();
      changed();
    }

    function tick() {
      var t = env.now();
      if (env.mute && t - muteAsked >= MUTE_MS) {
        muteAsked = t;
        getJson(env, env.url(MUTE_ROUTE)).then(function (a) {
          var m = isObj(a) && a.muted === true;
          if (m !== muted) {
            muted = m;
            changed();
          }
        }, function () { /* the mute stays as last read */ });
      }
      if (inFlight || t - lastDone < POLL_MS) return false;
      inFlight = true;
      getJson(env, env.url(CHAT_ROUTE + state.seq)).then(function (a) {
        take(a);
        done();
      }, function () {
        state = { seq: state.seq, messages: state.messages, status: Logic.offline(state.status) };
        done();
      });
      return true;
    }

    return {
      tick: tick, memory: memory,
      state: function () { return state; },
      muted: function () { return muted; }
    };
  }

  // opts: frame (null: no feed), sample, editing, moving, demo, layout, obs, lang, now,
  // plugins, chat ({messages, status}: the poll's), memory, muted.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var a = appliedOnce(raw, theme);
    var sample = Registry.useSample(o);
    var demo = sample || o.demo === true || a.settings.demo;
    var now = isNum(o.now) ? o.now : Date.now();
    var chat = isObj(o.chat) ? o.chat : {};
    var view = Logic.compute(demo ? Demo.messages(now) : chat.messages, demo ? Demo.status() : chat.status, a.settings, {
      layout: o.layout, obs: o.obs === true, frame: sample ? null : o.frame || null, sample: sample, demo: demo, now: now,
      lang: o.lang, plugins: o.plugins, memory: o.memory, muted: o.muted === true, generalSize: a.overlay_size_pct,
      generalText: a.text_scale, generalOpacity: a.overlay_opacity_pct
    });
    view.bgOpacity = a.settings.bg_opacity !== null ? a.settings.bg_opacity : Theme.effectiveBgOpacity(isObj(theme) ? theme : {});
    return { view: view, colors: a.colors };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize);

  var ChatSession = {
    applied: applied, hash: hash, build: build, plainBuild: plainBuild, poller: poller, routeUrl: routeUrl, params: params,
    POLL_MS: POLL_MS, MUTE_MS: MUTE_MS
  };

  root.ChatSession = ChatSession;
  if (typeof module === 'object' && module.exports) module.exports = ChatSession;
})(typeof window !== 'undefined' ? window : globalThis);
