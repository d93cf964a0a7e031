// Repeating timers for the control window's pollers that have nothing to show while
// the page is hidden (the window minimised or in the tray): no timer is armed then, and
// each poller runs once as soon as the page is visible again, so nothing shown is ever
// stale. Pollers of one period set in the same task (as a page sets its pollers up)
// share one timer and run one after the other in the order they were set, so the ones
// that read the same shell state ask for it together; a poller set later gets a timer
// of its own, so each keeps its own period from the moment it was set.
// A poller of a fact the process tells of (`follow`) reads when the process's change
// signal names its topic and when the page is shown again, on no timer; a fact no signal
// reaches keeps a plain repeating timer.
(function (root) {
  'use strict';

  function isHidden(doc) {
    return !!doc && (doc.hidden === true || doc.visibilityState === 'hidden');
  }

  // `env`: document, setInterval, clearInterval, and onChange (the process's change
  // signal, fn(topic, stamp); none in a page without it). Answers { setInterval,
  // clearInterval, follow, stop } with the usual signatures, for handing to the modules
  // that poll.
  function create(env) {
    var doc = env.document;
    var groups = [];  // { ms, timer (the page's, while armed), members: [{ id, fn }] }
    var joinable = {};  // period -> the group set up in the task that runs now
    var nextId = 1;
    var followers = [];  // { id, fn, topics }
    var signalled = typeof env.onChange === 'function';
    if (signalled) {
      env.onChange(function (topic) {
        // A hidden page reads everything once it is shown again.
        if (isHidden(doc)) return;
        followers.slice().forEach(function (f) {
          if (!f.gone && f.topics.indexOf(topic) >= 0) f.fn();
        });
      });
    }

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
      run([].concat.apply([], groups.map(function (g) { return g.members; })).concat(followers));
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

    // `fn` reads a fact the process tells of under one of `topics`: on that signal and
    // when the page is shown again, on no timer; every `ms` without the signal (a page
    // that has none, or lost it). Stopped by clearInterval.
    function follow(fn, ms, topics) {
      if (!signalled) return setInterval(fn, ms);
      var id = nextId++;
      followers.push({ id: id, fn: fn, topics: topics, gone: false });
      return id;
    }

    function clearInterval(id) {
      followers = followers.filter(function (f) {
        if (f.id !== id) return true;
        f.gone = true;
        return false;
      });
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
      followers.forEach(function (f) { f.gone = true; });
      followers = [];
      if (listening) doc.removeEventListener('visibilitychange', onVisibility);
    }

    return { setInterval: setInterval, clearInterval: clearInterval, follow: follow, stop: stop };
  }

  var OmbrikVisibleTimers = { create: create, isHidden: isHidden };
  root.OmbrikVisibleTimers = OmbrikVisibleTimers;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikVisibleTimers;
})(typeof window !== 'undefined' ? window : globalThis);
