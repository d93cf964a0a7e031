// Ask the Engineer's settings page on the shared settings page. It first asks the core's
// engineer tool whether the Engineer is on: off, the page is only the off card, whose
// switch turns it on and reloads the page; on, the shared page with the Engineer's own
// blocks (the switch, language and talk, audio, voices, the set questions, the Ask key,
// the optional cloud and the cost notes) and a preview of the sample answer in the app's
// language. Tool ops go through the shell's `engineer_call`; live audio to the core's
// engine routes.
(function (root) {
  'use strict';

  var Features = root.AskEngineerFeatures || require('./ask_engineer_features.js');
  var Session = root.AskEngineerSession || require('./ask_engineer_session.js');
  var Render = root.AskEngineerRender || require('./ask_engineer_render.js');
  var Grammar = root.AskEngineerGrammar || require('./ask_engineer_grammar.js');
  var Run = root.AskEngineerRun || require('./ask_engineer_run.js');
  var Audio = root.AskEngineerSettingsAudio || require('./ask_engineer_settings_audio.js');
  var Voices = root.AskEngineerSettingsVoices || require('./ask_engineer_settings_voices.js');
  var Cloud = root.AskEngineerSettingsCloud || require('./ask_engineer_settings_cloud.js');
  var KeyBox = root.OmbrikKeyBox || require('../settings/keys_ui.js');
  var Preview = root.OmbrikSettingsPreview || require('../settings/settings_preview.js');

  var T = {
    offTitle: 'The Engineer is off',
    offNote: 'Off = completely off: no microphone, no listening, no Ask key, no voice, no cloud, nothing running.',
    power: 'Ask the Engineer: On / Off',
    engineer: 'A free offline base: automatic calls, set questions and voices, all on this PC with no internet. Cloud AI ' +
      'is an option, off by default.',
    talk: 'Hold to talk: keep the Ask key (or wheel button) down while you speak; let go to send. A quick tap still ' +
      'works as press to talk.',
    questions: 'These are the questions you can ask offline, in Spanish or English. Press the Ask key, then say one of ' +
      'them. A pit command is said back first and is only applied after you answer yes.',
    key: 'No key is set until you choose one. Press it once and ask: it listens until you finish the question. Your ' +
      'other keys are not changed.',
    builtinOnly: 'Built-in only is on: "Free questions to the cloud" is ignored.',
    notSwitched: 'The switch did not change. Try again in a moment.'
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function parsed(raw) {
    if (isObj(raw)) return raw;
    try {
      var v = JSON.parse(raw);
      return isObj(v) ? v : {};
    } catch (e) {
      return {};
    }
  }

  function langOf(theme) { return isObj(theme) && theme.language === 'es' ? 'es' : 'en'; }

  // What the page talks to. `m`: invoke (else the page's bridge), fetch, timers
  // ({setTimeout, clearTimeout}) for the page's own loops, reload.
  function makeEnv(m) {
    var win = m.window || root;
    var timers = isObj(m.timers) ? m.timers : {};
    var invoke = m.invoke || function (name, args) {
      var b = win.OmbrikBridge;
      return b && typeof b.invoke === 'function' ? b.invoke(name, args) : Promise.reject(new Error('no bridge'));
    };
    var fetcher = m.fetch || function (url, opts) { return win.fetch(url, opts); };
    var env = {
      invoke: invoke, api: null,
      setTimeout: timers.setTimeout || function (fn, ms) { return win.setTimeout(fn, ms); },
      clearTimeout: timers.clearTimeout || function (id) { win.clearTimeout(id); },
      reload: m.reload || function () { win.location.reload(); }
    };
    // The core's engineer tool, through the shell; a failed call is an empty answer.
    env.tool = function (op, args) {
      return Promise.resolve().then(function () {
        return invoke('engineer_call', { op: op, args: JSON.stringify(args || {}) });
      }).then(parsed, function () { return {}; });
    };
    // The core's engine: an uncached GET on the port of `core`; null when nothing answers.
    env.engine = function (op, params) {
      return Promise.resolve().then(function () { return invoke('read_section', { name: 'core' }); }).then(function (raw) {
        return fetcher(Run.engineUrl(parsed(raw).port, op, params), { cache: 'no-store' });
      }).then(function (res) { return res && res.ok ? res.json() : null; }).then(function (v) {
        return isObj(v) ? v : null;
      }, function () { return null; });
    };
    env.el = el;
    env.button = button;
    env.holder = holder;
    // The radio check in the language spoken now (the setting, else the app's).
    env.radio = function () {
      var cur = env.api ? env.api.cur() : Features.normalize({});
      var lang = cur.language === 'es' || cur.language === 'en' ? cur.language : langOf(env.api ? env.api.theme() : {});
      var voice = lang === 'es' ? cur.voice_es : cur.voice_en;
      return { text: Session.TEXT.radio[lang === 'es' ? 0 : 1], lang: Features.accentFor(cur, lang), style: cur.style,
        voice: voice === 'win' ? '' : voice, device: cur.audio_out };
    };
    return env;
  }

  // The page's element makers, shared by its blocks.
  function el(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function button(doc, id, text, fn, disabled) {
    var b = el(doc, 'button', '', text);
    b.type = 'button';
    b.id = id;
    b.disabled = !!disabled;
    b.addEventListener('click', fn);
    return b;
  }

  // A block of its own inside a section, drawn by `draw(holder)` now and again, in place,
  // by the function answered, while it is on the page.
  function holder(box, id, draw) {
    // Its own class: the overlay's look, loaded for the preview, names its parts ae-*.
    var h = el(box.ownerDocument, 'div', 'aes-block');
    h.id = id;
    box.appendChild(h);
    draw(h);
    return function () {
      if (h.isConnected === false) return;
      h.textContent = '';
      draw(h);
    };
  }

  // The switch: a change calls `flag-set`; the page reloads once the tool answers ok and a
  // following `flag` reads as wanted. Otherwise the box goes back.
  function powerBox(doc, env, on) {
    var label = el(doc, 'label', 'rs-check');
    var box = el(doc, 'input');
    box.type = 'checkbox';
    box.id = 'ae-power';
    box.checked = on;
    label.appendChild(box);
    label.appendChild(el(doc, 'span', '', T.power));
    var msg = el(doc, 'p', 'ae-msg');
    msg.id = 'ae-power-msg';
    box.addEventListener('change', function () {
      var want = box.checked;
      box.disabled = true;
      env.tool('flag-set', { on: want }).then(function (a) {
        return a.ok === true ? env.tool('flag', {}) : null;
      }).then(function (f) {
        if (f && f.on === want) {
          env.reload();
          return;
        }
        box.checked = !want;
        box.disabled = false;
        msg.textContent = T.notSwitched;
      });
    });
    var wrap = el(doc, 'div', 'ae-power');
    wrap.appendChild(label);
    wrap.appendChild(el(doc, 'p', 'rs-note', T.offNote));
    wrap.appendChild(msg);
    return wrap;
  }

  function offCard(doc, host, env) {
    host.textContent = '';
    var card = el(doc, 'section', 'rs-section ae-off');
    card.id = 'ae-off';
    card.appendChild(el(doc, 'h3', '', T.offTitle));
    card.appendChild(powerBox(doc, env, false));
    host.appendChild(card);
  }

  // The set questions, as the grammar lists them: both languages of each section, topic
  // and phrase, written as they are.
  function questionList(box) {
    var doc = box.ownerDocument;
    var list = el(doc, 'div', 'ae-questions');
    list.id = 'ae-questions';
    list.setAttribute('data-noi18n', '');
    Grammar.list().forEach(function (s) {
      list.appendChild(el(doc, 'h4', 'ae-q-section', s.es + ' / ' + s.en));
      s.topics.forEach(function (t) {
        var item = el(doc, 'div', 'ae-q-topic');
        item.setAttribute('data-topic', t.id);
        item.appendChild(el(doc, 'div', 'ae-q-name', t.es + ' / ' + t.en));
        item.appendChild(el(doc, 'div', 'ae-q-phrases', t.phrases.es.concat(t.phrases.en).join(' \u00b7 ')));
        list.appendChild(item);
      });
    });
    box.appendChild(list);
  }

  function english(key) { return Features.CHOICES[key].map(function (c) { return [c[0], c[2]]; }); }

  function config(env, parts) {
    var preview = Preview.panelParts({
      hash: Session.hash,
      build: function (raw, theme, opts) { return Session.build(raw, theme, Object.assign({}, opts, { lang: langOf(theme) })); }
    }, Render);
    return {
      features: Features, session: preview.session, renderer: preview.renderer, name: 'ask_engineer', title: 'Ask the Engineer',
      gridLayout: false, tabs: [['general', 'General'], ['colors', 'Colors']],
      general: [{
        title: 'On / Off',
        build: function (box) { box.appendChild(powerBox(box.ownerDocument, env, true)); }
      }, {
        title: 'Engineer', note: T.engineer,
        build: function (box, api) {
          api.choiceRow(box, 'ae', 'language', 'Language', english('language'));
          api.choiceRow(box, 'ae', 'talk_mode', 'Talk mode', english('talk_mode'));
          box.appendChild(el(box.ownerDocument, 'p', 'rs-note', T.talk));
          api.choiceRow(box, 'ae', 'cadence', 'Cadence (automatic calls)', english('cadence'));
        }
      }, {
        title: 'Audio: input and output', build: parts.audio.build
      }, {
        title: 'Voice pack', build: parts.voices.build
      }, {
        title: 'Set questions', note: T.questions, build: questionList
      }, {
        title: 'Ask key',
        build: function (box, api) {
          KeyBox.section(box, api, [{ label: 'Key: ask the engineer', id: 'ae-askkey', action: 'ask_engineer' }], T.key);
        }
      }, {
        title: 'Optional cloud', note: Cloud.TEXT.note, build: parts.cloud.build
      }, {
        title: 'Cost', build: parts.cloud.costBuild
      }],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'voice', name: 'Voice', group: 'voice', open: true },
        { id: 'cloud', name: 'Optional cloud', group: 'cloud', open: true, build: function (box, api) {
          if (api.cur().features.builtin_only) box.appendChild(el(box.ownerDocument, 'p', 'rs-note', T.builtinOnly)).id = 'ae-builtin-hint';
        } },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ]
    };
  }

  // more: the shared page's options (a test's bridge, timers of the shared page), and for
  // this page's own calls and loops: invoke, fetch, timers, reload, window.
  function mount(page, more) {
    var m = isObj(more) ? more : {};
    var env = makeEnv(m);
    var win = m.window || root;
    var doc = m.document || win.document;
    var out = { ready: null, page: null, off: false, parts: null, env: env, stopped: false };
    var parts = null;
    out.stop = function () {
      out.stopped = true;
      if (parts) Object.keys(parts).forEach(function (k) { parts[k].stop(); });
      if (out.page) out.page.stop();
    };
    function offState() {
      out.off = true;
      var host = doc.getElementById(m.rootId || 'rel-settings');
      if (!host) {
        host = doc.createElement('div');
        host.id = m.rootId || 'rel-settings';
        doc.body.appendChild(host);
      }
      offCard(doc, host, env);
      var Tabs = root.OmbrikTabs;
      if (Tabs && typeof Tabs.mount === 'function' && m.tabBar !== false) {
        Tabs.mount({ current: 'ask_engineer', invoke: m.invoke, document: doc, window: win });
      }
      // Settings changed elsewhere: the switch may be on now.
      win[m.uiName || 'SettingsUI'] = {
        reload: function () { return env.tool('flag', {}).then(function (a) { if (a.on === true) env.reload(); }); },
        pollTheme: function () { return Promise.resolve(false); }
      };
      return out;
    }
    out.ready = env.tool('flag', {}).then(function (a) {
      if (out.stopped) return out;
      if (a.on !== true) return offState();
      parts = { audio: Audio.create(env), voices: Voices.create(env), cloud: Cloud.create(env) };
      out.parts = parts;
      out.page = page.mount(Object.assign(config(env, parts), m));
      env.api = out.page;
      return out.page.ready.then(function () {
        if (!out.stopped) Object.keys(parts).forEach(function (k) { parts[k].start(); });
        return out;
      });
    });
    return out;
  }

  var AskEngineerSettings = { config: config, mount: mount, TEXT: T };

  root.AskEngineerSettings = AskEngineerSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = AskEngineerSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'ask_engineer_settings') {
    AskEngineerSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
