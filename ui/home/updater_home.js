// Home's Updates card and its amber banner: whether Ombrik is up to date, the feed's
// latest version with its notes, and the buttons that download, install now or at the
// next launch, put off, go back, check and switch the channel. With updates off nothing
// is drawn and nothing more is asked.
(function (root) {
  'use strict';

  var R = root.OmbrikUpdaterRules || require('../settings/updater_rules.js');
  var B = root.OmbrikUpdaterBanner || require('../settings/updater_banner.js');

  var FIRST_CHECK_MS = 4000;
  var STATUS_MS = 5000;
  var LOOK_MS = 60000;
  var RETRY_MS = 120000;
  var AUTO_KEY = 'ombrikUpdaterAuto';
  var ASK_GO_BACK = 'Ombrik will close and go back to the previous version. Your settings from before the update come back.';
  var CHANNELS = [['beta', 'Beta'], ['stable', 'Stable'], ['beta-test', 'Beta test (private)']];

  function parse(raw) {
    if (typeof raw !== 'string') return raw;
    try { return JSON.parse(raw); } catch (e) { return null; }
  }

  // env: invoke, document, host (Home's mount for the banner, at the top), before (the
  // Presets card; the card goes at the end of its parent, or of the body, without it),
  // storage, now (ms), lang () -> "en" | "es", confirm, window (focus), setTimeout /
  // clearTimeout / setInterval / clearInterval, follow (fn, ms, topics; where the page
  // has the shell's change signal). Answers {ready (a promise of whether
  // updates are on), refresh, stop}, or null when there is nowhere to mount.
  function mount(env) {
    var doc = env.document;
    var host = env.host;
    if (!doc || !host) return null;
    var now = env.now || function () { return Date.now(); };
    var stopped = false;
    var cur = null;
    var drawnSig = '';
    var bannerKey = '';
    var reading = null;
    var revealed = false;
    var retry = null;
    var timers = [];
    var els = {};
    var S = B.session({ invoke: env.invoke, storage: env.storage, now: now, confirm: env.confirm, page: 'home',
      onChange: function () { refresh(); } });

    function el(tag, props, kids) {
      var e = doc.createElement(tag);
      Object.keys(props || {}).forEach(function (k) { e[k] = props[k]; });
      (kids || []).forEach(function (k) { e.appendChild(k); });
      return e;
    }

    function memory() {
      try { return R.memory(parse(env.storage ? env.storage.getItem(AUTO_KEY) : null)); } catch (e) { return R.memory(null); }
    }
    function remember(kind, version) {
      try { if (env.storage) env.storage.setItem(AUTO_KEY, JSON.stringify(R.remember(memory(), kind, version))); } catch (e) { /* kept for this page only */ }
    }

    // ---- the card ----

    function build() {
      els.state = el('p', { id: 'upd-state', className: 'upd-state' });
      els.current = el('p', { id: 'upd-current', className: 'desc' });
      els.latest = el('p', { id: 'upd-latest', className: 'desc' });
      els.checked = el('p', { id: 'upd-checked', className: 'desc' });
      els.required = el('p', { id: 'upd-required', className: 'warn', hidden: true,
        textContent: 'This update is required. iRacing, OBS and your overlays keep working until you install it.' });
      els.notes = el('div', { id: 'upd-notes' });
      els.restart = el('p', { id: 'upd-restart', className: 'desc', hidden: true,
        textContent: 'Only Ombrik restarts. iRacing and OBS keep running.' });
      els.restored = el('p', { id: 'upd-restored', className: 'warn', hidden: true,
        textContent: 'The update did not start properly, so your settings from before it were put back.' });
      els.buttons = el('div', { id: 'upd-buttons', className: 'buttons' });
      els.channel = el('select', { id: 'upd-channel' });
      els.channel.addEventListener('change', function () {
        var ch = els.channel.value;
        S.run(function (op) {
          return op('set-channel', { channel: ch }).then(function () {
            S.markChecked();
            return op('check', {});
          }).then(afterCheck);
        });
      });
      var card = el('div', { className: 'card', id: 'updates-card' }, [el('h2', { textContent: 'Updates' }),
        els.state, els.current, els.latest, els.checked, els.required, els.notes, els.restart, els.restored, els.buttons,
        el('label', { className: 'field' }, [el('span', { textContent: 'Update channel' }), els.channel])]);
      var before = env.before;
      var parent = before && before.parentNode ? before.parentNode : (host.parentNode || doc.body);
      parent.insertBefore(card, before && before.parentNode ? before : null);
      els.card = card;
      els.banner = el('div', { id: 'updates-banner', hidden: true });
      host.appendChild(els.banner);
    }

    // The status is read every 5 s and mostly says the same: only what changed is
    // written, since each write has the page restyled. A text is compared with the one
    // last written, not with the one shown, which is the translation in Spanish.
    var wrote = new WeakMap();
    function text(e, s) {
      if (wrote.get(e) === s) return;
      wrote.set(e, s);
      e.textContent = s;
    }
    function show(e, on) { if (e.hidden === on) e.hidden = !on; }

    // A moment in the page language's own form (a Spanish page writes 17/12/2026, 10:14:58).
    function when(secs) {
      if (secs === null) return '-';
      return new Date(secs * 1000).toLocaleString(env.lang && env.lang() === 'es' ? 'es-ES' : 'en-US');
    }

    function act(d, ev) {
      var s = cur;
      if (d.op === 'check') {
        if (ev && ev.shiftKey && !revealed) { revealed = true; drawChannels(s); }
        check();
      } else if (d.op === 'download') {
        S.run(function (op) { return op('download', {}); });
      } else if (d.op === 'later') {
        S.run(function (op) { return op('later', {}).then(function (a) { if (a.ok === true) remember('later', s.available); }); });
      } else if (d.op === 'install') {
        S.install(s, 'now');
      } else if (d.op === 'next') {
        S.install(s, 'next');
      } else if (d.op === 'go-back') {
        if (S.busy()) return;
        if (env.confirm && !env.confirm(ASK_GO_BACK)) return;
        S.run(function (op) { return op('go-back', {}); });
      }
    }

    function drawChannels(s) {
      var list = CHANNELS.filter(function (c) { return c[0] !== 'beta-test' || revealed || s.channel === 'beta-test'; });
      var sig = list.map(function (c) { return c[0]; }).join(' ');
      if (els.channel.getAttribute('data-sig') !== sig) {
        els.channel.textContent = '';
        list.forEach(function (c) { els.channel.appendChild(el('option', { value: c[0], textContent: c[1] })); });
        els.channel.setAttribute('data-sig', sig);
      }
      if (doc.activeElement !== els.channel && els.channel.value !== s.channel) els.channel.value = s.channel;
    }

    function drawCard(s) {
      text(els.state, R.stateLine(s));
      text(els.current, R.fill('This version: {}', s.current || '-'));
      text(els.latest, R.fill('Latest on the feed: {}', s.latest || '-'));
      text(els.checked, R.fill('Last checked: {}', when(s.last_check)));
      show(els.required, !!(s.required && s.available));
      show(els.restart, s.state === 'ready' || s.state === 'pending_next');
      show(els.restored, !!s.go_back_offer);
      var notes = s.available ? R.notes(s, env.lang ? env.lang() : 'en') : [];
      var list = R.buttons(s);
      var sig = JSON.stringify([notes, list]);
      if (sig !== drawnSig) {
        drawnSig = sig;
        els.notes.textContent = '';
        notes.forEach(function (n) {
          var p = el('p', { className: 'upd-note', textContent: n });
          p.setAttribute('data-noi18n', '');
          els.notes.appendChild(p);
        });
        els.buttons.textContent = '';
        list.forEach(function (d) {
          var b = el('button', { type: 'button', id: d.id, textContent: d.text });
          if (d.op === 'go-back' && !d.plain) b.className = 'secondary';
          b.addEventListener('click', function (ev) { act(d, ev); });
          els.buttons.appendChild(b);
        });
      }
      drawChannels(s);
    }

    function drawBanner(s) {
      var b = R.banner(s, 'home');
      var key = b ? JSON.stringify(b) : '';
      if (key === bannerKey) return;
      var was = bannerKey !== '';
      bannerKey = key;
      els.banner.hidden = !b;
      if (!b) { els.banner.textContent = ''; return; }
      var buttons = B.draw(doc, els.banner, b);
      Object.keys(buttons).forEach(function (o) {
        buttons[o].addEventListener('click', function () { S.install(cur, o === 'next' ? 'next' : 'now'); });
      });
      if (!was) S.note(S.op, 'shown');
    }

    // ---- reading and checking ----

    function refresh() {
      if (stopped) return Promise.resolve(null);
      if (reading) return reading;
      reading = Promise.resolve().then(function () { return env.invoke('updater_status', {}); }).then(parse)
        .then(R.status, function () { return R.status(null); }).then(function (s) {
          reading = null;
          if (stopped) return s;
          if (s.state === 'off') { stop(); return s; }
          if (!els.card) start();
          cur = s;
          drawCard(s);
          drawBanner(s);
          autoFetch(s);
          return s;
        });
      return reading;
    }

    // An update newly offered downloads by itself, once per version and never after Later,
    // whichever window's check found it: the windows share one check stamp, so the panel's
    // banner often checks before Home does.
    function autoFetch(s) {
      if (S.busy() || !R.autoDownload(memory(), s)) return;
      remember('downloaded', s.available);
      S.run(function (op) { return op('download', {}); });
    }

    // A check's outcome: a failed one is tried again in 2 minutes; a good one is read at
    // once (and what it offers downloads by itself, above).
    function afterCheck(a) {
      if (stopped || a === null) return;
      if (retry !== null) { env.clearTimeout(retry); retry = null; }
      if (!a || a.ok !== true) {
        retry = env.setTimeout(function () { retry = null; check(); }, RETRY_MS);
        return;
      }
      reading = null;
      return refresh();
    }

    function check() {
      if (stopped || S.busy()) return;
      S.check().then(afterCheck);
    }

    function look(kind) { if (!stopped && S.due(kind)) check(); }

    function start() {
      doc.documentElement.setAttribute(B.HOME_MARK, '');
      build();
      var legacy = doc.getElementById('beta-legacy');
      if (legacy) legacy.hidden = true;
      // Home's first check waits for the page to settle, and only when the last check of any
      // window is 15 minutes old, so coming back to Home from a settings page checks none.
      timers.push(['t', env.setTimeout(function () { look('focus'); }, FIRST_CHECK_MS)]);
      // The status is read when the shell tells that the updater's state changed, so no
      // updater process runs while nothing does (every 5 s only without the signal); whether
      // the hourly check is due needs no process and is looked at every minute.
      timers.push(['i', env.follow ? env.follow(refresh, STATUS_MS, ['updater']) : env.setInterval(refresh, STATUS_MS)]);
      timers.push(['i', env.setInterval(function () { look('hour'); }, LOOK_MS)]);
      if (env.window) env.window.addEventListener('focus', onFocus);
    }

    function onFocus() { look('focus'); }

    function stop() {
      if (stopped) return;
      stopped = true;
      timers.forEach(function (t) { (t[0] === 't' ? env.clearTimeout : env.clearInterval)(t[1]); });
      if (retry !== null) env.clearTimeout(retry);
      if (env.window) env.window.removeEventListener('focus', onFocus);
    }

    var ready = refresh().then(function (s) { return !!s && s.state !== 'off'; });
    return { ready: ready, refresh: refresh, stop: stop };
  }

  var OmbrikUpdaterHome = { mount: mount, AUTO_KEY: AUTO_KEY, ASK_GO_BACK: ASK_GO_BACK };
  root.OmbrikUpdaterHome = OmbrikUpdaterHome;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikUpdaterHome;
})(typeof window !== 'undefined' ? window : globalThis);
