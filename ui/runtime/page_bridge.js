// The page half of the page bridge: `window.OmbrikBridge` with invoke(name, args) and
// onChange(fn). The program puts it into every window of its own pages at document
// creation, in the main world before the page's scripts run, after Qt's channel script
// (which defines QWebChannel in the same enclosing function). The transport that Qt gives
// the page is wrapped at once, so the page sees only OmbrikBridge. Loaded without the
// channel's script, or anywhere but our own pages, it does nothing.
(function () {
  if (typeof QWebChannel === 'function' && location.protocol === 'ombrik:' && location.hostname === 'localhost' &&
      !window.OmbrikBridge) {
    var pending = {};
    var seq = 0;
    var live = null;  // the channel's bridge object once it is ready
    var settle = function (id, text) {
      var p = pending[id];
      if (!p) return;
      delete pending[id];
      if (p.token) delete staged[p.token];
      var env;
      try { env = JSON.parse(text); } catch (e) { p.reject('The answer could not be read'); return; }
      if (env.ok) p.resolve(env.value); else p.reject(env.error);
    };
    var ready = new Promise(function (resolve, reject) {
      var transport = window.qt && window.qt.webChannelTransport;
      if (!transport) { reject('The page bridge is not available'); return; }
      var ch = new QWebChannel(transport, function (channel) {
        var bridge = channel.objects.ombrik_bridge;
        if (!bridge) { reject('The page bridge is not available'); return; }
        bridge.answered.connect(settle);
        live = bridge;
        resolve(bridge);
      });
      // An answer to a call this document never made (one of the document before it in
      // the window, late after a navigation on a busy machine) is let go, as the channel
      // lets go a signal of an object it does not know; the channel's own would throw.
      var answer = ch.handleResponse;
      ch.handleResponse = function (message) {
        if (message && typeof ch.execCallbacks[message.id] === 'function') answer(message);
      };
    });
    ready.catch(function () {});
    // A string member this long does not go inside the arguments' text, whose escaped
    // quotes Qt reads one character at a time on the windows' thread (a 3.5 MB history
    // save took hundreds of milliseconds): it waits here and the process takes it out of
    // the page as it is, under its call's number (the token), which is unique to this
    // document, so a later document of the page never gives out this one's texts.
    var LONG_TEXT = 65536;
    var LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?:^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/;
    var doc = Array.prototype.map.call(crypto.getRandomValues(new Uint32Array(2)), function (n) {
      return n.toString(36);
    }).join('');
    var staged = Object.create(null);
    // A plain argument object's longest long string member and the other members, or
    // null when there is none. A text with a lone surrogate goes inside the arguments'
    // text, where the process refuses it: taken out of the page it would arrive altered.
    var split = function (args) {
      if (args === null || typeof args !== 'object' || Array.isArray(args) || typeof args.toJSON === 'function') {
        return null;
      }
      var proto = Object.getPrototypeOf(args);
      if (proto !== Object.prototype && proto !== null) return null;
      var keys = Object.keys(args), key = null, i;
      for (i = 0; i < keys.length; i++) {
        var v = args[keys[i]];
        if (typeof v === 'string' && v.length >= LONG_TEXT && (key === null || v.length > args[key].length)) key = keys[i];
      }
      if (key === null || LONE_SURROGATE.test(key) || LONE_SURROGATE.test(args[key])) return null;
      // No prototype, so that a member named __proto__ is copied as a member.
      var rest = Object.create(null);
      for (i = 0; i < keys.length; i++) if (keys[i] !== key) rest[keys[i]] = args[keys[i]];
      return { rest: rest, key: key, text: args[key] };
    };
    var take = function (token) {
      var s = staged[token];
      if (!s) return null;
      delete staged[token];
      return s.text;
    };
    // A document that goes before the process took its texts sends each with the rest
    // of its arguments, the usual way, so no call is lost to a navigation.
    window.addEventListener('pagehide', function () {
      Object.keys(staged).forEach(function (token) {
        var s = staged[token];
        delete staged[token];
        var member = JSON.stringify(s.key) + ':' + JSON.stringify(s.text);
        live.call = [token, s.name, s.rest === '{}' ? '{' + member + '}' : s.rest.slice(0, -1) + ',' + member + '}'];
      });
    });
    window.OmbrikBridge = {
      invoke: function (name, args) {
        return ready.then(function (bridge) {
          return new Promise(function (resolve, reject) {
            var text, side;
            try {
              side = split(args);
              text = JSON.stringify(side ? side.rest : args === undefined ? {} : args);
            } catch (e) {
              reject('Command ' + name + ': the arguments cannot be sent'); return;
            }
            // A call's number carries this document's mark: the process answers by
            // number, and an answer to an earlier document of the page, late, must
            // not settle a call of this one.
            var id = doc + '-' + (++seq);
            pending[id] = { resolve: resolve, reject: reject };
            if (!side) {
              // Set, not called: the channel answers a set with nothing, so the call's
              // answer is the one message that comes back.
              bridge.call = [id, String(name), text === undefined ? '{}' : text];
              return;
            }
            staged[id] = { name: String(name), rest: text, key: side.key, text: side.text };
            pending[id].token = id;
            bridge.invokeStaged(id, String(name), text, side.key, id);
          });
        });
      }
    };
    // What changed, as the process tells it: fn(topic, stamp, sections), `sections` for
    // "settings" the sections whose content changed (null: any may have). The page reads
    // again then instead of asking on a timer.
    var listeners = [];
    window.OmbrikBridge.onChange = function (fn) {
      if (typeof fn !== 'function') return;
      if (listeners.push(fn) > 1) return;
      ready.then(function (bridge) {
        bridge.changed.connect(function (topic, stamp, sections) {
          // The sections come as a JSON array's text; empty or unreadable: not known.
          var names = null;
          try { names = sections ? JSON.parse(String(sections)) : null; } catch (e) { names = null; }
          if (!Array.isArray(names)) names = null;
          else names = names.map(String);
          listeners.slice().forEach(function (f) {
            try { f(String(topic), stamp, names); } catch (e) { /* one listener's fault stays its own */ }
          });
        });
      }, function () {});
    };
    Object.defineProperty(window.OmbrikBridge, 'take', { value: take });
  }
})();
