// The Engineer settings page's optional cloud: the provider, the cloud key (sent to the
// core's engineer tool and emptied from its box at once; never saved in the settings),
// its test, the AI status with today's count, the model and the daily limit; the cost
// block; and the AI note that pops up once, the first time a key is saved on this PC.
(function (root) {
  'use strict';

  var Features = root.AskEngineerFeatures || require('./ask_engineer_features.js');
  var Session = root.AskEngineerSession || require('./ask_engineer_session.js');

  var T = {
    note: 'Off by default. Only a question that is not a set question is sent, to your own provider with your own key. ' +
      'Free-form speech needs the provider\'s speech-to-text.',
    saved: 'Key saved on this PC.',
    notKey: 'That does not look like a key.',
    connected: 'Connected.',
    cleared: 'Key removed from this PC.',
    notCleared: 'The key could not be removed right now. Try again in a moment.',
    noKey: 'No key saved on this PC.',
    models: 'Gemini Flash-Lite: about 500 free questions a day and 10 a minute. Gemini 3.8 Flash: about 20 a day and 5 a minute.',
    limit: 'Empty = the model\'s own limit. The count is an estimate kept on this PC; it resets at midnight Pacific.'
  };
  var TEST_ERRORS = {
    key: 'The provider did not accept the key.',
    rate: 'The provider says: too many requests. Try later.',
    model: 'This model is not available for this key.',
    bad_request: 'The provider refused the request.',
    empty: 'The provider gave no text. Try Test again.',
    blocked: 'The provider blocked the answer.',
    provider: 'The provider returned no answer. Try Test again.',
    busy: 'Key OK - Gemini is busy right now. Try again in a moment.',
    dropped: 'The connection dropped. Try Test again.',
    quota: 'Key OK - today\'s free AI questions are used up. Built-in questions still work. It resets at midnight Pacific.',
    credit: 'Key OK - your Google credit is used up. Built-in questions still work.'
  };
  // Shown as written, in both languages at once.
  var NOTES = {
    ai: ['Las respuestas de la IA pueden ser erróneas o llegar tarde: nunca las uses para decidir algo de seguridad. ' +
      'En el nivel gratuito de Gemini, el proveedor puede usar tus preguntas para entrenar sus modelos.',
    'AI answers can be wrong or late: never use them to decide anything about safety. On the free Gemini tier, the ' +
      'provider may use your questions to train its models.'],
    cost: ['Esta función no cuesta nada por parte de Ombrik. Cualquier cargo o límite de Google o Groq es entre tú y ese ' +
      'proveedor.', 'This feature costs nothing from Ombrik. Any fee or limit of Google or Groq is between you and that ' +
      'provider.']
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function testText(a) {
    if (isObj(a) && a.ok === true) return T.connected;
    return TEST_ERRORS[isObj(a) ? a.error : ''] || TEST_ERRORS.provider;
  }

  // The AI status line: the status in both languages, then today's count against the
  // limit in effect; nothing while the cloud is off.
  function statusLine(st, settings) {
    var ai = isObj(st) ? st.ai_status : null;
    var pair = typeof ai === 'string' && ai !== 'off' && Object.prototype.hasOwnProperty.call(Session.AI, ai) ? Session.AI[ai] : null;
    if (!pair) return '';
    var count = isNum(st.ai_count) ? ' \u00b7 ' + Math.round(st.ai_count) + ' / ' + Features.dailyLimit(settings) : '';
    return pair[1] + ' / ' + pair[0] + count;
  }

  function keyLine(a) {
    if (!isObj(a) || a.has !== true) return null;
    var names = {};
    Features.CHOICES.provider.forEach(function (c) { names[c[0]] = c[2]; });
    return (names[a.provider] || String(a.provider || '')) + ' ' + String(a.masked || '');
  }

  // The block. `env`: engine(op, params), tool(op, args), and the page's el and button.
  function create(env) {
    var el = env.el;
    var button = env.button;

    // Both languages of a note, untranslated.
    function bilingual(doc, pair, id) {
      var box = el(doc, 'div', 'ae-bilingual');
      box.id = id;
      box.setAttribute('data-noi18n', '');
      box.appendChild(el(doc, 'p', 'rs-note', pair[1]));
      box.appendChild(el(doc, 'p', 'rs-note', pair[0]));
      return box;
    }

    var s = { key: null, state: null, msg: '', popup: false, stopped: false, redraw: null, doc: null };

    function changed() { if (typeof s.redraw === 'function') s.redraw(); }

    function refresh() {
      return Promise.all([env.tool('key-status', {}), env.engine('state', {})]).then(function (r) {
        if (s.stopped) return;
        s.key = r[0];
        s.state = r[1];
        changed();
      });
    }

    function pricing() { env.engine('pricing', {}); }

    function closePopup() {
      var p = s.doc && s.doc.getElementById('ae-popup');
      if (p) p.remove();
    }

    // Once per page at most, and only while the core has not had it seen.
    function popup(doc) {
      if (s.popup) return Promise.resolve(false);
      return env.engine('disclaimer', {}).then(function (a) {
        if (s.popup || s.stopped || !isObj(a) || a.seen !== false) return false;
        s.popup = true;
        var back = el(doc, 'div', 'ae-popup');
        back.id = 'ae-popup';
        var box = el(doc, 'div', 'ae-popup-box');
        box.setAttribute('role', 'dialog');
        box.appendChild(bilingual(doc, NOTES.ai, 'ae-popup-note'));
        var row = el(doc, 'div', 'rs-line');
        row.appendChild(button(doc, 'ae-popup-more', 'Learn more', pricing));
        row.appendChild(button(doc, 'ae-popup-ok', 'OK', function () {
          env.engine('disclaimer', { accept: '1' });
          closePopup();
        }));
        box.appendChild(row);
        back.appendChild(box);
        doc.body.appendChild(back);
        return true;
      });
    }

    function saveKey(doc, api, input) {
      var key = input.value;
      // Out of the box as soon as it is sent.
      input.value = '';
      env.tool('key-set', { provider: api.cur().provider, key: key }).then(function (a) {
        s.msg = a.ok === true ? T.saved : T.notKey;
        return refresh().then(function () { if (a.ok === true) return popup(doc); });
      });
    }

    function testKey(api) {
      var model = api.cur().model;
      env.tool('key-test', { model: model }).then(function (a) {
        s.msg = testText(a);
        if (a.ok === true) env.engine('cloud_ok', { model: typeof a.model === 'string' && a.model ? a.model : model });
        return refresh();
      });
    }

    function clearKey() {
      env.tool('key-clear', {}).then(function (a) {
        s.msg = a.ok === true ? T.cleared : T.notCleared;
        return refresh();
      });
    }

    function limitRow(doc, api) {
      var cur = api.cur();
      var row = el(doc, 'div', 'rs-line');
      row.appendChild(el(doc, 'span', 'rs-grow', 'Daily AI limit'));
      var box = el(doc, 'input', 'rs-text');
      box.type = 'number';
      box.id = 'ae-ai-limit';
      box.min = '0';
      box.max = '100000';
      box.step = '1';
      box.placeholder = String(Features.MODEL_LIMITS[cur.model].day);
      box.value = cur.daily_ai_limit > 0 ? String(cur.daily_ai_limit) : '';
      box.addEventListener('change', function () {
        var v = box.value.trim() === '' ? 0 : Number(box.value);
        if (!isFinite(v)) { box.value = cur.daily_ai_limit > 0 ? String(cur.daily_ai_limit) : ''; return; }
        var next = JSON.parse(JSON.stringify(api.cur()));
        next.daily_ai_limit = v;
        api.change(next);
      });
      row.appendChild(box);
      return row;
    }

    function build(box, api) {
      var doc = box.ownerDocument;
      s.doc = doc;
      s.redraw = env.holder(box, 'ae-cloud', function (holder) {
        api.choiceRow(holder, 'ae', 'provider', 'Provider', Features.CHOICES.provider.map(function (c) { return [c[0], c[2]]; }));
        var row = el(doc, 'div', 'rs-line');
        row.appendChild(el(doc, 'span', 'rs-grow', 'Key'));
        var input = el(doc, 'input', 'rs-text');
        input.type = 'password';
        input.id = 'ae-cloud-key';
        input.autocomplete = 'off';
        input.spellcheck = false;
        input.placeholder = 'Paste your key';
        row.appendChild(input);
        row.appendChild(button(doc, 'ae-key-save', 'Save key', function () { saveKey(doc, api, input); }));
        row.appendChild(button(doc, 'ae-key-test', 'Test', function () { testKey(api); }));
        var clear = button(doc, 'ae-key-clear', 'Clear', clearKey);
        clear.setAttribute('data-i18n-ctx', 'keys');
        row.appendChild(clear);
        holder.appendChild(row);
        var line = keyLine(s.key);
        var keyEl = el(doc, 'p', 'ae-key-state', line === null ? T.noKey : line);
        keyEl.id = 'ae-key-state';
        if (line !== null) keyEl.setAttribute('data-noi18n', '');
        holder.appendChild(keyEl);
        if (s.msg) holder.appendChild(el(doc, 'p', 'ae-msg', s.msg)).id = 'ae-cloud-msg';
        var ai = statusLine(s.state, api.cur());
        if (ai) {
          var aiEl = el(doc, 'p', 'ae-ai-status', ai);
          aiEl.id = 'ae-ai-status';
          aiEl.setAttribute('data-noi18n', '');
          holder.appendChild(aiEl);
        }
        api.choiceRow(holder, 'ae', 'model', 'Model', Features.CHOICES.model.map(function (c) { return [c[0], c[2]]; }));
        holder.appendChild(el(doc, 'p', 'rs-note', T.models));
        holder.appendChild(limitRow(doc, api));
        holder.appendChild(el(doc, 'p', 'rs-note', T.limit));
      });
    }

    // The cost block: both notes in both languages and the provider's pricing page.
    function costBuild(box) {
      var doc = box.ownerDocument;
      box.appendChild(bilingual(doc, NOTES.ai, 'ae-ai-note'));
      box.appendChild(bilingual(doc, NOTES.cost, 'ae-cost-note'));
      var more = button(doc, 'ae-pricing', 'Learn more', pricing);
      more.className = 'ae-link';
      box.appendChild(more);
    }

    function start() { refresh(); }

    function stop() {
      s.stopped = true;
      closePopup();
    }

    return { build: build, costBuild: costBuild, start: start, stop: stop, state: s };
  }

  var AskEngineerSettingsCloud = {
    create: create, testText: testText, statusLine: statusLine, keyLine: keyLine, TEXT: T, TEST_ERRORS: TEST_ERRORS,
    NOTES: NOTES
  };

  root.AskEngineerSettingsCloud = AskEngineerSettingsCloud;
  if (typeof module === 'object' && module.exports) module.exports = AskEngineerSettingsCloud;
})(typeof window !== 'undefined' ? window : globalThis);
