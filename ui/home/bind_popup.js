// The keys popup: asks for the two keys every driver needs, move all and hide all, each
// time Home opens until both are set. "Later" puts it off for this run of the control
// window only; nothing about it is saved but the keys themselves.
(function (root) {
  'use strict';

  var KeyBox = root.OmbrikKeyBox || require('../settings/keys_ui.js');

  var KEYS = [
    { id: 'move', field: 'hotkey_move_all', label: 'Move all overlays',
      note: 'Move mode on / off for every overlay: drag each one to its place.' },
    { id: 'hide', field: 'hotkey_hide_all', label: 'Hide / show all overlays',
      note: 'Hides every overlay at once and brings them back.' }
  ];
  // Session storage lives as long as the control window's run, across its pages.
  var LATER_KEY = 'ombrik-bind-popup-later';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function str(v) { return typeof v === 'string' ? v : ''; }
  function storageOf(o) {
    if (o && o.storage) return o.storage;
    try { return root.sessionStorage || null; } catch (e) { return null; }
  }
  function isLater(o) {
    var s = storageOf(o);
    try { return !!s && s.getItem(LATER_KEY) === '1'; } catch (e) { return false; }
  }

  function missing(shell) {
    var s = isObj(shell) ? shell : {};
    return KEYS.filter(function (k) { return str(s[k.field]).trim() === ''; });
  }

  function shouldShow(shell, o) { return !isLater(o) && missing(shell).length > 0; }

  // `opts`: inv, shell (the settings now), others() ([{key, label}] of the other
  // bindings), onSaved(field, text), onClose(why), and for tests storage and timers.
  function open(doc, opts) {
    var o = opts || {};
    var old = doc.getElementById('bp-host');
    if (old) old.remove();
    var asked = missing(o.shell);
    if (!asked.length || isLater(o)) return null;

    function el(tag, cls, text) {
      var e = doc.createElement(tag);
      if (cls) e.className = cls;
      if (text !== undefined) e.textContent = text;
      return e;
    }
    var given = {};
    var host = el('div', 'su-back bp-back');
    host.id = 'bp-host';
    host.setAttribute('role', 'dialog');
    var card = el('div', 'su-card bp-card');
    host.appendChild(card);
    card.appendChild(el('div', 'bp-head', 'Keys \u00b7 ' + (asked.length === 2 ? '2 keys to choose' : '1 key to choose')));
    card.appendChild(el('h2', '', asked.length === 2 ? 'Choose your two overlay keys' : 'Choose one more overlay key'));
    card.appendChild(el('p', '', 'Ombrik needs these to move and hide your overlays while you drive. Click a box, then ' +
      'press a key, a combination, or a button on your wheel or button box.'));
    var msg = el('p', 'bp-msg');
    msg.id = 'bp-msg';
    var done = el('button', '', 'Done');
    done.type = 'button';
    done.id = 'bp-done';
    done.disabled = true;
    function say(ok, text) {
      msg.textContent = text;
      msg.className = 'bp-msg ' + (ok ? 'ok' : 'bad');
    }

    asked.forEach(function (k) {
      var row = el('div', 'bp-row');
      var words = el('div', 'bp-words');
      words.appendChild(el('strong', '', k.label));
      words.appendChild(el('div', 'bp-note', k.note));
      row.appendChild(words);
      var box = el('input', 'bp-key');
      box.type = 'text';
      box.id = 'bp-' + k.id;
      box.size = 18;
      box.placeholder = 'Click, then press a key';
      row.appendChild(box);
      card.appendChild(row);
      KeyBox.attach(box, {
        inv: o.inv, say: say, setInterval: o.setInterval, clearInterval: o.clearInterval, now: o.now,
        others: function () {
          var list = typeof o.others === 'function' ? o.others().slice() : [];
          // The other key just chosen here counts too.
          KEYS.forEach(function (other) {
            if (other.field !== k.field && given[other.field]) list.push({ key: given[other.field], label: other.label });
          });
          return list;
        },
        save: function (text) {
          var patch = {};
          patch[k.field] = text;
          return Promise.resolve(o.inv('save_settings', { json: JSON.stringify(patch) })).then(function (a) {
            var answer = typeof a === 'string' ? JSON.parse(a) : a;
            if (isObj(answer) && answer.ok === true) {
              given[k.field] = text;
              if (typeof o.onSaved === 'function') o.onSaved(k.field, text);
              done.disabled = !asked.every(function (x) { return !!given[x.field]; });
            }
            return answer;
          });
        }
      });
    });

    card.appendChild(msg);
    var foot = el('div', 'bp-foot');
    foot.appendChild(el('p', 'bp-dim', 'This window comes back each time Ombrik starts until both keys are set.'));
    var later = el('button', '', 'Later');
    later.type = 'button';
    later.id = 'bp-later';
    foot.appendChild(later);
    foot.appendChild(done);
    card.appendChild(foot);

    function close(why) {
      host.remove();
      Promise.resolve(o.inv('ui_note', { msg: 'bind popup: ' + why })).catch(function () {});
      if (typeof o.onClose === 'function') o.onClose(why);
    }
    later.addEventListener('click', function () {
      var s = storageOf(o);
      try { if (s) s.setItem(LATER_KEY, '1'); } catch (e) { /* the popup then comes back on the next page */ }
      close('later');
    });
    done.addEventListener('click', function () { close('done'); });
    (doc.body || doc.documentElement).appendChild(host);
    return host;
  }

  // Home's hook: reads the shell's settings and opens the popup when a key is missing.
  function maybe(doc, inv, opts) {
    return Promise.resolve(inv('get_state', {})).then(function (v) {
      var st = typeof v === 'string' ? JSON.parse(v) : v;
      var s = isObj(st) && isObj(st.settings) ? st.settings : {};
      var o = Object.assign({ inv: inv, shell: s, others: function () { return KeyBox.othersOf(s, null, null); } }, opts || {});
      return shouldShow(s, o) ? open(doc, o) : null;
    }).catch(function () { return null; });
  }

  var OmbrikBindPopup = { KEYS: KEYS, missing: missing, shouldShow: shouldShow, open: open, maybe: maybe };
  root.OmbrikBindPopup = OmbrikBindPopup;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikBindPopup;
})(typeof window !== 'undefined' ? window : globalThis);
