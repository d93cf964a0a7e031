// The New view's small app pages: Home (a tile per overlay and the performance card),
// Display, Keys, Stream and Updates.
(function (root) {
  'use strict';

  var NV = root.OmbrikNewView || require('./newview.js');
  var R = root.OmbrikHomeRules || require('../home/home_rules.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  var SWITCH_HOLD_MS = 600;
  var PERF_MS = 3000;
  var KEYS = [
    ['hotkey_move_all', 'Move all overlays'], ['hotkey_hide_all', 'Hide / show all overlays'],
    ['hotkey_iracing_ui', 'iRacing UI'], ['hotkey_delta_cycle', 'Delta: next view'],
    ['hotkey_telemetry_view', 'Telemetry: next view'], ['hotkey_alerts_mute', 'Mute alerts']
  ];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function errorText(e) { return String(e && e.message ? e.message : e); }
  function setText(el, s) { if (el && el.textContent !== s) el.textContent = s; }

  function head(app, area, title, lede) {
    area.appendChild(app.h('h1', { text: title }));
    if (lede) area.appendChild(app.h('p', { cls: 'nv-lede', text: lede }));
  }

  function settingsOf(app) { return isObj(app.state) && isObj(app.state.settings) ? app.state.settings : {}; }

  // ---- Home ----

  function homePage() {
    var st = { tiles: null, names: '', held: {}, pills: null, perf: null, perfAt: -Infinity, perfBusy: false };

    function tile(app, o) {
      var h = app.h;
      var base = 'nv-tile-' + o.name;
      var start = h('input', { type: 'checkbox', id: base + '-start' });
      start.checked = settingsOf(app)[o.start] === true;
      start.addEventListener('change', function () {
        var want = start.checked;
        var patch = {};
        patch[o.start] = want;
        app.invoke('save_settings', { json: JSON.stringify(patch) }).then(function (a) {
          if (isObj(a) && a.ok === true) { app.say(true, 'Saved.'); return; }
          start.checked = !want;
          app.say(false, 'Not saved: ' + (isObj(a) && a.error ? a.error : 'no answer'));
        }, function (e) {
          start.checked = !want;
          app.say(false, 'Not saved: ' + errorText(e));
        });
      });
      var on = app.toggle(R.alive(app.overlayState(o.name)), function (want) {
        on.disabled = true;
        st.held[o.name] = true;
        app.setTimeout(function () { on.disabled = false; st.held[o.name] = false; }, SWITCH_HOLD_MS);
        var cmd = o.name === NV.ENGINEER ? 'panel_set' : 'set_overlay';
        app.invoke(cmd, { name: o.name, on: want }).then(null, function (e) { app.say(false, errorText(e)); });
      }, { id: base + '-on', label: 'On' });
      return h('div', { id: base, cls: 'nv-tile' }, [
        h('div', { cls: 'nv-row' }, [h('span', { cls: 'nv-grow nv-label', text: o.title }), on]),
        h('p', { cls: 'nv-line', text: o.desc }),
        h('label', { cls: 'nv-row nv-check' }, [start, h('span', { text: 'Show when Ombrik starts' })]),
        h('button', { type: 'button', id: base + '-settings', text: 'Settings', on: { click: function () { app.openCurrent(o.name); } } })
      ]);
    }

    function drawTiles(app) {
      var list = app.overlays();
      st.names = list.map(function (o) { return o.name; }).join(',');
      st.tiles.textContent = '';
      list.forEach(function (o) { st.tiles.appendChild(tile(app, o)); });
    }

    function paint(app) {
      var core = app.overlayState('core');
      var running = isObj(core) && core.state === 'running';
      setText(st.pills.core, running ? 'Ombrik is running' : 'Ombrik is starting');
      st.pills.core.classList.toggle('warn', !running);
      var live = !!app.frame();
      setText(st.pills.feed, live ? 'iRacing is connected' : 'iRacing is not connected');
      st.pills.feed.classList.toggle('warn', !live);
      var version = isObj(app.state) && app.state.version ? String(app.state.version) : '';
      setText(st.pills.version, 'Version ' + version);
      var names = app.overlays().map(function (o) { return o.name; }).join(',');
      if (names !== st.names) drawTiles(app);
      var doc = app.document;
      var settings = settingsOf(app);
      app.overlays().forEach(function (o) {
        var sw = doc.getElementById('nv-tile-' + o.name + '-on');
        if (sw && !sw.disabled && !st.held[o.name]) sw.checked = R.alive(app.overlayState(o.name));
        var cb = doc.getElementById('nv-tile-' + o.name + '-start');
        if (cb && cb !== doc.activeElement && typeof settings[o.start] === 'boolean') cb.checked = settings[o.start];
      });
    }

    function perf(app, now) {
      var doc = app.document;
      if (st.perfBusy || now - st.perfAt < PERF_MS) return;
      if (doc.visibilityState && doc.visibilityState !== 'visible') return;
      st.perfAt = now;
      st.perfBusy = true;
      app.invoke('perf_usage', {}).then(function (a) { return a; }, function () { return null; }).then(function (a) {
        st.perfBusy = false;
        if (!st.perf) return;
        var u = isObj(a) ? a : {};
        setText(st.perf.cpu, isNum(u.cpu_pct) ? u.cpu_pct.toFixed(1) + ' %' : '\u2013');
        setText(st.perf.mem, isNum(u.mem_mb) ? Math.round(u.mem_mb) + ' MB' : '\u2013');
      });
    }

    return {
      draw: function (area, app) {
        var h = app.h;
        head(app, area, 'Home', 'Turn overlays on, or open their settings.');
        st.pills = {
          core: h('span', { id: 'nv-pill-core', cls: 'nv-pill' }),
          feed: h('span', { id: 'nv-pill-feed', cls: 'nv-pill' }),
          version: h('span', { id: 'nv-pill-version', cls: 'nv-pill' })
        };
        area.appendChild(h('div', { cls: 'nv-pills' }, [st.pills.core, st.pills.feed, st.pills.version]));
        st.tiles = h('div', { id: 'nv-tiles', cls: 'nv-tiles' });
        area.appendChild(st.tiles);
        st.held = {};
        drawTiles(app);
        st.perf = { cpu: h('span', { id: 'nv-perf-cpu', cls: 'nv-value', text: '\u2013' }),
          mem: h('span', { id: 'nv-perf-mem', cls: 'nv-value', text: '\u2013' }) };
        area.appendChild(h('div', { cls: 'nv-card', id: 'nv-perf' }, [h('h2', { text: 'Performance' }),
          h('div', { cls: 'nv-row' }, [h('span', { cls: 'nv-grow', text: 'CPU used by Ombrik' }), st.perf.cpu]),
          h('div', { cls: 'nv-row' }, [h('span', { cls: 'nv-grow', text: 'Memory used by Ombrik' }), st.perf.mem])]));
        st.perfAt = -Infinity;
        paint(app);
        perf(app, Date.now());
      },
      tick: function (app) {
        paint(app);
        perf(app, Date.now());
      },
      // Ombrik's own usage changes on no signal: the page keeps its tick while shown.
      live: true,
      leave: function () { st.perf = null; }
    };
  }

  // ---- Display ----

  // A number box saved in `theme` on change; a text that is not a number puts the old value back.
  function numberRow(app, id, label, lo, hi, step, value, fix, key) {
    var h = app.h;
    var box = h('input', { type: 'number', id: id, attrs: { min: String(lo), max: String(hi), step: String(step) } });
    box.value = String(value);
    var shown = value;
    box.addEventListener('change', function () {
      var n = R.numberOf(box.value);
      if (isNaN(n)) { box.value = String(shown); return; }
      var v = fix(n);
      box.value = String(v);
      var patch = {};
      patch[key] = v;
      app.save('theme', patch).then(function (ok) {
        if (ok) {
          shown = v;
          app.theme = Object.assign({}, app.theme, patch);
          app.say(true, 'Saved.');
        } else {
          box.value = String(shown);
        }
      });
    });
    return h('label', { cls: 'nv-row' }, [h('span', { cls: 'nv-grow nv-label', text: label }),
      h('span', { cls: 'nv-hint', text: lo + ' \u2013 ' + hi }), box]);
  }

  function displayPage() {
    return {
      draw: function (area, app) {
        var h = app.h;
        head(app, area, 'Display', 'Size, text and units for every overlay. An overlay can use its own under Advanced on its page.');
        return app.read('theme').then(function (th) {
          if (app.current() !== 'display') return;
          var card = h('div', { cls: 'nv-card' });
          card.appendChild(numberRow(app, 'nv-text-scale', 'Text size', Theme.MIN, Theme.MAX, 0.1, Theme.scaleFrom(th.text_scale),
            Theme.scaleFrom, 'text_scale'));
          card.appendChild(numberRow(app, 'nv-overlay-size', 'Overlay size (%)', 50, 200, 5,
            R.CLAMPS.overlay_size_pct(th.overlay_size_pct), R.CLAMPS.overlay_size_pct, 'overlay_size_pct'));
          card.appendChild(numberRow(app, 'nv-overlay-opacity', 'Overlay opacity (%)', 20, 100, 5,
            R.CLAMPS.overlay_opacity_pct(th.overlay_opacity_pct), R.CLAMPS.overlay_opacity_pct, 'overlay_opacity_pct'));
          var units = h('select', { id: 'nv-units' }, [h('option', { value: 'metric', text: 'Metric (\u00b0C)' }),
            h('option', { value: 'imperial', text: 'Imperial (\u00b0F)' })]);
          units.value = R.CLAMPS.units(th.units);
          units.addEventListener('change', function () {
            var v = R.CLAMPS.units(units.value);
            app.save('theme', { units: v }).then(function (ok) { if (ok) app.say(true, 'Saved.'); });
          });
          card.appendChild(h('label', { cls: 'nv-row' }, [h('span', { cls: 'nv-grow nv-label', text: 'Units' }), units]));
          area.appendChild(card);
        });
      }
    };
  }

  // ---- Keys, Stream, Updates ----

  function openHome(app) {
    app.invoke('open_settings_page', { name: 'home' }).then(null, function (e) { app.say(false, errorText(e)); });
  }

  function keysPage() {
    function paint(app) {
      var s = settingsOf(app);
      KEYS.forEach(function (k) {
        var el = app.document.getElementById('nv-key-' + k[0]);
        setText(el, typeof s[k[0]] === 'string' && s[k[0]].trim() ? s[k[0]] : 'Not set');
      });
    }
    return {
      draw: function (area, app) {
        var h = app.h;
        head(app, area, 'Keys', '');
        var card = h('div', { cls: 'nv-card' });
        KEYS.forEach(function (k) {
          card.appendChild(h('div', { cls: 'nv-row' }, [h('span', { cls: 'nv-grow nv-label', text: k[1] }),
            h('span', { id: 'nv-key-' + k[0], cls: 'nv-keytext', attrs: { 'data-noi18n': '' } })]));
        });
        card.appendChild(h('button', { type: 'button', id: 'nv-keys-change', text: 'Change keys', on: { click: function () { openHome(app); } } }));
        area.appendChild(card);
        paint(app);
      },
      tick: paint
    };
  }

  function streamPage() {
    return {
      draw: function (area, app) {
        var h = app.h;
        head(app, area, 'Stream', '');
        var card = h('div', { cls: 'nv-card' });
        ['stream_overlays', 'tiktok'].forEach(function (name) {
          var o = NV.overlay(name);
          card.appendChild(h('div', { cls: 'nv-row' }, [h('span', { cls: 'nv-grow nv-label', text: o.title }),
            h('button', { type: 'button', id: 'nv-stream-' + name, text: 'Open', on: { click: function () { app.go('ov:' + name); } } })]));
        });
        card.appendChild(h('button', { type: 'button', id: 'nv-stream-classic', text: 'Open Streaming', on: { click: function () {
          app.invoke('open_settings_page', { name: 'streaming' }).then(null, function (e) { app.say(false, errorText(e)); });
        } } }));
        area.appendChild(card);
      }
    };
  }

  function updatesPage() {
    function paint(app) {
      var v = isObj(app.state) && app.state.version ? String(app.state.version) : '';
      setText(app.document.getElementById('nv-updates-version'), 'Version ' + v);
    }
    return {
      draw: function (area, app) {
        var h = app.h;
        head(app, area, 'Updates', '');
        area.appendChild(h('div', { cls: 'nv-card' }, [h('div', { cls: 'nv-row' }, [
          h('span', { id: 'nv-updates-version', cls: 'nv-grow nv-label' }),
          h('button', { type: 'button', id: 'nv-updates-open', text: 'Open Updates', on: { click: function () { openHome(app); } } })])]));
        paint(app);
      },
      tick: paint
    };
  }

  var OmbrikNewViewPages = {
    KEYS: KEYS,
    install: function (app) {
      app.pages.home = homePage();
      app.pages.display = displayPage();
      app.pages.keys = keysPage();
      app.pages.stream = streamPage();
      app.pages.updates = updatesPage();
    }
  };

  root.OmbrikNewViewPages = OmbrikNewViewPages;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikNewViewPages;
})(typeof window !== 'undefined' ? window : globalThis);
