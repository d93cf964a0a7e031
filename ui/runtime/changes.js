// The page's one receiver of its process's change signal (`OmbrikBridge.onChange`): it
// alone subscribes, and every module of the page follows its topics through it
// (`follow`). It keeps the last stamp of each topic and reads each settings section at
// most once per stamp for the whole page: a settings signal names the sections whose
// content changed, and only those are read again. A follower's read runs one at a time,
// once more after a signal that came during it; while the window is hidden it rests, and
// it reads once when the window is shown again.
//
// `create(env)`: env.onChange (the bridge's subscription, fn(topic, stamp, sections)),
// env.invoke (the bridge's invoke), env.hidden() (the window is hidden; optional) and
// env.onShown(fn) (fn when the window is shown again; optional). The receiver's own
// invoke(name, args) is the page's call through it. `of(win)`: the window's own receiver,
// made on first use; null where the window has no change signal (an OBS page, a plain
// browser), which then asks on its timers.
(function (root) {
  'use strict';

  var OWN = '__ombrikChanges';
  // Commands that write nothing: asked between a change and its reads, they leave the
  // shared reads as they are. Any other command may have saved, and the reads after it
  // are asked anew (a page's calls run in the order it asked them).
  var WRITE_NONE = ['read_section', 'settings_stamp', 'get_state', 'overlay_report', 'overlay_error', 'overlay_note',
    'overlay_fit', 'overlay_room', 'overlay_edit_state', 'overlay_settings_applied', 'ask_key_down', 'chat_news',
    'perf_usage', 'panel_state', 'panel_fit', 'updater_status', 'read_logo', 'logos_info', 'ui_note'];
  // Reads shared while the same one is on its way (Home's modules read the shell state
  // on the same signal).
  var IN_FLIGHT = ['get_state'];

  function create(env) {
    var routes = [];  // { topics, fn }
    var stamps = {};
    var heard = 0;    // signals heard so far, for `mark`
    var heardAt = {}; // topic -> the count at its last signal
    var reads = {};   // section name -> { p }: kept until a signal says the section changed
    var flying = {};  // name and arguments -> a read on its way
    function hidden() { return typeof env.hidden === 'function' && !!env.hidden(); }
    // The process's call, asked at once so the page's calls keep their order; a throw
    // answers as a rejection.
    function ask(name, args) {
      try {
        return Promise.resolve(env.invoke(name, args));
      } catch (e) {
        return Promise.reject(e);
      }
    }

    function route(topic, stamp, sections) {
      routes.slice().forEach(function (r) {
        if (r.gone || r.topics.indexOf(topic) < 0) return;
        try { r.fn(topic, stamp, sections); } catch (e) { /* one module's fault stays its own */ }
      });
    }

    // A stamp of `topic`, heard or asked for. A new settings stamp drops the reads of the
    // sections it changed (all of them when it does not say) before any module hears of
    // it, so what they read then is read anew, once; a read on its way is not shared on.
    function take(topic, stamp, sections) {
      var fresh = !Object.prototype.hasOwnProperty.call(stamps, topic) || stamps[topic] !== stamp;
      stamps[topic] = stamp;
      heardAt[topic] = ++heard;
      flying = {};
      if (topic === 'settings' && fresh) {
        if (Array.isArray(sections)) sections.forEach(function (name) { delete reads[String(name)]; });
        else reads = {};
      }
      return fresh;
    }

    env.onChange(function (topic, stamp, sections) {
      topic = String(topic);
      take(topic, stamp, sections);
      route(topic, stamp, sections);
    });

    var followers = [];

    // Follows `topics` (a name or a list): read(topic, stamp, sections) on each signal of
    // one of them, one read at a time (a read may answer a promise; a signal during it
    // makes one more read after it, with the last signal's values). While the window is
    // hidden the reads rest, and one is made when it is shown again. opts.unseen: read
    // while hidden too (work that goes on unseen); opts.since (a `mark()`): read at once if
    // a signal of the topics came since then.
    // Answers { stop(), run() }: run() reads now, hidden or not (a page's first read),
    // through the same one-at-a-time gate, and answers a promise settled when no read is
    // left on its way.
    function follow(topics, read, opts) {
      var o = opts || {};
      var f = { topics: [].concat(topics).map(String), gone: false, unseen: !!o.unseen };
      var g = gate(read);
      var last = [];  // the last signal's topic, stamp and sections
      f.run = function () {
        if (f.gone) return Promise.resolve();
        if (arguments.length) last = Array.prototype.slice.call(arguments);
        if (hidden() && !o.unseen) return Promise.resolve();
        return g.run.apply(null, last);
      };
      var r = { topics: f.topics, fn: f.run, gone: false };
      routes.push(r);
      followers.push(f);
      if (typeof o.since === 'number') {
        var t = f.topics.filter(function (x) { return (heardAt[x] || 0) > o.since; })[0];
        if (t !== undefined) f.run(t, stamps[t]);
      }
      return {
        run: function () {
          if (f.gone) return Promise.resolve();
          return g.run.apply(null, last);
        },
        stop: function () {
          f.gone = r.gone = true;
          g.stop();
          routes = routes.filter(function (x) { return x !== r; });
          followers = followers.filter(function (x) { return x !== f; });
        }
      };
    }

    // Shown again: each follower that rested reads once (what it reads of the settings
    // comes from the shared reads unless a signal meanwhile named it).
    function shown() {
      followers.slice().forEach(function (f) { if (!f.gone && !f.unseen) f.run(); });
    }
    if (typeof env.onShown === 'function') env.onShown(shown);

    // A settings stamp the page asked for itself: when it is one no signal brought, every
    // section is read anew and the followers hear of it as of a signal.
    function note(topic, stamp) {
      topic = String(topic);
      if (take(topic, stamp, null)) route(topic, stamp, null);
    }

    // The section's text as the process answers it, read once per stamp of the section. A
    // failed read is not kept, so the next asks again; nor is any read while no stamp is
    // known (no settings file yet: no signal would tell of a change).
    function section(name) {
      var key = String(name);
      if (typeof stamps.settings !== 'number') return ask('read_section', { name: key });
      var r = reads[key];
      if (r) return r.p;
      var mine = { p: null };
      mine.p = ask('read_section', { name: key });
      mine.p.then(null, function () { if (reads[key] === mine) delete reads[key]; });
      reads[key] = mine;
      return mine.p;
    }

    // The page's call through the receiver: a section read shared as above, the shell
    // state shared while on its way, any other command as it is.
    function call(name, args) {
      if (name === 'read_section' && args && typeof args.name === 'string') return section(args.name);
      if (IN_FLIGHT.indexOf(name) >= 0) {
        var key = name + ' ' + JSON.stringify(args === undefined ? {} : args);
        if (flying[key]) return flying[key];
        var mine = flying;
        var asked = ask(name, args);
        var drop = function () { if (mine[key] === asked) delete mine[key]; };
        asked.then(drop, drop);
        flying[key] = asked;
        return asked;
      }
      if (WRITE_NONE.indexOf(name) < 0) {
        reads = {};
        flying = {};
      }
      return ask(name, args);
    }

    return {
      follow: follow,
      note: note,
      section: section,
      invoke: call,
      hidden: hidden,
      stamp: function (topic) { return stamps[String(topic)]; },
      mark: function () { return heard; }
    };
  }

  // read(...) one at a time: a run asked while one is on its way makes one more after it,
  // with the newest arguments (a signal during a read is taken up after it). read may
  // answer a promise. Answers { run(...args), stop() }; run answers a promise settled
  // when no read is left on its way.
  function gate(read) {
    var busy = false;
    var again = false;
    var gone = false;
    var last = [];
    var waiting = [];
    function done() {
      busy = false;
      if (again && !gone) {
        again = false;
        start();
        return;
      }
      var list = waiting;
      waiting = [];
      list.forEach(function (w) { w(); });
    }
    function start() {
      busy = true;
      var p;
      try {
        p = Promise.resolve(read.apply(null, last));
      } catch (e) {
        p = Promise.resolve();
      }
      p.then(done, done);
    }
    function run() {
      if (arguments.length) last = Array.prototype.slice.call(arguments);
      if (gone) return Promise.resolve();
      if (busy) again = true;
      else start();
      return new Promise(function (resolve) { waiting.push(resolve); });
    }
    return { run: run, stop: function () { gone = true; } };
  }

  function isHidden(doc) {
    return !!doc && (doc.hidden === true || doc.visibilityState === 'hidden');
  }

  // A receiver over `onChange` for a page hidden as its document says (and as `pause`
  // says, when given: an overlay's hide all).
  function forDocument(onChange, invoke, doc, pause) {
    var hidden = function () { return isHidden(doc) || !!(pause && pause.paused()); };
    return create({
      onChange: onChange,
      invoke: invoke,
      hidden: hidden,
      onShown: function (fn) {
        var was = hidden();
        function check() {
          var now = hidden();
          if (was && !now) fn();
          was = now;
        }
        if (doc && typeof doc.addEventListener === 'function') doc.addEventListener('visibilitychange', check);
        if (pause && typeof pause.onChange === 'function') pause.onChange(check);
      }
    });
  }

  function of(win) {
    var w = win || root;
    if (!w) return null;
    if (w[OWN]) return w[OWN];
    if (w.__OMBRIK_OBS__) return null;
    var b = w.OmbrikBridge;
    if (!b || typeof b.onChange !== 'function' || typeof b.invoke !== 'function') return null;
    // An overlay window is also hidden while hide all hides it (its pause says so).
    var pause = w.__OMBRIK && w.OmbrikPause && typeof w.OmbrikPause.paused === 'function' ? w.OmbrikPause : null;
    var made = forDocument(function (fn) { b.onChange(fn); }, function (name, args) { return w.OmbrikBridge.invoke(name, args); },
      w.document, pause);
    try {
      Object.defineProperty(w, OWN, { value: made });
    } catch (e) {
      return made;
    }
    return made;
  }

  var OmbrikChanges = { create: create, of: of, forDocument: forDocument, gate: gate, isHidden: isHidden };
  root.OmbrikChanges = OmbrikChanges;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikChanges;
})(typeof window !== 'undefined' ? window : globalThis);
