// The move-mode bar: says that overlays are being moved, names the Move-all key and
// ends move mode for every overlay with its Done button. The shell shows and hides the
// window; `wake` is what it calls each time it shows it.
(function (root) {
  'use strict';

  var READ_MS = 1500;
  var LEAD = 'Drag each overlay to its place, or a corner to resize.';
  var WITH_KEY = LEAD + ' To finish press';
  var NO_KEY = LEAD + ' No Move all key yet: choose it in Ombrik, Keys.';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function words(key) {
    var k = typeof key === 'string' ? key.trim() : '';
    return k ? { text: WITH_KEY, key: k } : { text: NO_KEY, key: '' };
  }

  function parse(raw) {
    var v = typeof raw === 'string' ? JSON.parse(raw) : raw;
    if (!isObj(v)) throw new Error('not an object');
    return v;
  }

  var env = null;
  var shownKey = null;

  function call(name, args) {
    try {
      var inv = env && env.invoke;
      if (!inv) {
        var b = env && env.window && env.window.OmbrikBridge;
        if (!b || typeof b.invoke !== 'function') return Promise.reject(new Error('no bridge'));
        return Promise.resolve(b.invoke(name, args));
      }
      return Promise.resolve(inv(name, args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function el(id) { return env && env.document ? env.document.getElementById(id) : null; }

  function show(w) {
    var text = el('text');
    var key = el('key');
    if (text) text.textContent = w.text;
    if (key) {
      key.textContent = w.key;
      key.hidden = !w.key;
    }
    shownKey = w.key;
  }

  // The key comes from the shell's status (the shell's own settings are no readable
  // section); the language and colours from the theme. A failed read leaves what shows.
  function read() {
    if (!env) return Promise.resolve();
    var key = call('get_state', {}).then(function (raw) {
      var st = parse(raw);
      var k = isObj(st.settings) && typeof st.settings.hotkey_move_all === 'string' ? st.settings.hotkey_move_all : '';
      show(words(k));
    }).catch(function () {
      if (shownKey === null) show(words(''));
    });
    var theme = call('read_section', { name: 'theme' }).then(function (raw) {
      var t = parse(raw);
      var I18n = root.OmbrikI18n;
      if ((t.language === 'en' || t.language === 'es') && I18n && t.language !== I18n.lang()) I18n.setLang(t.language);
      var Theme = root.OmbrikTheme;
      if (Theme && env.document) Theme.apply(env.document, 1, Theme.resolve(t));
    }).catch(function () { /* the language and colours stay */ });
    return Promise.all([key, theme]).then(function () {});
  }

  // env: window, document, optionally invoke (else the page bridge's).
  function start(e) {
    env = e || {};
    var done = el('done');
    if (done) done.addEventListener('click', function () { call('move_hint_done', {}).catch(function () {}); });
    read();
    if (env.window && typeof env.window.setInterval === 'function') env.window.setInterval(read, READ_MS);
  }

  var OmbrikMoveHint = { words: words, read: read, wake: function () { return read(); }, start: start };

  root.OmbrikMoveHint = OmbrikMoveHint;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikMoveHint;
})(typeof window !== 'undefined' ? window : globalThis);
