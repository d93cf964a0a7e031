// English and Spanish for every page without a reload and without changes to the page
// code: the pages are written in English, and this module translates what they show
// (text nodes, a few attributes, whole-text writes as they happen), watches the page for
// new text, and keeps the English it replaced so switching back restores it. The
// catalogue is keyed by the English text.
(function (root) {
  'use strict';

  var Changes = root.OmbrikChanges || require('./changes.js');

  var LANGS = ['en', 'es'];
  var CACHE_MAX = 5000;
  var POLL_MS = 2000;  // without the process's change signal
  var ATTRS = ['title', 'placeholder', 'aria-label', 'alt'];
  var SKIP_TAGS = { SCRIPT: true, STYLE: true, TEXTAREA: true, CODE: true };
  var SKIP_SEL = '[data-noi18n],script,style,textarea,code';
  var UNITS = ['km', 'h', 'mph', 'kph', 'm', 's', 'ms', 'L', 'l', 'gal', 'kg', 'lb', 'psi', 'kPa', 'bar', 'x', 'k', 'V',
    '\u00b0C', '\u00b0F', 'C', 'F', 'rpm', 'kW', 'hp', 'Nm', 'iR', 'SOF', 'P2P', 'PIT', 'OUT', 'TOW', 'DNF', 'DQ'];
  var UNIT_RE = /^(?:P\d*|S\d+|Avg\d+)$/;
  var SINGLE_RE = /^[A-Za-z\u00C0-\u00D6\u00D8-\u00F6\u00F8-\u024F'-]*[A-Za-z\u00C0-\u00D6\u00D8-\u00F6\u00F8-\u024F][A-Za-z\u00C0-\u00D6\u00D8-\u00F6\u00F8-\u024F'-]*$/;
  var WORD_RE = /[\p{L}\p{N}']+(?:-[\p{L}\p{N}']+)*/gu;
  var LETTER_RE = /\p{L}/u;
  var CTX_RE = /^[a-z]+\|/;

  // The module's own address, for the catalogue beside it (read, never changed).
  var SCRIPT_SRC = typeof document !== 'undefined' && document.currentScript ? document.currentScript.src : null;

  function has(o, k) { return Object.prototype.hasOwnProperty.call(o, k); }
  function escapeRe(s) { return s.replace(/[.*+?^${}()|[\]\\\/]/g, '\\$&'); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function worthText(s) { return /[A-Za-z]{2}/.test(s) || /^\s*[A-Z]\s*$/.test(s); }
  function splitSpace(s) { return /^(\s*)([\s\S]*?)(\s*)$/.exec(s); }

  // The run of word characters starting at `at`, or the one character there.
  var RUN_RE = /[\p{L}\p{N}']+/uy;
  function leadOf(s, at) {
    RUN_RE.lastIndex = at;
    var m = RUN_RE.exec(s);
    return m ? m[0] : s.charAt(at);
  }

  function create() {
    var lang = 'en';
    var dict = null;
    var ctxForms = {};
    var patterns = [];
    var multi = new Map();
    var singles = {};
    var values = new Set();
    var cache = new Map();
    var listeners = [];
    var textRec = new WeakMap();
    var attrRec = new WeakMap();
    var env = null;
    var observer = null;
    var catalogue = null;
    var chain = Promise.resolve('en');

    // ---- the dictionary ----

    function setDict(obj) {
      dict = {};
      ctxForms = {};
      patterns = [];
      singles = {};
      values = new Set();
      multi = new Map();
      var src = obj && typeof obj === 'object' ? obj : {};
      Object.keys(src).forEach(function (key) {
        var v = src[key];
        // A key kept as it is (a value equal to it) is a translation too: its words are not
        // put in Spanish one by one ("Top 10" stays, never "Arriba 10").
        if (typeof v !== 'string' || v === '') return;
        if (CTX_RE.test(key)) { ctxForms[key] = v; return; }
        dict[key] = v;
        values.add(v);
        if (key.indexOf('{}') >= 0) {
          var parts = key.split('{}');
          patterns.push({
            re: new RegExp('^' + parts.map(escapeRe).join('([\\s\\S]+?)') + '$'), value: v, lit: parts.join('').length,
            head: parts[0], tail: parts[parts.length - 1]
          });
        } else if (SINGLE_RE.test(key)) {
          singles[key] = v;
        } else if (/[A-Za-z]{2}/.test(key) && key.trim().length >= 3) {
          var lead = leadOf(key, 0);
          if (!multi.has(lead)) multi.set(lead, []);
          multi.get(lead).push(key);
        }
      });
      patterns.sort(function (a, b) { return b.lit - a.lit; });
      multi.forEach(function (list) { list.sort(function (a, b) { return b.length - a.length; }); });
      cache.clear();
    }

    // ---- t ----

    function isKeepWord(w) {
      return has(singles, w) || UNITS.indexOf(w) >= 0 || UNIT_RE.test(w) || values.has(w) || /[0-9]/.test(w);
    }

    // The longest multi-word key that starts at `at` on a word edge. Keys are filed by
    // their leading run of word characters (or their first character), so only the few
    // that begin like the text there are tried.
    function multiAt(core, at) {
      var c = core.charAt(at);
      if (LETTER_RE.test(c) && at > 0 && LETTER_RE.test(core.charAt(at - 1))) return null;
      var list = multi.get(leadOf(core, at));
      if (!list) return null;
      for (var i = 0; i < list.length; i++) {
        var k = list[i];
        if (!core.startsWith(k, at)) continue;
        var end = at + k.length;
        if (end < core.length && LETTER_RE.test(k.charAt(k.length - 1)) && LETTER_RE.test(core.charAt(end))) continue;
        return k;
      }
      return null;
    }

    function translate(text) {
      var m = splitSpace(text);
      var lead = m[1], core = m[2], trail = m[3];
      if (!core) return text;
      if (has(dict, core)) return lead + dict[core] + trail;
      for (var i = 0; i < patterns.length; i++) {
        var pt = patterns[i];
        // The literal ends are checked first: most patterns fail there, cheaply.
        if (!core.startsWith(pt.head) || !core.endsWith(pt.tail)) continue;
        var mm = pt.re.exec(core);
        if (!mm) continue;
        var n = 0;
        // A part that is the whole text (a key of only a placeholder) is not translated
        // again, or it would never end.
        return lead + pt.value.replace(/\{\}/g, function () {
          n++;
          if (n >= mm.length) return '';
          return mm[n] === core ? mm[n] : t(mm[n]);
        }) + trail;
      }
      // Multi-word keys on word edges first; the words left are translated one by one
      // only when every one of them is known, so a text with a name in it stays English.
      var segs = [];
      var last = 0;
      for (var at = 0; at < core.length && multi.size;) {
        var key = multiAt(core, at);
        if (!key) { at++; continue; }
        if (at > last) segs.push({ s: core.slice(last, at), done: false });
        segs.push({ s: dict[key], done: true });
        last = at = at + key.length;
      }
      if (last < core.length) segs.push({ s: core.slice(last), done: false });
      var words = [];
      segs.forEach(function (g) {
        if (g.done) return;
        (g.s.match(WORD_RE) || []).forEach(function (w) { if (LETTER_RE.test(w)) words.push(w); });
      });
      var anySingle = words.some(function (w) { return has(singles, w); });
      if (anySingle && words.every(isKeepWord)) {
        segs.forEach(function (g) {
          if (g.done) return;
          g.s = g.s.replace(WORD_RE, function (w) { return has(singles, w) ? singles[w] : w; });
        });
      }
      return lead + segs.map(function (g) { return g.s; }).join('') + trail;
    }

    function t(text) {
      if (lang === 'en' || !dict || typeof text !== 'string') return text;
      var hit = cache.get(text);
      if (hit !== undefined) return hit;
      var out = translate(text);
      if (cache.size >= CACHE_MAX) cache.clear();
      cache.set(text, out);
      return out;
    }

    function shownFor(en, el) {
      var ctx = el && el.getAttribute ? el.getAttribute('data-i18n-ctx') : null;
      if (ctx) {
        var m = splitSpace(en);
        var key = ctx + '|' + m[2];
        if (has(ctxForms, key)) return m[1] + ctxForms[key] + m[3];
      }
      return t(en);
    }

    // ---- the page ----

    function skippedEl(el) {
      return !el || el.nodeType !== 1 || (typeof el.closest === 'function' && el.closest(SKIP_SEL) !== null);
    }

    function textNode(node) {
      var parent = node.parentNode;
      if (!parent || skippedEl(parent)) return;
      var cur = node.data;
      var rec = textRec.get(node);
      var en = rec && cur === rec.shown ? rec.en : cur;
      var shown = worthText(en) ? shownFor(en, parent) : en;
      if (shown !== en) textRec.set(node, { en: en, shown: shown });
      else if (rec) textRec.delete(node);
      if (cur !== shown) node.data = shown;
    }

    function attr(el, name) {
      var cur = el.getAttribute(name);
      if (cur === null) return;
      var recs = attrRec.get(el);
      var rec = recs && recs[name];
      var en = rec && cur === rec.shown ? rec.en : cur;
      var shown = /[A-Za-z]{2}/.test(en) ? t(en) : en;
      if (shown !== en) {
        if (!recs) { recs = {}; attrRec.set(el, recs); }
        recs[name] = { en: en, shown: shown };
      } else if (rec) {
        delete recs[name];
      }
      if (cur !== shown) el.setAttribute(name, shown);
    }

    function walk(node) {
      if (node.nodeType === 3) { textNode(node); return; }
      if (node.nodeType !== 1 && node.nodeType !== 9 && node.nodeType !== 11) return;
      if (node.nodeType === 1) {
        if (SKIP_TAGS[node.tagName] || node.hasAttribute('data-noi18n')) return;
        for (var a = 0; a < ATTRS.length; a++) if (node.hasAttribute(ATTRS[a])) attr(node, ATTRS[a]);
      }
      for (var c = node.firstChild; c; c = c.nextSibling) walk(c);
    }

    function translateTree(node) {
      if (!node) return;
      var parent = node.parentNode;
      if (node.nodeType === 1 && parent && parent.nodeType === 1 && skippedEl(parent)) return;
      walk(node);
    }

    function restoreTree(node) {
      if (node.nodeType === 3) {
        var rec = textRec.get(node);
        if (rec) {
          if (node.data === rec.shown) node.data = rec.en;
          textRec.delete(node);
        }
        return;
      }
      if (node.nodeType === 1) {
        var recs = attrRec.get(node);
        if (recs) {
          Object.keys(recs).forEach(function (name) {
            if (node.getAttribute(name) === recs[name].shown) node.setAttribute(name, recs[name].en);
          });
          attrRec.delete(node);
        }
      }
      for (var c = node.firstChild; c; c = c.nextSibling) restoreTree(c);
    }

    function onMutations(records) {
      if (lang === 'en') return;
      for (var i = 0; i < records.length; i++) {
        var r = records[i];
        if (r.type === 'childList') {
          for (var j = 0; j < r.addedNodes.length; j++) translateTree(r.addedNodes[j]);
        } else if (r.type === 'characterData') {
          textNode(r.target);
        } else if (r.type === 'attributes') {
          if (r.attributeName === 'data-noi18n') {
            if (r.target.hasAttribute('data-noi18n')) restoreTree(r.target);
            else translateTree(r.target);
          } else if (!skippedEl(r.target)) {
            attr(r.target, r.attributeName);
          }
        }
      }
    }

    function observe(on) {
      var win = env && env.window;
      if (!on) {
        if (observer) observer.disconnect();
        observer = null;
        return;
      }
      if (observer || !win || typeof win.MutationObserver !== 'function') return;
      observer = new win.MutationObserver(onMutations);
      observer.observe(env.document.documentElement, {
        childList: true, subtree: true, characterData: true, attributes: true,
        attributeFilter: ATTRS.concat(['data-noi18n'])
      });
    }

    // Whole-text writes by page code are translated before they are set, so a page that
    // measures its text right after drawing measures what is shown.
    function onWrite(el, v, set) {
      if (lang === 'en' || el.nodeType !== 1 || typeof v !== 'string' || !worthText(v) || skippedEl(el)) {
        set.call(el, v);
        return;
      }
      var shown = shownFor(v, el);
      set.call(el, shown);
      var first = el.firstChild;
      if (shown !== v && first && first.nodeType === 3 && first.data === shown) textRec.set(first, { en: v, shown: shown });
    }

    function intercept(win) {
      if (!win || !win.Node) return;
      // The setters are replaced once per window; they hand each write to the module
      // started last there.
      if (win.__ombrikI18nWrites) { win.__ombrikI18nWrites.hook = onWrite; return; }
      var hub = { hook: onWrite };
      win.__ombrikI18nWrites = hub;
      [[win.Node.prototype, 'textContent'], [win.HTMLElement && win.HTMLElement.prototype, 'innerText']].forEach(function (p) {
        var proto = p[0];
        var d = proto && Object.getOwnPropertyDescriptor(proto, p[1]);
        if (!d || !d.set || !d.configurable) return;
        Object.defineProperty(proto, p[1], {
          configurable: true, enumerable: d.enumerable, get: d.get,
          set: function (v) { hub.hook(this, v, d.set); }
        });
      });
    }

    // ---- the language ----

    // The catalogue sits in ui/i18n/, beside this script's folder; without the script's
    // address, the page's own (pages live at the root of ui/).
    function catalogueUrl() {
      var script = (env && env.base) || SCRIPT_SRC;
      if (script) return new URL('../i18n/es.json', script).href;
      return new URL('i18n/es.json', (env && env.document && env.document.baseURI) || '').href;
    }

    function getText(url, noCache) {
      return new Promise(function (resolve, reject) {
        var win = env && env.window;
        if (!win || typeof win.XMLHttpRequest !== 'function') { reject(new Error('no XMLHttpRequest')); return; }
        var x = new win.XMLHttpRequest();
        x.open('GET', url);
        if (noCache) x.setRequestHeader('Cache-Control', 'no-cache');
        x.onload = function () {
          // Our own scheme answers with status 0 in some engines; an empty body is a failure.
          if ((x.status === 200 || x.status === 0) && x.responseText) resolve(x.responseText);
          else reject(new Error('status ' + x.status));
        };
        x.onerror = function () { reject(new Error('network')); };
        x.send();
      });
    }

    function loadSpanish() {
      if (dict) return Promise.resolve();
      if (!catalogue) {
        catalogue = Promise.resolve().then(function () {
          return getText(catalogueUrl(), false);
        }).then(function (text) {
          var obj = JSON.parse(text);
          if (!obj || typeof obj !== 'object' || Array.isArray(obj)) throw new Error('not a catalogue');
          setDict(obj);
        });
        catalogue.catch(function () { catalogue = null; });
      }
      return catalogue;
    }

    function pageRoot() {
      return env && env.document ? env.document.documentElement : null;
    }

    function switchTo(code) {
      var c = LANGS.indexOf(code) >= 0 ? code : 'en';
      if (c === lang) return Promise.resolve(lang);
      var ready = c === 'es' ? loadSpanish() : Promise.resolve();
      return ready.then(function () {
        lang = c;
        cache.clear();
        var rootEl = pageRoot();
        if (rootEl) {
          rootEl.setAttribute('lang', c);
          if (c === 'en') { observe(false); restoreTree(rootEl); } else { walk(rootEl); observe(true); }
        }
        listeners.slice().forEach(function (fn) { try { fn(c); } catch (e) { /* a listener's fault is its own */ } });
        return lang;
      }, function () {
        return lang; // never a half-translated page: the language stays
      });
    }

    function setLang(code) {
      chain = chain.then(function () { return switchTo(code); });
      return chain;
    }

    function apply(node) {
      if (lang !== 'en' && node) translateTree(node);
    }

    function onChange(fn) {
      if (typeof fn === 'function') listeners.push(fn);
    }

    // ---- polling ----

    function parseTheme(raw) {
      var v = typeof raw === 'string' ? JSON.parse(raw) : raw;
      if (!v || typeof v !== 'object') throw new Error('not a section');
      return v;
    }

    // Starts the page's translation. `e`: window, document, and optionally invoke (else
    // the page bridge's), base (the address the catalogue is found beside), location
    // (else the window's), setInterval / clearInterval (else the window's), changes (the
    // page's change receiver) or onChange (the process's change signal), else the page's
    // own receiver: the language is then read on a "settings" signal, with the theme read
    // the page's other modules share, and on no timer. Answers a function that stops
    // the polling.
    function start(e) {
      env = e || {};
      var win = env.window;
      var doc = env.document;
      if (!win || !doc) return function () {};
      intercept(win);
      var bridge = win.OmbrikBridge;
      var invoke = typeof env.invoke === 'function' ? env.invoke
        : (bridge && typeof bridge.invoke === 'function' ? function (n, a) { return bridge.invoke(n, a); } : null);
      var loc = env.location || win.location || {};
      if (doc.readyState === 'loading' && typeof doc.addEventListener === 'function') {
        doc.addEventListener('DOMContentLoaded', function () { apply(doc.documentElement); });
      }
      var forced = null;
      try { forced = new URLSearchParams(loc.search || '').get('lang'); } catch (err) { forced = null; }
      if (forced === 'en' || forced === 'es') {
        setLang(forced);
        return function () {};
      }
      var overlay = !!(win.__OMBRIK && invoke);
      var http = /^https?:$/.test(loc.protocol || '');
      if (!invoke && !http) return function () {};
      var lastStamp;
      var busy = false;

      // The change signal: the page's receiver, one over the signal handed in, else the
      // window's own (when the page asks through its bridge).
      var changes = env.changes ||
        (typeof env.onChange === 'function' ? (invoke ? Changes.create({ onChange: env.onChange, invoke: invoke }) : null)
          : !env.invoke ? Changes.of(win) : null);
      var signalled = !!(changes && invoke);

      function readTheme() {
        if (signalled) return Promise.resolve(changes.section('theme')).then(parseTheme);
        if (invoke) return Promise.resolve(invoke('read_section', { name: 'theme' })).then(parseTheme);
        return getText('/ombrik/section/theme', true).then(parseTheme);
      }

      // `known`: the stamp a signal brought. An overlay without the signal asks it on its
      // timer and reads the theme only when it moved.
      function poll(known) {
        var gate = isNum(known) ? Promise.resolve(known)
          : overlay && !signalled
            ? Promise.resolve().then(function () { return invoke('settings_stamp', {}); }).then(function (v) { return v; }, function () { return null; })
            : Promise.resolve(null);
        return gate.then(function (stamp) {
          if (isNum(stamp) && stamp === lastStamp) return null;
          return readTheme().then(function (theme) {
            var want = LANGS.indexOf(theme.language) >= 0 ? theme.language : 'en';
            return setLang(want).then(function (got) {
              // A stamp counts as seen only once its language is in force, so a catalogue
              // that failed to load is tried again on the next poll.
              if (got === want && isNum(stamp)) lastStamp = stamp;
            });
          });
        }).catch(function () { /* a failed read changes nothing */ });
      }

      // With the signal the language is read when the settings change, through the
      // receiver (one read at a time, the theme shared with the page's other readers), on
      // no timer; without it on the page's timer, one poll at a time.
      if (signalled) {
        var followed = changes.follow('settings', function (topic, stamp) { return poll(stamp); });
        followed.run();
        return function stop() { followed.stop(); };
      }
      function tick() {
        if (busy) return;
        busy = true;
        poll().then(function () { busy = false; });
      }
      tick();
      var setI = typeof env.setInterval === 'function' ? env.setInterval : function (f, ms) { return win.setInterval(f, ms); };
      var clearI = typeof env.clearInterval === 'function' ? env.clearInterval : function (id) { win.clearInterval(id); };
      var timer = setI(tick, POLL_MS);
      return function stop() { clearI(timer); };
    }

    return {
      LANGS: LANGS, t: t, lang: function () { return lang; }, setLang: setLang, apply: apply, onChange: onChange,
      setDict: setDict, start: start, create: create
    };
  }

  var OmbrikI18n = create();
  root.OmbrikI18n = OmbrikI18n;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikI18n;
})(typeof window !== 'undefined' ? window : globalThis);
