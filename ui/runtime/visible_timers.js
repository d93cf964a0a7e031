// Repeating timers for the control window's pollers that have nothing to show while
// the page is hidden (the window minimised or in the tray): no timer is armed then, and
// each poller runs once as soon as the page is visible again, so nothing shown is ever
// stale. Pollers of one period set in the same task (as a page sets its pollers up)
// share one timer and run one after the other in the order they were set, so the ones
// that read the same shell state ask for it together; a poller set later gets a timer
// of its own, so each keeps its own period from the moment it was set.
// A poller of a fact the process tells of (`follow`) follows its topics through the
// page's change receiver (changes.js), on no timer; a fact no signal reaches keeps a plain
// repeating timer.
(function (root) {
  'use strict';

  var Changes = root.OmbrikChanges || require('./changes.js');

  function isHidden(doc) {
    return !!doc && (doc.hidden === true || doc.visibilityState === 'hidden');
  }

  // `env`: document, setInterval, clearInterval, and changes (the page's change receiver)
  // or onChange (the process's change signal, with invoke; none in a page without it).
  // Answers { setInterval, clearInterval, follow, stop } with the usual signatures, for
  // handing to the modules that poll.
  function create(env) {
    var doc = env.document;
    var groups = [];  // { ms, timer (the page's, while armed), members: [{ id, fn }] }
    var joinable = {};  // period -> the group set up in the task that runs now
    var nextId = 1;
    var followers = {};  // id -> the receiver's follow
    var changes = env.changes ||
      (typeof env.onChange === 'function' ? Changes.forDocument(env.onChange, env.invoke, doc) : null);

    function run(list) {
      list.slice().forEach(function (t) {
        if (!t.gone) t.fn();
      });
    }

    function arm(g) {
      if (g.timer !== undefined || isHidden(doc)) return;
      g.timer = env.setInterval(function () { run(g.members); }, g.ms);
    }

    function disarm(g) {
      if (g.timer === undefined) return;
      env.clearInterval(g.timer);
      g.timer = undefined;
    }

    function onVisibility() {
      if (isHidden(doc)) {
        groups.forEach(disarm);
        return;
      }
      run([].concat.apply([], groups.map(function (g) { return g.members; })));
      groups.forEach(arm);
    }
    var listening = !!doc && typeof doc.addEventListener === 'function';
    if (listening) doc.addEventListener('visibilitychange', onVisibility);

    function groupFor(ms) {
      var g = joinable[ms];
      if (g && groups.indexOf(g) >= 0) return g;
      g = { ms: ms, timer: undefined, members: [] };
      groups.push(g);
      joinable[ms] = g;
      Promise.resolve().then(function () { if (joinable[ms] === g) delete joinable[ms]; });
      return g;
    }

    function setInterval(fn, ms) {
      var t = { id: nextId++, fn: fn, gone: false };
      var g = groupFor(ms);
      g.members.push(t);
      arm(g);
      return t.id;
    }

    // `fn` reads a fact the process tells of under one of `topics`: followed through the
    // receiver (on the signal, resting while the page is hidden), on no timer; every `ms`
    // without the signal (a page that has none). Stopped by clearInterval.
    function follow(fn, ms, topics) {
      if (!changes) return setInterval(fn, ms);
      var id = nextId++;
      followers[id] = changes.follow(topics, function () { return fn(); });
      return id;
    }

    function clearInterval(id) {
      if (followers[id]) {
        followers[id].stop();
        delete followers[id];
      }
      groups.slice().forEach(function (g) {
        g.members = g.members.filter(function (t) {
          if (t.id !== id) return true;
          t.gone = true;
          return false;
        });
        if (g.members.length) return;
        disarm(g);
        groups.splice(groups.indexOf(g), 1);
      });
    }

    function stop() {
      groups.forEach(function (g) {
        disarm(g);
        g.members.forEach(function (t) { t.gone = true; });
      });
      groups = [];
      Object.keys(followers).forEach(function (id) { followers[id].stop(); });
      followers = {};
      if (listening) doc.removeEventListener('visibilitychange', onVisibility);
    }

    return { setInterval: setInterval, clearInterval: clearInterval, follow: follow, stop: stop };
  }

  var OmbrikVisibleTimers = { create: create, isHidden: isHidden };
  root.OmbrikVisibleTimers = OmbrikVisibleTimers;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikVisibleTimers;
})(typeof window !== 'undefined' ? window : globalThis);
