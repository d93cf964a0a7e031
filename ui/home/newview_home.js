// Home's "New view" card: the switch of the redesigned settings window, and its opening
// once per run of the program while it is on.
(function (root) {
  'use strict';

  var SECTION = 'newview';
  var AUTO_KEY = 'ombrik-newview-auto';
  var REFRESH_MS = 3000;
  // What must not be covered by the automatic opening: the first-language question, the
  // first-run setup and the tab bar's unapplied-changes dialog.
  var BLOCKERS = '#lang-question, #setup-wizard, .ombrik-tabs-dialog';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function errorText(e) { return String(e && e.message ? e.message : e); }

  function parse(raw) {
    if (typeof raw !== 'string') return raw;
    try { return JSON.parse(raw); } catch (e) { return null; }
  }

  // Mounts the card. `env`: invoke, document, host (the mount point), session (session
  // storage; the page's own when absent), setInterval / clearInterval. Answers
  // { refresh, stop }.
  function mount(env) {
    var doc = env.document;
    var host = env.host;
    if (!host) return null;
    var session = env.session !== undefined ? env.session : (function () {
      try { return root.sessionStorage; } catch (e) { return null; }
    })();
    var saving = false;
    var stopped = false;

    function call(name, args) {
      try {
        return Promise.resolve(env.invoke(name, args || {})).then(parse);
      } catch (e) {
        return Promise.reject(e);
      }
    }

    function el(tag, props) {
      var e = doc.createElement(tag);
      Object.keys(props || {}).forEach(function (k) { e[k] = props[k]; });
      return e;
    }

    var box = el('input', { type: 'checkbox', id: 'newview-try' });
    var open = el('button', { type: 'button', id: 'newview-open', textContent: 'Open the new view', hidden: true });
    var note = el('p', { className: 'desc',
      textContent: 'The redesigned settings window. Your overlays, places, colors and settings are the same in both views.' });
    var msg = el('p', { className: 'hint', id: 'newview-msg' });
    var label = el('label', { className: 'check' });
    label.appendChild(box);
    label.appendChild(el('span', { textContent: 'Try the new view' }));
    var card = el('div', { className: 'card', id: 'newview-card' });
    card.appendChild(el('h2', { textContent: 'New view' }));
    [note, label, open, msg].forEach(function (c) { card.appendChild(c); });
    host.appendChild(card);

    // Called every few seconds: writes only what changed (a written attribute, even an
    // equal one, has the page restyled).
    function show(on) {
      if (!saving && doc.activeElement !== box && box.checked !== on) box.checked = on;
      if (open.hidden !== !on) open.hidden = !on;
    }

    function openIt() {
      return call('open_settings_page', { name: SECTION }).then(null, function (e) { msg.textContent = errorText(e); });
    }

    function marked() {
      try { return !!session && session.getItem(AUTO_KEY) === '1'; } catch (e) { return true; }
    }

    function mark() {
      try { if (session) session.setItem(AUTO_KEY, '1'); } catch (e) { /* no storage: it may open again next time */ }
    }

    // Once per run, and never over a question the user has to answer first.
    function maybeOpen(on) {
      if (!on || marked() || doc.querySelector(BLOCKERS)) return;
      mark();
      openIt();
    }

    function refresh() {
      if (doc.visibilityState === 'hidden') return Promise.resolve();
      return call('read_section', { name: SECTION }).then(function (nv) {
        if (stopped) return;
        var on = isObj(nv) && nv.on === true;
        show(on);
        maybeOpen(on);
      }, function () {});
    }

    box.addEventListener('change', function () {
      var want = box.checked;
      saving = true;
      msg.textContent = '';
      call('save_section', { name: SECTION, json: JSON.stringify({ on: want }) }).then(function (a) {
        return isObj(a) && a.ok === true ? '' : (isObj(a) && a.error ? String(a.error) : 'no answer');
      }, errorText).then(function (err) {
        saving = false;
        if (err) {
          box.checked = !want;
          msg.textContent = 'Not saved: ' + err;
          return;
        }
        show(want);
        if (want) {
          mark();
          openIt();
        }
      });
    });
    open.addEventListener('click', openIt);

    var timer = env.follow ? env.follow(refresh, REFRESH_MS, ['settings']) : env.setInterval(refresh, REFRESH_MS);
    refresh();
    return {
      refresh: refresh,
      stop: function () {
        stopped = true;
        env.clearInterval(timer);
      }
    };
  }

  var OmbrikNewViewHook = { mount: mount, AUTO_KEY: AUTO_KEY };
  root.OmbrikNewViewHook = OmbrikNewViewHook;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikNewViewHook;
})(typeof window !== 'undefined' ? window : globalThis);
