// The one list of overlays that have a settings page, the tabs of the control window
// (Home, the overlays, Streaming, and Ask the Engineer while its switch is on) and each
// overlay page's OBS browser-source address and size.
(function (root) {
  'use strict';

  function tab(name, title) { return { name: name, title: title, page: name + '_settings.html' }; }

  // Build order: the remembered tab and the keyboard cycle follow it; only the display
  // order is sorted by label.
  var OVERLAYS = [
    tab('relative', 'Relative'), tab('standings', 'Standings'), tab('fuel', 'Fuel'), tab('flag', 'Flag'),
    tab('tiktok', 'TikTok Stream'), tab('chat', 'Multi Chat'), tab('stream_overlays', 'Stream Overlays'),
    tab('delta', 'Delta'), tab('battle', 'Battle Card'), tab('wind', 'Wind'), tab('trackmap', 'Track Map'),
    tab('telemetry', 'Telemetry'), tab('datablocks', 'Data Blocks'), tab('pitlimiter', 'Pit Limiter'),
    tab('incidents', 'Incident tracker'), tab('rejoin', 'Track Rejoin'), tab('blindspot', 'Blind Spot'),
    tab('abs', 'ABS'), tab('pitdash', 'Pit Dash'), tab('trackstatus', 'Track Status'), tab('radio', "Who's Talking"),
    tab('gforce', 'G-Force'), tab('heartrate', 'Heart Rate')
  ];
  var HOME = { name: 'home', title: 'Home', page: 'index.html' };
  var STREAMING = tab('streaming', 'Streaming');
  var ASK = tab('ask_engineer', 'Ask the Engineer');

  var TAB_KEY = 'ombrik.settings.tab';
  var DEFAULT_PORT = 8775;

  function obs(page, w, h, desc, extras) { return { page: page, w: w, h: h, desc: desc, extras: extras || [] }; }

  // Data Blocks and the Incident tracker are for the driver only: no OBS page.
  var OBS = {
    relative: obs('relative.html', 780, 420, 'The cars around you on track, with gaps.'),
    standings: obs('standings.html', 780, 520, 'The session standings, by class.'),
    fuel: obs('fuel.html', 480, 220, 'Fuel left, per lap and the pit window.'),
    flag: obs('flag.html', 300, 260, 'The current flag.'),
    tiktok: obs('tiktok.html', 1080, 1920, 'The vertical 1080 x 1920 frame for TikTok.'),
    chat: obs('chat.html', 420, 600, 'Twitch, YouTube and TikTok chat in one list.',
      [{ id: 'vertical', title: 'Multi Chat (vertical)', query: '?layout=vertical', w: 1080, h: 1920 }]),
    stream_overlays: obs('stream_overlays.html', 1920, 1080, 'The horizontal stream frame (gameplay and camera windows).'),
    delta: obs('delta.html', 640, 110, 'The live lap delta bar.'),
    battle: obs('battle.html', 320, 90, 'The nearest car in a battle, only while it is close.'),
    wind: obs('wind.html', 380, 220, 'Wind direction and speed on your car.'),
    trackmap: obs('trackmap.html', 360, 320, 'The track with every car on it, your car on top.'),
    telemetry: obs('telemetry.html', 560, 340, 'Your lap against a reference lap (Brake Coach, Track Pulse, Ghost Ribbon).'),
    pitlimiter: obs('pitlimiter.html', 440, 200,
      'The pit limiter, your speed against the pit limit, the stall countdown, BRAKE and GO.'),
    rejoin: obs('rejoin.html', 560, 90, 'A car stopped or off track ahead; Yield or Rejoin when you are off.'),
    blindspot: obs('blindspot.html', 1520, 840, 'A pill on each side where the car beside you is.'),
    abs: obs('abs.html', 140, 70, 'The ABS label: yellow while ABS is working under braking.'),
    pitdash: obs('pitdash.html', 360, 130,
      "The Pit Dash bar: your car's controls, the pit menu and timing (read only on the stream)."),
    trackstatus: obs('trackstatus.html', 420, 420,
      'Track Status: the wet / dry state of the track, the trend, rain and the EST. sector hints'),
    radio: obs('radio.html', 360, 260, 'Who is on the radio right now and who spoke last'),
    gforce: obs('gforce.html', 480, 280, "Your car's G: the plot, the trail, total / lat / long and the peaks"),
    heartrate: obs('heartrate.html', 280, 80, 'Your heart rate from Pulsoid: the strip or the pill')
  };

  // The core's port as a number or a text of digits; anything else (or out of range)
  // gives the default, so every address keeps the 1 to 5 digits the OBS opener accepts.
  function portOf(port) {
    var n = typeof port === 'number' ? port : (typeof port === 'string' && /^\d{1,5}$/.test(port) ? Number(port) : NaN);
    return n === Math.floor(n) && n >= 1 && n <= 65535 ? n : DEFAULT_PORT;
  }

  // One row per OBS address, in the overlays' build order, extras right after their overlay.
  function obsRows(port) {
    var base = 'http://127.0.0.1:' + portOf(port) + '/';
    var out = [];
    OVERLAYS.forEach(function (o) {
      var e = OBS[o.name];
      if (!e) return;
      out.push({ name: o.name, id: o.name, title: o.title, desc: e.desc, url: base + e.page, w: e.w, h: e.h });
      e.extras.forEach(function (x) {
        out.push({ name: o.name, id: o.name + '-' + x.id, title: x.title, desc: e.desc, url: base + e.page + x.query, w: x.w, h: x.h });
      });
    });
    return out;
  }

  // The full tab list in build order; Ask the Engineer (before Streaming) only while the
  // shell lists it.
  function tabs(ask) {
    return [HOME].concat(OVERLAYS, ask ? [ASK] : [], [STREAMING]);
  }

  function indexOf(list, name) {
    for (var i = 0; i < list.length; i++) if (list[i].name === name) return i;
    return -1;
  }

  // The remembered overlay tab, or null; a name that is no tab is ignored.
  function lastTab(storage) {
    var name = null;
    try {
      var s = storage || root.localStorage;
      name = s ? s.getItem(TAB_KEY) : null;
    } catch (e) {
      return null;
    }
    return typeof name === 'string' && name !== HOME.name && indexOf(tabs(true), name) >= 0 ? name : null;
  }

  // The tab Ctrl+Tab (dir 1) or Ctrl+Shift+Tab (dir -1) goes to, in build order, wrapping.
  // `opts`: ask (the Ask the Engineer tab is shown), remembered (Ctrl+Tab on Home goes there).
  function cycle(current, dir, opts) {
    var o = opts || {};
    var list = tabs(!!o.ask);
    var at = indexOf(list, current);
    if (at < 0) at = 0;
    var step = dir < 0 ? -1 : 1;
    if (at === 0 && step > 0 && typeof o.remembered === 'string' && o.remembered !== HOME.name &&
        indexOf(list, o.remembered) > 0) {
      return o.remembered;
    }
    return list[(at + step + list.length) % list.length].name;
  }

  // Display order: Home first, the rest A to Z by the shown label in the page's language
  // (base letters, numbers by value); equal labels keep build order.
  function displayOrder(list, label, lang) {
    var collator;
    try {
      collator = new Intl.Collator(lang || undefined, { sensitivity: 'base', numeric: true });
    } catch (e) {
      collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });
    }
    var rest = [];
    list.forEach(function (t, i) {
      if (t.name !== HOME.name) rest.push({ tab: t, at: i, label: String(label(t)) });
    });
    rest.sort(function (a, b) { return collator.compare(a.label, b.label) || a.at - b.at; });
    var home = list.filter(function (t) { return t.name === HOME.name; });
    return home.concat(rest.map(function (r) { return r.tab; }));
  }


  // ---- the bar on a page ----

  var SCROLL_KEY = 'ombrik_settings_tabs_scroll';
  var WRAP_MIN_PX = 880;
  var TICK_MS = 1000;
  var DIALOG_TEXT = 'You have changes that are not applied yet.';
  var DEFAULT_COLORS = { accent: '#33d6ff', bg: '#141821', text: '#F4F6FA', dim: '#8a93a8', border: '#2c3652', dot: '#00FF66' };

  var STYLE = '.ombrik-tabs{display:flex;gap:4px;padding:6px 8px;margin:0 0 10px;overflow-x:auto;overflow-y:hidden;' +
    'scrollbar-width:thin;background:var(--tabs-bg);border-bottom:1px solid var(--tabs-border);font-size:13px}' +
    '.ombrik-tabs.wrap{flex-wrap:wrap;overflow-x:hidden}' +
    '.ombrik-tabs button{flex:0 0 auto;display:inline-flex;align-items:center;gap:6px;padding:5px 10px;border-radius:6px;' +
    'border:1px solid var(--tabs-border);background:transparent;color:var(--tabs-dim);cursor:pointer;font:inherit;white-space:nowrap}' +
    '.ombrik-tabs button:hover{color:var(--tabs-text)}' +
    '.ombrik-tabs button[aria-selected=true]{color:var(--tabs-text);border-color:var(--tabs-accent);background:var(--tabs-fill)}' +
    '.ombrik-tabs button.remembered{outline:1px dashed var(--tabs-accent);outline-offset:1px}' +
    '.ombrik-tabs .dot{width:7px;height:7px;border-radius:50%;background:var(--tabs-border)}' +
    '.ombrik-tabs .dot.on{background:var(--tabs-dot)}' +
    '.ombrik-tabs-dialog{position:fixed;inset:0;z-index:1000;display:flex;align-items:center;justify-content:center;' +
    'background:rgba(0,0,0,.55)}' +
    '.ombrik-tabs-dialog .box{background:#1b2030;color:#F4F6FA;border:1px solid #2c3652;border-radius:8px;padding:16px 18px;max-width:360px}' +
    '.ombrik-tabs-dialog .buttons{display:flex;gap:8px;justify-content:flex-end;margin-top:14px}';

  function colorVars(c) {
    return '--tabs-accent:' + c.accent + ';--tabs-fill:' + alpha(c.accent, 0.16) + ';--tabs-bg:' + c.bg +
      ';--tabs-text:' + c.text + ';--tabs-dim:' + c.dim + ';--tabs-border:' + c.border + ';--tabs-dot:' + c.dot;
  }

  function alpha(hex, a) {
    var m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(String(hex));
    if (!m) return 'rgba(51,214,255,' + a + ')';
    return 'rgba(' + parseInt(m[1], 16) + ',' + parseInt(m[2], 16) + ',' + parseInt(m[3], 16) + ',' + a + ')';
  }

  function isHex(v) { return typeof v === 'string' && /^#[0-9a-f]{6}$/i.test(v); }

  // The bar's colours from the theme section's tokens; the defaults where a token is missing.
  function barColors(theme, themeModule) {
    var c = {};
    Object.keys(DEFAULT_COLORS).forEach(function (k) { c[k] = DEFAULT_COLORS[k]; });
    if (!themeModule || typeof themeModule.resolve !== 'function' || !theme || typeof theme !== 'object') return c;
    var r;
    try { r = themeModule.resolve(theme); } catch (e) { return c; }
    if (!r) return c;
    ['accent', 'bg', 'text', 'dim'].forEach(function (k) { if (isHex(r[k])) c[k] = r[k]; });
    c.dot = isHex(r.good) ? r.good : (isHex(r.delta_faster) ? r.delta_faster : DEFAULT_COLORS.dot);
    return c;
  }

  function parsed(v) {
    if (typeof v !== 'string') return v;
    try { return JSON.parse(v); } catch (e) { return null; }
  }

  function lit(row) { return !!row && (row.state === 'running' || row.state === 'restarting'); }

  function addStyle(doc) {
    if (doc.getElementById('ombrik-tabs-style')) return;
    var st = doc.createElement('style');
    st.id = 'ombrik-tabs-style';
    st.textContent = STYLE;
    (doc.head || doc.documentElement).appendChild(st);
  }

  function tabButton(doc, t, current, label) {
    var b = doc.createElement('button');
    b.type = 'button';
    b.id = 'ovtab-' + t.name;
    b.setAttribute('role', 'tab');
    b.setAttribute('data-tab', t.name);
    var on = t.name === current;
    b.setAttribute('aria-selected', on ? 'true' : 'false');
    if (on) b.setAttribute('aria-current', 'page');
    if (t.name !== HOME.name && t.name !== STREAMING.name) {
      var dot = doc.createElement('span');
      dot.className = 'dot';
      dot.title = label + ' is off';
      b.appendChild(dot);
    }
    var text = doc.createElement('span');
    text.className = 'label';
    text.textContent = label;
    b.appendChild(text);
    return b;
  }

  function fileTab(path) {
    var file = String(path || '').split('/').pop();
    var all = tabs(true);
    for (var i = 0; i < all.length; i++) if (all[i].page === file) return all[i].name;
    return HOME.name;
  }

  function emptyBar(doc, id, cls) {
    addStyle(doc);
    var bar = doc.createElement('nav');
    bar.id = id;
    bar.className = cls;
    bar.setAttribute('role', 'tablist');
    bar.setAttribute('style', colorVars(DEFAULT_COLORS));
    return bar;
  }

  // The bar painted before the page's own code runs, so a settings page never shows
  // without it; `mount` replaces it.
  function placeholder(doc, path) {
    if (!doc || !doc.body || doc.getElementById('ombrik-tabs-early')) return null;
    var bar = emptyBar(doc, 'ombrik-tabs-early', 'ombrik-tabs wrap');
    var current = fileTab(path);
    tabs(false).forEach(function (t) { bar.appendChild(tabButton(doc, t, current, t.title)); });
    doc.body.insertBefore(bar, doc.body.firstChild);
    return bar;
  }

  // Sets the display order of a bar's tabs by their shown labels; the elements keep build order.
  function applyOrder(bar, lang) {
    var buttons = Array.prototype.slice.call(bar.querySelectorAll('button[data-tab]'));
    var list = buttons.map(function (b) {
      var label = b.querySelector('.label');
      return { name: b.getAttribute('data-tab'), text: label ? label.textContent : b.textContent, el: b };
    });
    var doc = bar.ownerDocument;
    var l = lang || (doc && doc.documentElement && doc.documentElement.lang) || undefined;
    displayOrder(list, function (t) { return t.text; }, l).forEach(function (t, i) { t.el.style.order = String(i); });
  }

  var nav = { go: function (page) { root.location.href = page; } };
  var layout = { wrap: true };

  function mount(cfg) {
    var c = cfg || {};
    var doc = c.document || root.document;
    var win = c.window || root;
    var bridge = win.OmbrikBridge;
    var invoke = c.invoke || (bridge ? function (n, a) { return bridge.invoke(n, a); } : null);
    var go = c.go || function (page) { nav.go(page); };
    var state = c.state || function () { return invoke ? invoke('get_state', {}).then(parsed) : Promise.resolve(null); };
    var readTheme = c.theme ||
      function () { return invoke ? invoke('read_section', { name: 'theme' }) : Promise.resolve(null); };
    var i18n = c.i18n || win.OmbrikI18n;
    var tr = c.translate || (i18n && typeof i18n.t === 'function' ? i18n.t : function (s) { return s; });
    var current = typeof c.current === 'string' ? c.current : HOME.name;
    var storage = c.storage || safe(function () { return win.localStorage; });
    var session = c.sessionStorage || safe(function () { return win.sessionStorage; });
    var ask = false;
    var stopped = false;
    var rows = {};
    var timers = [];

    var early = doc.getElementById('ombrik-tabs-early');
    if (early) early.remove();
    var bar = emptyBar(doc, 'ombrik-tabs', 'ombrik-tabs');

    function label(t) { return String(tr(t.title)); }
    function lang() { return (i18n && typeof i18n.lang === 'function' && i18n.lang()) || undefined; }

    function build() {
      while (bar.firstChild) bar.removeChild(bar.firstChild);
      tabs(ask).forEach(function (t) {
        var b = tabButton(doc, t, current, label(t));
        b.addEventListener('click', function () { request(t.name); });
        bar.appendChild(b);
      });
      markRemembered();
      paintDots();
      applyOrder(bar, lang());
    }

    function markRemembered() {
      if (current !== HOME.name) return;
      var r = lastTab(storage);
      var b = r && bar.querySelector('#ovtab-' + r);
      if (b) b.classList.add('remembered');
    }

    // Every second: a dot is written only when it changed (each written attribute, even
    // an equal one, is a change the page's translation and style have to look at).
    function paintDots() {
      tabs(ask).forEach(function (t) {
        var b = bar.querySelector('#ovtab-' + t.name);
        var dot = b && b.querySelector('.dot');
        if (!dot) return;
        var on = lit(rows[t.name]);
        if (dot.classList.contains('on') !== on) dot.classList.toggle('on', on);
        var tip = label(t) + (on ? ' is on' : ' is off');
        if (dot.ombrikTip !== tip) {
          dot.ombrikTip = tip;
          dot.title = tip;
        }
      });
    }

    function tabOf(name) {
      var all = tabs(true);
      for (var i = 0; i < all.length; i++) if (all[i].name === name) return all[i];
      return null;
    }

    function goTo(name) {
      var t = tabOf(name);
      if (!t) return Promise.resolve(false);
      if (name !== HOME.name && storage) safe(function () { storage.setItem(TAB_KEY, name); });
      function fallback() { go(t.page); return true; }
      if (!invoke) return Promise.resolve(fallback());
      var asked;
      try { asked = Promise.resolve(invoke('open_settings_page', { name: name })); } catch (e) { return Promise.resolve(fallback()); }
      return asked.then(function (ok) { return ok === true ? true : fallback(); }, fallback);
    }

    var dialog = null;
    function closeDialog() {
      if (!dialog) return;
      doc.removeEventListener('keydown', dialog.onKey, true);
      dialog.el.remove();
      dialog = null;
    }

    function ask3(name) {
      closeDialog();
      return new Promise(function (resolve) {
        var el = doc.createElement('div');
        el.className = 'ombrik-tabs-dialog';
        el.setAttribute('role', 'dialog');
        el.setAttribute('aria-modal', 'true');
        var box = doc.createElement('div');
        box.className = 'box';
        var p = doc.createElement('p');
        p.textContent = tr(DIALOG_TEXT);
        var row = doc.createElement('div');
        row.className = 'buttons';
        function button(text, id, then) {
          var b = doc.createElement('button');
          b.type = 'button';
          b.id = id;
          b.textContent = tr(text);
          b.addEventListener('click', then);
          row.appendChild(b);
          return b;
        }
        var pending = c.pending;
        var apply = button('Apply', 'ombrik-tabs-apply', function () {
          closeDialog();
          resolve(Promise.resolve(pending.apply()).then(function () { return goTo(name); }));
        });
        button('Discard', 'ombrik-tabs-discard', function () {
          closeDialog();
          resolve(Promise.resolve(pending.discard()).then(function () { return goTo(name); }));
        });
        button('Cancel', 'ombrik-tabs-cancel', function () { closeDialog(); resolve(false); });
        box.appendChild(p);
        box.appendChild(row);
        el.appendChild(box);
        doc.body.appendChild(el);
        var onKey = function (e) {
          if (e.key !== 'Escape') return;
          e.preventDefault();
          closeDialog();
          resolve(false);
        };
        doc.addEventListener('keydown', onKey, true);
        dialog = { el: el, onKey: onKey };
        apply.focus();
      });
    }

    // Shows another tab's page; answers whether it went there.
    function request(name) {
      if (name === current || !tabOf(name)) return Promise.resolve(false);
      var p = c.pending;
      var waiting = false;
      try { waiting = !!(p && typeof p.has === 'function' && p.has()); } catch (e) { waiting = false; }
      return waiting ? ask3(name) : goTo(name);
    }

    function poll() {
      if (stopped) return Promise.resolve();
      return Promise.resolve().then(state).then(function (s) {
        if (stopped || !s || typeof s !== 'object' || !Array.isArray(s.overlays)) return;
        rows = {};
        s.overlays.forEach(function (r) { if (r && typeof r.name === 'string') rows[r.name] = r; });
        var nowAsk = !!rows[ASK.name];
        if (nowAsk !== ask) {
          ask = nowAsk;
          build();
        } else {
          paintDots();
        }
      }, function () {});
    }

    // The theme as last read (its text, or the value a test's reader gives): the same
    // answer again, as nearly every second brings, is not worked out again.
    var paintedTheme;
    function paint() {
      if (stopped) return Promise.resolve();
      return Promise.resolve().then(readTheme).then(function (t) {
        if (t === paintedTheme && t !== null && t !== undefined) return;
        paintedTheme = t;
        var style = colorVars(barColors(parsed(t), c.themeModule || win.OmbrikTheme));
        // Written only when it changed: every write restyles the whole bar.
        if (!stopped && bar.getAttribute('style') !== style) bar.setAttribute('style', style);
      }, function () {});
    }

    function setLayout() {
      var wide = layout.wrap && (win.innerWidth || 0) >= WRAP_MIN_PX;
      bar.classList.toggle('wrap', wide);
    }

    function onWheel(e) {
      if (bar.classList.contains('wrap') || !e.deltaY) return;
      bar.scrollLeft += e.deltaY;
      e.preventDefault();
    }

    function onScroll() {
      if (session) safe(function () { session.setItem(SCROLL_KEY, String(bar.scrollLeft)); });
    }

    function onKey(e) {
      if (!e.ctrlKey || e.key !== 'Tab' || dialog) return;
      e.preventDefault();
      request(cycle(current, e.shiftKey ? -1 : 1, { ask: ask, remembered: lastTab(storage) }));
    }

    build();
    if (c.host) c.host.appendChild(bar);
    else doc.body.insertBefore(bar, doc.body.firstChild);
    if (current !== HOME.name && tabOf(current) && storage) safe(function () { storage.setItem(TAB_KEY, current); });
    setLayout();
    var kept = session ? Number(safe(function () { return session.getItem(SCROLL_KEY); })) : NaN;
    if (isFinite(kept) && kept > 0) bar.scrollLeft = kept;
    var mine = bar.querySelector('#ovtab-' + current);
    if (mine && typeof mine.scrollIntoView === 'function' && !bar.classList.contains('wrap')) {
      mine.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    }
    bar.addEventListener('wheel', onWheel, { passive: false });
    bar.addEventListener('scroll', onScroll);
    win.addEventListener('resize', setLayout);
    doc.addEventListener('keydown', onKey);
    if (i18n && typeof i18n.onChange === 'function') i18n.onChange(function () { if (!stopped) build(); });
    var setI = c.setInterval || function (f, ms) { return win.setInterval(f, ms); };
    var clearI = c.clearInterval || function (id) { win.clearInterval(id); };
    // With the shell's change signal (c.follow) the bar reads when the shell state or the
    // settings change.
    var follow = typeof c.follow === 'function' ? c.follow : function (f, ms) { return setI(f, ms); };
    poll();
    paint();
    timers.push(follow(poll, TICK_MS, ['shell', 'settings']), follow(paint, TICK_MS, ['settings']));

    function stop() {
      stopped = true;
      timers.forEach(clearI);
      closeDialog();
      win.removeEventListener('resize', setLayout);
      doc.removeEventListener('keydown', onKey);
    }

    return { bar: bar, request: request, poll: poll, paint: paint, stop: stop };
  }

  function safe(f) {
    try { return f(); } catch (e) { return null; }
  }

  var OmbrikTabs = {
    OVERLAYS: OVERLAYS, HOME: HOME, STREAMING: STREAMING, ASK: ASK, OBS: OBS, TAB_KEY: TAB_KEY,
    obsRows: obsRows, portOf: portOf, tabs: tabs, lastTab: lastTab, cycle: cycle, displayOrder: displayOrder,
    applyOrder: applyOrder, mount: mount, placeholder: placeholder, barColors: barColors, nav: nav, layout: layout
  };

  // A settings page shows its bar before its own code runs.
  var d = root.document;
  if (d && d.body && d.body.classList && d.body.classList.contains('rs-page')) {
    placeholder(d, root.location && root.location.pathname);
  }

  root.OmbrikTabs = OmbrikTabs;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTabs;
})(typeof window !== 'undefined' ? window : globalThis);
