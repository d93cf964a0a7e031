// The New view window: sidebar, search, top bar, page area and messages, the poll, and
// the page switching. It reads and writes the same sections as the classic pages,
// through the same commands; its own state is the `newview` section.
//
// Pages are registered, not known here: each module listed in `env.installs` gets
// `install(app)` before the first page is shown and sets `app.pages[id] = { draw(area,
// app), tick(app), leave(app) }` (the app pages by their ids, the overlay pages as
// 'ov:' + name). An overlay page nobody registered still opens: it shows its title and
// the door to its classic page.
(function (root) {
  'use strict';

  var NV = root.OmbrikNewView || require('./newview.js');
  var Changes = root.OmbrikChanges || require('../runtime/changes.js');

  var POLL_MS = 1000;
  var FRAME_LIVE_MS = 1500;  // a feed frame this recent: the core's live status moves
  var NEWVIEW_MS = 15000;
  var THEME_MS = 2000;
  var SAY_MS = 2200;
  var SAY_BAD_MS = 5000;
  var FLASH_MS = 1800;
  var LIST_CLOSE_MS = 120;
  var PAGE_KEY = 'ombrik-newview-page';
  var AUTO_KEY = 'ombrik-newview-auto';
  var FOCUSABLE = 'input, button, select, textarea, [tabindex]';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // Command answers come as JSON text or as values; unreadable text counts as none.
  function parse(raw) {
    if (typeof raw !== 'string') return raw;
    try { return JSON.parse(raw); } catch (e) { return null; }
  }

  function errorText(e) { return String(e && e.message ? e.message : e); }

  // h(tag, { id, cls, text, type, title, value, attrs, on: { event: fn } }, children)
  function maker(doc) {
    return function h(tag, o, kids) {
      var el = doc.createElement(tag);
      var a = o || {};
      if (a.id) el.id = a.id;
      if (a.cls) el.className = a.cls;
      if (a.text !== undefined) el.textContent = String(a.text);
      if (a.type) el.type = a.type;
      if (a.title) el.title = a.title;
      if (a.value !== undefined) el.value = a.value;
      if (a.attrs) Object.keys(a.attrs).forEach(function (k) { el.setAttribute(k, a.attrs[k]); });
      if (a.on) Object.keys(a.on).forEach(function (k) { el.addEventListener(k, a.on[k]); });
      (kids || []).forEach(function (k) {
        if (k === null || k === undefined || k === false) return;
        el.appendChild(typeof k === 'string' ? doc.createTextNode(k) : k);
      });
      return el;
    };
  }

  function storage(win, kind) {
    try { return win[kind] || null; } catch (e) { return null; }
  }
  function getItem(s, k) {
    try { return s ? s.getItem(k) : null; } catch (e) { return null; }
  }
  function setItem(s, k, v) {
    try { if (s) s.setItem(k, v); } catch (e) { /* storage refused: nothing to remember */ }
  }

  function pageDomId(id) { return 'nv-nav-' + String(id).replace(':', '-'); }

  // Starts the window. `env`: invoke, document, window (storage, navigation), host (the
  // element laid out in; the body when absent), setTimeout / clearTimeout / setInterval /
  // clearInterval, feed (a live-feed client; one is made on the core's port when absent),
  // i18n (setLang, t), theme (OmbrikTheme), installs (page modules), load(file) (a
  // script loader answering a promise), navigate(url), changes (the page's change
  // receiver, changes.js: the shell's state, the window's section and the theme are then
  // read when the shell tells of a change, on no timer). Answers a promise of the app, or
  // of null when the window left at once.
  function start(env) {
    var doc = env.document;
    var win = env.window || root;
    var invoke = env.invoke;
    var T = {
      setTimeout: env.setTimeout || win.setTimeout.bind(win), clearTimeout: env.clearTimeout || win.clearTimeout.bind(win),
      setInterval: env.setInterval || win.setInterval.bind(win), clearInterval: env.clearInterval || win.clearInterval.bind(win)
    };
    var local = env.local !== undefined ? env.local : storage(win, 'localStorage');
    var session = env.session !== undefined ? env.session : storage(win, 'sessionStorage');
    var navigate = env.navigate || function (url) { win.location.href = url; };
    var h = maker(doc);
    var host = env.host || doc.body;
    var i18n = env.i18n || null;
    var feed = env.feed || null;
    var current = null;
    var stopped = false;
    var intervals = [];
    var sayTimer = null;
    var planBusy = false;
    var lastEngineer = null;
    var els = {};

    function call(name, args) {
      try {
        return Promise.resolve(invoke(name, args || {})).then(parse);
      } catch (e) {
        return Promise.reject(e);
      }
    }

    function t(s) { return i18n && typeof i18n.t === 'function' ? i18n.t(s) : s; }

    var app = {
      pages: {}, state: null, theme: {}, document: doc, h: h, t: t, invoke: call,
      setTimeout: T.setTimeout, clearTimeout: T.clearTimeout,
      current: function () { return current; },
      planning: function () { return planBusy; }
    };

    // ---- reading and saving ----

    app.read = function (name) {
      return call('read_section', { name: name }).then(function (v) { return isObj(v) ? v : {}; }, function () { return {}; });
    };

    app.save = function (name, keys) {
      return call('save_section', { name: name, json: JSON.stringify(keys) }).then(function (a) {
        if (isObj(a) && a.ok === true) return true;
        app.say(false, 'Not saved: ' + (isObj(a) && a.error ? a.error : 'no answer'));
        return false;
      }, function (e) {
        app.say(false, 'Not saved: ' + errorText(e));
        return false;
      });
    };

    // The saves one after the other; the first failure stops the rest.
    app.saveAll = function (list) {
      return (list || []).reduce(function (p, s) {
        return p.then(function (ok) { return ok ? app.save(s.section, s.body) : false; });
      }, Promise.resolve(true));
    };

    // One plan at a time: a second one while the first runs is dropped (answers false).
    app.plan = function (saves, quiet) {
      if (planBusy) return Promise.resolve(false);
      planBusy = true;
      return app.saveAll(saves).then(function (ok) {
        planBusy = false;
        if (ok && !quiet) app.say(true, 'Saved.');
        return ok;
      });
    };

    // ---- what the poll knows ----

    app.frame = function () {
      try { return feed ? feed.frame() : null; } catch (e) { return null; }
    };
    app.engineerOn = function () {
      return isObj(app.state) && isObj(app.state.engineer) && app.state.engineer.on === true;
    };
    app.overlays = function () { return NV.overlays(app.engineerOn()); };
    app.listed = function (name) {
      return app.overlays().some(function (o) { return o.name === name; });
    };
    app.overlayState = function (name) {
      var list = isObj(app.state) && Array.isArray(app.state.overlays) ? app.state.overlays : [];
      for (var i = 0; i < list.length; i++) if (isObj(list[i]) && list[i].name === name) return list[i];
      return null;
    };
    app.registry = function (name) {
      var o = NV.overlay(name);
      var RF = o ? win[o.features] : null;
      return RF && typeof RF.normalize === 'function' ? RF : null;
    };

    // ---- messages and controls ----

    app.say = function (ok, text) {
      var el = els.msg;
      if (!el) return;
      el.textContent = text;
      el.classList.toggle('bad', !ok);
      el.classList.add('shown');
      if (sayTimer !== null) T.clearTimeout(sayTimer);
      sayTimer = T.setTimeout(function () {
        sayTimer = null;
        el.classList.remove('shown');
        el.textContent = '';
      }, ok ? SAY_MS : SAY_BAD_MS);
    };

    // An on/off switch: a checkbox drawn as a switch; onChange(on) on every user change.
    app.toggle = function (on, onChange, opts) {
      var o = opts || {};
      var input = h('input', { type: 'checkbox', id: o.id, cls: 'nv-switch', attrs: { role: 'switch' } });
      input.checked = on === true;
      if (o.label) input.setAttribute('aria-label', o.label);
      input.addEventListener('change', function () { if (onChange) onChange(input.checked, input); });
      return input;
    };

    app.openCurrent = function (name) {
      return call('open_settings_page', { name: name }).then(function (v) { return v === true; }, function (e) {
        app.say(false, errorText(e));
        return false;
      });
    };

    // ---- page switching ----

    function known(id) {
      if (typeof id !== 'string') return false;
      if (id.indexOf('ov:') === 0) return app.listed(id.slice(3));
      return NV.PAGES.some(function (p) { return p.id === id; }) && isObj(app.pages[id]);
    }

    // The overlay page shown while no page module covers it: its title and its classic page.
    function standIn(name) {
      var o = NV.overlay(name);
      return {
        draw: function (area) {
          area.appendChild(h('h1', { text: o.title }));
          area.appendChild(h('p', { cls: 'nv-lede', text: o.desc + '.' }));
          area.appendChild(h('div', { cls: 'nv-card' }, [
            h('div', { cls: 'nv-row' }, [h('span', { cls: 'nv-grow', text: 'Everything else for this overlay' }),
              h('button', { type: 'button', id: 'nv-classic-' + name, text: 'Open its settings', on: { click: function () {
                call('open_current_settings', { name: name }).then(null, function (e) { app.say(false, errorText(e)); });
              } } })])]));
        }
      };
    }

    function pageOf(id) {
      if (isObj(app.pages[id])) return app.pages[id];
      return id.indexOf('ov:') === 0 ? standIn(id.slice(3)) : null;
    }

    function markSide() {
      if (!els.nav) return;
      Array.prototype.forEach.call(els.nav.querySelectorAll('.nv-nav-item'), function (b) {
        var on = b.getAttribute('data-page') === current;
        b.classList.toggle('current', on);
        if (on) b.setAttribute('aria-current', 'page');
        else b.removeAttribute('aria-current');
      });
    }

    function element(target) {
      if (!target) return null;
      return typeof target === 'string' ? doc.getElementById(target) : target;
    }

    app.flash = function (target) {
      var el = element(target);
      if (!el) return false;
      for (var p = el.parentElement; p; p = p.parentElement) {
        if (p.tagName === 'DETAILS' && !p.open) p.open = true;
      }
      var row = el.closest('.nv-row, label') || el;
      if (row.scrollIntoView) row.scrollIntoView({ block: 'center' });
      row.classList.add('nv-flash');
      T.setTimeout(function () { row.classList.remove('nv-flash'); }, FLASH_MS);
      var focus = el.matches(FOCUSABLE) ? el : el.querySelector(FOCUSABLE);
      if (focus && focus.focus) focus.focus({ preventScroll: true });
      return true;
    };

    app.go = function (id, target) {
      if (!known(id)) id = 'home';
      var old = current !== null ? pageOf(current) : null;
      if (old && typeof old.leave === 'function') {
        try { old.leave(app); } catch (e) { /* a page that fails to leave does not keep the window */ }
      }
      current = id;
      setItem(local, PAGE_KEY, id);
      var area = els.page;
      area.textContent = '';
      area.scrollTop = 0;
      area.setAttribute('data-page', id);
      markSide();
      var page = pageOf(id);
      var drawn = null;
      if (page && typeof page.draw === 'function') {
        try {
          drawn = page.draw(area, app);
        } catch (e) {
          app.say(false, errorText(e));
        }
      }
      armPageClock();
      // A page that draws after a read answers a promise; its controls exist once it settles.
      if (target) {
        if (drawn && typeof drawn.then === 'function') {
          drawn.then(null, function () {}).then(function () { if (current === id) app.flash(target); });
        } else {
          app.flash(target);
        }
      }
      return id;
    };

    // A page asked for elsewhere (a classic page request, the panel's gear) is waiting.
    app.take = function () {
      // The note is plain text, not JSON: it is read as it comes.
      var asked;
      try {
        asked = Promise.resolve(invoke('newview_goto_take', {}));
      } catch (e) {
        asked = Promise.reject(e);
      }
      return asked.then(function (note) {
        if (typeof note !== 'string' || note === '' || stopped) return false;
        if (!known(note) || note === current) return false;
        app.go(note);
        return true;
      }, function () { return false; });
    };

    // ---- leaving ----

    function leave() {
      stopped = true;
      setItem(session, AUTO_KEY, '1');
      intervals.forEach(function (i) { T.clearInterval(i); });
      intervals = [];
      if (pageClock !== null) T.clearInterval(pageClock);
      pageClock = null;
      if (feed && typeof feed.close === 'function') feed.close();
      return call('open_settings_page', { name: 'home' }).then(function (v) { return v === true; }, function () { return false; })
        .then(function (shown) { if (!shown) navigate('index.html'); });
    }
    app.leave = leave;

    // ---- layout ----

    function drawSide() {
      var nav = els.nav;
      var engineer = app.engineerOn();
      lastEngineer = engineer;
      nav.textContent = '';
      function item(id, label) {
        return h('button', { type: 'button', id: pageDomId(id), cls: 'nv-nav-item', text: label, attrs: { 'data-page': id },
          on: { click: function () { app.go(id); } } });
      }
      nav.appendChild(item('home', 'Home'));
      nav.appendChild(h('div', { cls: 'nv-nav-label', text: 'Overlays' }));
      app.overlays().forEach(function (o) { nav.appendChild(item('ov:' + o.name, o.title)); });
      nav.appendChild(h('div', { cls: 'nv-nav-label', text: 'App' }));
      NV.PAGES.forEach(function (p) { if (p.id !== 'home') nav.appendChild(item(p.id, p.title)); });
      markSide();
    }

    function anyEditing() {
      var list = isObj(app.state) && Array.isArray(app.state.overlays) ? app.state.overlays : [];
      return list.some(function (r) { return isObj(r) && r.edit === true; });
    }

    function setText(el, s) { if (el && el.textContent !== s) el.textContent = s; }

    // The place and the session of the live frame in their own spans (each translated
    // alone), or `none`; the element is rebuilt only when the text changes.
    app.nowLine = function (el, none) {
      if (!el) return;
      var n = NV.now(app.frame());
      var key = n ? n.place + '|' + n.session : '';
      if (el.getAttribute('data-now') === key && el.childNodes.length) return;
      el.setAttribute('data-now', key);
      el.textContent = '';
      if (!n) {
        el.appendChild(h('span', { text: none }));
        return;
      }
      el.appendChild(h('span', { cls: 'nv-place', text: n.place }));
      el.appendChild(doc.createTextNode(' \u00b7 '));
      el.appendChild(h('span', { cls: 'nv-session', text: n.session }));
    };

    function paintTop() {
      app.nowLine(els.now, 'No session');
      var lang = app.theme.language === 'es' ? 'es' : 'en';
      els.en.classList.toggle('on', lang === 'en');
      els.es.classList.toggle('on', lang === 'es');
      var moving = anyEditing();
      setText(els.move, moving ? 'Done moving' : 'Move all');
      els.move.classList.toggle('on', moving);
      var hidden = isObj(app.state) && app.state.hidden_all === true;
      setText(els.hide, hidden ? 'Show all' : 'Hide all');
      els.hide.classList.toggle('on', hidden);
    }

    function setLanguage(code) {
      return app.save('theme', { language: code }).then(function (ok) {
        if (!ok) return;
        app.theme = Object.assign({}, app.theme, { language: code });
        paintTop();
        if (i18n && typeof i18n.setLang === 'function') return i18n.setLang(code);
      });
    }

    function buildTop() {
      var on = app.toggle(true, function (v, input) {
        if (v) return;
        input.disabled = true;
        app.save(NV.SECTION, { on: false }).then(function (ok) {
          input.disabled = false;
          if (ok) leave();
          else input.checked = true;
        });
      }, { id: 'nv-top-on', label: 'New view' });
      els.now = h('span', { id: 'nv-top-now', cls: 'nv-now' });
      els.en = h('button', { type: 'button', id: 'nv-top-en', text: 'EN', attrs: { 'data-noi18n': '' },
        on: { click: function () { setLanguage('en'); } } });
      els.es = h('button', { type: 'button', id: 'nv-top-es', text: 'ES', attrs: { 'data-noi18n': '' },
        on: { click: function () { setLanguage('es'); } } });
      els.move = h('button', { type: 'button', id: 'nv-top-move', text: 'Move all', on: { click: function () {
        call('overlays_move_all', {}).then(function (moving) {
          app.say(true, moving === true ? 'Drag any overlay on your screen, then press Move all again. Each position is saved when you let go.'
            : 'Positions saved.');
        }, function (e) { app.say(false, errorText(e)); }).then(poll);
      } } });
      els.hide = h('button', { type: 'button', id: 'nv-top-hide', text: 'Hide all', on: { click: function () {
        call('overlays_hide_all', {}).then(function (hidden) {
          app.say(true, hidden === true ? 'All overlays are hidden (they keep running).' : 'All overlays are shown.');
        }, function (e) { app.say(false, errorText(e)); }).then(poll);
      } } });
      var panel = h('button', { type: 'button', id: 'nv-top-panel', text: 'Overlay Panel', on: { click: function () {
        call('panel_open', {}).then(null, function (e) { app.say(false, errorText(e)); });
      } } });
      return h('header', { id: 'nv-top', cls: 'nv-top' }, [
        h('label', { cls: 'nv-top-on' }, [on, h('span', { text: 'New view' })]),
        els.now,
        h('span', { cls: 'nv-grow' }),
        h('span', { id: 'nv-top-lang', cls: 'nv-lang', attrs: { role: 'group', 'aria-label': 'Language' } }, [els.en, els.es]),
        els.move, els.hide, panel
      ]);
    }

    // ---- search ----

    function wireSearch(box, list) {
      var hits = [];
      var sel = 0;
      var closeTimer = null;

      function close() {
        list.hidden = true;
        list.textContent = '';
      }

      function pick(e) {
        box.value = '';
        close();
        if (!e) return;
        if (e.page) app.go(e.page, e.target);
        else app.flash(e.target);
      }

      function show() {
        list.textContent = '';
        if (!box.value.trim()) { close(); return; }
        list.hidden = false;
        if (!hits.length) {
          list.appendChild(h('li', { cls: 'nv-hit none', text: 'Nothing found.' }));
          return;
        }
        hits.forEach(function (e, i) {
          var li = h('li', { cls: 'nv-hit' + (i === sel ? ' sel' : ''), attrs: { role: 'option', 'aria-selected': String(i === sel) } },
            [h('span', { cls: 'nv-hit-label', text: e.label }), h('span', { cls: 'nv-hit-where', text: e.where || '' })]);
          li.addEventListener('mousedown', function (ev) { ev.preventDefault(); });
          li.addEventListener('click', function () { pick(e); });
          list.appendChild(li);
        });
      }

      box.addEventListener('input', function () {
        var index = NV.searchIndex({ overlays: app.overlays(), registry: app.registry, theme: app.theme });
        hits = NV.search(index, box.value, t);
        sel = 0;
        show();
      });
      box.addEventListener('keydown', function (ev) {
        if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
          ev.preventDefault();
          if (!hits.length) return;
          sel = (sel + (ev.key === 'ArrowDown' ? 1 : hits.length - 1)) % hits.length;
          show();
        } else if (ev.key === 'Enter') {
          ev.preventDefault();
          if (hits.length) pick(hits[sel]);
        } else if (ev.key === 'Escape') {
          box.value = '';
          hits = [];
          close();
        }
      });
      box.addEventListener('blur', function () {
        if (closeTimer !== null) T.clearTimeout(closeTimer);
        closeTimer = T.setTimeout(function () { closeTimer = null; close(); }, LIST_CLOSE_MS);
      });
      box.addEventListener('focus', function () {
        if (closeTimer !== null) T.clearTimeout(closeTimer);
        closeTimer = null;
      });
    }

    function build() {
      els.nav = h('nav', { id: 'nv-nav', cls: 'nv-nav' });
      var box = h('input', { id: 'nv-search', type: 'search', cls: 'nv-search', attrs: { placeholder: 'Search settings', autocomplete: 'off' } });
      var list = h('ul', { id: 'nv-hits', cls: 'nv-hits', attrs: { role: 'listbox' } });
      list.hidden = true;
      wireSearch(box, list);
      els.page = h('main', { id: 'nv-page', cls: 'nv-page' });
      els.msg = h('div', { id: 'nv-msg', cls: 'nv-msg', attrs: { role: 'status' } });
      host.appendChild(h('div', { id: 'nv-app', cls: 'nv-app' }, [
        h('aside', { id: 'nv-side', cls: 'nv-side' }, [
          h('div', { cls: 'nv-brand' }, [h('img', { attrs: { src: 'brand/ombrik-wordmark.png', width: '55', height: '40', alt: 'Ombrik' } })]),
          h('div', { cls: 'nv-find' }, [box, list]), els.nav]),
        h('div', { cls: 'nv-main' }, [buildTop(), els.page]),
        els.msg
      ]));
    }

    // ---- the loop ----

    function applyTheme(th) {
      app.theme = isObj(th) ? th : {};
      if (env.theme && typeof env.theme.apply === 'function') env.theme.apply(doc, app.theme.text_scale);
    }

    function poll() {
      if (stopped) return Promise.resolve();
      return call('get_state', {}).then(function (s) { if (isObj(s)) app.state = s; }, function () {}).then(function () {
        if (stopped) return;
        if (app.engineerOn() !== lastEngineer) drawSide();
        paintTop();
        return app.take();
      }).then(function () {
        if (stopped) return;
        var page = current !== null ? pageOf(current) : null;
        if (page && typeof page.tick === 'function') {
          try { page.tick(app); } catch (e) { /* the next poll tries again */ }
        }
      });
    }
    app.tick = poll;

    function loadScripts() {
      var load = env.load || function (file) {
        var present = Array.prototype.some.call(doc.scripts, function (s) {
          var src = s.getAttribute('src') || '';
          return src === file || src.slice(-file.length - 1) === '/' + file;
        });
        if (present) return Promise.resolve(true);
        return new Promise(function (resolve) {
          var s = doc.createElement('script');
          s.src = file;
          s.onload = function () { resolve(true); };
          s.onerror = function () { s.remove(); resolve(false); };
          doc.head.appendChild(s);
        });
      };
      return NV.SCRIPTS.reduce(function (p, file) {
        return p.then(function () { return Promise.resolve(load(file)).then(null, function () { return false; }); });
      }, Promise.resolve());
    }

    function connectFeed() {
      return app.read('core').then(function (core) {
        if (!feed && root.OmbrikFeed) feed = root.OmbrikFeed.create(frameCame, null, { overlay: false });
        if (!feed) return;
        if (typeof feed.setPort === 'function') feed.setPort(core.port);
        if (typeof feed.start === 'function') feed.start();
      });
    }

    function every(ms, fn) { intervals.push(T.setInterval(fn, ms)); }

    // With the shell's change signal: what the shell tells of is read on its signal. The
    // page shown keeps a tick of its own only while something it shows moves on no
    // signal: Ombrik's own usage (a page that says `live`), or the core's live status while
    // its frames come.
    var changes = env.changes ||
      (typeof env.onChange === 'function' ? Changes.create({ onChange: env.onChange, invoke: invoke }) : null);
    var pageClock = null;
    var frameAt = -Infinity;
    function frameCame() {
      frameAt = Date.now();
      armPageClock();
    }
    function pageMoves() {
      var page = current !== null ? pageOf(current) : null;
      if (!page || typeof page.tick !== 'function' || doc.hidden === true) return false;
      return page.live === true || Date.now() - frameAt <= FRAME_LIVE_MS;
    }
    function armPageClock() {
      if (!changes || stopped || pageClock !== null || !pageMoves()) return;
      pageClock = T.setInterval(function () {
        if (stopped || !pageMoves()) {
          T.clearInterval(pageClock);
          pageClock = null;
          return;
        }
        var page = pageOf(current);
        try { page.tick(app); } catch (e) { /* the next tick tries again */ }
      }, POLL_MS);
    }
    function readOwn() {
      return app.read(NV.SECTION).then(function (v) { if (!stopped && v.on === false) leave(); });
    }
    function readTheme() {
      return app.read('theme').then(function (th) {
        if (stopped) return;
        if (JSON.stringify(th) !== JSON.stringify(app.theme)) {
          applyTheme(th);
          paintTop();
        }
      });
    }
    function pollShell() {
      if (stopped) return null;
      return poll().then(null, function () {}).then(armPageClock);
    }

    return app.read(NV.SECTION).then(function (nv) {
      if (nv.on !== true) return leave().then(function () { return null; });
      return loadScripts().then(function () { return app.read('theme'); }).then(function (th) {
        applyTheme(th);
        build();
        if (doc.body) doc.body.classList.remove('nv-loading');
        return connectFeed();
      }).then(function () {
        return call('get_state', {}).then(function (s) { if (isObj(s)) app.state = s; }, function () {});
      }).then(function () {
        drawSide();
        paintTop();
        (env.installs || []).forEach(function (m) {
          if (m && typeof m.install === 'function') m.install(app);
        });
        return app.take();
      }).then(function (took) {
        if (!took) {
          var saved = getItem(local, PAGE_KEY);
          app.go(known(saved) ? saved : 'home');
        }
        if (changes) {
          changes.follow('settings', function () {
            if (stopped) return null;
            return Promise.all([readOwn(), readTheme()]).then(null, function () {});
          });
          var shell = changes.follow(['shell', 'settings'], pollShell);
          // Minimised, the window's page clock rests; shown again, it reads at once.
          if (typeof doc.addEventListener === 'function') {
            doc.addEventListener('visibilitychange', function () { if (!stopped && doc.hidden !== true) shell.run(); });
          }
          armPageClock();
          return app;
        }
        every(POLL_MS, poll);
        every(NEWVIEW_MS, readOwn);
        every(THEME_MS, readTheme);
        return app;
      });
    });
  }

  var OmbrikNewViewApp = { start: start, maker: maker, PAGE_KEY: PAGE_KEY, AUTO_KEY: AUTO_KEY, POLL_MS: POLL_MS };
  root.OmbrikNewViewApp = OmbrikNewViewApp;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikNewViewApp;
})(typeof window !== 'undefined' ? window : globalThis);
