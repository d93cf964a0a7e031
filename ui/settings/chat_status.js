// What the chat's settings parts share: the core's chat status (null while the core does
// not answer), read once or every few seconds, and a nudge written into the `chat`
// section as "<verb>:<ms>".
(function (root) {
  'use strict';

  var STATUS_ONLY = '/ombrik/chat?since=999999999';
  var DEFAULT_PORT = 8775;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function parsed(raw) {
    if (isObj(raw)) return raw;
    try { var v = JSON.parse(raw); return isObj(v) ? v : {}; } catch (e) { return {}; }
  }
  // The core's port from its section (8775 when it is not one).
  function portOf(core) {
    var p = isObj(core) ? core.port : null;
    return typeof p === 'number' && p >= 1 && p <= 65535 && Math.round(p) === p ? p : DEFAULT_PORT;
  }

  // Resolves the core's `status` object, or null when the core does not answer.
  // env: invoke, fetch.
  function read(env) {
    return Promise.resolve().then(function () { return env.invoke('read_section', { name: 'core' }); })
      .then(function (raw) { return env.fetch('http://127.0.0.1:' + portOf(parsed(raw)) + STATUS_ONLY, { cache: 'no-store' }); })
      .then(function (res) { return res && res.ok ? res.json() : null; })
      .then(function (a) { return isObj(a) ? (isObj(a.status) ? a.status : {}) : null; }, function () { return null; });
  }

  // Reads at once and then every `ms`, handing each status to `take`; answers stop().
  // env: invoke, fetch, setTimeout, clearTimeout.
  function watch(env, ms, take) {
    var timer = null;
    var stopped = false;
    function tick() {
      read(env).then(function (st) {
        if (stopped) return;
        take(st);
        timer = env.setTimeout(tick, ms);
      });
    }
    tick();
    return {
      stop: function () { stopped = true; env.clearTimeout(timer); },
      now: function () { env.clearTimeout(timer); tick(); }
    };
  }

  // Saves {key: "<verb>:<ms>"} into the chat section; resolves the parsed answer.
  function nudge(env, key, verb) {
    var patch = {};
    patch[key] = verb + ':' + Math.floor(env.now());
    return save(env, patch);
  }

  // Saves the keys of `patch` into the chat section; resolves the parsed answer.
  function save(env, patch) {
    return Promise.resolve(env.invoke('save_section', { name: 'chat', json: JSON.stringify(patch) })).then(parsed);
  }

  // The stored `sound` settings, normalised by `normalize` (ChatSound's).
  function readSound(env, normalize) {
    return Promise.resolve(env.invoke('read_section', { name: 'chat' })).then(function (raw) { return normalize(parsed(raw).sound); });
  }

  // Lays `change` over the stored sound settings and saves them whole; resolves the
  // parsed answer.
  function saveSound(env, normalize, change) {
    return readSound(env, normalize).then(function (s) { return save(env, { sound: Object.assign(s, change) }); });
  }

  // What a card says after a save: nothing when it went through, else why not.
  function savedText(answer) { return answer.ok === false ? 'Not saved: ' + String(answer.error || '') : ''; }
  function failedText(e) { return 'Not saved: ' + String(e && e.message || e); }

  // A button's nudge: how the save went goes into `said`, then `after` runs.
  function write(env, key, verb, said, after) {
    return nudge(env, key, verb).then(function (a) {
      said.textContent = savedText(a);
      if (after) after();
    }, function (e) { said.textContent = failedText(e); });
  }

  // The cards' element makers: el(tag, id, cls, text) and button(id, text, onClick).
  function elements(doc) {
    function el(tag, id, cls, txt) {
      var e = doc.createElement(tag);
      if (id) e.id = id;
      if (cls) e.className = cls;
      if (txt) e.textContent = txt;
      return e;
    }
    function button(id, txt, onClick) {
      var b = el('button', id, '', txt);
      b.type = 'button';
      if (onClick) b.addEventListener('click', onClick);
      return b;
    }
    return { el: el, button: button };
  }

  var OmbrikChatStatus = {
    read: read, watch: watch, nudge: nudge, save: save, parsed: parsed, portOf: portOf, readSound: readSound,
    saveSound: saveSound, savedText: savedText, failedText: failedText, write: write, elements: elements,
    STATUS_ONLY: STATUS_ONLY
  };

  root.OmbrikChatStatus = OmbrikChatStatus;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikChatStatus;
})(typeof window !== 'undefined' ? window : globalThis);
