// The read-outs of the test overlay and of a window whose own page is not built yet:
// the clock, the process's name and start, and what its hooks were last sent (pause,
// scroll, pit dash), so a line the shell sends shows on the page.
(function (root) {
  'use strict';

  var PANEL = '<div id="title"></div><div id="clock">0.0 s</div><div id="who"></div>' +
    '<div id="hooks"><span id="pause">running</span>  <span id="scroll">scroll 0</span>  ' +
    '<span id="pitdash">pitdash -</span></div>';

  // Lays out the read-outs panel under `title` and keeps it filled, translated when the
  // translation module is loaded; `window` gives the bridge, the process's info and the
  // hooks' home.
  function start(window, document, title) {
    var panel = document.createElement('div');
    panel.id = 'panel';
    panel.innerHTML = PANEL;
    document.body.appendChild(panel);
    document.getElementById('title').textContent = title;
    if (window.OmbrikI18n) window.OmbrikI18n.start({ window: window, document: document });

    var info = window.__OMBRIK || { name: '?', instance: 0, version: '?' };
    var started = Date.now();
    var paused = false;
    var scrollRow = 0;
    var SCROLL_LIMIT = 40;

    function el(id) { return document.getElementById(id); }

    el('who').textContent = 'overlay "' + info.name + '"  start #' + info.instance + '  v' + info.version;

    function tick() { el('clock').textContent = ((Date.now() - started) / 1000).toFixed(1) + ' s'; }
    tick();
    setInterval(tick, 500);

    // The shared text scale of the theme section: 1 unless a finite number, then two
    // decimals within 0.7..2.0.
    function scaleFrom(v) {
      if (typeof v !== 'number' || !isFinite(v)) return 1;
      return Math.min(2, Math.max(0.7, Math.round(v * 100) / 100));
    }
    function applyTextScale() {
      var bridge = window.OmbrikBridge;
      if (!bridge) return;
      bridge.invoke('read_section', { name: 'theme' }).then(function (text) {
        var theme = JSON.parse(text);
        var scale = scaleFrom(theme && theme.text_scale);
        document.documentElement.style.setProperty('--ombrik-scale', String(scale));
      }).catch(function () {});  // keep the scale in use
    }
    applyTextScale();
    setInterval(applyTextScale, 1000);

    // The process's hooks, so what it sends shows on the page.
    if (window.__OMBRIK && !window.OmbrikPause) {
      window.OmbrikPause = {
        set: function (on) {
          paused = !!on;
          el('pause').textContent = paused ? 'paused' : 'running';
          document.body.classList.toggle('paused', paused);
          return paused;
        },
        paused: function () { return paused || document.visibilityState === 'hidden'; }
      };
    }
    window.OmbrikScroll = function (dir) {
      if (dir === 'down') scrollRow = Math.min(SCROLL_LIMIT, scrollRow + 1);
      else if (dir === 'up') scrollRow = Math.max(-SCROLL_LIMIT, scrollRow - 1);
      else scrollRow = 0;
      el('scroll').textContent = 'scroll ' + scrollRow;
    };
    window.OmbrikPitDash = function (op) {
      el('pitdash').textContent = 'pitdash ' + String(op);
    };
  }

  var OmbrikTestReadouts = { start: start };
  root.OmbrikTestReadouts = OmbrikTestReadouts;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTestReadouts;
})(typeof window !== 'undefined' ? window : globalThis);
