// The TikFinity row of the Multi Chat settings: TikTok's chat comes best through the
// TikFinity desktop app's local event interface. The row looks for it with a real
// WebSocket connection to this PC, says how TikTok is connected, guides the user to
// install it, tells the core when it shows up, and starts the app through the core.
(function (root) {
  'use strict';

  var Status = root.OmbrikChatStatus || require('../settings/chat_status.js');
  var LIMIT_MS = 2500;
  var GUIDE_MS = 3000;
  var FOUND_MS = 10000;
  var IDLE_MS = 30000;
  var STATUS_MS = 2000;
  var BUTTON_BACK_MS = 10000;
  var GUIDE_CLOSE_MS = 2000;
  var PORT_OFFER_MS = 120000;
  var DEFAULT_PORT = 21213;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function portOf(tiktok) {
    var p = isObj(tiktok) ? tiktok.tikfinity_port : null;
    return typeof p === 'number' && p >= 1 && p <= 65535 && Math.round(p) === p ? p : DEFAULT_PORT;
  }

  // Resolves whether something answers a WebSocket at 127.0.0.1:port within the limit.
  // env: WebSocket (the maker), setTimeout, clearTimeout.
  function probe(env, port) {
    return new Promise(function (resolve) {
      var done = false;
      var sock = null;
      var finish = function (found) {
        if (done) return;
        done = true;
        env.clearTimeout(timer);
        try { if (sock) sock.close(); } catch (e) { /* already closed */ }
        resolve(found);
      };
      var timer = env.setTimeout(function () { finish(false); }, LIMIT_MS);
      try {
        sock = new env.WebSocket('ws://127.0.0.1:' + port + '/');
      } catch (e) {
        finish(false);
        return;
      }
      sock.onopen = function () { finish(true); };
      sock.onerror = function () { finish(false); };
      sock.onclose = function () { finish(false); };
    });
  }

  // The pill for what the probe found and what the core says of TikTok: {text, cls}.
  // `lostAt` is when a found TikFinity went away (null when it did not).
  function pill(found, tiktok, lostAt, now) {
    var t = isObj(tiktok) ? tiktok : {};
    var viaApp = t.source === 'tikfinity' && t.state === 'connected';
    if (found === null) return { text: 'Checking for TikFinity...', cls: '' };
    if (found && viaApp) return { text: 'TikTok connected via TikFinity', cls: 'ok' };
    if (!found && lostAt !== null && now - lostAt < BUTTON_BACK_MS) return { text: 'TikFinity closed. Using backup connection', cls: 'warn' };
    if (t.state === 'connected') return { text: 'TikTok: using backup connection', cls: 'warn' };
    return { text: 'TikTok: not connected', cls: 'bad' };
  }

  // The app line for the core's status (null: the core does not answer).
  function appLine(status) {
    if (status === null) return 'Engine not running';
    var app = isObj(status) && isObj(status.tiktok) ? status.tiktok.app : '';
    if (app === 'running') return 'TikFinity running';
    if (app === 'not found') return 'TikFinity not found - set path';
    return app === 'not running' ? 'TikFinity not running' : '';
  }

  function cleanPath(v) {
    return String(v || '').replace(/[\u0000-\u001f\u007f-\u009f"]/g, '').trim().slice(0, 260);
  }

  // Mounts the row into `host`. env: invoke, fetch, now, setTimeout, clearTimeout,
  // WebSocket, window (for focus). Answers {stop, probeNow}.
  function mount(host, env) {
    var doc = host.ownerDocument;
    var mk = Status.elements(doc);
    var el = mk.el;
    var button = mk.button;
    var row = el('div', 'chat-tikfinity', 'chat-card-row');
    var pillEl = el('span', 'chat-tikfinity-pill', 'chat-pill');
    var connect = button('chat-tikfinity-connect', 'Connect TikTok');
    var guide = el('div', 'chat-tikfinity-guide', 'rs-note');
    var download = button('chat-tikfinity-download', 'Download TikFinity');
    var guideSteps = el('div', '', '', 'Install TikFinity, sign in with your TikTok account and leave it open.');
    var guideSaid = el('div', 'chat-tikfinity-guide-said', '');
    var portRow = el('label', 'chat-tikfinity-port-row', 'field');
    portRow.appendChild(el('span', '', '', 'TikFinity port'));
    var portBox = el('input', 'chat-tikfinity-port', '');
    portBox.type = 'number';
    portBox.min = '1';
    portBox.max = '65535';
    portRow.appendChild(portBox);
    [download, guideSteps, guideSaid, portRow].forEach(function (e) { guide.appendChild(e); });
    var app = el('div', 'chat-tikfinity-app', '');
    var open = button('chat-tikfinity-open', 'Open TikFinity');
    var appSaid = el('span', 'chat-tikfinity-app-said', '');
    var autoLabel = el('label', '', 'check');
    var auto = el('input', 'chat-tikfinity-auto', '');
    auto.type = 'checkbox';
    autoLabel.appendChild(auto);
    autoLabel.appendChild(el('span', '', '', 'Start TikFinity with Ombrik'));
    var pathBox = el('input', 'chat-tikfinity-path', '');
    pathBox.type = 'text';
    pathBox.placeholder = 'Path of the TikFinity app';
    pathBox.maxLength = 260;
    [open, appSaid, autoLabel, pathBox].forEach(function (e) { app.appendChild(e); });
    var said = el('div', 'chat-tikfinity-said', 'rs-note');
    [pillEl, connect, guide, app, said].forEach(function (e) { row.appendChild(e); });
    host.appendChild(row);

    var st = { found: null, lostAt: null, guideOpen: false, guideAt: 0, tiktok: {}, status: undefined, stopped: false,
      probeTimer: null, closeTimer: null, probing: false, told: false };

    // Reads the `tiktok` object, lays `change` over it and saves it whole (the section
    // keeps top-level keys only).
    function saveTikTok(change) {
      return Promise.resolve(env.invoke('read_section', { name: 'chat' })).then(function (raw) {
        var c = Status.parsed(raw);
        var next = Object.assign({}, isObj(c.tiktok) ? c.tiktok : {}, change);
        return Status.save(env, { tiktok: next });
      }).then(function (a) { said.textContent = Status.savedText(a); }, function (e) { said.textContent = Status.failedText(e); });
    }

    function draw() {
      var tk = isObj(st.status) && isObj(st.status.tiktok) ? st.status.tiktok : {};
      var p = pill(st.found, tk, st.lostAt, env.now());
      pillEl.textContent = p.text;
      pillEl.className = 'chat-pill' + (p.cls ? ' ' + p.cls : '');
      var lostLately = st.lostAt !== null && env.now() - st.lostAt < BUTTON_BACK_MS;
      connect.style.display = st.found === false && !st.guideOpen && !lostLately ? '' : 'none';
      guide.style.display = st.guideOpen ? '' : 'none';
      portRow.style.display = st.guideOpen && env.now() - st.guideAt >= PORT_OFFER_MS ? '' : 'none';
      appSaid.textContent = appLine(st.status === undefined ? {} : st.status);
    }

    // TikFinity showed up while the core does not use it yet: the core switches at once.
    function tell() {
      if (st.found !== true || st.told || !isObj(st.status)) return;
      if (isObj(st.status.tiktok) && st.status.tiktok.source === 'tikfinity') return;
      st.told = true;
      saveTikTok({ tikfinity_check: String(Math.floor(env.now())) });
    }

    function schedule() {
      env.clearTimeout(st.probeTimer);
      if (st.stopped) return;
      var every = st.guideOpen ? GUIDE_MS : st.found ? FOUND_MS : IDLE_MS;
      st.probeTimer = env.setTimeout(probeNow, every);
    }

    function probeNow() {
      if (st.stopped || st.probing) return;
      st.probing = true;
      probe(env, portOf(st.tiktok)).then(function (found) {
        st.probing = false;
        if (st.stopped) return;
        if (st.found === true && !found) st.lostAt = env.now();
        if (found) st.lostAt = null;
        else st.told = false;
        st.found = found;
        tell();
        if (found && st.guideOpen) {
          guideSaid.textContent = 'Connected!';
          env.clearTimeout(st.closeTimer);
          st.closeTimer = env.setTimeout(function () { st.guideOpen = false; draw(); schedule(); }, GUIDE_CLOSE_MS);
        }
        draw();
        schedule();
      });
    }

    function readSection() {
      return Promise.resolve(env.invoke('read_section', { name: 'chat' })).then(function (raw) {
        var c = Status.parsed(raw);
        st.tiktok = isObj(c.tiktok) ? c.tiktok : {};
        auto.checked = st.tiktok.tikfinity_auto !== false;
        if (doc.activeElement !== pathBox) pathBox.value = cleanPath(st.tiktok.tikfinity_path);
        if (doc.activeElement !== portBox) portBox.value = String(portOf(st.tiktok));
      }, function () {});
    }

    var poll = Status.watch(env, STATUS_MS, function (status) {
      st.status = status;
      tell();
      readSection().then(draw);
    });

    connect.addEventListener('click', function () {
      st.guideOpen = true;
      st.guideAt = env.now();
      guideSaid.textContent = '';
      draw();
      schedule();
    });
    download.addEventListener('click', function () {
      Promise.resolve(env.invoke('open_tikfinity_site', {})).then(function (ok) {
        guideSaid.textContent = ok === true ? '' : 'Could not open the browser.';
      }, function () { guideSaid.textContent = 'Could not open the browser.'; });
    });
    open.addEventListener('click', function () { saveTikTok({ tikfinity_open: String(Math.floor(env.now())) }); });
    auto.addEventListener('change', function () { saveTikTok({ tikfinity_auto: auto.checked }); });
    pathBox.addEventListener('change', function () {
      pathBox.value = cleanPath(pathBox.value);
      saveTikTok({ tikfinity_path: pathBox.value });
    });
    portBox.addEventListener('change', function () {
      var n = Math.round(Number(portBox.value));
      if (!(n >= 1 && n <= 65535)) { portBox.value = String(portOf(st.tiktok)); return; }
      st.tiktok = Object.assign({}, st.tiktok, { tikfinity_port: n });
      saveTikTok({ tikfinity_port: n }).then(probeNow);
    });
    var onFocus = function () { env.clearTimeout(st.probeTimer); probeNow(); };
    if (env.window) env.window.addEventListener('focus', onFocus);

    draw();
    readSection().then(probeNow);
    return {
      probeNow: probeNow,
      stop: function () {
        st.stopped = true;
        poll.stop();
        env.clearTimeout(st.probeTimer);
        env.clearTimeout(st.closeTimer);
        if (env.window) env.window.removeEventListener('focus', onFocus);
      }
    };
  }

  var ChatTikFinity = { probe: probe, pill: pill, appLine: appLine, mount: mount, DEFAULT_PORT: DEFAULT_PORT };

  root.ChatTikFinity = ChatTikFinity;
  if (typeof module === 'object' && module.exports) module.exports = ChatTikFinity;
})(typeof window !== 'undefined' ? window : globalThis);
