// When an overlay page runs as an OBS browser source there is no process bridge: the
// core serves the page, so the sections come from the core's own HTTP routes and every
// window-only command answers as "nothing to do". The page scripts keep calling
// OmbrikBridge.invoke as they do in an overlay window.
//
// Loaded first by the pages the core also serves, and it acts at load (the other
// scripts find the bridge when they start); inside an overlay window, or outside a
// page, it does nothing.
(function (root) {
  'use strict';

  // Only these two have per-item stream ticks: their OBS address is their stream view.
  var TICK_SECTIONS = ['relative', 'standings'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The stream-tick rule: an item whose saved stream tick is a boolean takes it as its
  // switch; items without one keep the window's switch. Unparsable text passes as is.
  function ticks(text) {
    var s;
    try { s = JSON.parse(text); } catch (e) { return text; }
    if (!isObj(s) || !isObj(s.sessions)) return text;
    var features = Object.assign({}, isObj(s.features) ? s.features : {});
    Object.keys(s.sessions).forEach(function (id) {
      var one = s.sessions[id];
      if (isObj(one) && typeof one.stream === 'boolean') features[id] = one.stream;
    });
    s.features = features;
    return JSON.stringify(s);
  }

  function portOf(loc) {
    var p = loc && loc.port ? parseInt(loc.port, 10) : NaN;
    return isFinite(p) && p > 0 ? p : 80;
  }

  // A section from the page's own origin, uncached; "{}" for anything but an OK answer.
  function fetchSection(fetchFn, name) {
    return Promise.resolve().then(function () {
      return fetchFn('/ombrik/section/' + encodeURIComponent(String(name)), { cache: 'no-store' });
    }).then(function (res) {
      if (!res || !res.ok) return '{}';
      return res.text();
    }).then(function (text) {
      return typeof text === 'string' ? text : '{}';
    }, function () {
      return '{}';
    });
  }

  // The read-only invoke: `loc` the page's location, `fetchFn` its fetch.
  function makeInvoke(loc, fetchFn) {
    return function invoke(name, args) {
      switch (name) {
        case 'read_section': {
          var section = args && typeof args.name === 'string' ? args.name : '';
          if (section === 'core') return Promise.resolve(JSON.stringify({ port: portOf(loc) }));
          return fetchSection(fetchFn, section).then(function (text) {
            return TICK_SECTIONS.indexOf(section) >= 0 ? ticks(text) : text;
          });
        }
        case 'overlay_edit_state':
        case 'overlay_glass':
          return Promise.resolve(false);
        case 'read_logo':
          return Promise.resolve('');
        default:
          return Promise.resolve(null);
      }
    };
  }

  function obsEmpty(view) {
    return !!view && Array.isArray(view.columns) && view.columns.length === 0;
  }

  // Installs the substitute in `win` when it has neither a process bridge nor the
  // overlay window's marker; answers whether it did.
  function install(win, fetchFn) {
    if (!win || win.OmbrikBridge || win.__OMBRIK) return false;
    var f = fetchFn || (typeof win.fetch === 'function' ? win.fetch.bind(win) : null);
    if (!f) return false;
    win.__OMBRIK_OBS__ = true;
    win.OmbrikObsEmpty = obsEmpty;
    win.__OMBRIK_OBS_TICKS__ = ticks;
    var docEl = win.document && win.document.documentElement;
    if (docEl && docEl.classList) docEl.classList.add('ombrik-obs');
    win.OmbrikBridge = { invoke: makeInvoke(win.location, f) };
    return true;
  }

  var OmbrikObsBridge = { install: install, makeInvoke: makeInvoke, ticks: ticks, obsEmpty: obsEmpty, portOf: portOf };

  root.OmbrikObsBridge = OmbrikObsBridge;
  if (typeof module === 'object' && module.exports) {
    module.exports = OmbrikObsBridge;
  } else if (root.document && root.location) {
    install(root);
  }
})(typeof window !== 'undefined' ? window : globalThis);
