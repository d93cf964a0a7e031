// The page side of the page tests, evaluated in an overlay window's page before a
// test script: the script registers its cases with pageTest.test(name, fn); the test
// program runs them, one after the other, and reads back one result per case.
// Written for the engine we ship (Chromium 102).
(function (root) {
  'use strict';
  var cases = [];
  var sheets = {};
  // A case's limit, and the least a wait waits: a loaded machine may take many times as
  // long as a quiet one, and a wait whose condition comes costs no more than it takes.
  var CASE_MS = 180000;
  var WAIT_LEAST_MS = 60000;

  function text(v) {
    try { return JSON.stringify(v); } catch (e) { return String(v); }
  }

  function fail(msg) { throw new Error(msg); }

  var pageTest = {
    params: {},
    test: function (name, fn) { cases.push({ name: String(name), fn: fn }); },
    names: function () { return cases.map(function (c) { return c.name; }); },
    assert: function (cond, msg) { if (!cond) fail(msg || 'assertion failed'); },
    equal: function (actual, want, msg) {
      if (text(actual) !== text(want)) fail((msg ? msg + ': ' : '') + 'got ' + text(actual) + ', want ' + text(want));
    },
    // The promise's outcome, or a rejection naming `what` once ms (at least WAIT_LEAST_MS)
    // have passed without one: a load event that never comes fails its case plainly
    // instead of holding it to the case's limit.
    within: function (promise, ms, what) {
      var timer;
      var limit = new Promise(function (_, reject) {
        timer = setTimeout(function () { reject(new Error(what + ' within ' + ms + ' ms')); }, ms);
      });
      return Promise.race([promise, limit]).then(function (v) { clearTimeout(timer); return v; },
        function (e) { clearTimeout(timer); throw e; });
    },
    // Polls until cond() gives a truthy value and resolves with it; rejects after ms, or
    // after WAIT_LEAST_MS when that is longer.
    waitFor: function (cond, ms, what) {
      var limit = Date.now() + Math.max(ms || 0, WAIT_LEAST_MS);
      return new Promise(function (resolve, reject) {
        (function poll() {
          var v;
          try { v = cond(); } catch (e) { reject(e); return; }
          if (v) { resolve(v); return; }
          if (Date.now() > limit) { reject(new Error('timed out waiting for ' + (what || 'a condition'))); return; }
          setTimeout(poll, 20);
        })();
      });
    },
    // A clock the test moves: now(), setTimeout / clearTimeout and setInterval /
    // clearInterval on it; advance(ms) moves it on and runs the timers that came due;
    // `pause` is a page pause (with its redraw cap) on it when the pause module is loaded.
    heldClock: function (start) {
      var clock = { t: start === undefined ? 1e6 : start, timers: [] };
      clock.now = function () { return clock.t; };
      clock.setTimeout = function (f, ms) { clock.timers.push({ f: f, at: clock.t + (ms || 0) }); return clock.timers.length; };
      clock.clearTimeout = function (id) { if (clock.timers[id - 1]) clock.timers[id - 1].f = null; };
      clock.setInterval = function (f, ms) { clock.timers.push({ f: f, at: clock.t + ms, every: ms }); return clock.timers.length; };
      clock.clearInterval = clock.clearTimeout;
      clock.advance = function (ms) {
        clock.t += ms;
        clock.timers.forEach(function (x) {
          while (x.f && x.at <= clock.t) {
            var f = x.f;
            if (x.every) x.at += x.every;
            else x.f = null;
            f();
          }
        });
      };
      if (root.OmbrikPause) {
        clock.pause = root.OmbrikPause.create({ now: clock.now, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout });
      }
      return clock;
    },
    // A stand-in shell for settings pages: the sections behind read_section / save_section
    // (a save lays its keys over the section; null removes one), an empty get_state, and
    // every call recorded; `saves(name)` gives the saved patches of one section.
    settingsShell: function (sections) {
      var calls = [];
      function invoke(cmd, args) {
        calls.push({ cmd: cmd, args: args });
        if (cmd === 'read_section') return Promise.resolve(JSON.stringify(sections[args.name] || {}));
        if (cmd === 'save_section') {
          var patch = JSON.parse(args.json);
          var next = Object.assign({}, sections[args.name]);
          Object.keys(patch).forEach(function (k) { if (patch[k] === null) delete next[k]; else next[k] = patch[k]; });
          sections[args.name] = next;
          return Promise.resolve(JSON.stringify({ ok: true }));
        }
        if (cmd === 'get_state') return Promise.resolve(JSON.stringify({ settings: {}, overlays: [] }));
        return Promise.resolve(null);
      }
      return {
        invoke: invoke, sections: sections,
        saves: function (name) {
          return calls.filter(function (c) { return c.cmd === 'save_section' && c.args.name === name; })
            .map(function (c) { return JSON.parse(c.args.json); });
        }
      };
    },
    // A stand-in overlay process for a page loop: its commands answer as an overlay's
    // would (`answers` sets or computes others: cmd -> value, or fn(args, shell)), the
    // saved section of `name` is `shell.section`, and every call is recorded with its time.
    overlayShell: function (name, section, answers) {
      var b = { calls: [], section: section || {} };
      var own = answers || {};
      b.invoke = function (cmd, args) {
        b.calls.push({ cmd: cmd, args: args, at: Date.now() });
        if (Object.prototype.hasOwnProperty.call(own, cmd)) {
          return Promise.resolve(typeof own[cmd] === 'function' ? own[cmd](args, b) : own[cmd]);
        }
        switch (cmd) {
          case 'settings_stamp': return Promise.resolve(1);
          case 'read_section':
            if (args.name === 'core') return Promise.resolve('{"port":1}');
            return Promise.resolve(args.name === name ? JSON.stringify(b.section) : '{}');
          case 'overlay_edit_state': return Promise.resolve(false);
          case 'read_logo': return Promise.resolve('');
          default: return Promise.resolve(null);
        }
      };
      b.named = function (cmd) { return b.calls.filter(function (c) { return c.cmd === cmd; }); };
      // The overlay_note lines that start with `prefix`.
      b.notes = function (prefix) {
        return b.named('overlay_note').map(function (c) { return c.args.msg; })
          .filter(function (m) { return m.indexOf(prefix) === 0; });
      };
      return b;
    },
    // An overlay page's hidden wrap and panel at the page's top left (the panel with the
    // margin given), for a page loop started by the test.
    overlayHost: function (panelMargin) {
      var wrap = document.createElement('div');
      wrap.style.cssText = 'display: none; position: absolute; left: 0; top: 0;';
      var panel = document.createElement('div');
      if (panelMargin) panel.style.margin = panelMargin;
      wrap.appendChild(panel);
      document.body.appendChild(wrap);
      return { wrap: wrap, panel: panel };
    },
    // A WebSocket stand-in for the feed client: `made` lists the sockets opened, and
    // `send(frame)` hands the newest one a frame message. A page opens its feed once its
    // settings are read: what is sent before then waits for the first socket.
    feedSockets: function () {
      var made = [];
      var early = [];
      function Sock(url) {
        var s = this;
        this.url = url;
        made.push(this);
        var held = early.splice(0);
        if (held.length) Promise.resolve().then(function () { held.forEach(function (m) { s.onmessage(m); }); });
      }
      Sock.prototype.close = function () {};
      Sock.made = made;
      Sock.send = function (frame) {
        var m = { data: JSON.stringify(Object.assign({ type: 'frame' }, frame)) };
        if (made.length) made[made.length - 1].onmessage(m);
        else early.push(m);
      };
      return Sock;
    },
    // A drawing as seen: each element's tag, classes, inline style and other attributes
    // (less the names in `skip`), and its texts; for comparing a panel drawn again and
    // again with one drawn fresh.
    shape: function shape(node, skip) {
      if (node.nodeType === 3) return node.data;
      var left = ['class', 'style'].concat(skip || []);
      var attrs = Array.prototype.filter.call(node.attributes, function (a) { return left.indexOf(a.name) < 0; })
        .map(function (a) { return a.name + '=' + a.value; }).sort();
      return [node.tagName, Array.prototype.slice.call(node.classList).sort().join(' '), node.style.cssText, attrs,
        Array.prototype.map.call(node.childNodes, function (c) { return shape(c, skip); })];
    },
    // The shape of what `draw(panel)` draws into a fresh panel under `host`.
    freshShape: function (host, draw, skip) {
      var p = document.createElement('div');
      host.appendChild(p);
      draw(p);
      var s = pageTest.shape(p, skip);
      p.remove();
      return s;
    },
    // A short sum of a canvas's pixels (a canvas or an OffscreenCanvas), to tell two
    // pictures apart.
    picture: function (cv) {
      var d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
      var h = 2166136261;
      for (var i = 0; i < d.length; i++) h = Math.imul(h ^ d[i], 16777619);
      return h >>> 0;
    },
    // A page's own markup shown in `frame` (not yet in the document), with `prepare(win)`
    // run in it before any of its scripts: the test program hooks every new frame document
    // to call it, since the page's policy runs no script written into its markup. Adds
    // the frame and resolves when its page has loaded.
    pageFrame: function (frame, html, prepare) {
      root.__pageTestFrame = prepare;
      frame.srcdoc = html;
      return pageTest.within(new Promise(function (resolve) {
        frame.onload = function () { resolve(frame); };
        document.body.appendChild(frame);
      }), WAIT_LEAST_MS, 'the page\'s frame did not load');
    },
    // Links the named style sheets of ui/, each once; resolves when they are loaded.
    styles: function (hrefs) {
      return Promise.all((hrefs || []).map(function (href) {
        if (!sheets[href]) {
          sheets[href] = pageTest.within(new Promise(function (resolve, reject) {
            var l = document.createElement('link');
            l.rel = 'stylesheet';
            l.href = href;
            l.onload = resolve;
            l.onerror = function () { reject(new Error(href + ' could not be loaded')); };
            document.head.appendChild(l);
          }), WAIT_LEAST_MS, href + ' did not load');
        }
        return sheets[href];
      }));
    },
    // Runs the named cases (all when none is named) in their order of registration.
    run: function (only) {
      var chosen = cases.filter(function (c) { return !only || only.indexOf(c.name) >= 0; });
      var results = [];
      return chosen.reduce(function (prev, c) {
        return prev.then(function () {
          var timer;
          var limit = new Promise(function (_, reject) {
            timer = setTimeout(function () { reject(new Error('no result within ' + CASE_MS + ' ms')); }, CASE_MS);
          });
          return Promise.race([Promise.resolve().then(function () { return c.fn(pageTest); }), limit]).then(
            function () { results.push({ name: c.name, ok: true, error: '' }); },
            function (e) { results.push({ name: c.name, ok: false, error: String(e && e.stack || e) }); }
          ).then(function () { clearTimeout(timer); });
        });
      }, Promise.resolve()).then(function () { return results; });
    }
  };
  root.pageTest = pageTest;
})(window);
