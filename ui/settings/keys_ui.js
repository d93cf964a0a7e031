// The key box: a read-only text box that, once clicked, takes the next key, combination
// or button pressed anywhere on the desktop (the shell catches it; the page's own key
// events stand in when the shell misses one), checks it, warns about keys used twice or
// by other programs, saves it at once and says so. And a ready-made settings row of a
// box, a Clear button and the key's state.
(function (root) {
  'use strict';

  var Keys = root.OmbrikKeys || require('../runtime/keys_shared.js');

  var WAIT_MS = 10000;
  var POLL_MS = 80;
  var REREAD_MS = 300;

  function str(v) { return typeof v === 'string' ? v : ''; }
  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function parsed(v) {
    if (typeof v !== 'string') return v;
    try { return JSON.parse(v); } catch (e) { return v; }
  }
  function errorText(e) { return e && e.message ? e.message : String(e); }
  // A box's value is no text node, so the page's translation never sees it.
  function tr(text) {
    var I = root.OmbrikI18n;
    return I && typeof I.t === 'function' ? I.t(text) : text;
  }

  // `opts`: inv (the bridge's invoke), save(text) (a promise of the save's answer,
  // {ok, error}), others() ([{key, label}] of the program's other bindings), say(ok,
  // text), and the page's timers (setInterval, clearInterval) and clock (now).
  function attach(box, opts) {
    var o = opts || {};
    var K = o.keys || Keys;
    var doc = box.ownerDocument;
    var win = doc.defaultView || root;
    var setI = o.setInterval || function (f, ms) { return win.setInterval(f, ms); };
    var clearI = o.clearInterval || function (id) { win.clearInterval(id); };
    var now = o.now || function () { return Date.now(); };
    var say = o.say || function () {};
    var waiting = false;
    var before = box.value;
    var startedAt = 0;
    var timer = null;
    var polling = false;

    function inv(name, args) {
      try {
        return Promise.resolve(o.inv(name, args || {})).then(parsed);
      } catch (e) {
        return Promise.reject(e);
      }
    }

    function stop(keep, why, key) {
      if (timer !== null) clearI(timer);
      timer = null;
      if (waiting) {
        waiting = false;
        inv('key_capture_stop', { why: why || 'stop', key: key || '' }).catch(function () {});
      }
      box.classList.remove('kb-wait');
      if (!keep) box.value = before;
    }

    function commit(text, by) {
      if (!waiting) return Promise.resolve(false);
      var why = K.problem(text);
      stop(true, why ? 'refused' : by, text);
      if (why) {
        box.value = before;
        say(false, text + ': ' + why + '.');
        return Promise.resolve(false);
      }
      var others = typeof o.others === 'function' ? o.others() : [];
      var warn = K.warning(text, others);
      var old = before;
      box.value = text;
      before = text;
      return Promise.resolve().then(function () { return o.save(text); }).then(parsed).then(function (a) {
        if (isObj(a) && a.ok === true) {
          say(true, 'Saved ' + text + '.' + (warn ? ' ' + warn : ''));
          return true;
        }
        throw new Error(isObj(a) && a.error ? a.error : 'no answer');
      }).catch(function (e) {
        // Not saved: the box shows what is saved.
        if (box.value === text) box.value = old;
        if (before === text) before = old;
        say(false, 'Not saved: ' + errorText(e) + '.');
        return false;
      });
    }

    function tick() {
      if (!waiting) return;
      if (now() - startedAt >= WAIT_MS) {
        stop(false, 'timeout');
        say(false, 'No key pressed. Click the box to try again.');
        return;
      }
      if (polling) return;
      polling = true;
      inv('key_capture_poll').then(function (t) {
        polling = false;
        if (typeof t === 'string' && t !== '') commit(t, 'captured');
      }, function () { polling = false; });
    }

    function start() {
      if (waiting) return;
      before = box.value;
      box.value = tr('Press a key...');
      box.classList.add('kb-wait');
      startedAt = now();
      waiting = true;
      inv('key_capture_start').catch(function () {});
      timer = setI(tick, POLL_MS);
    }

    box.readOnly = true;
    box.addEventListener('click', start);
    box.addEventListener('keydown', function (e) {
      var plainTab = e.code === 'Tab' && !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey;
      if (plainTab) return;
      e.preventDefault();
      if (!waiting) return;
      var text = K.fromEvent(e);
      if (text) commit(text, 'page');
    });
    box.addEventListener('blur', function () {
      // The shell holds the keyboard while it captures, and the window loses the focus
      // meanwhile: only a move to another element of the page gives up the capture.
      if (waiting && (!doc.hasFocus || doc.hasFocus())) stop(false, 'blur');
    });

    return {
      start: start,
      stop: function () { stop(false, 'stop'); },
      set: function (text) { if (!waiting) { before = str(text); box.value = before; } },
      waiting: function () { return waiting; },
      commit: commit
    };
  }

  // Every binding of the program but the one given, each named as the user sees it, for
  // the same-key warning.
  function othersOf(settings, exceptField, exceptAction) {
    var s = isObj(settings) ? settings : {};
    var out = [];
    Keys.SHELL_KEYS.forEach(function (k) {
      if (k[0] !== exceptField && str(s[k[0]]) !== '') out.push({ key: s[k[0]], label: k[1] });
    });
    var acts = isObj(s.action_keys) ? s.action_keys : {};
    Object.keys(acts).forEach(function (a) {
      if (a !== exceptAction && str(acts[a]) !== '') out.push({ key: acts[a], label: Keys.label(a) });
    });
    return out;
  }

  // A settings row. `a`: the page (say, document, and its timers); `o`: label, id, and
  // either field (a shell key) with state (its name among get_state's hotkeys) or action.
  function row(a, inv, o) {
    var doc = a.document || root.document;
    var t = a.timers || {};
    var win = doc.defaultView || root;
    var setT = t.setTimeout || function (f, ms) { return win.setTimeout(f, ms); };
    function el(tag, cls, text) {
      var e = doc.createElement(tag);
      if (cls) e.className = cls;
      if (text !== undefined) e.textContent = text;
      return e;
    }
    var line = el('div', 'rs-line');
    line.appendChild(el('span', 'rs-grow', o.label));
    var box = el('input', 'rs-text');
    box.type = 'text';
    box.readOnly = true;
    box.size = 16;
    box.id = o.id;
    box.title = 'Click here, then press the key, combination or wheel / button-box button.';
    var clear = el('button', 'seg', 'Clear');
    // "Clear" names a clear sky elsewhere; here it empties the key.
    clear.setAttribute('data-i18n-ctx', 'keys');
    clear.type = 'button';
    clear.id = o.id + '-clear';
    var stateEl = el('span', 'dim', ' ');
    stateEl.id = o.id + '-state';
    line.appendChild(box);
    line.appendChild(clear);
    line.appendChild(stateEl);
    var others = [];
    var say = a.say || function () {};

    function call(name, args) {
      try { return Promise.resolve(inv(name, args || {})).then(parsed); } catch (e) { return Promise.reject(e); }
    }

    function read() {
      return call('get_state').then(function (st) {
        if (!isObj(st)) return;
        var s = isObj(st.settings) ? st.settings : {};
        var hk = isObj(st.hotkeys) ? st.hotkeys : {};
        var acts = isObj(s.action_keys) ? s.action_keys : {};
        box.__kb.set(o.action ? str(acts[o.action]) : str(s[o.field]));
        var state = o.action ? (isObj(hk.actions) ? hk.actions[o.action] : null) : hk[o.state];
        stateEl.textContent = ' ' + (Keys.STATE_TEXT[state] || Keys.STATE_TEXT.off);
        others = othersOf(s, o.field, o.action);
      }, function () {});
    }

    function save(text) {
      var patch = {};
      if (o.action) {
        patch.action_keys = {};
        patch.action_keys[o.action] = text;
      } else {
        patch[o.field] = text;
      }
      return call('save_settings', { json: JSON.stringify(patch) }).then(function (answer) {
        // The new state shows once the shell has registered the key.
        setT(read, REREAD_MS);
        return answer;
      });
    }

    box.__kb = attach(box, {
      inv: inv, save: save, others: function () { return others; }, say: say,
      setInterval: t.setInterval, clearInterval: t.clearInterval, now: t.now
    });
    clear.addEventListener('click', function () {
      box.__kb.stop();
      box.value = '';
      save('').then(parsed).then(function (answer) {
        if (isObj(answer) && answer.ok === true) say(true, 'Key cleared.');
        else say(false, 'Not saved: ' + (isObj(answer) && answer.error ? answer.error : 'no answer') + '.');
      }, function (e) { say(false, 'Not saved: ' + errorText(e) + '.'); });
    });
    read();
    return line;
  }

  // A settings page's Keys section: one row per action, then a note. `api`: the
  // settings page (say, invoke, document, timers).
  function section(box, api, rows, note) {
    rows.forEach(function (r) { box.appendChild(row(api, api.invoke, r)); });
    if (note) {
      var p = box.ownerDocument.createElement('p');
      p.className = 'rs-note';
      p.textContent = note;
      box.appendChild(p);
    }
  }

  // The Keys section of a table overlay's settings page: its three scroll keys, and the
  // core's address that scrolls it too.
  function scrollSection(kind, title) {
    return { title: 'Keys', build: function (box, api) {
      section(box, api, [
        { label: 'Scroll the list down', id: 'rs-key-' + kind + '_scroll_down', action: kind + '_scroll_down' },
        { label: 'Scroll the list up', id: 'rs-key-' + kind + '_scroll_up', action: kind + '_scroll_up' },
        { label: 'Back to me', id: 'rs-key-' + kind + '_scroll_reset', action: kind + '_scroll_reset' }
      ], 'The keys work anywhere on the desktop, also while the sim has the focus. Other tools (a Stream Deck, a ' +
        'script) can scroll the ' + title + ' through the core: /ombrik/' + kind + '/scroll/down, /ombrik/' + kind +
        '/scroll/up and /ombrik/' + kind + '/scroll/reset.');
    } };
  }

  var OmbrikKeyBox = {
    attach: attach, row: row, section: section, scrollSection: scrollSection, othersOf: othersOf, WAIT_MS: WAIT_MS
  };
  root.OmbrikKeyBox = OmbrikKeyBox;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikKeyBox;
})(typeof window !== 'undefined' ? window : globalThis);
