// The Engineer settings page's voice block: the voice pack's state with its download and
// removal (through the core's engine, or its tool when the engine does not answer), the
// Spanish and English voice pickers, the style and a spoken preview, the pack's credits,
// and a hint when the system cannot listen in Spanish or English.
(function (root) {
  'use strict';

  var Features = root.AskEngineerFeatures || require('./ask_engineer_features.js');

  var BUSY_POLL_MS = 800;

  var T = {
    title: 'Offline voices (7 voices, Spanish and English)',
    checking: 'Checking…',
    downloading: 'Downloading… {}%',
    installed: 'Installed',
    missing: 'Not downloaded',
    unavailable: 'Not available yet',
    gotIt: 'Voices installed.',
    getFailed: 'The voices could not be downloaded. The system voice is used.',
    removed: 'Voices removed. The system voice speaks.',
    removeFailed: 'The voices could not be removed right now. Try again in a moment.',
    needsPack: 'This voice needs the voice pack. Until it is on this PC the system voice speaks.',
    noVoice: 'No system voice for that language was found.',
    outGone: 'This output is not connected: the system default is used.',
    credits: 'The pack voices are openly licensed voice models; the pack lists each voice\'s source and licence.',
    cannotListen: 'The system cannot listen in this language yet:',
    addLanguage: 'Add the speech language in the system language settings and allow the microphone in its privacy settings.'
  };
  var VOICE_ERRORS = {
    no_runner: 'The pack voice could not speak: the voice pack is not complete on this PC. The system voice was used.',
    no_model: 'The pack voice could not speak: the voice pack is not complete on this PC. The system voice was used.',
    timeout: 'The pack voice could not speak: the speech helper took too long. The system voice was used.',
    crash: 'The pack voice could not speak: the speech helper stopped. The system voice was used.',
    no_start: 'The pack voice could not speak: the speech helper did not start. The system voice was used.',
    bad_wav: 'The pack voice could not speak: the speech helper gave no usable audio. The system voice was used.',
    device: 'The pack voice could not speak: its audio could not be played. The system voice was used.',
    no_audio: 'The pack voice could not speak: its audio could not be played. The system voice was used.'
  };
  var LANG_NAMES = { es: 'Español', en: 'English' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function packIds(lang) { return Features.PACK[lang].map(function (v) { return v[0]; }); }

  // The pack as one shape from the engine's `voices` ({installed: ids, available, pack})
  // or the tool's `voices-status` ({installed: boolean, available}).
  function packOf(a, fromTool) {
    if (!isObj(a)) return null;
    var all = packIds('es').concat(packIds('en'));
    var ids = Array.isArray(a.installed) ? a.installed.filter(function (id) { return all.indexOf(id) >= 0; })
      : a.installed === true ? all : [];
    var p = isObj(a.pack) ? a.pack : {};
    return { ids: ids, available: a.available !== false, busy: !fromTool && p.busy === true,
      pct: isNum(p.pct) ? Math.max(0, Math.min(100, Math.round(p.pct))) : 0, error: typeof p.error === 'string' ? p.error : '' };
  }

  function pill(pack) {
    if (!pack) return T.checking;
    if (pack.busy) return T.downloading.replace('{}', String(pack.pct));
    if (pack.ids.length) return T.installed;
    return pack.available ? T.missing : T.unavailable;
  }

  // The picker's value for a saved voice: a pack id, or the system voice of the accent.
  function chosen(settings, lang) {
    var s = Features.normalize(settings);
    var v = lang === 'es' ? s.voice_es : s.voice_en;
    return v === 'win' ? 'win:' + Features.accentFor(s, lang) : v;
  }

  // The settings after picking `id` for `lang`: a system choice sets the voice to `win`
  // and the accent.
  function pick(settings, lang, id) {
    var next = JSON.parse(JSON.stringify(settings));
    var key = lang === 'es' ? 'voice_es' : 'voice_en';
    if (id.indexOf('win:') === 0) {
      next[key] = 'win';
      next[lang === 'es' ? 'accent_es' : 'accent_en'] = id.slice(4);
    } else {
      next[key] = id;
    }
    return next;
  }

  // The languages of ours the system cannot listen in, from `speech-check`'s list.
  function missingLangs(listen) {
    var have = Array.isArray(listen) ? listen.filter(function (l) { return typeof l === 'string'; })
      .map(function (l) { return l.slice(0, 2).toLowerCase(); }) : [];
    return ['es', 'en'].filter(function (l) { return have.indexOf(l) < 0; });
  }

  // What a preview answer says: nothing when the chosen voice spoke.
  function previewText(a, fromTool) {
    if (!isObj(a)) return '';
    if (VOICE_ERRORS[a.voice_error]) return VOICE_ERRORS[a.voice_error];
    if (fromTool && a.fallback === true) return T.outGone;
    if (fromTool && a.ok !== true) return T.noVoice;
    return '';
  }

  // The block. `env`: engine(op, params), tool(op, args), setTimeout, clearTimeout,
  // radio() ({text, lang, style, voice}: the preview line and the voice of its language), and
  // the page's el and button.
  function create(env) {
    var el = env.el;
    var button = env.button;
    var s = { pack: null, msg: '', previewMsg: '', missing: [], timer: null, stopped: false, redraw: null };

    function changed() { if (typeof s.redraw === 'function') s.redraw(); }

    function read() {
      return env.engine('voices', {}).then(function (a) {
        if (a !== null) return packOf(a, false);
        return env.tool('voices-status', {}).then(function (t) { return t.ok === false ? null : packOf(t, true); });
      }).then(function (p) {
        if (s.stopped) return null;
        if (p) s.pack = p;
        changed();
        return p;
      });
    }

    function waitDownload() {
      s.timer = env.setTimeout(function () {
        s.timer = null;
        read().then(function (p) {
          if (s.stopped) return;
          if (p && p.busy) return waitDownload();
          s.msg = p && p.ids.length && !p.error ? T.gotIt : T.getFailed;
          changed();
        });
      }, BUSY_POLL_MS);
    }

    function get() {
      s.msg = '';
      env.engine('voices_get', {}).then(function (a) {
        if (a !== null) return waitDownload();
        return env.tool('voices-get', {}).then(function (t) {
          s.msg = t.ok === true ? T.gotIt : T.getFailed;
          return read();
        });
      });
    }

    function remove() {
      s.msg = '';
      env.engine('voices_remove', {}).then(function (a) {
        s.msg = isObj(a) && a.ok === true ? T.removed : T.removeFailed;
        return read();
      });
    }

    function preview() {
      var r = env.radio();
      s.previewMsg = '';
      changed();
      env.engine('say', { text: r.text, lang: r.lang, style: r.style }).then(function (a) {
        if (a !== null) return previewText(a, false);
        return env.tool('preview', { device: r.device, voice: r.voice, text: r.text, lang: r.lang, style: r.style })
          .then(function (t) { return previewText(t, true); });
      }).then(function (text) {
        s.previewMsg = text;
        changed();
      });
    }

    function speechCheck() {
      return env.tool('speech-check', {}).then(function (a) {
        s.missing = a.ok === true ? missingLangs(a.listen) : [];
        changed();
      });
    }

    function voiceRow(doc, api, lang, label) {
      var row = el(doc, 'div', 'rs-line');
      row.appendChild(el(doc, 'span', 'rs-grow', label));
      var sel = el(doc, 'select');
      sel.id = 'ae-voice-' + lang;
      // The voices' names are names; the system voices' labels are in their own language.
      sel.setAttribute('data-noi18n', '');
      Features.voiceChoices(lang).forEach(function (v) {
        var o = el(doc, 'option', '', v.label);
        o.value = v.id;
        sel.appendChild(o);
      });
      var value = chosen(api.cur(), lang);
      sel.value = value;
      sel.addEventListener('change', function () { api.change(pick(api.cur(), lang, sel.value)); });
      row.appendChild(sel);
      var box = el(doc, 'div', 'ae-voice');
      box.appendChild(row);
      if (value.indexOf('win:') !== 0 && s.pack && s.pack.ids.indexOf(value) < 0) {
        box.appendChild(el(doc, 'p', 'rs-note ae-needs-pack', T.needsPack)).id = 'ae-voice-' + lang + '-note';
      }
      return box;
    }

    function build(box, api) {
      var doc = box.ownerDocument;
      s.redraw = env.holder(box, 'ae-voices', function (holder) {
        var head = el(doc, 'div', 'rs-line');
        head.appendChild(el(doc, 'span', 'rs-grow', T.title));
        head.appendChild(el(doc, 'span', 'aes-pill', pill(s.pack))).id = 'ae-pack-pill';
        holder.appendChild(head);
        var busy = !!(s.pack && s.pack.busy);
        var acts = el(doc, 'div', 'rs-line');
        acts.appendChild(button(doc, 'ae-voices-get', 'Get the voices', get, busy));
        acts.appendChild(button(doc, 'ae-voices-remove', 'Remove the voices', remove, busy || !s.pack || !s.pack.ids.length));
        holder.appendChild(acts);
        if (s.msg) holder.appendChild(el(doc, 'p', 'ae-msg', s.msg)).id = 'ae-voices-msg';
        holder.appendChild(voiceRow(doc, api, 'es', 'Voice in Spanish'));
        holder.appendChild(voiceRow(doc, api, 'en', 'Voice in English'));
        api.choiceRow(holder, 'ae', 'style', 'Style (system voice)', Features.CHOICES.style.map(function (c) { return [c[0], c[2]]; }));
        holder.appendChild(button(doc, 'ae-preview', 'Preview', preview));
        if (s.previewMsg) holder.appendChild(el(doc, 'p', 'ae-msg', s.previewMsg)).id = 'ae-preview-msg';
        holder.appendChild(el(doc, 'p', 'rs-note', T.credits));
        if (s.missing.length) {
          var hint = el(doc, 'p', 'rs-note ae-speech-hint');
          hint.id = 'ae-speech-hint';
          hint.appendChild(el(doc, 'span', '', T.cannotListen));
          var langs = el(doc, 'span', 'ae-langs', s.missing.map(function (l) { return LANG_NAMES[l]; }).join(', '));
          langs.setAttribute('data-noi18n', '');
          hint.appendChild(langs);
          holder.appendChild(hint);
          holder.appendChild(el(doc, 'p', 'rs-note', T.addLanguage));
        }
      });
    }

    function start() {
      read();
      speechCheck();
    }

    function stop() {
      s.stopped = true;
      if (s.timer !== null) env.clearTimeout(s.timer);
    }

    return { build: build, start: start, stop: stop, state: s };
  }

  var AskEngineerSettingsVoices = {
    create: create, packOf: packOf, pill: pill, chosen: chosen, pick: pick, missingLangs: missingLangs,
    previewText: previewText, TEXT: T, VOICE_ERRORS: VOICE_ERRORS, BUSY_POLL_MS: BUSY_POLL_MS
  };

  root.AskEngineerSettingsVoices = AskEngineerSettingsVoices;
  if (typeof module === 'object' && module.exports) module.exports = AskEngineerSettingsVoices;
})(typeof window !== 'undefined' ? window : globalThis);
