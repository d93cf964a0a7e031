// Home's Ask the Engineer card: the feature's On/Off switch (kept by the core's engineer
// tool), Show / Hide of its window and its settings. Off is completely off, so the buttons
// show only while the switch is on.
(function (root) {
  'use strict';

  var NAME = 'ask_engineer';
  var TICK_MS = 5000;
  var FLAG_MS = 15000;  // the tool is a process start: asked less often than the state
  // The shell tells of a change of the switch's file under this topic.
  var FLAG_TOPICS = ['engineer'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function parse(raw) {
    if (typeof raw !== 'string') return raw;
    try { return JSON.parse(raw); } catch (e) { return null; }
  }

  // Whether the window's child is running or about to be started again.
  function running(state) {
    var rows = isObj(state) && Array.isArray(state.overlays) ? state.overlays : [];
    return rows.some(function (r) { return isObj(r) && r.name === NAME && (r.state === 'running' || r.state === 'restarting'); });
  }

  // env: invoke, document, host (the mount under the Status card), setInterval,
  // clearInterval, follow (when the page has the shell's change signal), now (ms;
  // Date.now when absent), panelHome (refreshed while on).
  // Answers {refresh, stop} or null when there is nowhere to mount.
  function mount(env) {
    var doc = env.document;
    var host = env.host;
    if (!doc || !host || host.querySelector('#engineer-card')) return null;
    var now = typeof env.now === 'function' ? env.now : function () { return Date.now(); };
    var flagAt = null;
    var flagBusy = false;
    var setting = false;
    var on = false;
    var shown = false;
    var stopped = false;

    function call(name, args) {
      try {
        return Promise.resolve(env.invoke(name, args || {})).then(parse);
      } catch (e) {
        return Promise.reject(e);
      }
    }

    function el(tag, props, kids) {
      var e = doc.createElement(tag);
      Object.keys(props || {}).forEach(function (k) { e[k] = props[k]; });
      (kids || []).forEach(function (k) { e.appendChild(k); });
      return e;
    }

    var box = el('input', { type: 'checkbox', id: 'ae-flag' });
    var toggle = el('button', { type: 'button', id: 'aetog', textContent: 'Show Ask the Engineer' });
    var settings = el('button', { type: 'button', id: 'ae-set', textContent: 'Ask the Engineer settings...' });
    var buttons = el('div', { className: 'buttons', id: 'ae-buttons', hidden: true },
      [toggle, settings, el('span', { id: 'panel-home-' + NAME })]);
    var msg = el('p', { className: 'hint', id: 'ae-msg' });
    var card = el('div', { className: 'card', id: 'engineer-card' }, [
      el('h2', { textContent: 'Ask the Engineer' }),
      el('p', { className: 'desc',
        textContent: 'A free offline base (automatic calls, set questions, voices) with cloud AI as an option, off by default.' }),
      el('label', { className: 'check' }, [box, el('span', { textContent: 'Ask the Engineer: On / Off' })]),
      el('p', { className: 'desc',
        textContent: 'Off = completely off: no microphone, no listening, no Ask key, no voice, no cloud, nothing running.' }),
      buttons, msg]);
    host.appendChild(card);

    function showOn(value) {
      on = value;
      buttons.hidden = !on;
      if (on && env.panelHome && typeof env.panelHome.refresh === 'function') env.panelHome.refresh();
    }

    function readFlag() {
      if (flagBusy) return Promise.resolve();
      flagBusy = true;
      flagAt = now();
      return call('engineer_call', { op: 'flag', args: '{}' }).then(function (a) {
        flagBusy = false;
        if (stopped || !isObj(a) || a.ok !== true) return;
        // A switch being changed shows what was ticked until the change is answered.
        if (!setting) box.checked = a.wanted === true;
        showOn(a.on === true);
      }, function () { flagBusy = false; });
    }

    function readState() {
      return call('get_state', {}).then(function (st) {
        if (stopped || !isObj(st)) return;
        if (isObj(st.engineer)) showOn(st.engineer.on === true);
        shown = running(st);
        toggle.textContent = shown ? 'Hide Ask the Engineer' : 'Show Ask the Engineer';
      }, function () {});
    }

    function refresh() { return Promise.all([readFlag(), readState()]); }

    function tick() {
      var flagDue = flagAt === null || now() - flagAt >= FLAG_MS;
      return Promise.all([flagDue ? readFlag() : null, readState()]);
    }

    box.addEventListener('change', function () {
      // Disabled while a change runs; the guard covers a change fired before that took.
      if (setting) return;
      var wanted = box.checked;
      setting = true;
      box.disabled = true;
      msg.textContent = '';
      call('engineer_call', { op: 'flag-set', args: JSON.stringify({ on: wanted }) }).then(function (a) {
        return isObj(a) && a.ok === true;
      }, function () { return false; }).then(function (ok) {
        setting = false;
        box.disabled = false;
        if (stopped) return null;
        if (!ok) {
          box.checked = !wanted;
          msg.textContent = wanted ? 'Ask the Engineer could not be switched on.' : 'Ask the Engineer could not be switched off.';
        }
        return refresh();
      });
    });

    toggle.addEventListener('click', function () {
      call('panel_set', { name: NAME, on: !shown }).then(null, function () {}).then(refresh);
    });

    settings.addEventListener('click', function () {
      call('open_settings_page', { name: NAME }).then(function (ok) { return ok === true; }, function () { return false; })
        .then(function (ok) { msg.textContent = ok ? '' : 'The Ask the Engineer settings page is not in this version yet.'; });
    });

    refresh();
    // With the shell's change signal (env.follow) the state is read when the shell tells
    // of a change, and the switch (the core's tool's answer for the switch's file, a
    // process start) when the shell tells that file changed.
    var timers = env.follow ? [env.follow(readState, TICK_MS, ['shell']), env.follow(readFlag, FLAG_MS, FLAG_TOPICS)]
      : [env.setInterval(tick, TICK_MS)];
    return {
      refresh: refresh,
      stop: function () { stopped = true; timers.forEach(function (t) { env.clearInterval(t); }); }
    };
  }

  var OmbrikEngineerHome = { mount: mount, NAME: NAME, TICK_MS: TICK_MS, FLAG_MS: FLAG_MS };

  root.OmbrikEngineerHome = OmbrikEngineerHome;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikEngineerHome;
})(typeof window !== 'undefined' ? window : globalThis);
