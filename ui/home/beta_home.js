// Home's Beta card: the build's badge by the main heading, the logo pack's progress, the
// installer offer of the old update path (only while in-app updates are off), the crash
// report offer, "Report a bug" and the two download addresses of the Beta settings.
(function (root) {
  'use strict';

  var R = root.OmbrikUpdaterRules || require('../settings/updater_rules.js');

  var POLL_MS = 500;
  var LOGO_POLLS = 1200;    // 600 s
  var REPORT_POLLS = 180;   // 90 s
  var REWATCH_MS = 60000;
  var TEXT_MAX = 8000;
  var FIELDS = [['logo_pack_url', 'Logo pack URL (a .zip, or a manifest)'], ['update_url', 'Update manifest URL (beta channel)']];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function str(v) { return typeof v === 'string' ? v : ''; }

  function parse(raw) {
    if (typeof raw !== 'string') return raw;
    try { return JSON.parse(raw); } catch (e) { return null; }
  }

  // env: invoke, document, host (the card's mount), heading (the main heading, for the
  // badge and "Report a bug"), updatesOn (a promise of whether in-app updates are on),
  // confirm, setTimeout / clearTimeout. Answers {ready, stop}, or null without a mount.
  function mount(env) {
    var doc = env.document;
    var host = env.host;
    if (!doc || !host) return null;
    var stopped = false;
    var timers = [];
    var info = null;
    var els = {};
    var reportRunning = false;

    function call(name, args) {
      try {
        return Promise.resolve(env.invoke(name, args || {})).then(parse);
      } catch (e) {
        return Promise.reject(e);
      }
    }
    function later(fn, ms) { if (!stopped) timers.push(env.setTimeout(function () { if (!stopped) fn(); }, ms)); }

    function el(tag, props, kids) {
      var e = doc.createElement(tag);
      Object.keys(props || {}).forEach(function (k) { e[k] = props[k]; });
      (kids || []).forEach(function (k) { if (k) e.appendChild(k); });
      return e;
    }
    function asText(e) { e.setAttribute('data-noi18n', ''); return e; }

    // Polls `tool_status kind` every 500 ms until done or `polls` reads; answers the last
    // status (parsed) and whether it was done.
    function watch(kind, polls, each) {
      return new Promise(function (resolve) {
        var n = 0;
        (function poll() {
          call('tool_status', { kind: kind }).then(function (t) { return isObj(t) ? t : null; }, function () { return null; })
            .then(function (st) {
              if (stopped) return;
              n++;
              if (each) each(st);
              if (st && st.done === true) resolve({ status: st, done: true });
              else if (n >= polls) resolve({ status: st, done: false });
              else later(poll, POLL_MS);
            });
        })();
      });
    }

    // ---- the logo pack ----

    function watchLogos() {
      var hasUrl = str(info.logo_pack_url).trim() !== '';
      els.logos.textContent = R.logoNote(null, hasUrl);
      if (!hasUrl) return;
      watch('logo', LOGO_POLLS, function (st) { els.logos.textContent = R.logoNote(st, true); }).then(function (w) {
        if (!w.done || w.status.ok !== true) later(watchLogos, REWATCH_MS);
      });
    }

    // ---- the installer offer of the old update path ----

    function legacyOffer() {
      if (str(info.update_url).trim() === '') return;
      call('tool_start', { kind: 'update', opts: '{}' }).then(function (ok) {
        if (ok !== true) return null;
        return watch('update', LOGO_POLLS);
      }, function () { return null; }).then(function (w) {
        if (!w || !w.done || w.status.available !== true) return;
        var st = w.status;
        var version = str(st.version) || str(info.version);
        var msg = asText(el('span', { textContent: R.fill('Ombrik Beta {} is available.', version) }));
        var get = el('button', { type: 'button', id: 'beta-legacy-get', textContent: 'Download and install' });
        var no = el('button', { type: 'button', id: 'beta-legacy-no', textContent: 'Not now' });
        var say = el('p', { className: 'hint', id: 'beta-legacy-msg' });
        // Where the offer comes from stays in view, whatever becomes of it.
        var from = el('p', { className: 'desc', id: 'beta-legacy-from' }, [el('span', { textContent: 'Offered by:' }), doc.createTextNode(' '),
          asText(el('span', { textContent: str(st.url) }))]);
        els.legacy.textContent = '';
        [msg, from, el('div', { className: 'buttons' }, [get, no]), say].forEach(function (e) { els.legacy.appendChild(e); });
        els.legacy.hidden = false;
        no.addEventListener('click', function () { els.legacy.hidden = true; });
        get.addEventListener('click', function () {
          get.disabled = true;
          var fail = function (why, st) {
            say.textContent = R.refusal(st) || R.fill('The download did not work ({}). Try again later.', why || 'no answer');
            get.disabled = false;
          };
          call('tool_start', { kind: 'getupdate', opts: JSON.stringify({ url: str(st.url), sha256: str(st.sha256) }) }).then(function (started) {
            if (started !== true) { fail(''); return; }
            watch('getupdate', LOGO_POLLS, function (g) {
              if (g && g.done !== true && g.stage === 'download') say.textContent = R.fill('Downloading\u2026 {}%', Math.round(Number(g.pct) || 0));
            }).then(function (d) {
              if (!d.done || d.status.ok !== true) { fail(d.status && d.status.error, d.status); return; }
              say.textContent = 'Ready. Ombrik closes and the installer starts.';
              if (env.confirm && !env.confirm(R.fill('Install Ombrik Beta {} now? Ombrik will close.', version))) { get.disabled = false; return; }
              // A refused install says why in the download's status.
              call('run_update', {}).then(function (started) {
                if (started === true || stopped) return;
                return call('tool_status', { kind: 'getupdate' }).then(function (g) {
                  say.textContent = R.refusal(g) || 'The installer did not start. Try again later.';
                  get.disabled = false;
                });
              }).catch(function () { get.disabled = false; });
            });
          }, function () { fail(''); });
        });
      });
    }

    // ---- the bug report ----

    function logsPlace() { return str(info.app_dir).replace(/\\/g, '/').replace(/\/$/, '') + '/logs'; }

    function sendReport(text, crash, screenshot, say) {
      if (reportRunning) return Promise.resolve(null);
      reportRunning = true;
      var opts = { text: text, crash: crash };
      if (screenshot) opts.screenshot = true;
      var end = function (v) { reportRunning = false; return v; };
      return call('tool_start', { kind: 'report', opts: JSON.stringify(opts) }).then(function (ok) { return ok === true; },
        function () { return false; }).then(function (started) {
        if (!started) {
          say(R.fill('Could not start the bug report helper. Please try again; if it keeps failing, send the files in {} by hand.', logsPlace()));
          return end(null);
        }
        return watch('report', REPORT_POLLS).then(function (w) {
          var out = R.reportOutcome(w.done ? w.status : null);
          say(out.text);
          if (out.sent && crash) {
            call('crash_dismiss', {}).catch(function () {});
            els.crash.hidden = true;
          }
          return end(out);
        });
      });
    }

    function buildReport() {
      var box = el('textarea', { id: 'beta-report-text', maxLength: TEXT_MAX, rows: 5 });
      var shot = el('input', { type: 'checkbox', id: 'beta-report-shot' });
      var msg = el('p', { className: 'hint', id: 'beta-report-msg' });
      var send = el('button', { type: 'button', id: 'beta-report-send', textContent: 'Send report' });
      var cancel = el('button', { type: 'button', id: 'beta-report-cancel', textContent: 'Cancel' });
      var form = el('div', { id: 'beta-report', hidden: true }, [
        el('p', { textContent: 'What happened? What did you expect? (Your logs and settings are attached. No recordings, no driver names.)' }),
        box,
        el('label', { className: 'check' }, [shot, el('span', { textContent: 'Include a screenshot of the Ombrik windows' })]),
        el('p', { className: 'desc', textContent: 'Only this window and the open Ombrik overlays. Not iRacing, not the rest of your desktop.' }),
        el('div', { className: 'buttons' }, [cancel, send]), msg]);
      var done = false;
      function close() { form.hidden = true; done = false; send.textContent = 'Send report'; msg.textContent = ''; }
      cancel.addEventListener('click', close);
      send.addEventListener('click', function () {
        if (done) { close(); box.value = ''; return; }
        var text = box.value.slice(0, TEXT_MAX);
        if (text.trim() === '') { msg.textContent = 'Write a few words first.'; return; }
        send.disabled = true;
        // The crash log goes along while its offer stands.
        sendReport(text, !els.crash.hidden, shot.checked, function (t) { asText(msg).textContent = t; }).then(function (out) {
          send.disabled = false;
          if (out && out.kept) { done = true; send.textContent = 'Close'; }
        });
      });
      els.report = form;
      return form;
    }

    // ---- the Beta settings ----

    function buildSettings() {
      var inputs = {};
      var msg = el('p', { className: 'hint', id: 'beta-settings-msg' });
      var rows = FIELDS.map(function (f) {
        inputs[f[0]] = el('input', { type: 'text', id: 'beta-' + f[0].replace(/_/g, '-'), size: 48 });
        return el('label', { className: 'field' }, [el('span', { textContent: f[1] }), inputs[f[0]]]);
      });
      var save = el('button', { type: 'button', id: 'beta-settings-save', textContent: 'Save' });
      var defaults = isObj(info.defaults) ? info.defaults : {};
      FIELDS.forEach(function (f) { inputs[f[0]].placeholder = str(defaults[f[0]]) || '(none)'; });
      call('read_section', { name: 'beta' }).then(function (s) {
        FIELDS.forEach(function (f) { if (isObj(s) && typeof s[f[0]] === 'string') inputs[f[0]].value = s[f[0]]; });
      }, function () {});
      save.addEventListener('click', function () {
        var values = {};
        FIELDS.forEach(function (f) { values[f[0]] = inputs[f[0]].value; });
        var a = R.addresses(values);
        if (!a.ok) { msg.textContent = 'Not saved: every link must start with https://'; return; }
        call('save_section', { name: 'beta', json: JSON.stringify(a.patch) }).then(function (r) {
          msg.textContent = isObj(r) && r.ok === true ? 'Saved. The logo pack and updates use it from the next start.' : 'Not saved.';
        }, function () { msg.textContent = 'Not saved.'; });
      });
      return el('div', { id: 'beta-settings' }, [el('h3', { textContent: 'Beta settings' })].concat(rows, [el('div', { className: 'buttons' }, [save]), msg]));
    }

    // ---- the card ----

    function build() {
      var commit = str(info.commit).slice(0, 7);
      var version = str(info.version);
      if (env.heading) {
        env.heading.appendChild(asText(el('span', { id: 'beta-badge', className: 'beta-badge',
          textContent: 'BETA ' + version + (commit ? ' (' + commit + ')' : '') })));
        var bug = el('button', { type: 'button', id: 'beta-report-open', textContent: 'Report a bug' });
        bug.addEventListener('click', function () {
          els.report.hidden = false;
          if (typeof els.report.scrollIntoView === 'function') els.report.scrollIntoView({ block: 'nearest' });
        });
        env.heading.appendChild(bug);
      }
      // Its notes are the card's own words, translated as the page is (a tool's error in
      // them is still only text).
      els.logos = el('p', { id: 'beta-logos', className: 'desc' });
      els.legacy = el('div', { id: 'beta-legacy', hidden: true });
      var crashMsg = el('p', { className: 'hint', id: 'beta-crash-msg' });
      var crashSend = el('button', { type: 'button', id: 'beta-crash-send', textContent: 'Send' });
      var crashNo = el('button', { type: 'button', id: 'beta-crash-no', textContent: 'Not now' });
      els.crash = el('div', { id: 'beta-crash', hidden: info.crash !== true }, [
        el('p', { className: 'warn', textContent: 'Ombrik closed unexpectedly last time. Send the crash log?' }),
        el('div', { className: 'buttons' }, [crashSend, crashNo]), crashMsg]);
      crashNo.addEventListener('click', function () {
        els.crash.hidden = true;
        call('crash_dismiss', {}).catch(function () {});
      });
      crashSend.addEventListener('click', function () {
        crashSend.disabled = true;
        sendReport('', true, false, function (t) { asText(crashMsg).textContent = t; }).then(function () { crashSend.disabled = false; });
      });
      var card = el('div', { className: 'card', id: 'beta-card' }, [el('h2', { textContent: 'Beta' }),
        asText(el('p', { id: 'beta-title', textContent: R.fill('Ombrik Beta {}', version) })), els.logos, els.legacy, els.crash,
        buildReport(), buildSettings()]);
      host.appendChild(card);
    }

    var ready = call('beta_info', {}).then(function (a) { return a; }, function () { return null; }).then(function (a) {
      if (stopped || !isObj(a) || a.beta !== true) return false;
      info = a;
      build();
      watchLogos();
      // The old installer offer only where its row can show: while in-app updates are off.
      Promise.resolve(env.updatesOn).then(function (on) { if (on !== true && !stopped) legacyOffer(); }, function () {});
      return true;
    });

    return {
      ready: ready,
      stop: function () {
        stopped = true;
        timers.forEach(function (t) { env.clearTimeout(t); });
      }
    };
  }

  var OmbrikBetaHome = { mount: mount };
  root.OmbrikBetaHome = OmbrikBetaHome;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikBetaHome;
})(typeof window !== 'undefined' ? window : globalThis);
