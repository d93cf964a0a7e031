// Repeating timers for the control window's pollers that have nothing to show while
// the page is hidden (the window minimised or in the tray): they rest then, and each
// runs once as soon as the page is visible again, so nothing shown is ever stale.
(function (root) {
  'use strict';

  function isHidden(doc) {
    return !!doc && (doc.hidden === true || doc.visibilityState === 'hidden');
  }

  // `env`: document, setInterval, clearInterval. Answers { setInterval, clearInterval,
  // stop } with the usual signatures, for handing to the modules that poll.
  function create(env) {
    var doc = env.document;
    var live = [];  // { id, fn }

    function onVisibility() {
      if (isHidden(doc)) return;
      live.slice().forEach(function (t) {
        if (live.indexOf(t) >= 0) t.fn();
      });
    }
    var listening = !!doc && typeof doc.addEventListener === 'function';
    if (listening) doc.addEventListener('visibilitychange', onVisibility);

    function setInterval(fn, ms) {
      var t = { id: null, fn: fn };
      t.id = env.setInterval(function () {
        if (!isHidden(doc)) fn();
      }, ms);
      live.push(t);
      return t.id;
    }

    function clearInterval(id) {
      env.clearInterval(id);
      live = live.filter(function (t) { return t.id !== id; });
    }

    function stop() {
      live.forEach(function (t) { env.clearInterval(t.id); });
      live = [];
      if (listening) doc.removeEventListener('visibilitychange', onVisibility);
    }

    return { setInterval: setInterval, clearInterval: clearInterval, stop: stop };
  }

  var OmbrikVisibleTimers = { create: create, isHidden: isHidden };
  root.OmbrikVisibleTimers = OmbrikVisibleTimers;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikVisibleTimers;
})(typeof window !== 'undefined' ? window : globalThis);
