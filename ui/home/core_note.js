// The notice under Home's status: the core could not start, or it took another port
// than the one asked for (so the OBS addresses changed). Read from the `core` section,
// which the shell completes with the live port.
(function (root) {
  'use strict';

  var R = root.OmbrikHomeRules || require('./home_rules.js');
  var READ_MS = 3000;

  function parse(raw) {
    if (typeof raw !== 'string') return raw;
    try { return JSON.parse(raw); } catch (e) { return null; }
  }

  // `env`: invoke, document, setInterval, clearInterval, and onSection (handed every
  // section read, for the addresses that follow the port). Shows the notice in
  // `#core-note`. Answers a function that stops it.
  function start(env) {
    var doc = env.document;
    var busy = false;
    function read() {
      if (busy) return;
      busy = true;
      var pending;
      try { pending = env.invoke('read_section', { name: 'core' }); } catch (e) { busy = false; return; }
      Promise.resolve(pending).then(parse).then(function (core) {
        busy = false;
        if (!core || typeof core !== 'object') return;
        var note = R.coreNotice(core);
        var el = doc.getElementById('core-note');
        if (el) {
          // Each read writes only what changed: an attribute written, even to the same
          // value, has the page restyled.
          if (el.textContent !== note.text) el.textContent = note.text;
          if (el.hidden !== (note.text === '')) el.hidden = note.text === '';
          if (el.classList.contains('bad') !== note.bad) el.classList.toggle('bad', note.bad);
        }
        if (typeof env.onSection === 'function') env.onSection(core);
      }, function () { busy = false; });
    }
    read();
    var timer = env.setInterval(read, READ_MS);
    return function stop() { env.clearInterval(timer); };
  }

  var OmbrikCoreNote = { start: start };
  root.OmbrikCoreNote = OmbrikCoreNote;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikCoreNote;
})(typeof window !== 'undefined' ? window : globalThis);
