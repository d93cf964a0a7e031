// The Heart Rate's settings page on the shared settings page: the source (the Pulsoid
// service, the HeartCast app or a Bluetooth strap) with a status line from the core's
// reading, the service's sign-in and its paste-a-token path, the Bluetooth scan, the
// Look (layout and zones) and a Colors tab of the face's own colours. A typed token
// lives only in its box until it is sent to the core; it is never saved or shown.
(function (root) {
  'use strict';

  var Features = root.HeartRateFeatures || require('./heartrate_features.js');
  var Session = root.HeartRateSession || require('./heartrate_session.js');
  var Render = root.HeartRateRender || require('./heartrate_render.js');
  var OwnColors = root.OmbrikOwnColors || require('../settings/settings_own_colors.js');

  var T = {
    tokenRejected: 'Token rejected',
    live: 'Connected, live {} BPM',
    btOff: 'Bluetooth is off on this PC. Turn it on in your system settings.',
    noHelper: 'Bluetooth is not available in this build yet.',
    noDevice: 'Not connected: scan and pick your device.',
    noBeat: 'No heart rate from phone or watch',
    searching: 'Searching for your device...',
    notConnected: 'Not connected',
    unreachable: 'Could not reach Pulsoid. Try again.',
    code: 'Code {}: approve it in your browser',
    connected: 'Connected',
    denied: 'Not connected: the request was declined.',
    expired: 'Not connected: the code expired. Try again.',
    otherError: 'Not connected ({})',
    saved: 'Token saved on this PC.',
    badToken: 'That does not look like a Pulsoid token.',
    scanning: 'Scanning...',
    noneFound: 'No heart-rate device found. Check it is on and close to the PC.',
    helperFailed: 'Could not start the Bluetooth helper. Close and open Ombrik, then try again.',
    scanFailed: 'Scan failed. Try again.',
    device: 'Device: {}',
    noDeviceYet: 'Device: none yet'
  };
  var HELP = {
    heartcast: 'Open the HeartCast app on your phone or watch and start broadcasting, then scan and pick it.',
    strap: 'Put the strap on (it wakes up on skin contact), then scan and pick it.'
  };
  var ZONES = 'Zones: Z1 below 60 % of your maximum heart rate, Z2 60-70 %, Z3 70-80 %, Z4 80-90 %, Z5 from 90 %.';
  var COLOR_NAMES = {
    color_heart: 'Heart', color_bpm: 'Number', color_trace: 'Pulse line', color_z1: 'Zone 1', color_z2: 'Zone 2',
    color_z3: 'Zone 3', color_z4: 'Zone 4', color_z5: 'Zone 5', color_bg: 'Background'
  };
  var STATUS_MS = 2000;
  var STATUS_FIRST_MS = 300;
  var MIN_POLL_S = 5;
  var SLOW_DOWN_S = 5;
  var MAX_POLLS = 120;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function fill(text, v) { return text.replace('{}', String(v)); }

  // The status line, in its order of precedence. ctx: source, reading (the core's, null:
  // none), test ({result, bpm}: the last token test), tokenSet.
  function statusText(ctx) {
    var c = isObj(ctx) ? ctx : {};
    var r = isObj(c.reading) ? c.reading : {};
    var test = isObj(c.test) ? c.test : {};
    if (test.result === 'token_rejected') return T.tokenRejected;
    if (r.status === 'live' && isNum(r.bpm)) return fill(T.live, Math.round(r.bpm));
    if (test.result === 'live' && isNum(test.bpm)) return fill(T.live, Math.round(test.bpm));
    if (r.why === 'token_rejected') return T.tokenRejected;
    if (c.source === 'heartcast' || c.source === 'strap') {
      if (r.why === 'bt_off') return T.btOff;
      if (r.why === 'no_helper') return T.noHelper;
      if (r.why === 'no_device') return T.noDevice;
      if (r.status === 'stale') return T.noBeat;
      if (r.status === 'searching') return T.searching;
      return T.notConnected;
    }
    if (c.tokenSet && (r.status === 'searching' || r.status === 'stale' || test.result === 'no_data')) return T.noBeat;
    return T.notConnected;
  }

  // The text for a scan's answer; none when devices were found.
  function scanText(ans) {
    var a = isObj(ans) ? ans : {};
    if (a.ok === true) return Array.isArray(a.devices) && a.devices.length > 0 ? null : T.noneFound;
    if (a.error === 'bt_off') return T.btOff;
    if (a.ble_built === true && ['no_helper', 'error', 'no_answer'].indexOf(a.error) >= 0) return T.helperFailed;
    if (a.error === 'no_helper') return T.noHelper;
    return T.scanFailed;
  }

  function parse(raw) {
    try {
      var v = typeof raw === 'string' ? JSON.parse(raw) : raw;
      return isObj(v) ? v : {};
    } catch (e) {
      return {};
    }
  }

  // The service's sign-in: start, open the approval page, poll until it is approved,
  // declined or expired. env: call(op, args) -> Promise of the answer, open(url),
  // setTimeout, clearTimeout, say(text), done() (the token is stored or not).
  function signIn(env) {
    var timer = null;
    var polls = 0;
    var stopped = false;

    function end(text) {
      timer = null;
      env.say(text);
      if (typeof env.done === 'function') env.done();
    }

    function poll(code, period) {
      timer = env.setTimeout(function () {
        timer = null;
        if (stopped) return;
        polls += 1;
        env.call('connect-poll', { device_code: code }).then(function (a) {
          if (stopped) return;
          if (a.ok === true) return end(T.connected);
          if (a.error === 'authorization_pending' || a.error === 'slow_down') {
            if (polls >= MAX_POLLS) return end(T.expired);
            return poll(code, period + (a.error === 'slow_down' ? SLOW_DOWN_S : 0));
          }
          if (a.error === 'denied') return end(T.denied);
          if (a.error === 'expired') return end(T.expired);
          return end(fill(T.otherError, a.error || 'error'));
        });
      }, period * 1000);
    }

    function start() {
      stop();
      stopped = false;
      polls = 0;
      return env.call('connect-start', {}).then(function (a) {
        if (stopped) return;
        if (a.ok !== true || typeof a.device_code !== 'string' || typeof a.verification_uri_complete !== 'string') {
          return end(T.unreachable);
        }
        env.open(a.verification_uri_complete);
        env.say(fill(T.code, a.user_code || ''));
        poll(a.device_code, Math.max(MIN_POLL_S, isNum(a.interval) ? a.interval : 0));
      });
    }

    function stop() {
      stopped = true;
      if (timer !== null) env.clearTimeout(timer);
      timer = null;
    }

    return { start: start, stop: stop, polls: function () { return polls; } };
  }

  // ---- the page ----

  function el(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function button(doc, id, text, onClick) {
    var b = el(doc, 'button', '', text);
    b.type = 'button';
    b.id = id;
    b.addEventListener('click', onClick);
    return b;
  }

  function edit(api, fn) {
    var next = JSON.parse(JSON.stringify(api.cur()));
    fn(next);
    api.change(next);
  }

  function choiceRow(doc, api, key, label, options) {
    var row = el(doc, 'div', 'rs-choice');
    row.id = 'hr-' + key;
    row.appendChild(el(doc, 'span', 'rs-num-label', label));
    var cur = api.cur()[key];
    options.forEach(function (o) {
      var b = button(doc, 'hr-' + key + '-' + o[0], o[1], function () { edit(api, function (n) { n[key] = o[0]; }); });
      b.className = cur === o[0] ? 'on' : '';
      b.setAttribute('aria-pressed', cur === o[0] ? 'true' : 'false');
      row.appendChild(b);
    });
    return row;
  }

  // What the page keeps between its redraws: the core's reading, the token's state, the
  // last test and scan, and the sign-in.
  function pageState(env) {
    var s = {
      reading: null, tokenSet: false, flow: false, test: null, rejected: false, message: '', scan: null, scanText: '',
      scanning: false, port: null, statusTimer: null, onChange: null
    };
    function changed() { if (typeof s.onChange === 'function') s.onChange(); }
    function call(op, args) {
      return Promise.resolve(env.invoke('heartrate_call', { op: op, args: JSON.stringify(args || {}) }))
        .then(parse, function () { return {}; });
    }
    function tokenStatus() {
      return call('token-status', {}).then(function (a) {
        s.tokenSet = a.set === true;
        s.flow = a.client_id === true || (typeof a.client_id === 'string' && a.client_id !== '');
        changed();
      });
    }
    function readPort() {
      return Promise.resolve(env.invoke('read_section', { name: 'core' })).then(function (raw) {
        var core = parse(raw);
        s.port = isNum(core.port) ? core.port : null;
      }, function () { s.port = null; });
    }
    function readStatus() {
      return readPort().then(function () {
        var url = Session.stateUrl(env.location, s.port);
        if (!url || typeof env.fetch !== 'function') return null;
        return Promise.resolve(env.fetch(url, { cache: 'no-store' })).then(function (res) {
          return res && res.ok ? res.json() : null;
        });
      }).then(function (v) { s.reading = isObj(v) ? v : null; }, function () { s.reading = null; }).then(changed);
    }
    function statusLoop() {
      s.statusTimer = env.setTimeout(function tick() {
        readStatus().then(function () {
          if (s.statusTimer !== null) s.statusTimer = env.setTimeout(tick, STATUS_MS);
        });
      }, STATUS_FIRST_MS);
    }
    function stop() {
      if (s.statusTimer !== null) env.clearTimeout(s.statusTimer);
      s.statusTimer = null;
      flow.stop();
    }
    var flow = signIn({
      call: call, setTimeout: env.setTimeout, clearTimeout: env.clearTimeout,
      open: function (url) { Promise.resolve(env.invoke('open_pulsoid', { which: 'verify', url: url })).catch(function () {}); },
      say: function (text) { s.message = text; changed(); },
      done: function () { tokenStatus(); }
    });
    return { s: s, call: call, tokenStatus: tokenStatus, readStatus: readStatus, statusLoop: statusLoop, stop: stop, flow: flow };
  }

  function pulsoidBlock(doc, ps, env, box) {
    var s = ps.s;
    var rejected = (isObj(s.test) && s.test.result === 'token_rejected') ||
      (isObj(s.reading) && s.reading.why === 'token_rejected');
    if (s.flow) {
      box.appendChild(button(doc, 'hr-connect', rejected ? 'Reconnect Pulsoid' : 'Connect Pulsoid', function () { ps.flow.start(); }));
    }
    var paste = el(doc, s.flow ? 'details' : 'div', 'hr-paste');
    paste.id = 'hr-paste';
    if (s.flow) paste.appendChild(el(doc, 'summary', '', 'Advanced: paste a token'));
    paste.appendChild(button(doc, 'hr-get-token', 'Get my token', function () {
      Promise.resolve(env.invoke('open_pulsoid', { which: 'keys' })).catch(function () {});
    }));
    var input = el(doc, 'input', 'hr-token');
    input.id = 'hr-token';
    input.type = 'password';
    input.autocomplete = 'off';
    input.spellcheck = false;
    paste.appendChild(input);
    paste.appendChild(button(doc, 'hr-save-token', 'Save token', function () {
      var token = input.value;
      input.value = '';
      ps.call('token-set', { token: token }).then(function (a) {
        s.message = a.ok === true ? T.saved : T.badToken;
        s.test = null;
        return ps.tokenStatus();
      });
    }));
    var test = button(doc, 'hr-test', 'Test', function () {
      ps.call('token-test', {}).then(function (a) {
        s.test = { result: a.result, bpm: a.bpm };
        s.message = a.result === 'offline' ? T.unreachable : '';
        return ps.tokenStatus();
      });
    });
    var clear = button(doc, 'hr-disconnect', 'Disconnect', function () {
      ps.call('token-clear', {}).then(function () {
        s.test = null;
        s.message = '';
        return ps.tokenStatus();
      });
    });
    test.disabled = !s.tokenSet;
    clear.disabled = !s.tokenSet;
    paste.appendChild(test);
    paste.appendChild(clear);
    box.appendChild(paste);
  }

  function bluetoothBlock(doc, ps, api, box) {
    var s = ps.s;
    var cur = api.cur();
    box.appendChild(el(doc, 'div', 'rs-note', HELP[cur.source] || ''));
    var dev = cur.ble_device;
    box.appendChild(el(doc, 'div', 'hr-device', dev ? fill(T.device, dev.name || dev.id) : T.noDeviceYet)).id = 'hr-device';
    var scan = button(doc, 'hr-scan', 'Scan', function () {
      s.scanning = true;
      s.scan = null;
      s.scanText = T.scanning;
      if (s.onChange) s.onChange();
      ps.call('ble-scan', {}).then(function (a) {
        s.scanning = false;
        s.scan = a.ok === true && Array.isArray(a.devices) ? a.devices : null;
        s.scanText = scanText(a) || '';
        if (s.onChange) s.onChange();
      });
    });
    scan.disabled = s.scanning;
    box.appendChild(scan);
    if (dev) {
      box.appendChild(button(doc, 'hr-forget', 'Forget this device', function () {
        edit(api, function (n) { n.ble_device = null; });
      }));
    }
    if (s.scanText) box.appendChild(el(doc, 'div', 'hr-scan-text', s.scanText)).id = 'hr-scan-text';
    if (Array.isArray(s.scan)) {
      var list = el(doc, 'div', 'hr-devices');
      list.id = 'hr-devices';
      s.scan.forEach(function (d, i) {
        if (!isObj(d) || typeof d.id !== 'string') return;
        // Device names are the devices' own: never translated.
        var b = button(doc, 'hr-dev-' + i, d.name || d.id, function () {
          edit(api, function (n) { n.ble_device = { id: d.id, name: typeof d.name === 'string' ? d.name : '' }; });
        });
        b.setAttribute('data-noi18n', '');
        b.setAttribute('translate', 'no');
        list.appendChild(b);
      });
      box.appendChild(list);
    }
  }

  function sourceSection(ps, env) {
    return function (box, api) {
      var doc = box.ownerDocument;
      var s = ps.s;
      var holder = el(doc, 'div', 'hr-source');
      holder.id = 'hr-source-block';
      box.appendChild(holder);
      function draw() {
        holder.textContent = '';
        var cur = api.cur();
        holder.appendChild(choiceRow(doc, api, 'source', 'Source',
          Features.SOURCES.map(function (k) { return [k, Features.SOURCE_NAMES[k]]; })));
        var line = el(doc, 'div', 'hr-status', statusText({ source: cur.source, reading: s.reading, test: s.test, tokenSet: s.tokenSet }));
        line.id = 'hr-status';
        holder.appendChild(line);
        var block = el(doc, 'div', 'hr-block');
        block.id = 'hr-block-' + (cur.source === 'pulsoid' ? 'pulsoid' : 'bluetooth');
        if (cur.source === 'pulsoid') pulsoidBlock(doc, ps, env, block);
        else bluetoothBlock(doc, ps, api, block);
        holder.appendChild(block);
        if (s.message) holder.appendChild(el(doc, 'div', 'hr-message', s.message)).id = 'hr-message';
      }
      s.onChange = function () { if (holder.isConnected !== false) draw(); };
      draw();
    };
  }

  function lookSection(box, api) {
    var doc = box.ownerDocument;
    box.appendChild(choiceRow(doc, api, 'layout', 'Layout', [['strip', 'Strip'], ['pill', 'Pill']]));
  }

  var colorsTab = OwnColors.tab({
    prefix: 'hr', keys: Features.COLOR_KEYS, names: COLOR_NAMES, title: 'Heart Rate colors',
    reset: 'Reset Heart Rate colors to the theme', color: Features.color
  });

  function pageInvoke(win) {
    return function (name, args) {
      var b = win && win.OmbrikBridge;
      if (!b || typeof b.invoke !== 'function') return Promise.reject(new Error('no bridge'));
      return b.invoke(name, args);
    };
  }

  // more: the shared page's options (a test's bridge) and, for this page's own status
  // poll and sign-in, fetch, location and `timers` ({setTimeout, clearTimeout}).
  function config(more) {
    var m = isObj(more) ? more : {};
    var win = m.window || root;
    var timers = isObj(m.timers) ? m.timers : {};
    var env = {
      invoke: m.invoke || pageInvoke(win),
      fetch: m.fetch || (win && typeof win.fetch === 'function' ? function (u, o) { return win.fetch(u, o); } : null),
      setTimeout: timers.setTimeout || function (fn, ms) { return win.setTimeout(fn, ms); },
      clearTimeout: timers.clearTimeout || function (id) { win.clearTimeout(id); },
      location: m.location || (win && win.location)
    };
    var ps = pageState(env);
    var parts = OwnColors.preview(Session, Render);
    return {
      features: Features, session: parts.session, renderer: parts.renderer, name: 'heartrate', title: 'Heart Rate',
      gridLayout: false, tabs: [['general', 'General'], ['colors', 'Colors']], tabBuild: { colors: colorsTab },
      general: [
        { title: 'Source', build: sourceSection(ps, env) },
        { title: 'Look', numbers: ['max_hr', 'age'], note: ZONES, build: lookSection }
      ],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ],
      heartrate: ps
    };
  }

  function mount(page, more) {
    var c = config(more);
    var api = page.mount(Object.assign(c, more));
    var ps = c.heartrate;
    var stop = api.stop;
    api.stop = function () {
      ps.stop();
      stop();
    };
    api.heartrate = ps;
    ps.tokenStatus();
    ps.statusLoop();
    return api;
  }

  var HeartRateSettings = {
    config: config, mount: mount, statusText: statusText, scanText: scanText, signIn: signIn, TEXT: T, HELP: HELP,
    ZONES: ZONES, COLOR_NAMES: COLOR_NAMES
  };

  root.HeartRateSettings = HeartRateSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = HeartRateSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'heartrate_settings') {
    HeartRateSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
