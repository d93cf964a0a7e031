// The control window's core notice: the core could not start, or it took another port
// than the one asked for (so the OBS addresses changed). Read from the `core` section,
// which the shell completes with the live port. Home and the Streaming tab show it.
(function (root) {
  'use strict';

  var Changes = root.OmbrikChanges || require('../runtime/changes.js');
  var READ_MS = 3000;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function parse(raw) {
    if (typeof raw !== 'string') return raw;
    try { return JSON.parse(raw); } catch (e) { return null; }
  }

  // The notice of a `core` section: {text, bad}; an empty text hides it.
  function notice(core) {
    var c = isObj(core) ? core : {};
    if (c.engine === 'failed') {
      var err = typeof c.engine_error === 'string' && c.engine_error !== '' ? c.engine_error : 'see logs\\core.log';
      return { text: "Ombrik engine couldn't start: " + err, bad: true };
    }
    var p = c.port;
    var w = c.wanted_port;
    if (p !== undefined && p !== null && w !== undefined && w !== null && String(p) !== String(w)) {
      var by = typeof c.busy_by === 'string' && c.busy_by !== '' ? ' by ' + c.busy_by : '';
      return {
        text: 'Port ' + w + ' was in use' + by + ', Ombrik is using ' + p +
          '. Update your OBS browser sources to the URLs below.',
        bad: false
      };
    }
    return { text: '', bad: false };
  }

  // Shows the notice of `core` in `#core-note`, writing only what changed: an attribute
  // written, even to the same value, has the page restyled.
  function show(doc, core) {
    var note = notice(core);
    var el = doc.getElementById('core-note');
    if (!el) return;
    if (el.textContent !== note.text) el.textContent = note.text;
    if (el.hidden !== (note.text === '')) el.hidden = note.text === '';
    if (el.classList.contains('bad') !== note.bad) el.classList.toggle('bad', note.bad);
  }

  // `env`: invoke, document, setInterval, clearInterval, follow (when the page has the
  // shell's change signal), and onSection (handed every
  // section read, for the addresses that follow the port). Answers a function that stops it.
  function start(env) {
    // One read at a time, once more after one asked during it, which may hold the old
    // section.
    var reads = Changes.gate(function () {
      return Promise.resolve(env.invoke('read_section', { name: 'core' })).then(parse).then(function (core) {
        if (core && typeof core === 'object') {
          show(env.document, core);
          if (typeof env.onSection === 'function') env.onSection(core);
        }
      }, function () {});
    });
    function read() { return reads.run(); }
    read();
    // The section is completed from the core's port file and the core's state: the
    // settings and the shell's signals tell of both.
    var timer = env.follow ? env.follow(read, READ_MS, ['settings', 'shell']) : env.setInterval(read, READ_MS);
    return function stop() {
      reads.stop();
      env.clearInterval(timer);
    };
  }

  var OmbrikCoreNote = { start: start, notice: notice, show: show, parse: parse };
  root.OmbrikCoreNote = OmbrikCoreNote;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikCoreNote;
})(typeof window !== 'undefined' ? window : globalThis);
