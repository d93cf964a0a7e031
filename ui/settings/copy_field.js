// The read-only address field with a Copy button, used wherever the control window
// shows an address to paste elsewhere (the OBS browser sources).
(function (root) {
  'use strict';

  var COPY_NOTE_MS = 1600;

  function viaTextArea(doc, text) {
    if (!doc || !doc.body) return false;
    var area = doc.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.left = '-9999px';
    doc.body.appendChild(area);
    var done = false;
    try {
      area.focus();
      area.select();
      done = doc.execCommand('copy') === true;
    } catch (e) {
      done = false;
    }
    doc.body.removeChild(area);
    return done;
  }

  // Resolves true when the text reached the clipboard: the page's clipboard when it has
  // one, else a hidden text area and the copy command. `env` (navigator, document)
  // replaces the page's for tests.
  function copy(text, env) {
    var e = env || {};
    var nav = e.navigator || root.navigator;
    var doc = e.document || root.document;
    var s = String(text);
    if (nav && nav.clipboard && typeof nav.clipboard.writeText === 'function') {
      return Promise.resolve().then(function () { return nav.clipboard.writeText(s); })
        .then(function () { return true; }, function () { return false; });
    }
    return Promise.resolve(viaTextArea(doc, s));
  }

  // A read-only field holding the address (selected on focus) and its Copy button, which
  // says how the copy went for a moment. Answers {row, input, button, set(url)}.
  function field(doc, address, id) {
    var row = doc.createElement('div');
    row.className = 'ombrik-copy';
    var input = doc.createElement('input');
    input.type = 'text';
    input.readOnly = true;
    input.id = id;
    input.value = address;
    input.setAttribute('spellcheck', 'false');
    input.addEventListener('focus', function () { input.select(); });
    var button = doc.createElement('button');
    button.type = 'button';
    button.id = id + '-copy';
    button.textContent = 'Copy';
    var win = doc.defaultView || root;
    var timer = null;
    button.addEventListener('click', function () {
      copy(input.value, { document: doc, navigator: win.navigator }).then(function (ok) {
        button.textContent = ok ? 'Copied' : 'Press Ctrl+C';
        if (!ok) {
          input.focus();
          input.select();
        }
        if (timer !== null) win.clearTimeout(timer);
        timer = win.setTimeout(function () {
          timer = null;
          button.textContent = 'Copy';
        }, COPY_NOTE_MS);
      });
    });
    row.appendChild(input);
    row.appendChild(button);
    return { row: row, input: input, button: button, set: function (url) { input.value = String(url); } };
  }

  var OmbrikCopy = { copy: copy, field: field };

  root.OmbrikCopy = OmbrikCopy;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikCopy;
})(typeof window !== 'undefined' ? window : globalThis);
