// The Multi Chat's overlay page (also the OBS page): the shared overlay loop with the
// chat's session and drawing, the poll of the core's chat every 700 ms (none for the demo
// chat), the mute every 1.5 s in the window, and a redraw every second for the fading;
// hidden by hide all, none of them, and no live feed.
// Loaded last by chat.html, it starts the page; outside a page it only hands out its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Session = root.ChatSession || require('./chat_session.js');
  var Render = root.ChatRender || require('./chat_render.js');
  var Logic = root.ChatLogic || require('./chat_logic.js');

  var TICK_MS = 1000;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function describe(view) { return { rows: 0, cars: 0, notice: Logic.describe(view) }; }

  function pageInvoke(win) {
    return function (name, args) {
      var b = win.OmbrikBridge;
      if (!b || typeof b.invoke !== 'function') return Promise.reject(new Error('no bridge'));
      return Promise.resolve(b.invoke(name, args));
    };
  }

  // The page's platform plugins as a list (the page global holds a list or an object).
  function plugins(win) {
    var p = win.OMBRIK_PLATFORM_PLUGINS;
    if (Array.isArray(p)) return p;
    return isObj(p) ? Object.keys(p).map(function (k) { return p[k]; }) : [];
  }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var now = e.now || function () { return Date.now(); };
    var ports = View.corePort(e.invoke || pageInvoke(win));
    var obs = !!win.__OMBRIK_OBS__;
    var asked = Session.params(win.location && win.location.search);
    var i18n = e.i18n || win.OmbrikI18n;
    var pause = e.pause || root.OmbrikPause;
    var loop = null;
    var demo = asked.demo;

    var poll = Session.poller({
      fetch: e.fetch || function (url, opts) { return win.fetch(url, opts); },
      now: now,
      url: function (route) { return Session.routeUrl(win.location, ports.port(), route); },
      mute: !obs,
      changed: function () { if (loop) loop.redraw(); }
    });

    function build(settings, theme, opts) {
      demo = asked.demo || (isObj(settings) && settings.demo === true);
      if (!demo) poll.tick();
      return Session.build(settings, theme, Object.assign({}, opts, {
        layout: asked.layout, obs: obs, demo: asked.demo, chat: poll.state(), memory: poll.memory, muted: poll.muted(),
        plugins: plugins(win), lang: i18n && typeof i18n.lang === 'function' ? i18n.lang() : 'en'
      }));
    }

    function draw(result, panel) {
      Render.setVars(panel, Render.cssVars(result.colors, result.view));
      return Render.draw(panel.ownerDocument, panel, result.view, {
        plugins: plugins(win), t: i18n && typeof i18n.t === 'function' ? i18n.t : null
      });
    }

    loop = View.run({
      kind: 'chat',
      build: build,
      hash: Session.hash,
      draw: draw,
      describe: describe,
      hz: 10,
      tickMs: TICK_MS,
      fitPad: 0,
      emptyOnHide: true,
      vars: function () { return {}; },
      resize: { min: 50, max: 200 }
    }, Object.assign({}, e, { invoke: ports.invoke, now: now }));
    // The poll keeps its own pace between draws and asks nothing while the page is
    // paused; in a window of the program the pause then holds its timer (and the loop the
    // feed), and shown again it asks at once for the lines since the last it has. A
    // browser's page (OBS) is never told.
    var paused = function () { return !!(pause && pause.paused()); };
    var timer = win.setInterval(function () { if (!demo && !paused()) poll.tick(); }, Session.POLL_MS);
    var told = !!win.__OMBRIK && !!pause && typeof pause.onChange === 'function';
    var unwatch = !told ? null : pause.onChange(function (p) { if (!p && !demo) poll.tick(); });
    var stop = loop.stop;
    loop.stop = function () {
      win.clearInterval(timer);
      if (unwatch) unwatch();
      stop();
    };
    loop.poll = poll;
    return loop;
  }

  var ChatView = { start: start, describe: describe };

  root.ChatView = ChatView;
  if (typeof module === 'object' && module.exports) {
    module.exports = ChatView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'chat') {
    ChatView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
