// The page's one receiver of its process's change signal (`OmbrikBridge.onChange`): it
// alone subscribes, routes each topic to the modules that follow it, keeps the last stamp
// of each topic, and reads each settings section at most once per settings stamp, so the
// modules of a page that read the same section on the same change (the loop's settings
// watch and the language both read the theme, the core's port is read by several) share
// one bridge call.
//
// `create(env)`: env.onChange (the bridge's subscription, fn(topic, stamp)), env.invoke
// (the bridge's invoke); the receiver's own invoke(name, args) is the page's call through
// it. `of(win)`: the window's own receiver, made on first use; null where the window has
// no change signal (an OBS page, a plain browser), which then asks on its timers.
(function (root) {
  'use strict';

  var OWN = '__ombrikChanges';
  // Commands that write no settings: asked between a change and its reads, they leave the
  // shared reads as they are. Any other command may have saved, and the reads after it
  // are asked anew (a page's calls run in the order it asked them).
  var WRITE_NONE = ['read_section', 'settings_stamp', 'get_state', 'overlay_report', 'overlay_error', 'overlay_note',
    'overlay_fit', 'overlay_room', 'overlay_edit_state', 'overlay_settings_applied', 'ask_key_down'];

  function create(env) {
    var routes = [];  // { topics (null: every topic), fn }
    var stamps = {};
    // Moves on with every new settings stamp: a read asked in an earlier one is not
    // shared, since it may have been answered before the change.
    var era = 0;
    var reads = {};  // section name -> { era, p }

    function route(topic, stamp) {
      routes.slice().forEach(function (r) {
        if (r.gone || (r.topics && r.topics.indexOf(topic) < 0)) return;
        try { r.fn(topic, stamp); } catch (e) { /* one module's fault stays its own */ }
      });
    }

    // A stamp of `topic`, heard or asked for. A new settings stamp drops the shared reads
    // before any module hears of it, so what they read then is read anew, once.
    function take(topic, stamp) {
      topic = String(topic);
      var fresh = !Object.prototype.hasOwnProperty.call(stamps, topic) || stamps[topic] !== stamp;
      stamps[topic] = stamp;
      if (topic === 'settings' && fresh) {
        era++;
        reads = {};
      }
      return fresh;
    }

    env.onChange(function (topic, stamp) {
      take(topic, stamp);
      route(String(topic), stamp);
    });

    // fn(topic, stamp) on each signal of one of `topics` (a name or a list; every topic
    // when null). Answers a function that stops it.
    function on(topics, fn) {
      if (typeof fn !== 'function') return function () {};
      var r = { topics: topics === null || topics === undefined ? null : [].concat(topics), fn: fn, gone: false };
      routes.push(r);
      return function off() {
        r.gone = true;
        routes = routes.filter(function (x) { return x !== r; });
      };
    }

    // A settings stamp the page asked for itself (as it is shown again): when it is one
    // no signal brought, the modules hear of it as of a signal.
    function note(topic, stamp) {
      if (take(topic, stamp)) route(String(topic), stamp);
    }

    // The section's text as the process answers it, read once per settings stamp. A
    // failed read is not kept, so the next asks again; nor is any read while no stamp is
    // known (no settings file yet: no signal would tell of a change).
    function section(name) {
      var key = String(name);
      if (typeof stamps.settings !== 'number') return Promise.resolve().then(function () { return env.invoke('read_section', { name: key }); });
      var r = reads[key];
      if (r && r.era === era) return r.p;
      var mine = { era: era, p: null };
      mine.p = Promise.resolve().then(function () { return env.invoke('read_section', { name: key }); });
      mine.p.then(null, function () { if (reads[key] === mine) delete reads[key]; });
      reads[key] = mine;
      return mine.p;
    }

    // The page's call through the receiver: a section read shared as above, any other
    // command as it is.
    function call(name, args) {
      if (name === 'read_section' && args && typeof args.name === 'string') return section(args.name);
      if (WRITE_NONE.indexOf(name) < 0) reads = {};
      return env.invoke(name, args);
    }

    return {
      on: on,
      note: note,
      section: section,
      invoke: call,
      stamp: function (topic) { return stamps[String(topic)]; },
      // The signal in the form the modules take it (env.onChange): every topic.
      listen: function (fn) { on(null, fn); }
    };
  }

  function of(win) {
    var w = win || root;
    if (!w) return null;
    if (w[OWN]) return w[OWN];
    if (w.__OMBRIK_OBS__) return null;
    var b = w.OmbrikBridge;
    if (!b || typeof b.onChange !== 'function' || typeof b.invoke !== 'function') return null;
    var made = create({
      onChange: function (fn) { b.onChange(fn); },
      // The bridge's invoke as it is when asked (the pause may have wrapped it).
      invoke: function (name, args) { return w.OmbrikBridge.invoke(name, args); }
    });
    try {
      Object.defineProperty(w, OWN, { value: made });
    } catch (e) {
      return made;
    }
    return made;
  }

  var OmbrikChanges = { create: create, of: of };
  root.OmbrikChanges = OmbrikChanges;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikChanges;
})(typeof window !== 'undefined' ? window : globalThis);
