// The Streaming tab: every overlay's OBS address with Copy, its size and "Open in
// browser"; whether the core and the TikTok events app run; the chat's test events.
// The rows come from the settings tab bar's one OBS list and follow the core's port.
(function (root) {
  'use strict';

  var Tabs = root.OmbrikTabs || require('../settings/settings_tabs.js');
  var CoreNote = root.OmbrikCoreNote || require('../settings/core_note.js');
  var Status = root.OmbrikChatStatus || require('../settings/chat_status.js');

  var CHECK_MS = 5000;
  var TITLE = 'Streaming: every overlay in OBS';
  var INTRO = 'Add any overlay to your stream on its own: in OBS add a Browser source, paste the URL (Copy) and set ' +
    'the width and height shown. Ombrik must be running; the overlay window itself does not need to be on. ' +
    'Each page uses the same settings and theme as its overlay.';
  var APP_DESC = 'Multi Chat reads TikTok through TikFinity. Its path and "Open TikFinity automatically" are in the Multi Chat tab.';
  var APP_TEXT = {
    running: 'TikFinity running', 'not running': 'TikFinity not running', 'not found': 'TikFinity not found - set path'
  };
  var ENGINE_DOWN = 'Engine not running';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The port of a `core` section, as the OBS list reads it (8775 when it has none).
  function portOf(core) { return Tabs.portOf(isObj(core) ? core.port : undefined); }

  function coreDown(port) {
    return 'The Ombrik core is not answering on port ' + port +
      ' right now: the OBS pages load once it runs (it starts with Ombrik).';
  }

  // The app row's text: the app state the core reports for TikTok, or, when the core's
  // chat route does not answer (`status` null), whether the engine is down.
  function appText(status, engine) {
    if (status === null) return engine === 'failed' || engine === 'starting' ? ENGINE_DOWN : '';
    var tk = isObj(status) && isObj(status.tiktok) ? status.tiktok : {};
    return Object.prototype.hasOwnProperty.call(APP_TEXT, tk.app) ? APP_TEXT[tk.app] : '';
  }

  function el(doc, tag, id, cls, text) {
    var e = doc.createElement(tag);
    if (id) e.id = id;
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function button(doc, id, text, onClick) {
    var b = el(doc, 'button', id, '', text);
    b.type = 'button';
    b.addEventListener('click', onClick);
    return b;
  }

  // One row: title, the address field with Copy, the size, "Open in browser" (which
  // sends the field's current text; the answer is ignored) and the description.
  function row(doc, r, invoke, copy) {
    var box = el(doc, 'div', 'obs-' + r.id, 'rs-card streaming-row');
    box.appendChild(el(doc, 'h3', '', '', r.title));
    var line = el(doc, 'div', '', 'rs-line');
    var f = copy.field(doc, r.url, 'obs-url-' + r.id);
    f.row.classList.add('rs-grow');
    line.appendChild(f.row);
    line.appendChild(el(doc, 'span', 'obs-size-' + r.id, 'streaming-size', r.w + ' x ' + r.h));
    line.appendChild(button(doc, 'obs-open-' + r.id, 'Open in browser', function () {
      Promise.resolve().then(function () { return invoke('open_obs_page', { url: f.input.value }); }).then(null, function () {});
    }));
    box.appendChild(line);
    box.appendChild(el(doc, 'p', '', 'rs-note', r.desc));
    return box;
  }

  // Builds the page into `host`. env: document, invoke, fetch, now, setInterval,
  // clearInterval, copy (OmbrikCopy), testEvents (OmbrikTestEvents, optional) and
  // plugins (its platform plugins).
  // Answers {check, stop, port(), engine()}.
  function mount(host, env) {
    var doc = env.document;
    var st = { port: portOf(null), engine: '', stopped: false, busy: false };
    host.appendChild(el(doc, 'h1', '', '', TITLE));
    host.appendChild(el(doc, 'p', '', 'rs-note', INTRO));
    var note = el(doc, 'div', 'core-note', 'rs-note');
    note.hidden = true;
    var warn = el(doc, 'div', 'streaming-core-down', 'rs-note bad');
    warn.hidden = true;
    var list = el(doc, 'div', 'streaming-rows');
    host.appendChild(note);
    host.appendChild(warn);
    host.appendChild(list);

    var app = el(doc, 'div', 'streaming-app', 'rs-card streaming-row');
    app.appendChild(el(doc, 'h3', '', '', 'TikFinity'));
    var appLine = el(doc, 'div', '', 'rs-line');
    var appSaid = el(doc, 'span', 'streaming-app-status', 'rs-grow');
    appLine.appendChild(appSaid);
    appLine.appendChild(button(doc, 'streaming-tikfinity-open', 'Open TikFinity', openApp));
    app.appendChild(appLine);
    app.appendChild(el(doc, 'p', '', 'rs-note', APP_DESC));
    host.appendChild(app);

    var tests = el(doc, 'div', 'streaming-tests', 'rs-card streaming-row');
    tests.appendChild(el(doc, 'h3', '', '', 'Test events'));
    host.appendChild(tests);
    if (env.testEvents) env.testEvents.mount(tests, env);

    function build() {
      while (list.firstChild) list.removeChild(list.firstChild);
      Tabs.obsRows(st.port).forEach(function (r) { list.appendChild(row(doc, r, env.invoke, env.copy)); });
    }

    function get(path) {
      return Promise.resolve().then(function () {
        return env.fetch('http://127.0.0.1:' + st.port + path, { cache: 'no-store' });
      });
    }

    // Reads the core section (a failed read keeps the last port), then asks the core.
    function coreCheck() {
      return Promise.resolve().then(function () { return env.invoke('read_section', { name: 'core' }); })
        .then(function (raw) {
          var core = CoreNote.parse(raw);
          if (!isObj(core) || st.stopped) return;
          st.engine = typeof core.engine === 'string' ? core.engine : '';
          var port = portOf(core);
          if (port !== st.port) {
            st.port = port;
            build();
          }
          CoreNote.show(doc, core);
        }).then(null, function () {})
        .then(function () { return get('/ombrik/section/theme'); })
        .then(function (res) { return !!(res && res.ok); }, function () { return false; })
        .then(function (up) {
          if (st.stopped) return;
          var text = up ? '' : coreDown(st.port);
          if (warn.textContent !== text) warn.textContent = text;
          warn.hidden = up;
        });
    }

    function appCheck() {
      return get(Status.STATUS_ONLY)
        .then(function (res) { return res && res.ok ? res.json() : null; })
        .then(function (a) { return isObj(a) ? (isObj(a.status) ? a.status : {}) : null; }, function () { return null; })
        .then(function (status) { if (!st.stopped) appSaid.textContent = appText(status, st.engine); });
    }

    function check() {
      if (st.busy || st.stopped) return Promise.resolve();
      st.busy = true;
      return coreCheck().then(appCheck).then(function () { st.busy = false; }, function () { st.busy = false; });
    }

    // A nudge the core acts on once: the whole `tiktok` object is saved back with it.
    function openApp() {
      if (st.engine !== 'running') {
        appSaid.textContent = ENGINE_DOWN;
        return Promise.resolve();
      }
      return Promise.resolve().then(function () { return env.invoke('read_section', { name: 'chat' }); })
        .then(function (raw) {
          var c = Status.parsed(raw);
          var tiktok = Object.assign({}, isObj(c.tiktok) ? c.tiktok : {}, { tikfinity_open: String(Math.floor(env.now())) });
          return Status.save(env, { tiktok: tiktok });
        }).then(function (a) {
          var said = Status.savedText(a);
          if (said) appSaid.textContent = said;
        }, function (e) { appSaid.textContent = Status.failedText(e); });
    }

    build();
    check();
    var timer = env.setInterval(check, CHECK_MS);
    return {
      check: check,
      openApp: openApp,
      port: function () { return st.port; },
      engine: function () { return st.engine; },
      stop: function () {
        st.stopped = true;
        env.clearInterval(timer);
      }
    };
  }

  var OmbrikStreaming = {
    mount: mount, appText: appText, portOf: portOf, coreDown: coreDown, CHECK_MS: CHECK_MS, TITLE: TITLE, INTRO: INTRO,
    APP_TEXT: APP_TEXT, APP_DESC: APP_DESC, ENGINE_DOWN: ENGINE_DOWN
  };

  root.OmbrikStreaming = OmbrikStreaming;
  if (typeof module === 'object' && module.exports) {
    module.exports = OmbrikStreaming;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'streaming_settings') {
    var win = root;
    var bridge = win.OmbrikBridge;
    var invoke = function (n, a) {
      return bridge ? bridge.invoke(n, a) : Promise.reject(new Error('Command ' + n + ' not found'));
    };
    if (win.OmbrikTabs) win.OmbrikTabs.mount({ current: 'streaming', invoke: bridge ? invoke : null, document: win.document, window: win });
    OmbrikStreaming.page = mount(win.document.getElementById('streaming'), {
      document: win.document, invoke: invoke, fetch: function (u, o) { return win.fetch(u, o); },
      now: function () { return Date.now(); },
      setInterval: function (f, ms) { return win.setInterval(f, ms); },
      clearInterval: function (id) { win.clearInterval(id); },
      copy: win.OmbrikCopy, testEvents: win.OmbrikTestEvents,
      plugins: Array.isArray(win.OMBRIK_PLATFORM_PLUGINS) ? win.OMBRIK_PLATFORM_PLUGINS : []
    });
  }
})(typeof window !== 'undefined' ? window : globalThis);
