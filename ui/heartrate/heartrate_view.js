// The Heart Rate's overlay page: the shared overlay loop with the Heart Rate's session
// and face, the poll of the core's reading (the reading changes without feed frames, so
// the face is drawn again every 500 ms as well), and its once-a-second report. Loaded
// last by heartrate.html, it starts the page; outside a page it only hands out its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Session = root.HeartRateSession || require('./heartrate_session.js');
  var Render = root.HeartRateRender || require('./heartrate_render.js');

  var HOLD_MS = 1500;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function describe(view) {
    var v = isObj(view) ? view : {};
    var why = typeof v.reason === 'string' ? v.reason : '';
    return { rows: 0, cars: 0, notice: 'heartrate: ' + String(v.status) + ' show=' + String(v.visible === true) + ' why=' + why };
  }

  function pageInvoke(win) {
    return function (name, args) {
      var b = win.OmbrikBridge;
      if (!b || typeof b.invoke !== 'function') return Promise.reject(new Error('no bridge'));
      return Promise.resolve(b.invoke(name, args));
    };
  }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var now = e.now || function () { return Date.now(); };
    var ports = View.corePort(e.invoke || pageInvoke(win));
    var loop = null;

    var poll = Session.poller({
      fetch: e.fetch || function (url, opts) { return win.fetch(url, opts); },
      now: now,
      url: function () { return Session.stateUrl(win.location, ports.port()); },
      changed: function () { if (loop) loop.redraw(); }
    });

    function build(settings, theme, opts) {
      poll.tick();
      return Session.build(settings, theme, Object.assign({}, opts, { reading: poll.reading(), stats: poll.stats() }));
    }

    function draw(result, panel) {
      Render.setVars(panel, Render.cssVars(result.colors, result.view));
      return Render.draw(panel.ownerDocument, panel, result.view);
    }

    loop = View.run({
      kind: 'heartrate',
      build: build,
      hash: Session.hash,
      draw: draw,
      describe: describe,
      hz: 10,
      holdMs: HOLD_MS,
      tick500: true,
      emptyOnHide: true,
      vars: function () { return {}; },
      resize: { min: 50, max: 250 }
    }, Object.assign({}, e, { invoke: ports.invoke, now: now }));
    return loop;
  }

  var HeartRateView = { start: start, describe: describe };

  root.HeartRateView = HeartRateView;
  if (typeof module === 'object' && module.exports) {
    module.exports = HeartRateView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'heartrate') {
    HeartRateView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
